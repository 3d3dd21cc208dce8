#include "platform/script/parser.h"

#include <algorithm>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/script/host_object.h"
#include "platform/script/lexer.h"
#include "platform/script/stack.h"

namespace orv::script {
namespace {

// The words that can never be names. Default, Error, Explicit, Property and
// Step are keywords only where their statement expects them and names elsewhere.
const std::unordered_set<std::string_view>& reserved() {
    static const std::unordered_set<std::string_view> words = {
        "and", "byref", "byval", "call", "case", "class", "const", "dim", "do", "each", "else",
        "elseif", "empty", "end", "eqv", "erase", "exit", "false", "for", "function", "if",
        "imp", "in", "is", "loop", "me", "mod", "new", "next", "not", "nothing", "null",
        "on", "option", "or", "preserve", "private", "public", "redim", "select", "set",
        "sub", "then", "to", "true", "until", "wend", "while", "with", "xor", "let",
        "goto", "resume"};
    return words;
}

constexpr int kMaxDepth = 160;

class Parser {
public:
    explicit Parser(Tokens tokens) : tokens_(std::move(tokens)) {
        if (const char* low = stackLow()) stackFloor_ = low + 96 * 1024;
    }

    std::unique_ptr<Program> run() {
        auto prog = std::make_unique<Program>();
        prog_ = prog.get();
        prog->body = parseBlock({});
        if (cur().kind != Tok::End) error(1024);
        hoist(consts_, prog->body);
        for (NameExpr* n : allNames_) n->optionExplicit = prog->optionExplicit && !n->declares;
        return prog;
    }

private:
    struct ProcCtx {
        Procedure* proc = nullptr;
        Block constStmts;
        std::unordered_map<std::string, int> locals;
        std::unordered_set<int> consts;
        std::vector<NameExpr*> names;
    };

    // Nesting of statements and expressions: the parser, the engine walking the
    // result and the release of the result all go as deep as this, so a text
    // nested deeper ends with error 28 here.
    struct DepthGuard {
        explicit DepthGuard(Parser& p, int levels = 1) : p(p), levels(levels) {
            char probe = 0;
            p.depth_ += levels;
            if (p.depth_ > kMaxDepth || (p.stackFloor_ && &probe < p.stackFloor_)) p.error(err::OutOfStack);
        }
        ~DepthGuard() { p.depth_ -= levels; }
        Parser& p;
        int levels;
    };

    // ---------------------------------------------------------------- tokens

    const Token& cur() const { return t_[p_]; }
    const Token& peek(std::size_t k = 1) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
    void next() {
        if (p_ + 1 < t_.size()) ++p_;
    }
    [[noreturn]] void error(int number) const { errorAt(number, cur()); }
    [[noreturn]] void errorAt(int number, const Token& tk) const {
        ScriptError e(number, errorText(number), std::string(kCompileSource));
        e.line = tk.line;
        e.column = tk.column;
        throw e;
    }
    bool word(std::string_view w) const { return cur().isWord(w); }
    bool acceptWord(std::string_view w) {
        if (!word(w)) return false;
        next();
        return true;
    }
    void expectWord(std::string_view w, int number) {
        if (!acceptWord(w)) error(number);
    }
    bool op(std::string_view o) const { return cur().is(o); }
    bool acceptOp(std::string_view o) {
        if (!op(o)) return false;
        next();
        return true;
    }
    void expectOp(std::string_view o, int number) {
        if (!acceptOp(o)) error(number);
    }
    bool isNewline() const { return cur().kind == Tok::Newline || cur().kind == Tok::End; }
    // A one-line If may end with its own End If: If a Then b Else c End If.
    bool atEndIf() const { return word("end") && peek().isWord("if"); }
    bool atStatementEnd() const { return isNewline() || (oneLine_ > 0 && (word("else") || atEndIf())); }
    void skipNewlines() {
        while (cur().kind == Tok::Newline) next();
    }
    bool isReserved(const Token& tk) const { return tk.kind == Tok::Name && !tk.bracketed && reserved().count(tk.lower) != 0; }
    // A keyword that closes or continues a block (a bracketed name never is one).
    bool isOneOf(const Token& tk, std::span<const std::string_view> words) const {
        return tk.kind == Tok::Name && !tk.bracketed && std::find(words.begin(), words.end(), tk.lower) != words.end();
    }
    const Token& expectName() {
        if (cur().kind != Tok::Name || isReserved(cur())) error(1010);
        const Token& tk = cur();
        next();
        return tk;
    }

