#pragma once
// What the plots' chart controls share. PictureControl keeps the control's
// picture and draws it anew only when something changed; ChartControl adds
// the members declared as rows of the control's dispatch table, and the call
// log the plots' tests read ("p13;c28;…": p a put, c a method, read and
// cleared).
//
// A chart control declares each member as a row (ORV_BEGIN_DISPATCH_MAP(C,
// ChartControl) … ORV_END_DISPATCH_MAP(), ORV_DECLARE_DISPATCH_MAP() in C):
//   ORV_CHART_VALUE(id, name, member)            a number or a text, put as PutValue takes it
//   ORV_CHART_COLOR(id, name, member)            a colour, put as PutColor takes it
//   ORV_CHART_COUNT(id, name, member, low, high) a whole number held within low … high
//   ORV_CHART_MEMBER(id, name, getter, putter)   com::Variant getter() const and
//                                                HRESULT putter(const Variant&), which draws anew itself
//   ORV_CHART_SINGLE(id, name, member)           a double read back as a float
//   ORV_CHART_METHOD(id, name, fn)               HRESULT fn(std::span<const Variant>, Variant* result),
//                                                the result 0 (I4) unless fn says otherwise
//   ORV_CHART_PROCEDURE(id, name, fn)            the same, the result as fn leaves it
// A put that succeeds on the first three draws the picture anew. A put takes
// exactly one value; a method is only called, a property only put or got; a
// member no row has goes on to the control's stock members.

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

