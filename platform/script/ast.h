#pragma once
// The parsed form of a code text: expressions and statements that the engine
// walks. Names inside procedures are bound to frame slots when the procedure
// is parsed; other names are looked up at run time and the result is cached
// until the engine's set of names changes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/script/host_object.h"
#include "platform/script/variant.h"

namespace orv::script {

class Engine;
struct Procedure;
struct Builtin;

// Keeps an array alive while a reference into one of its items is in use.
using RefHold = std::shared_ptr<void>;

struct Node {
    int line = 0;
    virtual ~Node() = default;
};

struct Expr : Node {
    virtual Variant eval(Engine& e) const = 0;
    // A literal of the text (the comparison rules treat literals apart).
    virtual bool literal() const { return false; }
    // Storage of a variable or array item, for a by-reference argument;
    // nullptr when the expression is not one.
    virtual Variant* ref(Engine& e, RefHold& hold) const;
    // Assignment to the expression; isSet for the Set statement.
    virtual void assign(Engine& e, Variant v, bool isSet) const;
    // The expression as a statement (a call whose result is dropped).
    virtual void call(Engine& e) const { (void)eval(e); }
};
using ExprPtr = std::unique_ptr<Expr>;

struct ConstExpr final : Expr {
    explicit ConstExpr(Variant v) : value(std::move(v)) {}
    Variant value;
    Variant eval(Engine&) const override { return value; }
    bool literal() const override { return true; }
};

enum class NameKind : std::uint8_t { Unbound, Local, Global, Item, Proc, Builtin, Constant, Missing };

struct NameExpr final : Expr {
    std::string name;   // as written
    std::string lower;  // lookup key
    int slot = -1;          // frame slot of a local (or of the function's result)
    int implicitSlot = -1;  // frame slot for an undeclared name inside a procedure
    bool localConst = false;
    bool inProcedure = false;
    bool optionExplicit = false;
    bool hasArgs = false;   // written with an argument list: name(...)
    bool declares = false;  // ReDim target: may create the variable under Option Explicit

    // Run-time lookup cache.
    mutable std::uint32_t cacheVersion = 0;
    mutable NameKind cacheKind = NameKind::Unbound;
    mutable const void* cachePtr = nullptr;
    mutable bool cacheConst = false;

    Variant eval(Engine& e) const override;
    Variant* ref(Engine& e, RefHold& hold) const override;
    void assign(Engine& e, Variant v, bool isSet) const override;
    void call(Engine& e) const override;
    // Storage of the variable, creating an implicit one; ignores Const (for Dim and Const).
    Variant* storage(Engine& e) const;
    // Looks the name up (locals are bound already).
    NameKind resolve(Engine& e) const;
};

struct MemberExpr final : Expr {
    ExprPtr object;  // null: the object of the enclosing With
    std::string name;

    mutable const void* cacheObj = nullptr;
    mutable std::weak_ptr<void> cacheAlive;
    mutable std::shared_ptr<const MemberInfo> cacheInfo;

    Variant eval(Engine& e) const override;
    void assign(Engine& e, Variant v, bool isSet) const override;
    void call(Engine& e) const override;
    // The object the member belongs to (error 424/91 when not an object).
    Variant objectValue(Engine& e) const;
    std::shared_ptr<const MemberInfo> member(Engine& e, const Variant& obj) const;
};

struct CallExpr final : Expr {
    ExprPtr callee;
    std::vector<ExprPtr> args;

