// The language: values the language documents for its operators, conversions,
// statements and built-in functions.

#include <gtest/gtest.h>

#include "platform/script/script_control.h"
#include "platform/script/tests/test_objects.h"

namespace orv::script {
namespace {

// Runs `body` as the body of a function and returns the function's result.
// No test here is about the time budget: it only keeps a runaway script from
// hanging the run, and is wide enough for a sanitized build on a busy machine.
constexpr int kGuardMs = 120000;

Variant evalBody(const std::string& body) {
    ScriptControl sc;
    sc.setTimeout(kGuardMs);
    sc.addCode("Function T()\n" + body + "\nEnd Function\n");
    return sc.run("T");
}

Variant evalExpr(const std::string& expr) { return evalBody("T = " + expr); }

// The error number a body ends with (0 when it runs through).
int errorOf(const std::string& body) {
    ScriptControl sc;
    sc.setTimeout(kGuardMs);
    try {
        sc.addCode("Function T()\n" + body + "\nEnd Function\n");
        sc.run("T");
    } catch (const ScriptError& e) {
        return e.number;
    }
    return 0;
}

struct ExprCase {
    const char* expr;
    VarType type;
    const char* text;
};

void expectExprCases(const std::vector<ExprCase>& cases) {
    for (const ExprCase& c : cases) {
        SCOPED_TRACE(c.expr);
        Variant v;
        try {
            v = evalExpr(c.expr);
        } catch (const ScriptError& e) {
            ADD_FAILURE() << "error " << e.number << ": " << e.description;
            continue;
        }
        EXPECT_EQ(static_cast<int>(v.type()), static_cast<int>(c.type));
        if (v.type() != VarType::Null && !v.isArray()) {
            EXPECT_EQ(v.toString(), c.text);
        }
    }
}

TEST(Arithmetic, IntegerDivisionAndModWithNegatives) {
    expectExprCases({
        {"-7 \\ 2", VarType::Integer, "-3"},
        {"7 \\ -2", VarType::Integer, "-3"},
        {"-7 Mod 2", VarType::Integer, "-1"},
        {"7 Mod -2", VarType::Integer, "1"},
        {"-7 Mod -2", VarType::Integer, "-1"},
        {"-7.5 \\ 2", VarType::Long, "-4"},   // -7.5 rounds to -8 first
        {"5.5 Mod 2", VarType::Long, "0"},     // 5.5 rounds to 6
        {"100000 \\ 3", VarType::Long, "33333"},
        {"7 / 2", VarType::Double, "3.5"},
        {"-2 ^ 2", VarType::Double, "4"},     // negation binds tighter than ^
        {"2 ^ -1", VarType::Double, "0.5"},
        {"2 ^ 3 ^ 2", VarType::Double, "64"},
        {"1 + 2 * 3", VarType::Integer, "7"},
        {"32767 + 1", VarType::Long, "32768"},
        {"2147483647 + 1", VarType::Double, "2147483648"},
        {"&HFF", VarType::Integer, "255"},
        {"&HFFFF", VarType::Integer, "-1"},
        {"&H10000", VarType::Long, "65536"},
        {"1E3", VarType::Double, "1000"},
        {"0.1 + 0.2", VarType::Double, "0.3"},
        {"1 / 3", VarType::Double, "0.333333333333333"},
        {"True + True", VarType::Integer, "-2"},
        {"Not 0", VarType::Integer, "-1"},
        {"Not True", VarType::Boolean, "False"},
        {"5 And 3", VarType::Integer, "1"},
        {"5 Or 3", VarType::Integer, "7"},
        {"5 Xor 3", VarType::Integer, "6"},
        {"True Eqv False", VarType::Boolean, "False"},
        {"False Imp False", VarType::Boolean, "True"},
    });
    EXPECT_EQ(errorOf("T = 1 / 0"), 11);
    EXPECT_EQ(errorOf("T = 0 / 0"), 6);
    EXPECT_EQ(errorOf("T = 5 \\ 0"), 11);
    EXPECT_EQ(errorOf("T = 5 Mod 0"), 11);
}

TEST(Conversions, BankersRounding) {
    expectExprCases({
        {"CInt(2.5)", VarType::Integer, "2"},
        {"CInt(3.5)", VarType::Integer, "4"},
        {"CInt(-2.5)", VarType::Integer, "-2"},
        {"CInt(2.51)", VarType::Integer, "3"},
        {"CLng(0.5)", VarType::Long, "0"},
        {"CLng(1.5)", VarType::Long, "2"},
        {"CByte(254.5)", VarType::Byte, "254"},
        {"Round(2.5)", VarType::Double, "2"},
        {"Round(3.5)", VarType::Double, "4"},
        {"Round(-2.5)", VarType::Double, "-2"},
        {"Round(0.125, 2)", VarType::Double, "0.12"},
        {"Round(2.675, 2)", VarType::Double, "2.68"},
        {"Round(1.2345, 3)", VarType::Double, "1.234"},
        {"Round(7)", VarType::Integer, "7"},
        {"Int(-2.5)", VarType::Double, "-3"},
        {"Fix(-2.5)", VarType::Double, "-2"},
        {"Int(2.5)", VarType::Double, "2"},
        {"CStr(1.5)", VarType::String, "1.5"},
        {"CDbl(\"2.5\")", VarType::Double, "2.5"},
        {"CDbl(\" -1e2 \")", VarType::Double, "-100"},
        {"CBool(\"true\")", VarType::Boolean, "True"},
        {"CBool(0)", VarType::Boolean, "False"},
        {"CBool(\"2\")", VarType::Boolean, "True"},
        {"CLng(\"&H10\")", VarType::Long, "16"},
        {"CSng(1.5)", VarType::Single, "1.5"},
    });
    EXPECT_EQ(errorOf("T = CInt(32767.5)"), 6);
    EXPECT_EQ(errorOf("T = CByte(256)"), 6);
    EXPECT_EQ(errorOf("T = CByte(-1)"), 6);
    EXPECT_EQ(errorOf("T = CInt(\"abc\")"), 13);
    EXPECT_EQ(errorOf("T = CInt(Null)"), 94);
    EXPECT_EQ(errorOf("T = CStr(Null)"), 94);
}

TEST(Comparison, StringsNumbersAndConcatenation) {
    expectExprCases({
        {"\"10\" + 5", VarType::Double, "15"},
        {"\"10\" & 5", VarType::String, "105"},
        {"\"a\" + \"b\"", VarType::String, "ab"},
        {"1 & 2", VarType::String, "12"},
        {"\"10\" < \"9\"", VarType::Boolean, "True"},    // as text
        {"10 < 9", VarType::Boolean, "False"},
        {"\"10\" = 10", VarType::Boolean, "True"},       // a literal converts to the other side
        {"\"abc\" = \"ABC\"", VarType::Boolean, "False"},
        {"StrComp(\"abc\", \"ABC\", 1)", VarType::Integer, "0"},
        {"StrComp(\"a\", \"B\")", VarType::Integer, "1"},
        {"StrComp(\"a\", \"B\", vbTextCompare)", VarType::Integer, "-1"},
        {"1.5 & \"\"", VarType::String, "1.5"},
        {"True & \"\"", VarType::String, "True"},
    });
    // Variables: a number is less than a string.
    EXPECT_EQ(evalBody("x = \"10\": y = 9\nT = x > y").toString(), "True");
    EXPECT_EQ(evalBody("x = \"1\": y = 9\nT = x > y").toString(), "True");
    EXPECT_EQ(evalBody("x = \"abc\"\nT = x > 5").toString(), "True");
    EXPECT_EQ(errorOf("T = 1 + \"x\""), 13);
    EXPECT_EQ(errorOf("T = \"5\" = \"x\" - 1"), 13);
}

TEST(EmptyAndNull, Propagation) {
    expectExprCases({
        {"Empty + 1", VarType::Integer, "1"},
        {"Empty & \"a\"", VarType::String, "a"},
        {"Null & \"a\"", VarType::String, "a"},
        {"IsNull(Null + 1)", VarType::Boolean, "True"},
        {"IsNull(Null & Null)", VarType::Boolean, "True"},
        {"IsNull(Null = Null)", VarType::Boolean, "True"},
        {"IsNull(Len(Null))", VarType::Boolean, "True"},
        {"Null And False", VarType::Boolean, "False"},
        {"Null Or True", VarType::Boolean, "True"},
        {"IsNull(Null And True)", VarType::Boolean, "True"},
        {"IsNull(Not Null)", VarType::Boolean, "True"},
        {"TypeName(Empty)", VarType::String, "Empty"},
        {"TypeName(Null)", VarType::String, "Null"},
        {"VarType(Null)", VarType::Integer, "1"},
        {"IsEmpty(x)", VarType::Boolean, "True"},
        {"Len(Empty)", VarType::Long, "0"},
    });
    EXPECT_EQ(evalBody("x = Empty\nT = (x = 0) And (x = \"\")").toString(), "True");
    EXPECT_EQ(evalBody("If Null Then\nT = 1\nElse\nT = 2\nEnd If").toString(), "2");
}

TEST(Arrays, ReDimPreserveAndBounds) {
    EXPECT_EQ(evalBody("Dim a()\nReDim a(2)\na(0) = 1: a(1) = 2: a(2) = 3\nReDim Preserve a(4)\n"
                       "T = UBound(a) & \",\" & a(2) & \",\" & IsEmpty(a(4))")
                  .toString(),
              "4,3,True");
    EXPECT_EQ(evalBody("Dim a()\nReDim a(2)\na(1) = 7\nReDim Preserve a(0)\nT = UBound(a) & IsEmpty(a(0))").toString(), "0True");
    EXPECT_EQ(evalBody("ReDim a(1, 2)\na(1, 2) = 5\nReDim Preserve a(1, 4)\nT = a(1, 2) & UBound(a, 2) & UBound(a, 1)").toString(),
              "541");
    EXPECT_EQ(evalBody("ReDim a(3)\na(1) = 1\nReDim a(3)\nT = IsEmpty(a(1))").toString(), "True");
    EXPECT_EQ(errorOf("ReDim a(1, 2)\nReDim Preserve a(2, 2)"), 9);
    EXPECT_EQ(errorOf("Dim a(3)\nReDim a(5)"), 10);
    EXPECT_EQ(errorOf("Dim a(3)\nT = a(4)"), 9);
    EXPECT_EQ(errorOf("Dim a()\nT = UBound(a)"), 9);
    EXPECT_EQ(errorOf("T = UBound(5)"), 13);
    // Assignment copies an array; ByVal copies it too.
    EXPECT_EQ(evalBody("a = Array(1, 2)\nb = a\nb(0) = 9\nT = a(0) & b(0)").toString(), "19");
    EXPECT_EQ(evalBody("Dim a(1)\na(0) = 1\nErase a\nT = IsEmpty(a(0)) & UBound(a)").toString(), "True1");
    EXPECT_EQ(evalBody("a = Array(1, Array(2, 3))\nT = a(1)(1)").toString(), "3");
    EXPECT_EQ(evalBody("s = 0\nFor Each v In Array(1, 2, 3)\ns = s + v\nNext\nT = s").toString(), "6");
    EXPECT_EQ(evalBody("T = UBound(Array())").toString(), "-1");
    EXPECT_EQ(errorOf("ReDim a(100000000)"), 7);
    // Arrays nested very deep are copied and released without running out of stack.
    EXPECT_EQ(evalBody("a = Array()\nFor i = 1 To 100000\n a = Array(a)\nNext\nb = a\nb(0) = 1\na = Empty\nT = UBound(b)").toString(), "0");
}

TEST(Procedures, ByRefWriteBack) {
    ScriptControl sc;
    sc.addCode(
        "Sub Inc(ByRef x)\n x = x + 1\nEnd Sub\n"
        "Sub IncVal(ByVal x)\n x = x + 1\nEnd Sub\n"
        "Sub IncDefault(x)\n x = x + 1\nEnd Sub\n"
        "Function Run1()\n a = 1: Inc a: IncVal a: IncDefault a\n Run1 = a\nEnd Function\n"
        "Function Run2()\n a = 1: Inc (a)\n Call Inc(a)\n Run2 = a\nEnd Function\n"
        "Function Run3()\n Dim arr(2)\n arr(1) = 5\n Inc arr(1)\n Run3 = arr(1)\nEnd Function\n"
        "Function Run4()\n Const c = 3\n Inc c\n Run4 = c\nEnd Function\n"
        "Dim g\nFunction Run5()\n g = 10: Inc g\n Run5 = g\nEnd Function\n"
        "Sub Fill(ByRef arr)\n ReDim arr(3)\n arr(3) = \"x\"\nEnd Sub\n"
        "Function Run6()\n Fill a\n Run6 = UBound(a) & a(3)\nEnd Function\n");
    EXPECT_EQ(sc.run("Run1").toString(), "3");
    EXPECT_EQ(sc.run("Run2").toString(), "2");  // the parenthesised argument goes by value
    EXPECT_EQ(sc.run("Run3").toString(), "6");
    EXPECT_EQ(sc.run("Run4").toString(), "3");
    EXPECT_EQ(sc.run("Run5").toString(), "11");
    EXPECT_EQ(sc.run("Run6").toString(), "3x");
}

TEST(Procedures, FunctionsExitAndRecursion) {
    ScriptControl sc;
    sc.addCode(
        "Function Fact(n)\n If n <= 1 Then\n  Fact = 1\n Else\n  Fact = n * Fact(n - 1)\n End If\nEnd Function\n"
        "Function FirstOver(limit)\n For i = 1 To 100\n  If i * i > limit Then FirstOver = i: Exit Function\n Next\n FirstOver = -1\nEnd Function\n"
        "Function Deep(n)\n Deep = Deep(n + 1)\nEnd Function\n"
        "Function NoArgs\n NoArgs = 42\nEnd Function\n"
        "Function UseNoArgs()\n UseNoArgs = NoArgs + 1\nEnd Function\n");
    EXPECT_EQ(sc.run("Fact", {Variant(10)}).toString(), "3628800");
    EXPECT_EQ(sc.run("FirstOver", {Variant(50)}).toString(), "8");
    EXPECT_EQ(sc.run("UseNoArgs").toString(), "43");
    try {
        sc.run("Deep", {Variant(0)});
        FAIL();
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.number, 28);
    }
    EXPECT_EQ(sc.run("Fact", {Variant(5)}).toString(), "120");  // the engine still works
    try {
        sc.run("Fact");
        FAIL();
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.number, 450);
    }
}

