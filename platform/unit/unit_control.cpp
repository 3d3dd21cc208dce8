/*
 * Hosts one named program at a time and links it with the owner. Calls from the owner are logged
 * and passed to the program together with a context, through which it reaches the data server,
 * makes virtual channels and emits results. A window timer steps the program. Emitted results go
 * into a bounded queue shared under a mutex, and a posted message then fires an event that tells
 * the owner to fetch them with GetResult. Stopping, starting another program or losing the window
 * ends the program and removes its channels and unread results.
 */
#include "platform/unit/unit_control.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "platform/dataserver/process_stand.h"
#include "platform/dataserver/session.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

namespace orv::unit {

namespace {

using com::Variant;
using win::LPARAM;
using win::LRESULT;
using win::WPARAM;

// Tells the control's window that a result is queued.
constexpr win::UINT kMsgResultReady = win::WM_USER + 0x310;
// SetTimer, KillTimer and onTimer have to agree on this id.
constexpr std::uintptr_t kStepTimer = 1;

// The data server's clock on the window layer's time, as the Server control
// runs it, so that a test's manual window clock drives both.
class WindowLayerClock : public dataserver::Clock {
public:
    // Time counts from construction. The wall clock is read once here, so a later change of system
    // time does not move the start.
    WindowLayerClock()
        : originMs_(win::Clock::nowMs()),
          start_(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                     .count()) {}
    double seconds() const override {
        const std::int64_t ms = win::Clock::nowMs() - originMs_;
        // A window clock set back before the origin gives 0, not a negative time. With an origin
        // of 1000 ms, a reading of 3500 gives 2.5 s.
        return ms > 0 ? static_cast<double>(ms) / 1000.0 : 0.0;
    }
    std::int64_t startEpochSeconds() const override { return start_; }

private:
    std::int64_t originMs_;
    std::int64_t start_;
};

// Opens a new connected session on each call and hands it to the caller. Null covers a missing
// stand, a missing session and a failed connect alike.
std::unique_ptr<dataserver::Session> openServerSession() {
    auto stand = dataserver::processStand([] { return std::make_shared<WindowLayerClock>(); });
    if (!stand) return nullptr;
    auto session = stand->openSession();
    if (!session || session->connect() != dataserver::kOk) return nullptr;
    return session;
}

// The shortest text that reads back as the same double.
std::string number(double v) {
    char buffer[40];
    // 0.25 is done at the first try, while 0.1 + 0.2 needs all 17 digits. Seventeen are enough for
    // a finite double; a NaN equals nothing, so it runs to the end and is printed as it is.
    for (int precision = 6; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, v);
        if (std::strtod(buffer, nullptr) == v) break;
    }
    return buffer;
}

// A value that cannot be turned into text becomes an empty string, so the program sees "" and not
// an error.
std::string textOf(const Variant& v) { return v.to<std::string>().value_or(std::string()); }

}  // namespace

// ---- the programs' view of the control ------------------------------------------------

class UnitControl::ProgramContext : public Context {
public:
    // The control owns this context, so the reference stays valid for as long as the context
    // lives.
    explicit ProgramContext(UnitControl& control) : control_(control) {}
    ~ProgramContext() override { clear(); }

    // Opens the reading session on first use and replaces it once it is no longer connected. The
    // pointer stays owned by the context and ends with clear() or a reconnect, so a program should
    // ask again instead of keeping it.
    dataserver::Session* server() override {
        if (!server_ || !server_->connected()) server_ = openServerSession();
        if (!server_) fail("the data server cannot be reached");
        return server_.get();
    }

    // Gives the channel a session of its own, which holds exactly one virtual channel at index 0.
    // That lets channels be made and deleted independently. On failure it returns 0 and explains
    // itself through error, leaving the control's last error alone.
    int createChannel(const ChannelSpec& spec, std::string* error) override {
        auto say = [&](const std::string& why) {
            if (error) *error = "virtual channel \"" + spec.name + "\": " + why;
            return 0;
        };
        auto session = openServerSession();
        if (!session) return say("the data server cannot be reached");
        if (int rc = session->createVirtualChannel(1); rc != dataserver::kOk)
            return say("the data server refused it (" + std::to_string(rc) + ")");
        if (int rc = session->setVirtualChannelInfo(0, spec.name, spec.units, static_cast<float>(spec.frequency),
                                                    static_cast<float>(spec.maxLevel),
                                                    static_cast<float>(spec.minLevel),
                                                    static_cast<float>(spec.reference));
            rc != dataserver::kOk) {
            // The channel already exists at this point, so it is removed again before the failure
            // is reported.
            session->deleteVirtualChannel();
            return say("its settings were refused (" + std::to_string(rc) + ")");
        }
        // The counter is not reset by clear(), so an old handle finds nothing instead of another
        // program's channel.
        const int handle = nextHandle_++;
        channels_.emplace(handle, std::move(session));
        return handle;
    }

