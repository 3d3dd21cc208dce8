#pragma once
// COrvBasicOlePlayback: the current base as the playback generator and the
// current-level meter carry it, with the operations their libraries add:
// senders for the 64-bit and double-precision inputs of linked peers (objects
// go through the base's sender), the double form of SetPinValue, the
// conversions between OPC quality and value types, the host's shared string
// array and the generator's parameter-change request. Towards the host and
// its peers a component on it behaves exactly as one on the current base.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/orvbasicole.h"
#include "framework/unit.h"

class COrvBasicOlePlayback : public COrvBasicOle {
public:
    // OPC Data Access quality codes.
    static constexpr std::uint32_t kQualityBad = 0;
    static constexpr std::uint32_t kQualityUncertain = 64;
    static constexpr std::uint32_t kQualityGood = 192;

    // Each sends one value to every live link of the pin (no watch echo):
    // RefreshData3 (247) with the 64-bit value whole and the count capped at
    // 500000, RefreshData5 (253) with the double. Objects go out through the
    // base's SendDispatchToLinks.
    void SendInt64ToLinks(int pinId, const std::string& text, std::int64_t value, std::int32_t count, int valueType);
    void SendDoubleToLinks(int pinId, const std::string& text, double value, int valueType);

    using COrvBasicOle::SetPinValue;
    // Holds the double and its text on the pin at the index (from 0); nothing
    // outside the pin list. Pulls do not resend it.
    void SetPinValue(int pinIndex, double value, const std::string& accompanyingText);

    // "UNCERTAIN" 64, "GOOD" 192, anything else 0 (names exact, upper case).
    static std::uint32_t QualityCodeFromText(const std::string& quality);
    // "UNCERTAIN" 8, "GOOD" 1, anything else 7.
    static std::int32_t ValueTypeFromQualityText(const std::string& quality);
    // 64 gives 8, 192 gives 1, any other code (substatus or limit bits too) 7.
    static std::int32_t ValueTypeFromQualityCode(std::uint32_t code);

    // Asks the host for the shared array of 500000 strings (event
    // AllocSharedStringArray); both members stay 0 when it gives none.
    void AllocSharedStrings();
    // Empties every string of the shared array; nothing without one.
    void ClearSharedStrings();

    // Fires ChangeGenParam (target window, parameter code, value, text).
    void RequestChangeGenParam(std::int32_t targetWindow, std::int32_t code, float value, const std::string& text);

private:
    template <class MakeArgs>
    void SendToLinks(int pinId, orv::com::DispId id, MakeArgs makeArgs);

    std::vector<int> m_extraSendDepth;  // pushes in progress, by pin id
};

// The Unit control wrapper as the playback generator calls it: the program
// and parent in one call, the class and enabled state given to the creation,
// and a parameter buffer whose pause after the call is the caller's choice.
class CUnitPlayback : public CUnit {
public:
    void SetProgram(const std::string& programName, orv::win::Window* parent);
    // Only the Unit control's class is made; false for any other.
    bool CreateUnitControl(const std::string& clsid, bool enabled);
    // Dispatch 23 with an 8-bit text; waits 150 ms afterwards only when pause
    // is set (also when there is no control).
    std::int32_t SetParameterBuffer(std::int32_t index, const char* buffer, bool pause);
    using CUnit::CreateUnitControl;
    using CUnit::SetParameterBuffer;
};
