// Evaluation of the parsed program and the engine's own bookkeeping.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <new>

#include "platform/script/engine.h"
#include "platform/script/parser.h"
#include "platform/script/stack.h"

namespace orv::script {

namespace {

// Runs a parsed program by walking its tree: execBlock executes statements in order, and these
// evaluate, assign or call expression nodes. A host enters through addCode or run, and both create
// an EntryGuard for the time and stack limits and work in a Frame holding local slots, the With
// stack and the On Error state. Names go through the engine's name table, and nodes cache the
// result until the engine's version changes. Failures travel as thrown ScriptError values until a
// block under On Error Resume Next stores them in the Err object, while exits from loops and
// procedures travel as Flow results.
constexpr std::ptrdiff_t kStackLimit = 1024 * 1024;  // bytes of C++ stack a run may use at most
constexpr std::ptrdiff_t kStackReserve = 128 * 1024;  // left free below a run for the host and the C library

// Bytes of stack below `here` on this thread, or -1 when unknown.
std::ptrdiff_t stackLeft(const char* here) {
    // The subtraction assumes a stack that grows downwards, so the lowest usable address lies
    // below `here` and the difference is positive.
    const char* low = stackLow();
    return low ? here - low : -1;
}

constexpr int kMaxDepth = 4000;                        // nested procedure calls
// The tick counter is refilled to this value when an outermost run starts and after each budget
// check, so the clock need not be read on every tick.
constexpr int kTicksPerCheck = 512;

// Shared empty list for names used without parentheses, so that they take the same call paths as
// calls with arguments.
const std::vector<ExprPtr> kNoArgs;

// Being noreturn, it can end a function that returns a value, or a switch default, without a dummy
// return.
[[noreturn]] void fail(int number, std::string_view detail = {}) { throw ScriptError::runtime(number, detail); }

bool isIntegral(VarType t) { return t == VarType::Byte || t == VarType::Integer || t == VarType::Long; }

// Condition test for If and Do. An object is first reduced to its value, and Null counts as false,
// so Do While stops on Null while Do Until goes on.
bool truth(const Variant& v0) {
    const Variant v = v0.valueOf();
    if (v.isNull()) return false;
    if (v.type() == VarType::Boolean) return v.boolValue();
    return v.toBool();
}

// Array item indices from argument expressions.
struct Indices {
    // Up to eight indices stay in this buffer and need no heap allocation. Because `data` may
    // point into the object itself, an Indices has to stay where it was built.
    std::int32_t inlineBuf[8];
    std::vector<std::int32_t> heapBuf;
    std::int32_t* data = inlineBuf;
    std::size_t size = 0;
    Indices(Engine& e, const std::vector<ExprPtr>& args) {
        size = args.size();
        if (size > 8) {
            heapBuf.resize(size);
            data = heapBuf.data();
        }
        // Evaluating an index can run script code that changes variables, including the array
        // being indexed. Callers therefore look at the array after this constructor has finished.
        for (std::size_t i = 0; i < size; ++i) data[i] = args[i]->eval(e).toLong();
    }
    std::span<const std::int32_t> span() const { return {data, size}; }
};

// The array in a variable, made private to it before a write.
ArrayData* writableArray(Variant& slot) {
    // Arrays are shared until written to. A use count above one means another holder would see the
    // write, so the slot gets its own copy first; the returned pointer belongs to whatever the
    // slot holds now.
    if (slot.heap().use_count() > 1) slot = slot.copyForAssign();
    return slot.arrayData();
}

}  // namespace

// ====================================================================== Err object

class ErrObject final : public HostObject {
public:
    std::int32_t number = 0;
    std::string description;
    std::string source;

    std::optional<MemberInfo> findMember(std::string_view name) override {
        const std::string n = asciiLower(name);
        // The position in this list is the member id that invoke switches on, so the order here
        // and the case numbers there must change together.
        static const char* const names[] = {"number", "description", "source", "clear", "raise", "helpfile", "helpcontext"};
        // The empty name asks for the default member, which is the number; that lets a script test
        // or print Err directly.
        if (n.empty()) return MemberInfo{0, {}};
        for (int i = 0; i < 7; ++i)
            if (n == names[i]) return MemberInfo{i, {}};
        return std::nullopt;
    }

    // For a property put the new value is the last argument, which is why the setters read
    // args.back().
    Variant invoke(int id, unsigned flags, std::span<Variant> args) override {
        const bool put = (flags & (kInvokePropertyPut | kInvokePropertyPutRef)) != 0;
        switch (id) {
        case 0:
            if (put) {
                number = args.back().toLong();
                return {};
            }
            return Variant(number);
        case 1:
            if (put) {
                description = args.back().toString();
                return {};
            }
            return Variant(description);
        case 2:
            if (put) {
                source = args.back().toString();
                return {};
            }
            return Variant(source);
        case 3: clear(); return {};
        case 4: {
            if (args.empty() || args.size() > 5) fail(err::WrongArgCount, "Raise");
            // As the language does: a status code gives its language number
            // (&h8007000E& is 7), a number past the language's range is refused.
            const std::int32_t raw = args[0].toLong();
            if (raw == 0 || raw > 0xFFFF) fail(err::InvalidCall, "Raise");
            const std::int32_t n = raw < 0 ? errorNumberFor(static_cast<std::uint32_t>(raw)) : raw;
            // An omitted or Empty source or description falls back to a default: the runtime's own
            // source name, and the standard text for the number. If the table has no text either,
            // a general one is used.
            std::string src = args.size() > 1 && !args[1].isEmpty() ? args[1].toString() : std::string(kRuntimeSource);
            std::string desc = args.size() > 2 && !args[2].isEmpty() ? args[2].toString() : errorText(n);
            if (desc.empty()) desc = "Unknown runtime error";
            // Raising is an ordinary throw, so the error takes the same path as a failure inside
            // the engine, and execBlock decides whether it is stored in this object or passed on.
            throw ScriptError(n, std::move(desc), std::move(src));
        }
        case 5: return Variant(std::string());
        case 6: return Variant(0);
        default: fail(err::NoSuchMember);
        }
    }

    std::string typeName() const override { return "ErrObject"; }

