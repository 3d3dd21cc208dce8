#include "components/plots/common/charts/polar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "components/plots/common/charts/puts.h"
#include "components/plots/common/charts/lattix.h"
#include "platform/dtu/dtu.h"

namespace orv::charts {

using namespace polar;
using com::HRESULT;
using com::Variant;

namespace {

QColor ColorOf(std::uint32_t ref) { return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF)); }

constexpr int kMargin = 18;

}  // namespace

Polar::Polar() = default;

Polar::~Polar() {
    if (handle() && win::isUiThread()) destroy();
}

HRESULT Polar::invoke(com::DispId id, std::uint16_t kind, std::span<const Variant> args, Variant* result,
                      unsigned* argError) {
    if (id == GraphValues || id == CallLog) {
        if (!(kind & com::DISPATCH_PROPERTYGET)) return com::DISP_E_MEMBERNOTFOUND;
        if (id == GraphValues) {
            const Graph* g = current();
            if (result) *result = Variant(com::FloatArray(g ? g->values : std::vector<float>{}));
        } else {
            if (result) *result = Variant(log_);
            log_.clear();
        }
        return com::S_OK;
    }
    if (log_.size() < 65536 && (kind & (com::DISPATCH_PROPERTYPUT | com::DISPATCH_METHOD)))
        log_ += ((kind & com::DISPATCH_PROPERTYPUT) ? "p" : "c") + std::to_string(id) + ";";
    switch (id) {
    case SetValueFormat:
    case SetAngleFormat:
    case AddGraph:
    case CopyPicture:
    case CopyData:
        if (kind & com::DISPATCH_METHOD) return method(id, args, result);
        break;
    default:
        if (kind & com::DISPATCH_PROPERTYPUT) {
            if (args.size() != 1) return com::DISP_E_BADPARAMCOUNT;
            if (const HRESULT h = put(id, args[0]); h != com::DISP_E_MEMBERNOTFOUND) return h;
        } else if (kind & com::DISPATCH_PROPERTYGET) {
            Variant out;
            if (const HRESULT h = read(id, &out); h != com::DISP_E_MEMBERNOTFOUND) {
                if (result) *result = std::move(out);
                return h;
            }
        }
    }
    return COleControl::invoke(id, kind, args, result, argError);
}

Polar::Graph* Polar::current() {
    if (currentGraph_ < 0 || currentGraph_ >= std::int32_t(graphs_.size())) return nullptr;
    return &graphs_[std::size_t(currentGraph_)];
}

void Polar::changed() {
    stale_ = true;
    InvalidateControl();
}

HRESULT Polar::put(com::DispId id, const Variant& value) {
    HRESULT h = com::S_OK;
    switch (id) {
    case AngleStart: h = PutValue(value, angleStart_); break;
    case FullAngle: h = PutValue(value, fullAngle_); break;
    case Option21: h = PutValue(value, option21_); break;
    case RadialStart: h = PutValue(value, radialStart_); break;
    case RadialLength: h = PutValue(value, radialLength_); break;
    case PointCount: {
        std::int32_t n = 0;
        h = PutValue(value, n);
        if (h == com::S_OK) pointCount_ = std::max(0, n);
        break;
    }
    case ShowGrid: h = PutValue(value, showGrid_); break;
    case ShowLabels: h = PutValue(value, showLabels_); break;
    case Option23: h = PutValue(value, option23_); break;
    case CurrentGraph: h = PutValue(value, currentGraph_); break;
    case GraphCount: {
        std::int32_t n = 0;
        h = PutValue(value, n);
        if (h == com::S_OK) graphCount_ = std::clamp(n, 0, kMaxGraphs);
        break;
    }
    case BackColor: h = PutColor(value, backColor_); break;
    case GridColor: h = PutColor(value, gridColor_); break;
    case AxisColor: h = PutColor(value, axisColor_); break;
    case CursorColor: h = PutColor(value, cursorColor_); break;
    case GraphColor: {
        std::uint32_t c = 0;
        h = PutColor(value, c);
        if (h == com::S_OK)
            if (Graph* g = current()) g->color = c;
        break;
    }
    default: return com::DISP_E_MEMBERNOTFOUND;
    }
    if (h == com::S_OK) changed();
    return h;
}