    int writeChannel(int handle, double time, std::span<const float> samples) override {
        auto it = channels_.find(handle);
        if (it == channels_.end()) return dataserver::kNoVirtualChannel;
        // An empty block counts as written and does not reach the server.
        if (samples.empty()) return dataserver::kOk;
        return it->second->putData(0, time, static_cast<int>(samples.size()), samples.data());
    }

    // Returns 0 for an unknown handle, and also when the session leaves the id unset.
    int channelId(int handle) override {
        auto it = channels_.find(handle);
        int id = 0;
        if (it != channels_.end()) it->second->virtualChannelId(0, &id);
        return id;
    }

    // Deletes the channel while its session is still connected, then disconnects and frees the
    // session. An unknown handle is ignored.
    void deleteChannel(int handle) override {
        auto it = channels_.find(handle);
        if (it == channels_.end()) return;
        it->second->deleteVirtualChannel();
        it->second->disconnect();
        channels_.erase(it);
    }

    void emitResult(Result result) override { control_.pushResult(std::move(result)); }
    // Keeps just the newest reason; an earlier one is overwritten.
    void fail(const std::string& reason) override { control_.lastError_ = reason; }
    std::int64_t nowMs() const override { return win::Clock::nowMs(); }

    // Drops every channel and the reading session (the program has gone).
    void clear() {
        while (!channels_.empty()) deleteChannel(channels_.begin()->first);
        if (server_) server_->disconnect();
        server_.reset();
    }

private:
    UnitControl& control_;
    std::unique_ptr<dataserver::Session> server_;
    // The session that owns each virtual channel, by the handle given to the program.
    std::map<int, std::unique_ptr<dataserver::Session>> channels_;
    // Starts at 1 because createChannel returns 0 for failure.
    int nextHandle_ = 1;
};

// ---- the control ----------------------------------------------------------------------------

ORV_BEGIN_MESSAGE_MAP(UnitControl, COleControl)
ORV_ON_MESSAGE(win::WM_CREATE, &UnitControl::onCreate)
ORV_ON_MESSAGE(win::WM_DESTROY, &UnitControl::onDestroy)
ORV_ON_MESSAGE(win::WM_TIMER, &UnitControl::onTimer)
ORV_ON_MESSAGE(kMsgResultReady, &UnitControl::onResult)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(UnitControl, COleControl)
ORV_DISP_METHOD(DISPID_StopProgram, "StopProgram", StopProgram)
ORV_DISP_METHOD(DISPID_GetResult, "GetResult", GetResult)
ORV_DISP_METHOD(DISPID_StartProgram, "StartProgram", StartProgram)
ORV_DISP_METHOD(DISPID_SetParameter, "SetParameter", SetParameter)
ORV_DISP_METHOD(DISPID_SetRunMode, "SetRunMode", SetRunMode)
ORV_DISP_METHOD(DISPID_SetParameterBuffer, "SetParameterBuffer", SetParameterBuffer)
ORV_DISP_METHOD(DISPID_SetParameterText, "SetParameterText", SetParameterText)
ORV_DISP_PROPERTY_GET(DISPID_CallLog, "CallLog", GetCallLog)
ORV_DISP_METHOD(DISPID_ClearCallLog, "ClearCallLog", ClearCallLog)
ORV_DISP_PROPERTY_GET(DISPID_LastError, "LastError", GetLastError)
ORV_END_DISPATCH_MAP()

ORV_BEGIN_EVENT_MAP(UnitControl, COleControl)
ORV_EVENT(EVENT_ResultReady, "ResultReady", VT_I4)
ORV_END_EVENT_MAP()

UnitControl::UnitControl() : context_(std::make_unique<ProgramContext>(*this)) {}

// The program stops first, while the context and the queue still exist. The window is destroyed
// only on the UI thread.
UnitControl::~UnitControl() {
    stopProgram();
    if (handle() && win::isUiThread()) destroy();
}

