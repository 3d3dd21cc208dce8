#pragma once
// The knob without end stops: the operator drags the mark on its rim round
// the knob, and each change of angle changes the value by ValueOnLap a full
// turn, smoothly or in steps of ValueInStep; each change goes out on pin 1.
// The endless selector is this knob; the encoder wheel turns the same knob
// from a data-server channel. Its body is a disc, a cylinder or a sphere in
// path gradients over a halo, with sixteen ticks round it; the picture of
// everything but the mark is kept until what it shows changes.

#include <QImage>
#include <QPointF>
#include <QRect>

#include <cstdint>
#include <string>
#include <tuple>

#include "framework/visual.h"

namespace orv::ind {

// The knob's one pin: its value.
inline constexpr orv::kit::Out<float> kKnobValue{
    {.id = 1, .name = "Значение", .comment = "На выходе управляющий сигнал", .multiLink = true, .hostMark = true}};
inline constexpr const orv::kit::PinHandle* kKnobPins[] = {&kKnobValue};

class CKnob : public COrvVisualOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    // Codes of the forms and styles, as stored.
    enum : int {
        kDisc = 3, kCylinder = 4, kSphere = 11,
        kRoundMark = 5, kTriangleMark = 6,
        kShadedMark = 7, kFilledMark = 8,
        kEqualTicks = 9, kGradedTicks = 10,
    };
    // What tells the encoder wheel's knob from the selector's.
    struct Variant {
        float valueOnLap = 10.0f, valueInStep = 0.5f;
        bool stepMove = false;
        int form = kDisc;
        bool encoder = false;  // disc and sphere share code 3; the lamp; the mark's tones
    };
    CKnob(const orv::kit::Shape& shape, const Variant& variant);

    std::int32_t GetGradientBackColor() { return bodyColour_; }
    void SetGradientBackColor(std::int32_t v);
    std::string GetSelectorForm();
    void SetSelectorForm(const std::string& v);
    std::string GetCursorForm() { return markForm_ == kRoundMark ? "Окружность" : "Треугольник"; }
    void SetCursorForm(const std::string& v);
    std::int32_t GetCursorColor() { return markColour_; }
    void SetCursorColor(std::int32_t v) { Keep(markColour_, v); }
    std::string GetCursorStyle() { return markStyle_ == kShadedMark ? "Градиент" : "С заливкой"; }
    void SetCursorStyle(const std::string& v);
    std::string GetShade();
    void SetShade(const std::string& v);
    orv::com::VariantBool GetLinearVisible() { return orv::com::toVariantBool(ticks_); }
    void SetLinearVisible(orv::com::VariantBool v) { Store(ticks_, orv::com::fromVariantBool(v)); }
    std::string GetLinearStyle() { return tickStyle_ == kEqualTicks ? "Одной длины" : "Разной длины"; }
    void SetLinearStyle(const std::string& v);
    std::int32_t GetLinearColor() { return tickColour_; }
    void SetLinearColor(std::int32_t v) { Keep(tickColour_, v); }
    float GetValueOnLap() { return valueOnLap_; }
    void SetValueOnLap(float v) { Keep(valueOnLap_, v); }
    float GetCurrentValue() { return value_; }
    void SetCurrentValue(float v) { Keep(value_, v); }
    orv::com::VariantBool GetStepMove() { return orv::com::toVariantBool(stepMove_); }
    void SetStepMove(orv::com::VariantBool v);
    float GetValueInStep() { return valueInStep_; }
    void SetValueInStep(float v);

    // The mark's square at the present size and angle: a drag starts only inside it.
    QRect MarkSquare() const { return Mark().square; }
    double Angle() const { return angle_; }

protected:
    int OnCreateBlock() override;
    void OnClose(std::uint32_t saveOption) override;
    void OnDraw(QPainter& painter) override;

    // Whether the mouse may turn the knob now (the encoder: only with its channel).
    virtual bool TurnsByMouse() const { return true; }
    // Drawn last, over everything (the encoder's status lamp).
    virtual void DrawOver(QPainter&) {}
    // Turns the knob by a change of value (the encoder's channel): the
    // value and the angle move together, and the value is sent.
    void TurnBy(double change);
    void SendValue();
    void EndDrag();

    template <class T, class V>
    void Store(T& member, const V& v) {
        member = static_cast<T>(v);
        Redraw();
        SetModifiedFlag();
    }
    template <class T, class V>
    void Keep(T& member, const V& v) {
        member = static_cast<T>(v);
        SetModifiedFlag();
    }
    std::int32_t tickColour_ = 0xA4A0A0;  // RGB(160, 160, 164)

private:
    LRESULT OnLButtonDown(orv::win::WPARAM, orv::win::LPARAM lParam);
    LRESULT OnLButtonUp(orv::win::WPARAM, orv::win::LPARAM);
    LRESULT OnMouseMove(orv::win::WPARAM, orv::win::LPARAM lParam);
    LRESULT OnLeave(orv::win::WPARAM, orv::win::LPARAM);
    LRESULT OnKillFocus(orv::win::WPARAM, orv::win::LPARAM);
    void Turn(int mx, int my);
    // Where the mark lies: its centre, its square, and the sizes it is drawn with.
    struct MarkPlace {
        QPointF centre;
        QRect square;
        int cw = 10, ch = 10, m = 0, s = 0;
    };
    MarkPlace Mark() const;
    const QImage& Face(QSize size);

    Variant variant_;
    std::int32_t bodyColour_ = 0x373737;
    int form_;
    int markForm_ = kRoundMark, markStyle_ = kShadedMark;
    std::int32_t markColour_ = 0xFF5E00;
    std::uint32_t shade_ = 0;
    bool ticks_ = true;
    int tickStyle_ = kGradedTicks;
    float valueOnLap_, valueInStep_;
    float value_ = 0, gathered_ = 0;
    bool stepMove_;

    bool dragging_ = false;
    double angle_ = -1.57, previousAngle_ = -1.57;
    int quadrant_ = 2, previousQuadrant_ = 2;

    using FaceKey = std::tuple<int, int, std::int32_t, int, std::uint32_t, bool, int, std::int32_t, std::uint32_t>;
    FaceKey faceKey_{};
    QImage face_;
};

}  // namespace orv::ind
