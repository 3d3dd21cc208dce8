#pragma once
// The interpreter: the names of one script instance (procedures, module
// variables, named items), the call frames, error handling and the time budget.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/script/ast.h"
#include "platform/script/host_object.h"
#include "platform/script/limits.h"

namespace orv::script {

class Engine;

using BuiltinFn = Variant (*)(Engine&, std::span<Variant>);
struct Builtin {
    const char* name;
    int minArgs;
    int maxArgs;
    BuiltinFn fn;
};
// The built-in function or constant of that (lower-case) name, or nullptr.
const Builtin* findBuiltin(std::string_view lower);
const Variant* findConstant(std::string_view lower);

// Operators (ops.cpp).
// The value of a Byte, Integer or Long (any other type is read as a Long).
inline std::int64_t integralValue(const Variant& v) {
    switch (v.type()) {
    case VarType::Byte: return v.byteValue();
    case VarType::Integer: return v.integerValue();
    default: return v.longValue();
    }
}
Variant evalBinary(Op op, const Variant& a, const Variant& b, bool aLiteral = false, bool bLiteral = false);
Variant evalUnary(Op op, const Variant& a);
// -1, 0 or 1; the caller handles Null. textMode compares without regard to case.
int compareValues(const Variant& a, const Variant& b, bool aLiteral, bool bLiteral, bool textMode = false);
// Longest text the engine builds.
inline constexpr std::size_t kMaxStringBytes = 64u * 1024u * 1024u;

struct Frame {
    const Procedure* proc = nullptr;
    Variant** slots = nullptr;
    bool resumeNext = false;
    std::vector<Variant> with;
};

class ErrObject;

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void setPromptService(PromptService* prompt) { prompt_ = prompt; }
    PromptService* promptService() const { return prompt_; }
    void setTimeBudget(std::chrono::milliseconds budget) { limits_.budget = budget; }
    std::chrono::milliseconds timeBudget() const { return limits_.budget; }
    // Bytes of texts and arrays the engine's runs may hold at once; past it error 7.
    void setMemoryLimit(std::int64_t bytes) { limits_.memory->limit = bytes; }
    std::int64_t memoryLimit() const { return limits_.memory->limit; }
    std::int64_t memoryUsed() const { return limits_.memory->used; }

    // The ProgIDs CreateObject may create (compared without regard to case), and how.
    void allowObjects(std::vector<std::string> progIds, ObjectFactory factory);
    // The object of an allowed ProgID; error 70 for any other.
    Variant createObject(std::string_view progId);

    // A named item; throws ScriptError 457 when the name is taken.
    void addItem(std::string_view name, std::shared_ptr<HostObject> object);
    // Parses the text, adds its procedures and runs its module-level statements.
    void addCode(std::string_view code);
    // Runs a procedure by name; the arguments are bound to by-reference parameters.
    Variant run(std::string_view name, std::span<Variant> args);
    // Discards all code, variables and named items; refused while a call runs.
    void reset();
    bool running() const { return active_ > 0; }

    // ---- used by the node implementations
    struct Entry {
        NameKind kind = NameKind::Missing;
        Variant* var = nullptr;
        bool isConst = false;
        const Procedure* proc = nullptr;
    };
    const Entry* lookup(const std::string& lower) const;
    Variant* createGlobal(const std::string& lower, bool isConst);
    Variant callProcedure(const Procedure& p, const std::vector<ExprPtr>* args, std::span<Variant> values);
    Variant callBuiltin(const Builtin& b, const std::vector<ExprPtr>& args);
    Variant invokeMember(const Variant& object, const MemberInfo& m, unsigned flags, const std::vector<ExprPtr>& args,
                         const Variant* putValue);
    void tick() {
        if (--ticks_ <= 0) checkBudget();
    }
    void checkBudget();
    // Work inside a long built-in, counted against the time budget.
    void countWork(std::size_t units) { limits_.countWork(units); }
    // Error 28 when the run has used up the stack it may use.
    void checkStack() const {
        char probe = 0;
        if (stackBase_ && stackBase_ - &probe > stackLimit_) outOfStack();
    }
    void setErr(const ScriptError& e);
    void clearErr();
    Variant errVariant() const;
    // Time spent waiting for the user does not count against the budget.
    void excludeFromBudget(std::chrono::steady_clock::duration d) { limits_.deadline += d; }

    Frame* frame = nullptr;
    std::uint32_t version = 1;
    std::uint32_t rndState = 0x50000;
    // The locale of names and formats (GetLocale/SetLocale): 1049 Russian, 1033 English (United States).
    std::int32_t locale = kDefaultLocale;
    static constexpr std::int32_t kDefaultLocale = 1049;

private:
    friend class EntryGuard;
    [[noreturn]] static void outOfStack();
    std::unordered_map<std::string, Entry> names_;
    std::deque<Variant> globals_;
    std::vector<std::unique_ptr<Program>> programs_;
    std::shared_ptr<ErrObject> err_;
    PromptService* prompt_ = nullptr;
    std::vector<std::string> allowedObjects_;  // lower case
    ObjectFactory objectFactory_;
    RunLimits limits_;
    int ticks_ = 1000;
    int active_ = 0;
    int depth_ = 0;
    const char* stackBase_ = nullptr;
    std::ptrdiff_t stackLimit_ = 0;  // bytes of stack the outermost call may use
};

}  // namespace orv::script