TEST(Loops, ForStepsAndLoopForms) {
    EXPECT_EQ(evalBody("s = \"\"\nFor i = 10 To 1 Step -3\ns = s & i & \" \"\nNext\nT = s & \"/\" & i").toString(), "10 7 4 1 /-2");
    EXPECT_EQ(evalBody("n = 0\nFor x = 0 To 1 Step 0.25\nn = n + 1\nNext\nT = n & \"/\" & x").toString(), "5/1.25");
    EXPECT_EQ(evalBody("n = 0\nFor x = 1 To 0 Step -0.5\nn = n + 1\nNext\nT = n & \"/\" & x").toString(), "3/-0.5");
    EXPECT_EQ(evalBody("n = 0\nFor i = 1 To 0\nn = n + 1\nNext\nT = n & \"/\" & i").toString(), "0/1");
    EXPECT_EQ(evalBody("For i = 1 To 10\nIf i = 4 Then Exit For\nNext\nT = i").toString(), "4");
    EXPECT_EQ(evalBody("i = 0\nDo While i < 5\ni = i + 1\nLoop\nT = i").toString(), "5");
    EXPECT_EQ(evalBody("i = 0\nDo Until i >= 5\ni = i + 2\nLoop\nT = i").toString(), "6");
    EXPECT_EQ(evalBody("i = 10\nDo\ni = i + 1\nLoop While i < 5\nT = i").toString(), "11");
    EXPECT_EQ(evalBody("i = 10\nDo\ni = i + 1\nLoop Until True\nT = i").toString(), "11");
    EXPECT_EQ(evalBody("i = 0\nWhile i < 3\ni = i + 1\nWend\nT = i").toString(), "3");
    EXPECT_EQ(evalBody("i = 0\nDo\ni = i + 1\nIf i = 7 Then Exit Do\nLoop\nT = i").toString(), "7");
    EXPECT_EQ(evalBody("n = 0\nDo\nFor i = 1 To 3\nn = n + 1\nIf n = 5 Then Exit Do\nNext\nLoop\nT = n").toString(), "5");
}

