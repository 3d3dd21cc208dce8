#pragma once
// What the end of a load (and the run command) does to the loaded
// components: the start passes that call PostRunFromScada one component at a
// time, the reset of the initializer components, and the ordering of the
// operator-page windows by their sort index.

#include <condition_variable>
#include <mutex>
#include <thread>

class CCommon;

inline constexpr const char* kInitializerProgId = "ORV.Initialization.1";

// A manual-reset event: it stays signalled until reset. It admits one
// PostRunFromScada call at a time.
class StartEvent {
public:
    explicit StartEvent(bool signalled) : signalled_(signalled) {}
    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until the event is signalled and resets it: true then. On the
    // thread that reset it last (a pass started from inside a component's
    // PostRunFromScada), it does not wait for itself: false.
    bool Enter();

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_;
    std::thread::id holder_;
};

// For every record whose control is a live child window: its QueOnRun (252)
// is read under the event, and when it equals pass, PostRunFromScada (250)
// is called with 0; a failing call is ignored.
void RunStartQueue(CCommon& model, StartEvent& event, int pass);
// Each initializer component is told to refresh and is switched to run mode
// and back; then every component that asked for the data server's channel
// list gets it.
void ResetInitializationComponents(CCommon& model);
// Orders the live component windows: the design copies, then the
// operator-page copies by their sort index (records in their own order where
// keys are equal), each brought to the top in that order; every sort index
// becomes the record's position in the order.
void SortComponentWindows(CCommon& model);
