// The script control as its hosts use it: named objects with every call form,
// re-entrant calls, the error object, prompts, the refused operations and the
// time budget.

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/registry/store.h"
#include "platform/script/script_control.h"
#include "platform/script/tests/test_objects.h"

namespace orv::script {
namespace {

using testing::ScriptedPrompt;
using testing::TestObject;

// A device-like object: a log of calls, a value property, a by-reference member,
// a member with declared argument types and a default member.
std::shared_ptr<TestObject> makeDevice(std::vector<std::string>& log) {
    auto dev = std::make_shared<TestObject>("Device");
    dev->add("Log", [&log](unsigned flags, std::span<Variant> args) -> Variant {
        std::string line = (flags & kInvokeMethod) ? "M" : "?";
        for (auto& a : args) line += " " + a.toString();
        log.push_back(line);
        return {};
    });
    dev->add("Twice", [](unsigned, std::span<Variant> args) -> Variant { return Variant(args[0].toDouble() * 2); });
    dev->property("Value", Variant(0));
    dev->property("Child");
    dev->add(
        "Bump", [](unsigned, std::span<Variant> args) -> Variant {
            args[0] = Variant(args[0].toLong() + 1);
            return Variant(true);
        },
        {{VarType::Variant, true}});
    dev->add(
        "Describe", [](unsigned, std::span<Variant> args) -> Variant {
            return Variant(std::string(args[0].type() == VarType::Long ? "Long " : "? ") + args[0].toString() + " " +
                           (args[1].type() == VarType::String ? "String " : "? ") + args[1].toString());
        },
        {{VarType::Long, false}, {VarType::String, false}});
    dev->add("", [](unsigned, std::span<Variant>) -> Variant { return Variant("default"); });
    return dev;
}

TEST(HostObjects, EveryCallForm) {
    std::vector<std::string> log;
    auto dev = makeDevice(log);
    ScriptControl sc;
    sc.addObject("Dev", dev);
    sc.addCode(
        "Function Main()\n"
        "  a = 1: b = \"two\"\n"
        "  Dev.Log a, b\n"             // statement call with arguments
        "  x = Dev.Twice(a + 1)\n"     // function call
        "  Dev.Value = x\n"            // property put
        "  Call Dev.Log(a, x)\n"       // Call statement
        "  Dev.Log (a)\n"              // one parenthesised argument
        "  dev.LOG\n"                  // no arguments, any case
        "  Main = Dev.Value & \"/\" & Dev\n"
        "End Function\n");
    EXPECT_EQ(sc.run("Main").toString(), "4/default");
    EXPECT_EQ(log, (std::vector<std::string>{"M 1 two", "M 1 4", "M 1", "M"}));
    EXPECT_EQ(dev->value("Value").toString(), "4");
}

TEST(HostObjects, ByRefWriteBackConversionAndObjects) {
    std::vector<std::string> log;
    auto dev = makeDevice(log);
    auto child = std::make_shared<TestObject>("Child");
    child->property("Value", Variant(0));
    ScriptControl sc;
    sc.addObject("Dev", dev);
    sc.addObject("Other", child);
    sc.addCode(
        "Function ByRefs()\n"
        "  n = 1: Dev.Bump n\n"
        "  m = 1: Dev.Bump (m)\n"
        "  Dim arr(1): arr(1) = 10: ok = Dev.Bump(arr(1))\n"
        "  k = 0: Dim two(2): Dev.Bump two(Next1(k))\n"
        "  ByRefs = n & \" \" & m & \" \" & arr(1) & \" \" & ok & \" \" & k & two(1)\n"
        "End Function\n"
        "Function Next1(ByRef k)\n  k = k + 1: Next1 = k\nEnd Function\n"
        "Function Typed()\n"
        "  Typed = Dev.Describe(\"12\", 3.5) & \"|\" & Dev.Describe(2.5, True)\n"
        "End Function\n"
        "Function Objects()\n"
        "  Set Dev.Child = Other\n"
        "  Set c = Dev.Child\n"
        "  c.Value = 7\n"
        "  With Dev\n    .Value = .Twice(c.Value)\n  End With\n"
        "  Objects = (c Is Other) & \" \" & Other.Value & \" \" & Dev.Value & \" \" & TypeName(c)\n"
        "End Function\n"
        "Function BadType()\n  BadType = Dev.Describe(\"abc\", 1)\nEnd Function\n"
        "Function Missing()\n  x = 1\n  Dev.NoSuchThing 1\nEnd Function\n"
        "Function NotSet()\n  Set o = Nothing\n  o.Value = 1\nEnd Function\n");
    EXPECT_EQ(sc.run("ByRefs").toString(), "2 1 11 True 11");  // the index is evaluated once
    EXPECT_EQ(sc.run("Typed").toString(), "Long 12 String 3.5|Long 2 String True");
    EXPECT_EQ(sc.run("Objects").toString(), "True 7 14 Child");

    const std::vector<std::tuple<std::string, int, int>> failures = {
        {"BadType", 13, 24}, {"Missing", 438, 28}, {"NotSet", 424, 32}};  // a member of Nothing: object required
    for (const auto& [proc, number, line] : failures) {
        SCOPED_TRACE(proc);
        EXPECT_THROW(sc.run(proc), ScriptError);
        EXPECT_EQ(sc.error().number, number);
        EXPECT_EQ(sc.error().line, line);
    }
}

TEST(HostObjects, MemberLookupIsCachedPerObject) {
    auto a = std::make_shared<TestObject>();
    a->property("V", Variant(1));
    auto b = std::make_shared<TestObject>();
    b->add("Pad", [](unsigned, std::span<Variant>) { return Variant(); });
    b->property("V", Variant(2));
    ScriptControl sc;
    sc.addObject("A", a);
    sc.addObject("B", b);
    sc.addCode("Function Sum(o, n)\n For i = 1 To n\n  s = s + o.V\n Next\n Sum = s\nEnd Function\n"
               "Function Both()\n Both = Sum(A, 100) + Sum(B, 100)\nEnd Function\n");
    EXPECT_EQ(sc.run("Both").toString(), "300");  // the other object's member id is looked up again
    EXPECT_LE(a->lookups + b->lookups, 4);
}

TEST(HostObjects, ReentrantCallBackIntoTheScript) {
    ScriptControl sc;
    auto host = std::make_shared<TestObject>("Host");
    host->add("Relay", [&sc](unsigned, std::span<Variant> args) -> Variant {
        return sc.run("Handler", {args[0]});
    });
    sc.addObject("Host", host);
    sc.addCode(
        "Dim calls\n"
        "Function Handler(v)\n"
        "  calls = calls + 1\n"
        "  If v > 1 Then Handler = v + Host.Relay(v - 1) Else Handler = v\n"
        "End Function\n"
        "Function Start()\n"
        "  Start = Host.Relay(4) & \" \" & calls\n"
        "End Function\n"
        "Function Fails()\n"
        "  On Error Resume Next\n"
        "  x = Host.Relay(\"text\" & Chr(0))\n"
        "  Fails = Err.Number\n"
        "End Function\n");
    EXPECT_EQ(sc.run("Start").toString(), "10 4");  // 4 + 3 + 2 + 1, module variable shared by all levels
    // A failure of the inner run reaches the outer script as a run-time error.
    EXPECT_EQ(sc.run("Fails").toString(), "13");
    // Reset is refused while a call runs.
    auto resetter = std::make_shared<TestObject>();
    resetter->add("Reset", [&sc](unsigned, std::span<Variant>) -> Variant {
        sc.reset();
        return {};
    });
    sc.addObject("Resetter", resetter);
    sc.addCode("Sub TryReset()\n Resetter.Reset\nEnd Sub\n");
    EXPECT_THROW(sc.run("TryReset"), ScriptError);
    EXPECT_EQ(sc.run("Handler", {Variant(1)}).toString(), "1");
}

TEST(ErrorObject, SyntaxErrorsReportTheirLine) {
    struct Bad {
        const char* code;
        int number;
        int line;
    };
    const std::vector<Bad> cases = {
        {"Sub A()\n  x = 1\n  y = (2 +\nEnd Sub\n", 1023, 3},
        {"Sub A()\n  s = \"open\nEnd Sub\n", 1033, 2},
        {"Sub A()\n  If x Then\n    y = 1\nEnd Sub\n", 1012, 4},
        {"Sub A()\n  For i = 1 To 3\n  x = 1\nEnd Sub\n", 1020, 4},
        {"Sub A()\n  Foo(1, 2)\nEnd Sub\n", 1044, 2},
        {"\n\nSub A()\n  x = 1 2\nEnd Sub\n", 1025, 4},
        {"Sub A()\nEnd Sub\nSub A()\nEnd Sub\n", 1041, 3},
        {"Sub A()\n  Exit For\nEnd Sub\n", 1039, 2},
        {"x = @\n", 1032, 1},
    };
    ScriptControl sc;
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.code);
        EXPECT_THROW(sc.addCode(b.code), ScriptError);
        EXPECT_EQ(sc.error().number, b.number);
        EXPECT_EQ(sc.error().line, b.line);
        EXPECT_EQ(sc.error().source, "VBScript compilation error");
        EXPECT_EQ(sc.error().hresult(), 0x800A0000u | static_cast<std::uint32_t>(b.number));
    }
    // Nothing of a text with a syntax error is added.
    EXPECT_THROW(sc.run("A"), ScriptError);
    EXPECT_EQ(sc.error().number, 35);
}

