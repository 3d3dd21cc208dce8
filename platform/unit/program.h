#pragma once
// The processing programs that the Unit control runs. A program is a class
// registered under its name; the control makes one when a caller starts that
// name, hands it the numbered parameters, texts and buffers the caller sends,
// the run mode, and a step every stepPeriodMs() of window-layer time. The
// program reads the data server, writes virtual channels and emits results
// through its Context.
//
// Registering a program is a few lines in its own source file in programs/:
//
//     class Doubler : public orv::unit::Program {
//     public:
//         int setParameter(orv::unit::Context& ctx, int index, double value) override { ... return 0; }
//         void step(orv::unit::Context& ctx) override { ... ctx.emitResult({0, {v}, row}); }
//     };
//     ORV_UNIT_PROGRAM(Doubler, "Doubler")
//
// Hooks answer 0 for success and a negative code for a refused call; a refusal
// says why through Context::fail. Everything runs on the control's thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::dataserver {
class Session;
}

namespace orv::unit {

// Codes the hooks answer.
inline constexpr int kOk = 0;
inline constexpr int kRefused = -1;        // the value or text does not fit the parameter
inline constexpr int kNoServer = -2;       // the data server cannot be reached
inline constexpr int kUnknownIndex = -3;   // the program has no such parameter

// One result of a program, fetched by GetResult. values are what the caller's
// buffer receives; when codeIsCount the code is the number of values, and
// shrinks with them when the caller's buffer is smaller.
struct Result {
    std::int32_t code = 0;
    std::vector<float> values;
    std::int32_t index = 0;
    bool codeIsCount = false;
};

// What a virtual channel is made with.
struct ChannelSpec {
    std::string name;
    std::string units;
    double frequency = 1000.0;
    double maxLevel = 10.0;
    double minLevel = -10.0;
    double reference = 1.0;
};

class Context {
public:
    virtual ~Context() = default;

    // A connected session to the data server, or null (and a failure said)
    // when it cannot be reached.
    virtual dataserver::Session* server() = 0;

    // A new virtual channel on the data server, owned by the program through
    // this context: a handle above 0, or 0 with the reason in error.
    virtual int createChannel(const ChannelSpec& spec, std::string* error = nullptr) = 0;
    // Writes samples whose last one lies at time (seconds of the data server).
    virtual int writeChannel(int handle, double time, std::span<const float> samples) = 0;
    // The channel's id on the data server (0 for an unknown handle).
    virtual int channelId(int handle) = 0;
    virtual void deleteChannel(int handle) = 0;

    // Queues a result; the control tells its owner (event 1) on its own thread.
    virtual void emitResult(Result result) = 0;
    // Says why the current call failed; the control keeps the text as its last error.
    virtual void fail(const std::string& reason) = 0;
    // Milliseconds of the window layer's clock.
    virtual std::int64_t nowMs() const = 0;
};

class Program {
public:
    virtual ~Program() = default;

    // Right after the program is made (the start call) and before it goes (the stop call).
    virtual void start(Context&) {}
    virtual void stop(Context&) {}
    virtual int setParameter(Context&, int /*index*/, double /*value*/) { return kOk; }
    virtual int setText(Context&, int /*index*/, const std::string& /*text*/) { return kOk; }
    virtual int setBuffer(Context&, int /*index*/, std::string_view /*bytes*/) { return kOk; }
    virtual int setRunMode(Context&, int /*mode*/) { return kOk; }
    // Called every stepPeriodMs() while the program runs.
    virtual void step(Context&) {}
    virtual int stepPeriodMs() const { return 100; }
};

using ProgramFactory = std::function<std::unique_ptr<Program>()>;

// The programs the control knows, by name (exact, case-sensitive).
// Parameter 0 of the programs that keep numbered records: the number of
// records. Records past the new count go through drop; a count outside 0..max
// is refused with a reason that names what the records are.
template <class Record, class Drop>
int ResizeRecords(Context& ctx, std::vector<Record>& records, double count, int max, const std::string& what,
                  Drop drop) {
    if (!(count >= 0) || count > max) {
        ctx.fail("the number of " + what + " must lie between 0 and " + std::to_string(max));
        return kRefused;
    }
    const auto n = static_cast<std::size_t>(count);
    while (records.size() > n) {
        drop(records.back());
        records.pop_back();
    }
    records.resize(n);
    return kOk;
}

class ProgramRegistry {
public:
    // False when the name is taken or empty.
    static bool add(const std::string& name, ProgramFactory factory);
    static bool remove(const std::string& name);
    // Null for an unknown name.
    static std::unique_ptr<Program> make(const std::string& name);
    static bool has(const std::string& name);
    static std::vector<std::string> names();
};

}  // namespace orv::unit

#define ORV_UNIT_PROGRAM_CAT2(a, b) a##b
#define ORV_UNIT_PROGRAM_CAT(a, b) ORV_UNIT_PROGRAM_CAT2(a, b)
// Registers Class under name when the library loads.
#define ORV_UNIT_PROGRAM(Class, name)                                                                   \
    namespace {                                                                                         \
    [[maybe_unused]] const bool ORV_UNIT_PROGRAM_CAT(orvUnitProgram_, __LINE__) =                        \
        ::orv::unit::ProgramRegistry::add(name, [] { return std::unique_ptr<::orv::unit::Program>(new Class()); }); \
    }