HRESULT Polar::read(com::DispId id, Variant* result) const {
    switch (id) {
    case AngleStart: *result = Variant(angleStart_); break;
    case FullAngle: *result = Variant(fullAngle_); break;
    case Option21: *result = Variant(option21_); break;
    case RadialStart: *result = Variant(radialStart_); break;
    case RadialLength: *result = Variant(radialLength_); break;
    case PointCount: *result = Variant(pointCount_); break;
    case ShowGrid: *result = Variant(showGrid_); break;
    case ShowLabels: *result = Variant(showLabels_); break;
    case Option23: *result = Variant(option23_); break;
    case CurrentGraph: *result = Variant(currentGraph_); break;
    case GraphCount: *result = Variant(graphCount_); break;
    case BackColor: *result = Variant(backColor_); break;
    case GridColor: *result = Variant(gridColor_); break;
    case AxisColor: *result = Variant(axisColor_); break;
    case CursorColor: *result = Variant(cursorColor_); break;
    case GraphColor: {
        const bool ok = currentGraph_ >= 0 && currentGraph_ < std::int32_t(graphs_.size());
        *result = Variant(ok ? graphs_[std::size_t(currentGraph_)].color : std::uint32_t(0));
        break;
    }
    default: return com::DISP_E_MEMBERNOTFOUND;
    }
    return com::S_OK;
}

HRESULT Polar::method(com::DispId id, std::span<const Variant> args, Variant* result) {
    if (result) *result = Variant(std::int32_t(0));
    switch (id) {
    case AddGraph: {
        if (args.empty() || args.size() > 2) return com::DISP_E_BADPARAMCOUNT;
        const float* data = nullptr;
        std::int64_t count = pointCount_;
        if (args[0].type() == (com::VT_BYREF | com::VT_R4)) {
            data = static_cast<const float*>(args[0].refPointer());
        } else if (args[0].type() == (com::VT_ARRAY | com::VT_R4)) {
            data = args[0].floatArray().data();
            count = std::min<std::int64_t>(count, std::int64_t(args[0].floatArray().size()));
        } else {
            return com::DISP_E_TYPEMISMATCH;
        }
        if (args.size() == 2) {
            const auto given = args[1].to<std::int32_t>();
            if (!given) return com::DISP_E_TYPEMISMATCH;
            count = std::min<std::int64_t>(count, *given);
        }
        if (Graph* g = current()) {
            if (data && count > 0) g->values.assign(data, data + count);
            else g->values.clear();
            changed();
        }
        return com::S_OK;
    }
    case SetValueFormat:
    case SetAngleFormat: {
        if (args.size() != 1) return com::DISP_E_BADPARAMCOUNT;
        const auto text = args[0].to<std::string>();
        if (!text) return com::DISP_E_TYPEMISMATCH;
        if (id == SetAngleFormat) angleFormat_ = *text;
        else if (Graph* g = current()) g->label = *text;
        changed();
        return com::S_OK;
    }
    case CopyPicture:
        if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setImage(Picture());
        return com::S_OK;
    case CopyData:
        if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(DataText()));
        return com::S_OK;
    default: return com::DISP_E_MEMBERNOTFOUND;
    }
}

double Polar::angleOf(std::size_t i) const {
    return pointCount_ > 0 ? angleStart_ + double(i) * fullAngle_ / pointCount_ : angleStart_;
}

std::string Polar::DataText() const {
    const auto shown = std::span(graphs_).first(std::size_t(graphCount_));
    std::size_t rows = 0;
    for (const Graph& g : shown) rows = std::max(rows, std::min(g.values.size(), std::size_t(pointCount_)));
    std::string text;
    for (std::size_t i = 0; i < rows; ++i) {
        text += dtu::FormatNumber(angleOf(i));
        for (const Graph& g : shown) {
            if (g.values.empty()) continue;
            text += '\t';
            if (i < g.values.size()) text += dtu::FormatNumber(g.values[i]);
        }
        text += '\n';
    }
    return text;
}

