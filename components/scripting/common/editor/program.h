#pragma once
// The program text as the editor cuts it: its Sub and Function procedures,
// found by the script lexer at statement starts (a "sub" in a comment or a
// string starts nothing), and the text around them. The parts cover the
// text exactly: joined again they give it back byte for byte.
//
// The ".vbs" file holds one archive string: FF FE FF, then the length in
// UTF-16 units (one byte below 255, else FF and 16 bits below 0xFFFE, else
// FF FF FF and 32 bits), then the text in UTF-16LE. A string without that
// mark is 8-bit text in the system code page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::scripting {

// The programmable component's program until the engineer writes his own.
inline constexpr const char* kDefaultProgram =
    "'******************** точка входа в программу *******************\n"
    " 'вызывается по сообщению при старте основной программы\n"
    " 'CallMessageName - комментарий к передаваемому параметру\n"
    "sub Initialization(param)\n"
    "\t' написать здесь свой код\n"
    "\t\n"
    "end sub\n"
    "'***************************************************************\n"
    " 'вызывается по сообщению подключенного компонента\n"
    "sub NeighborCall(pType, helpString, param)\n"
    "\t' написать здесь свой код\n"
    "\t\n"
    "end sub\n"
    "sub NeighborCallArr(arrSize, helpString, ByRef arrVector)\n"
    "\tImax = UBound(arrVector)\t'максимальный индекс\n"
    "\tIf IsArray(arrVector) Then\n"
    "\t\t'msgbox arrVector(Imax) 'пример обращению к элементу массива\n"
    "\tElse\n"
    "\t\tmsgbox \"No array detected\"\n"
    "\tEnd If\n"
    "end sub\n"
    "\n"
    "'действия Скрипта при удалении компонента\n"
    "'или иной команде, завершающей работу скрипта\n"
    "function onClose(param)\n"
    "\t'тект вашей программы\n"
    "end function";

struct ProgramPart {
    bool procedure = false;  // false: text before the first or after the last procedure
    std::string name;        // the procedure's name ("" when it has none)
    std::string text;
};

// The parts of the program in order. Text between two procedures belongs to
// the one after it (its remarks); a text the lexer refuses is one part that
// is no procedure.
std::vector<ProgramPart> SplitProcedures(std::string_view text);

// The parts joined: each one that does not end with a line break gets one
// when another part follows it.
std::string JoinParts(const std::vector<ProgramPart>& parts);

// The name of the first procedure of a text ("" when it holds none).
std::string ProcedureName(std::string_view text);

// The archive string of the text, and the text back; nullopt when the bytes
// end before the string does.
std::string ProgramFileBytes(std::string_view utf8);
std::optional<std::string> ProgramFromBytes(std::string_view bytes);

}  // namespace orv::scripting
