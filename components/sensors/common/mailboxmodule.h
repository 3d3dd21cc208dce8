#pragma once
// The output modules driven through the command mailbox alone (the relay
// module S5, the synchronous generator S7): the module is found in the
// module table by its 64-bit serial number (the properties SerialNumH and
// SerialNumL), and every change of a parameter goes to the module as one
// command holding the block from the lowest changed parameter to the last.
// The first period the module is found it gets the whole block. A command
// that finds the mailbox full stays unsent and goes out the next period.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "components/sensors/common/frame.h"

namespace orv::sensors {

class CMailboxModule : public CSensorModule {
    ORV_DECLARE_MEMBERS()

public:
    static constexpr int kMaxParameters = 9;
    // From this version on the module's serial number is kept with the project.
    static constexpr std::uint32_t kSerialKept = 0x10001;

    // Parameters as 32-bit words (a float by its bits), with their initial values.
    CMailboxModule(const orv::kit::Shape& shape, int baseRegister, std::span<const std::int32_t> initial);
    ~CMailboxModule() override;

    // SerialNumH and SerialNumL, kept from kSerialKept on.
    void ExchangeSerial(CPropExchange* px);

    std::int32_t GetSerialHigh() { return serialHigh_; }
    void SetSerialHigh(std::int32_t v);
    std::int32_t GetSerialLow() { return serialLow_; }
    void SetSerialLow(std::int32_t v);

protected:
    std::vector<WorkerSpec> Workers() override;

    std::int32_t Word(int p) const { return requested_[std::size_t(p)]; }
    // Stores a requested value and marks the control modified.
    void SetWord(int p, std::int32_t word);
    float Float(int p) const { return BitsFloat(Word(p)); }
    void SetFloat(int p, float v) { SetWord(p, FloatBits(v)); }

    // The parameters' accessors, by position.
    template <int P>
    float GetF() { return Float(P); }
    template <int P>
    void SetF(float v) { SetFloat(P, v); }

private:
    void Step(Stopper& stop);

    const int base_;
    const int count_;
    std::array<std::atomic<std::int32_t>, kMaxParameters> requested_{};
    std::array<std::int32_t, kMaxParameters> applied_{};  // the worker's
    bool present_ = false;                                 // the worker's
    std::atomic<std::int32_t> serialHigh_{0}, serialLow_{0};
};

}  // namespace orv::sensors