    void clear() {
        number = 0;
        description.clear();
        source.clear();
    }
};

// ====================================================================== engine

class EntryGuard {
public:
    // Must be a local variable of the entering function, since the address of its own member marks
    // where the run's stack begins. A nested entry, such as a host object calling back into run,
    // finds the count above zero and keeps the outer run's deadline, stack base and depth, so it
    // cannot win fresh time.
    explicit EntryGuard(Engine& e) : e_(e), limits_(e.limits_) {
        if (e_.active_++ == 0) {
            e_.limits_.deadline = std::chrono::steady_clock::now() + e_.limits_.budget;
            e_.ticks_ = kTicksPerCheck;
            e_.stackBase_ = reinterpret_cast<const char*>(&probe_);
            const std::ptrdiff_t left = stackLeft(e_.stackBase_);
            // With 512 KB left the run gets 512 - 128 = 384 KB; with 8 MB left it is capped at 1
            // MB. With 100 KB left the difference is negative and the lower bound of 16 KB
            // applies. An unknown size gives the full limit.
            e_.stackLimit_ = left < 0 ? kStackLimit : std::clamp(left - kStackReserve, std::ptrdiff_t{16 * 1024}, kStackLimit);
            e_.depth_ = 0;
        }
    }
    ~EntryGuard() { --e_.active_; }

private:
    Engine& e_;
    RunLimits::Scope limits_;
    char probe_ = 0;
};

namespace {
struct FrameScope {
    // Makes a frame current and puts the previous one back on destruction, also when an exception
    // unwinds. Error handlers further out rely on this: they read e.frame->resumeNext and must see
    // their own frame, not that of the failed callee.
    FrameScope(Engine& e, Frame& f) : e(e), saved(e.frame) { e.frame = &f; }
    ~FrameScope() { e.frame = saved; }
    Engine& e;
    Frame* saved;
};
}  // namespace

Engine::Engine() : err_(std::make_shared<ErrObject>()) {}
Engine::~Engine() = default;

// The name must already be in lower case. The returned pointer refers into the name table, so it
// is not to be kept across changes to the table.
const Engine::Entry* Engine::lookup(const std::string& lower) const {
    auto it = names_.find(lower);
    return it == names_.end() ? nullptr : &it->second;
}

// Returns the existing variable if there is one, leaving its const mark as it was, and null when
// the name belongs to an item or a procedure.
Variant* Engine::createGlobal(const std::string& lower, bool isConst) {
    auto it = names_.find(lower);
    if (it != names_.end()) return it->second.kind == NameKind::Global ? it->second.var : nullptr;
    globals_.emplace_back();
    Entry entry;
    entry.kind = NameKind::Global;
    // The table and the caches in name nodes keep this address, so globals_ must be a container
    // that does not move its elements when it grows.
    entry.var = &globals_.back();
    entry.isConst = isConst;
    names_.emplace(lower, entry);
    // Invalidates what name nodes have cached. Without it, a name once found missing would stay
    // missing after its variable was created.
    ++version;
    return entry.var;
}

// Replaces the former list and factory as a whole. Ids are stored in lower case because
// createObject compares them in that form.
void Engine::allowObjects(std::vector<std::string> progIds, ObjectFactory factory) {
    for (std::string& id : progIds) id = asciiLower(id);
    allowedObjects_ = std::move(progIds);
    objectFactory_ = std::move(factory);
}

Variant Engine::createObject(std::string_view progId) {
    const std::string lower = asciiLower(progId);
    // Creation is refused unless a factory is set and the id is on the list, so an engine on which
    // allowObjects was not called refuses every id.
    const bool allowed = objectFactory_ && std::find(allowedObjects_.begin(), allowedObjects_.end(), lower) !=
                                               allowedObjects_.end();
    if (!allowed)
        throw ScriptError(err::PermissionDenied,
                          "Permission denied: CreateObject(\"" + std::string(progId) +
                              "\") is not available to this script",
                          std::string(kRuntimeSource));
    // The factory receives the id as the script spelled it, not the lower-case form used for the
    // comparison.
    return objectFactory_(progId);
}

void Engine::addItem(std::string_view name, std::shared_ptr<HostObject> object) {
    // Names as the lexer reads them: non-ASCII letters too.
    auto letter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
    };
    // A name must start with a letter; digits and underscores may follow. A name the lexer could
    // not read would be unreachable from scripts, so it is refused here.
    bool valid = !name.empty() && letter(name[0]);
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') valid = false;
    if (!valid) fail(err::InvalidCall, name);
    // Assignment to an item's default member calls the object without a null test and depends on
    // this check.
    if (!object) fail(err::ObjectRequired, name);
    const std::string lower = asciiLower(name);
    // A name taken by anything, be it an item, a variable or a procedure, is refused rather than
    // replaced, unlike a procedure added again by addCode.
    if (names_.count(lower)) fail(err::KeyInUse, name);
    globals_.emplace_back(std::move(object));
    Entry entry;
    entry.kind = NameKind::Item;
    entry.var = &globals_.back();
    names_.emplace(lower, entry);
    ++version;
}

void Engine::addCode(std::string_view code) {
    // A syntax error is thrown from here, before the engine has changed.
    std::unique_ptr<Program> prog = parseProgram(code);
    // Both loops of checks come before the first change to the name table, so a clash of names
    // leaves the engine as it was. A variable may meet an existing variable and a procedure an
    // existing procedure, but not one another or an item.
    for (const auto& g : prog->globals) {
        auto it = names_.find(g.lower);
        if (it != names_.end() && it->second.kind != NameKind::Global) {
            ScriptError e(1041, errorText(1041), std::string(kCompileSource));
            throw e;
        }
    }
    for (const auto& p : prog->procedures) {
        auto it = names_.find(p->lower);
        if (it != names_.end() && it->second.kind != NameKind::Proc) {
            ScriptError e(1041, errorText(1041), std::string(kCompileSource));
            e.line = p->line;
            throw e;
        }
    }
    for (const auto& p : prog->procedures) {
        Entry entry;
        entry.kind = NameKind::Proc;
        entry.proc = p.get();
        // A procedure of the same name is replaced. The older program stays in programs_, so a
        // procedure of it that is still running keeps its tree.
        names_[p->lower] = entry;
    }
    for (const auto& g : prog->globals) {
        Variant* v = createGlobal(g.lower, g.isConst);
        // createGlobal ignores the const flag for a variable that already exists, so it is set
        // here. The pointer is null if a procedure of this same code has taken the name.
        if (v && g.isConst) names_[g.lower].isConst = true;
    }
    ++version;
    // Moving the owning pointer does not move the program itself, so the procedure addresses
    // stored in the name table above stay valid.
    programs_.push_back(std::move(prog));
    const Program& added = *programs_.back();
    EntryGuard guard(*this);
    Frame module;
    FrameScope scope(*this, module);
    // The names are registered before the body runs, so module-level code can call procedures
    // written further down. If the body fails, its names and procedures remain defined.
    execBlock(*this, added.body);
}

Variant Engine::run(std::string_view name, std::span<Variant> args) {
    const Entry* entry = lookup(asciiLower(name));
    if (!entry || entry->kind != NameKind::Proc) {
        // No source: the caller tells the user the procedure name is wrong.
        throw ScriptError(err::NotDefined, errorText(err::NotDefined) + ": '" + std::string(name) + "'", std::string());
    }
    EntryGuard guard(*this);
    // A null argument list tells callProcedure to take the values from the span. By-reference
    // parameters then point straight into the host's span, where the host can read what the script
    // wrote.
    return callProcedure(*entry->proc, nullptr, args);
}

