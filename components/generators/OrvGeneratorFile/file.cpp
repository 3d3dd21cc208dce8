// File playback: the generator program plays a text file of numbers, one a
// line, at the output's rate (type code 7). The component never opens the
// file: the program gets its absolute path.
#include "components/generators/common/generator.h"
#include "components/generators/common/superposition.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::gen::Field;
using orv::gen::FieldType;
using orv::gen::Sends;

namespace {

constexpr orv::kit::Out<std::int32_t> kChannelOut{orv::gen::OutputPin(VALUE_INT)};
// In the input pins the first number is the pin's place and the second the count of pins in kPins,
// output included. One more input would turn the 5 into a 6 in each of these declarations.
constexpr orv::kit::In<std::string> kPathIn{
    orv::gen::InputPin(2, 5, "Файл", "Имя файла для воспроизведения", IN_STRING)};
constexpr orv::kit::In<float> kGainIn{
    orv::gen::InputPin(3, 5, "Усиление", "Коеффициент усиления сигнала из файла", IN_SIGNAL)};
constexpr orv::kit::In<std::int32_t> kCycleIn{
    orv::gen::InputPin(4, 5, "Цикличн.", "Цикличность сигнала из файла", IN_BOOL)};
constexpr orv::kit::In<std::int32_t> kOnIn{orv::gen::InputPin(5, 5, "Вкл\\Выкл", "Включение генератора", IN_BOOL)};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannelOut, &kPathIn, &kGainIn, &kCycleIn, &kOnIn};
constexpr auto kShape = orv::gen::GeneratorShape("Воспроизведение из файла", 84, 0x30000, kPins);

// An enumerator is both the position of its field in kFields and the index into m_float and m_int,
// so the enum and the table must be reordered together.
enum { kGain, kCycle, kPath, kOn };
constexpr Field kFields[] = {
    {.persisted = "Коэффициент усиления", .def = 1, .index = 70, .code = 32},
    {.type = FieldType::Flag, .persisted = "Цикличность воспроизведения", .def = 1, .index = 71, .code = 33},
    {.type = FieldType::Text, .persisted = "Название файла для воспроизведения", .index = 72, .code = 34},
    {.type = FieldType::Flag, .persisted = "Включен ли сигнал", .code = 35}};
constexpr int kSendOrder[] = {kGain, kCycle, kPath};
// Both orders hold positions in kFields, not codes. This one leads with the path and gives codes
// 34, 32, 33, 35; kSendOrder gives 32, 33, 34 and leaves out the on flag.
constexpr int kHandshake[] = {kPath, kGain, kCycle, kOn};
constexpr orv::gen::KindSpec kKind{.typeCode = 7,
                                   .channel = &kChannelOut,
                                   .superInput = &orv::gen::kSuperFile,
                                   .fields = kFields,
                                   .sendOrder = kSendOrder,
                                   .handshake = kHandshake,
                                   .numberFrom = 0x10001};

}  // namespace

struct COrvGeneratorFileCtrl : CWaveGenerator {
    ORV_DECLARE_MEMBERS()
    COrvGeneratorFileCtrl() : CWaveGenerator(kShape, kKind) {}

    // Without the unit's control window nothing goes out here, and the stored values are left as
    // they are.
    void SendSet() override {
        if (Unit().ControlWindowExists()) CWaveGenerator::SendSet();
    }

    // The path lives in the single string m_text, so reading it needs no field index, while the
    // setter names kPath for PutText.
    std::string GetFileName() { return m_text; }
    void SetFileName(const std::string& path) { PutText(kPath, path); }

    // Stores the three values directly and sends only afterwards, so no send happens with a mix of
    // old and new ones. When SignalAllowed refuses, nothing is stored or sent.
    void SetSignal(const std::string& path, float gain, orv::com::VariantBool cycle) {
        if (!SignalAllowed()) return;
        m_text = path;
        m_float[kGain] = gain;
        // COM's true is -1; the field holds 1 or 0.
        m_int[kCycle] = orv::com::fromVariantBool(cycle) ? 1 : 0;
        ResendText();  // the signal from the start of its file, read again
        SignalSet();
    }
};

// Automation callers bind to these ids and names, so an existing entry keeps both. The ids are
// particular to this generator.
ORV_BEGIN_MEMBERS(COrvGeneratorFileCtrl, CWaveGenerator)
ORV_ON(kPathIn, OnText<kPath>)
ORV_ON(kGainIn, OnNumber<kGain>)
ORV_ON(kCycleIn, OnWhole<kCycle>)
ORV_ON(kOnIn, OnWhole<kOn>)
ORV_DISP_METHOD(1, "SetSignal", SetSignal)
ORV_DISP_METHOD(2, "DeleteSignal", DeleteSignal)
ORV_DISP_PROPERTY_EX(3, "FileName", GetFileName, SetFileName)
ORV_DISP_PROPERTY_EX(4, "Amplify", GetFloat<kGain>, SetFloat<kGain>)
ORV_DISP_PROPERTY_EX(5, "Cycle", GetFlag<kCycle>, SetFlag<kCycle>)
ORV_DISP_PROPERTY_EX(6, "Activate", GetActivate, SetActivate)
ORV_DISP_PROPERTY_EX(7, "Number", GetNumber, SetNumber)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvGeneratorFileCtrl)