com::HRESULT UnitControl::invoke(com::DispId id, std::uint16_t kind, std::span<const Variant> args, Variant* result,
                                 unsigned* argError) {
    // The customary three-argument GetResult: one float's room, or the size of
    // the float array passed.
    if (id == DISPID_GetResult && args.size() == 3) {
        // A single float or a plain address tells nothing about its size, so one value is the most
        // that may be written. An array of 16 floats gives a capacity of 16.
        std::int32_t capacity = 1;
        const Variant& values = args[1];
        if (values.type() == (com::VT_BYREF | com::VT_ARRAY | com::VT_R4) && values.refPointer())
            capacity = static_cast<std::int32_t>(static_cast<com::FloatArray*>(values.refPointer())->size());
        const Variant full[4] = {args[0], args[1], args[2], Variant(capacity)};
        return COleControl::invoke(id, kind, full, result, argError);
    }
    return COleControl::invoke(id, kind, args, result, argError);
}

// The logging methods call this before their checks, so refused calls are in the log too. It grows
// until ClearCallLog.
void UnitControl::log(std::string line) { callLog_.push_back(std::move(line)); }

std::int32_t UnitControl::refuse(const std::string& reason, std::int32_t code) {
    lastError_ = reason;
    return code;
}

std::int32_t UnitControl::StartProgram(const std::string& name) {
    log("7 " + name);
    // The running program ends before the name is looked up, so an unknown name leaves the control
    // with no program at all.
    stopProgram();
    auto program = ProgramRegistry::make(name);
    if (!program) return refuse("unknown program \"" + name + "\"");
    // Cleared before start(), so a reason that the program gives while starting is kept for the
    // owner.
    lastError_.clear();
    program_ = std::move(program);
    programName_ = name;
    program_->start(*context_);
    // Comes after start(), so the period is asked of a program that has started.
    armTimer();
    return kOk;
}

std::int32_t UnitControl::StopProgram() {
    log("1");
    stopProgram();
    return kOk;
}

// The unlogged stop, shared by the dispatch methods, the destructor and the window's end. It can
// be called with nothing running. The program's stop() comes before the context is cleared, so it
// can still use its channels; whatever it leaves behind is then removed.
void UnitControl::stopProgram() {
    if (program_) {
        program_->stop(*context_);
        program_.reset();
    }
    context_->clear();
    programName_.clear();
    {
        // Results of a program that has gone mean nothing to its successor.
        std::lock_guard lock(resultsMutex_);
        results_.clear();
    }
    if (timerArmed_ && handle()) win::KillTimer(handle(), kStepTimer);
    timerArmed_ = false;
}

// Called from StartProgram and from onCreate, because program and window may come in either order;
// whichever comes second sets the timer. A period of zero or less becomes 100 ms.
void UnitControl::armTimer() {
    if (!program_ || !handle()) return;
    const int period = program_->stepPeriodMs();
    timerArmed_ = win::SetTimer(handle(), kStepTimer, static_cast<win::UINT>(period > 0 ? period : 100));
}

std::int32_t UnitControl::SetParameter(std::int32_t index, double value) {
    log("8 " + std::to_string(index) + " " + number(value));
    if (!program_) return refuse("no program runs");
    return program_->setParameter(*context_, index, value);
}

// The last argument goes into the log and no further.
std::int32_t UnitControl::SetParameterText(std::int32_t index, Variant text, double unused) {
    const std::string t = textOf(text);
    log("28 " + std::to_string(index) + " " + t + " " + number(unused));
    if (!program_) return refuse("no program runs");
    return program_->setText(*context_, index, t);
}

std::int32_t UnitControl::SetParameterBuffer(std::int32_t index, Variant bytes) {
    const std::string b = textOf(bytes);
    log("23 " + std::to_string(index) + " " + b);
    if (!program_) return refuse("no program runs");
    // The program gets a view of a local string, so it has to copy the bytes it wants to keep.
    return program_->setBuffer(*context_, index, b);
}

std::int32_t UnitControl::SetRunMode(std::int16_t mode) {
    log("12 " + std::to_string(mode));
    if (!program_) return refuse("no program runs");
    return program_->setRunMode(*context_, mode);
}

