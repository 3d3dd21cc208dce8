#include "host/design/scenepainter.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "host/design/fontmetrics.h"

namespace orv::design {

const std::vector<unsigned char>& DefaultIconPixels() {
    static const std::vector<unsigned char> pixels = [] {
        std::vector<unsigned char> px(32 * 32 * 4, 0);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                unsigned char* p = &px[std::size_t((y * 32 + x) * 4)];
                const bool edge = x < 4 || y < 4 || x > 27 || y > 27;
                const bool inside = x >= 2 && y >= 2 && x <= 29 && y <= 29;
                const bool bar = y >= 14 && y <= 17 && x >= 8 && x <= 23;
                if (!inside) continue;
                const unsigned char v = edge ? 90 : (bar ? 60 : 200);
                p[0] = v;
                p[1] = v;
                p[2] = static_cast<unsigned char>(edge ? 140 : v);
                p[3] = 255;
            }
        return px;
    }();
    return pixels;
}

const QImage& DefaultIconImage() {
    static const QImage image =
        QImage(DefaultIconPixels().data(), 32, 32, 32 * 4, QImage::Format_RGBA8888).mirrored(false, true);
    return image;
}

QFont SchematicFont() {
    static const QString family = [] {
        const std::string path = SchematicFontPath();
        const int id = path.empty() ? -1 : QFontDatabase::addApplicationFont(QString::fromStdString(path));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QStringLiteral("Sans Serif") : families.front();
    }();
    QFont font(family);
    font.setPixelSize(32);
    font.setKerning(false);  // the scene measures glyph by glyph
    return font;
}

namespace {

QColor ColourOf(const Rgba& c) {
    return QColor::fromRgbF(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f),
                            std::clamp(c.a, 0.0f, 1.0f));
}

QPointF Q(PointF p) { return {p.x, p.y}; }

// One draw list onto one painter: world items under the world mapping,
// pixel sizes (line widths, the icon) in the device's pixels.
class ListPainter {
public:
    ListPainter(QPainter& p, const DrawList& list, const Camera& camera)
        : p_(p), list_(list), base_(p.transform()), font_(SchematicFont()) {
        world_ = QTransform(camera.zoom, 0, 0, -camera.zoom, camera.width / 2.0 - camera.panX,
                            camera.height / 2.0 - camera.panY) *
                 base_;
        zoom_ = camera.zoom;
        // One window pixel in the device's pixels.
        pixel_ = std::sqrt(std::abs(base_.determinant()));
        if (pixel_ <= 0) pixel_ = 1;
    }

    void Draw(const DrawItem& i) {
        const QColor colour = ColourOf(i.color);
        p_.setTransform(world_);
        switch (i.shape) {
        case Shape::Quad: {
            const QRectF r = QRectF(Q(pt(i, 0)), Q(pt(i, 1))).normalized();
            p_.setPen(Qt::NoPen);
            p_.setBrush(colour);
            p_.drawRect(r);
            break;
        }
        case Shape::Polygon:
            p_.setPen(Qt::NoPen);
            p_.setBrush(colour);
            p_.drawPolygon(polygon(i));
            break;
        case Shape::LineLoop:
            line(i, colour);
            p_.drawPolygon(polygon(i));
            break;
        case Shape::LineStrip:
            line(i, colour);
            p_.drawPolyline(polygon(i));
            break;
        case Shape::Lines: {
            line(i, colour);
            QVector<QLineF> lines;
            lines.reserve(qsizetype(i.count / 2));
            for (std::uint32_t k = 0; k + 1 < i.count; k += 2) lines.push_back({Q(pt(i, k)), Q(pt(i, k + 1))});
            p_.drawLines(lines);
            break;
        }
        case Shape::Disk: {
            p_.setPen(Qt::NoPen);
            p_.setBrush(colour);
            const PointF c = pt(i, 0);
            if (i.slices == 4) {
                const float r = i.radius;
                p_.drawPolygon(QPolygonF({{c.x + r, c.y}, {c.x, c.y + r}, {c.x - r, c.y}, {c.x, c.y - r}}));
            } else {
                p_.drawEllipse(Q(c), double(i.radius), double(i.radius));
            }
            break;
        }
        case Shape::Ring:
            line(i, colour);
            p_.drawEllipse(Q(pt(i, 0)), double(i.radius), double(i.radius));
            break;
        case Shape::Text: text(i, colour); break;
        case Shape::Image: {
            // The icon keeps its pixels: each a window pixel times the item's scale.
            const QPointF corner = world_.map(Q(pt(i, 0)));
            const double unit = double(i.scale) * pixel_;
            const IconImage* icon = i.image < list_.images.size() ? list_.images[i.image].get() : nullptr;
            if (icon && icon->width > 0 &&
                icon->rgba.size() == std::size_t(icon->width) * std::size_t(icon->height) * 4) {
                // Its rows run from the bottom up, as OpenGL reads them: drawn with y turned over.
                const QImage rows(icon->rgba.data(), icon->width, icon->height, icon->width * 4,
                                  QImage::Format_RGBA8888);
                p_.setTransform(QTransform(unit, 0, 0, -unit, corner.x(), corner.y()));
                p_.drawImage(QPointF(0, 0), rows);
            } else {
                const double side = 32.0 * unit;
                p_.setTransform(QTransform());
                p_.drawImage(QRectF(corner.x(), corner.y() - side, side, side), DefaultIconImage());
            }
            break;
        }
        }
    }

private:
    PointF pt(const DrawItem& i, std::uint32_t k) const { return list_.points[i.first + k]; }