void Engine::reset() {
    // Clearing during a run would destroy the trees and variables that the active calls are using.
    if (active_ > 0) fail(err::InvalidCall, "Reset while a script runs");
    // Items go along with variables and procedures, so the host has to add them again. The list of
    // allowed objects and the factory are kept.
    names_.clear();
    globals_.clear();
    programs_.clear();
    err_->clear();
    locale = kDefaultLocale;
    ++version;
}

// Arguments come either as expressions from a script call, with `args` set, or as ready values
// from the host. Their number must match the parameters exactly.
Variant Engine::callProcedure(const Procedure& p, const std::vector<ExprPtr>* args, std::span<Variant> values) {
    const std::size_t given = args ? args->size() : values.size();
    if (given != p.params.size()) fail(err::WrongArgCount, p.name);
    // Depth and stack are checked separately: the first bounds the number of nested calls, the
    // second the real use of C++ stack, which differs with how deep the expressions are.
    if (depth_ >= kMaxDepth) fail(err::OutOfStack);
    checkStack();
    tick();

    std::vector<Variant> storage(static_cast<std::size_t>(p.slotCount));
    std::vector<Variant*> slots(static_cast<std::size_t>(p.slotCount));
    // Every slot starts out pointing at its own storage. Parameters take the first slots in order,
    // and a by-reference one is redirected below, so the body reads and writes both kinds alike.
    // Neither vector may be resized after this.
    for (std::size_t k = 0; k < slots.size(); ++k) slots[k] = &storage[k];
    std::vector<RefHold> holds;
    for (std::size_t i = 0; i < p.params.size(); ++i) {
        const bool byRef = p.params[i].byRef;
        if (args) {
            const Expr& a = *(*args)[i];
            if (byRef) {
                // The hold keeps an array alive whose item is passed by reference, even if the
                // procedure gives the array variable another value. Keeping it in `holds` extends
                // that to the end of the call.
                RefHold hold;
                if (Variant* r = a.ref(*this, hold)) {
                    slots[i] = r;
                    if (hold) holds.push_back(std::move(hold));
                    continue;
                }
            }
            // Reached for by-value parameters and for by-reference ones whose argument is no
            // variable, such as a sum. The procedure then works on a temporary and its writes are
            // lost to the caller.
            storage[i] = a.eval(*this).copyForAssign();
        } else if (byRef) {
            slots[i] = &values[i];
        } else {
            storage[i] = values[i].copyForAssign();
        }
    }
    Frame f;
    f.proc = &p;
    f.slots = slots.data();
    // The new frame becomes current after the arguments are evaluated, because these belong to the
    // caller and must find the caller's locals.
    FrameScope scope(*this, f);
    ++depth_;
    struct DepthDown {
        int& d;
        ~DepthDown() { --d; }
    } down{depth_};
    // The Flow result is dropped on purpose: an exit from a procedure ends here and must not leave
    // blocks of the caller.
    execBlock(*this, p.body);
    // A function's result is the variable in resultSlot. It can be moved out because the frame
    // ends with this return.
    if (p.resultSlot >= 0) return std::move(*slots[static_cast<std::size_t>(p.resultSlot)]);
    return {};
}

// Arguments are passed as plain values, so a builtin gets no access to the caller's variables
// through them. Up to four fit in the local buffer; the span is valid during the call.
Variant Engine::callBuiltin(const Builtin& b, const std::vector<ExprPtr>& args) {
    const int n = static_cast<int>(args.size());
    if (n < b.minArgs || n > b.maxArgs) fail(err::WrongArgCount, b.name);
    Variant inlineBuf[4];
    std::vector<Variant> heapBuf;
    Variant* buf = inlineBuf;
    if (n > 4) {
        heapBuf.resize(static_cast<std::size_t>(n));
        buf = heapBuf.data();
    }
    for (int i = 0; i < n; ++i) buf[i] = args[static_cast<std::size_t>(i)]->eval(*this);
    return b.fn(*this, {buf, static_cast<std::size_t>(n)});
}

// Common path for property reads, property writes and method calls on objects. A value to be
// written is passed as putValue and placed after the index arguments, where invoke expects it.
Variant Engine::invokeMember(const Variant& object, const MemberInfo& m, unsigned flags, const std::vector<ExprPtr>& args,
                             const Variant* putValue) {
    const std::size_t n = args.size() + (putValue ? 1 : 0);
    Variant inlineBuf[6];
    std::vector<Variant> heapBuf;
    Variant* buf = inlineBuf;
    if (n > 6) {
        heapBuf.resize(n);
        buf = heapBuf.data();
    }
    // By-reference arguments: the variable is found once, read now and written after the call.
    std::vector<std::pair<std::size_t, Variant*>> refs;
    std::vector<RefHold> holds;
    for (std::size_t i = 0; i < args.size(); ++i) {
        Variant* ref = nullptr;
        if (i < m.params.size() && m.params[i].byRef) {
            RefHold hold;
            ref = args[i]->ref(*this, hold);
            if (ref) {
                refs.emplace_back(i, ref);
                if (hold) holds.push_back(std::move(hold));
            }
        }
        buf[i] = ref ? *ref : args[i]->eval(*this);
        // A declared parameter type is applied before the call, so the object receives the type it
        // asked for and a failed conversion is raised before the object is entered.
        if (i < m.params.size() && m.params[i].type != VarType::Variant) buf[i] = buf[i].convertTo(m.params[i].type);
    }
    if (putValue) {
        buf[n - 1] = *putValue;
        if (m.params.size() == n && m.params[n - 1].type != VarType::Variant) buf[n - 1] = buf[n - 1].convertTo(m.params[n - 1].type);
    }
    // The object is read after the arguments have been evaluated. Callers pass a Variant of their
    // own, which keeps the object alive even if an argument clears the script's variable.
    HostObject* h = object.object();
    if (!h) fail(err::ObjectNotSet);
    Variant result;
    // Script errors pass through unchanged. Other standard exceptions become script errors, so On
    // Error Resume Next can deal with them; bad_alloc derives from std::exception and has to be
    // caught before it.
    try {
        result = h->invoke(m.id, flags, {buf, n});
    } catch (const ScriptError&) {
        throw;
    } catch (const std::bad_alloc&) {
        fail(err::OutOfMemory);
    } catch (const std::exception& ex) {
        throw ScriptError(440, std::string("Automation error: ") + ex.what(), std::string(kRuntimeSource));
    }
    // Reached when the call succeeded: after an exception the by-reference variables keep their
    // old values.
    for (const auto& [i, ref] : refs) *ref = buf[i].copyForAssign();
    return result;
}

