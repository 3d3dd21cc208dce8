// The bearing map: correlation arrays of sensor pairs, one per pair, become
// maps of the zone (each point takes the correlation at the lag its range
// difference to the pair's sensors implies), and the sum of the pairs' maps
// goes out as a 256 × 256 array F(X,Y) whose brightest point is where the
// pairs agree on the source.
#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "components/detectors/OrvPeling/settings.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"

using namespace orv::proto;
using peling::kSensors;

namespace {

constexpr orv::kit::In<orv::kit::Floats> kCorrelation{{.id = 1, .name = "Corr_i",
                                                       .comment = "    Массив входных значений корреляционной функции",
                                                       .y = 0.25f, .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kReset{{.id = 2, .name = "Сброс",
                                             .comment = "    Обнулить массив выходной функции F(x,y)", .y = 0.5f}};
constexpr orv::kit::In<std::int32_t> kSettings{{.id = 3, .name = "Настройки",
                                                .comment = "    Настройка координат расположения датчиков",
                                                .y = 0.75f}};
constexpr orv::kit::Out<orv::kit::Floats> kMap{{.id = 4, .name = "F(X,Y)",
                                                .comment = "    Двумерный массив выходных значений", .y = 0.5f,
                                                .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kCorrelation, &kReset, &kSettings, &kMap};
// 3.0 keeps the wave speed too.
constexpr std::uint32_t kSpeedVersion = 0x10001;
constexpr orv::kit::Shape kShape{.displayName = "Пеленг",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 70,
                                 .version = 0x30000,
                                 .managerPin = false,
                                 .layout = kPins};

constexpr int kSide = 256;
constexpr int kPoints = kSide * kSide;
constexpr std::int32_t kMostValues = 500000;
// Maps whose corner reaches this are left out of the sum.
constexpr float kSumLimit = 1000000.0f;

// One pair: its texts and its latest map.
struct corrPairS {
    std::string label, sensorI, sensorJ;
    std::vector<float> map = std::vector<float>(kPoints, 0.0f);
};

// The leading integer of a text as atoi reads it.
int LeadingInt(std::string_view text) { return std::atoi(std::string(text).c_str()); }

// Numbers as "%f" writes them and reads them, whatever the locale.
std::string Fixed6(double v) {
    char text[512];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? std::string(text, r.ptr) : std::string("0.000000");
}
// Reads up to `count` numbers, separated by blanks, in the manner of sscanf:
// it stops at the first that does not read. The last may be an integer.
template <class... T>
void Scan(std::string_view text, T&... out) {
    bool going = true;
    auto one = [&](auto& v) {
        if (!going) return;
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
        using V = std::remove_reference_t<decltype(v)>;
        if constexpr (std::is_floating_point_v<V>) {
            if (!text.empty() && text.front() == '+') text.remove_prefix(1);
            if (auto number = COrvBasicOle::ParseFloat(std::string(text))) {
                v = *number;
                // Step over what the number took.
                std::size_t used = 0;
                while (used < text.size() && !std::isspace(static_cast<unsigned char>(text[used]))) ++used;
                text.remove_prefix(used);
                return;
            }
        } else {
            if (!text.empty() && text.front() == '+') text.remove_prefix(1);
            V n{};
            const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
            if (r.ec == std::errc()) {
                v = n;
                text.remove_prefix(static_cast<std::size_t>(r.ptr - text.data()));
                return;
            }
        }
        going = false;
    };
    (one(out), ...);
}

}  // namespace

class COrvPelingCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvPelingCtrl() : COrvBasicOle(kShape) {
        // Defaults of a new component; a project's own positions, loaded
        // after this, stay.
        const float places[4][2] = {{10, 10}, {90, 90}, {10, 90}, {90, 10}};
        for (int k = 0; k < 4; ++k) zone_.sensors[std::size_t(k)] = {places[k][0], places[k][1], 1};
        pairs_.reserve(100);
    }

    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- Coordinates and SensorPairs -------------------------------------------------------
    std::string GetCoordinates() {
        std::string text = Fixed6(zone_.x1) + ' ' + Fixed6(zone_.y1) + ' ' + Fixed6(zone_.x2) + ' ' + Fixed6(zone_.y2);
        for (int k = 0; k < std::clamp(zone_.sensorCount, 0, kSensors); ++k) {
            const auto& s = zone_.sensors[std::size_t(k)];
            text += '\t' + Fixed6(s.x) + ' ' + Fixed6(s.y) + ' ' + std::to_string(s.enabled);
        }
        return text;
    }
    void SetCoordinates(const std::string& value) {
        std::string_view text = value;
        const std::size_t tab = text.find('\t');
        Scan(text.substr(0, tab), zone_.x1, zone_.y1, zone_.x2, zone_.y2);
        for (int k = 0; tab != std::string_view::npos && k < kSensors; ++k) {
            text.remove_prefix(text.find('\t') + 1);
            auto& s = zone_.sensors[std::size_t(k)];
            Scan(text.substr(0, text.find('\t')), s.x, s.y, s.enabled);
            if (text.find('\t') == std::string_view::npos) break;
        }
        SetModifiedFlag();
    }
    std::string GetSensorPairs() {
        std::string text;
        for (const auto& p : pairs_) text += p.label + '\t' + p.sensorI + '\t' + p.sensorJ + "\t\n";
        return text;
    }
    // A malformed line, or more pairs than sixteen sensors make, is refused;
    // the pairs read before it stay.
    void SetSensorPairs(const std::string& text) {
        pairsText_ = text;
        const bool whole = RebuildPairs();
        SetModifiedFlag();
        if (!whole) throw std::invalid_argument("pair list");
    }

    // ---- pins ------------------------------------------------------------------------------
    void OnReset(std::int32_t v) {
        if (v == 1) Reset();
    }
    // The button that asked is told to let go once the dialog closed.
    void OnSettings(std::int32_t v) {
        if (v != 1) return;
        OpenSettings();
        SendAs(kSettings, 0, "setStatus", 0, VALUE_INT);
    }
    // The text names the pair ("..._<number>").
    void OnCorrelation(orv::kit::Floats values, const orv::kit::Arrival& a) {
        if (!Running() || values.empty()) return;
        const int n = static_cast<int>(std::min<std::size_t>(values.size(), kMostValues));
        input_.assign(values.begin(), values.begin() + n);
        input_.push_back(0.0f);
        ComputePairMap(a.text(), n);
    }

    // ---- persistence -------------------------------------------------------------------------
    void ExchangeZone(CPropExchange* px) {
        px->Exchange("Общее количество датчиков", zone_.sensorCount, std::int32_t(4));
        px->Exchange("X1", zone_.x1, 0.0f);
        px->Exchange("Y1", zone_.y1, 0.0f);
        px->Exchange("X2", zone_.x2, 100.0f);
        px->Exchange("Y2", zone_.y2, 100.0f);
        for (auto& s : zone_.sensors) {
            px->Exchange("X1", s.x, s.x);
            px->Exchange("Y1", s.y, s.y);
            px->Exchange("ena", s.enabled, s.enabled);
        }
    }
    // A load (or a put) that changed the pairs text makes the pairs anew;
    // the maps of unchanged pairs stay.
    void OnSettingsApplied() override {
        if (pairsText_ != pairsBuiltFrom_) RebuildPairs();
    }

    peling::zoneSettingsS zone_;
    std::string pairsText_;
    // Kept for the correlators' settings; the maps do not use them.
    std::int32_t averaging_ = 50;
    std::int32_t averagingFromCorrelator_ = 5;
    float correlatorFrequency_ = 1000.0f;
    float waveSpeed_ = 1000.0f;

private:

    // The pair list anew from the pairs text; false when a line was refused.
    bool RebuildPairs() {
        std::vector<peling::PairLine> lines;
        const bool whole = peling::ParsePairs(pairsText_, lines);
        pairsBuiltFrom_ = pairsText_;
        pairs_.clear();
        for (auto& l : lines) pairs_.push_back({std::move(l.label), std::move(l.sensorI), std::move(l.sensorJ)});
        return whole;
    }

    void ComputePairMap(const std::string& text, int n) {
        const std::size_t underscore = text.find('_');
        const int number = LeadingInt(underscore == std::string::npos ? std::string_view(text)
                                                                      : std::string_view(text).substr(underscore + 1));
        if (number < 1 || static_cast<std::size_t>(number) > pairs_.size()) return;
        corrPairS& pair = pairs_[std::size_t(number - 1)];
        const int a = peling::SensorNumber(pair.sensorI), b = peling::SensorNumber(pair.sensorJ);
        if (a < 1 || a > kSensors || b < 1 || b > kSensors) return;
        const auto& sa = zone_.sensors[std::size_t(a - 1)];
        const auto& sb = zone_.sensors[std::size_t(b - 1)];
        const float dx = (zone_.x2 - zone_.x1) / kSide, dy = (zone_.y2 - zone_.y1) / kSide;
        const float diagonal = std::hypot(zone_.x2 - zone_.x1, zone_.y2 - zone_.y1);
        // Neither a zone without extent nor a pair without a baseline maps a lag.
        if (!(diagonal > 0.0f) || !std::isfinite(diagonal)) return;
        if (sa.x == sb.x && sa.y == sb.y) return;
        const float* v = input_.data();
        const float half = 0.5f * static_cast<float>(n);
        for (int i = 0; i < kSide; ++i) {
            const float y = zone_.y1 + static_cast<float>(i) * dy;
            for (int j = 0; j < kSide; ++j) {
                const float x = zone_.x1 + static_cast<float>(j) * dx;
                const float ra = std::sqrt((x - sa.x) * (x - sa.x) + (y - sa.y) * (y - sa.y));
                const float rb = std::sqrt((x - sb.x) * (x - sb.x) + (y - sb.y) * (y - sb.y));
                const float u = ((ra - rb) / diagonal + 1.0f) * half;
                float value = 0.0f;
                if (u > -1.0f && u < static_cast<float>(n)) {
                    const int k = static_cast<int>(std::ceil(u));
                    if (k >= 0 && k < n) value = v[k];
                }
                pair.map[std::size_t(i * kSide + j)] = value;
            }
        }
        std::fill(sum_.begin(), sum_.end(), 0.0f);
        for (const auto& p : pairs_)
            if (p.map[0] < kSumLimit)
                for (int i = 0; i < kPoints; ++i) sum_[std::size_t(i)] += p.map[std::size_t(i)];
        SendArrayToLinks(PinId(kMap), "XY", sum_.data(), kPoints, VALUE_FLOAT_ARRAY);
    }

    // Every pair's map and the sum become zeros, which go out as the map;
    // the button that asked is told to let go.
    void Reset() {
        for (auto& p : pairs_) std::fill(p.map.begin(), p.map.end(), 0.0f);
        std::fill(sum_.begin(), sum_.end(), 0.0f);
        SendArrayToLinks(PinId(kMap), "XY", zeros_.data(), kPoints, VALUE_FLOAT_ARRAY);
        SendAs(kReset, 0, "setStatus", 0, VALUE_INT);
    }

    void OpenSettings() {
        const peling::pairSettingsS pairs{columnWidths_,           pairsText_,           averaging_,
                                          averagingFromCorrelator_, correlatorFrequency_, waveSpeed_};
        peling::EditSettings(widget(), zone_, pairs,
                             [this](const peling::zoneSettingsS& zone, const peling::pairSettingsS& edited) {
                                 zone_ = zone;
                                 columnWidths_ = edited.columnWidths;
                                 pairsText_ = edited.pairsText;
                                 averaging_ = edited.averaging;
                                 averagingFromCorrelator_ = edited.averagingFromCorrelator;
                                 correlatorFrequency_ = edited.correlatorFrequency;
                                 waveSpeed_ = edited.waveSpeed;
                                 RebuildPairs();
                                 SetModifiedFlag();
                             });
    }
    LRESULT OnEditSettings(WPARAM, LPARAM) {
        OpenSettings();
        return 1;
    }

    std::array<std::int32_t, 3> columnWidths_{};
    std::vector<corrPairS> pairs_;
    std::string pairsBuiltFrom_;
    std::vector<float> input_;
    std::vector<float> sum_ = std::vector<float>(kPoints, 0.0f);
    const std::vector<float> zeros_ = std::vector<float>(kPoints, 0.0f);
};

ORV_BEGIN_MESSAGE_MAP(COrvPelingCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvPelingCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvPelingCtrl, COrvBasicOle)
ORV_ON(kCorrelation, OnCorrelation)
ORV_ON(kReset, OnReset)
ORV_ON(kSettings, OnSettings)
ORV_DISP_PROPERTY_EX(1, "Coordinates", GetCoordinates, SetCoordinates)
ORV_EXCHANGE(ExchangeZone)
ORV_PROP_EX(2, "SensorPairs", GetSensorPairs, SetSensorPairs, pairsText_, "Взаимные пары")
ORV_KEPT(averaging_, "Время усреднения")
ORV_KEPT(averagingFromCorrelator_, "Время усреднения с коррелятора")
ORV_KEPT(correlatorFrequency_, "Частота с коррелятора")
ORV_KEPT(waveSpeed_, "Скорость распространения волны", .since = kSpeedVersion)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvPelingCtrl)
