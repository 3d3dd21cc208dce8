// The language's dark corners, where real project scripts rely on what the
// language does: one table per group (the parser, operators, subtypes,
// built-ins, errors, On Error Resume Next in blocks, For Each).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/script/script_control.h"
#include "platform/script/tests/run_helpers.h"

namespace orv::script {
namespace {

using testing::bodyOutcome;
using testing::outcome;

struct OutcomeCase {
    std::string code;  // the body of T (a whole text when it defines T itself)
    std::string result;
};

void expectOutcomes(const std::vector<OutcomeCase>& cases) {
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.code);
        const bool whole = c.code.find("Function T()") != std::string::npos;
        EXPECT_EQ(whole ? outcome(c.code) : bodyOutcome(c.code), c.result);
    }
}

// Expressions given with their subtype: "Integer 16".
void expectTyped(const std::vector<OutcomeCase>& cases) {
    std::vector<OutcomeCase> bodies;
    for (const OutcomeCase& c : cases) bodies.push_back({"v = " + c.code + "\nT = TypeName(v) & \" \" & v", c.result});
    expectOutcomes(bodies);
}

TEST(Dialect, Parser) {
    expectOutcomes({
        // A one-line If may end with End If.
        {"If False Then T = 1 Else T = 2 End If", "2"},
        {"If True Then T = 1 End If", "1"},
        {"If True Then T = 1: End If", "1"},
        {"If False Then T = 1 Else End If\nT = T & \"x\"", "x"},
        // Not binds looser than a comparison, also as an operand.
        {"T = True <> Not True", "True"},
        {"T = Not 1 = 2", "True"},
        {"T = 5 = Not 2 = 3", "False"},
        // Numeric literals too small or too large.
        {"T = TypeName(1e-94938484) & \" \" & 1e-94938484", "Double 0"},
        {"T = 1e309", "error 1031"},
        {"T = 1.7976931348623157e308 > 1", "True"},
        // Procedures in a block that never runs are defined all the same.
        {"If False Then\n Function Hidden()\n  Hidden = \"found\"\n End Function\nEnd If\nFunction T()\n T = Hidden\nEnd Function\n", "found"},
        {"Do While False\n Sub Unused()\n End Sub\nLoop\nFunction T()\n Unused\n T = \"ok\"\nEnd Function\n", "ok"},
        // A Case clause's first statement on the Case line.
        {"Select Case 1\nCase 1  x = 200\nCase Else  x = 300\nEnd Select\nT = x", "200"},
        {"Select Case 7\nCase 1  x = 200\nCase Else  x = 300\nEnd Select\nT = x", "300"},
        // Constants hold from the start of their text or procedure.
        {"Function T()\n T = C & D\nEnd Function\nConst C = 5\nIf False Then\n Const D = 6\nEnd If\n", "56"},
        {"T = K * 2\nConst K = 7", "14"},
        {"x = K\nConst K = 1\nK = 2", "error 501"},
        // Bracketed names are names, also when spelled like keywords.
        {"Dim [dim]\n[dim] = 5\nT = [dim] + 1", "6"},
        {"[end if] = \"a\": [my var] = \"b\"\nT = [end if] & [my var]", "ab"},
        // An item of an array in an array is a place to assign to.
        {"x = Array(Array(1, 2), 3)\nx(0)(1) = 5\nT = x(0)(1) & x(0)(0) & x(1)", "513"},
        {"x = Array(Array(1, 2))\ny = x(0)\nx(0)(1) = 9\nT = y(1) & x(0)(1)", "29"},
        {"x = Array(Array(Array(0)))\nx(0)(0)(0) = \"deep\"\nT = x(0)(0)(0)", "deep"},
        {"Sub Inc(v)\n v = v + 1\nEnd Sub\nFunction T()\n x = Array(Array(1))\n Inc x(0)(0)\n T = x(0)(0)\nEnd Function\n", "2"},
        {"x = Array(1)\nx(0)(1) = 5", "error 13"},
    });
}