void Engine::checkBudget() {
    ticks_ = kTicksPerCheck;
    // Outside a run the deadline is left over from an earlier one, so the time is not checked
    // then.
    if (active_ > 0) limits_.checkTime();
}

void Engine::outOfStack() { fail(err::OutOfStack); }

void Engine::setErr(const ScriptError& e) {
    err_->number = e.number;
    err_->description = e.description;
    err_->source = e.source;
}

void Engine::clearErr() { err_->clear(); }

// Hands out the engine's own object, so a script sees later errors through a reference it took
// earlier.
Variant Engine::errVariant() const { return Variant(std::static_pointer_cast<HostObject>(err_)); }

// ====================================================================== expressions

Variant* Expr::ref(Engine&, RefHold&) const { return nullptr; }

void Expr::assign(Engine&, Variant, bool) const { fail(err::IllegalAssignment); }

// Finds out what a name stands for, and fills cachePtr with a matching pointer whose type follows
// from the kind. Locals are fixed by their slot and skip the cache, so cachePtr and cacheConst
// mean nothing for them.
NameKind NameExpr::resolve(Engine& e) const {
    if (slot >= 0) return NameKind::Local;
    if (cacheVersion == e.version) return cacheKind;
    cacheVersion = e.version;
    cacheConst = false;
    // Names of the script and host come first, then builtins, then constants. A script can thus
    // define a procedure with the name of a builtin and gets its own.
    if (const Engine::Entry* en = e.lookup(lower)) {
        cacheKind = en->kind;
        cacheConst = en->isConst;
        cachePtr = en->kind == NameKind::Proc ? static_cast<const void*>(en->proc) : static_cast<const void*>(en->var);
    } else if (const Builtin* b = findBuiltin(lower)) {
        cacheKind = NameKind::Builtin;
        cachePtr = b;
    } else if (const Variant* c = findConstant(lower)) {
        cacheKind = NameKind::Constant;
        cachePtr = c;
    } else {
        // Missing is cached as well. Creating the variable later changes the version, and the next
        // lookup finds it.
        cacheKind = NameKind::Missing;
        cachePtr = nullptr;
    }
    return cacheKind;
}

// Gives the variable to write to. Constness is not tested here: assign does that first, and
// ConstStmt depends on being let through to set its value.
Variant* NameExpr::storage(Engine& e) const {
    switch (resolve(e)) {
    case NameKind::Local: return e.frame->slots[slot];
    case NameKind::Global: return const_cast<Variant*>(static_cast<const Variant*>(cachePtr));
    case NameKind::Missing:
        if (optionExplicit) fail(err::Undefined, name);
        // An undeclared name inside a procedure is local to that call and has a reserved slot; at
        // module level it becomes a global variable on its first write.
        if (inProcedure) return e.frame->slots[implicitSlot];
        return e.createGlobal(lower, false);
    default: fail(err::IllegalAssignment, name);
    }
}

Variant NameExpr::eval(Engine& e) const {
    if (slot >= 0) return *e.frame->slots[slot];
    switch (resolve(e)) {
    case NameKind::Global:
    case NameKind::Item:
    case NameKind::Constant: return *static_cast<const Variant*>(cachePtr);
    case NameKind::Proc: return e.callProcedure(*static_cast<const Procedure*>(cachePtr), &kNoArgs, {});
    case NameKind::Builtin: return e.callBuiltin(*static_cast<const Builtin*>(cachePtr), kNoArgs);
    default:
        if (optionExplicit) fail(err::Undefined, name);
        if (inProcedure) return *e.frame->slots[implicitSlot];
        // Reading an undeclared name at module level gives Empty without creating the variable.
        return {};
    }
}

Variant* NameExpr::ref(Engine& e, RefHold&) const {
    switch (resolve(e)) {
    // A constant gives no reference, so passing it by reference hands over a copy and the constant
    // keeps its value.
    case NameKind::Local: return localConst ? nullptr : e.frame->slots[slot];
    case NameKind::Global: return cacheConst ? nullptr : const_cast<Variant*>(static_cast<const Variant*>(cachePtr));
    case NameKind::Missing: return storage(e);
    default: return nullptr;
    }
}

void NameExpr::assign(Engine& e, Variant v, bool) const {
    const NameKind k = resolve(e);
    if ((k == NameKind::Local && localConst) || (k == NameKind::Global && cacheConst)) fail(err::IllegalAssignment, name);
    *storage(e) = v.copyForAssign();
}

void NameExpr::call(Engine& e) const {
    switch (resolve(e)) {
    case NameKind::Proc: e.callProcedure(*static_cast<const Procedure*>(cachePtr), &kNoArgs, {}); return;
    case NameKind::Builtin: e.callBuiltin(*static_cast<const Builtin*>(cachePtr), kNoArgs); return;
    case NameKind::Missing:
        // A name that holds a value but cannot be called is a type mismatch, while one that was
        // not set is reported as not defined.
        if (inProcedure && !e.frame->slots[implicitSlot]->isEmpty()) fail(err::TypeMismatch, name);
        fail(err::NotDefined, name);
    default: {
        // A plain value used as a statement is accepted if it is an object, whose default member
        // is then called.
        const Variant v = eval(e);
        if (v.isObject()) {
            HostObject* h = v.object();
            if (!h) fail(err::ObjectNotSet, name);
            auto m = h->findMember("");
            if (!m) fail(err::NoSuchMember, name);
            e.invokeMember(v, *m, kInvokeMethod, kNoArgs, nullptr);
            return;
        }
        fail(err::TypeMismatch, name);
    }
    }
}

Variant MemberExpr::objectValue(Engine& e) const {
    Variant o;
    if (object) {
        o = object->eval(e);
    } else {
        // A member without an object before the dot belongs to the innermost With of the current
        // frame. A With in the calling procedure is not visible, as the stack is kept per frame.
        if (e.frame->with.empty()) fail(err::ObjectRequired, name);
        o = e.frame->with.back();
    }
    if (!o.isObject() || !o.object()) fail(err::ObjectRequired, name);
    return o;
}

std::shared_ptr<const MemberInfo> MemberExpr::member(Engine&, const Variant& obj) const {
    HostObject* h = obj.object();
    // The address alone is not enough: after an object is destroyed, a new one may be given the
    // same address. The expiry test on cacheAlive catches that without keeping the object alive.
    if (cacheObj == h && cacheInfo && !cacheAlive.expired()) return cacheInfo;
    auto info = h->findMember(name);
    if (!info) fail(err::NoSuchMember, name);
    cacheObj = h;
    cacheAlive = obj.heap();
    cacheInfo = std::make_shared<const MemberInfo>(std::move(*info));
    // Returned as a shared pointer because the call that follows may run this same node again with
    // another object and replace the cache.
    return cacheInfo;
}

