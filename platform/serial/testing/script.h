#pragma once
// What a simulated instrument answers: its script of request → reply rules.
//
// A request is what the instrument receives up to its request terminator
// (the terminator itself left out). The first rule whose pattern matches a
// request (and, for a rule with "after", whose other pattern matches the
// request before it) decides what happens; a request no rule matches gets no
// answer.
//
// The script's text, one rule or setting a line ("#" starts a comment; texts
// in double quotes take the escapes \r \n \t \\ \" \0 and \xHH):
//
//   terminator "\n"                         requests end in LF (default CR)
//   on "*IDN?" reply "ORV,DS360,0,1.0\r\n"  an exact request and its reply
//   on "VOLT*" reply "OK\r\n"               a trailing * matches any rest
//   on "*M" reply "OK\r\n"                  a leading * any beginning
//   on * reply "ERR\r\n"                    any request
//   on "?" after "N0" reply "VN1.5\r\n"      only when the request before was "N0"
//   on "M" reply "V*12000" checksum         the reply followed by the low byte of the
//                                           sum of its bytes, two upper-case hex digits
//   on "STAT?" reply "0\r\n" delay 150      answers 150 ms late
//   on "READ?" reply "1.25\r\n" split 2 gap 5   two bytes at a time, 5 ms apart
//   on "MEAS?" reply "1.25\r\n" garble      noise in place of the text, line end kept
//   on "IDN?" reply "X\r\n" stray 0x00      one stray byte before the reply
//   on "OUT?" silent                        no answer
//   on "DUMP?" flood 1048576                noise with zeros, never a terminator
//   on "BYE" vanish                         the instrument goes (its side closed)

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::serial::testing {

struct Rule {
    enum class Action { Reply, Silent, Flood, Vanish };
    // The request it answers: exact; a "*" at its end stands for any rest, at
    // its start for any beginning; "*" alone matches any request.
    std::string pattern;
    // When set: the pattern the request before this one must match.
    std::optional<std::string> after;
    Action action = Action::Reply;
    std::string reply;
    std::chrono::milliseconds delay{0};
    // Sends the reply in pieces of this many bytes (0: at once), gap apart.
    std::size_t split = 0;
    std::chrono::milliseconds gap{0};
    bool garble = false;
    std::optional<std::uint8_t> stray;
    std::size_t flood = 0;

    // previous: the request before this one; none for the first.
    bool Matches(std::string_view request, const std::string* previous = nullptr) const;
};

struct Script {
    std::string terminator = "\r";
    std::vector<Rule> rules;

    // The first rule that matches, or none.
    const Rule* Find(std::string_view request, const std::string* previous = nullptr) const;
};

// Reads a script's text; on a fault returns nothing and says "line N: what".
std::optional<Script> ParseScript(std::string_view text, std::string* error = nullptr);

// The two upper-case hex digits of the low byte of the sum of the bytes.
std::string Checksum(std::string_view bytes);

// The noise of a flood or a garbled reply: bytes of every value (zeros among
// them) except those of avoid, the same for the same seed.
std::string Noise(std::size_t size, std::uint32_t seed, std::string_view avoid);

}  // namespace orv::serial::testing
