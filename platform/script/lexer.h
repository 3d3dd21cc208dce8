#pragma once
// Splits a code text into tokens. Names are case-insensitive: each name token
// carries its ASCII-lower-cased form. Line breaks and ':' end statements;
// a " _" at the end of a line continues the statement on the next line.

#include <string>
#include <string_view>
#include <vector>

#include "platform/script/variant.h"

namespace orv::script {

enum class Tok {
    End,      // end of the text
    Newline,  // end of a statement: a line break or ':'
    Name,
    Number,   // value holds Integer, Long or Double
    String,
    Date,
    Op,       // text holds the operator: + - * / \ ^ & = <> < > <= >= ( ) , .
};

struct Token {
    Tok kind = Tok::End;
    std::string text;   // as written (operators: the operator)
    std::string lower;  // names: lower-cased
    Variant value;      // numbers, strings and dates
    int line = 1;
    int column = 1;
    bool spaceBefore = false;
    bool is(std::string_view op) const { return kind == Tok::Op && text == op; }
    bool isWord(std::string_view w) const { return kind == Tok::Name && lower == w; }
};

// Throws ScriptError (a compilation error with its line) on invalid text.
std::vector<Token> tokenize(std::string_view code);

}  // namespace orv::script
