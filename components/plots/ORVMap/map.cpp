// The map: a map picture stretched over the component on the operator page,
// georeferenced by the latitude and longitude of its top-left and
// bottom-right corners, with objects marked on it: a translucent ring (two
// diameters in kilometres), a pin in the object's colour and the first
// letter of its name. Static objects come from a text property; dynamic
// ones arrive one at a time on the object pin and are cleared by the clear
// pin and by every run or edit switch.
//
// An object text: "latitude,longitude,ring 1 km,ring 2 km,colour,name", the
// colour a Windows RGB value (red + 256 × green + 65536 × blue).

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "framework/glue/module.h"
#include "components/plots/ORVMap/pin_tints.h"
#include "framework/orvpath.h"
#include "framework/painting.h"
#include "framework/visual.h"
#include "platform/fileio/readfile.h"

using namespace orv::proto;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

constexpr orv::kit::In<std::string> kObject{
    {.id = 1, .name = "Объект", .comment = "Добавление нового объекта на карту", .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kClear{
    {.id = 2, .name = "Очистить", .comment = "Очистить карту от динамических объектов", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kObject, &kClear};
constexpr orv::kit::Shape kShape{.displayName = "Карта", .sides = {.left = true, .bottom = true}, .width = 115,
                                 .height = 52, .version = 0x30002, .layout = kPins};

constexpr double kKmPerDegree = 111.2;
// The largest map picture file read.
constexpr std::uint64_t kMaxPictureBytes = 128u << 20;
constexpr double kPi = 3.14159265358979323846;

// An object as its text gave it; where it lies on the picture follows from
// the corners when it is drawn, so corners set after the objects still hold.
struct MapObject {
    double latitude = 0, longitude = 0;
    double ring1 = 0, ring2 = 0;  // diameters in kilometres
    QColor colour;
    std::string name;
};

// Where an object lies on the map: x -1 at the left edge and +1 at the
// right, y +1 at the top and -1 at the bottom; its rings as fractions of the
// map's width.
struct Placed {
    double x = 0, y = 0, ring1 = 0, ring2 = 0;
};

// A number that is the whole field: an optional sign, then the digits (no blanks).
std::optional<double> Real(std::string_view field) {
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    if (field.empty() || field.front() == '+') return std::nullopt;
    double v = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), v);
    if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}
std::optional<std::int64_t> Integer(std::string_view field) {
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    if (field.empty() || field.front() == '+') return std::nullopt;
    std::int64_t v = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), v);
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return v;
}

std::vector<std::string_view> Split(std::string_view text, char at) {
    std::vector<std::string_view> pieces;
    for (std::size_t from = 0;;) {
        const std::size_t end = text.find(at, from);
        pieces.push_back(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        if (end == std::string_view::npos) return pieces;
        from = end + 1;
    }
}

}  // namespace

class CORVMapCtrl : public COrvVisualOle {
    ORV_DECLARE_MEMBERS()

public:
    CORVMapCtrl()
        : COrvVisualOle(kShape), pins_(QImage(QStringLiteral(":/map/pictures/pin.png"))),
          shadow_(QStringLiteral(":/map/pictures/shadow.png")) {}

    void AboutBox();

    int OnCreateBlock() override {
        SetStandardSize(115, 52, 300, 300, true);
        return 0;
    }

    // ---- pins -----------------------------------------------------------------------------------
    void OnObject(const std::string& text) {
        AddObjectText(text, dynamic_);
        Redraw();
    }
    void OnClear(std::int32_t v) {
        if (v == 0) return;
        dynamic_.clear();
        Redraw();
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvVisualOle::OnRunModeChanged(wParam, lParam);
        dynamic_.clear();
        Redraw();
        return 0;
    }

    // One object text: six fields that all parse, or nothing.
    bool AddObjectText(std::string_view text, std::vector<MapObject>& to) {
        const auto fields = Split(text, ',');
        if (fields.size() != 6) return false;
        const auto latitude = Real(fields[0]), longitude = Real(fields[1]), ring1 = Real(fields[2]),
                   ring2 = Real(fields[3]);
        const auto colour = Integer(fields[4]);
        if (!latitude || !longitude || !ring1 || !ring2 || !colour) return false;
        AddGeoObject(*latitude, *longitude, *ring1, *ring2, *colour, std::string(fields[5]), to);
        return true;
    }

