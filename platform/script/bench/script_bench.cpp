// Speed of the script engine: a loop of arithmetic and a call into a bound
// object, 1,000,000 iterations. Prints the time per iteration and, when
// python3 is on the PATH, the same loop in python3 and the ratio of the two.
// Then the time to add a program of 10,000 lines (goal: under 20 ms); the time
// to add 1,000 and 2,000 procedures in one text (goal: the second at most 2.2
// times the first); and the time to add 30,000 and 60,000 empty Subs (one
// text, and one text each), whose ratio also holds what the machine's caches
// and page faults add to texts of that size.

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/script/script_control.h"

using namespace orv::script;

namespace {

constexpr int kIterations = 1000000;

class Accumulator : public HostObject {
public:
    double total = 0;
    std::optional<MemberInfo> findMember(std::string_view name) override {
        if (asciiLower(name) == "add") return MemberInfo{1, {{VarType::Double, false}}};
        return std::nullopt;
    }
    Variant invoke(int, unsigned, std::span<Variant> args) override {
        total += args[0].doubleValue();
        return {};
    }
};

const char* kScript =
    "Function Loop1(n)\n"
    "  Dim i, x\n"
    "  x = 0\n"
    "  For i = 1 To n\n"
    "    x = (x + i * 3) Mod 1000\n"
    "    Obj.Add x\n"
    "  Next\n"
    "  Loop1 = x\n"
    "End Function\n";

const char* kPython =
    "import time\n"
    "class Obj:\n"
    "    def __init__(self):\n"
    "        self.total = 0.0\n"
    "    def add(self, v):\n"
    "        self.total += float(v)\n"
    "obj = Obj()\n"
    "def loop1(n):\n"
    "    x = 0\n"
    "    for i in range(1, n + 1):\n"
    "        x = (x + i * 3) % 1000\n"
    "        obj.add(x)\n"
    "    return x\n"
    "best = None\n"
    "for _ in range(3):\n"
    "    t = time.perf_counter()\n"
    "    loop1(1000000)\n"
    "    dt = time.perf_counter() - t\n"
    "    best = dt if best is None or dt < best else best\n"
    "print(best)\n";

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string p = path;
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        const std::string candidate = p.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Seconds python3 needs for the same loop (best of three), or nullopt.
std::optional<double> pythonSeconds() {
    if (!onPath("python3")) return std::nullopt;
    char file[] = "/tmp/corvane_script_benchXXXXXX";
    const int fd = mkstemp(file);
    if (fd < 0) return std::nullopt;
    if (write(fd, kPython, std::char_traits<char>::length(kPython)) < 0) {
        close(fd);
        unlink(file);
        return std::nullopt;
    }
    close(fd);
    const std::string command = std::string("python3 ") + file;
    FILE* out = popen(command.c_str(), "r");
    std::optional<double> result;
    if (out) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, out)) {
            double d;
            if (parseNumber(std::string(line, std::char_traits<char>::length(line) - (line[0] ? 1 : 0)), d)) result = d;
        }
        pclose(out);
    }
    unlink(file);
    return result;
}

// A program of `lines` lines as engineers write them: procedures with
// declarations, loops, conditions, Select Case, calls and text building.
std::string program(int lines) {
    std::string s = "Option Explicit\nDim total, names(10)\nConst Limit = 100\n";
    int n = 3;
    for (int p = 0; n < lines; ++p) {
        const std::string id = std::to_string(p);
        s += "' procedure " + id + ": sums and labels\n"
             "Function Work" + id + "(a, ByVal b)\n"
             "  Dim i, x, text\n"
             "  x = 0: text = \"\"\n"
             "  For i = 1 To Limit Step 2\n"
             "    x = (x + i * 3 - b \\ 2) Mod 1000 + a ^ 2 / (i + 1)\n"
             "    If x > 500 And Not (b = 0) Then\n"
             "      text = text & \"big \" & CStr(x)\n"
             "    ElseIf x < 10 Or b <> 3 Then\n"
             "      text = Left(text, 10) & Mid(\"abcdef\", 2, 3)\n"
             "    Else\n"
             "      x = x - 1\n"
             "    End If\n"
             "  Next\n"
             "  Select Case b\n"
             "    Case 1, 2: x = x + 1\n"
             "    Case 3 To 5: x = x * 2\n"
             "    Case Else: x = UBound(names) + Len(text)\n"
             "  End Select\n"
             "  Do While x > 1000\n"
             "    x = x / 2\n"
             "  Loop\n"
             "  total = total + x\n"
             "  Work" + id + " = Round(x, 2) & \";\" & text\n"
             "End Function\n";
        n += 25;
    }
    return s;
}

