#pragma once
// One line of text as the static text and the label draw it: on the page's
// colour or a background of its own, optionally framed, near, centred or far.

#include <QColor>
#include <string>

#include "framework/visual.h"

class QPainter;

namespace orv::controls {

struct LabelLook {
    std::string text;
    QColor background;  // the page's colour when transparent, else the component's
    QColor ink;
    int points = 12;
    std::string style;  // a FontStyleFromName name
    bool framed = false;
    std::string alignment;  // "По левому краю" near, "По середине" centred, anything else far
};
void DrawLabel(QPainter& painter, int width, int height, const LabelLook& look);

// What the static text and the label share: their settings and the puts
// that store them (Alignment and Frame repaint only on a change; every put
// marks the control modified), and the drawing on the background they ask.
class CTextBase : public COrvVisualOle {
public:
    CTextBase(const orv::kit::Shape& shape, std::string text, std::int32_t background)
        : COrvVisualOle(shape), text_(std::move(text)), background_(background) {}

    std::int16_t GetTextSize() { return static_cast<std::int16_t>(size_); }
    void SetTextSize(std::int16_t v) { Store(size_, v); }
    std::string GetTextStyle() { return style_; }
    void SetTextStyle(const std::string& v) { Store(style_, v); }
    orv::com::VariantBool GetTransparent() { return orv::com::toVariantBool(transparent_); }
    void SetTransparent(orv::com::VariantBool v) { Store(transparent_, orv::com::fromVariantBool(v)); }
    std::string GetString() { return text_; }
    void SetString(const std::string& v) {
        Store(text_, v);
        OnTextSet();
    }
    std::string GetAlignment() { return alignment_; }
    void SetAlignment(const std::string& v);
    orv::com::VariantBool GetFrame() { return orv::com::toVariantBool(framed_); }
    void SetFrame(orv::com::VariantBool v);

protected:
    template <class T, class V>
    void Store(T& member, const V& v) {
        member = static_cast<T>(v);
        Redraw();
        SetModifiedFlag();
    }
    virtual void OnTextSet() {}
    // Draws the text in the ink on the page's colour or the background.
    void DrawText(QPainter& p, const QColor& ink);

    std::string text_;
    std::int32_t background_;
    std::int32_t size_ = 12;
    std::string style_ = "FontStyleItalic";
    bool transparent_ = true;
    bool framed_ = false;
    std::string alignment_ = "По левому краю";
};

// The name the alignment is stored under.
inline constexpr const char* kAlignmentName = "Выравнивание: По левому краю; По середине; По правому краю;";

}  // namespace orv::controls
