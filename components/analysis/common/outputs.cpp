// What the spectrum front-ends share apart from their component base: output
// names, results paths and their chooser, frequency-range choices and the
// buffers the host lends.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "components/analysis/common/analysisfrontend.h"
#include "framework/orvpath.h"

using namespace orv::proto;

namespace orv::analysis {

std::vector<std::string> OutputNames(const std::string& help) {
    std::vector<std::string> names;
    if (help.empty()) return names;
    // The added ";" closes the last piece, so the loop needs no special case after it. "A;;B"
    // becomes "A;;B;" and yields "A" and "B".
    const std::string text = help + ";";
    std::size_t from = 0;
    for (std::size_t at = text.find(';'); at != std::string::npos; from = at + 1, at = text.find(';', from))
        if (at > from) names.push_back(text.substr(from, at - from));
    return names;
}

std::string OutputName(const std::vector<std::string>& names, const std::string& help, std::size_t n) {
    return n >= 1 && n <= names.size() ? names[n - 1] : help;
}

std::string MakeResultsPath(const std::string& name) {
    // Empty is passed through so that TakeWrite can tell that a name still has to be chosen.
    if (name.empty()) return name;
    return MakeAbsolutePathWithExtension(name, ".dtu");
}

namespace {
// One chooser is shared by all components; being a function-local static, it is built on first
// use.
ResultsFileChooser& chooser() {
    static ResultsFileChooser c;
    return c;
}
}  // namespace

void SetResultsFileChooser(ResultsFileChooser c) { chooser() = std::move(c); }

std::string ChooseResultsFile(const std::string& defaultName, COrvBasicOle& owner) {
    if (chooser()) return chooser()(defaultName, owner);
    return ResultsFileDialog(defaultName, owner);
}

std::array<std::string, 5> RangeChoices(double rate, double first) {
    std::array<std::string, 5> out;
    // A rate of 48000 with first 0.5 gives "24000.000", "2400.000", "240.000", "24.000" and
    // "2.400".
    double f = rate * first;
    for (auto& text : out) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.3f", f);
        text = buffer;
        f /= 10.0;
    }
    return out;
}

void LentBuffers::Acquire(COrvBasicOle& component, std::size_t count, std::int32_t capacity) {
    capacity_ = capacity;
    buffers_.assign(count, {});
    for (auto& b : buffers_) {
        orv::com::IntPtr address{};
        component.fire(EV_AllocSharedFloatBuffer, static_cast<std::int32_t>(component.m_ownWindow), true, capacity,
                       &b.number, &address);
        b.address = orv::com::fromIntPtr<float>(address);
        // Without an address the number is reset, so Number() reports 0 for a buffer that was not
        // lent.
        if (!b.address) b.number = 0;
    }
}

std::int32_t LentBuffers::Push(COrvBasicOle& component, std::size_t i, int pinId, const std::string& text,
                               std::span<const float> values) {
    float* to = Address(i);
    if (!to) return -1;
    // Values beyond the capacity are cut off: 1500 values into a buffer of 1024 push 1024. A
    // negative capacity counts as 0.
    const std::size_t n = std::min(values.size(), static_cast<std::size_t>(std::max(capacity_, 0)));
    // An empty span may have a null data pointer, so the copy is skipped; the push still goes out
    // with a count of 0.
    if (n) std::memcpy(to, values.data(), n * sizeof(float));
    const auto count = static_cast<std::int32_t>(n);
    component.SendArrayToLinks(pinId, text, to, count, VALUE_FLOAT_ARRAY);
    return count;
}

}  // namespace orv::analysis
