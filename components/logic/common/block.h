#pragma once
// CLogicBlock: the common part of every logic, arithmetic and string block.
// It reads arriving values by the value type that travels with them, sends
// results with the block's own identifier as the accompanying text, records
// inputs for pulls, and answers whether a block's inputs are ready.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>

#include "framework/orvbasicole.h"

class CLogicBlock : public COrvBasicOle {
    ORV_DECLARE_DISPATCH_MAP()

public:
    // The library's modal about box (dispatch id -552 of every block).
    void AboutBox();


    // A value as a float, by the value type it came with: an integer output
    // may feed a float input, so an integer is converted, never read as bits;
    // text is parsed.
    static float AsFloat(std::int32_t value, int valueType, const std::string& text = {}) {
        using namespace orv::proto;
        if (isFloatValueType(valueType)) return BitsFloat(value);
        if (isTextValueType(valueType)) return ParseFloat(text).value_or(0.0f);
        return static_cast<float>(value);
    }
    // The same as an integer: floats are truncated toward zero (NaN gives 0).
    static std::int32_t AsInt(std::int32_t value, int valueType, const std::string& text = {}) {
        if (valueType == orv::proto::VALUE_INT) return value;
        return TruncToInt(AsFloat(value, valueType, text));
    }
    // A float truncated toward zero to 32 bits; out-of-range values saturate, NaN gives 0.
    static std::int32_t TruncToInt(float f) {
        if (std::isnan(f)) return 0;
        if (f >= 2147483647.0f) return INT32_MAX;
        if (f <= -2147483648.0f) return INT32_MIN;
        return static_cast<std::int32_t>(f);
    }
    // The leading number of a text, whatever the process locale ("12.5abc" is 12.5).
    static std::optional<float> ParseFloat(const std::string& text) {
        std::size_t i = 0;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i < text.size() && text[i] == '+') ++i;
        float v = 0;
        const auto r = std::from_chars(text.data() + i, text.data() + text.size(), v);
        if (r.ec != std::errc()) return std::nullopt;
        return v;
    }

protected:
    // The creation every block makes in its WM_CREATE handler, in the
    // framework's order. Returns -1 when the control could not be created.
    int CreateBlock(LPARAM createParams, const std::string& stem, bool left, bool right, bool top, bool bottom,
                    int width, int height) {
        if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(createParams), stem) == -1) return -1;
        SetDefaultCaption(stem);
        SetOffsets(left, right, top, bottom);
        SetStandardSize(width, height, 0, 0, true);
        return 0;
    }

    // The persisted properties of a block that has none of its own: the
    // base ones, at version 1.0.
    void ExchangeBaseOnly(CPropExchange* px) {
        ExchangeBaseProperties(px, 0x10000);
        m_basePersist = false;
        SetModifiedFlag();
    }

    void SendFloat(int pinId, float v) { SendValueToLinks(pinId, sHelpString, FloatBits(v), orv::proto::VALUE_FLOAT); }
    void SendInt(int pinId, std::int32_t v) { SendValueToLinks(pinId, sHelpString, v, orv::proto::VALUE_INT); }
    void SendText(int pinId, const std::string& text) { SendValueToLinks(pinId, text, 0, orv::proto::VALUE_TEXT); }

    // Records a value in the pin with that id, for pulls, with the block's identifier.
    void RecordFloat(int pinId, float v) { SetPinValue(pinId - 1, v, sHelpString); }
    void RecordFloat(int pinId, float v, const std::string& text) { SetPinValue(pinId - 1, v, text); }
    void RecordInt(int pinId, std::int32_t v) { SetPinValue(pinId - 1, v, sHelpString); }
    void RecordText(int pinId, const std::string& v) { SetPinValue(pinId - 1, v, sHelpString); }

    const contactPinInfoS* Pin(int pinId) const {
        return pinId > 0 && static_cast<std::size_t>(pinId) <= m_pins.size() ? &m_pins[pinId - 1] : nullptr;
    }
    bool Linked(int pinId) const {
        for (const auto& l : m_links)
            if (l.ownPinId == pinId) return true;
        return false;
    }
    bool Holds(int pinId) const {
        const auto* p = Pin(pinId);
        return p && p->hasValue;
    }
    // Pulls every listed input that is linked and holds nothing.
    void PullEmptyInputs(std::initializer_list<int> pinIds) {
        for (int id : pinIds)
            if (!Holds(id)) PullPin(id - 1);
    }
    // Each listed input holds a value or is not linked at all.
    bool InputsReady(std::initializer_list<int> pinIds) const {
        for (int id : pinIds)
            if (Linked(id) && !Holds(id)) return false;
        return true;
    }
    bool Running() const { return m_run; }

    // The index of text in a list of option names (compared exactly), or -1.
    template <std::size_t N>
    static int OptionIndex(const char* const (&names)[N], const std::string& text) {
        for (std::size_t i = 0; i < N; ++i)
            if (text == names[i]) return static_cast<int>(i);
        return -1;
    }
    // A property put that refuses its value: the caller gets an error and the
    // property keeps what it held.
    [[noreturn]] static void RejectValue(const std::string& what) { throw std::invalid_argument(what); }
};