    // ---------------------------------------------------------------- names

    std::unique_ptr<NameExpr> makeName(const Token& tk) {
        auto n = std::make_unique<NameExpr>();
        n->line = tk.line;
        n->name = std::string(tk.text);
        n->lower = std::string(tk.lower);
        n->inProcedure = ctx_ != nullptr;
        if (ctx_) ctx_->names.push_back(n.get());
        allNames_.push_back(n.get());
        return n;
    }

    void declare(const Token& tk, bool isConst) {
        if (ctx_) {
            const std::string lower(tk.lower);
            if (ctx_->locals.count(lower) || (ctx_->proc->isFunction && lower == ctx_->proc->lower)) errorAt(1041, tk);
            const int slot = ctx_->proc->slotCount++;
            ctx_->locals.emplace(lower, slot);
            if (isConst) ctx_->consts.insert(slot);
        } else {
            const std::string lower(tk.lower);
            if (procNames_.count(lower) || !moduleNames_.insert(lower).second) errorAt(1041, tk);
            prog_->globals.push_back({lower, isConst});
        }
    }

    void finishProcedure(ProcCtx& ctx) {
        Procedure& p = *ctx.proc;
        std::unordered_map<std::string, int> implicit;
        for (NameExpr* n : ctx.names) {
            auto it = ctx.locals.find(n->lower);
            if (it != ctx.locals.end()) {
                n->slot = it->second;
                n->localConst = ctx.consts.count(it->second) != 0;
                continue;
            }
            if (p.isFunction && n->lower == p.lower && !n->hasArgs) {
                n->slot = p.resultSlot;
                continue;
            }
            auto [imp, added] = implicit.emplace(n->lower, p.slotCount);
            if (added) ++p.slotCount;
            n->implicitSlot = imp->second;
        }
    }

    // ---------------------------------------------------------------- blocks

    static void hoist(Block& consts, Block& body) {
        body.insert(body.begin(), std::make_move_iterator(consts.begin()), std::make_move_iterator(consts.end()));
        consts.clear();
    }

    // Statements up to one of the terminator words; reaching the end of the
    // text or another construct's terminator is error `missing`.
    Block parseBlock(std::initializer_list<std::string_view> terms, int missing = 1024) {
        DepthGuard guard(*this);
        Block block;
        static const std::string_view closers[] = {"end", "next", "loop", "wend", "else", "elseif", "case"};
        for (;;) {
            skipNewlines();
            if (cur().kind == Tok::End) {
                if (terms.size() != 0) error(missing);
                return block;
            }
            if (isOneOf(cur(), {terms.begin(), terms.size()})) return block;
            if (terms.size() != 0 && isOneOf(cur(), closers)) error(missing);
            StmtPtr s = parseStatement();
            if (s) block.push_back(std::move(s));
            // The block's End may follow its last statement on the same line: x = 3 End If.
            if (!isNewline() && !(word("end") && isOneOf(cur(), {terms.begin(), terms.size()}))) error(1025);
        }
    }

    // What closes a block statement: its closing word with the error when it
    // is missing and, after an End, the word that names the block.
    struct Close {
        std::string_view word;
        int missing;
        std::string_view named = {};
        int namedMissing = 1002;
    };

    void expectClose(const Close& close) {
        expectWord(close.word, close.missing);
        if (!close.named.empty()) expectWord(close.named, close.namedMissing);
    }

    // The body of a block statement whose opening line has been read: that
    // line must end there (else error `lineError`), then come the statements
    // and the closing words. A loop body ('d' or 'f') may hold its Exit.
    Block parseBody(const Close& close, char loop = 0, int lineError = 1025, bool sameLine = false) {
        if (!sameLine && !isNewline()) error(lineError);
        if (loop) loops_.push_back(loop);
        Block body = parseBlock({close.word}, close.missing);
        if (loop) loops_.pop_back();
        expectClose(close);
        return body;
    }

