/*
 * Turns the text of a dataset filter into a tree of nodes and tests that tree against the values
 * the dataset's fields hold at that moment. The lexer cuts the text into tokens on demand, the
 * parser builds the nodes by recursive descent, and Eval walks them recursively. Field names are
 * resolved and literals converted while parsing, so these mistakes surface when the expression is
 * built, and later evaluations reuse the finished tree. A null operand makes a comparison false,
 * and a null final result rejects the record. The nodes keep plain pointers to the fields, so
 * those fields must outlive the expression.
 */
#include "platform/dataset/cds_filter.h"

#include <cctype>
#include <cmath>

#include "platform/rtl/ansi.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

namespace detail {

namespace {

// Keywords have no kind of their own: AND, LIKE, NULL and the rest arrive as Name, and the parser
// tells them apart by their text.
enum class Tok { End, Name, String, Number, LParen, RParen, Comma, Op };

struct Token {
    Tok kind = Tok::End;
    AnsiString text; // operator, name (as written) or literal
    size_t pos = 0;
};

// The cast comes first because isalnum is undefined for negative values and a signed char would
// never reach 128. Bytes from 128 up count as name characters, so accented field names need no
// brackets.
bool IsNameChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 128;
}

// Hands out one token per call and remembers only its position, so there is no way back to an
// earlier token.
class Lexer {
public:
    explicit Lexer(const AnsiString& s) : fS(s) {}

    Token Next() {
        while (fPos < fS.size() && static_cast<unsigned char>(fS[fPos]) <= ' ')
            ++fPos;
        Token t;
        t.pos = fPos;
        // At the end of the text the token keeps its default kind, End, and further calls give End
        // again.
        if (fPos >= fS.size()) return t;
        char c = fS[fPos];
        if (c == '\'' || c == '"') {
            t.kind = Tok::String;
            ++fPos;
            for (;;) {
                if (fPos >= fS.size()) DatabaseError(SBadFilter);
                if (fS[fPos] == c) {
                    // A doubled quote stands for one quote inside the text: 'it''s' gives it's.
                    // The other kind of quote needs no doubling, so "it's" gives the same. Text
                    // that ends before the closing quote is refused above.
                    if (fPos + 1 < fS.size() && fS[fPos + 1] == c) {
                        t.text += c;
                        fPos += 2;
                        continue;
                    }
                    ++fPos;
                    break;
                }
                t.text += fS[fPos++];
            }
            return t;
        }
        // Brackets take everything up to the next ] as the name, so a field name may hold spaces
        // or operator characters, as in [Unit Price].
        if (c == '[') {
            size_t end = fS.find(']', fPos);
            if (end == AnsiString::npos) DatabaseError(SBadFilter);
            t.kind = Tok::Name;
            t.text = fS.substr(fPos + 1, end - fPos - 1);
            fPos = end + 1;
            return t;
        }
        // A sign is never part of a number: -5 comes out as the operator - and the number 5. A
        // point starts a number only when a digit follows, so .5 is a number and a lone point is
        // refused at the end of this method.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && fPos + 1 < fS.size() && std::isdigit(static_cast<unsigned char>(fS[fPos + 1])))) {
            t.kind = Tok::Number;
            while (fPos < fS.size() &&
                   (std::isdigit(static_cast<unsigned char>(fS[fPos])) || fS[fPos] == '.'))
                t.text += fS[fPos++];
            return t;
        }
        if (IsNameChar(c)) {
            t.kind = Tok::Name;
            while (fPos < fS.size() && IsNameChar(fS[fPos]))
                t.text += fS[fPos++];
            return t;
        }
        // The character is consumed before the switch, so fPos already stands on the next one when
        // the two-character operators <=, >=, <> and != look ahead.
        ++fPos;
        switch (c) {
        case '(':
            t.kind = Tok::LParen;
            return t;
        case ')':
            t.kind = Tok::RParen;
            return t;
        case ',':
            t.kind = Tok::Comma;
            return t;
        case '<':
            t.kind = Tok::Op;
            if (fPos < fS.size() && (fS[fPos] == '>' || fS[fPos] == '='))
                t.text = AnsiString("<") + fS[fPos++];
            else
                t.text = "<";
            return t;
        case '>':
            t.kind = Tok::Op;
            if (fPos < fS.size() && fS[fPos] == '=')
                t.text = AnsiString(">") + fS[fPos++];
            else
                t.text = ">";
            return t;
        case '!':
            if (fPos < fS.size() && fS[fPos] == '=') {
                ++fPos;
                t.kind = Tok::Op;
                // != is passed on as <>, so the parser and the evaluation know a single spelling
                // of "not equal".
                t.text = "<>";
                return t;
            }
            break;
        case '=':
        case '+':
        case '-':
        case '*':
        case '/':
            t.kind = Tok::Op;
            t.text = AnsiString(1, c);
            return t;
        default:
            break;
        }
        DatabaseErrorFmt(SExprExpected, {AnsiString(1, c)});
    }

private:
    // A reference, not a copy: the filter text must live as long as the lexer does.
    const AnsiString& fS;
    size_t fPos = 0;
};

