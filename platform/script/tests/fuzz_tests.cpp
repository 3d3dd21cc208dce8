// Fuzz-style test: many generated and mutated texts through AddCode and Run.
// Nothing may crash or throw anything but a script error; the same seed gives
// the same texts on every run.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/script/script_control.h"
#include "platform/script/tests/fuzz_corpus.h"
#include "platform/script/tests/test_objects.h"

namespace orv::script {
namespace {

using testing::ScriptedPrompt;
using testing::TestObject;

struct Rng {
    std::uint64_t s;
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<std::uint32_t>(s >> 11);
    }
    std::size_t below(std::size_t n) { return n ? next() % n : 0; }
};

std::string tokenSoup(Rng& r) {
    std::string s;
    const std::size_t n = 1 + r.below(60);
    constexpr std::size_t words = sizeof(fuzzing::kWords) / sizeof(fuzzing::kWords[0]);
    for (std::size_t i = 0; i < n; ++i) {
        s += fuzzing::kWords[r.below(words)];
        s += r.below(4) ? " " : "";
    }
    return s;
}

std::string mutate(Rng& r) {
    constexpr std::size_t programs = sizeof(fuzzing::kCorpus) / sizeof(fuzzing::kCorpus[0]);
    constexpr std::size_t words = sizeof(fuzzing::kWords) / sizeof(fuzzing::kWords[0]);
    std::string s = fuzzing::kCorpus[r.below(programs)];
    const std::size_t edits = 1 + r.below(4);
    for (std::size_t k = 0; k < edits && !s.empty(); ++k) {
        const std::size_t at = r.below(s.size());
        switch (r.below(5)) {
        case 0: s.erase(at, 1 + r.below(12)); break;
        case 1: s.insert(at, fuzzing::kWords[r.below(words)]); break;
        case 2: s[at] = static_cast<char>(r.below(256)); break;
        case 3: {
            const std::size_t len = 1 + r.below(40);
            s.insert(at, s.substr(r.below(s.size()), len));
            break;
        }
        default: {
            const std::size_t nl = s.find('\n', at);
            if (nl != std::string::npos) s.erase(at, nl - at);
        }
        }
    }
    return s;
}

// Feeds one text through a fresh control; fails the test on anything but a ScriptError.
void feed(const std::string& text) {
    ScriptedPrompt prompt;
    auto obj = std::make_shared<TestObject>();
    obj->property("Value");
    obj->add("Log", [](unsigned, std::span<Variant>) { return Variant(); });
    obj->add("Bump", [](unsigned, std::span<Variant> a) {
        if (!a.empty()) a[0] = Variant(1);
        return Variant();
    }, {{VarType::Variant, true}});
    ScriptControl sc;
    sc.setTimeout(30);
    sc.setPromptService(&prompt);
    try {
        sc.addObject("Obj", obj);
        sc.addCode(text);
    } catch (const ScriptError&) {
    } catch (const std::exception& e) {
        ADD_FAILURE() << "addCode threw " << e.what() << " for:\n" << text;
        return;
    }
    for (const char* name : {"Main", "F", "A", "Initialization"}) {
        for (int argc = 0; argc <= 2; ++argc) {
            std::vector<Variant> args;
            for (int i = 0; i < argc; ++i) args.push_back(i ? Variant("s") : Variant(3));
            try {
                sc.run(name, args);
            } catch (const ScriptError&) {
            } catch (const std::exception& e) {
                ADD_FAILURE() << "run threw " << e.what() << " for:\n" << text;
                return;
            }
        }
    }
}

TEST(Fuzz, CorpusRunsCleanly) {
    for (const char* program : fuzzing::kCorpus) feed(program);
}

TEST(Fuzz, GeneratedAndMutatedTextsNeverCrash) {
    Rng r{0x9E3779B97F4A7C15ull};
    for (int i = 0; i < 4000; ++i) feed(i % 3 == 0 ? tokenSoup(r) : mutate(r));
}

TEST(Fuzz, DeepNestingIsRefusedNotCrashing) {
    const std::vector<std::string> texts = {
        std::string(100000, '('),
        "x = " + std::string(5000, '(') + "1" + std::string(5000, ')'),
        "x = " + std::string(20000, '-') + "1",
        [] {
            std::string s = "x = 1";
            for (int i = 0; i < 5000; ++i) s += " + 1";
            return s;
        }(),
        [] {
            std::string s = "x = ";
            for (int i = 0; i < 3000; ++i) s += "Not ";
            return s + "1";
        }(),
        [] {
            std::string s;
            for (int i = 0; i < 3000; ++i) s += "If x Then\n";
            return s;
        }(),
        "Function F(n)\n F = F(n + 1) + 1\nEnd Function\nSub Main()\n x = F(1)\nEnd Sub\n",
        "Sub Main()\n Main\nEnd Sub\n",
        "Sub Main()\n s = \"ab\"\n Do\n  s = s & s\n Loop\nEnd Sub\n",
        "Sub Main()\n ReDim a(2000000000)\nEnd Sub\n",
        "Sub Main()\n a = Array()\n For i = 1 To 200000\n  a = Array(a)\n Next\n b = a\n a = Empty\nEnd Sub\n",
        "Sub Main()\n x = CDate(\"1e300\") & Round(1e300, 10) & FormatNumber(1e300, 255)\nEnd Sub\n",
        "Sub Main()\n ReDim a(5000, 5000)\nEnd Sub\n",
        "Sub Main()\n x = String(2000000000, \"x\")\nEnd Sub\n",
        "Sub Main()\n x = Space(-1)\nEnd Sub\n",
        std::string("Sub Main()\n x = \"a") + std::string(1, '\0') + "b\"\nEnd Sub\n",
    };
    for (const auto& t : texts) feed(t);
}

}  // namespace
}  // namespace orv::script