TEST(ErrorObject, RuntimeErrorsAndMissingEntryPoint) {
    ScriptControl sc;
    sc.addCode("Sub Ok()\nEnd Sub\n\nSub Divide()\n  x = 1\n  y = x / 0\nEnd Sub\n");
    EXPECT_THROW(sc.run("Divide"), ScriptError);
    EXPECT_EQ(sc.error().number, 11);
    EXPECT_EQ(sc.error().description, "Division by zero");
    EXPECT_EQ(sc.error().source, "VBScript runtime error");
    EXPECT_EQ(sc.error().line, 6);
    EXPECT_EQ(sc.error().hresult(), 0x800A000Bu);

    EXPECT_THROW(sc.run("NoSuchProcedure"), ScriptError);
    EXPECT_EQ(sc.error().number, 35);
    EXPECT_EQ(sc.error().source, "");  // the host then names the procedure it asked for
    EXPECT_NE(sc.error().description.find("NoSuchProcedure"), std::string::npos);

    sc.run("Ok");
    EXPECT_EQ(sc.error().number, 0);

    // Module-level statements run when the code is added; their errors carry the line.
    EXPECT_THROW(sc.addCode("x = 1\ny = Array(1)(5)\n"), ScriptError);
    EXPECT_EQ(sc.error().number, 9);
    EXPECT_EQ(sc.error().line, 2);
}