TEST(Dialect, Operators) {
    expectTyped({
        {"-3^2", "Double 9"},  // negation binds tighter than ^
        {"2^-1", "Double 0.5"},
        {"\"\" = true = false", "Boolean True"},
        // A literal keeps its type; the other side is converted to it.
        {"\"010\" = CInt(10)", "Boolean False"},
        {"\"10\" = 10", "Boolean True"},
        {"\"abc\" < 1", "Boolean False"},
        // Hexadecimal and octal literals keep their subtype.
        {"&h10&", "Integer 16"},
        {"&h10", "Integer 16"},
        {"&hFFFF", "Integer -1"},
        {"&hFFFF&", "Long 65535"},
        {"-&h10&", "Integer -16"},
        {"&o17&", "Integer 15"},
        {"-32768", "Long -32768"},
        // Empty and bytes in the logical operators (Empty is a Long 0 there).
        {"Not Empty", "Long -1"},
        {"Empty And Empty", "Long 0"},
        {"Empty Or True", "Long -1"},
        {"Empty Xor 5", "Long 5"},
        {"Empty Eqv Empty", "Long -1"},
        {"Empty And CLng(5)", "Long 0"},
        {"Empty And Null", "Long 0"},
        {"Empty Or Null", "Null "},
        {"CByte(5) And CByte(3)", "Byte 1"},
        {"Not CByte(5)", "Byte 250"},
        // Currency.
        {"CCur(1.5) + 1", "Currency 2.5"},
        {"CCur(0.1) * 3", "Currency 0.3"},
        {"CCur(2.5) * 1.5", "Currency 3.75"},
        {"CCur(1) / 4", "Double 0.25"},
        {"-CCur(1.25)", "Currency -1.25"},
        {"CCur(1) = 1", "Boolean True"},
        {"CCur(1 / 3)", "Currency 0.3333"},
        {"CCur(\"922337203685477.5807\") - 1", "Currency 922337203685476.5807"},
        {"Int(CCur(-1.5)) & Fix(CCur(-1.5)) & Abs(CCur(-2))", "String -2-12"},
        {"CLng(CCur(2.5)) + CLng(CCur(3.5))", "Long 6"},
    });
    expectOutcomes({
        {"x = \"010\"\nT = (x = 10)", "True"},   // a literal number converts the text
        {"x = 10\nT = (x = \"010\")", "False"},  // a literal text converts the number
        {"x = \"10\": y = 10\nT = (x = y)", "False"},
        {"T = CCur(1e16)", "error 6"},
        {"T = CCur(\"922337203685477.5807\") + 1", "error 6"},
    });
}

TEST(Dialect, Subtypes) {
    expectTyped({
        {"vbString", "Integer 8"},
        {"vbOKOnly", "Integer 0"},
        {"vbYesNo", "Integer 4"},
        {"vbSystemModal", "Integer 4096"},
        {"vbArray", "Integer 8192"},
        {"vbCurrency", "Integer 6"},
        {"vbDecimal", "Integer 14"},
        {"vbObjectError", "Long -2147221504"},
        {"vbRed", "Long 255"},
        {"vbWhite", "Long 16777215"},
        {"VarType(1)", "Integer 2"},
        {"VarType(CCur(1))", "Integer 6"},
        {"VarType(Array())", "Integer 8204"},
        {"TypeName(CCur(1))", "String Currency"},
        {"IsNumeric(CCur(1))", "Boolean True"},
    });
}