bool IsDateType(TFieldType t) {
    return t == ftDate || t == ftTime || t == ftDateTime;
}

bool IsNumericType(TFieldType t) {
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return true;
    default:
        return false;
    }
}

// LIKE with % (any run) and _ (one character).
bool LikeMatch(const char* s, const char* p, bool ci) {
    while (*p) {
        if (*p == '%') {
            // A run of % means the same as one. At the end of the pattern it accepts whatever is
            // left; otherwise the rest of the pattern is tried at each remaining position. For
            // "abc" against "%c" the tries at "abc" and "bc" fail and the one at "c" matches.
            while (*p == '%')
                ++p;
            if (!*p) return true;
            for (; *s; ++s)
                if (LikeMatch(s, p, ci)) return true;
            return false;
        }
        if (!*s) return false;
        if (*p != '_') {
            char a = *s, b = *p;
            if (ci) {
                a = AnsiUpperCase(a);
                b = AnsiUpperCase(b);
            }
            if (a != b) return false;
        }
        ++s;
        ++p;
    }
    // The pattern is used up, so the match holds only if the text is used up too: "abc" does not
    // match "ab".
    return *s == 0;
}

} // namespace

// One node of the parsed filter. A single class serves every kind, and the kind decides which of
// the members below mean anything.
class TFilterNode {
public:
    enum Kind { Literal, NullLit, Field, Not, Neg, And, Or, Compare, Like, IsNull, In, Arith };
    Kind kind;
    // Set for Compare and Arith nodes only; Eval and EvalCompare choose the operation by this
    // text.
    AnsiString op;
    Variant value;
    // Set for Field nodes; it belongs to the dataset and is not freed here.
    TField* field = nullptr;
    // Carries the NOT of IS NOT NULL, NOT LIKE and NOT IN. A NOT in front of a condition becomes a
    // node of its own instead.
    bool negated = false;
    bool partial = false; // text literal ending in * compared by prefix
    // The operands in order: one for Not, Neg and IsNull, two for And, Or, Compare, Like and
    // Arith. An In node has the tested value first and the list items after it.
    std::vector<std::unique_ptr<TFilterNode>> kids;

    explicit TFilterNode(Kind k) : kind(k) {}
};

namespace {

// One method per level of precedence, from the loosest (OR) through AND, NOT, comparison, sum,
// product and sign to single operands. Each starts with fTok on the first token of its part and
// leaves it on the first token after it. A = 1 OR B = 2 AND C = 3 therefore becomes Or(A = 1,
// And(B = 2, C = 3)).
class Parser {
public:
    Parser(const AnsiString& text, TDataSet* ds, TFilterOptions options)
        : fLex(text), fDs(ds), fOptions(options) {
        // Loads the first token, which the parsing methods expect to find in fTok. A bad first
        // token thus already raises its error from the constructor.
        Advance();
    }

    std::unique_ptr<TFilterNode> Parse() {
        auto n = ParseOr();
        // Whatever remains after a complete expression is an error, as the 2 in A = 1 2.
        if (fTok.kind != Tok::End) DatabaseErrorFmt(SExprExpected, {"operator", fTok.text}, fDs);
        return n;
    }

private:
    void Advance() { fTok = fLex.Next(); }
    bool IsWord(const char* w) const { return fTok.kind == Tok::Name && SameText(fTok.text, w); }
    bool IsOp(const char* o) const { return fTok.kind == Tok::Op && fTok.text == o; }