Variant MemberExpr::eval(Engine& e) const {
    const Variant obj = objectValue(e);
    const auto m = member(e, obj);
    // Both flags are passed because a name after a dot may be a property or a method without
    // arguments, and the syntax does not tell which.
    return e.invokeMember(obj, *m, kInvokePropertyGet | kInvokeMethod, kNoArgs, nullptr);
}

void MemberExpr::call(Engine& e) const {
    const Variant obj = objectValue(e);
    const auto m = member(e, obj);
    e.invokeMember(obj, *m, kInvokeMethod, kNoArgs, nullptr);
}

void MemberExpr::assign(Engine& e, Variant v, bool isSet) const {
    const Variant obj = objectValue(e);
    const auto m = member(e, obj);
    e.invokeMember(obj, *m, isSet ? kInvokePropertyPutRef : kInvokePropertyPut, kNoArgs, &v);
}

namespace {

// A value called with arguments: an array item or the object's default member.
Variant indexOrDefault(Engine& e, const Variant* slot, const std::vector<ExprPtr>& args, unsigned flags, const std::string& name) {
    if (slot->isArray()) {
        Indices idx(e, args);  // evaluated before the array is looked at: they may change it
        // The array is fetched again because an index expression may have put something else into
        // the variable.
        const ArrayData* a = slot->arrayData();
        if (!a) fail(err::TypeMismatch, name);
        return a->items[a->offset(idx.span())];
    }
    if (slot->isObject()) {
        // The copy keeps the object alive while arguments are evaluated and the member runs, even
        // if the slot is given another value meanwhile.
        const Variant obj = *slot;
        HostObject* h = obj.object();
        if (!h) fail(err::ObjectNotSet, name);
        auto m = h->findMember("");
        if (!m) fail(err::NoSuchMember, name);
        return e.invokeMember(obj, *m, flags, args, nullptr);
    }
    fail(err::TypeMismatch, name);
}

}  // namespace

Variant CallExpr::invoke(Engine& e, unsigned flags) const {
    // Calls nest through this function, for instance f(f(f(1))), so the stack is checked before
    // arguments are evaluated.
    e.checkStack();
    // The syntax x(1) may mean an array item, a default member, a procedure or a builtin; what the
    // name stands for at this moment decides.
    if (const auto* n = dynamic_cast<const NameExpr*>(callee.get())) {
        switch (n->resolve(e)) {
        case NameKind::Local: return indexOrDefault(e, e.frame->slots[n->slot], args, flags, n->name);
        case NameKind::Global:
        case NameKind::Item:
        case NameKind::Constant: return indexOrDefault(e, static_cast<const Variant*>(n->cachePtr), args, flags, n->name);
        case NameKind::Proc: return e.callProcedure(*static_cast<const Procedure*>(n->cachePtr), &args, {});
        case NameKind::Builtin: return e.callBuiltin(*static_cast<const Builtin*>(n->cachePtr), args);
        default:
            if (n->optionExplicit) fail(err::Undefined, n->name);
            if (n->inProcedure && !e.frame->slots[n->implicitSlot]->isEmpty())
                return indexOrDefault(e, e.frame->slots[n->implicitSlot], args, flags, n->name);
            fail(err::NotDefined, n->name);
        }
    }
    if (const auto* m = dynamic_cast<const MemberExpr*>(callee.get())) {
        const Variant obj = m->objectValue(e);
        const auto info = m->member(e, obj);
        return e.invokeMember(obj, *info, flags, args, nullptr);
    }
    const Variant v = callee->eval(e);
    return indexOrDefault(e, &v, args, flags, {});
}

Variant CallExpr::eval(Engine& e) const { return invoke(e, kInvokeMethod | kInvokePropertyGet); }

void CallExpr::call(Engine& e) const { (void)invoke(e, kInvokeMethod); }

Variant* CallExpr::ref(Engine& e, RefHold& hold) const {
    Variant* slot = nullptr;
    if (const auto* n = dynamic_cast<const NameExpr*>(callee.get())) {
        const NameKind k = n->resolve(e);
        // Items, procedures, builtins and constants give no reference. Neither does an undeclared
        // name at module level, which has no storage yet.
        if (k != NameKind::Local && k != NameKind::Global && !(k == NameKind::Missing && n->inProcedure)) return nullptr;
        if (k == NameKind::Local && n->localConst) return nullptr;
        slot = k == NameKind::Local ? e.frame->slots[n->slot]
               : k == NameKind::Global ? const_cast<Variant*>(static_cast<const Variant*>(n->cachePtr))
                                       : e.frame->slots[n->implicitSlot];
    } else if (const auto* outer = dynamic_cast<const CallExpr*>(callee.get())) {
        // An item of an array that is itself an array item: a(0)(1).
        e.checkStack();
        slot = outer->ref(e, hold);
        if (!slot) return nullptr;
    } else {
        return nullptr;
    }
    // Tested before the indices and again after them: the first test avoids evaluating arguments
    // that are no indices, the second covers an index expression that replaced the array.
    if (!slot->isArray()) return nullptr;
    Indices idx(e, args);
    if (!slot->isArray()) return nullptr;
    // The caller may write through the returned pointer, so the array is made private now. In
    // a(0)(1) the recursive call has already done the same for the outer array.
    ArrayData* a = writableArray(*slot);
    const std::size_t off = a->offset(idx.span());
    RefHold keep = slot->heap();  // `slot` may live in the array `hold` keeps alive so far
    hold = std::move(keep);
    return &a->items[off];
}