    // The statements of a one-line If branch, up to the line's end or Else.
    Block parseLineBody() {
        Block block;
        // A branch may start with colons and may be empty: If c Then x = 1 Else:
        while (cur().kind == Tok::Newline && cur().text == ":") next();
        if (isNewline() || atEndIf()) return block;
        ++oneLine_;
        for (;;) {
            StmtPtr s = parseStatement();
            if (s) block.push_back(std::move(s));
            if (cur().kind == Tok::Newline && cur().text == ":") {
                next();
                if (isNewline() || word("else") || atEndIf()) break;
                continue;
            }
            if (atStatementEnd()) break;
            error(1025);
        }
        --oneLine_;
        return block;
    }

    // ---------------------------------------------------------------- statements

    StmtPtr parseStatement() {
        DepthGuard guard(*this);
        const Token& tk = cur();
        const int line = tk.line;
        StmtPtr s;
        if (tk.kind == Tok::Op && tk.text == ".") {
            s = parseCallOrAssign();
        } else if (tk.kind != Tok::Name) {
            error(1024);
        } else if (tk.bracketed) {
            s = parseCallOrAssign();
        } else if (tk.lower == "option") {
            next();
            expectWord("explicit", 1002);
            prog_->optionExplicit = true;
            return nullptr;
        } else if (tk.lower == "dim") {
            next();
            s = parseDim();
        } else if (tk.lower == "private" || tk.lower == "public") {
            next();
            if (word("sub") || word("function") || word("default")) {
                acceptWord("default");
                return parseProcedureDef();
            }
            if (acceptWord("const")) return parseConst();
            if (ctx_) error(1024);
            s = parseDim();
        } else if (tk.lower == "const") {
            next();
            return parseConst();
        } else if (tk.lower == "redim") {
            next();
            s = parseReDim();
        } else if (tk.lower == "erase") {
            next();
            auto e = std::make_unique<EraseStmt>();
            do {
                e->names.push_back(makeName(expectName()));
            } while (acceptOp(","));
            s = std::move(e);
        } else if (tk.lower == "set") {
            next();
            auto a = std::make_unique<AssignStmt>();
            a->target = parsePostfix(false);
            expectOp("=", 1011);
            a->value = parseExpr();
            a->isSet = true;
            s = std::move(a);
        } else if (tk.lower == "let") {
            next();
            s = parseCallOrAssign();
        } else if (tk.lower == "if") {
            s = parseIf();
        } else if (tk.lower == "select") {
            s = parseSelect();
        } else if (tk.lower == "for") {
            s = parseFor();
        } else if (tk.lower == "do") {
            s = parseDo();
        } else if (tk.lower == "while") {
            next();
            auto d = std::make_unique<DoStmt>();
            d->kind = DoStmt::PreWhile;
            d->cond = parseExpr();
            d->body = parseBody({"wend", 1018}, 'd');
            s = std::move(d);
        } else if (tk.lower == "with") {
            next();
            auto w = std::make_unique<WithStmt>();
            w->object = parseExpr();
            w->body = parseBody({"end", 1014, "with"});
            s = std::move(w);
        } else if (tk.lower == "exit") {
            next();
            auto x = std::make_unique<ExitStmt>();
            if (acceptWord("do")) {
                if (std::find(loops_.begin(), loops_.end(), 'd') == loops_.end()) errorAt(1039, tk);
                x->flow = Flow::ExitDo;
            } else if (acceptWord("for")) {
                if (std::find(loops_.begin(), loops_.end(), 'f') == loops_.end()) errorAt(1039, tk);
                x->flow = Flow::ExitFor;
            } else if (acceptWord("sub")) {
                if (!ctx_ || ctx_->proc->isFunction) errorAt(1039, tk);
            } else if (acceptWord("function")) {
                if (!ctx_ || !ctx_->proc->isFunction) errorAt(1039, tk);
            } else {
                error(1039);
            }
            s = std::move(x);
        } else if (tk.lower == "on") {
            next();
            expectWord("error", 1002);
            auto o = std::make_unique<OnErrorStmt>();
            if (acceptWord("resume")) {
                expectWord("next", 1002);
                o->resumeNext = true;
            } else if (acceptWord("goto")) {
                if (cur().kind != Tok::Number || cur().text != "0") error(1002);
                next();
            } else {
                error(1002);
            }
            s = std::move(o);
        } else if (tk.lower == "call") {
            next();
            auto c = std::make_unique<CallStmt>();
            c->expr = parsePostfix(false);
            s = std::move(c);
        } else if (tk.lower == "sub" || tk.lower == "function") {
            return parseProcedureDef();
        } else if (tk.lower == "class") {
            if (ctx_) error(1024);
            s = parseClass();
        } else if (tk.lower == "stop") {
            next();
            return nullptr;
        } else if (isReserved(tk)) {
            error(1024);
        } else {
            s = parseCallOrAssign();
        }
        s->line = line;
        return s;
    }