double secondsToAdd(const std::vector<std::string>& texts) {
    ScriptControl sc;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& t : texts) sc.addCode(t);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class F>
double best(int rounds, F f) {
    double b = 1e30;
    for (int i = 0; i < rounds; ++i) b = std::min(b, f());
    return b;
}

void parseBench() {
    const std::string text = program(10000);
    const double parse = best(5, [&] { return secondsToAdd({text}); });
    std::printf("adding a program of 10,000 lines: %.1f ms (best of 5; goal: under 20 ms)\n", parse * 1e3);

    auto subs = [](int count, bool oneText) {
        std::vector<std::string> texts;
        std::string all;
        for (int i = 0; i < count; ++i) {
            const std::string sub = "Sub S" + std::to_string(i) + "()\nEnd Sub\n";
            if (oneText) all += sub;
            else texts.push_back(sub);
        }
        if (oneText) texts.push_back(all);
        return texts;
    };
    {
        // Procedures as written: parameters, locals and a body each.
        auto procedures = [](int count) {
            std::string text;
            for (int i = 0; i < count; ++i) {
                const std::string id = std::to_string(i);
                text += "Function F" + id + "(a, b)\n  Dim x\n  x = a * " + id + " + b\n  F" + id + " = x\nEnd Function\n";
            }
            return std::vector<std::string>{text};
        };
        const auto one = procedures(1000), two = procedures(2000);
        const double t1 = best(20, [&] { return secondsToAdd(one); });
        const double t2 = best(20, [&] { return secondsToAdd(two); });
        std::printf("adding 1,000 / 2,000 procedures in one text: %.2f / %.2f ms, ratio %.2f (goal: at most 2.2)\n",
                    t1 * 1e3, t2 * 1e3, t2 / t1);
    }
    // Both sizes measured warm: the allocator keeps what it frees, so that large
    // blocks are not fresh pages for one size and reused ones for the other.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    for (bool oneText : {true, false}) {
        const auto half = subs(30000, oneText), full = subs(60000, oneText);
        const double t30 = best(3, [&] { return secondsToAdd(half); });
        const double t60 = best(3, [&] { return secondsToAdd(full); });
        std::printf("adding 30,000 / 60,000 empty Subs %s: %.1f / %.1f ms, ratio %.2f (linear: about 2)\n",
                    oneText ? "in one text" : "one text each", t30 * 1e3, t60 * 1e3, t60 / t30);
    }
}

}  // namespace

int main() {
    auto acc = std::make_shared<Accumulator>();
    ScriptControl sc;
    sc.setTimeout(600000);
    sc.addObject("Obj", acc);
    sc.addCode(kScript);
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        sc.run("Loop1", {Variant(kIterations)});
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s < best) best = s;
    }
    std::printf("script engine: %.1f ns per iteration (%d iterations, best of 3)\n", best * 1e9 / kIterations, kIterations);
    if (auto py = pythonSeconds()) {
        std::printf("python3:       %.1f ns per iteration\n", *py * 1e9 / kIterations);
        std::printf("ratio engine/python3: %.2f (goal: at most 5)\n", best / *py);
    } else {
        std::printf("python3 not found: no comparison\n");
    }
    parseBench();
    return 0;
}