void CallExpr::assign(Engine& e, Variant v, bool isSet) const {
    if (const auto* n = dynamic_cast<const NameExpr*>(callee.get())) {
        // The value was evaluated by AssignStmt before this point, so index expressions on the
        // left run after the right-hand side.
        const NameKind k = n->resolve(e);
        if (k == NameKind::Proc || k == NameKind::Builtin || k == NameKind::Constant) fail(err::IllegalAssignment, n->name);
        if (k == NameKind::Item) {
            const Variant obj = *static_cast<const Variant*>(n->cachePtr);
            auto m = obj.object()->findMember("");
            if (!m) fail(err::NoSuchMember, n->name);
            e.invokeMember(obj, *m, isSet ? kInvokePropertyPutRef : kInvokePropertyPut, args, &v);
            return;
        }
        if ((k == NameKind::Local && n->localConst) || (k == NameKind::Global && n->cacheConst)) fail(err::IllegalAssignment, n->name);
        // For an undeclared name this creates the variable, or fails under Option Explicit, as a
        // plain assignment would.
        Variant* slot = n->storage(e);
        if (slot->isArray()) {
            Indices idx(e, args);
            if (!slot->isArray()) fail(err::TypeMismatch, n->name);
            ArrayData* a = writableArray(*slot);
            a->items[a->offset(idx.span())] = v.copyForAssign();
            return;
        }
        if (slot->isObject()) {
            const Variant obj = *slot;
            if (!obj.object()) fail(err::ObjectNotSet, n->name);
            auto m = obj.object()->findMember("");
            if (!m) fail(err::NoSuchMember, n->name);
            e.invokeMember(obj, *m, isSet ? kInvokePropertyPutRef : kInvokePropertyPut, args, &v);
            return;
        }
        fail(err::TypeMismatch, n->name);
    }
    if (const auto* m = dynamic_cast<const MemberExpr*>(callee.get())) {
        const Variant obj = m->objectValue(e);
        const auto info = m->member(e, obj);
        e.invokeMember(obj, *info, isSet ? kInvokePropertyPutRef : kInvokePropertyPut, args, &v);
        return;
    }
    if (const auto* outer = dynamic_cast<const CallExpr*>(callee.get())) {
        // a(0)(1) = v: an item of the array held in a(0), or the default member of the object there.
        RefHold hold;
        if (Variant* item = ref(e, hold)) {
            *item = v.copyForAssign();
            return;
        }
        // Reached when the left part is no array item in a variable, for example f(1)(2) = v with
        // a procedure f. Its result must be an object with a default member.
        const Variant obj = outer->eval(e);
        if (!obj.isObject()) fail(err::TypeMismatch);
        if (!obj.object()) fail(err::ObjectRequired);
        auto m = obj.object()->findMember("");
        if (!m) fail(err::NoSuchMember);
        e.invokeMember(obj, *m, isSet ? kInvokePropertyPutRef : kInvokePropertyPut, args, &v);
        return;
    }
    fail(err::IllegalAssignment);
}

Variant ParenExpr::eval(Engine& e) const {
    e.checkStack();
    return inner->eval(e);
}

Variant UnaryExpr::eval(Engine& e) const {
    e.checkStack();
    return evalUnary(op, operand->eval(e));
}

namespace {

// One operator on two values; whole numbers take a short path. The operand
// expressions (nullptr for a value computed here) tell whether a side is a literal.
inline Variant combine(Op op, const Variant& a, const Variant& b, const Expr* left, const Expr* right) {
    if (a.type() == VarType::Long || a.type() == VarType::Integer) {
        if (b.type() == VarType::Long || b.type() == VarType::Integer) {
            const std::int64_t x = integralValue(a), y = integralValue(b);
            const bool bothInteger = a.type() == VarType::Integer && b.type() == VarType::Integer;
            // Picks the narrowest type allowed for a result. Integer 32767 + 1 gives 32768, which
            // leaves the Integer range and becomes a Long; Long 2147483647 + 1 becomes a Double.
            // The 64-bit intermediate holds any sum or product of two 32-bit values exactly.
            auto result = [&](std::int64_t r) -> Variant {
                if (bothInteger && r >= -32768 && r <= 32767) return Variant::integer(static_cast<std::int16_t>(r));
                if (r >= INT32_MIN && r <= INT32_MAX) return Variant(static_cast<std::int32_t>(r));
                return Variant(static_cast<double>(r));
            };
            switch (op) {
            case Op::Add: return result(x + y);
            case Op::Sub: return result(x - y);
            case Op::Mul: return result(x * y);
            case Op::Eq: return Variant(x == y);
            case Op::Ne: return Variant(x != y);
            case Op::Lt: return Variant(x < y);
            case Op::Gt: return Variant(x > y);
            case Op::Le: return Variant(x <= y);
            case Op::Ge: return Variant(x >= y);
            case Op::Mod:
                if (y != 0 && !(x == INT32_MIN && y == -1)) return result(x % y);
                break;
            case Op::IntDiv:
                if (y != 0 && !(x == INT32_MIN && y == -1)) return result(x / y);
                break;
            default: break;
            }
        }
    }
    return evalBinary(op, a, b, left && left->literal(), right && right->literal());
}

// Appends a value's text to a chain of &: Null adds nothing.
void appendText(Engine& e, std::string& out, bool& anyText, const Variant& v0) {
    const Variant v = v0.valueOf();
    if (v.isNull()) return;
    // Set for an empty string too, so that "" & Null gives a string; a chain of nothing but Null
    // gives Null.
    anyText = true;
    const std::size_t before = out.size();
    if (v.isString()) out += v.stringValue();
    else out += v.toString();
    if (out.size() > kMaxStringBytes) fail(err::OutOfMemory);
    // Charges the run for the bytes added, so that building long texts counts as work and not just
    // as one step.
    e.countWork(out.size() - before);
}

}  // namespace

Variant BinaryExpr::eval(Engine& e) const {
    // Both sides are evaluated, left first, whatever the operator is: And and Or do not skip the
    // right side.
    const Variant a = left->eval(e);
    const Variant b = right->eval(e);
    return combine(op, a, b, left.get(), right.get());
}

Variant ChainExpr::eval(Engine& e) const {
    if (concat) {
        // The text grows in place: a chain costs its length, not its length squared.
        // Each operand is converted when a left-to-right pairing would convert it.
        std::string out;
        bool anyText = false;
        const Variant head = first->eval(e);
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const Variant v = rest[i].operand->eval(e);
            // The first operand is converted after the second has been evaluated, as a pairing
            // would do it. This shows when the operands are objects or calls with side effects.
            if (i == 0) appendText(e, out, anyText, head);
            appendText(e, out, anyText, v);
        }
        return anyText ? Variant(std::move(out)) : Variant::null();
    }
    Variant acc = first->eval(e);
    const Expr* accExpr = first.get();
    for (const Link& link : rest) {
        const Variant b = link.operand->eval(e);
        acc = combine(link.op, acc, b, accExpr, link.operand.get());
        // From the second link on, the left side is a computed value and must not be treated as a
        // literal, which can change how evalBinary compares.
        accExpr = nullptr;
    }
    return acc;
}

// The error is raised when the expression is evaluated, so a program containing it can still run
// as long as it does not get there.
Variant RefusedExpr::eval(Engine&) const { throw ScriptError(number, description, std::string(kRuntimeSource)); }

// ====================================================================== statements

// A statement that ran out of memory: its error is kept under On Error
// Resume Next and raised otherwise.
static void outOfMemory(Engine& e, int line) {
    ScriptError err = ScriptError::runtime(err::OutOfMemory);
    err.line = line;
    if (!e.frame->resumeNext) throw err;
    e.setErr(err);
}