TEST(Dialect, Builtins) {
    expectTyped({
        {"RGB(1, 2, 3)", "Long 197121"},
        {"RGB(300, 0, 0)", "Long 255"},
        {"WeekdayName(1)", "String воскресенье"},
        {"WeekdayName(1, True)", "String Вс"},
        {"WeekdayName(1, False, vbMonday)", "String понедельник"},
        {"MonthName(3)", "String Март"},
        {"MonthName(3, True)", "String мар"},
        {"ScriptEngine", "String VBScript"},
        {"ScriptEngineMajorVersion & \".\" & ScriptEngineMinorVersion", "String 5.8"},
        {"ScriptEngineBuildVersion > 0", "Boolean True"},
        {"FormatCurrency(1234.5)", "String 1,234.50 ₽"},
        {"FormatCurrency(-1234.5, 0)", "String -1,235 ₽"},
        {"FormatPercent(0.256)", "String 25.60%"},
        {"FormatPercent(-0.5, 0)", "String -50%"},
        {"FormatDateTime(#3/5/2024 6:07:08#)", "String 05.03.2024 6:07:08"},
        {"FormatDateTime(#3/5/2024 6:07:08#, vbLongDate)", "String 5 марта 2024 г."},
        {"FormatDateTime(#3/5/2024 6:07:08#, vbShortDate)", "String 05.03.2024"},
        {"FormatDateTime(#3/5/2024 6:07:08#, vbLongTime)", "String 6:07:08"},
        {"FormatDateTime(#3/5/2024 6:07:08#, vbShortTime)", "String 06:07"},
        {"DatePart(\"yyyy\", #3/5/2024#)", "Integer 2024"},
        {"DatePart(\"q\", #3/5/2024#)", "Integer 1"},
        {"DatePart(\"y\", #3/5/2024#)", "Integer 65"},
        {"DatePart(\"w\", #3/5/2024#)", "Integer 3"},
        {"DatePart(\"w\", #3/5/2024#, vbMonday)", "Integer 2"},
        {"DatePart(\"ww\", #3/5/2024#)", "Integer 10"},
        {"DatePart(\"ww\", #1/1/2021#, vbMonday, vbFirstFourDays)", "Integer 53"},
        {"DatePart(\"ww\", #1/4/2021#, vbMonday, vbFirstFourDays)", "Integer 1"},
        {"DatePart(\"ww\", #1/2/2021#, vbSunday, vbFirstFullWeek)", "Integer 52"},
        {"DatePart(\"h\", #3/5/2024 6:07:08#) & DatePart(\"n\", #3/5/2024 6:07:08#)", "String 67"},
        {"GetLocale", "Long 1049"},
        {"CBool(\"#TRUE#\")", "Boolean True"},
        {"CBool(\"#false#\")", "Boolean False"},
        {"CByte(True)", "Byte 255"},
        {"Hex(-32768)", "String FFFF8000"},
        {"Hex(CInt(-32768))", "String 8000"},
        {"Rnd(0)", "Single 0.01953125"},  // before any Rnd: the seed's own value
    });
    expectOutcomes({
        {"x = Rnd\nT = (Rnd(0) = x) & (Rnd(0) = x)", "TrueTrue"},
        {"old = SetLocale(1033)\nT = old & \" \" & GetLocale & \" \" & MonthName(3) & \" \" & WeekdayName(1, True) & \" \" & "
         "FormatCurrency(-1234.5) & \" \" & FormatDateTime(#3/5/2024 18:07:08#) & \" \" & FormatDateTime(#3/5/2024#, vbLongDate)",
         "1049 1033 March Sun ($1,234.50) 3/5/2024 6:07:08 PM Tuesday, March 5, 2024"},
        {"SetLocale \"en-us\"\nold = SetLocale(\"ru-ru\")\nT = old & \" \" & MonthName(1)", "1033 Январь"},
        {"SetLocale 1033\nT = DatePart(\"ww\", #1/1/2021#, vbUseSystemDayOfWeek, vbUseSystem)", "1"},
        {"T = DatePart(\"ww\", #1/1/2021#, vbUseSystemDayOfWeek, vbUseSystem)", "53"},  // Russian: ISO weeks
        {"T = SetLocale(9999)", "error 5"},
        {"T = RGB(-1, 0, 0)", "error 5"},
        {"T = MonthName(13)", "error 5"},
        {"T = WeekdayName(0)", "error 5"},
        {"T = FormatDateTime(Now, 5)", "error 5"},
        {"T = DatePart(\"x\", Now)", "error 5"},
    });
}