    StmtPtr parseCallOrAssign() {
        const std::size_t start = p_;
        const std::size_t namesMark = allNames_.size();
        const std::size_t ctxMark = ctx_ ? ctx_->names.size() : 0;
        ExprPtr target = parsePostfix(false);
        if (acceptOp("=")) {
            auto a = std::make_unique<AssignStmt>();
            a->target = std::move(target);
            a->value = parseExpr();
            return a;
        }
        auto c = std::make_unique<CallStmt>();
        if (atStatementEnd()) {
            if (auto* call = dynamic_cast<CallExpr*>(target.get())) {
                if (call->args.size() > 1) errorAt(1044, t_[start]);
                if (call->args.size() == 1 && !dynamic_cast<ParenExpr*>(call->args[0].get())) {
                    auto paren = std::make_unique<ParenExpr>();
                    paren->line = call->args[0]->line;
                    paren->inner = std::move(call->args[0]);
                    call->args[0] = std::move(paren);
                }
            }
            c->expr = std::move(target);
            return c;
        }
        // A call with its arguments after the name: re-read the callee without them.
        p_ = start;
        allNames_.resize(namesMark);
        if (ctx_) ctx_->names.resize(ctxMark);
        target.reset();
        ExprPtr callee = parsePostfix(true);
        auto call = std::make_unique<CallExpr>();
        call->line = callee->line;
        if (auto* n = dynamic_cast<NameExpr*>(callee.get())) n->hasArgs = true;
        call->callee = std::move(callee);
        do {
            call->args.push_back(parseArgument());
        } while (acceptOp(","));
        c->expr = std::move(call);
        return c;
    }

    StmtPtr parseDim() {
        auto d = std::make_unique<DimStmt>();
        do {
            const Token& tk = expectName();
            DimStmt::Item item;
            if (acceptOp("(")) {
                item.isArray = true;
                if (!acceptOp(")")) {
                    do {
                        item.bounds.push_back(parseExpr());
                    } while (acceptOp(","));
                    expectOp(")", 1006);
                }
            }
            declare(tk, false);
            item.name = makeName(tk);
            d->items.push_back(std::move(item));
        } while (acceptOp(","));
        return d;
    }

    StmtPtr parseConst() {
        auto c = std::make_unique<ConstStmt>();
        c->line = cur().line;
        do {
            const Token& tk = expectName();
            expectOp("=", 1011);
            ConstStmt::Item item;
            item.value = parseExpr();
            declare(tk, true);
            item.name = makeName(tk);
            c->items.push_back(std::move(item));
        } while (acceptOp(","));
        // Constants hold from the start of their procedure or text, wherever they are declared.
        (ctx_ ? ctx_->constStmts : consts_).push_back(std::move(c));
        return nullptr;
    }

    StmtPtr parseReDim() {
        auto r = std::make_unique<ReDimStmt>();
        r->preserve = acceptWord("preserve");
        do {
            const Token& tk = expectName();
            ReDimStmt::Item item;
            item.name = makeName(tk);
            item.name->declares = true;
            expectOp("(", 1005);
            do {
                item.bounds.push_back(parseExpr());
            } while (acceptOp(","));
            expectOp(")", 1006);
            r->items.push_back(std::move(item));
        } while (acceptOp(","));
        return r;
    }