// A method's one text argument.
inline com::HRESULT TextArgument(std::span<const com::Variant> args, std::string& text) {
    if (args.size() != 1) return com::DISP_E_BADPARAMCOUNT;
    const auto t = args[0].to<std::string>();
    if (!t) return com::DISP_E_TYPEMISMATCH;
    text = *t;
    return com::S_OK;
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
    // The test members and the call log first, then the control's rows; a
    // member none of them knows goes on to the control's stock members.
    com::HRESULT invoke(com::DispId id, std::uint16_t kind, std::span<const com::Variant> args,
                        com::Variant* result = nullptr, unsigned* argError = nullptr) override;

    // ---- the rows' entries (see the macros) ----
    template <auto Member>
    static constexpr com::DispatchEntry ValueRow(com::DispId id, const char* name) {
        return Row(id, name, &Value<Member>::get, &Value<Member>::put);
    }
    template <auto Member>
    static constexpr com::DispatchEntry SingleRow(com::DispId id, const char* name) {
        return Row(id, name, &Value<Member>::getSingle, &Value<Member>::put);
    }
    template <auto Member>
    static constexpr com::DispatchEntry ColorRow(com::DispId id, const char* name) {
        return Row(id, name, &Value<Member>::get, &Value<Member>::putColor);
    }
    template <auto Member, std::int32_t Low, std::int32_t High>
    static constexpr com::DispatchEntry CountRow(com::DispId id, const char* name) {
        return Row(id, name, &Value<Member>::get, &Value<Member>::template putCount<Low, High>);
    }
    template <auto Getter, auto Putter>
    static constexpr com::DispatchEntry MemberRow(com::DispId id, const char* name) {
        return Row(id, name, &Accessors<Getter, Putter>::get, &Accessors<Getter, Putter>::put);
    }
    template <auto Fn>
    static constexpr com::DispatchEntry MethodRow(com::DispId id, const char* name) {
        return MethodEntry(id, name, &Method<Fn>::call);
    }
    template <auto Fn>
    static constexpr com::DispatchEntry ProcedureRow(com::DispId id, const char* name) {
        return MethodEntry(id, name, &Method<Fn>::callKeeping);
    }
    // A property row of thunks of a control's own (get, put), as the forms above make them.
    static constexpr com::DispatchEntry Row(com::DispId id, const char* name, com::MemberFn get, com::MemberFn put) {
        com::DispatchEntry e{};
        e.id = id;
        e.name = name;
        e.kind = com::MemberKind::Property;
        e.type = com::VT_VARIANT;
        e.call = get;
        e.put = put;
        return e;
    }

protected:
    // A get only the plots' tests use, beside the call log: false for any other member.
    virtual bool testValue(com::DispId, com::Variant&) const { return false; }
    // The method that puts the picture on the clipboard.
    com::HRESULT CopyPictureOut(std::span<const com::Variant>, com::Variant*) {
        copyPicture();
        return com::S_OK;
    }

private:
    template <class>
    struct MemberOf;
    template <class C, class T>
    struct MemberOf<T C::*> {
        using Class = C;
        using Type = T;
    };
    template <auto Member>
    struct Value {
        using C = typename MemberOf<decltype(Member)>::Class;
        static com::HRESULT get(com::Dispatch* self, std::span<const com::Variant>, com::Variant* r, unsigned*) {
            if (r) *r = com::Variant(static_cast<C*>(self)->*Member);
            return com::S_OK;
        }
        static com::HRESULT getSingle(com::Dispatch* self, std::span<const com::Variant>, com::Variant* r, unsigned*) {
            if (r) *r = com::Variant(float(static_cast<C*>(self)->*Member));
            return com::S_OK;
        }
        static com::HRESULT Drawn(C* c, com::HRESULT h) {
            if (h == com::S_OK) static_cast<ChartControl*>(c)->changed();
            return h;
        }
        static com::HRESULT put(com::Dispatch* self, std::span<const com::Variant> args, com::Variant*, unsigned*) {
            auto* c = static_cast<C*>(self);
            return Drawn(c, PutValue(args[0], c->*Member));
        }
        static com::HRESULT putColor(com::Dispatch* self, std::span<const com::Variant> args, com::Variant*, unsigned*) {
            auto* c = static_cast<C*>(self);
            return Drawn(c, PutColor(args[0], c->*Member));
        }
        template <std::int32_t Low, std::int32_t High>
        static com::HRESULT putCount(com::Dispatch* self, std::span<const com::Variant> args, com::Variant*, unsigned*) {
            auto* c = static_cast<C*>(self);
            return Drawn(c, PutClamped(args[0], c->*Member, Low, High));
        }
    };
    template <auto Getter, auto Putter>
    struct Accessors {
        using C = typename MemberOf<decltype(Putter)>::Class;
        static com::HRESULT get(com::Dispatch* self, std::span<const com::Variant>, com::Variant* r, unsigned*) {
            com::Variant v = (static_cast<const C*>(self)->*Getter)();
            if (r) *r = std::move(v);
            return com::S_OK;
        }
        static com::HRESULT put(com::Dispatch* self, std::span<const com::Variant> args, com::Variant*, unsigned*) {
            return (static_cast<C*>(self)->*Putter)(args[0]);
        }
    };
    template <auto Fn>
    struct Method {
        using C = typename MemberOf<decltype(Fn)>::Class;
        static com::HRESULT call(com::Dispatch* self, std::span<const com::Variant> args, com::Variant* r, unsigned*) {
            if (r) *r = com::Variant(std::int32_t(0));
            return (static_cast<C*>(self)->*Fn)(args, r);
        }
        static com::HRESULT callKeeping(com::Dispatch* self, std::span<const com::Variant> args, com::Variant* r,
                                        unsigned*) {
            return (static_cast<C*>(self)->*Fn)(args, r);
        }
    };
    static constexpr com::DispatchEntry MethodEntry(com::DispId id, const char* name, com::MemberFn call) {
        com::DispatchEntry e{};
        e.id = id;
        e.name = name;
        e.kind = com::MemberKind::Method;
        e.type = com::VT_I4;
        e.call = call;
        return e;
    }
    // The entry of one of the control's own rows (not a stock member's).
    const com::DispatchEntry* OwnRow(com::DispId id) const;

    std::string log_;
};

}  // namespace orv::charts

#define ORV_CHART_VALUE(id, name, member) ::orv::charts::ChartControl::ValueRow<&ThisClass::member>(id, name),
#define ORV_CHART_SINGLE(id, name, member) ::orv::charts::ChartControl::SingleRow<&ThisClass::member>(id, name),
#define ORV_CHART_COLOR(id, name, member) ::orv::charts::ChartControl::ColorRow<&ThisClass::member>(id, name),
#define ORV_CHART_COUNT(id, name, member, low, high) \
    ::orv::charts::ChartControl::CountRow<&ThisClass::member, low, high>(id, name),
#define ORV_CHART_MEMBER(id, name, getter, putter) \
    ::orv::charts::ChartControl::MemberRow<&ThisClass::getter, &ThisClass::putter>(id, name),
#define ORV_CHART_METHOD(id, name, fn) ::orv::charts::ChartControl::MethodRow<&ThisClass::fn>(id, name),
#define ORV_CHART_PROCEDURE(id, name, fn) ::orv::charts::ChartControl::ProcedureRow<&ThisClass::fn>(id, name),