    // A node of `kind` over the given operands, in order.
    static std::unique_ptr<TFilterNode> Node(TFilterNode::Kind kind, std::unique_ptr<TFilterNode> first,
                                             std::unique_ptr<TFilterNode> second = nullptr,
                                             const AnsiString& op = AnsiString()) {
        auto n = std::make_unique<TFilterNode>(kind);
        n->op = op;
        n->kids.push_back(std::move(first));
        if (second) n->kids.push_back(std::move(second));
        return n;
    }

    std::unique_ptr<TFilterNode> ParseOr() {
        auto left = ParseAnd();
        while (IsWord("OR")) {
            Advance();
            auto right = ParseAnd();
            left = Node(TFilterNode::Or, std::move(left), std::move(right));
        }
        return left;
    }

    std::unique_ptr<TFilterNode> ParseAnd() {
        auto left = ParseNot();
        while (IsWord("AND")) {
            Advance();
            auto right = ParseNot();
            left = Node(TFilterNode::And, std::move(left), std::move(right));
        }
        return left;
    }

    std::unique_ptr<TFilterNode> ParseNot() {
        if (IsWord("NOT")) {
            Advance();
            // NOT takes in the whole comparison that follows, so NOT A = 1 means NOT (A = 1), and
            // NOT NOT A is accepted.
            return Node(TFilterNode::Not, ParseNot());
        }
        return ParseCompare();
    }

    std::unique_ptr<TFilterNode> ParseCompare() {
        // With no comparison after it, the sum itself is returned, so a Boolean field alone can be
        // a filter. Only one comparison is taken here: in A < B < C the second < is left over and
        // Parse refuses it.
        auto left = ParseSum();
        if (IsWord("IS")) {
            Advance();
            auto n = std::make_unique<TFilterNode>(TFilterNode::IsNull);
            if (IsWord("NOT")) {
                n->negated = true;
                Advance();
            }
            if (!IsWord("NULL")) DatabaseErrorFmt(SExprExpected, {"NULL", fTok.text}, fDs);
            Advance();
            n->kids.push_back(std::move(left));
            return n;
        }
        // This NOT follows the operand, as in A NOT LIKE 'x%', so only LIKE or IN may come next.
        bool negated = false;
        if (IsWord("NOT")) {
            negated = true;
            Advance();
            if (!IsWord("LIKE") && !IsWord("IN")) DatabaseErrorFmt(SExprExpected, {"LIKE", fTok.text}, fDs);
        }
        if (IsWord("LIKE")) {
            Advance();
            auto n = std::make_unique<TFilterNode>(TFilterNode::Like);
            n->negated = negated;
            n->kids.push_back(std::move(left));
            // The pattern is a full sum, so it can be put together from fields and texts, and it
            // is evaluated afresh for each test.
            n->kids.push_back(ParseSum());
            return n;
        }
        if (IsWord("IN")) {
            Advance();
            if (fTok.kind != Tok::LParen) DatabaseErrorFmt(SExprExpected, {"(", fTok.text}, fDs);
            Advance();
            auto n = std::make_unique<TFilterNode>(TFilterNode::In);
            n->negated = negated;
            n->kids.push_back(std::move(left));
            // Runs at least once, and ParseSum refuses a closing parenthesis, so an empty list is
            // an error.
            for (;;) {
                auto item = ParseSum();
                Coerce(n->kids[0].get(), item.get());
                n->kids.push_back(std::move(item));
                if (fTok.kind == Tok::Comma) {
                    Advance();
                    continue;
                }
                if (fTok.kind != Tok::RParen) DatabaseErrorFmt(SExprExpected, {")", fTok.text}, fDs);
                Advance();
                break;
            }
            return n;
        }
        static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
        for (const char* op : ops) {
            if (IsOp(op)) {
                Advance();
                auto n = std::make_unique<TFilterNode>(TFilterNode::Compare);
                n->op = op;
                auto right = ParseSum();
                // The literal may stand on either side, so both directions are tried. At most one
                // of them acts, since a node cannot be both a field and a literal.
                Coerce(left.get(), right.get());
                Coerce(right.get(), left.get());
                n->kids.push_back(std::move(left));
                n->kids.push_back(std::move(right));
                return n;
            }
        }
        return left;
    }