TEST(Dialect, Errors) {
    expectOutcomes({
        // Err.Raise with a status code gives the language's number.
        {"On Error Resume Next\nErr.Raise &h10000&\nT = Err.Number", "5"},
        {"On Error Resume Next\nErr.Raise &h8007000E&\nT = Err.Number & \" \" & Err.Description", "7 Out of memory"},
        {"On Error Resume Next\nErr.Raise &h800A000D&\nT = Err.Number & \" \" & Err.Description", "13 Type mismatch"},
        {"On Error Resume Next\nErr.Raise &h80070057&\nT = Err.Number", "5"},
        {"On Error Resume Next\nErr.Raise vbObjectError + 1, \"src\", \"mine\"\nT = Err.Number & \" \" & Err.Description", "-2147221503 mine"},
        // Object required: a member of Nothing, With on a value that is no object.
        {"Set o = Nothing\nx = o.Value", "error 424"},
        {"Set o = Nothing\no.Run", "error 424"},
        {"With 42\nEnd With", "error 424"},
        // A loop whose bounds fail: the body runs once and Next finds no loop.
        {"On Error Resume Next\nn = 0\nFor x = 1 / 0 To 100\n n = n + 1\nNext\nT = Err.Number & \" \" & n", "92 1"},
        {"For x = 1 / 0 To 100\nNext", "error 11"},
        // Err.Description is the language's text alone.
        {"On Error Resume Next\nx = UndefinedFunction(1)\nT = Err.Number & \" \" & Err.Description", "35 Sub or Function not defined"},
        {"On Error Resume Next\nSet o = Nothing\nx = o.Value\nT = Err.Description", "Object required"},
    });
    // The host still learns what failed by name.
    ScriptControl sc;
    sc.addCode("Function T()\n x = UndefinedFunction(1)\nEnd Function\n");
    EXPECT_THROW(sc.run("T"), ScriptError);
    EXPECT_EQ(sc.error().description, "Sub or Function not defined: 'UndefinedFunction'");
}

TEST(Dialect, ResumeNextInBlocks) {
    const std::string fail = "Function Fail()\n Err.Raise 5\nEnd Function\n";
    auto body = [&](const std::string& b) { return fail + "Function T()\n On Error Resume Next\n" + b + "\nEnd Function\n"; };
    expectOutcomes({
        // A failing opening part goes on with the first statement inside the block.
        {body("If Fail() Then\n T = \"then\"\nElse\n T = \"else\"\nEnd If"), "then"},
        {body("If False Then\n T = \"a\"\nElseIf Fail() Then\n T = \"b\"\nElse\n T = \"c\"\nEnd If"), "b"},
        {body("If Fail() Then T = 1 Else T = 2"), "1"},
        {body("Select Case Fail()\nCase 1: T = \"one\"\nCase Else: T = \"else\"\nEnd Select"), "one"},
        {body("Select Case 2\nCase Fail(): T = \"a\"\nCase 2: T = \"b\"\nEnd Select"), "a"},
        {body("n = 0\nFor Each v In Fail()\n n = n + 1\nNext\nT = n & \" \" & Err.Number"), "1 92"},
        {body("With Fail()\n .x = 1\n T = \"inside \" & Err.Number\nEnd With"), "inside 424"},
        // A failing statement inside a block goes on with the next one there.
        {body("If True Then\n x = 1 / 0\n T = \"next \" & Err.Number\nEnd If"), "next 11"},
        {body("For Each v In Array(1, 0)\n x = 1 / v\n T = T & Err.Number\n Err.Clear\nNext"), "011"},
        {body("Select Case 1\nCase 1\n x = 1 / 0\n T = \"case \" & Err.Number\nEnd Select"), "case 11"},
        // Without On Error Resume Next the error ends the call.
        {fail + "Function T()\n If Fail() Then T = 1\nEnd Function\n", "error 5"},
    });
}

TEST(Dialect, OneLineForms) {
    expectOutcomes({
        // A one-line If: statements after Else, with or without a colon, up to End If.
        {"If False Then T = 1 Else:T = 3 End If", "3"},
        {"If False Then T = 1 Else T = 3:U = 4 End If\nT = T & U", "34"},
        {"If False Then T = 1 Else T = 3:End If", "3"},
        {"If False Then T = 1 Else\nT = T & \"x\"", "x"},
        {"If False Then T = 1 Else:\nT = T & \"x\"", "x"},
        {"If True Then T = 1 Else\nT = T & \"x\"", "1x"},
        // A block If whose branches start on the line of ElseIf or Else, and whose
        // last statement has End If after it on the same line.
        {"If False Then\n T = 1\nElseIf True Then T = 2\nEnd If", "2"},
        {"If False Then\n T = 1\nElseIf True Then\n: T = 2\nEnd If", "2"},
        {"If False Then\n T = 1\nElse T = 3 End If", "3"},
        {"If False Then\n T = 1\nElse T = 3:End If", "3"},
        {"If False Then\n T = 1\nElse:T = 3 End If", "3"},
        {"If False Then\n T = 1\nElse\n T = 3 End If", "3"},
        {"If False Then\n T = 1\nElseIf True Then T = 2 End If", "2"},
        {"If True Then\n :T = 5\nEnd If", "5"},
        // Procedures on one line, and End Sub or End Function after a statement.
        {"Sub S() U = 7 End Sub\nFunction T() S: T = \"ran\" End Function\n", "ran"},
        {"Function T() T = 9 End Function\n", "9"},
        {"Function T()\n T = 8 End Function\n", "8"},
        {"Dim g\nSub S(x) g = x * 2 End Sub\nFunction T()\n S 21\n T = g\nEnd Function\n", "42"},
        // Still refused: a statement after End If on its line, a second Else.
        {"If True Then T = 1 End If T = 2", "error 1025"},
        {"If False Then\n T = 1\nElse T = 2\nElse T = 3\nEnd If", "error 1014"},
    });
}

TEST(Dialect, KeywordsAsNames) {
    expectOutcomes({
        // After a dot any keyword is a member's name, Rem included: these fail
        // when they run (Nothing has no members), not when they are read.
        {"Set o = Nothing\nOn Error Resume Next\nx = o.Rem\nT = Err.Number: Err.Clear\nx = o.Property + o.Default + o.Next\n"
         "o.End = 1\nWith o\n .Rem = 2: .Step 3\nEnd With\nT = T & \" \" & Err.Number", "424 424"},
        // Default, Error, Explicit, Property and Step are names wherever a name may stand.
        {"Dim default, error, explicit, property, step\ndefault = 1: error = 2: explicit = 3: property = 4: step = 5\n"
         "T = default + error + explicit + property + step", "15"},
        {"Function Step(x)\n Step = x + 1\nEnd Function\nFunction T()\n For i = 1 To 5 Step 2\n  T = T & Step(i)\n Next\nEnd Function\n", "246"},
        {"Function T()\n On Error Resume Next\n error = 5\n T = error\nEnd Function\n", "5"},
        // The others stay keywords.
        {"Dim next", "error 1010"},
        {"Dim rem\nT = 1", "error 1010"},
    });
}

TEST(Dialect, ComparisonSpellings) {
    expectOutcomes({
        {"T = (2 => 1) & (2 => 2) & (1 => 2)", "TrueTrueFalse"},
        {"T = (1 =< 2) & (2 =< 2) & (2 =< 1)", "TrueTrueFalse"},
        {"T = (2 >< 1) & (2 >< 2)", "TrueFalse"},
        {"Select Case 3\nCase Is >< 3: T = \"a\"\nCase Is => 3: T = \"b\"\nEnd Select", "b"},
    });
}