    StmtPtr parseIf() {
        next();
        auto s = std::make_unique<IfStmt>();
        s->branches.push_back(parseCondition());
        if (!isNewline()) {
            s->branches.back().body = parseLineBody();
            if (acceptWord("else") && !atEndIf()) s->elseBody = parseLineBody();
            if (atEndIf()) {
                next();
                next();
            }
            return s;
        }
        // The If branch, then each ElseIf, then the Else.
        for (;;) {
            s->branches.back().body = parseBlock({"elseif", "else", "end"}, 1014);
            if (!acceptWord("elseif")) break;
            s->branches.push_back(parseCondition());
        }
        if (acceptWord("else")) s->elseBody = parseBlock({"end"}, 1014);
        expectClose({"end", 1014, "if", 1012});
        return s;
    }

    // A branch's condition up to its Then.
    IfStmt::Branch parseCondition() {
        IfStmt::Branch b;
        b.cond = parseExpr();
        expectWord("then", 1017);
        return b;
    }

    StmtPtr parseSelect() {
        next();
        expectWord("case", 1021);
        auto s = std::make_unique<SelectStmt>();
        s->subject = parseExpr();
        if (!isNewline()) error(1025);
        skipNewlines();
        while (acceptWord("case")) {
            SelectStmt::Clause clause;
            if (!acceptWord("else")) {
                do {
                    SelectStmt::Test t;
                    if (acceptWord("is")) {
                        t.kind = SelectStmt::Test::Compare;
                        t.op = comparisonOp();
                        if (t.op == Op::Is) error(1002);
                        next();
                        t.a = parseExpr();
                    } else {
                        t.a = parseExpr();
                        if (acceptWord("to")) {
                            t.kind = SelectStmt::Test::Range;
                            t.b = parseExpr();
                        }
                    }
                    clause.tests.push_back(std::move(t));
                } while (acceptOp(","));
            }
            // The clause's first statement may follow on the same line: Case 1  x = 200.
            clause.body = parseBlock({"case", "end"}, 1014);
            const bool isElse = clause.tests.empty();
            s->clauses.push_back(std::move(clause));
            if (isElse) break;
        }
        expectClose({"end", 1014, "select", 1022});
        return s;
    }

    StmtPtr parseFor() {
        next();
        if (acceptWord("each")) {
            auto f = std::make_unique<ForEachStmt>();
            f->var = makeName(expectName());
            expectWord("in", 1046);
            f->collection = parseExpr();
            f->body = parseForBody();
            return f;
        }
        auto f = std::make_unique<ForStmt>();
        f->var = makeName(expectName());
        expectOp("=", 1011);
        f->from = parseExpr();
        expectWord("to", 1013);
        f->to = parseExpr();
        if (acceptWord("step")) f->step = parseExpr();
        f->body = parseForBody();
        return f;
    }

    // A For body up to its Next, which may name the loop variable.
    Block parseForBody() {
        Block body = parseBody({"next", 1020}, 'f');
        if (cur().kind == Tok::Name && !isReserved(cur())) next();
        return body;
    }

    StmtPtr parseDo() {
        next();
        auto d = std::make_unique<DoStmt>();
        if (word("while") || word("until")) {
            d->kind = word("while") ? DoStmt::PreWhile : DoStmt::PreUntil;
            next();
            d->cond = parseExpr();
        }
        d->body = parseBody({"loop", 1019}, 'd', 1027);
        if (word("while") || word("until")) {
            if (d->kind != DoStmt::Forever) error(1025);
            d->kind = word("while") ? DoStmt::PostWhile : DoStmt::PostUntil;
            next();
            d->cond = parseExpr();
        }
        return d;
    }