    std::unique_ptr<TFilterNode> ParseSum() {
        auto left = ParseProduct();
        while (IsOp("+") || IsOp("-")) {
            // Copied before Advance, which overwrites fTok. The loop groups from the left, so 10 -
            // 3 - 2 is (10 - 3) - 2 = 5, not 9.
            AnsiString op = fTok.text;
            Advance();
            auto right = ParseProduct();
            left = Node(TFilterNode::Arith, std::move(left), std::move(right), op);
        }
        return left;
    }

    std::unique_ptr<TFilterNode> ParseProduct() {
        auto left = ParseUnary();
        while (IsOp("*") || IsOp("/")) {
            AnsiString op = fTok.text;
            Advance();
            auto right = ParseUnary();
            left = Node(TFilterNode::Arith, std::move(left), std::move(right), op);
        }
        return left;
    }

    std::unique_ptr<TFilterNode> ParseUnary() {
        // The sign binds tighter than * and /, so -2 * 3 is (-2) * 3.
        if (IsOp("-")) {
            Advance();
            return Node(TFilterNode::Neg, ParseUnary());
        }
        return ParsePrimary();
    }

    std::unique_ptr<TFilterNode> ParsePrimary() {
        // A copy, because each branch advances past the token and still needs its text.
        Token t = fTok;
        switch (t.kind) {
        case Tok::LParen: {
            Advance();
            auto n = ParseOr();
            if (fTok.kind != Tok::RParen) DatabaseErrorFmt(SExprExpected, {")", fTok.text}, fDs);
            Advance();
            return n;
        }
        case Tok::String: {
            Advance();
            auto n = std::make_unique<TFilterNode>(TFilterNode::Literal);
            n->value = Variant(t.text);
            return n;
        }
        case Tok::Number: {
            Advance();
            auto n = std::make_unique<TFilterNode>(TFilterNode::Literal);
            // Without a point the number is a 64-bit integer, and one too large for that is
            // refused; with a point it is a double.
            if (t.text.find('.') == AnsiString::npos) {
                Int64 i;
                if (!TryStrToInt64(t.text, i)) DatabaseError(SExprTypeMis, fDs);
                n->value = Variant(static_cast<long long>(i));
            } else {
                n->value = Variant(std::strtod(t.text.c_str(), nullptr));
            }
            return n;
        }
        case Tok::Name: {
            Advance();
            if (SameText(t.text, "NULL")) return std::make_unique<TFilterNode>(TFilterNode::NullLit);
            if (SameText(t.text, "TRUE") || SameText(t.text, "FALSE")) {
                auto n = std::make_unique<TFilterNode>(TFilterNode::Literal);
                n->value = Variant(SameText(t.text, "TRUE"));
                return n;
            }
            // The name is looked up once, here; evaluation uses the stored field without searching
            // again. An unknown name is refused.
            TField* f = fDs->FindField(t.text);
            if (!f) DatabaseErrorFmt(SExprNoFieldValue, {t.text}, fDs);
            auto n = std::make_unique<TFilterNode>(TFilterNode::Field);
            n->field = f;
            return n;
        }
        default:
            DatabaseErrorFmt(SExprExpected,
                             {"expression", t.kind == Tok::End ? AnsiString("end of text") : t.text}, fDs);
        }
    }

