// "RelayCommutation": switches the sixteen relays of a relay block.
//   0 the block's device number; 1 every relay on; 2 every relay off;
//   3 the combination (bit i: relay i + 1 on); 10 + n relay n off, 29 + n
//   relay n on (n from 1 to 16). No results.

#include <map>
#include <mutex>

#include "platform/unit/program.h"
#include "platform/unit/programs/relays.h"

namespace orv::unit {
namespace {

struct Blocks {
    std::mutex mutex;
    std::map<int, std::array<bool, kRelaysPerBlock>> relays;
};

Blocks& blocks() {
    static Blocks* b = new Blocks;  // outlives the programs that switch it
    return *b;
}

class RelayCommutation : public Program {
public:
    int setParameter(Context& ctx, int index, double value) override {
        if (index == 0) {
            if (!(value >= 0) || value > 1e6) {
                ctx.fail("the relay block's device number must lie between 0 and 1000000");
                return kRefused;
            }
            device_ = static_cast<int>(value);
            return kOk;
        }
        std::lock_guard lock(blocks().mutex);
        auto& relays = blocks().relays[device_];
        if (index == 1 || index == 2) {
            relays.fill(index == 1);
        } else if (index == 3) {
            if (!(value >= 0) || value > 0xFFFF) {
                ctx.fail("a relay combination lies between 0 and 65535");
                return kRefused;
            }
            const auto bits = static_cast<unsigned>(value);
            for (int i = 0; i < kRelaysPerBlock; ++i) relays[static_cast<std::size_t>(i)] = (bits >> i) & 1u;
        } else if (index >= 10 && index < 10 + kRelaysPerBlock) {
            relays[static_cast<std::size_t>(index - 10)] = false;
        } else if (index >= 30 && index < 30 + kRelaysPerBlock) {
            relays[static_cast<std::size_t>(index - 30)] = true;
        } else {
            ctx.fail("relay parameter " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
        return kOk;
    }

private:
    int device_ = 0;
};

}  // namespace

std::array<bool, kRelaysPerBlock> RelayStates(int device) {
    std::lock_guard lock(blocks().mutex);
    const auto it = blocks().relays.find(device);
    return it == blocks().relays.end() ? std::array<bool, kRelaysPerBlock>{} : it->second;
}

void ResetRelayStates() {
    std::lock_guard lock(blocks().mutex);
    blocks().relays.clear();
}

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::RelayCommutation, "RelayCommutation")
