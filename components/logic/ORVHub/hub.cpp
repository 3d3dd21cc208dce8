// The hub: repeats whatever arrives at its input on its output, unchanged.
// Either pin may be put on the left or the right side of the block so that
// wiring can run either way.
#include <string>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::In<orv::kit::Any> kIn{{.id = 1, .name = "Вход", .comment = "Данные на входе", .multiLink = true}};
constexpr orv::kit::Out<orv::kit::Any> kOut{{.id = 2, .name = "Выход", .comment = "Данные на выходе", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &kOut};
constexpr orv::kit::Shape kShape{.displayName = "Концентратор",
                                 .sides = {.left = true, .right = true, .top = true, .bottom = true},
                                 .width = 180,
                                 .height = 50,
                                 .version = 0x30000,
                                 .managerPin = false,
                                 .layout = kPins};

class CORVHubCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    CORVHubCtrl() : CLogicBlock(kShape) {}

    std::string GetInput() { return inputSide_; }
    void SetInput(const std::string& side) {
        inputSide_ = side;
        inputMovedLast_ = true;
        SetModifiedFlag();
    }
    std::string GetOutput() { return outputSide_; }
    void SetOutput(const std::string& side) {
        outputSide_ = side;
        inputMovedLast_ = false;
        SetModifiedFlag();
    }

    static constexpr const char* kLeft = "Слева";
    static constexpr const char* kRight = "Справа";

private:
    // Whatever arrives goes on unchanged, a value or an array.
    void OnValue(const orv::kit::Arrival& a) { Send(kOut, a); }

    // The pins go to the sides chosen for them (declared where the shape
    // puts them, then moved; the pin whose side was set last moves last, so
    // it lies below the other on a shared side), and sides set or loaded
    // into a block that exists move them at once.
    void OnPinsBuilt() override {
        if (inputMovedLast_) {
            MovePin(kOut, kIn, outputSide_, inputSide_);
            MovePin(kIn, kOut, inputSide_, outputSide_);
        } else {
            MovePin(kIn, kOut, inputSide_, outputSide_);
            MovePin(kOut, kIn, outputSide_, inputSide_);
        }
    }
    void OnSettingsApplied() override {
        if (handle()) RebuildPins();
    }

    // The other pin shares the edge (above the moved one) or sits alone in
    // the middle of the other edge. A side other than left or right moves nothing.
    void MovePin(const orv::kit::PinHandle& moved, const orv::kit::PinHandle& other, const std::string& side,
                 const std::string& otherSide) {
        contactPinInfoS* p = PinRecord(moved);
        contactPinInfoS* q = PinRecord(other);
        if (p && q && (side == kLeft || side == kRight)) {
            const bool left = side == kLeft;
            p->direction = left ? PIN_INPUT : PIN_OUTPUT;
            p->x = left ? 0.0f : 1.0f;
            if (otherSide == side) {
                p->y = 2.0f / 3;
                q->y = 1.0f / 3;
            } else {
                p->y = 0.5f;
                if (otherSide == kLeft || otherSide == kRight) q->y = 0.5f;
            }
        }
    }

    std::string inputSide_ = kLeft;
    std::string outputSide_ = kRight;
    bool inputMovedLast_ = false;
};

ORV_BEGIN_MEMBERS(CORVHubCtrl, CLogicBlock)
ORV_ON(kIn, OnValue)
ORV_PROP_EX(1, "Input", GetInput, SetInput, inputSide_, "Вход")
ORV_PROP_EX(2, "Output", GetOutput, SetOutput, outputSide_, "Выход")
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVHubCtrl)