    QPolygonF polygon(const DrawItem& i) const {
        QPolygonF poly;
        poly.reserve(qsizetype(i.count));
        for (std::uint32_t k = 0; k < i.count; ++k) poly << Q(pt(i, k));
        return poly;
    }

    void line(const DrawItem& i, const QColor& colour) {
        // Line widths are the window's pixels, whatever the zoom: in world units, the width over the zoom
        // (a pen that scales with the page, so a sheet or its preview shows the lines as the screen does).
        QPen pen(colour, double(i.lineWidth) / zoom_);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        p_.setPen(pen);
        p_.setBrush(Qt::NoBrush);
    }

    void text(const DrawItem& i, const QColor& colour) {
        const DrawText& t = list_.texts[i.text];
        const PointF at = pt(i, 0);
        const float n = float(t.lines.size());
        const float lh = t.lineHeight * i.scale;
        p_.setFont(font_);
        p_.setPen(colour);
        for (std::size_t k = 0; k < t.lines.size(); ++k) {
            const TextLine& l = t.lines[k];
            const float x = i.centred ? at.x - l.width / 2 : at.x;
            const float y = at.y - (float(k + 1) - n / 2) * lh;
            // The baseline at (x, y), the glyphs upright in a world whose y grows upwards.
            QTransform glyphs = QTransform::fromScale(i.scale, -i.scale) * QTransform::fromTranslate(x, y) * world_;
            p_.setTransform(glyphs);
            p_.drawText(QPointF(0, 0), QString::fromStdU32String(l.text));
        }
    }

    QPainter& p_;
    const DrawList& list_;
    QTransform base_, world_;
    double pixel_ = 1;
    double zoom_ = 1;
    QFont font_;
};

}  // namespace

void PaintDrawList(QPainter& painter, const DrawList& list, const Camera& camera, std::size_t from) {
    if (camera.zoom == 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    ListPainter lp(painter, list, camera);
    // Items under the depth test show by their z: a run of them is drawn by rising z.
    std::vector<std::size_t> order(list.items.size() - std::min(from, list.items.size()));
    std::iota(order.begin(), order.end(), from);
    for (auto run = order.begin(); run != order.end();) {
        auto end = run + 1;
        if (list.items[*run].depthTest) {
            while (end != order.end() && list.items[*end].depthTest) ++end;
            std::stable_sort(run, end, [&](std::size_t a, std::size_t b) { return list.items[a].z < list.items[b].z; });
        }
        run = end;
    }
    for (std::size_t k : order) lp.Draw(list.items[k]);
    painter.restore();
}

bool PaintPageForPrint(QPainter& painter, const QRectF& target, CCommon& model, const PageView* view,
                       const TextMetrics& metrics) {
    // The page's extent: its live components and group boxes, with room for
    // captions above the boxes and the markers of links to other pages.
    bool any = false;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    for (int i = 0; i < model.RecordCount(); ++i) {
        const ComponentRecord& r = model.components[std::size_t(i)];
        if (r.removed || r.isLink || r.operatorView || r.view != view) continue;
        if (!r.control && !r.isGroupBox()) continue;
        const ModelRect& w = r.startRect;
        const float l = float(std::min(w.left, w.right)), rr = float(std::max(w.left, w.right));
        const float t = float(std::min(w.top, w.bottom)), b = float(std::max(w.top, w.bottom));
        if (!any) x1 = l, y1 = t, x2 = rr, y2 = b;
        x1 = std::min(x1, l), y1 = std::min(y1, t), x2 = std::max(x2, rr), y2 = std::max(y2, b);
        any = true;
    }
    if (!any || target.width() <= 0 || target.height() <= 0) return false;
    constexpr float kMargin = 120;
    Camera camera;
    camera.zoom = 1;
    camera.width = int(std::ceil(x2 - x1 + 2 * kMargin));
    camera.height = int(std::ceil(y2 - y1 + 2 * kMargin));
    camera.panX = (x1 + x2) / 2;
    camera.panY = -(y1 + y2) / 2;

    SceneInput in;
    in.camera = camera;
    in.view = view;
    in.present = false;  // no selection frames on paper
    in.mouse = {float(camera.width) / 2, float(camera.height) / 2};
    DrawList list;
    SceneBuilder(metrics).Build(model, in, list);

    const double scale = std::min(target.width() / camera.width, target.height() / camera.height);
    const double w = camera.width * scale, h = camera.height * scale;
    painter.save();
    painter.translate(target.left() + (target.width() - w) / 2, target.top() + (target.height() - h) / 2);
    painter.scale(scale, scale);
    PaintDrawList(painter, list, camera, list.sceneStart);
    painter.restore();
    return true;
}

}  // namespace orv::design