TEST(Statements, SelectCaseRangesAndLists) {
    ScriptControl sc;
    sc.addCode(
        "Function Kind(v)\n Select Case v\n  Case 1, 3, 5: Kind = \"odd\"\n  Case 6 To 9\n   Kind = \"mid\"\n"
        "  Case Is >= 10: Kind = \"big\"\n  Case Else: Kind = \"other\"\n End Select\nEnd Function\n"
        "Function Letter(v)\n Select Case LCase(v)\n  Case \"a\" To \"m\", \"x\": Letter = \"early\"\n  Case Else: Letter = \"late\"\n End Select\nEnd Function\n");
    const std::vector<std::pair<Variant, std::string>> cases = {
        {Variant(1), "odd"}, {Variant(5), "odd"}, {Variant(6), "mid"}, {Variant(9.5), "other"}, {Variant(8.5), "mid"},
        {Variant(100), "big"}, {Variant(2), "other"}, {Variant("7"), "mid"}, {Variant::null(), "other"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sc.run("Kind", {in}).toString(), out);
    EXPECT_EQ(sc.run("Letter", {Variant("C")}).toString(), "early");
    EXPECT_EQ(sc.run("Letter", {Variant("x")}).toString(), "early");
    EXPECT_EQ(sc.run("Letter", {Variant("z")}).toString(), "late");
}

TEST(Statements, IfFormsWithAndConst) {
    EXPECT_EQ(evalBody("x = 5\nIf x > 3 Then T = \"a\" Else T = \"b\"").toString(), "a");
    EXPECT_EQ(evalBody("x = 1\nIf x > 3 Then T = \"a\" Else T = \"b\": T = T & \"c\"").toString(), "bc");
    EXPECT_EQ(evalBody("x = 2\nIf x = 1 Then\nT = 1\nElseIf x = 2 Then\nT = 2\nElse\nT = 3\nEnd If").toString(), "2");
    EXPECT_EQ(evalBody("Const k = 3, s = \"x\"\nT = k & s").toString(), "3x");
    EXPECT_EQ(errorOf("Const k = 3\nk = 4"), 501);
    EXPECT_EQ(evalBody("x = 1 + _\n  2\nT = x ' comment\nRem another").toString(), "3");
    EXPECT_EQ(evalBody("T = \"say \"\"hi\"\"\"").toString(), "say \"hi\"");
    ScriptControl sc;
    sc.addCode("\xEF\xBB\xBF" "Function Bom()\r\n Bom = \"ok\"\r\nEnd Function\r\n");  // a file with a byte-order mark
    EXPECT_EQ(sc.run("Bom").toString(), "ok");
}

TEST(ErrorHandling, ResumeNextAndErr) {
    EXPECT_EQ(evalBody("On Error Resume Next\nx = 1 / 0\nT = Err.Number & \":\" & Err.Description").toString(), "11:Division by zero");
    EXPECT_EQ(evalBody("On Error Resume Next\nx = 1 / 0\nErr.Clear\nT = Err.Number").toString(), "0");
    EXPECT_EQ(evalBody("On Error Resume Next\nErr.Raise 1000, \"me\", \"custom\"\nT = Err.Number & Err.Source & Err.Description").toString(),
              "1000mecustom");
    EXPECT_EQ(evalBody("On Error Resume Next\nErr.Raise 9\nT = Err.Description").toString(), "Subscript out of range");
    EXPECT_EQ(evalBody("On Error Resume Next\nx = 1 / 0\nT = Err").toString(), "11");
    EXPECT_EQ(evalBody("On Error Resume Next\nx = 1 / 0\nOn Error GoTo 0\nT = Err.Number").toString(), "0");
    EXPECT_EQ(errorOf("On Error Resume Next\nOn Error GoTo 0\nx = 1 / 0"), 11);
    EXPECT_EQ(errorOf("Err.Raise 1234"), 1234);
    // An error inside a called procedure resumes in the caller after the call.
    ScriptControl sc;
    sc.addCode("Sub Bad()\n x = 1 / 0\n y = 2\nEnd Sub\n"
               "Function Caller()\n On Error Resume Next\n Bad\n Caller = \"after \" & Err.Number\nEnd Function\n");
    EXPECT_EQ(sc.run("Caller").toString(), "after 11");
}

TEST(Names, OptionExplicitAndImplicitVariables) {
    ScriptControl sc;
    sc.addCode("Option Explicit\nDim g\nFunction Good()\n Dim a\n a = 1: g = 2\n Good = a + g\nEnd Function\n"
               "Function Bad()\n b = 1\nEnd Function\n");
    EXPECT_EQ(sc.run("Good").toString(), "3");
    try {
        sc.run("Bad");
        FAIL();
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.number, 500);
        EXPECT_NE(e.description.find("'b'"), std::string::npos);
        EXPECT_EQ(e.line, 9);
    }
    // Names are case-insensitive; module variables keep their values between calls.
    ScriptControl s2;
    s2.addCode("Dim Counter\nSub Bump()\n COUNTER = counter + 1\nEnd Sub\nFunction Get()\n get = CoUnTeR\nEnd Function\n");
    s2.run("bump");
    s2.run("BUMP");
    EXPECT_EQ(s2.run("Get").toString(), "2");
}

