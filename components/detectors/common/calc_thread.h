// The calculation worker of the detectors: a thread that runs one callback
// each time it is started and posts the callback's result to its owner
// window, so that a long calculation (an event's onsets, magnitude and
// files) runs away from the page thread.
//
//     CThreadCalc calc;
//     calc.Create("Поток Calc", handle(), &EventCalculation, &snapshot);
//     calc.Start();                       // one run; Start again for another
//     // the owner then gets WM_ORV_CALC_DONE (wParam = the result, lParam 0),
//     // or WM_ORV_CALC_FAILED when the result is negative (wParam = the
//     // result, lParam = the address of the thread name's text, which stays
//     // valid after the thread object has gone)
//
// The thread waits on a condition between runs. Stop (and the destructor)
// raises the cancel flag, which a long callback may poll through the
// argument it was given (CancelFlag), wakes the thread and joins it: a thread
// is never killed, so the owner keeps the object and everything the callback
// reads alive until Stop has returned.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win/types.h"

namespace orv::detectors {

// Posted by the worker to its owner window after each run.
inline constexpr unsigned WM_ORV_CALC_FAILED = 0x5F9;
inline constexpr unsigned WM_ORV_CALC_DONE = 0x5FA;

// The result of the message's wParam.
inline int CalcResult(orv::win::WPARAM wParam) { return static_cast<int>(static_cast<std::intptr_t>(wParam)); }

using CalcCallback = int (*)(void* argument);

class CCustomOrvThread {
public:
    CCustomOrvThread() = default;
    CCustomOrvThread(const CCustomOrvThread&) = delete;
    CCustomOrvThread& operator=(const CCustomOrvThread&) = delete;
    virtual ~CCustomOrvThread() = default;

    // Stores the name, the owner window, the callback and its argument (not
    // owned); the base starts no thread.
    virtual bool Create(const std::string& name, orv::win::HWND owner, CalcCallback callback, void* argument);

    const std::string& Name() const { return m_name; }
    orv::win::HWND Owner() const { return m_owner; }
    // Raised by Stop; a callback that runs long polls it and returns early.
    const std::atomic<bool>& CancelFlag() const { return m_cancel; }
    bool IsAlive() const { return m_alive.load(); }
    bool IsIdle() const { return m_idle.load(); }

protected:
    std::atomic<bool> m_alive{true};
    std::atomic<bool> m_idle{true};
    std::atomic<bool> m_cancel{false};
    orv::win::HWND m_owner = 0;
    std::string m_name;
    CalcCallback m_callback = nullptr;
    void* m_argument = nullptr;
};

class CThreadCalc : public CCustomOrvThread {
public:
    CThreadCalc() = default;
    // Stops the thread (see Stop).
    ~CThreadCalc() override;

    // Stores the values and starts the thread, which waits for Start. False,
    // and no thread, without a callback, when a thread was made already or
    // when none can be made.
    bool Create(const std::string& name, orv::win::HWND owner, CalcCallback callback, void* argument) override;
    // Runs the callback once more: every Start is one run, taken in turn.
    // Nothing when there is no thread or it has ended.
    void Start();
    // Ends the thread: 1 when there was none or it had ended already;
    // otherwise raises the cancel flag, wakes the thread and waits until it
    // has ended (after the run in progress, if any): 0. Called from the
    // callback itself it cannot wait for its own thread: -1, and the thread
    // ends after that run.
    int Stop();

    // Runs asked for and not yet begun.
    int PendingRuns() const;

private:
    void Loop();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_pending = 0;
    const char* m_lastingName = "";
    std::thread m_thread;
};

}  // namespace orv::detectors
