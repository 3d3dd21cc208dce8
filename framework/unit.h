#pragma once
// CUnit: a component's wrapper of its own Unit control, the outside control
// that runs a named processing program. The component sets the parent window
// and the program name in its creation handler; the first start creates the
// control as a child of that window, and it then lives as long as the
// component's window. CsetParamS is the component's numbered parameter set
// sent through it.
//
// Calls are made on the thread of the component's window. Every call is
// skipped when the control or its window is missing.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/com/guid.h"
#include "platform/ole/olecontrol.h"

namespace orv::win {
class Window;
}

// The Unit control's class.
inline constexpr const char* kUnitControlClsid = "{81485D29-20E5-4356-8061-A3552FE20ADC}";

// Parameter indices with one meaning for every program that uses them.
inline constexpr int UNIT_PARAM_OUTPUT_CHANNEL = 126;  // the generator's output channel
inline constexpr int UNIT_PARAM_APPLY = 256;           // apply the parameters sent so far
inline constexpr int UNIT_PARAM_START = 255;           // start the output (after 256)
inline constexpr int UNIT_PARAM_DELETE = 128;          // delete the output (output switched off)
inline constexpr int UNIT_PARAM_STOP = 127;            // stop the output (after 128, and on stop)

class CUnit {
public:
    CUnit();
    virtual ~CUnit();
    CUnit(const CUnit&) = delete;
    CUnit& operator=(const CUnit&) = delete;

    // Creates the control when it is missing: a visible child of the parent
    // window with an empty rectangle and control id 1001 plus the library's
    // count of Unit controls made so far (the id and count advance even when
    // creation fails). True when the control exists afterwards.
    bool CreateUnitControl();
    // Creates the control when missing, then starts the named program
    // (dispatch 7). True when the control exists.
    bool StartProgram();
    // Stops the running program (dispatch 1); the control stays. Always false.
    bool StopProgram();
    // The start-stop routine of the run-mode handler: 1 starts (true when the
    // control exists), 0 stops (false), anything else does nothing (false).
    bool StartStopProgram(int runFlag);

    // Dispatch 8: the control's result, 0 without the control.
    std::int32_t SetParameter(std::int32_t index, double value);
    // Dispatch 28 (file names, channel lists, separators).
    std::int32_t SetParameterText(std::int32_t index, const std::string& text, double value = 0.0);
    // Dispatch 23: an 8-bit text as parameter index; then waits 150 ms of the
    // window layer's clock before returning, also without the control.
    std::int32_t SetParameterBuffer(std::int32_t index, const char* buffer);
    // Dispatch 12.
    std::int32_t SetRunMode(std::int16_t mode);
    // Dispatch 5: the program's next result. At most capacity floats are
    // written at value; index -1 when nothing is new (also without the control).
    std::int32_t GetResult(std::int32_t* code, float* value, std::int32_t* index, std::int32_t capacity = 1);

    // Receives the control's event 1 (a result is ready) with the control id
    // it came from; the component polls GetResult there.
    void SetResultHandler(std::function<void(int controlId)> handler) { m_resultHandler = std::move(handler); }

    bool HasControl() const { return m_pUnitControl != nullptr; }
    // The control exists and so does its window.
    bool ControlWindowExists() const;
    COleControl* Control() const { return m_pUnitControl.get(); }

    // How SetParameterBuffer waits (ms of Clock time); tests that hold the
    // window clock still install one that moves it. The default sleeps until
    // the clock has moved on, and does not wait while a manual clock stands still.
    using WaitHook = std::function<void(std::int64_t ms)>;
    static void SetWaitHook(WaitHook hook);

    // ---- fields, in order ------------------------------------------------------------
    orv::com::Guid m_clsid;
    orv::com::Ref<COleControl> m_pUnitControl;
    orv::win::Window* m_pParent = nullptr;
    std::string m_programName;
    int m_controlId = 0;

private:
    class Events;
    orv::com::Ref<Events> m_events;
    std::function<void(int)> m_resultHandler;
};

// A component's parameter set: its fields follow the CUnit part, and
// SendFields sends them in the component's index order. A generator's
// SendFields typically calls SendOutput.
class CsetParamS : public CUnit {
public:
    // Returns at once when the Unit control does not exist; otherwise SendFields.
    virtual void SendParams();

protected:
    // The component's parameters, texts, buffers and fixed indices.
    virtual void SendFields() {}
    // One parameter, sent only while the control's window exists.
    void Send(std::int32_t index, double value);
    // The generator sequence: 126 with the channel; with the output on, the
    // parameters (sendParameters), 256 and 255; with it off 128 and 127 and
    // no parameter in between.
    void SendOutput(double channel, bool outputOn, const std::function<void()>& sendParameters);
};

// The parameter set a component holds as a member: single parameters by
// index, and the whole set through the function the component gives it (the
// fields it sends once the control exists).
class CParamSet : public CsetParamS {
public:
    explicit CParamSet(std::function<void()> fields = {}) : fields_(std::move(fields)) {}
    void Param(std::int32_t index, double value) { Send(index, value); }
    using CsetParamS::SendOutput;

protected:
    void SendFields() override {
        if (fields_) fields_();
    }

private:
    std::function<void()> fields_;
};
