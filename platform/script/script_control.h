#pragma once
// The script control: one script instance with the operations the components
// rely on. Set the language, add named objects and code, run procedures by
// name; every failure throws ScriptError and is kept in error() until the next
// operation.
//
// The engine offers scripts no way to create objects, start programs,
// evaluate text as code or touch files: CreateObject, GetObject, Execute, Eval
// and Class end with a run-time error; CreateObject creates only the ProgIDs
// the control's owner allows (allowObjects). A call that runs longer than the time
// budget (Timeout, milliseconds; read from the settings store) ends with error
// 9001 that On Error Resume Next cannot hold back. The texts and arrays the
// scripts hold at once are bounded by a memory budget (MemoryLimit, megabytes;
// also from the settings store): past it the statement ends with error 7.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/host_object.h"
#include "platform/script/variant.h"

namespace orv::script {

class Engine;

// The error object of the last failure.
struct ErrorInfo {
    int number = 0;
    std::string description;
    std::string source;  // empty for a call of a procedure the code does not define
    int line = 0;        // 1-based line of the code text; 0 when not in the code
    int column = 0;
    // The failure code as a dispatch call reports it (0x800A0000 | number for the language's errors).
    std::uint32_t hresult() const;
};

class ScriptControl {
public:
    // Settings-store place of the time budget: section "Script", value "Timeout"
    // (milliseconds) of the host's profile.
    static constexpr std::string_view kSettingsSection = "Script";
    static constexpr std::string_view kTimeoutValue = "Timeout";
    static constexpr int kDefaultTimeoutMs = 10000;
    // Section "Script", value "MemoryLimit" (megabytes).
    static constexpr std::string_view kMemoryValue = "MemoryLimit";
    static constexpr int kDefaultMemoryMb = 512;
    static constexpr int kMaxMemoryMb = 1 << 20;

    ScriptControl();
    ~ScriptControl();
    ScriptControl(const ScriptControl&) = delete;
    ScriptControl& operator=(const ScriptControl&) = delete;

    // Only "VBScript" (in any case) is known.
    void setLanguage(std::string_view language);
    const std::string& language() const { return language_; }

    // The time budget of one call (AddCode or Run, counted from the outermost
    // call when calls nest); values below 1 are refused.
    void setTimeout(int milliseconds);
    int timeout() const;

    // The memory budget of the scripts' values, in megabytes (1 to kMaxMemoryMb).
    void setMemoryLimit(int megabytes);
    int memoryLimit() const;

    // Where MsgBox and InputBox go; without one they raise a run-time error.
    void setPromptService(PromptService* prompt);

    // The ProgIDs CreateObject may create, compared without regard to case (none
    // by default; each call replaces the list), and the factory that makes them
    // (classRegistryObjects() of dispatch_binding.h creates them through the
    // class registry). Every other ProgID ends with error 70. Kept across reset().
    void allowObjects(std::vector<std::string> progIds, ObjectFactory factory);

    // Discards all code and named items.
    void reset();
    // A named item: the script calls its members as name.Member.
    void addObject(std::string_view name, std::shared_ptr<HostObject> object);
    // Adds the procedures of the text and runs its module-level statements.
    void addCode(std::string_view code);
    // Runs a procedure synchronously and returns its result (Empty for a Sub).
    // May be called again from inside a running call (a host object calling back).
    Variant run(std::string_view procedure, std::vector<Variant> args = {});

    const ErrorInfo& error() const { return error_; }

    // The budgets the settings store holds (the defaults when it holds none or nonsense).
    static int timeoutFromSettings();
    static int memoryLimitFromSettings();

private:
    template <class F>
    auto guarded(F&& f) -> decltype(f());
    void record(const ScriptError& e);

    std::unique_ptr<Engine> engine_;
    std::string language_ = "VBScript";
    ErrorInfo error_;
};

}  // namespace orv::script