TEST(Builtins, TextFunctions) {
    expectExprCases({
        {"Len(\"Тест\")", VarType::Long, "4"},
        {"Len(123)", VarType::Long, "3"},
        {"Mid(\"Привет\", 2, 3)", VarType::String, "рив"},
        {"Mid(\"abc\", 2)", VarType::String, "bc"},
        {"Mid(\"abc\", 5)", VarType::String, ""},
        {"Left(\"abc\", 5)", VarType::String, "abc"},
        {"Right(\"abcdef\", 2)", VarType::String, "ef"},
        {"UCase(\"тест ok\")", VarType::String, "ТЕСТ OK"},
        {"LCase(\"ТЕСТ OK Ё\")", VarType::String, "тест ok ё"},
        {"InStr(\"abcabc\", \"c\")", VarType::Long, "3"},
        {"InStr(4, \"abcabc\", \"c\")", VarType::Long, "6"},
        {"InStr(\"abc\", \"C\")", VarType::Long, "0"},
        {"InStr(1, \"abc\", \"C\", 1)", VarType::Long, "3"},
        {"InStr(\"abc\", \"\")", VarType::Long, "1"},
        {"InStrRev(\"abcabc\", \"b\")", VarType::Long, "5"},
        {"InStrRev(\"abcabc\", \"b\", 4)", VarType::Long, "2"},
        {"Replace(\"aXbXc\", \"X\", \"-\")", VarType::String, "a-b-c"},
        {"Replace(\"aXbXc\", \"x\", \"-\", 1, -1, 1)", VarType::String, "a-b-c"},
        {"Replace(\"aXbXc\", \"X\", \"-\", 3)", VarType::String, "b-c"},
        {"Replace(\"aXbXc\", \"X\", \"-\", 1, 1)", VarType::String, "a-bXc"},
        {"Split(\"a,b,c\", \",\")(1)", VarType::String, "b"},
        {"UBound(Split(\"a b c\"))", VarType::Long, "2"},
        {"UBound(Split(\"a,b,c\", \",\", 2))", VarType::Long, "1"},
        {"Split(\"a,b,c\", \",\", 2)(1)", VarType::String, "b,c"},
        {"UBound(Split(\"\", \",\"))", VarType::Long, "-1"},
        {"Join(Array(1, 2, 3), \"-\")", VarType::String, "1-2-3"},
        {"Join(Array(\"a\", \"b\"))", VarType::String, "a b"},
        {"\"[\" & Trim(\"  a b  \") & \"]\"", VarType::String, "[a b]"},
        {"\"[\" & LTrim(\"  a \") & \"]\"", VarType::String, "[a ]"},
        {"\"[\" & RTrim(\" a  \") & \"]\"", VarType::String, "[ a]"},
        {"\"[\" & Space(3) & \"]\"", VarType::String, "[   ]"},
        {"String(3, \"xy\")", VarType::String, "xxx"},
        {"String(2, 65)", VarType::String, "AA"},
        {"StrReverse(\"абв\")", VarType::String, "вба"},
        {"Chr(65)", VarType::String, "A"},
        {"Chr(192)", VarType::String, "А"},
        {"Asc(\"A\")", VarType::Integer, "65"},
        {"Asc(\"Я\")", VarType::Integer, "223"},
        {"AscW(\"Я\")", VarType::Integer, "1071"},
        {"ChrW(1071)", VarType::String, "Я"},
        {"Hex(255)", VarType::String, "FF"},
        {"Hex(-1)", VarType::String, "FFFF"},
        {"Hex(-40000)", VarType::String, "FFFF63C0"},
        {"Oct(8)", VarType::String, "10"},
        {"FormatNumber(1234.567, 2)", VarType::String, "1,234.57"},
        {"FormatNumber(0.5)", VarType::String, "0.50"},
        {"FormatNumber(-1234.5, 0)", VarType::String, "-1,235"},
        {"FormatNumber(1234.5, 1, , , 0)", VarType::String, "1234.5"},
        {"vbCrLf = Chr(13) & Chr(10)", VarType::Boolean, "True"},
    });
    EXPECT_EQ(errorOf("T = Mid(\"abc\", 0)"), 5);
    EXPECT_EQ(errorOf("T = Left(\"abc\", -1)"), 5);
    EXPECT_EQ(errorOf("T = Asc(\"\")"), 5);
    EXPECT_EQ(errorOf("T = Chr(256)"), 5);
}