TEST(ScriptControlFacade, LanguageResetAndNamedItems) {
    ScriptControl sc;
    EXPECT_EQ(sc.language(), "VBScript");
    sc.setLanguage("vbscript");
    EXPECT_THROW(sc.setLanguage("JScript"), ScriptError);
    auto obj = std::make_shared<TestObject>();
    sc.addObject("Thing", obj);
    EXPECT_THROW(sc.addObject("thing", obj), ScriptError);
    EXPECT_EQ(sc.error().number, 457);
    EXPECT_THROW(sc.addObject("bad name", obj), ScriptError);
    sc.addCode("Dim g\ng = 5\nFunction G1()\n G1 = g\nEnd Function\n");
    EXPECT_EQ(sc.run("G1").toString(), "5");
    EXPECT_THROW(sc.addCode("Sub Thing()\nEnd Sub\n"), ScriptError);  // the name is an item's
    sc.reset();
    EXPECT_THROW(sc.run("G1"), ScriptError);
    sc.addObject("Thing", obj);  // items are gone too
    sc.addCode("Function G1()\n G1 = IsEmpty(g)\nEnd Function\n");
    EXPECT_EQ(sc.run("G1").toString(), "True");
    // Arguments of Run are bound to the parameters; arrays arrive as arrays.
    sc.addCode("Function Count(n, text, arr)\n Count = n & text & UBound(arr) & arr(1)\nEnd Function\n");
    EXPECT_EQ(sc.run("Count", {Variant(3), Variant("/"), Variant::array({Variant(1.5f), Variant(2.5f)})}).toString(), "3/12.5");
}

