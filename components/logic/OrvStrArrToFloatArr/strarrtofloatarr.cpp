// String array to number array: each string read as the number it starts
// with (0 when none), sent from the host's shared float buffer.
#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

constexpr orv::kit::In<orv::kit::Strings> kIn{{.id = 1, .name = "{ Y }", .comment = "Текстовая информация", .multiLink = true}};
constexpr orv::kit::Out<orv::kit::Floats> kOut{{.id = 2, .name = "{ Y }", .comment = "Число", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &kOut};
constexpr orv::kit::Shape kShape{.displayName = "Конвертер (стр мас - числ мас)",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 40,
                                 .managerPin = false,
                                 .layout = kPins};

class COrvStrArrToFloatArrCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvStrArrToFloatArrCtrl() : CLogicBlock(kShape) {}
    int OnCreateBlock() override {
        buffer_.Acquire(*this);
        return 0;
    }

private:
    void OnArray(orv::kit::Strings strings) {
        float* out = buffer_.Data();
        for (std::size_t i = 0; i < strings.size(); ++i) out[i] = textconv::ScanFloat(strings[i]);
        Send(kOut, orv::kit::Floats(out, strings.size()));
    }

    SharedFloats buffer_;
};

ORV_BEGIN_MEMBERS(COrvStrArrToFloatArrCtrl, CLogicBlock)
ORV_ON(kIn, OnArray)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvStrArrToFloatArrCtrl)
