#pragma once
// Programs and word lists that the fuzz test and the fuzz target mutate.

namespace orv::script::fuzzing {

inline const char* const kCorpus[] = {
    "Option Explicit\nDim g, arr()\nConst K = 3\n"
    "Function F(a, ByVal b)\n  Dim i\n  ReDim arr(K)\n  For i = 0 To UBound(arr)\n    arr(i) = i * b + a\n  Next\n"
    "  ReDim Preserve arr(K + 2)\n  F = Join(arr, \",\")\nEnd Function\n"
    "Sub Main(x)\n  g = F(x, 2) & Mid(\"abcdef\", 2, 3)\n  Select Case x\n    Case 1, 2: g = g & \"a\"\n"
    "    Case 3 To 5: g = g & \"b\"\n    Case Is > 5: g = g & \"c\"\n    Case Else: g = Empty\n  End Select\nEnd Sub\n",

    "Function A(n)\n  On Error Resume Next\n  x = 1 / n\n  If Err.Number <> 0 Then A = Err.Description: Err.Clear Else A = x\n"
    "  Do While n > 0\n    n = n - 1\n    If n = 3 Then Exit Do\n  Loop\n  s = \"\"\n  For Each v In Array(1, \"two\", 3.5, Null, Empty)\n"
    "    s = s & TypeName(v) & \";\"\n  Next\n  A = A & s & DateAdd(\"d\", n, #1/2/2024#)\nEnd Function\n"
    "Sub Main(x)\n  r = A(x)\n  With Obj\n    .Value = r\n    .Log r, x, Len(r)\n  End With\n  Obj.Bump x\n  Call Obj.Log(Obj.Value)\nEnd Sub\n",

    "Dim total\nSub Main(x)\n  total = 0\n  i = 10\n  While i > x\n    total = total + i Mod 3 - i \\ 2 + 2 ^ 3 & \"\"\n    i = i - 1\n  Wend\n"
    "  s = Replace(Split(\"a,b,c\", \",\")(1), \"b\", \"B\") & UCase(\"тест\") & Hex(255) & CStr(CInt(2.5))\n"
    "  total = total & s & StrComp(\"a\", \"B\", 1) & InStr(1, \"abc\", \"C\", 1)\n  If Not IsNumeric(total) Then total = Left(total, 5)\nEnd Sub\n"
    "Function F(a, b)\n  F = a Xor b Or Not a And b Eqv a Imp b\nEnd Function\n",

    "'******************** точка входа в программу *******************\nsub Initialization(param)\n\t' написать здесь свой код\nend sub\n"
    "sub NeighborCallArr(arrSize, helpString, ByRef arrVector)\n\tImax = UBound(arrVector)\n\tIf IsArray(arrVector) Then\n"
    "\t\tarrVector(Imax) = 1\n\tElse\n\t\tmsgbox \"No array detected\"\n\tEnd If\nend sub\n"
    "Sub Main(x)\n  NeighborCallArr 3, \"h\", Array(1, 2, 3)\n  x = InputBox(\"\", \"t\", \"d\")\nEnd Sub\n",
};

inline const char* const kWords[] = {
    "Sub", "Function", "End", "If", "Then", "Else", "ElseIf", "For", "To", "Step", "Next", "Each", "In", "Do", "Loop",
    "While", "Until", "Wend", "Select", "Case", "Is", "With", "Dim", "ReDim", "Preserve", "Erase", "Const", "Set", "Call",
    "Exit", "On", "Error", "Resume", "GoTo", "0", "Option", "Explicit", "Class", "New", "Nothing", "Null", "Empty",
    "True", "False", "(", ")", ",", ".", ":", "\n", "=", "<>", "<", ">", "<=", ">=", "+", "-", "*", "/", "\\", "^",
    "&", "Mod", "And", "Or", "Not", "Xor", "Eqv", "Imp", "x", "y", "a", "Obj", "Main", "F", "1", "2.5", "&HFF",
    "\"s\"", "#1/2/2024#", "'c", " _\n", "Array", "UBound", "Mid", "CreateObject", "Err", "Raise", "MsgBox",
    "InputBox", "Eval", "Execute", "9999999999", "ByRef", "ByVal", "Private", "Public", "Rem x", "Obj.Log",
    "Obj.Value", ".Value", "x(1)", "Me", "[x y]", "1E308", "&O17", "\"", "#", "32767", "-32768",
};

}  // namespace orv::script::fuzzing
