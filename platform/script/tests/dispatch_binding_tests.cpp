// Component objects called from scripts through the dispatch binding.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/com/dispatch.h"
#include "platform/script/dispatch_binding.h"
#include "platform/script/script_control.h"

namespace orv::script {
namespace {

using com::Dispatch;
using com::Ref;

class Meter : public Dispatch {
    ORV_DECLARE_DISPATCH_MAP()
public:
    float Scale(float v, double k) { return static_cast<float>(v * k); }
    void Measure(std::int32_t in, std::int32_t* out, float* level, std::string* text) {
        *out = in * 2;
        *level += 0.5f;
        *text = "done " + *text;
    }
    std::int32_t Fail() { throw std::runtime_error("inside the member"); }
    Dispatch* Self() { return this; }
    std::int32_t Same(Dispatch* other) { return other == this ? 1 : 0; }
    std::string getCaption() { return caption; }
    void setCaption(const std::string& c) { caption = c; }
    std::string caption = "meter";
    std::int32_t queue = 20;
};

ORV_BEGIN_DISPATCH_MAP(Meter, Dispatch)
    ORV_DISP_METHOD(1, "Scale", Scale)
    ORV_DISP_METHOD(2, "Measure", Measure)
    ORV_DISP_METHOD(3, "Fail", Fail)
    ORV_DISP_METHOD(4, "Self", Self)
    ORV_DISP_METHOD(5, "Same", Same)
    ORV_DISP_PROPERTY_EX(210, "Caption", getCaption, setCaption)
    ORV_DISP_PROPERTY(232, "queue", queue)
ORV_END_DISPATCH_MAP()

TEST(DispatchBinding, ScriptsCallComponentMembers) {
    Ref<Meter> meter = com::makeRef<Meter>();
    ScriptControl sc;
    sc.addObject("Meter", bindDispatch(meter.get()).objectPtr());
    sc.addCode(
        "Function Calls()\n"
        "  x = Meter.Scale(\"1.5\", 2)\n"
        "  n = 0: level = 1: t = \"run\"\n"
        "  Meter.Measure 21, n, level, t\n"
        "  Meter.Caption = \"Манометр\"\n"
        "  Meter.QUEUE = Meter.queue + 1\n"
        "  Calls = x & \" \" & n & \" \" & level & \" \" & t & \" \" & Meter.Caption & \" \" & TypeName(n)\n"
        "End Function\n"
        "Function Identity()\n"
        "  Set me2 = Meter.Self\n"
        "  Identity = (me2 Is Meter) & \" \" & Meter.Same(me2)\n"
        "End Function\n"
        "Sub Fails()\n  Meter.Fail\nEnd Sub\n"
        "Sub Unknown()\n  Meter.NoSuchMember 1\nEnd Sub\n"
        "Sub BadArgument()\n  x = Meter.Scale(\"abc\", 1)\nEnd Sub\n");
    EXPECT_EQ(sc.run("Calls").toString(), "3 42 1.5 done run Манометр Long");
    EXPECT_EQ(meter->caption, "Манометр");
    EXPECT_EQ(meter->queue, 21);
    EXPECT_EQ(sc.run("Identity").toString(), "True 1");
    // A member that throws fails with the component layer's "exception occurred", which the language keeps as its number.
    const std::vector<std::pair<std::string, int>> failures = {
        {"Fails", static_cast<int>(0x80020009u)}, {"Unknown", 438}, {"BadArgument", 13}};
    for (const auto& [proc, number] : failures) {
        SCOPED_TRACE(proc);
        EXPECT_THROW(sc.run(proc), ScriptError);
        EXPECT_EQ(sc.error().number, number);
    }
    // The binding holds a reference: the object outlives the caller's.
    const std::uint32_t refs = meter->refCount();
    sc.reset();
    EXPECT_LT(meter->refCount(), refs);
}

// A component whose member fails with a chosen status code.
class Failing : public Dispatch {
    ORV_DECLARE_DISPATCH_MAP()
public:
    void Call() {}
    com::HRESULT invoke(com::DispId id, std::uint16_t kind, std::span<const com::Variant> args, com::Variant* result,
                        unsigned* argError) override {
        if (id == 1) return status;
        return Dispatch::invoke(id, kind, args, result, argError);
    }
    com::HRESULT status = com::S_OK;
};

ORV_BEGIN_DISPATCH_MAP(Failing, Dispatch)
    ORV_DISP_METHOD(1, "Call", Call)
ORV_END_DISPATCH_MAP()

TEST(DispatchBinding, StatusCodesBecomeTheLanguagesErrorNumbers) {
    struct Code {
        std::uint32_t status;
        int number;
        const char* description;
    };
    const std::vector<Code> codes = {
        {0x8007000Eu, 7, "Out of memory"},
        {0x80070057u, 5, "Invalid procedure call or argument"},
        {0x80020005u, 13, "Type mismatch"},
        {0x80020003u, 438, "Object doesn't support this property or method"},
        {0x8002000Eu, 450, "Wrong number of arguments or invalid property assignment"},
        {0x8002000Au, 6, "Overflow"},
        {0x8002000Bu, 9, "Subscript out of range"},
        {0x80020012u, 11, "Division by zero"},
        {0x80004001u, 445, "Object doesn't support this action"},
        {0x80070005u, 70, "Permission denied"},
        {0x800A0035u, 53, "File not found"},                    // the language's own codes give their low word
        {0x80004005u, static_cast<int>(0x80004005u), "Unspecified error"},  // others stay the number
        {0x80020009u, static_cast<int>(0x80020009u), "Exception occurred"},
    };
    Ref<Failing> failing = com::makeRef<Failing>();
    ScriptControl sc;
    sc.addObject("Device", bindDispatch(failing.get()).objectPtr());
    sc.addCode("Function Trapped()\n On Error Resume Next\n Device.Call\n Trapped = Err.Number & \"|\" & Err.Description\nEnd Function\n"
               "Sub Untrapped()\n Device.Call\nEnd Sub\n");
    for (const Code& c : codes) {
        SCOPED_TRACE(c.status);
        failing->status = static_cast<com::HRESULT>(c.status);
        EXPECT_EQ(sc.run("Trapped").toString(), std::to_string(c.number) + "|" + c.description);
        EXPECT_THROW(sc.run("Untrapped"), ScriptError);
        EXPECT_EQ(sc.error().number, c.number);
        EXPECT_EQ(sc.error().description, std::string(c.description) + ": 'Call'");  // the host learns the member
    }
}

TEST(DispatchBinding, ValuesCrossTheBoundary) {
    EXPECT_EQ(fromComVariant(com::Variant(std::int32_t{7})).type(), VarType::Long);
    EXPECT_EQ(fromComVariant(com::Variant(true)).toString(), "True");
    EXPECT_EQ(fromComVariant(com::Variant(com::FloatArray{1.5f, 2.5f})).arrayData()->items[1].toString(), "2.5");
    EXPECT_EQ(toComVariant(Variant("x")).str(), "x");
    EXPECT_EQ(toComVariant(Variant::array({Variant(1), Variant(2.5)})).floatArray().size(), 2u);
    EXPECT_THROW(toComVariant(Variant::array({Variant("text")})), ScriptError);
}

}  // namespace
}  // namespace orv::script