TEST(ScriptControlFacade, CyrillicNamesOfItemsAndVariables) {
    ScriptControl sc;
    auto obj = std::make_shared<TestObject>();
    obj->property("Value", Variant(7));
    sc.addObject("датчик_давления", obj);
    sc.addObject("datchik_davleniya", obj);
    sc.addCode("Function Read()\n счёт = датчик_давления.Value + Abs(datchik_davleniya.Value)\n Read = счёт\nEnd Function\n");
    EXPECT_EQ(sc.run("Read").toString(), "14");
    // Still refused: a name that starts with a digit or holds a blank.
    EXPECT_THROW(sc.addObject("1датчик", obj), ScriptError);
    EXPECT_THROW(sc.addObject("датчик давления", obj), ScriptError);
}

TEST(Prompts, MsgBoxAndInputBoxGoThroughThePromptService) {
    ScriptedPrompt prompt;
    ScriptControl sc;
    sc.setPromptService(&prompt);
    // The text the script host of the editor asks a name with.
    sc.addCode(
        "Function Initialization(param)\nDim Input\nInput = InputBox(\"\",param,\"Текст комментария\")\n"
        "Initialization = Input\nend Function\n"
        "Function Ask()\n Ask = MsgBox(\"Sure?\", vbYesNo + vbQuestion, \"Title\")\nEnd Function\n");
    prompt.inputAnswers = {std::string("typed"), std::nullopt};
    EXPECT_EQ(sc.run("Initialization", {Variant("Название")}).toString(), "typed");
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].prompt, "");
    EXPECT_EQ(prompt.asked[0].title, "Название");
    EXPECT_EQ(prompt.asked[0].defaultText, "Текст комментария");
    const Variant cancelled = sc.run("Initialization", {Variant("Название")});
    EXPECT_EQ(cancelled.type(), VarType::String);
    EXPECT_EQ(cancelled.toString(), "");
    prompt.boxAnswers = {6};
    EXPECT_EQ(sc.run("Ask").toString(), "6");
    EXPECT_EQ(prompt.asked.back().buttons, 36);
    EXPECT_EQ(prompt.asked.back().title, "Title");

    ScriptControl none;
    none.addCode("Sub Say()\n MsgBox \"x\"\nEnd Sub\n");
    EXPECT_THROW(none.run("Say"), ScriptError);
    EXPECT_EQ(none.error().number, 70);
}

// The default program of the programmable component.
std::string defaultProgram() {
    const char* lines[] = {
        "'******************** точка входа в программу *******************",
        " 'вызывается по сообщению при старте основной программы",
        " 'CallMessageName - комментарий к передаваемому параметру",
        "sub Initialization(param)",
        "\t' написать здесь свой код",
        "\t",
        "end sub",
        "'***************************************************************",
        " 'вызывается по сообщению подключенного компонента",
        "sub NeighborCall(pType, helpString, param)",
        "\t' написать здесь свой код",
        "\t",
        "end sub",
        "sub NeighborCallArr(arrSize, helpString, ByRef arrVector)",
        "\tImax = UBound(arrVector)\t'максимальный индекс",
        "\tIf IsArray(arrVector) Then",
        "\t\t'msgbox arrVector(Imax) 'пример обращению к элементу массива",
        "\tElse",
        "\t\tmsgbox \"No array detected\"",
        "\tEnd If",
        "end sub",
        "",
        "'действия Скрипта при удалении компонента",
        "'или иной команде, завершающей работу скрипта",
        "function onClose(param)",
        "\t'тект вашей программы",
        "end function",
    };
    std::string text;
    for (const char* l : lines) {
        if (!text.empty()) text += "\n";
        text += l;
    }
    return text;
}

