#pragma once
// The array makers: single values arriving on the maker's own input (pin 1)
// are collected into an array that leaves on its output (pin 2) after every
// value, from the host's shared storage (floats, or strings for the text
// maker).
//
// Automatic mode collects up to 500000 values (then the oldest gives way);
// fixed mode keeps a window of the last ArraySize values, filled at its start
// with the maker's fill element. A pulse of 1 on the reset pin resets; a float
// on the size pin sets ArraySize (truncated). ArrayAutoSize and ArraySize
// reset whenever set. A member routes its own input, kMakerReset and
// kMakerSize to its handlers (OnReset, OnSize) in its member list.
//
// Elements: 32-bit floats (number maker), seconds since 1970 as 32-bit
// integers in the float slots (date maker), strings (text maker).

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/orvbasicole.h"
#include "framework/sharedbuffers.h"

namespace arrays {

// The pins every maker has beside its own input: the array, the reset and the size.
constexpr orv::kit::Pin MakerOutput(std::string_view comment) {
    return {.id = 2, .name = "{ Y }", .comment = comment, .multiLink = true, .hostMark = true};
}
inline constexpr orv::kit::In<std::int32_t> kMakerReset{
    {.id = 3, .name = "Сброс", .comment = "Сброс массива", .y = 0.5f, .multiLink = true}};
inline constexpr orv::kit::In<float> kMakerSize{{.id = 4, .name = "Размер", .comment = "Размер массива", .y = 0.75f}};

// The seconds since 1970 of the settable clock, saturated to 32 bits.
std::int32_t NowSeconds32();

// E: float, std::int32_t or std::string.
template <class E>
class CArrayMaker : public COrvBasicOle {
public:
    static constexpr bool kText = std::is_same_v<E, std::string>;
    static constexpr std::int32_t kMax = orv::proto::kMaxArrayCount;
    // The array output: floats, or strings for the text maker.
    using Output = orv::kit::Out<std::conditional_t<kText, orv::kit::Strings, orv::kit::Floats>>;

    // output lives as long as the component (a constant of the member's library).
    CArrayMaker(const orv::kit::Shape& shape, const Output& output) : COrvBasicOle(shape), output_(output) {}

    int OnCreateBlock() override {
        shared_.Acquire(*this);
        return 0;
    }

    // A pulse of 1 on the reset pin; any other value is ignored.
    void OnReset(std::int32_t v) {
        if (v == 1) Reset(true);
    }
    // A float on the size pin, truncated toward zero; values of another type are ignored.
    void OnSize(float v, const orv::kit::Arrival& a) {
        if (a.valueType == orv::proto::VALUE_FLOAT) SetArraySize(TruncToInt(v));
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        if (wParam) ClearShared();
        if (wParam && ForgetsWindowOnRun()) window_ = {};
        count_ = 0;
        return 0;
    }

    // Dispatch members.
    void ClearArray() { Reset(false); }
    orv::com::VariantBool GetArrayAutoSize() { return orv::com::toVariantBool(auto_); }
    void SetArrayAutoSize(orv::com::VariantBool v) {
        auto_ = orv::com::fromVariantBool(v);
        Reset(false);
        SetModifiedFlag();
    }
    std::int32_t GetArraySize() { return auto_ ? count_ : fixed_; }
    // The size pin sets it too: the clamp is the setter's, as well as the row's limits after a load.
    void SetArraySize(std::int32_t v) {
        fixed_ = std::clamp(v, 1, kMax);
        Reset(false);
        SetModifiedFlag();
    }

    // The element count of what is sent: the collected count in automatic
    // mode, the fixed length in fixed mode.
    std::int32_t SentCount() const { return auto_ ? count_ : fixed_; }

protected:
    // What a new fixed window is filled with.
    virtual E Fill() { return E{}; }
    // The date maker starts a fresh window at every run.
    virtual bool ForgetsWindowOnRun() const { return false; }

    void Add(E element) {
        if (auto_) {
            if (count_ >= kMax) {
                ShiftDown(kMax);
                count_ = kMax - 1;
            }
            Write(count_, std::move(element));
            ++count_;
            SendShared(count_);
            return;
        }
        if (static_cast<std::int32_t>(window_.size()) < fixed_) window_.assign(static_cast<std::size_t>(fixed_), Fill());
        if (!window_.empty()) {
            std::move(window_.begin() + 1, window_.end(), window_.begin());
            window_.back() = std::move(element);
        }
        CopyWindow();
        SendShared(static_cast<std::int32_t>(window_.size()));
    }

    void Reset(bool send) {
        ClearShared();
        window_ = {};
        count_ = 0;
        if (send && SendsEmptyOnReset() && auto_) SendShared(0);
    }
    virtual bool SendsEmptyOnReset() const { return false; }

    void SendShared(std::int32_t count) {
        const auto n = static_cast<std::size_t>(std::max(count, 0));
        if constexpr (kText)
            Send(output_, orv::kit::Strings(shared_.Slots(0), n));
        else
            Send(output_, orv::kit::Floats(shared_.Data(), n));
    }
    // Slots of the float storage (for the number maker's index methods).
    float* Floats() {
        if constexpr (kText)
            return nullptr;
        else
            return shared_.Data();
    }

    bool auto_ = true;
    std::int32_t fixed_ = 1;
    std::int32_t count_ = 0;
    std::vector<E> window_;

private:
    const Output& output_;

    void Write(std::int32_t slot, E element) {
        if constexpr (kText)
            shared_.Slots(static_cast<std::size_t>(slot) + 1)[slot] = std::move(element);
        else
            std::memcpy(shared_.Data() + slot, &element, sizeof(float));
    }
    // Drops the first of n slots, the rest moving down by one.
    void ShiftDown(std::int32_t n) {
        if constexpr (kText) {
            std::string* s = shared_.Slots(static_cast<std::size_t>(n));
            std::move(s + 1, s + n, s);
            s[n - 1].clear();
        } else {
            float* f = shared_.Data();
            std::memmove(f, f + 1, sizeof(float) * static_cast<std::size_t>(n - 1));
        }
    }
    void CopyWindow() {
        if constexpr (kText) {
            std::string* s = shared_.Slots(window_.size());
            std::copy(window_.begin(), window_.end(), s);
        } else {
            std::memcpy(shared_.Data(), window_.data(), sizeof(float) * window_.size());
        }
    }
    void ClearShared() {
        if constexpr (kText)
            shared_.Clear();
        else if (float* f = shared_.Data())  // none before the window exists
            std::memset(f, 0, sizeof(float) * static_cast<std::size_t>(kMax));
    }

    std::conditional_t<kText, SharedStrings, SharedFloats> shared_;
};

}  // namespace arrays