    StmtPtr parseProcedureDef() {
        const Token& kw = cur();
        // Procedures are defined wherever they stand outside other procedures,
        // also in a block that never runs.
        if (ctx_ || oneLine_) error(1024);
        const bool isFunction = kw.lower == "function";
        next();
        const Token& nameTok = expectName();
        auto proc = std::make_unique<Procedure>();
        proc->name = std::string(nameTok.text);
        proc->lower = std::string(nameTok.lower);
        proc->isFunction = isFunction;
        proc->line = kw.line;
        ProcCtx ctx;
        ctx.proc = proc.get();
        ctx_ = &ctx;
        if (acceptOp("(")) {
            if (!acceptOp(")")) {
                do {
                    Param p;
                    if (acceptWord("byval")) p.byRef = false;
                    else acceptWord("byref");
                    const Token& pt = expectName();
                    if (acceptOp("(")) expectOp(")", 1006);
                    p.name = std::string(pt.text);
                    declare(pt, false);
                    proc->params.push_back(std::move(p));
                } while (acceptOp(","));
                expectOp(")", 1006);
            }
        }
        if (isFunction) proc->resultSlot = proc->slotCount++;
        // An Exit Do or Exit For in the body cannot leave a loop around the definition.
        const std::vector<char> outerLoops = std::exchange(loops_, {});
        // A procedure may be written on one line: Sub S() x = 1 End Sub.
        proc->body = parseBody({"end", 1014, isFunction ? "function" : "sub", isFunction ? 1015 : 1016}, 0, 1025, true);
        hoist(ctx.constStmts, proc->body);
        loops_ = outerLoops;
        finishProcedure(ctx);
        ctx_ = nullptr;
        // A name is a procedure's or a variable's, once in a text.
        if (moduleNames_.count(proc->lower) || !procNames_.insert(proc->lower).second) errorAt(1041, nameTok);
        prog_->procedures.push_back(std::move(proc));
        return nullptr;
    }

    StmtPtr parseClass() {
        // Classes are refused; the block is skipped up to its End Class.
        const Token& kw = cur();
        next();
        expectName();
        while (cur().kind != Tok::End && !(word("end") && peek().isWord("class"))) next();
        expectWord("end", 1014);
        expectWord("class", 1002);
        auto r = std::make_unique<RefusedStmt>();
        r->line = kw.line;
        r->number = 70;
        r->description = "Permission denied: classes are not available to project scripts";
        return r;
    }

    // ---------------------------------------------------------------- expressions

    ExprPtr binary(Op op, ExprPtr l, ExprPtr r, int line) {
        auto b = std::make_unique<BinaryExpr>();
        b->op = op;
        b->left = std::move(l);
        b->right = std::move(r);
        b->line = line;
        return b;
    }

    ExprPtr parseExpr() {
        DepthGuard guard(*this);
        return parseImp();
    }
    // An operator of a binary level, written as a word or a symbol.
    struct BinaryOp {
        std::string_view text;
        Op op;
    };
    static constexpr BinaryOp kComparisons[] = {{"=", Op::Eq},  {"<>", Op::Ne}, {"<", Op::Lt}, {">", Op::Gt},
                                                {"<=", Op::Le}, {">=", Op::Ge}, {"is", Op::Is}};

    const BinaryOp* binaryOp(std::span<const BinaryOp> ops) const {
        const Token& tk = cur();
        for (const BinaryOp& o : ops)
            if (tk.is(o.text) || tk.isWord(o.text)) return &o;
        return nullptr;
    }

    // One level of left-associative binary operators: operands of the next
    // level (the right ones from `right` where it differs) joined by any of
    // the level's operators.
    // Two operands make a BinaryExpr; more make one ChainExpr, so that a long
    // flat expression is not a deep tree.
    ExprPtr binaryLevel(ExprPtr (Parser::*operand)(), std::span<const BinaryOp> ops) {
        ExprPtr l = (this->*operand)();
        const BinaryOp* o = binaryOp(ops);
        if (!o) return l;
        const int line = cur().line;
        std::vector<ChainExpr::Link> links;
        do {
            next();
            links.push_back({o->op, (this->*operand)()});
        } while ((o = binaryOp(ops)) != nullptr);
        if (links.size() == 1) return binary(links[0].op, std::move(l), std::move(links[0].operand), line);
        auto c = std::make_unique<ChainExpr>();
        c->line = line;
        c->first = std::move(l);
        c->concat = links[0].op == Op::Concat;
        c->rest = std::move(links);
        return c;
    }
    template <std::size_t N>
    ExprPtr binaryLevel(ExprPtr (Parser::*operand)(), const BinaryOp (&ops)[N]) {
        return binaryLevel(operand, std::span<const BinaryOp>(ops));
    }