TEST(ProgrammableComponent, DefaultProgramRunsWithThisAndUnit) {
    ScriptedPrompt prompt;
    auto self = std::make_shared<TestObject>("OrvScript");
    std::vector<std::string> sent;
    self->add("Send", [&sent](unsigned, std::span<Variant> a) -> Variant {
        sent.push_back(a[0].toString() + "=" + a[1].toString() + "/" + a[2].toString());
        return {};
    }, {{VarType::String, false}, {VarType::Single, false}, {VarType::Long, false}});
    self->add("mFtoL", [](unsigned, std::span<Variant> a) -> Variant { return Variant(static_cast<std::int32_t>(a[0].singleValue())); },
              {{VarType::Single, false}});
    self->add("GetHandle", [](unsigned, std::span<Variant>) -> Variant { return Variant(77); });
    auto unit = std::make_shared<TestObject>("Unit");
    unit->property("Param", Variant(0));

    ScriptControl sc;
    sc.setPromptService(&prompt);
    sc.setLanguage("VBScript");
    sc.reset();
    sc.setLanguage("VBScript");
    sc.addObject("Unit", unit);
    sc.addObject("This", self);
    sc.addCode(defaultProgram());
    sc.run("Initialization", {Variant(0)});
    sc.run("NeighborCall", {Variant(0), Variant("peer"), Variant(5.0f)});
    sc.run("NeighborCallArr", {Variant(3), Variant("peer"), Variant::array({Variant(1.0f), Variant(2.0f), Variant(3.0f)})});
    sc.run("onClose", {Variant(0)});
    EXPECT_TRUE(prompt.asked.empty());

    // A program of the same shape that calls its neighbours.
    sc.reset();
    sc.addObject("Unit", unit);
    sc.addObject("This", self);
    sc.addCode(
        "dim total\n"
        "sub Initialization(param)\n\ttotal = 0\n\tUnit.Param = This.GetHandle\nend sub\n"
        "sub NeighborCall(pType, helpString, param)\n\ttotal = total + param\n"
        "\tThis.Send \"t\", total, 0\n\tThis.Send helpString, This.mFtoL(-2.7), 1\nend sub\n"
        "sub NeighborCallArr(arrSize, helpString, ByRef arrVector)\n\tFor Each v In arrVector\n\t\ttotal = total + v\n\tNext\n"
        "\tarrVector(0) = total\nend sub\n"
        "function onClose(param)\n\tmsgbox \"total \" & total\nend function\n");
    sc.run("Initialization", {Variant(0)});
    EXPECT_EQ(unit->value("Param").toString(), "77");
    sc.run("NeighborCall", {Variant(0), Variant("x"), Variant(2.5f)});
    std::vector<Variant> args = {Variant(2), Variant("arr"), Variant::array({Variant(1.0f), Variant(2.0f)})};
    sc.run("NeighborCallArr", args);
    sc.run("onClose", {Variant(0)});
    EXPECT_EQ(sent, (std::vector<std::string>{"t=2.5/0", "x=-2/1"}));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].prompt, "total 5.5");
}

TEST(Safety, RefusedOperations) {
    struct Refused {
        const char* code;
        const char* word;
    };
    const std::vector<Refused> cases = {
        {"Set sh = CreateObject(\"WScript.Shell\")", "CreateObject"},
        {"Set o = GetObject(\"winmgmts:\")", "GetObject"},
        {"Execute \"x = 1\"", "Execute"},
        {"ExecuteGlobal \"x = 1\"", "ExecuteGlobal"},
        {"x = Eval(\"1 + 1\")", "Eval"},
        {"Set o = New Thing", "New"},
    };
    for (const Refused& r : cases) {
        SCOPED_TRACE(r.code);
        ScriptControl sc;
        sc.addCode(std::string("Sub A()\n  x = 0\n  ") + r.code + "\nEnd Sub\n");
        EXPECT_THROW(sc.run("A"), ScriptError);
        EXPECT_EQ(sc.error().number, 70);
        EXPECT_EQ(sc.error().line, 3);
        EXPECT_NE(sc.error().description.find(r.word), std::string::npos) << sc.error().description;
    }
    ScriptControl sc;
    EXPECT_THROW(sc.addCode("Dim x\nClass Thing\n  Public Value\nEnd Class\n"), ScriptError);
    EXPECT_EQ(sc.error().number, 70);
    EXPECT_EQ(sc.error().line, 2);
    EXPECT_NE(sc.error().description.find("classes"), std::string::npos);
}

