#pragma once
// The Unit control: runs one named processing program (program.h) for its
// owner, a component or the host, which configures it with numbered
// parameters and fetches its results. It lives in its own library (libUnit.so)
// under the CLSID below; its ProgID is this system's own choice.
//
// Members by dispatch id (all answer an I4: 0, or a negative code with the
// reason kept as the last error):
//   7  StartProgram(BSTR name)           makes the named program (a running one
//                                        is stopped first); an unknown name fails
//   1  StopProgram()
//   8  SetParameter(I4 index, R8 value)
//   28 SetParameterText(I4 index, BSTR text, R8 unused)
//   23 SetParameterBuffer(I4 index, BSTR bytes)
//   12 SetRunMode(I2 mode)
//   5  GetResult(I4* code, values, I4* index [, I4 capacity])
//        values is a float by reference, a float array by reference or an
//        address (VT_INT_PTR); at most capacity floats are written there (1
//        when the capacity is left out; a float array grows to what it gets).
//        Answers the number of floats written; index -1 when nothing is new.
// Event 1 (I4 the result's index) is posted to the control's own thread for
// every result a program emits. For tests: 900 CallLog (BSTR, one call a line),
// 901 ClearCallLog(), 902 LastError (BSTR).

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/guid.h"
#include "platform/ole/olecontrol.h"
#include "platform/unit/program.h"

namespace orv::dataserver {
class Session;
}

namespace orv::unit {

inline constexpr const char* kUnitClsidText = "{81485D29-20E5-4356-8061-A3552FE20ADC}";
inline constexpr com::Guid kUnitClsid{0x81485D29, 0x20E5, 0x4356, {0x80, 0x61, 0xA3, 0x55, 0x2F, 0xE2, 0x0A, 0xDC}};
inline constexpr const char* kUnitProgId = "ORVUNIT.UnitCtrl.1";

// Dispatch ids.
inline constexpr com::DispId DISPID_StopProgram = 1;
inline constexpr com::DispId DISPID_GetResult = 5;
inline constexpr com::DispId DISPID_StartProgram = 7;
inline constexpr com::DispId DISPID_SetParameter = 8;
inline constexpr com::DispId DISPID_SetRunMode = 12;
inline constexpr com::DispId DISPID_SetParameterBuffer = 23;
inline constexpr com::DispId DISPID_SetParameterText = 28;
inline constexpr com::DispId DISPID_CallLog = 900;
inline constexpr com::DispId DISPID_ClearCallLog = 901;
inline constexpr com::DispId DISPID_LastError = 902;
inline constexpr com::DispId EVENT_ResultReady = 1;

// Results kept for the owner at most; older ones are dropped first.
inline constexpr std::size_t kMaxPendingResults = 4096;

class UnitControl : public COleControl {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()
    ORV_DECLARE_EVENT_MAP()

public:
    UnitControl();
    ~UnitControl() override;

    com::HRESULT invoke(com::DispId id, std::uint16_t kind, std::span<const com::Variant> args,
                        com::Variant* result = nullptr, unsigned* argError = nullptr) override;

    // ---- members ---------------------------------------------------------------
    std::int32_t StartProgram(const std::string& name);
    std::int32_t StopProgram();
    std::int32_t SetParameter(std::int32_t index, double value);
    std::int32_t SetParameterText(std::int32_t index, com::Variant text, double unused);
    std::int32_t SetParameterBuffer(std::int32_t index, com::Variant bytes);
    std::int32_t SetRunMode(std::int16_t mode);
    std::int32_t GetResult(std::int32_t* code, com::Variant values, std::int32_t* index, std::int32_t capacity);
    std::string GetCallLog();
    void ClearCallLog();
    std::string GetLastError() { return lastError_; }

    // ---- for the owner and tests ---------------------------------------------------
    const std::vector<std::string>& callLog() const { return callLog_; }
    const std::string& programName() const { return programName_; }
    bool running() const { return program_ != nullptr; }
    std::size_t pendingResults() const;
    std::uint64_t droppedResults() const { return dropped_; }
    // Runs one step of the program now (tests that do not move the clock).
    void stepNow();

private:
    class ProgramContext;
    friend class ProgramContext;

    win::LRESULT onCreate(win::WPARAM, win::LPARAM);
    win::LRESULT onDestroy(win::WPARAM, win::LPARAM);
    win::LRESULT onTimer(win::WPARAM id, win::LPARAM);
    win::LRESULT onResult(win::WPARAM index, win::LPARAM);

    void log(std::string line);
    std::int32_t refuse(const std::string& reason, std::int32_t code = kRefused);
    void stopProgram();
    void armTimer();
    void pushResult(Result result);

    std::unique_ptr<ProgramContext> context_;
    std::unique_ptr<Program> program_;
    std::string programName_;
    std::vector<std::string> callLog_;
    std::string lastError_;
    mutable std::mutex resultsMutex_;
    std::deque<Result> results_;
    std::uint64_t dropped_ = 0;
    bool timerArmed_ = false;
};

}  // namespace orv::unit
