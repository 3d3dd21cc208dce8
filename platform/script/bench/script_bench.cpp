// Speed of the script engine: a loop of arithmetic and a call into a bound
// object, 1,000,000 iterations. Prints the time per iteration and, when
// python3 is on the PATH, the same loop in python3 and the ratio of the two.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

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
    return 0;
}