    ExprPtr parseImp() { return binaryLevel(&Parser::parseEqv, {{"imp", Op::Imp}}); }
    ExprPtr parseEqv() { return binaryLevel(&Parser::parseXor, {{"eqv", Op::Eqv}}); }
    ExprPtr parseXor() { return binaryLevel(&Parser::parseOr, {{"xor", Op::Xor}}); }
    ExprPtr parseOr() { return binaryLevel(&Parser::parseAnd, {{"or", Op::Or}}); }
    ExprPtr parseAnd() { return binaryLevel(&Parser::parseNot, {{"and", Op::And}}); }
    ExprPtr parseNot() {
        if (word("not")) {
            DepthGuard guard(*this);
            auto u = std::make_unique<UnaryExpr>();
            u->line = cur().line;
            next();
            u->op = Op::Not;
            u->operand = parseNot();
            return u;
        }
        return parseCompare();
    }
    Op comparisonOp() const {
        if (const BinaryOp* o = binaryOp(kComparisons)) return o->op;
        error(1002);
    }
    ExprPtr parseCompare() { return binaryLevel(&Parser::parseConcat, kComparisons); }
    ExprPtr parseConcat() { return binaryLevel(&Parser::parseAdd, {{"&", Op::Concat}}); }
    ExprPtr parseAdd() { return binaryLevel(&Parser::parseMod, {{"+", Op::Add}, {"-", Op::Sub}}); }
    ExprPtr parseMod() { return binaryLevel(&Parser::parseIntDiv, {{"mod", Op::Mod}}); }
    ExprPtr parseIntDiv() { return binaryLevel(&Parser::parseMul, {{"\\", Op::IntDiv}}); }
    ExprPtr parseMul() { return binaryLevel(&Parser::parsePow, {{"*", Op::Mul}, {"/", Op::Div}}); }
    // Negation binds tighter than ^: -3 ^ 2 is 9, 2 ^ -1 is 0.5.
    ExprPtr parsePow() { return binaryLevel(&Parser::parseUnary, {{"^", Op::Pow}}); }
    ExprPtr parseUnary() {
        if (!op("-") && !op("+")) return parsePrimary();
        DepthGuard guard(*this);
        const bool neg = op("-");
        const int line = cur().line;
        next();
        ExprPtr inner = parseUnary();
        if (!neg) return inner;
        // A negative number literal stays a literal of its type (-32768 is a Long, as 32768 is).
        if (auto* c = dynamic_cast<ConstExpr*>(inner.get()); c && c->value.isNumber()) {
            Variant& v = c->value;
            if (v.type() == VarType::Integer && v.integerValue() != -32768) v = Variant::integer(static_cast<std::int16_t>(-v.integerValue()));
            else if (v.type() == VarType::Long && v.longValue() != INT32_MIN) v = Variant(-v.longValue());
            else if (v.type() == VarType::Double) v = Variant(-v.doubleValue());
            else c = nullptr;
            if (c) return inner;
        }
        auto u = std::make_unique<UnaryExpr>();
        u->line = line;
        u->op = Op::Neg;
        u->operand = std::move(inner);
        return u;
    }

    ExprPtr parsePrimary() {
        const Token& tk = cur();
        switch (tk.kind) {
        case Tok::Number:
        case Tok::String:
        case Tok::Date: {
            auto c = std::make_unique<ConstExpr>(tokens_.literals[tk.literal]);
            c->line = tk.line;
            next();
            return c;
        }
        case Tok::Op:
            if (tk.text == "(") {
                DepthGuard guard(*this);
                next();
                auto p = std::make_unique<ParenExpr>();
                p->line = tk.line;
                p->inner = parseExpr();
                expectOp(")", 1006);
                return p;
            }
            if (tk.text == ".") return parsePostfix(false);
            error(1023);
        case Tok::Name: {
            // A bracketed name is a name even when it is spelled like a keyword.
            const std::string_view w = tk.bracketed ? std::string_view() : tk.lower;
            auto constant = [&](Variant v) {
                auto c = std::make_unique<ConstExpr>(std::move(v));
                c->line = tk.line;
                next();
                return c;
            };
            if (w == "true") return constant(Variant(true));
            if (w == "false") return constant(Variant(false));
            if (w == "empty") return constant(Variant());
            if (w == "null") return constant(Variant::null());
            if (w == "nothing") return constant(Variant::nothing());
            // Not as an operand takes what follows at its own level: True <> Not True.
            if (w == "not") return parseNot();
            if (w == "new") {
                next();
                expectName();
                auto r = std::make_unique<RefusedExpr>();
                r->line = tk.line;
                r->number = 70;
                r->description = "Permission denied: creating objects with New is not available to project scripts";
                return r;
            }
            if (w == "me") {
                next();
                auto r = std::make_unique<RefusedExpr>();
                r->line = tk.line;
                r->number = 70;
                r->description = "Permission denied: 'Me' is available only inside classes, which project scripts cannot define";
                return r;
            }
            if (isReserved(tk)) error(1023);
            return parsePostfix(false);
        }
        default: error(1023);
        }
    }

