/*
 * Puts a script engine behind a host-facing control. Construction loads the time and memory
 * budgets from the settings store. Operations that can fail on script input run inside guarded(),
 * which clears the shared error_, calls the engine, and on failure fills error_ before throwing a
 * ScriptError. The host can therefore handle the exception or read error() afterwards.
 */
#include "platform/script/script_control.h"

#include "platform/registry/store.h"
#include "platform/script/engine.h"

namespace orv::script {

std::uint32_t ErrorInfo::hresult() const {
    // Error 13 becomes 0x800A000D. Zero, negative and larger numbers keep their bits, so
    // -2147221503 gives 0x80040001.
    if (number > 0 && number <= 0xFFFF) return 0x800A0000u | static_cast<std::uint32_t>(number);
    return static_cast<std::uint32_t>(number);
}

namespace {
// 64-bit on purpose: the largest limit, 1048576 MB, is 2^40 bytes and would overflow an int
// product.
constexpr std::int64_t kMegabyte = 1024 * 1024;
}  // namespace

ScriptControl::ScriptControl() : engine_(std::make_unique<Engine>()) {
    engine_->setTimeBudget(std::chrono::milliseconds(timeoutFromSettings()));
    engine_->setMemoryLimit(memoryLimitFromSettings() * kMegabyte);
}

// Defined here because the header only forward-declares Engine, and unique_ptr needs the complete
// type to delete it.
ScriptControl::~ScriptControl() = default;

int ScriptControl::timeoutFromSettings() {
    try {
        registry::Profile profile;
        const std::uint32_t ms = profile.getInt(kSettingsSection, kTimeoutValue, kDefaultTimeoutMs);
        // The upper bound keeps the cast to int from turning negative.
        if (ms == 0 || ms > 0x7FFFFFFFu) return kDefaultTimeoutMs;
        return static_cast<int>(ms);
    } catch (const std::exception&) {
        return kDefaultTimeoutMs;
    }
}

int ScriptControl::memoryLimitFromSettings() {
    try {
        registry::Profile profile;
        const std::uint32_t mb = profile.getInt(kSettingsSection, kMemoryValue, kDefaultMemoryMb);
        // An out-of-range value falls back to the default rather than being clamped: 2000000 gives
        // 512, not 1048576.
        if (mb == 0 || mb > static_cast<std::uint32_t>(kMaxMemoryMb)) return kDefaultMemoryMb;
        return static_cast<int>(mb);
    } catch (const std::exception&) {
        return kDefaultMemoryMb;
    }
}

void ScriptControl::record(const ScriptError& e) {
    error_.number = e.number;
    error_.description = e.message();
    error_.source = e.source;
    error_.line = e.line;
    error_.column = e.column;
}

template <class F>
auto ScriptControl::guarded(F&& f) -> decltype(f()) {
    // Nested calls share error_, so an inner call also wipes or replaces what the outer one sees.
    error_ = ErrorInfo{};
    try {
        return f();
    } catch (const ScriptError& e) {
        // The host sees what failed by name; the script's Err object did not.
        record(e);
        ScriptError shown = e;
        shown.description = e.message();
        // description now carries the whole message(), so the detail is dropped from the copy that
        // is thrown.
        shown.detail.clear();
        throw shown;
    } catch (const std::bad_alloc&) {
        // This handler must precede the std::exception one, which would otherwise report exhausted
        // memory as error 51.
        ScriptError e = ScriptError::runtime(err::OutOfMemory);
        record(e);
        throw e;
    } catch (const std::exception& ex) {
        // Nothing but a script error leaves the control.
        ScriptError e(51, std::string("Internal error: ") + ex.what(), std::string(kRuntimeSource));
        record(e);
        throw e;
    }
}

void ScriptControl::setLanguage(std::string_view language) {
    guarded([&] {
        if (asciiLower(language) != "vbscript")
            throw ScriptError(err::InvalidCall, "The language '" + std::string(language) + "' is not supported; use VBScript",
                              std::string());
        // Reached only after the check, so a refused language leaves the previous one in place.
        language_ = "VBScript";
    });
}

void ScriptControl::setTimeout(int milliseconds) {
    guarded([&] {
        if (milliseconds < 1) throw ScriptError::runtime(err::InvalidCall, "Timeout");
        engine_->setTimeBudget(std::chrono::milliseconds(milliseconds));
    });
}

int ScriptControl::timeout() const { return static_cast<int>(engine_->timeBudget().count()); }

void ScriptControl::setMemoryLimit(int megabytes) {
    guarded([&] {
        if (megabytes < 1 || megabytes > kMaxMemoryMb) throw ScriptError::runtime(err::InvalidCall, "MemoryLimit");
        engine_->setMemoryLimit(megabytes * kMegabyte);
    });
}

int ScriptControl::memoryLimit() const { return static_cast<int>(engine_->memoryLimit() / kMegabyte); }

// Bypasses guarded(), so error() keeps the last failure.
void ScriptControl::setPromptService(PromptService* prompt) { engine_->setPromptService(prompt); }

void ScriptControl::allowObjects(std::vector<std::string> progIds, ObjectFactory factory) {
    engine_->allowObjects(std::move(progIds), std::move(factory));
}

void ScriptControl::reset() {
    guarded([&] { engine_->reset(); });
}

void ScriptControl::addObject(std::string_view name, std::shared_ptr<HostObject> object) {
    guarded([&] { engine_->addItem(name, std::move(object)); });
}

void ScriptControl::addCode(std::string_view code) {
    guarded([&] { engine_->addCode(code); });
}

Variant ScriptControl::run(std::string_view procedure, std::vector<Variant> args) {
    return guarded([&] { return engine_->run(procedure, args); });
}

}  // namespace orv::script