// Runs statements until one returns something other than Normal, which is handed up to the loop or
// procedure it is meant for.
Flow execBlock(Engine& e, const Block& block) {
    e.checkStack();
    for (const auto& s : block) {
        Flow f;
        try {
            f = s->exec(e);
        } catch (ScriptError& err) {
            // The innermost block sets the line first, and outer blocks leave it alone, so the
            // error names the failing statement and not the call or loop around it.
            if (err.line == 0) err.line = s->line;
            // The flag belongs to the frame of this block. An error in a procedure without its own
            // handler ends that procedure, and the caller goes on after the calling statement.
            // Fatal errors are passed on regardless.
            if (!err.fatal && e.frame->resumeNext) {
                e.setErr(err);
                continue;
            }
            throw;
        } catch (const std::bad_alloc&) {
            // Either throws, which ends the block, or has stored the error, and then the next
            // statement runs.
            outOfMemory(e, s->line);
            continue;
        } catch (const std::length_error&) {
            outOfMemory(e, s->line);
            continue;
        }
        if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
}

Flow CallStmt::exec(Engine& e) const {
    expr->call(e);
    return Flow::Normal;
}

Flow AssignStmt::exec(Engine& e) const {
    Variant v = value->eval(e);
    if (isSet) {
        // Set requires an object type but does not test for a null object, so a variable can be
        // set to Nothing. Without Set, an object is replaced by the value of its default member.
        if (!v.isObject()) fail(err::ObjectRequired);
    } else if (v.isObject()) {
        v = v.valueOf();
    }
    target->assign(e, std::move(v), isSet);
    return Flow::Normal;
}

namespace {
std::vector<std::int32_t> upperBounds(Engine& e, const std::vector<ExprPtr>& bounds) {
    std::vector<std::int32_t> out;
    out.reserve(bounds.size());
    for (const auto& b : bounds) out.push_back(b->eval(e).toLong());
    return out;
}
}  // namespace

Flow DimStmt::exec(Engine& e) const {
    for (const auto& item : items) {
        // A plain variable needs no action at run time: its slot or global exists before the body
        // starts, and running Dim again does not clear it.
        if (!item.isArray) continue;
        Variant* p = item.name->storage(e);
        const auto ub = upperBounds(e, item.bounds);
        *p = Variant::array(ArrayData::make(ub, !ub.empty()));
    }
    return Flow::Normal;
}

Flow ReDimStmt::exec(Engine& e) const {
    for (const auto& item : items) {
        // Bounds are evaluated before the variable is looked at, since they may run code that
        // changes it.
        const auto ub = upperBounds(e, item.bounds);
        Variant* p = item.name->storage(e);
        const ArrayData* old = p->arrayData();
        if (old && old->fixed) fail(err::ArrayLocked, item.name->name);
        auto fresh = ArrayData::make(ub, false);
        // An array without dimensions, as left by Dim a() or Erase, has nothing to preserve and is
        // simply replaced.
        if (preserve && old && !old->dims.empty()) {
            if (old->dims.size() != fresh->dims.size()) fail(err::SubscriptOutOfRange, item.name->name);
            // Just the last dimension may change its size. With counts 3 and 2 enlarged to 3 and
            // 4, the 6 old items are copied to the front of the 12 new ones.
            for (std::size_t k = 0; k + 1 < old->dims.size(); ++k)
                if (old->dims[k].count != fresh->dims[k].count) fail(err::SubscriptOutOfRange, item.name->name);
            const std::size_t n = std::min(old->items.size(), fresh->items.size());
            // A flat copy keeps the items at their indices because the other counts are equal and
            // the last index is the one that varies slowest; the layout used by offset() must stay
            // that way.
            for (std::size_t k = 0; k < n; ++k) fresh->items[k] = old->items[k];
        }
        *p = Variant::array(std::move(fresh));
    }
    return Flow::Normal;
}

Flow EraseStmt::exec(Engine& e) const {
    for (const auto& n : names) {
        Variant* p = n->storage(e);
        if (!p->isArray()) fail(err::TypeMismatch, n->name);
        // A fixed array keeps its dimensions and has its items set to Empty. A dynamic one loses
        // its dimensions and needs a ReDim before it can be indexed again.
        if (p->arrayData()->fixed) {
            ArrayData* a = writableArray(*p);
            for (auto& item : a->items) item = Variant();
        } else {
            *p = Variant::array(std::make_shared<ArrayData>());
        }
    }
    return Flow::Normal;
}

Flow ConstStmt::exec(Engine& e) const {
    for (const auto& item : items) {
        // Written through storage because assign refuses constants.
        Variant v = item.value->eval(e);
        *item.name->storage(e) = v.copyForAssign();
    }
    return Flow::Normal;
}

namespace {

// The opening part of a block statement (a condition, a subject, a
// collection). When it fails under On Error Resume Next the error is kept and,
// as the language does, running goes on with the next statement: the first one
// inside the block. False when the failure was held back so.
template <class F>
bool opened(Engine& e, int line, F&& f) {
    try {
        f();
        return true;
    } catch (ScriptError& err) {
        // Fatal errors and errors without On Error Resume Next leave the statement, and the
        // enclosing execBlock then adds the line if it is missing.
        if (err.fatal || !e.frame->resumeNext) throw;
        if (err.line == 0) err.line = line;
        e.setErr(err);
    } catch (const std::bad_alloc&) {
        outOfMemory(e, line);
    } catch (const std::length_error&) {
        outOfMemory(e, line);
    }
    return false;
}

// A loop whose opening part failed under On Error Resume Next: the body runs
// once, then its Next finds the loop not set up (error 92).
Flow unopenedLoop(Engine& e, const Block& body) {
    // An Exit For in the body ends the loop before its Next is reached, so error 92 does not
    // arise.
    const Flow f = execBlock(e, body);
    if (f == Flow::ExitFor) return Flow::Normal;
    if (f != Flow::Normal) return f;
    fail(err::ForNotInitialized);
}

}  // namespace

Flow IfStmt::exec(Engine& e) const {
    for (const auto& b : branches) {
        // Under On Error Resume Next, If 1/0 Then x = 1 stores the division error, leaves `take`
        // true and runs x = 1.
        bool take = true;  // a failing condition takes its branch
        opened(e, line, [&] { take = truth(b.cond->eval(e)); });
        if (take) return execBlock(e, b.body);
    }
    return execBlock(e, elseBody);
}

Flow SelectStmt::exec(Engine& e) const {
    Variant v;
    // If the subject fails, the next statement is the first one inside the block, which is the
    // body of the first clause.
    if (!opened(e, line, [&] { v = subject->eval(e).valueOf(); }))
        return clauses.empty() ? Flow::Normal : execBlock(e, clauses.front().body);
    for (const auto& clause : clauses) {
        // A clause without tests is Case Else and matches at once. A Null subject skips the tests,
        // so it can match nothing but such a clause.
        bool match = clause.tests.empty();
        for (const auto& t : clause.tests) {
            if (v.isNull()) break;
            // A failing test takes its clause.
            match = true;
            opened(e, line, [&] {
                switch (t.kind) {
                case Test::Value: {
                    const Variant a = t.a->eval(e).valueOf();
                    match = !a.isNull() && compareValues(v, a, false, t.a->literal()) == 0;
                    break;
                }
                case Test::Range: {
                    const Variant lo = t.a->eval(e).valueOf(), hi = t.b->eval(e).valueOf();
                    match = !lo.isNull() && !hi.isNull() && compareValues(v, lo, false, t.a->literal()) >= 0 &&
                            compareValues(v, hi, false, t.b->literal()) <= 0;
                    break;
                }
                case Test::Compare: {
                    const Variant r = evalBinary(t.op, v, t.a->eval(e), false, t.a->literal());
                    match = r.type() == VarType::Boolean && r.boolValue();
                    break;
                }
                }
            });
            if (match) break;
        }
        if (match) return execBlock(e, clause.body);
    }
    return Flow::Normal;
}

Flow ForStmt::exec(Engine& e) const {
    Variant inc;
    double endD = 0, incD = 0;
    // Limit and step are evaluated once, before the loop, so changing their variables in the body
    // has no effect on the number of rounds.
    const bool ready = opened(e, line, [&] {
        const Variant start = from->eval(e).toNumeric();
        const Variant end = to->eval(e).toNumeric();
        inc = step ? step->eval(e).toNumeric() : Variant::integer(1);
        if (start.isNull() || end.isNull() || inc.isNull()) fail(err::InvalidNull);
        endD = end.toDouble();
        incD = inc.toDouble();
        var->assign(e, start, false);
    });
    if (!ready) return unopenedLoop(e, body);
    // A step of zero counts as upwards: the loop then runs until Exit For, a change of the
    // variable in the body, or the end of the time budget.
    const bool up = incD >= 0;
    const bool intStep = isIntegral(inc.type());
    for (;;) {
        RefHold hold;
        // The variable is looked up anew for the test and again after the body, since the body may
        // have changed its value or replaced the array it lives in.
        Variant* p = var->ref(e, hold);
        if (!p) fail(err::IllegalAssignment);
        const double cur = p->toDouble();
        if (up ? cur > endD : cur < endD) break;
        const Flow f = execBlock(e, body);
        if (f == Flow::ExitFor) break;
        if (f != Flow::Normal) return f;
        e.tick();
        p = var->ref(e, hold);
        if (!p) fail(err::IllegalAssignment);
        if (intStep && (p->type() == VarType::Long || p->type() == VarType::Integer)) {
            const std::int64_t r = integralValue(*p) + integralValue(inc);
            // Same widening as in combine: For i = 32767 To 32768 starts with an Integer, and the
            // first increment gives 32768, stored as a Long, so the loop goes on instead of
            // overflowing.
            if (p->type() == VarType::Integer && inc.type() != VarType::Long && r >= -32768 && r <= 32767)
                *p = Variant::integer(static_cast<std::int16_t>(r));
            else if (r >= INT32_MIN && r <= INT32_MAX)
                *p = Variant(static_cast<std::int32_t>(r));
            else
                *p = Variant(static_cast<double>(r));
        } else {
            *p = evalBinary(Op::Add, *p, inc);
        }
    }
    return Flow::Normal;
}

Flow ForEachStmt::exec(Engine& e) const {
    std::vector<Variant> objectItems;
    std::shared_ptr<ArrayData> arr;
    const std::vector<Variant>* items = nullptr;
    const bool ready = opened(e, line, [&] {
        const Variant c = collection->eval(e);
        if (c.isArray()) {
            // The shared pointer keeps the items alive for the whole loop, even if the body erases
            // the variable or assigns it something else.
            arr = c.arrayPtr();
            items = &arr->items;
        } else if (c.isObject() && c.object()) {
            // The object's items are collected before the first round, so the loop runs over this
            // list whatever the body does to the object.
            if (!c.object()->enumerate(objectItems)) fail(err::NotCollection);
            items = &objectItems;
        } else {
            fail(err::NotCollection);
        }
    });
    if (!ready) return unopenedLoop(e, body);
    for (std::size_t i = 0; i < items->size(); ++i) {
        var->assign(e, (*items)[i], false);
        const Flow f = execBlock(e, body);
        if (f == Flow::ExitFor) return Flow::Normal;  // the variable keeps the item it left with
        if (f != Flow::Normal) return f;
        e.tick();
    }
    // Run through: the variable is Empty again.
    var->assign(e, Variant(), false);
    return Flow::Normal;
}

Flow DoStmt::exec(Engine& e) const {
    // Conditions are not wrapped in opened: a failing one leaves the loop, and under On Error
    // Resume Next running continues after it. With neither While nor Until, only an exit, an error
    // or the time budget ends the loop.
    for (;;) {
        if (kind == PreWhile && !truth(cond->eval(e))) break;
        if (kind == PreUntil && truth(cond->eval(e))) break;
        const Flow f = execBlock(e, body);
        if (f == Flow::ExitDo) break;
        if (f != Flow::Normal) return f;
        e.tick();
        if (kind == PostWhile && !truth(cond->eval(e))) break;
        if (kind == PostUntil && truth(cond->eval(e))) break;
    }
    return Flow::Normal;
}

Flow WithStmt::exec(Engine& e) const {
    Frame* f = e.frame;
    Variant target;  // stays Empty when the expression fails under On Error Resume Next
    opened(e, line, [&] {
        Variant v = object->eval(e);
        if (!v.isObject()) fail(err::ObjectRequired);
        target = std::move(v);
    });
    // Pushed even when the expression failed. Members written with a leading dot then raise an
    // object error of their own instead of reaching the object of an outer With.
    f->with.push_back(std::move(target));
    // The destructor removes the entry on normal end, on an exit and on an exception alike, so the
    // With stack matches the nesting of the blocks.
    struct Pop {
        Frame* f;
        ~Pop() { f->with.pop_back(); }
    } pop{f};
    return execBlock(e, body);
}

Flow OnErrorStmt::exec(Engine& e) const {
    // Affects the current procedure's frame alone; callers keep their own setting. Both forms of
    // the statement also clear Err.
    e.frame->resumeNext = resumeNext;
    e.clearErr();
    return Flow::Normal;
}

// As with RefusedExpr, the error appears when the statement is reached, and On Error Resume Next
// can step over it.
Flow RefusedStmt::exec(Engine&) const { throw ScriptError(number, description, std::string(kRuntimeSource)); }

}  // namespace orv::script