TEST(Builtins, NumbersAndTypes) {
    expectExprCases({
        {"Abs(-3)", VarType::Integer, "3"},
        {"Abs(-2.5)", VarType::Double, "2.5"},
        {"Sgn(-2)", VarType::Integer, "-1"},
        {"Sgn(0)", VarType::Integer, "0"},
        {"Sqr(16)", VarType::Double, "4"},
        {"Exp(0)", VarType::Double, "1"},
        {"Log(1)", VarType::Double, "0"},
        {"Round(Atn(1) * 4, 5)", VarType::Double, "3.14159"},
        {"Sin(0) + Cos(0) + Tan(0)", VarType::Double, "1"},
        {"TypeName(1)", VarType::String, "Integer"},
        {"TypeName(100000)", VarType::String, "Long"},
        {"TypeName(1.5)", VarType::String, "Double"},
        {"TypeName(\"x\")", VarType::String, "String"},
        {"TypeName(Array())", VarType::String, "Variant()"},
        {"TypeName(Nothing)", VarType::String, "Nothing"},
        {"TypeName(CSng(1))", VarType::String, "Single"},
        {"TypeName(CByte(1))", VarType::String, "Byte"},
        {"TypeName(True)", VarType::String, "Boolean"},
        {"VarType(\"a\")", VarType::Integer, "8"},
        {"VarType(Array(1))", VarType::Integer, "8204"},
        {"VarType(Now)", VarType::Integer, "7"},
        {"IsNumeric(\"1e3\")", VarType::Boolean, "True"},
        {"IsNumeric(\"abc\")", VarType::Boolean, "False"},
        {"IsNumeric(Empty)", VarType::Boolean, "True"},
        {"IsNumeric(Null)", VarType::Boolean, "False"},
        {"IsArray(Array())", VarType::Boolean, "True"},
        {"IsObject(Nothing)", VarType::Boolean, "True"},
        {"IsDate(\"31.12.2024\")", VarType::Boolean, "True"},
        {"IsDate(\"31.02.2024\")", VarType::Boolean, "False"},
        {"Rnd(-1) = Rnd(-1)", VarType::Boolean, "True"},
        {"Rnd >= 0 And Rnd < 1", VarType::Boolean, "True"},
        {"Timer >= 0", VarType::Boolean, "True"},
    });
    EXPECT_EQ(errorOf("T = Sqr(-1)"), 5);
    EXPECT_EQ(errorOf("T = Log(0)"), 5);
    EXPECT_EQ(errorOf("T = Left(\"a\")"), 450);
}