TEST(Safety, CreateObjectMakesOnlyTheProgIdsTheOwnerAllows) {
    auto thing = std::make_shared<TestObject>();
    thing->add("Answer", [](unsigned, std::span<Variant>) { return Variant(42); });
    std::vector<std::string> made;
    ScriptControl sc;
    sc.allowObjects({"Test.Thing"}, [&](std::string_view progId) {
        made.emplace_back(progId);
        return Variant(std::static_pointer_cast<HostObject>(thing));
    });
    sc.reset();  // the owner's list outlives the code
    sc.addCode("Function Make(p)\n  Set o = CreateObject(p)\n  Make = o.Answer\nEnd Function\n");
    EXPECT_EQ(sc.run("Make", {Variant("test.THING")}).toString(), "42");
    EXPECT_EQ(made, std::vector<std::string>{"test.THING"});
    for (const char* refused : {"Scripting.FileSystemObject", "Word.Application", "Test.Thing2", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(sc.run("Make", {Variant(refused)}), ScriptError);
        EXPECT_EQ(sc.error().number, 70);
        EXPECT_EQ(sc.error().line, 2);
    }
    EXPECT_EQ(made.size(), 1u);
    // A control whose owner allowed nothing refuses the same ProgID.
    ScriptControl other;
    other.addCode("Function Make(p)\n  Set o = CreateObject(p)\nEnd Function\n");
    EXPECT_THROW(other.run("Make", {Variant("Test.Thing")}), ScriptError);
    EXPECT_EQ(other.error().number, 70);
}

TEST(Safety, EndlessLoopsEndAtTheTimeBudget) {
    auto obj = std::make_shared<TestObject>();
    obj->add("Poll", [](unsigned, std::span<Variant>) { return Variant(false); });
    const std::vector<std::string> bodies = {
        "Do\nLoop",
        "On Error Resume Next\nWhile True\nWend",
        "For i = 1 To 2 Step 0\nNext",
        "Do Until Obj.Poll\nLoop",
        "Do\n On Error Resume Next\n x = 1 / 0\nLoop",
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body);
        ScriptControl sc;
        sc.setTimeout(100);
        EXPECT_EQ(sc.timeout(), 100);
        sc.addObject("Obj", obj);
        sc.addCode("Sub Spin()\n" + body + "\nEnd Sub\n");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(sc.run("Spin"), ScriptError);
        EXPECT_EQ(sc.error().number, 9001);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        // The control works again afterwards.
        sc.addCode("Function One()\n One = 1\nEnd Function\n");
        EXPECT_EQ(sc.run("One").toString(), "1");
    }
    ScriptControl sc;
    sc.setTimeout(100);
    EXPECT_THROW(sc.addCode("Do\nLoop\n"), ScriptError);
    EXPECT_EQ(sc.error().number, 9001);
    EXPECT_THROW(sc.setTimeout(0), ScriptError);
}

TEST(Safety, DeepRecursionOnASmallThreadStackEndsWithAnError) {
    // A host may run scripts on a thread with a small stack.
    ScriptControl sc;
    sc.addCode("Function Deep(n)\n Deep = Deep(n + 1)\nEnd Function\n");
    int number = 0;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    struct Job {
        ScriptControl* sc;
        int* number;
    } job{&sc, &number};
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        try {
            j->sc->run("Deep", {Variant(0)});
        } catch (const ScriptError& e) {
            *j->number = e.number;
        }
        return nullptr;
    }, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(number, 28);
}

TEST(Safety, TimeWaitingForTheUserDoesNotCount) {
    struct SlowPrompt : ScriptedPrompt {
        int messageBox(const std::string& p, int b, const std::string& t) override {
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            return ScriptedPrompt::messageBox(p, b, t);
        }
    } prompt;
    ScriptControl sc;
    sc.setTimeout(200);
    sc.setPromptService(&prompt);
    sc.addCode("Sub Ask()\n For i = 1 To 4\n  MsgBox i\n Next\nEnd Sub\n");
    EXPECT_NO_THROW(sc.run("Ask"));
    EXPECT_EQ(prompt.asked.size(), 4u);
}

TEST(Safety, TimeoutComesFromTheSettingsStore) {
    // Only with the test's own settings store (ctest gives every test one).
    if (!std::getenv("CORVANE_SETTINGS")) GTEST_SKIP() << "CORVANE_SETTINGS is not set";
    registry::Profile profile;
    ASSERT_TRUE(profile.writeInt(ScriptControl::kSettingsSection, ScriptControl::kTimeoutValue, 250));
    EXPECT_EQ(ScriptControl::timeoutFromSettings(), 250);
    ScriptControl sc;
    EXPECT_EQ(sc.timeout(), 250);
    ASSERT_TRUE(profile.writeInt(ScriptControl::kSettingsSection, ScriptControl::kTimeoutValue, 0));
    EXPECT_EQ(ScriptControl::timeoutFromSettings(), ScriptControl::kDefaultTimeoutMs);  // never unbounded
}

}  // namespace
}  // namespace orv::script
