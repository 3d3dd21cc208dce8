// The simulated instrument: its script's text, and each way it answers, seen
// from a plain descriptor on the slave side.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/serial/testing/ptyinstrument.h"
#include "platform/serial/tests/serialtest.h"

using namespace orv::serial::testing;
using namespace std::chrono_literals;

namespace {

// The driver's side of an instrument, as a plain descriptor.
struct SlaveLine {
    explicit SlaveLine(const PtyInstrument& instrument) {
        // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal. A
        // failed open leaves fd at -1, on which each later send fails its expectation.
        fd = open(instrument.SlaveName().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~SlaveLine() {
        if (fd >= 0) close(fd);
    }
    // One write must take everything; a short one fails the test, because the rest is not sent
    // again.
    void send(const std::string& bytes) const { EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // Reads until n bytes came, the line ended, or 10 s passed.
    std::string read(std::size_t n, bool* ended = nullptr) const {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (got.size() < n && std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            // Waiting in steps of 100 ms lets the loop see its deadline. A timeout and a failed
            // poll both just go round again; a hang-up is reported by poll although only POLLIN
            // was asked for.
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[65536];
            // At most the bytes still missing are asked for, so whatever follows them stays queued
            // for the next read.
            const ssize_t r = ::read(fd, buffer, std::min(sizeof buffer, n - got.size()));
            // A hung-up slave gives end of file or an error, and both count as the end. The flag
            // is only ever set here, so the caller has to start it at false.
            if (r <= 0) {
                if (ended) *ended = true;
                break;
            }
            got.append(buffer, std::size_t(r));
        }
        // May be shorter than n after an end or a timeout; callers check the size or the text.
        return got;
    }
    int fd = -1;
};

// A faulty script fails the test but still yields a Script, an empty one that answers nothing,
// because an ASSERT cannot leave a function that returns a value.
Script ScriptOf(const char* text) {
    std::string error;
    auto script = ParseScript(text, &error);
    EXPECT_TRUE(script) << error;
    return script ? *script : Script{};
}

}  // namespace

TEST(InstrumentScript, ReadsRulesAndSettings) {
    // In the raw string the backslashes reach the parser untouched, so it is the parser that turns
    // \r\n into two bytes.
    const Script s = ScriptOf(R"(# a generator
terminator "\n"
on "*IDN?" reply "ORV,DS360\r\n"
on "STAT?" reply "0\r\n" delay 150   # late
on "READ*" reply "1.25\r\n" split 2 gap 5 stray 0x13
on "MEAS?" reply "\x41\0\"\\\t" garble
on "OUT?" silent
on "DUMP?" flood 1048576 delay 5
on "BYE" vanish
on * reply "ERR\r\n"
)");
    EXPECT_EQ(s.terminator, "\n");
    // Ten lines of text, of which the comment and the terminator make no rule.
    ASSERT_EQ(s.rules.size(), 8u);
    EXPECT_EQ(s.rules[0].reply, "ORV,DS360\r\n");
    EXPECT_EQ(s.rules[1].delay, 150ms);
    EXPECT_EQ(s.rules[2].split, 2u);
    EXPECT_EQ(s.rules[2].gap, 5ms);
    EXPECT_EQ(s.rules[2].stray, std::uint8_t{0x13});
    EXPECT_EQ(s.rules[3].reply, std::string("A\0\"\\\t", 5));
    EXPECT_TRUE(s.rules[3].garble);
    EXPECT_EQ(s.rules[4].action, Rule::Action::Silent);
    EXPECT_EQ(s.rules[5].action, Rule::Action::Flood);
    EXPECT_EQ(s.rules[5].flood, 1048576u);
    EXPECT_EQ(s.rules[6].action, Rule::Action::Vanish);

    struct Match {
        const char* request;
        const char* reply;
    };
    // "READ" matches "READ*" because the rest may be empty. "*IDN" lacks the question mark at its
    // end, so it falls through to the last rule, as the empty request does.
    const Match matches[] = {{"*IDN?", "ORV,DS360\r\n"}, {"READ", "1.25\r\n"}, {"READ? 2", "1.25\r\n"},
                             {"*IDN", "ERR\r\n"},       {"", "ERR\r\n"}};
    for (const Match& m : matches) {
        ASSERT_TRUE(s.Find(m.request)) << m.request;
        EXPECT_EQ(s.Find(m.request)->reply, m.reply) << m.request;
    }
}

TEST(InstrumentScript, SaysWhichLineIsWrong) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"on \"A\" reply \"B\"\nanswer \"A\"", "line 2: unknown word \"answer\""},
        {"on \"A\" reply \"B", "line 1: a text without its closing quote"},
        {"on \"A\" reply \"\\q\"", "line 1: unknown escape \\q"},
        {"on \"A\" reply \"\\x4\"", "line 1: \\x needs two hex digits"},
        {"on A reply \"B\"", "line 1: the request is a quoted text or *"},
        {"on \"A\" shout \"B\"", "line 1: unknown action \"shout\""},
        {"on \"A\" reply", "line 1: reply takes a quoted text"},
        {"on \"A\" reply \"B\" delay soon", "line 1: delay takes milliseconds up to 600000"},
        {"on \"A\" reply \"B\" split 0", "line 1: split takes a byte count from 1"},
        {"on \"A\" reply \"B\" stray 256", "line 1: stray takes a byte, 0 to 255"},
        {"on \"A\" flood 0", "line 1: flood takes a byte count from 1 to 1073741824"},
        {"on \"A\" silent garble", "line 1: garble, split, gap, stray and checksum shape a reply"},
        {"on \"A\" vanish checksum", "line 1: garble, split, gap, stray and checksum shape a reply"},
        {"on \"A\" after", "line 1: after takes a quoted request or *"},
        {"on \"A\" after N0 reply \"B\"", "line 1: after takes a quoted request or *"},
        {"on \"A\" after \"N0\"", "line 1: on takes a request and what to do"},
        {"terminator \"\"", "line 1: terminator takes one text that is not empty"},
        {"\n\n# fine\non \"A\" reply \"B\" louder", "line 4: unknown option \"louder\""},
    };
    for (const Case& c : cases) {
        // A fresh text for each case, so a message left from the case before cannot pass for this
        // one.
        std::string error;
        EXPECT_FALSE(ParseScript(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// A "*" at the start of a pattern, at both ends, a rule for what follows one
// request only, and a reply that carries its checksum.
TEST(InstrumentScript, PatternsAtEitherEndTheRequestBeforeAndAChecksum) {
    const Script s = ScriptOf(R"(terminator "*"
on "?" after "N0" reply "VN1.5\r\n"
on "?" after "N1*" reply "AN0.25\r\n"
on "*M" reply "V*12000*01500*25*0000" checksum
on "*ID*" reply "id"
)");
    ASSERT_EQ(s.rules.size(), 4u);
    EXPECT_EQ(s.rules[0].after, "N0");
    EXPECT_FALSE(s.rules[3].after);
    // The sum of the bytes' codes, its low byte in two upper-case digits.
    EXPECT_EQ(s.rules[2].reply, "V*12000*01500*25*00000E");
    // The byte codes of this text add up to 730, and 730 - 512 = 218, which is DA. The rule's
    // reply sums to 1038, and 1038 - 1024 = 14 gives the 0E already appended to it when the script
    // was read.
    EXPECT_EQ(Checksum("s*12000*01500*"), "DA");
    EXPECT_EQ(Checksum(""), "00");
    // 255 + 1 = 256: only the low byte counts, so the sum wraps to zero and keeps both its digits.
    EXPECT_EQ(Checksum("\xff\x01"), "00");

    struct Case {
        const char* request;
        const char* previous;  // none for the first request
        const char* reply;     // none: no rule
    };
    // "N12" satisfies "N1*", while "N" is too short for it and "xN0" is not exactly "N0". There is
    // no catch-all rule here, so a request without a match finds nothing.
    const Case cases[] = {
        {"?", "N0", "VN1.5\r\n"},  {"?", "N12", "AN0.25\r\n"}, {"?", nullptr, nullptr}, {"?", "N", nullptr},
        {"?", "xN0", nullptr},      {"M", nullptr, "V*12000*01500*25*00000E"},   {"DAM", "s", "V*12000*01500*25*00000E"},
        {"MX", nullptr, nullptr},   {"ID", nullptr, "id"},       {"xIDy", "?", "id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.request) + " after " + (c.previous ? c.previous : "nothing"));
        const std::string previous = c.previous ? c.previous : "";
        // No request before is a null pointer, which differs from an empty request before.
        const Rule* rule = s.Find(c.request, c.previous ? &previous : nullptr);
        // Fatal on a mismatch, so that below a found rule also means an expected reply to compare
        // with.
        ASSERT_EQ(rule != nullptr, c.reply != nullptr);
        if (rule) {
            EXPECT_EQ(rule->reply, c.reply);
        }
    }
}

TEST(PtyInstrumentAnswers, TheRequestBeforeChoosesTheReply) {
    PtyInstrument instrument(ScriptOf(R"(terminator "\n"
on "?" after "N0" reply "VN1.5\r\n"
on "?" after "N1" reply "AN0.25\r\n"
)"));
    ASSERT_TRUE(instrument.ok()) << instrument.error();
    SlaveLine line(instrument);
    // Two requests in one write: the instrument has to part them at the terminator and remember
    // the first when it looks up the second.
    line.send("N1\n?\n");
    EXPECT_EQ(line.read(8), "AN0.25\r\n");
    // A query after a query, or first of all, is not answered.
    line.send("?\nN0\n?\n");
    EXPECT_EQ(line.read(7), "VN1.5\r\n");
    // 8 bytes of the first reply and 7 of the second make 15, which leaves no room for an answer
    // to the two queries in between.
    EXPECT_TRUE(instrument.WaitFor([&] { return instrument.SentBytes() == 15; }));
    // A request without an answer is recorded too, and it still counts as the request before the
    // next one.
    EXPECT_EQ(instrument.Requests(), (std::vector<std::string>{"N1", "?", "?", "N0", "?"}));
}

TEST(PtyInstrumentAnswers, EachRuleAsWritten) {
    // No terminator is set, so requests end in the default CR.
    PtyInstrument instrument(ScriptOf(R"(on "A?" reply "1\r\n"
on "LATE?" reply "2\r\n" delay 150
on "SPLIT?" reply "333333\r\n" split 3 gap 20
on "STRAY?" reply "4\r\n" stray 0
on "QUIET?" silent
)"));
    ASSERT_TRUE(instrument.ok()) << instrument.error();
    SlaveLine line(instrument);
    ASSERT_GE(line.fd, 0);

    // What the test read is on the instrument's record once its write is done.
    std::size_t total = 0;
    // The instrument's count runs from its start, so each step adds its reply to the total and
    // waits for an exact match. Without this, the test could read a reply before the record that
    // the checks below look at has it.
    auto settled = [&](std::size_t more) {
        total += more;
        return instrument.WaitFor([&] { return instrument.SentBytes() == total; });
    };
    line.send("A?\r");
    EXPECT_EQ(line.read(3), "1\r\n");
    ASSERT_TRUE(settled(3));

    // Late: the reply goes at least its delay after the request came.
    line.send("LATE?\r");
    EXPECT_EQ(line.read(3), "2\r\n");
    ASSERT_TRUE(settled(3));
    // The last entries on the two records are this reply and this request only because every
    // earlier reply was settled first.
    EXPECT_GE(instrument.Sent().back().at - instrument.Received().back().at, 150ms);

    // Split: pieces of three bytes, each at least the gap after the one before.
    const std::size_t before = instrument.Sent().size();
    line.send("SPLIT?\r");
    EXPECT_EQ(line.read(8), "333333\r\n");
    ASSERT_TRUE(settled(8));
    const auto pieces = instrument.Sent();
    // Eight bytes in threes make 3 + 3 + 2; the cut pays no heed to the line end, which forms the
    // last piece.
    ASSERT_EQ(pieces.size(), before + 3);
    for (std::size_t i = before; i < pieces.size(); ++i) {
        EXPECT_LE(pieces[i].bytes.size(), 3u);
        // The first piece has no piece of this reply before it, so only the second and third are
        // measured.
        if (i > before) {
            EXPECT_GE(pieces[i].at - pieces[i - 1].at, 20ms);
        }
    }

    line.send("STRAY?\r");
    // The literal is in two parts because "\04" would be read as one octal escape instead of a
    // zero and the digit 4.
    EXPECT_EQ(line.read(4), std::string("\0" "4\r\n", 4));

    // Silent, and a request no rule knows: nothing, while the next request is answered.
    line.send("QUIET?\rWHAT?\rA?\r");
    // Had either of the first two requests been answered, those bytes would stand ahead of this
    // reply.
    EXPECT_EQ(line.read(3), "1\r\n");
    EXPECT_EQ(instrument.Requests(), (std::vector<std::string>{"A?", "LATE?", "SPLIT?", "STRAY?", "QUIET?", "WHAT?", "A?"}));
}

TEST(PtyInstrumentAnswers, GarbleAndFloodHoldNoLineEnd) {
    PtyInstrument instrument(ScriptOf(R"(terminator "\n"
on "MEAS?" reply "+1.234567E+00\r\n" garble
on "DUMP?" flood 300000
)"));
    SlaveLine line(instrument);
    line.send("MEAS?\n");
    // 13 characters of noise in place of the number, then the 2 bytes of line end.
    const std::string garbled = line.read(15);
    ASSERT_EQ(garbled.size(), 15u);
    EXPECT_EQ(garbled.substr(13), "\r\n");
    EXPECT_NE(garbled.substr(0, 13), "+1.234567E+00");
    // The noise must hold neither CR nor LF, or a reader would see the line end too early.
    EXPECT_EQ(garbled.substr(0, 13).find_first_of("\r\n"), std::string::npos);

    line.send("DUMP?\n");
    // More than the 65536 bytes of one buffer, so it takes several reads to collect.
    const std::string flood = line.read(300000);
    ASSERT_EQ(flood.size(), 300000u);
    EXPECT_EQ(flood.find_first_of("\r\n"), std::string::npos);
    // A zero has to occur, so that a reader treating the bytes as a zero-terminated text would be
    // caught.
    EXPECT_NE(flood.find('\0'), std::string::npos);
}

TEST(PtyInstrumentAnswers, VanishingHangsTheLineUp) {
    PtyInstrument instrument(ScriptOf(R"(on "BYE" vanish delay 10)"));
    SlaveLine line(instrument);
    line.send("BYE\r");
    // Waits past the rule's delay of 10 ms, so the read below meets a line already hung up.
    ASSERT_TRUE(instrument.WaitFor([&] { return instrument.Vanished(); }));
    bool ended = false;
    EXPECT_EQ(line.read(1, &ended), "");
    EXPECT_TRUE(ended);
    // With its side closed, the instrument has no terminal left to ask and no slave descriptor to
    // give.
    EXPECT_FALSE(instrument.SlaveTermios());
    EXPECT_EQ(instrument.SlaveFd(), -1);
}