    // An argument; a left-out one (f a, , c) is Empty.
    ExprPtr parseArgument() {
        if (op(",") || op(")") || atStatementEnd()) {
            auto c = std::make_unique<ConstExpr>(Variant());
            c->line = cur().line;
            return c;
        }
        return parseExpr();
    }

    // Index of the ')' that closes the '(' at position `open`, or 0.
    std::size_t matchingParen(std::size_t open) const {
        int level = 0;
        for (std::size_t k = open; k < t_.size(); ++k) {
            const Token& tk = t_[k];
            if (tk.kind == Tok::Newline || tk.kind == Tok::End) return 0;
            if (tk.is("(")) ++level;
            if (tk.is(")") && --level == 0) return k;
        }
        return 0;
    }

    // A name or With member followed by member accesses and argument lists.
    // stopBeforeArgs: leave a final "(...)" that is not followed by "." or "(".
    ExprPtr parsePostfix(bool stopBeforeArgs) {
        // Each member access or argument list nests the expression one level deeper.
        struct ChainDepth {
            Parser& p;
            int levels = 0;
            void add() {
                ++levels;
                if (++p.depth_ > kMaxDepth) p.error(err::OutOfStack);
            }
            ~ChainDepth() { p.depth_ -= levels; }
        } chain{*this};
        ExprPtr e;
        const Token& tk = cur();
        if (tk.is(".")) {
            next();
            if (cur().kind != Tok::Name) error(1010);
            auto m = std::make_unique<MemberExpr>();
            m->line = tk.line;
            m->name = std::string(cur().text);
            next();
            e = std::move(m);
        } else {
            if (tk.kind != Tok::Name || isReserved(tk)) error(1023);
            next();
            e = makeName(tk);
        }
        for (;;) {
            if (op(".")) {
                chain.add();
                const int line = cur().line;
                next();
                if (cur().kind != Tok::Name) error(1010);
                auto m = std::make_unique<MemberExpr>();
                m->line = line;
                m->name = std::string(cur().text);
                m->object = std::move(e);
                next();
                e = std::move(m);
                continue;
            }
            if (op("(")) {
                if (stopBeforeArgs) {
                    const std::size_t close = matchingParen(p_);
                    if (close == 0) break;
                    const Token& after = t_[close + 1];
                    if (!after.is(".") && !after.is("(")) break;
                }
                chain.add();
                const int line = cur().line;
                next();
                auto call = std::make_unique<CallExpr>();
                call->line = line;
                if (!acceptOp(")")) {
                    do {
                        call->args.push_back(parseArgument());
                    } while (acceptOp(","));
                    expectOp(")", 1006);
                }
                if (auto* n = dynamic_cast<NameExpr*>(e.get())) n->hasArgs = true;
                call->callee = std::move(e);
                e = std::move(call);
                continue;
            }
            break;
        }
        return e;
    }

    Tokens tokens_;
    const std::vector<Token>& t_ = tokens_.list;
    std::size_t p_ = 0;
    Program* prog_ = nullptr;
    ProcCtx* ctx_ = nullptr;
    std::vector<NameExpr*> allNames_;
    std::unordered_set<std::string> moduleNames_;
    std::unordered_set<std::string> procNames_;
    Block consts_;
    std::vector<char> loops_;
    int depth_ = 0;
    int oneLine_ = 0;
    const char* stackFloor_ = nullptr;
};

}  // namespace

std::unique_ptr<Program> parseProgram(std::string_view code) {
    Parser parser(tokenize(code));
    return parser.run();
}

}  // namespace orv::script
