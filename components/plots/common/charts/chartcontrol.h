#pragma once
// What the plots' chart controls share. PictureControl keeps the control's
// picture and draws it anew only when something changed; ChartControl adds
// the dispatch of a member to its put, get or method, and the call log the
// plots' tests read ("p13;c28;…": p a put, c a method, read and cleared).

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "components/plots/common/charts/puts.h"
#include "platform/dtu/dtu.h"
#include "platform/ole/olecontrol.h"

namespace orv::charts {

// The member every chart control answers with its call log (get).
inline constexpr com::DispId kCallLog = 901;

// A colour as the controls keep it (0x00BBGGRR), and back.
inline QColor ColorOf(std::uint32_t ref) {
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}
inline std::uint32_t RefOf(const QColor& c) {
    return std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16;
}

// The colour a fraction t (0 to 1) of the way from a to b.
inline QColor Blend(const QColor& a, const QColor& b, double t) {
    return QColor(int(std::lround(a.red() + (b.red() - a.red()) * t)),
                  int(std::lround(a.green() + (b.green() - a.green()) * t)),
                  int(std::lround(a.blue() + (b.blue() - a.blue()) * t)));
}

// Axis ticks: a step of 1, 2 or 5 times a power of ten that cuts span into
// at most `most` parts (0 when there is no span), and the decimals its labels show.
inline double NiceStep(double span, int most) {
    if (!(span > 0) || !std::isfinite(span)) return 0;
    const double raw = span / std::max(1, most);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double m = raw / power;
    return (m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10) * power;
}
inline int DecimalsFor(double step) {
    if (!(step > 0)) return 0;
    return std::clamp(int(-std::floor(std::log10(step) + 1e-9)), 0, 9);
}

// A pixel coordinate kept well inside what the painter takes.
inline int ClampPixel(double v) { return int(std::clamp(v, -1.0e6, 1.0e6)); }

// The graph at index, or none where the list has no such graph.
template <class Graphs>
auto* GraphAt(Graphs& graphs, std::int32_t index) {
    return index >= 0 && std::size_t(index) < graphs.size() ? &graphs[std::size_t(index)] : nullptr;
}

// A put of a graph's colour: taken into the graph where there is one, and
// a success where there is none.
template <class Graph>
com::HRESULT PutGraphColor(const com::Variant& value, Graph* graph) {
    std::uint32_t c = 0;
    const com::HRESULT h = PutColor(value, c);
    if (h == com::S_OK && graph) graph->color = c;
    return h;
}

// Puts text on the clipboard (nothing where there is none).
void CopyText(const std::string& text);

// The rows of a chart's data text over one X axis: one row per point up to
// the longest kept graph (no further than pointCount), each the X of the
// point, then a tab and the graph's value for each kept graph (the field left
// empty past that graph's end), in "%f". row(text) takes each row in turn.
template <class Graph, class Keep, class XOf, class Row>
void EachDataRow(std::span<const Graph> graphs, std::int32_t pointCount, Keep&& keep, XOf&& xOf, Row&& row) {
    const std::size_t most = std::size_t(std::max(0, pointCount));
    std::size_t rows = 0;
    for (const Graph& g : graphs)
        if (keep(g)) rows = std::max(rows, std::min(g.values.size(), most));
    std::string text;
    for (std::size_t i = 0; i < rows; ++i) {
        text = dtu::FormatNumber(xOf(i));
        for (const Graph& g : graphs) {
            if (!keep(g)) continue;
            text += '\t';
            if (i < g.values.size()) text += dtu::FormatNumber(g.values[i]);
        }
        row(text);
    }
}

class PictureControl : public COleControl {
public:
    // The picture at the given size (the window's when empty), drawn anew
    // only when something changed or the size is another.
    const QImage& Picture(QSize size = {});

protected:
    void OnDraw(QPainter* painter, const orv::win::Rect& bounds, const orv::win::Rect& invalid) override;

    // Draws the whole picture.
    virtual void paint(QImage& image) const = 0;
    // Something shown changed: the picture is drawn anew at the next paint.
    void changed();
    // The picture onto the clipboard.
    void copyPicture();
    QSize windowSize() const;
    // The picture as last drawn (its size is where the operator's pointer was measured).
    const QImage& lastPicture() const { return picture_; }

private:
    QImage picture_;
    bool stale_ = true;
};

class ChartControl : public PictureControl {
public:
    // The test members and the call log first, then a method to method(), a
    // put to put() and a get to read(); a member none of them knows goes on
    // to the control's stock members.
    com::HRESULT invoke(com::DispId id, std::uint16_t kind, std::span<const com::Variant> args,
                        com::Variant* result = nullptr, unsigned* argError = nullptr) override;

protected:
    // A get only the plots' tests use, beside the call log: false for any other member.
    virtual bool testValue(com::DispId, com::Variant&) const { return false; }
    virtual bool isMethod(com::DispId id) const = 0;
    // Each answers DISP_E_MEMBERNOTFOUND for a member it does not have.
    virtual com::HRESULT put(com::DispId id, const com::Variant& value) = 0;
    virtual com::HRESULT read(com::DispId id, com::Variant* result) const = 0;
    virtual com::HRESULT method(com::DispId id, std::span<const com::Variant> args, com::Variant* result) = 0;

private:
    std::string log_;
};

}  // namespace orv::charts
