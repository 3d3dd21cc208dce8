// "BRT": the BRT unit's self-test (unitsim.h: port, working mode, the
// parameter under test and the mode at 0 to 3) and its bytes:
//   4 the byte number (0 to 255).
// Every second, after the level (index 0) and, in test mode, the memory
// tests of D5, D8 and D12 (index 1: ROM and RAM of each), index 2 with the
// byte of that number (one value, 0 to 255).

#include <cstdint>
#include <vector>

#include "platform/unit/programs/installationunits.h"
#include "platform/unit/programs/unitsim.h"

namespace orv::unit {
namespace {

constexpr std::size_t kBytes = 256;

std::vector<std::uint8_t> OwnBytes() {
    std::vector<std::uint8_t> bytes(kBytes);
    for (std::size_t i = 0; i < kBytes; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
}

sim::SelfTestUnit::Unit& brt() {
    static sim::SelfTestUnit::Unit unit;
    return unit;
}
sim::Shared<std::vector<std::uint8_t>>& bytes() {
    static sim::Shared<std::vector<std::uint8_t>> b{OwnBytes()};
    return b;
}

class Brt : public sim::SelfTestUnit {
public:
    Brt() : SelfTestUnit("BRT", brt()) {}

protected:
    int setOwn(Context& ctx, int index, double value) override {
        if (index != 4) return SelfTestUnit::setOwn(ctx, index, value);
        return sim::WholeSetting(ctx, name(), "the byte number", value, 0, static_cast<int>(kBytes) - 1, byte_);
    }
    void reportOwn(Context& ctx) override {
        const std::vector<std::uint8_t> b = bytes().get();
        const auto at = static_cast<std::size_t>(byte_);
        sim::Report(ctx, 2, {at < b.size() ? static_cast<float>(b[at]) : 0.0f});
    }

private:
    int byte_ = 0;
};

}  // namespace

void SetBrtControlLevels(std::vector<float> levels) { brt().levels.set(std::move(levels)); }
void SetBrtMemoryTests(std::vector<float> results) { brt().memory.set(sim::MemoryTestsOr(std::move(results))); }
void SetBrtBytes(std::vector<std::uint8_t> b) { bytes().set(b.empty() ? OwnBytes() : std::move(b)); }

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::Brt, "BRT")
