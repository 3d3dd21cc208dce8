#pragma once
// Splits a code text into tokens. Names are case-insensitive: each name token
// carries its ASCII-lower-cased form. Line breaks and ':' end statements;
// a " _" at the end of a line continues the statement on the next line.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/script/variant.h"

namespace orv::script {

enum class Tok : std::uint8_t {
    End,      // end of the text
    Newline,  // end of a statement: a line break or ':'
    Name,
    Number,   // the literal is an Integer, Long or Double
    String,
    Date,
    Op,       // text holds the operator: + - * / \ ^ & = <> < > <= >= ( ) , .
};

// One token: 48 bytes that point into the code text, so that a long text's
// tokens stay small.
struct Token {
    Tok kind = Tok::End;
    bool spaceBefore = false;
    bool bracketed = false;     // a [name]: never a keyword
    std::uint32_t literal = 0;  // numbers, strings and dates: index into Tokens::literals
    int line = 1;
    int column = 1;
    std::string_view text;   // as written (operators: the operator)
    std::string_view lower;  // names: lower-cased
    bool is(std::string_view op) const { return kind == Tok::Op && text == op; }
    bool isWord(std::string_view w) const { return kind == Tok::Name && !bracketed && lower == w; }
};

struct Tokens {
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<Token> list;
    std::vector<Variant> literals;
    std::unordered_set<std::string, Hash, std::equal_to<>> names;  // the lower-cased names the tokens point at
};

// Throws ScriptError (a compilation error with its line) on invalid text. The
// tokens point into `code`, which must outlive them.
Tokens tokenize(std::string_view code);

}  // namespace orv::script
