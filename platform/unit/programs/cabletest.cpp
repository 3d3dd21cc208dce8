// "CableTest": checks the circuits a net file lists against the nets of a
// device of the stand.
//   0 the device number, 1 what is measured (0 resistance in ohms, 1
//   insulation in megaohms), 2 the net file (text), 3 the profile (text),
//   4 a coefficient the measured values are multiplied by; 255 checks once,
//   127 stops.
// The net file holds one circuit a line, "A;B;lower;upper" (the bounds a
// measured value must lie within; a missing bound is no bound); a line
// "[name]" starts the circuits of a profile, and with a profile given only
// its circuits are checked. Empty lines and lines from "#" are skipped.
// A circuit the device does not join measures as open: 1e9.
// Results (code: the number of 32-bit words; index: the kind):
//   1 and 2 the A and B names, 16 UTF-16 units each; 0 the measured values;
//   3 1 for a circuit within its bounds, 0 otherwise; 4 and 5 the lower and
//   upper bounds; 6 one word: 1 all circuits within bounds, 0 not, -1 the
//   file or the device was not found.

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "platform/fileio/readfile.h"
#include "platform/unit/program.h"
#include "platform/unit/programs/standdevices.h"

namespace orv::unit {
namespace {

constexpr std::uint64_t kMaxFileBytes = 4u << 20;
constexpr std::size_t kMaxCircuits = 1000;  // 8 words a name: the 8000 words a caller takes
constexpr int kUnitsPerName = 16;
constexpr double kOpen = 1e9;

// UTF-8 to UTF-16 code units (a malformed byte becomes U+FFFD).
std::u16string Utf16(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size() + (extra == 0 ? 1 : 0);
        for (int k = 1; ok && k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            ok = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!ok || cp > 0x10FFFF) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(extra) + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Trimmed(const std::string& s) {
    const auto from = s.find_first_not_of(" \t\r");
    if (from == std::string::npos) return {};
    return s.substr(from, s.find_last_not_of(" \t\r") - from + 1);
}

struct Circuit {
    std::string a, b;
    double lower = -std::numeric_limits<double>::infinity();
    double upper = std::numeric_limits<double>::infinity();
};

class CableTest : public Program {
public:
    int setParameter(Context& ctx, int index, double value) override {
        switch (index) {
        case 0: device_ = value; return kOk;
        case 1: insulation_ = value != 0; return kOk;
        case 4:
            if (!std::isfinite(value)) {
                ctx.fail("the coefficient must be a number");
                return kRefused;
            }
            coefficient_ = value;
            return kOk;
        case 255: Check(ctx); return kOk;
        case 127: return kOk;
        default:
            ctx.fail("cable test parameter " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
    }

    int setText(Context& ctx, int index, const std::string& text) override {
        if (index == 2) file_ = text;
        else if (index == 3) profile_ = text;
        else {
            ctx.fail("cable test text " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
        return kOk;
    }

private:
    void Check(Context& ctx) {
        std::vector<Circuit> circuits;
        std::vector<dataserver::CableNet> nets;
        const bool deviceFound = FindStandDevice([&](dataserver::DriverDevice& d) {
            if (d.driver.config.nets.empty() || d.info.number != device_) return false;
            nets = d.driver.config.nets;
            return true;
        });
        if (!deviceFound || !Read(ctx, circuits)) {
            Emit(ctx, 6, {-1.0f});
            return;
        }
        std::vector<float> measured, verdicts, lower, upper;
        std::vector<float> namesA, namesB;
        bool all = true;
        for (const Circuit& c : circuits) {
            double v = kOpen;
            for (const auto& n : nets)
                if ((n.a == c.a && n.b == c.b) || (n.a == c.b && n.b == c.a)) v = insulation_ ? n.insulation : n.resistance;
            v *= coefficient_;
            const bool within = v >= c.lower && v <= c.upper;
            all = all && within;
            measured.push_back(static_cast<float>(v));
            verdicts.push_back(within ? 1.0f : 0.0f);
            lower.push_back(static_cast<float>(c.lower));
            upper.push_back(static_cast<float>(c.upper));
            AppendName(namesA, c.a);
            AppendName(namesB, c.b);
        }
        Emit(ctx, 1, std::move(namesA));
        Emit(ctx, 2, std::move(namesB));
        Emit(ctx, 0, std::move(measured));
        Emit(ctx, 3, std::move(verdicts));
        Emit(ctx, 4, std::move(lower));
        Emit(ctx, 5, std::move(upper));
        Emit(ctx, 6, {all ? 1.0f : 0.0f});
    }

    bool Read(Context& ctx, std::vector<Circuit>& circuits) {
        std::string text;
        const auto status = fileio::ReadWholeFile(file_, kMaxFileBytes, text);
        if (status != fileio::ReadStatus::Ok) {
            ctx.fail("the net file " + file_ + ": " + fileio::StatusText(status, kMaxFileBytes));
            return false;
        }
        std::istringstream lines(text);
        std::string line, section;
        while (std::getline(lines, line) && circuits.size() < kMaxCircuits) {
            line = Trimmed(line);
            if (line.empty() || line[0] == '#') continue;
            if (line.front() == '[' && line.back() == ']') {
                section = line.substr(1, line.size() - 2);
                continue;
            }
            if (!profile_.empty() && section != profile_) continue;
            std::vector<std::string> fields;
            std::istringstream parts(line);
            for (std::string f; std::getline(parts, f, ';');) fields.push_back(Trimmed(f));
            if (fields.size() < 2 || fields[0].empty() || fields[1].empty()) continue;
            Circuit c{fields[0], fields[1]};
            if (fields.size() > 2 && !fields[2].empty()) c.lower = std::strtod(fields[2].c_str(), nullptr);
            if (fields.size() > 3 && !fields[3].empty()) c.upper = std::strtod(fields[3].c_str(), nullptr);
            circuits.push_back(std::move(c));
        }
        return true;
    }

    // A name as 16 UTF-16 units (cut or padded with zeros), two units a word.
    static void AppendName(std::vector<float>& words, const std::string& name) {
        std::u16string units = Utf16(name);
        units.resize(kUnitsPerName, u'\0');
        for (int i = 0; i < kUnitsPerName; i += 2) {
            const std::uint32_t word = units[static_cast<std::size_t>(i)] |
                                       (static_cast<std::uint32_t>(units[static_cast<std::size_t>(i + 1)]) << 16);
            float f;
            std::memcpy(&f, &word, sizeof f);
            words.push_back(f);
        }
    }

    static void Emit(Context& ctx, int kind, std::vector<float> words) {
        Result r;
        r.code = static_cast<std::int32_t>(words.size());
        r.values = std::move(words);
        r.index = kind;
        r.codeIsCount = true;
        ctx.emitResult(std::move(r));
    }

    double device_ = 0;
    bool insulation_ = false;
    double coefficient_ = 1.0;
    std::string file_, profile_;
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::CableTest, "CableTest")