TEST(Dialect, ResultTypes) {
    expectTyped({
        // Empty is a Long 0 to the logical operators, an Integer 0 to arithmetic.
        {"Empty Or CInt(5)", "Long 5"},
        {"Empty Xor CInt(5)", "Long 5"},
        {"Empty Imp Empty", "Long -1"},
        {"Empty And False", "Long 0"},
        {"Empty Imp Null", "Long -1"},
        {"CInt(5) Imp Empty", "Long -6"},
        {"True Imp Empty", "Long 0"},
        {"Empty + Empty", "Integer 0"},
        {"Empty - CInt(5)", "Integer -5"},
        {"CLng(7) - Empty", "Long 7"},
        {"Empty ^ CInt(2)", "Double 0"},
        // Between values the narrowest type that holds both sides.
        {"True And True", "Boolean True"},
        {"CByte(6) And CByte(3)", "Byte 2"},
        {"CByte(6) Or True", "Integer -1"},
        {"CByte(6) Xor CInt(3)", "Integer 5"},
        {"True Eqv CInt(0)", "Integer 0"},
        {"CInt(1) Or CLng(2)", "Long 3"},
        {"CInt(1) Or 2.7", "Long 3"},
        {"\"12\" And CInt(4)", "Long 4"},
        {"Not CInt(0)", "Integer -1"},
        {"Not CLng(0)", "Long -1"},
        {"Not 2.4", "Long -3"},
        // With Null: False or 0 decides And, True or -1 decides Or, nothing decides Xor or Eqv.
        {"False And Null", "Boolean False"},
        {"CInt(0) And Null", "Integer 0"},
        {"CByte(0) And Null", "Byte 0"},
        {"CInt(5) And Null", "Null "},
        {"True Or Null", "Boolean True"},
        {"CInt(-1) Or Null", "Integer -1"},
        {"False Or Null", "Null "},
        {"CInt(5) Xor Null", "Null "},
        {"CInt(5) Eqv Null", "Null "},
        {"False Imp Null", "Boolean True"},
        {"CInt(0) Imp Null", "Integer -1"},
        {"Null Imp True", "Boolean True"},
        {"Null Imp Empty", "Null "},
        {"CDate(-1) Imp Null", "Null "},
        // A Byte implying Null keeps its width: the complement of its bits.
        {"CByte(0) Imp Null", "Byte 255"},
        {"CByte(170) Imp Null", "Byte 85"},
        {"CByte(255) Imp Null", "Byte 0"},
        // Literals: the value decides, a trailing & reads all 32 bits.
        {"&hFFF&", "Integer 4095"},
        {"&hFFFFFFFF&", "Integer -1"},
        {"&hFFFFFFFE&", "Integer -2"},
        {"&h10000&", "Long 65536"},
        {"&h8000", "Integer -32768"},
        {"&h10000", "Long 65536"},
        {"&hFFFFFFFF", "Integer -1"},
        {"&h80000000", "Long -2147483648"},
        {"&o17", "Integer 15"},
        {"&o177777", "Integer -1"},
        {"&o177777&", "Long 65535"},
        {"32767", "Integer 32767"},
        {"32768", "Long 32768"},
        {"2147483648", "Double 2147483648"},
        // Byte and Integer arithmetic grows into the next type at its limits.
        {"CByte(255) + CByte(1)", "Integer 256"},
        {"CByte(200) + CByte(55)", "Byte 255"},
        {"CByte(0) - CByte(1)", "Integer -1"},
        {"CByte(16) * CByte(16)", "Integer 256"},
        {"CByte(7) \\ CByte(2)", "Byte 3"},
        {"CByte(7) Mod CByte(4)", "Byte 3"},
        {"-CByte(5)", "Integer -5"},
        {"CByte(1) + True", "Integer 0"},
        {"CInt(32767) + CInt(1)", "Long 32768"},
        {"CInt(-32768) - CInt(1)", "Long -32769"},
        {"CInt(-32768) * CInt(-1)", "Long 32768"},
        {"-CInt(-32768)", "Long 32768"},
        {"CInt(-32768) \\ CInt(-1)", "Long 32768"},
        {"CInt(200) * CInt(200)", "Long 40000"},
        {"CLng(2147483647) + CLng(1)", "Double 2147483648"},
        {"-CLng(-2147483648)", "Double 2147483648"},
        {"CByte(3) / CByte(2)", "Double 1.5"},
        {"CByte(2) ^ CByte(3)", "Double 8"},
    });
}