TEST(Builtins, DateArithmetic) {
    expectExprCases({
        {"Day(DateAdd(\"m\", 1, #1/31/2024#))", VarType::Integer, "29"},
        {"DateAdd(\"m\", 1, #1/31/2024#)", VarType::Date, "29.02.2024"},
        {"DateAdd(\"yyyy\", 1, #2/29/2024#)", VarType::Date, "28.02.2025"},
        {"DateAdd(\"q\", -1, #5/15/2024#)", VarType::Date, "15.02.2024"},
        {"DateAdd(\"d\", 10, #12/25/2024#)", VarType::Date, "04.01.2025"},
        {"DateAdd(\"ww\", 2, #1/1/2024#)", VarType::Date, "15.01.2024"},
        {"DateAdd(\"h\", 25, #1/1/2024#)", VarType::Date, "02.01.2024 1:00:00"},
        {"DateAdd(\"n\", -1, #1/1/2024#)", VarType::Date, "31.12.2023 23:59:00"},
        {"DateAdd(\"s\", 90, #1/1/2024 10:00:00#)", VarType::Date, "01.01.2024 10:01:30"},
        {"DateDiff(\"d\", #1/1/2024#, #3/1/2024#)", VarType::Long, "60"},
        {"DateDiff(\"d\", #3/1/2024#, #1/1/2024#)", VarType::Long, "-60"},
        {"DateDiff(\"m\", #1/31/2024#, #2/1/2024#)", VarType::Long, "1"},
        {"DateDiff(\"yyyy\", #12/31/2023#, #1/1/2024#)", VarType::Long, "1"},
        {"DateDiff(\"q\", #3/31/2024#, #4/1/2024#)", VarType::Long, "1"},
        {"DateDiff(\"h\", #1/1/2024 23:59:00#, #1/2/2024 00:01:00#)", VarType::Long, "1"},
        {"DateDiff(\"n\", #1/1/2024 10:00:00#, #1/1/2024 12:30:00#)", VarType::Long, "150"},
        {"DateDiff(\"s\", #1/1/2024#, #1/2/2024#)", VarType::Long, "86400"},
        {"DateDiff(\"w\", #1/1/2024#, #1/20/2024#)", VarType::Long, "2"},
        {"DateDiff(\"ww\", #1/6/2024#, #1/7/2024#)", VarType::Long, "1"},
        {"DateSerial(2024, 13, 1)", VarType::Date, "01.01.2025"},
        {"DateSerial(2024, 3, 0)", VarType::Date, "29.02.2024"},
        {"DateSerial(99, 1, 1)", VarType::Date, "01.01.1999"},
        {"TimeSerial(25, 0, 0)", VarType::Date, "31.12.1899 1:00:00"},
        {"TimeSerial(14, 30, 5)", VarType::Date, "14:30:05"},
        {"Year(#5/6/2024#) & Month(#5/6/2024#) & Day(#5/6/2024#)", VarType::String, "202456"},
        {"Hour(#5/6/2024 13:14:15#) & Minute(#5/6/2024 13:14:15#) & Second(#5/6/2024 13:14:15#)", VarType::String, "131415"},
        {"Weekday(#1/7/2024#)", VarType::Integer, "1"},
        {"#1/2/2024# - #1/1/2024#", VarType::Double, "1"},
        {"#1/1/2024# + 1", VarType::Date, "02.01.2024"},
        {"CDate(\"2024-03-05 06:07:08\")", VarType::Date, "05.03.2024 6:07:08"},
        {"CDate(\"05.03.2024\") = #3/5/2024#", VarType::Boolean, "True"},
        {"Year(Now) >= 2024 And Date <= Now", VarType::Boolean, "True"},
    });
    EXPECT_EQ(errorOf("T = DateAdd(\"x\", 1, Now)"), 5);
    EXPECT_EQ(errorOf("T = CDate(\"not a date\")"), 13);
}

}  // namespace
}  // namespace orv::script