    Variant eval(Engine& e) const override;
    Variant* ref(Engine& e, RefHold& hold) const override;
    void assign(Engine& e, Variant v, bool isSet) const override;
    void call(Engine& e) const override;
    Variant invoke(Engine& e, unsigned flags) const;
};

// A parenthesised expression: never passed by reference.
struct ParenExpr final : Expr {
    ExprPtr inner;
    Variant eval(Engine& e) const override;
    bool literal() const override { return inner->literal(); }
};

enum class Op : std::uint8_t {
    Neg, Not,
    Pow, Mul, Div, IntDiv, Mod, Add, Sub, Concat,
    Eq, Ne, Lt, Gt, Le, Ge, Is,
    And, Or, Xor, Eqv, Imp,
};

struct UnaryExpr final : Expr {
    Op op = Op::Neg;
    ExprPtr operand;
    Variant eval(Engine& e) const override;
};

struct BinaryExpr final : Expr {
    Op op = Op::Add;
    ExprPtr left, right;
    Variant eval(Engine& e) const override;
};

// Three or more operands of one precedence level (a + b - c + ..., a & b & c
// & ...), evaluated left to right in a loop: a long flat expression needs no
// deeper stack than a short one.
struct ChainExpr final : Expr {
    struct Link {
        Op op;
        ExprPtr operand;
    };
    ExprPtr first;
    std::vector<Link> rest;
    bool concat = false;  // every operator is &
    Variant eval(Engine& e) const override;
};

// Something the engine refuses at run time (New, Me): raises its error.
struct RefusedExpr final : Expr {
    int number = 0;
    std::string description;
    Variant eval(Engine& e) const override;
};

// ------------------------------------------------------------------ statements

enum class Flow : std::uint8_t { Normal, ExitFor, ExitDo, ExitProc };

struct Stmt : Node {
    virtual Flow exec(Engine& e) const = 0;
};
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

struct CallStmt final : Stmt {
    ExprPtr expr;
    Flow exec(Engine& e) const override;
};

struct AssignStmt final : Stmt {
    ExprPtr target, value;
    bool isSet = false;
    Flow exec(Engine& e) const override;
};

struct DimStmt final : Stmt {
    struct Item {
        std::unique_ptr<NameExpr> name;
        std::vector<ExprPtr> bounds;
        bool isArray = false;
    };
    std::vector<Item> items;
    Flow exec(Engine& e) const override;
};

struct ReDimStmt final : Stmt {
    struct Item {
        std::unique_ptr<NameExpr> name;
        std::vector<ExprPtr> bounds;
    };
    bool preserve = false;
    std::vector<Item> items;
    Flow exec(Engine& e) const override;
};

struct EraseStmt final : Stmt {
    std::vector<std::unique_ptr<NameExpr>> names;
    Flow exec(Engine& e) const override;
};

struct ConstStmt final : Stmt {
    struct Item {
        std::unique_ptr<NameExpr> name;
        ExprPtr value;
    };
    std::vector<Item> items;
    Flow exec(Engine& e) const override;
};

struct IfStmt final : Stmt {
    struct Branch {
        ExprPtr cond;
        Block body;
    };
    std::vector<Branch> branches;
    Block elseBody;
    Flow exec(Engine& e) const override;
};

struct SelectStmt final : Stmt {
    struct Test {
        enum Kind { Value, Range, Compare } kind = Value;
        Op op = Op::Eq;
        ExprPtr a, b;
    };
    struct Clause {
        std::vector<Test> tests;  // empty: Case Else
        Block body;
    };
    ExprPtr subject;
    std::vector<Clause> clauses;
    Flow exec(Engine& e) const override;
};

struct ForStmt final : Stmt {
    ExprPtr var, from, to, step;
    Block body;
    Flow exec(Engine& e) const override;
};

struct ForEachStmt final : Stmt {
    ExprPtr var, collection;
    Block body;
    Flow exec(Engine& e) const override;
};

struct DoStmt final : Stmt {
    enum Kind { Forever, PreWhile, PreUntil, PostWhile, PostUntil } kind = Forever;
    ExprPtr cond;
    Block body;
    Flow exec(Engine& e) const override;
};

struct WithStmt final : Stmt {
    ExprPtr object;
    Block body;
    Flow exec(Engine& e) const override;
};

struct ExitStmt final : Stmt {
    Flow flow = Flow::ExitProc;
    Flow exec(Engine&) const override { return flow; }
};

struct OnErrorStmt final : Stmt {
    bool resumeNext = false;
    Flow exec(Engine& e) const override;
};

// A construct the engine refuses (Class): raises its error when reached.
struct RefusedStmt final : Stmt {
    int number = 0;
    std::string description;
    Flow exec(Engine& e) const override;
};

Flow execBlock(Engine& e, const Block& block);

// ------------------------------------------------------------------ program

struct Param {
    std::string name;
    bool byRef = true;
};

struct Procedure {
    std::string name;
    std::string lower;
    bool isFunction = false;
    std::vector<Param> params;
    int slotCount = 0;
    int resultSlot = -1;
    Block body;
    int line = 0;
};

// One code text given to the engine.
struct Program {
    std::vector<std::unique_ptr<Procedure>> procedures;
    Block body;  // module-level statements, run when the code is added
    struct Global {
        std::string lower;
        bool isConst = false;
    };
    std::vector<Global> globals;  // module-level Dim, Private, Public and Const names
    bool optionExplicit = false;
};

}  // namespace orv::script