TEST(Dialect, WhatEarlierCodeLeft) {
    expectOutcomes({
        // A procedure and a variable of one name clash, in either order.
        {"Dim F\nFunction F()\nEnd Function\nFunction T()\nEnd Function\n", "error 1041"},
        {"Function F()\nEnd Function\nDim F\nFunction T()\nEnd Function\n", "error 1041"},
    });
    // Code added later replaces a procedure of the same name, also a Sub by a
    // Function; a name the earlier code gave a variable stays a variable's.
    ScriptControl sc;
    sc.addCode("Dim v\nSub F()\n v = \"first\"\nEnd Sub\n");
    sc.addCode("Function F()\n F = \"second\"\nEnd Function\n");
    EXPECT_EQ(sc.run("F").toString(), "second");
    EXPECT_THROW(sc.addCode("Function v()\nEnd Function\n"), ScriptError);
    EXPECT_EQ(sc.error().number, 1041);
}

TEST(Dialect, BuiltinErrors) {
    // A built-in given an argument of the wrong kind or out of its range raises
    // the language's number and text, and Err holds both under Resume Next.
    struct Call {
        std::string expr;
        std::string error;
    };
    const std::vector<Call> calls = {
        {"Mid(\"abc\", 0)", "5 Invalid procedure call or argument"},
        {"Left(\"abc\", -1)", "5 Invalid procedure call or argument"},
        {"Right(\"abc\", -1)", "5 Invalid procedure call or argument"},
        {"Chr(-1)", "5 Invalid procedure call or argument"},
        {"Chr(256)", "5 Invalid procedure call or argument"},
        {"ChrW(65536)", "5 Invalid procedure call or argument"},
        {"CInt(\"abc\")", "13 Type mismatch"},
        {"CInt(40000)", "6 Overflow"},
        {"CInt(32767.5)", "6 Overflow"},
        {"CByte(256)", "6 Overflow"},
        {"CByte(-1)", "6 Overflow"},
        {"CLng(3e9)", "6 Overflow"},
        {"CDbl(\"x\")", "13 Type mismatch"},
        {"CBool(\"x\")", "13 Type mismatch"},
        {"Sqr(-1)", "5 Invalid procedure call or argument"},
        {"Log(0)", "5 Invalid procedure call or argument"},
        {"Exp(1000)", "6 Overflow"},
        {"Array(1,2)(5)", "9 Subscript out of range"},
        {"UBound(1)", "13 Type mismatch"},
        {"LBound(\"x\")", "13 Type mismatch"},
        {"Space(-1)", "5 Invalid procedure call or argument"},
        {"String(-1, \"a\")", "5 Invalid procedure call or argument"},
        {"String(2, \"\")", "5 Invalid procedure call or argument"},
        {"InStr(0, \"a\", \"b\")", "5 Invalid procedure call or argument"},
        {"InStrRev(\"a\", \"b\", 0)", "5 Invalid procedure call or argument"},
        {"Asc(\"\")", "5 Invalid procedure call or argument"},
        {"AscW(\"\")", "5 Invalid procedure call or argument"},
        {"CDate(\"xyz\")", "13 Type mismatch"},
        {"DateSerial(\"x\", 1, 1)", "13 Type mismatch"},
        {"Int(\"abc\")", "13 Type mismatch"},
        {"Abs(\"x\")", "13 Type mismatch"},
        {"Sgn(\"x\")", "13 Type mismatch"},
        {"Hex(\"x\")", "13 Type mismatch"},
        {"Round(2.5, -1)", "5 Invalid procedure call or argument"},
        {"Split(\"a,b\", \",\", -2)", "5 Invalid procedure call or argument"},
        {"Join(1)", "13 Type mismatch"},
        {"Replace(\"abc\", \"b\", \"x\", 0)", "5 Invalid procedure call or argument"},
        {"Replace(\"abc\", \"b\", \"x\", 1, -2)", "5 Invalid procedure call or argument"},
        {"1 / 0", "11 Division by zero"},
        {"1 Mod 0", "11 Division by zero"},
        {"1 \\ 0", "11 Division by zero"},
        {"2 ^ 1024", "6 Overflow"},
        {"CLng(\"12abc\")", "13 Type mismatch"},
        {"DateAdd(\"x\", 1, Now)", "5 Invalid procedure call or argument"},
        {"DateDiff(\"d\", \"x\", Now)", "13 Type mismatch"},
        {"Weekday(\"x\")", "13 Type mismatch"},
        {"Year(\"x\")", "13 Type mismatch"},
        {"TimeSerial(1, 2, \"x\")", "13 Type mismatch"},
        {"FormatNumber(\"x\")", "13 Type mismatch"},
    };
    std::vector<OutcomeCase> cases;
    for (const Call& c : calls)
        cases.push_back({"On Error Resume Next\nx = " + c.expr + "\nIf Err.Number = 0 Then T = \"no error\" Else T = Err.Number & \" \" & Err.Description",
                         c.error});
    expectOutcomes(cases);
}