    void AddGeoObject(double latitude, double longitude, double ring1, double ring2, std::int64_t colour,
                      std::string name, std::vector<MapObject>& to) {
        MapObject o{latitude, longitude, ring1, ring2,
                    QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)), std::move(name)};
        to.push_back(std::move(o));
    }

    Placed Place(const MapObject& o) const {
        // Positions follow the corners linearly, whatever the signs of their
        // values: the top-left corner is (-1, +1), the bottom-right (+1, -1).
        const double spanLong = double(rightBottomLong_) - leftTopLong_;
        const double spanLat = double(leftTopLat_) - rightBottomLat_;
        // A degree of longitude spans 111.2 km times the cosine of the latitude.
        const double widthKm = std::fabs(spanLong) * kKmPerDegree * std::cos(o.latitude * kPi / 180.0);
        return {(o.longitude - leftTopLong_) / spanLong * 2 - 1, 1 - (leftTopLat_ - o.latitude) / spanLat * 2,
                o.ring1 / widthKm, o.ring2 / widthKm};
    }

    void ParseStaticObjects(const std::string& text) {
        static_.clear();
        for (std::string_view piece : Split(text, ';')) AddObjectText(piece, static_);
        SetModifiedFlag();
    }

    // ---- drawing --------------------------------------------------------------------------------
    void OnDraw(QPainter& painter) override {
        if (m_viewMode != VIEW_OPERATOR) return;
        painter.fillRect(0, 0, m_width, m_height, Qt::white);
        if (!map_.isNull()) painter.drawImage(QRect(0, 0, m_width, m_height), map_);
        painter.setRenderHint(QPainter::Antialiasing, true);
        DrawObjects(painter, static_);
        DrawObjects(painter, dynamic_);
    }

    void DrawObjects(QPainter& painter, const std::vector<MapObject>& objects) {
        const int w = m_width, h = m_height, hw = w / 2, hh = h / 2;
        for (const MapObject& o : objects) {
            const Placed p = Place(o);
            // A point beyond an edge of the picture is not on the map.
            if (!(std::fabs(p.x) <= 1) || !(std::fabs(p.y) <= 1)) continue;
            const int cx = hw + int(hw * p.x), cy = hh - int(hh * p.y);
            const double d1 = std::trunc(w * p.ring1), d2 = std::trunc(w * p.ring2);
            QPainterPath ring;
            ring.setFillRule(Qt::OddEvenFill);
            if (std::isfinite(d1) && d1 > 0 && d1 < 1e6) ring.addEllipse(QPointF(cx, cy), d1 / 2, d1 / 2);
            if (std::isfinite(d2) && d2 > 0 && d2 < 1e6) ring.addEllipse(QPointF(cx, cy), d2 / 2, d2 / 2);
            QColor band = o.colour;
            band.setAlpha(75);
            painter.fillPath(ring, band);
            painter.drawImage(QPoint(cx - shadow_.width() / 2, cy - shadow_.height() / 2), shadow_);
            const QImage& pin = pins_.For(o.colour);
            const QPoint pinAt(cx - pin.width() / 2, cy - pin.height() / 2);
            painter.drawImage(pinAt, pin);
            if (!o.name.empty()) {
                // The first character (a whole UTF-8 letter).
                const QString name = QString::fromStdString(o.name);
                const QString letter = name.left(name.at(0).isHighSurrogate() ? 2 : 1);
                painter.setPen(Qt::black);
                painter.setFont(orv::paint::MakeFont("Arial", 11));
                painter.drawText(QRect(pinAt + QPoint(0, 1), pin.size()), Qt::AlignHCenter | Qt::AlignTop, letter);
            }
        }
    }

    // ---- properties -----------------------------------------------------------------------------
    void OnMapFileName() {
        mapMadeFrom_ = mapFileName_;
        const std::string path = ::MakeAbsolutePath(mapFileName_);
        // Through the bounded reader: a FIFO or a device never holds the page
        // up, a huge file is not read; what does not read as a picture draws nothing.
        std::string bytes;
        map_ = QImage();
        if (!path.empty() && orv::fileio::ReadWholeFile(path, kMaxPictureBytes, bytes) == orv::fileio::ReadStatus::Ok)
            map_.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), qsizetype(bytes.size()));
        SetModifiedFlag();
        Redraw();
    }
    void OnCorner() {
        SetModifiedFlag();
        Redraw();
    }
    void OnStaticObjects() {
        objectsMadeFrom_ = staticObjects_;
        ParseStaticObjects(staticObjects_);
        Redraw();
    }
    // A project's values are read into the members: the picture and the
    // static objects are then made from them as their setters make them,
    // each only when what it is made from changed (the picture is a file).
    void OnSettingsApplied() override {
        if (mapMadeFrom_ != mapFileName_) OnMapFileName();
        if (objectsMadeFrom_ != staticObjects_) OnStaticObjects();
    }

public:
    std::string mapFileName_;
    float leftTopLat_ = 0, leftTopLong_ = 0, rightBottomLat_ = 0, rightBottomLong_ = 0;
    std::string staticObjects_;

private:
    orv::map::PinTints pins_;  // the pin in each object colour drawn so far
    QImage shadow_, map_;
    // The file name and the text the picture and the static objects were made from.
    std::optional<std::string> mapMadeFrom_, objectsMadeFrom_;
    std::vector<MapObject> static_, dynamic_;
};

void CORVMapCtrl::AboutBox() { orv::glue::showAboutBox(); }

ORV_BEGIN_MEMBERS(CORVMapCtrl, COrvVisualOle)
ORV_ON(kObject, OnObject)
ORV_ON(kClear, OnClear)
ORV_PROP_NOTIFY(1, "MapFileName", mapFileName_, "Рисунок с картой", OnMapFileName)
ORV_PROP_NOTIFY(2, "LeftTopLat", leftTopLat_, "GPS координаты левого верхнего угла (широта)", OnCorner)
ORV_PROP_NOTIFY(3, "LeftTopLong", leftTopLong_, "GPS координаты левого верхнего угла (долгота)", OnCorner)
ORV_PROP_NOTIFY(4, "RightBottomLat", rightBottomLat_, "GPS координаты правого нижнего угла (широта)", OnCorner)
ORV_PROP_NOTIFY(5, "RightBottomLong", rightBottomLong_, "GPS координаты правого нижнего угла (долгота)", OnCorner)
ORV_PROP_NOTIFY(6, "StaticObjects", staticObjects_, "Статические объекты", OnStaticObjects)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVMapCtrl)