    // A literal compared with a field takes the field's kind now, so that a wrong value is refused
    // when the filter is set rather than on every record.
    void Coerce(TFilterNode* field, TFilterNode* lit) {
        // Only a bare field against a plain literal is converted. Sums, NULL and negative numbers
        // such as -5, which are a Neg over a literal, are other kinds of node and stay as they
        // are.
        if (field->kind != TFilterNode::Field || lit->kind != TFilterNode::Literal) return;
        TFieldType t = field->field->DataType();
        const Variant& v = lit->value;
        if (IsDateType(t) && v.IsStr()) {
            TDateTime d;
            const AnsiString& s = v.AsString();
            // The ISO form is tried first; the text is refused only when neither reading succeeds.
            if (!TryISOToDate(s, d) && !TryStrToDateTime(s, d)) DatabaseError(SExprTypeMis, fDs);
            lit->value = Variant::FromDateTime(d);
        } else if (IsNumericType(t) && v.IsStr()) {
            double d;
            if (!TryStrToFloat(Trim(v.AsString()), d)) DatabaseError(SExprTypeMis, fDs);
            lit->value = Variant(d);
        } else if (t == ftBoolean && v.IsStr()) {
            bool b;
            if (!TryStrToBool(v.AsString(), b)) DatabaseError(SExprTypeMis, fDs);
            lit->value = Variant(b);
        } else if (v.IsStr() && !fOptions.Contains(foNoPartialCompare)) {
            // With 'ab*' the star is dropped and ab is kept as a prefix for = and <>. A lone '*'
            // leaves an empty prefix, which = finds in every value that is not null.
            const AnsiString& s = v.AsString();
            if (!s.empty() && s.back() == '*') {
                lit->partial = true;
                lit->value = Variant(s.substr(0, s.size() - 1));
            }
        } else if (!v.IsStr() && (t == ftString || t == ftFixedChar || t == ftWideString || t == ftGuid)) {
            // A number or Boolean against a text field becomes text now, so Code = 10 compares
            // with "10".
            lit->value = Variant(v.AsString());
        }
    }