TEST(Dialect, FilterEscapeUnescape) {
    expectOutcomes({
        {"T = Join(Filter(Array(\"apple\", \"pear\", \"Apricot\"), \"ap\"), \",\")", "apple"},
        {"T = Join(Filter(Array(\"apple\", \"pear\", \"Apricot\"), \"ap\", True, vbTextCompare), \",\")", "apple,Apricot"},
        {"T = Join(Filter(Array(\"apple\", \"pear\", \"Apricot\"), \"ap\", False), \",\")", "pear,Apricot"},
        {"a = Filter(Array(\"x\"), \"y\")\nT = UBound(a) & \" \" & LBound(a)", "-1 0"},
        {"T = Join(Filter(Array(1, 12, 3), 1), \",\")", "1,12"},
        {"T = Filter(\"text\", \"t\")", "error 13"},
        {"T = Filter(Null, \"t\")", "error 94"},
        {"T = Escape(\"a b&c/d.e@f*g_h+i-j\")", "a%20b%26c/d.e@f*g_h+i-j"},
        {"T = Escape(\"é€\")", "%E9%u20AC"},
        {"T = Escape(\"\xF0\x9F\x98\x80\")", "%uD83D%uDE00"},
        {"T = IsNull(Escape(Null)) & IsNull(Unescape(Null))", "TrueTrue"},
        {"T = Unescape(\"a%20b%u20AC%E9%uD83D%uDE00\")", "a b€é\xF0\x9F\x98\x80"},
        {"T = Unescape(\"100% %zz %u12\")", "100% %zz %u12"},
        {"s = \"Пуск, стоп & 5%\"\nT = (Unescape(Escape(s)) = s)", "True"},
    });
}

TEST(Dialect, ForEach) {
    expectOutcomes({
        {"Dim a()\nn = 0\nFor Each v In a\n n = n + 1\nNext\nT = n", "0"},
        {"ReDim a(-1)\nn = 0\nFor Each v In a\n n = n + 1\nNext\nT = n & UBound(a)", "0-1"},
        {"For Each v In Array(1, 2)\nNext\nT = IsEmpty(v)", "True"},
        {"For Each v In Array(1, 2)\n If v = 1 Then Exit For\nNext\nT = v", "1"},
    });
}

}  // namespace
}  // namespace orv::script