// Takes the oldest result and copies as many values as fit. The return value is the number copied.
// Index -1 marks an empty queue, since a count of 0 can also belong to a real result.
std::int32_t UnitControl::GetResult(std::int32_t* code, Variant values, std::int32_t* index, std::int32_t capacity) {
    log("5");
    // Where the values go: a float by reference, an address, or a float array.
    float* out = nullptr;
    com::FloatArray* array = nullptr;
    if (values.type() == (com::VT_BYREF | com::VT_R4))
        out = static_cast<float*>(values.refPointer());
    else if (values.type() == com::VT_INT_PTR)
        out = com::fromIntPtr<float>(static_cast<com::IntPtr>(values.i8()));
    else if (values.type() == (com::VT_BYREF | com::VT_ARRAY | com::VT_R4))
        array = static_cast<com::FloatArray*>(values.refPointer());
    // A null address ends here as well. The check comes before the queue is touched, which is why
    // nothing is lost.
    if (!out && !array) {
        *index = -1;  // the result stays for a call that can take it
        return refuse("GetResult needs a float buffer for the values");
    }
    Result r;
    {
        std::lock_guard lock(resultsMutex_);
        if (results_.empty()) {
            *index = -1;
            return 0;
        }
        // The result is moved out under the lock and copied to the caller after it, so a program
        // that emits is not held up by the copy.
        r = std::move(results_.front());
        results_.pop_front();
    }
    // A negative capacity counts as no room.
    const std::size_t room = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
    // Ten values into room for four copy four. The other six go with the result, which has already
    // left the queue.
    const std::size_t count = std::min(r.values.size(), room);
    if (array) {
        // The array grows when needed but is not shortened: three values in an array of eight
        // leave the last five as they were, so the returned count has to be used.
        if (array->size() < count) array->resize(count);
        out = array->data();
    }
    // With nothing to copy, either pointer may be null, which memcpy does not allow.
    if (count) std::memcpy(out, r.values.data(), count * sizeof(float));
    *code = r.codeIsCount ? static_cast<std::int32_t>(count) : r.code;
    *index = r.index;
    return static_cast<std::int32_t>(count);
}

std::string UnitControl::GetCallLog() {
    std::string text;
    for (const auto& line : callLog_) text += line + "\n";
    return text;
}

void UnitControl::ClearCallLog() { callLog_.clear(); }

std::size_t UnitControl::pendingResults() const {
    std::lock_guard lock(resultsMutex_);
    return results_.size();
}

void UnitControl::pushResult(Result result) {
    // Read before the result is moved into the queue, because the message below still needs it.
    const std::int32_t index = result.index;
    {
        std::lock_guard lock(resultsMutex_);
        // A full queue gives up its oldest result, but the message already posted for that one
        // still arrives. The owner may therefore see more events than there are results to fetch.
        if (results_.size() >= kMaxPendingResults) {
            results_.pop_front();
            ++dropped_;
        }
        results_.push_back(std::move(result));
    }
    // Posted after the lock is released. Going through uint32 keeps a negative index to 32 bits,
    // so -1 travels as 0xFFFFFFFF and onResult turns it back. Without a window there is no event,
    // but the result stays queued.
    if (handle()) win::PostMessage(handle(), kMsgResultReady, static_cast<WPARAM>(static_cast<std::uint32_t>(index)));
}

// One step of the program, run by the timer or called directly. Exceptions stop here so that they
// do not pass into the message handling; they become the last error, and the timer stays armed.
void UnitControl::stepNow() {
    if (!program_) return;
    try {
        program_->step(*context_);
    } catch (const std::exception& e) {
        lastError_ = programName_ + ": " + e.what();  // the program goes on with its next step
    } catch (...) {
        lastError_ = programName_ + ": its step failed";
    }
}

LRESULT UnitControl::onCreate(WPARAM, LPARAM) {
    // Covers a program started before the window existed; without one this does nothing.
    armTimer();
    return 0;
}

LRESULT UnitControl::onDestroy(WPARAM, LPARAM) {
    // The control goes with its owner's window: so does its program, with the
    // virtual channels it made.
    stopProgram();
    return 0;
}

LRESULT UnitControl::onTimer(WPARAM id, LPARAM) {
    if (id == kStepTimer) stepNow();
    return 0;
}

LRESULT UnitControl::onResult(WPARAM index, LPARAM) {
    // Just announces the result: it stays queued until GetResult takes it. Firing from a posted
    // message keeps the owner's handler out of the program's step.
    fire(EVENT_ResultReady, static_cast<std::int32_t>(static_cast<std::uint32_t>(index)));
    return 0;
}

}  // namespace orv::unit