    Lexer fLex;
    Token fTok;
    TDataSet* fDs;
    TFilterOptions fOptions;
};

// Declared ahead because EvalCompare and Eval call each other.
Variant Eval(const TFilterNode* n, bool ci);

// Null counts as false, both for the operands of NOT, AND and OR and for the final result.
bool Truth(const Variant& v) {
    if (v.IsClear()) return false;
    return v.AsBoolean();
}

int CompareValues(const Variant& a, const Variant& b, bool ci) {
    // One text operand is enough to compare both as text: "10" against the number 9 comes out
    // smaller, since 1 sorts before 9.
    if (a.IsStr() || b.IsStr())
        return ci ? AnsiCompareText(a.AsString(), b.AsString()) : AnsiCompareStr(a.AsString(), b.AsString());
    return VarCompareValues(a, b, ci);
}

bool EvalCompare(const TFilterNode* n, bool ci) {
    const TFilterNode* l = n->kids[0].get();
    const TFilterNode* r = n->kids[1].get();
    // A written NULL turns = and <> into null tests, so A = NULL means A IS NULL. The ordering
    // operators give false with it.
    if (l->kind == TFilterNode::NullLit || r->kind == TFilterNode::NullLit) {
        const TFilterNode* other = l->kind == TFilterNode::NullLit ? r : l;
        bool isNull = Eval(other, ci).IsClear();
        if (n->op == "=") return isNull;
        if (n->op == "<>") return !isNull;
        return false;
    }
    Variant a = Eval(l, ci), b = Eval(r, ci);
    // A null value fails every operator, including <>: with A null, both A = 1 and A <> 1 are
    // false.
    if (a.IsClear() || b.IsClear()) return false;
    const TFilterNode* lit = r->partial ? r : l->partial ? l : nullptr;
    if (lit && (n->op == "=" || n->op == "<>")) {
        AnsiString prefix = lit->value.AsString();
        AnsiString s = (lit == r ? a : b).AsString();
        // The length is checked first, so a value shorter than the prefix never matches. With the
        // prefix ab, "abc" passes = and fails <>, and "a" does the opposite.
        bool match = s.size() >= prefix.size() && (ci ? AnsiSameText(s.substr(0, prefix.size()), prefix)
                                                      : s.compare(0, prefix.size(), prefix) == 0);
        return n->op == "=" ? match : !match;
    }
    int c;
    // Values that cannot be converted to each other are reported as a database type error rather
    // than a variant error.
    try {
        c = CompareValues(a, b, ci);
    } catch (const EVariantError&) {
        DatabaseError(SExprTypeMis);
    }
    if (n->op == "=") return c == 0;
    if (n->op == "<>") return c != 0;
    if (n->op == "<") return c < 0;
    if (n->op == ">") return c > 0;
    if (n->op == "<=") return c <= 0;
    return c >= 0;
}

// Computes a node's value by evaluating its operands first. Conditions return a Boolean variant,
// while fields and arithmetic may return null.
Variant Eval(const TFilterNode* n, bool ci) {
    switch (n->kind) {
    case TFilterNode::Literal:
        return n->value;
    case TFilterNode::NullLit:
        return Variant::Null();
    case TFilterNode::Field:
        return n->field->Value();
    case TFilterNode::Not:
        // Comparisons with a null value are already false here, so NOT (A = 1) is true for a null
        // A, although A <> 1 is false.
        return Variant(!Truth(Eval(n->kids[0].get(), ci)));
    case TFilterNode::And:
        // The right side is evaluated only when the left is true (for OR, when it is false), so a
        // type error on the right appears only for records that get that far.
        return Variant(Truth(Eval(n->kids[0].get(), ci)) && Truth(Eval(n->kids[1].get(), ci)));
    case TFilterNode::Or:
        return Variant(Truth(Eval(n->kids[0].get(), ci)) || Truth(Eval(n->kids[1].get(), ci)));
    case TFilterNode::Compare:
        return Variant(EvalCompare(n, ci));
    case TFilterNode::IsNull:
        // Comparing with negated flips the result: a null value gives true for IS NULL and false
        // for IS NOT NULL.
        return Variant(Eval(n->kids[0].get(), ci).IsClear() != n->negated);
    case TFilterNode::Like: {
        Variant a = Eval(n->kids[0].get(), ci), p = Eval(n->kids[1].get(), ci);
        // A null value or pattern gives false before negated is applied, so NOT LIKE does not
        // accept null values either.
        if (a.IsClear() || p.IsClear()) return Variant(false);
        AnsiString s = a.AsString(), pat = p.AsString();
        return Variant(LikeMatch(s.c_str(), pat.c_str(), ci) != n->negated);
    }
    case TFilterNode::In: {
        Variant a = Eval(n->kids[0].get(), ci);
        if (a.IsClear()) return Variant(false);
        bool found = false;
        // Starts at 1 because kids[0] is the tested value, and stops at the first match. Null
        // items match nothing: 5 NOT IN (1, NULL) is true.
        for (size_t i = 1; i < n->kids.size() && !found; ++i) {
            Variant b = Eval(n->kids[i].get(), ci);
            found = !b.IsClear() && CompareValues(a, b, ci) == 0;
        }
        return Variant(found != n->negated);
    }
    case TFilterNode::Neg: {
        Variant a = Eval(n->kids[0].get(), ci);
        if (a.IsClear()) return a;
        return Variant(-a.AsDouble());
    }
    case TFilterNode::Arith: {
        Variant a = Eval(n->kids[0].get(), ci), b = Eval(n->kids[1].get(), ci);
        if (a.IsClear() || b.IsClear()) return Variant::Null();
        // Two texts are joined; with any other pair + adds the operands as numbers.
        if (n->op == "+" && a.IsStr() && b.IsStr()) return Variant(a.AsString() + b.AsString());
        double x, y;
        try {
            // All arithmetic is done in doubles, so 7 / 2 is 3.5 even for integer fields.
            x = a.AsDouble();
            y = b.AsDouble();
        } catch (const EVariantError&) {
            DatabaseError(SExprTypeMis);
        }
        if (n->op == "+") return Variant(x + y);
        if (n->op == "-") return Variant(x - y);
        if (n->op == "*") return Variant(x * y);
        // Division by zero gives null instead of an error, so a comparison with the result is
        // false for that record.
        if (y == 0) return Variant::Null();
        return Variant(x / y);
    }
    }
    return Variant();
}

} // namespace

// Parses at once and throws on a bad filter, so an existing expression has a complete tree. The
// parser, with its reference to the text, lives only inside this constructor; the case option is
// kept because it is needed at evaluation.
TFilterExpression::TFilterExpression(const AnsiString& text, TDataSet* dataSet, TFilterOptions options)
    : fCaseInsensitive(options.Contains(foCaseInsensitive)) {
    Parser p(text, dataSet, options);
    fRoot = p.Parse();
}

// Defined here because freeing the tree needs the full TFilterNode class, which is declared in
// this source.
TFilterExpression::~TFilterExpression() = default;

// Reads the fields anew on each call and changes nothing in the tree, so one expression can test
// record after record.
bool TFilterExpression::Evaluate() const {
    return Truth(Eval(fRoot.get(), fCaseInsensitive));
}

} // namespace detail