const QImage& Polar::Picture(QSize size) {
    if (size.isEmpty()) {
        const auto r = rect();
        size = QSize(std::max(1, r.width()), std::max(1, r.height()));
    }
    if (stale_ || picture_.size() != size) {
        if (picture_.size() != size) picture_ = QImage(size, QImage::Format_RGB32);
        paint(picture_);
        stale_ = false;
    }
    return picture_;
}

void Polar::OnDraw(QPainter* painter, const orv::win::Rect& bounds, const orv::win::Rect&) {
    const QSize size(std::max(1, bounds.right - bounds.left), std::max(1, bounds.bottom - bounds.top));
    painter->drawImage(QPoint(bounds.left, bounds.top), Picture(size));
}

void Polar::paint(QImage& image) const {
    image.fill(ColorOf(backColor_));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    const QPointF centre(image.width() / 2.0, image.height() / 2.0);
    const double rim = std::max(4.0, std::min(image.width(), image.height()) / 2.0 - kMargin);
    // A direction on the screen for an angle in degrees: 0° up, clockwise.
    const auto along = [&](double degrees, double distance) {
        const double a = degrees * std::numbers::pi / 180.0;
        return QPointF(centre.x() + distance * std::sin(a), centre.y() - distance * std::cos(a));
    };
    if (showGrid_) {
        QPen grid(ColorOf(gridColor_));
        grid.setStyle(Qt::DotLine);
        painter.setPen(grid);
        for (int ring = 1; ring <= 4; ++ring) painter.drawEllipse(centre, rim * ring / 4, rim * ring / 4);
        for (int spoke = 0; spoke < 12; ++spoke) painter.drawLine(centre, along(spoke * 30.0, rim));
    }
    if (showLabels_) {
        painter.setPen(ColorOf(axisColor_));
        for (int spoke = 0; spoke < 12; ++spoke) {
            const QPointF at = along(spoke * 30.0, rim + 9);
            painter.drawText(QRectF(at.x() - 20, at.y() - 7, 40, 14), Qt::AlignCenter, QString::number(spoke * 30));
        }
        for (int ring = 1; ring <= 4; ++ring) {
            const double value = radialStart_ + radialLength_ * ring / 4;
            const QPointF at = along(0, rim * ring / 4);
            painter.drawText(QRectF(at.x() + 2, at.y(), 60, 12), Qt::AlignLeft | Qt::AlignTop,
                             QString::fromStdString(dtu::FormatNumber(value, "%g")));
        }
    }
    if (pointCount_ <= 0 || !(radialLength_ > 0)) return;
    const bool closed = std::fabs(fullAngle_) >= 360.0f;
    int line = 0;
    for (const Graph& g : std::span(graphs_).first(std::size_t(graphCount_))) {
        const std::size_t n = std::min(g.values.size(), std::size_t(pointCount_));
        if (n == 0) continue;
        QPainterPath path;
        bool started = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (!std::isfinite(g.values[i])) {
                started = false;
                continue;
            }
            const double distance = std::clamp((g.values[i] - radialStart_) / radialLength_, 0.0f, 1.0f) * rim;
            const QPointF p = along(angleOf(i), distance);
            if (started) path.lineTo(p);
            else path.moveTo(p);
            started = true;
        }
        if (closed && n == std::size_t(pointCount_) && started) path.closeSubpath();
        painter.setPen(QPen(ColorOf(g.color), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        if (!g.label.empty() && showLabels_) {
            painter.drawText(QRect(2, 2 + line * 12, image.width() - 4, 12), Qt::AlignLeft | Qt::AlignTop,
                             QString::fromStdString(Lattix::FormatLabel(g.label, g.values[0])));
            ++line;
        }
    }
}

}  // namespace orv::charts
