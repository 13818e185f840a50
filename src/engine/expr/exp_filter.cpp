// Filter trees, the tree utilities of the optimiser and the text of a tree.

#include "engine/expr/exp_filter.h"

#include <cstring>
#include <memory>

#include "engine/expr/exp_convert.h"
#include "engine/expr/exp_verifier.h"
#include "engine/storage/engine_text.h"

namespace {

// A tree that is freed unless it is handed on.
struct TOwnedTree {
    // Builders below wrap each new node in this holder at once, so an exception thrown while its
    // operands are built frees the half-made tree. Root is null after Release, and the destructor
    // still passes it to FreeExpressionTokens.
    explicit TOwnedTree(TExpToken* root = nullptr) : Root(root) {}
    ~TOwnedTree() { FreeExpressionTokens(Root); }
    TOwnedTree(const TOwnedTree&) = delete;
    TOwnedTree& operator=(const TOwnedTree&) = delete;
    TExpToken* Release() {
        TExpToken* root = Root;
        Root = nullptr;
        return root;
    }
    TExpToken* operator->() const { return Root; }
    TExpToken* Root;
};

// A node like the given one, without operands or arguments.
TExpToken* CopyNode(const TExpToken* node) {
    auto* copy = new TExpToken;
    copy->Copy(*node);
    // The links are dropped so that the copy shares no child with the original; otherwise freeing
    // one tree would free nodes that the other still uses. The caller attaches newly built
    // children instead.
    copy->Left = copy->Right = copy->Parent = nullptr;
    copy->Arguments.clear();
    return copy;
}

// Sets the back link and returns the child, so one assignment fills both directions. A null child
// passes through, which lets an operand that could not be built stay an empty slot.
TExpToken* Attach(TExpToken* parent, TExpToken* child) {
    if (child) child->Parent = parent;
    return child;
}

// A new node with a boolean result.
TExpToken* BooleanNode(TExpTokenType kind, TExpOperator op, const char* text) {
    // The node has the operator's word as its text and a two-byte boolean as its result, the same
    // width as the Word that TrueConstant writes.
    auto* node = new TExpToken;
    node->TokenType = kind;
    node->Operator = op;
    node->Text = text;
    node->DataType = ntBoolean;
    node->SubType = 0;
    node->DataSize = 2;
    return node;
}

TExpToken* TrueConstant() {
    TExpToken* truth = BooleanNode(etCONST, eoCONST, "TRUE");
    const Word one = 1;
    std::memcpy(truth->Value(), &one, sizeof one);
    return truth;
}

// The node becomes a comparison of two TRUE constants: always true with =, always false with <>.
void MakeConstantComparison(TExpToken* node) {
    // Whatever the node holds is freed before the two constants take its place, so a caller must
    // not use pointers to its former operands afterwards. The operator is left alone, because it
    // decides between always true and always false.
    FreeExpressionTokens(node->Left);
    FreeExpressionTokens(node->Right);
    for (TExpToken*& argument : node->Arguments)
        FreeExpressionTokens(argument);
    node->Arguments.clear();
    node->TokenType = etBINARY;
    // With a prefix length left in place the node would still carry the mark of a prefix search,
    // although both operands are now booleans.
    node->PartialLength = 0;
    node->Left = Attach(node, TrueConstant());
    node->Right = Attach(node, TrueConstant());
}

// Keeps the first n characters of a string constant.
void CutText(TExpToken* constant, Integer n) {
    // The size of a string counts its terminator. Cutting 'Smith*' to n = 5 puts the zero at index
    // 5 and makes DataSize 6.
    constant->EnsureCapacity(n + 1);
    constant->Value()[n] = 0;
    constant->DataSize = n + 1;
}

// Relies on the enumeration keeping the comparison operators together, with eoEQ first and eoLE
// last. An operator inserted between them would be treated as a comparison by Build.
bool IsComparison(TExpOperator op) { return op >= eoEQ && op <= eoLE; }

bool IsCaseList(const TExpToken* node) {
    return node->TokenType == etFUNC && (node->Operator == eoCASEOPTION || node->Operator == eoCASERESULT);
}

bool IsStringConstant(const TExpToken* node) {
    // Null pointers and NULL constants are both refused, so callers may pass a missing operand and
    // may read the text once this returns true.
    return node && node->TokenType == etCONST && node->DataType == ntString && !node->IsNull;
}

// Both sides have to be folded the same way: UPPER(Name) against a LOWER(...) value is not what a
// case-insensitive index would answer.
bool SameFolding(const TExpToken* a, const TExpToken* b) { return a->Operator == b->Operator; }

// Whether a case-insensitive index answers a comparison of two texts folded by `fold` (UPPER or LOWER) as
// the evaluator does. The index keeps its texts in upper case, so its keys sort as UPPER's results. Texts
// equal in one case are equal in the other, but LOWER's results sort otherwise wherever a character lies
// between the capitals and the small letters ([ \ ] ^ _ and the backquote) or the case of an accented
// letter moves it across others: 'a_b' sorts before 'ab', 'A_B' after 'AB'. An ordering of LOWER's results
// is left to the evaluator, so that no index changes which records it gives.
bool IndexOrdersAsFolded(const TExpToken* fold, TExpOperator op) {
    const bool ordering = op == eoGT || op == eoLT || op == eoGE || op == eoLE || op == eoBETWEEN ||
                          op == eoNOTBETWEEN;
    return !ordering || fold->Operator == eoUPPER;
}

// Walks the source tree and returns a new one, with the evaluator's settings at hand for the parts
// that can be computed early. Callback is a reference, so a builder must not outlive the call that
// supplied it.
struct TBuilder {
    void* Context;
    const TExpFieldCallback& Callback;
    Cardinal Locale;
    bool CaseInsensitive;
    bool NoPartial;

    TExpToken* Fold(TExpToken* x, TExpToken* target) const {
        // No record is passed, so x must not depend on a field; callers test ContainsFields first.
        // The target gives only the type the constant should take.
        return EvaluateConstant(target, x, nullptr, Context, Callback, Locale);
    }
    // An operand built when it refers to a field, else computed for the target.
    TExpToken* BuildOrFold(TExpToken* x, TExpToken* target) const {
        return ContainsFields(x) ? Build(x) : Fold(x, target);
    }

    TExpToken* Build(TExpToken* node) const {
        if (!node) return nullptr;
        switch (node->TokenType) {
        case etUNARY: {
            // An operand without fields makes the whole node constant. The node is its own target
            // here, so its value keeps its own type and no conversion takes place.
            if (!ContainsFields(node->Left)) return Fold(node, node);
            TOwnedTree copy(CopyNode(node));
            copy->Left = Attach(copy.Root, Build(node->Left));
            return copy.Release();
        }
        case etBINARY:
            return IsComparison(node->Operator) ? BuildComparison(node) : BuildBinary(node);
        case etEXTBINARY:
            return BuildExtBinary(node);
        case etFIELD:
        case etCONST:
            return CopyNode(node);
        case etFUNC: {
            TOwnedTree copy(CopyNode(node));
            // The WHEN and THEN lists of CASE stay lists whatever they hold: their members are built or
            // computed one by one (a list computed whole would leave CASE without its arguments).
            for (TExpToken* argument : node->Arguments)
                copy->Arguments.push_back(
                    Attach(copy.Root, !argument ? nullptr
                                      : IsCaseList(argument) ? Build(argument)
                                                             : BuildOrFold(argument, argument)));
            return copy.Release();
        }
        default:
            return nullptr;
        }
    }

    TExpToken* BuildBinary(TExpToken* node) const {
        TOwnedTree copy(CopyNode(node));
        // Each side is folded toward its own type, since neither operand sets the type of the
        // other here. In Price * (2 + 3) the right side becomes the constant 5 while Price is
        // copied as a field.
        if (node->Left) copy->Left = Attach(copy.Root, BuildOrFold(node->Left, node->Left));
        if (node->Right) copy->Right = Attach(copy.Root, BuildOrFold(node->Right, node->Right));
        return copy.Release();
    }

    // Builds a comparison in two stages: first both operands, with the right one converted to the
    // left one's type, then, for = and <> with a text constant, the change into a prepared
    // comparison. Other operators and operand kinds leave after the first stage as plain etBINARY
    // nodes.
    TExpToken* BuildComparison(TExpToken* node) const {
        TOwnedTree copy(CopyNode(node));
        TExpToken* left = node->Left;
        TExpToken* right = node->Right;
        // Judged on the source operands, because the folding calls disappear from the right side
        // once it is computed into a constant.
        copy->CaseInsensitive = IsCaseInsensitiveField(left) && IsCaseInsensitiveToken(right) &&
                                SameFolding(left, right) && IndexOrdersAsFolded(left, node->Operator);
        copy->Left = Attach(copy.Root, Build(left));
        // The left operand acts as the target, so a constant on the right is converted once here
        // and not for each record. A field on the left with 2 + 3 on the right gets the value 5 in
        // the field's type.
        if (right) copy->Right = Attach(copy.Root, ContainsFields(right) ? Build(right) : Fold(right, left));
        TExpToken* constant = copy->Right;
        if (!IsStringConstant(constant) || (node->Operator != eoEQ && node->Operator != eoNE))
            return copy.Release();
        const AnsiString text = constant->AsText();
        const bool wildcard = EndsWithWildCard(text, '*', 0);
        // Without the option and without a trailing "*" there is nothing to prepare, and the node
        // stays an ordinary comparison with the flag set above.
        if (!CaseInsensitive && !wildcard) return copy.Release();
        copy->TokenType = etCOMPARE;
        copy->CaseInsensitive = CaseInsensitive;
        copy->PartialLength = 0;
        // The prefix length is still 0 at this point, so the whole text takes part in the
        // comparison, including any "*" that noPartial keeps as a plain character.
        if (!wildcard || NoPartial) return copy.Release();
        Integer n = Integer(text.size());
        // All trailing stars go, not just one: 'Sm**' has size 4 and ends with n = 2, so the
        // constant becomes 'Sm' and PartialLength 2.
        while (n > 0 && text[std::size_t(n - 1)] == '*')
            --n;
        // Text made of stars alone leaves no prefix to compare. The constant is freed in this
        // call, so the function returns without touching it again.
        if (n == 0) {
            MakeConstantComparison(copy.Root);
            return copy.Release();
        }
        copy->PartialLength = n;
        CutText(constant, n);
        return copy.Release();
    }

    // These operators keep their operands in Arguments, with the tested value at index 0. That
    // value is built and not folded, and it serves as the target type for the constants behind it.
    TExpToken* BuildExtBinary(TExpToken* node) const {
        TOwnedTree copy(CopyNode(node));
        const Integer count = node->ArgumentCount();
        TExpToken* first = node->GetArgumentExpToken(0);
        switch (node->Operator) {
        case eoLIKE:
        case eoNOTLIKE: {
            TExpToken* pattern = node->GetArgumentExpToken(1);
            TExpToken* escape = node->GetArgumentExpToken(2);
            copy->CaseInsensitive = IsCaseInsensitiveField(first) && IsCaseInsensitiveToken(pattern) &&
                                    SameFolding(first, pattern);
            copy->Arguments.push_back(Attach(copy.Root, Build(first)));
            if (pattern) copy->Arguments.push_back(Attach(copy.Root, BuildOrFold(pattern, first)));
            if (escape) copy->Arguments.push_back(Attach(copy.Root, BuildOrFold(escape, escape)));
            // Runs after the arguments are in place, because it needs the pattern as a computed
            // constant and may move the arguments to Left and Right.
            PrepareLike(copy.Root);
            return copy.Release();
        }
        case eoIN:
        case eoNOTIN:
        case eoBETWEEN:
        case eoNOTBETWEEN: {
            // A single item that is not folded like the first argument clears the flag for the
            // whole list, since one index search mode has to fit all values.
            bool folded = IsCaseInsensitiveField(first);
            for (Integer i = 1; i < count && folded; ++i) {
                TExpToken* item = node->Arguments[std::size_t(i)];
                folded = IsCaseInsensitiveToken(item) && SameFolding(first, item);
            }
            copy->CaseInsensitive = folded && IndexOrdersAsFolded(first, node->Operator);
            copy->Arguments.push_back(Attach(copy.Root, Build(first)));
            for (Integer i = 1; i < count; ++i) {
                TExpToken* item = node->Arguments[std::size_t(i)];
                // List items and bounds take the type of the first argument. An empty item keeps
                // its slot so that the following ones stay at their positions.
                copy->Arguments.push_back(Attach(copy.Root, item ? BuildOrFold(item, first) : nullptr));
            }
            return copy.Release();
        }
        case eoSUBIN:
        case eoNOTSUBIN:
            // Both operands are built and none is folded, and arguments past the second are not
            // carried over.
            for (Integer i = 0; i < count && i < 2; ++i)
                copy->Arguments.push_back(Attach(copy.Root, Build(node->Arguments[std::size_t(i)])));
            return copy.Release();
        default:
            return copy.Release();
        }
    }

    // A LIKE whose pattern is a text ending in "%" with no other wildcard becomes a prepared comparison
    // of the text before the trailing "%" characters (= for LIKE, <> for NOT LIKE). An escaped "%" at
    // the end stays as a literal "%". A pattern that still holds the escape character before that is
    // left to LIKE, which reads its escapes.
    static void PrepareLike(TExpToken* node) {
        TExpToken* pattern = node->GetArgumentExpToken(1);
        if (!IsStringConstant(pattern) || !node->GetArgumentExpToken(0)) return;
        TExpToken* escapeNode = node->GetArgumentExpToken(2);
        const char escape = escapeNode && escapeNode->TokenType == etCONST ? escapeNode->AsText()[0] : 0;
        // An escape that is not a constant has no known character yet, so the wildcards of the
        // pattern cannot be told apart and LIKE keeps the node.
        if (escapeNode && escapeNode->TokenType != etCONST) return;
        AnsiString text = pattern->AsText();
        // Any underscore, even an escaped one, also leaves the pattern to LIKE, because a prefix
        // comparison has no single-character wildcard.
        if (!EndsWithWildCard(text, '%', escape) || text.find('_') != AnsiString::npos) return;
        Integer n = Integer(text.size());
        // Strips the trailing "%" from the back. With the escape "\", the pattern ab\%% has 5
        // characters: the last "%" goes, n = 4, then the escaped one is found, moves to index 2,
        // and n = 3 leaves the prefix 'ab%'.
        while (n > 0 && text[std::size_t(n - 1)] == '%') {
            if (escape != 0 && n >= 2 && text[std::size_t(n - 2)] == escape) {
                // An escaped "%" ends the pattern: no prefix to prepare.
                if (n == Integer(text.size())) return;
                // The escaped "%" is kept in the escape character's place.
                text[std::size_t(n - 2)] = '%';
                --n;
                break;
            }
            --n;
        }
        text.resize(std::size_t(n));
        // The kept "%" at the end is left out of the search for further escapes. In the prefix
        // 'ab%' only 'ab' is searched; for a\%b% the remaining a\%b still holds the escape, so the
        // node returns unchanged.
        const Integer literalEnd = escape != 0 && n > 0 && text[std::size_t(n - 1)] == '%' ? n - 1 : n;
        if (escape != 0 && text.substr(0, std::size_t(literalEnd)).find(escape) != AnsiString::npos) return;
        TExpToken* value = node->Arguments[0];
        TExpToken* escapeArgument = node->GetArgumentExpToken(2);
        // From here on the node is changed for good, so each test that may refuse the pattern
        // stands above. The value and the pattern move to Left and Right with their Parent still
        // right, and clearing Arguments keeps them from being owned twice.
        FreeExpressionTokens(escapeArgument);
        node->Arguments.clear();
        node->TokenType = etCOMPARE;
        node->Operator = node->Operator == eoLIKE ? eoEQ : eoNE;
        node->Left = value;
        node->Right = pattern;
        // A pattern of "%" alone has no prefix. LIKE then becomes TRUE = TRUE and NOT LIKE becomes
        // TRUE <> TRUE, and both moved operands are freed.
        if (n == 0) {
            MakeConstantComparison(node);
            return;
        }
        pattern->SetText(text);
        node->PartialLength = n;
    }
};

// Descends into the operands and arguments a predicate looks at.
template <class Test, class Into>
bool TreeHolds(const TExpToken* node, Test test, Into into) {
    if (!node) return false;
    // The test comes before the question whether to descend, so a node can match even where the
    // walk would stop at it.
    if (test(node)) return true;
    if (!into(node)) return false;
    if (TreeHolds(node->Left, test, into) || TreeHolds(node->Right, test, into)) return true;
    if (node->TokenType == etEXTBINARY || node->TokenType == etFUNC)
        for (const TExpToken* argument : node->Arguments)
            if (TreeHolds(argument, test, into)) return true;
    return false;
}

bool OperandsAndArguments(const TExpToken* node) {
    switch (node->TokenType) {
    case etUNARY:
    case etBINARY:
    case etCOMPARE:
    case etEXTBINARY:
    case etFUNC:
        return true;
    default:
        return false;
    }
}

// Where the exact value of a number lies against its converted form.
signed char ExactSideOf(Byte sourceType, const Byte* source, Byte targetType, const Byte* target) {
    const bool numeric = targetType == ntSmallInt || targetType == ntWord || targetType == ntInteger ||
                         targetType == ntLargeInt || targetType == ntFloat || targetType == ntBCD;
    if (!numeric) return 0;
    const long double exact = ConvertToExtended(sourceType, source);
    const long double held = ConvertToExtended(targetType, target);
    // The sign tells on which side the exact number lies: 2.7 held as 2 gives 1, -2.7 held as -2
    // gives -1, and an equal value gives 0. Targets that are not numeric also give 0.
    return exact > held ? 1 : (exact < held ? -1 : 0);
}

} // namespace

TExpToken* BuildNextFilterExpression(TExpToken* node, void* context, const TExpFieldCallback& callback,
                                     Cardinal locale, bool caseInsensitive, bool noPartial) {
    TBuilder builder{context, callback, locale, caseInsensitive, noPartial};
    return builder.Build(node);
}

TExpToken* EvaluateConstant(TExpToken* target, TExpToken* expression, const Byte* record, void* context,
                            const TExpFieldCallback& callback, Cardinal locale) {
    TOwnedTree constant(new TExpToken);
    // The evaluator leaves the result in the expression node itself; CopyValue below takes it from
    // there. The holder frees the new constant if the evaluation throws.
    EvaluateExpressionToken(expression, record, context, callback, locale);
    constant->TokenType = etCONST;
    constant->Operator = eoCONST;
    // The text stays that of the expression and not of its value, so a plan shows 2 + 3 where the
    // constant holds 5.
    constant->Text = BuildExpressionLiteral(expression);
    constant->Line = expression->Line;
    constant->Column = expression->Column;
    constant->CopyValue(*expression);
    // Text is left as text whatever the target is, so a constant is not guaranteed to have the
    // target's type.
    if (constant->DataType == ntString || constant->DataType == target->DataType) return constant.Release();
    // A NULL has no bytes to convert and just takes over the target's type and size.
    if (!constant->IsNull) {
        std::vector<Byte> converted(std::size_t(std::max(target->DataSize, ConvertBufferSize)) + 64, 0);
        bool clamped = false, truncated = false;
        const Byte* source = constant->Value();
        if (!source || !ConvertConstant(constant->DataType, source, target->DataType, target->Decimals,
                                        converted.data(), clamped, truncated))
            return constant.Release(); // a pair the conversion does not handle keeps its own type
        // The side must be found before the converted bytes are copied in, because the source
        // pointer refers to the constant's own buffer, which EnsureCapacity and the copy then
        // replace.
        constant->ExactSide = clamped || truncated
                                  ? ExactSideOf(constant->DataType, source, target->DataType, converted.data())
                                  : 0;
        constant->ValueClamped = clamped;
        constant->ValueTruncated = truncated;
        constant->EnsureCapacity(std::max(target->DataSize, 1));
        std::memcpy(constant->Value(), converted.data(), std::size_t(std::max(target->DataSize, 0)));
    }
    // The type changes only after the bytes have, since the conversion above still reads DataType
    // as the type of the source.
    constant->DataType = target->DataType;
    constant->SubType = target->SubType;
    constant->DataSize = target->DataSize;
    constant->Decimals = target->Decimals;
    return constant.Release();
}

bool EndsWithWildCard(const AnsiString& text, char w, char e) {
    const Integer n = Integer(text.size());
    if (n == 0) return false;
    // A text that starts with the wildcard counts only if it holds nothing else: '%%' passes,
    // '%a%' does not, because its first wildcard is no trailing one.
    if (text[0] == w && e != w) return text.find_first_not_of(w) == AnsiString::npos;
    const std::size_t first = text.find(w);
    if (first == AnsiString::npos) return false;
    Integer p = Integer(first);
    // An escape character at index 0 is not recognised here, hence the lower bound of 2. Patterns
    // such as \%a% are therefore refused and not taken for a prefix.
    auto escapedAt = [&](Integer at) { return at >= 2 && text[std::size_t(at - 1)] == e; };
    // The first wildcard is also the last character. With the escape "\", ab% passes and a\% does
    // not; \% passes, since the escape stands at index 0, and PrepareLike sorts that case out
    // itself.
    if (p == n - 1) return !(p >= 1 && text[std::size_t(p - 1)] == e && p - 1 != 0);
    for (;;) {
        const bool followed = p + 1 < n && text[std::size_t(p + 1)] == w;
        // A wildcard in the middle is tolerated only if another one follows directly or it is
        // escaped. 'S*m*' fails at index 1, while 'Sm**' moves on to index 3 and passes.
        if (!followed && !escapedAt(p)) return false;
        const std::size_t next = text.find(w, std::size_t(p + 1));
        if (next == AnsiString::npos) return false;
        p = Integer(next);
        if (p == n - 1) return text[std::size_t(p - 1)] != e && p - 1 != 0;
    }
}

void ReverseBinaryOperator(TExpToken* node) {
    switch (node->Operator) {
    case eoGT:
        node->Operator = eoLT;
        break;
    case eoLT:
        node->Operator = eoGT;
        break;
    case eoGE:
        node->Operator = eoLE;
        break;
    case eoLE:
        node->Operator = eoGE;
        break;
    default:
        // Leaving here keeps the text of operators that have no mirror image, = and <> included.
        return;
    }
    static const char* const texts[] = {"", "", "", "=", "<>", ">", "<", ">=", "<="};
    // The table is indexed by the operator's value, so its order has to follow the enumeration; a
    // change there would give a node the wrong sign in plans.
    node->Text = texts[node->Operator];
}

void ReverseBinaryTokens(TExpToken* node) { std::swap(node->Left, node->Right); }

void ReverseBinaryTokenOperator(TExpToken* node) {
    ReverseBinaryTokens(node);
    ReverseBinaryOperator(node);
}

void SwitchTokens(TExpToken* a, TExpToken* b) {
    TExpToken* parentA = a->Parent;
    TExpToken* parentB = b->Parent;
    auto slotOf = [](TExpToken* parent, TExpToken* child) -> TExpToken** {
        if (!parent) return nullptr;
        if (parent->Left == child) return &parent->Left;
        if (parent->Right == child) return &parent->Right;
        return nullptr;
    };
    // Both slots are looked up before either is written. With a shared parent, storing b in a's
    // slot first would make the search for b find that slot again. Neither token may be the
    // other's parent, or it would end up as its own parent.
    TExpToken** slotA = slotOf(parentA, a);
    TExpToken** slotB = slotOf(parentB, b);
    if (slotA) *slotA = b;
    if (slotB) *slotB = a;
    a->Parent = parentB;
    b->Parent = parentA;
}

void AddTokens(TExpToken*& root, TExpToken* node) {
    if (!root) {
        root = node;
        return;
    }
    // The tree grows to the left: adding A, B and C gives (A AND B) AND C. The tokens themselves
    // are linked in, not copied, so they then belong to the root.
    TExpToken* both = BooleanNode(etBINARY, eoAND, "AND");
    both->Left = Attach(both, root);
    both->Right = Attach(both, node);
    root = both;
}

bool ContainsNots(const TExpToken* node) {
    return TreeHolds(
        node, [](const TExpToken* t) { return t->TokenType == etUNARY && t->Operator == eoNOT; },
        [](const TExpToken* t) {
            // Unary nodes are not entered, so a NOT below a minus sign is not reported; a NOT
            // itself is caught by the test before this question arises.
            return t->TokenType == etBINARY || t->TokenType == etCOMPARE || t->TokenType == etEXTBINARY ||
                   t->TokenType == etFUNC;
        });
}

bool ContainsFields(const TExpToken* node) {
    return TreeHolds(node, [](const TExpToken* t) { return t->TokenType == etFIELD; }, OperandsAndArguments);
}

bool ContainsFieldsOutsideAggregates(const TExpToken* node) {
    return TreeHolds(
        node, [](const TExpToken* t) { return t->TokenType == etFIELD; },
        [](const TExpToken* t) {
            // The walk stops at an aggregate: SUM(Amount) holds no field in this sense, but
            // SUM(Amount) + Price does because of Price.
            return OperandsAndArguments(t) && !(t->TokenType == etFUNC && IsAggregateOperator(t->Operator));
        });
}

bool ContainsConstants(const TExpToken* node) {
    return TreeHolds(node, [](const TExpToken* t) { return t->TokenType == etCONST; }, OperandsAndArguments);
}

bool ContainsTextSearch(const TExpToken* node) {
    return TreeHolds(
        node, [](const TExpToken* t) { return t->TokenType == etFUNC && t->Operator == eoTEXTSEARCH; },
        OperandsAndArguments);
}

bool ContainsAggregates(const TExpToken* node) {
    return TreeHolds(
        node, [](const TExpToken* t) { return t->TokenType == etFUNC && IsAggregateOperator(t->Operator); },
        [](const TExpToken* t) {
            // Prepared comparisons (etCOMPARE) are not entered here, unlike in the field and
            // constant searches.
            return t->TokenType == etUNARY || t->TokenType == etBINARY || t->TokenType == etEXTBINARY ||
                   t->TokenType == etFUNC;
        });
}

AnsiString BuildExpressionLiteral(const TExpToken* node) {
    if (!node) return AnsiString();
    // A missing argument gives an empty text, so the cases below need no null tests of their own.
    auto arg = [&](Integer i) { return BuildExpressionLiteral(node->GetArgumentExpToken(i)); };
    const Integer count = node->ArgumentCount();
    switch (node->TokenType) {
    case etUNARY:
        if (node->Operator == eoMINUS || node->Operator == eoPLUS) return node->Text;
        return node->Text + " " + BuildExpressionLiteral(node->Left);
    case etBINARY:
    case etCOMPARE:
        return BuildExpressionLiteral(node->Left) + " " + node->Text + " " + BuildExpressionLiteral(node->Right);
    case etEXTBINARY: {
        AnsiString text = arg(0) + " " + node->Text;
        switch (node->Operator) {
        case eoLIKE:
        case eoNOTLIKE:
        case eoSUBIN:
        case eoNOTSUBIN:
            for (Integer i = 1; i < count; ++i)
                text += " " + arg(i);
            return text;
        case eoBETWEEN:
        case eoNOTBETWEEN:
            if (count > 1) text += " " + arg(1);
            for (Integer i = 2; i < count; ++i)
                text += " AND " + arg(i);
            return text;
        case eoIN:
        case eoNOTIN:
            // The items are set apart by " , ", so a list of two reads as Code IN (1 , 2).
            text += " (" + arg(1);
            for (Integer i = 2; i < count; ++i)
                text += " , " + arg(i);
            return text + ")";
        default:
            return text;
        }
    }
    case etFUNC: {
        if (node->Operator >= eoEXTRACTYEAR && node->Operator <= eoEXTRACTMSECOND) {
            // Ten names for ten operators in a row, picked by the distance from eoEXTRACTYEAR; the
            // order must match the enumeration.
            static const char* const parts[] = {"YEAR",      "MONTH", "WEEK",   "DAY",    "DAYOFWEEK",
                                                "DAYOFYEAR", "HOUR",  "MINUTE", "SECOND", "MSECOND"};
            return node->Text + "(" + parts[node->Operator - eoEXTRACTYEAR] + "," + arg(0) + ")";
        }
        switch (node->Operator) {
        case eoTRIMLEADING:
        case eoTRIMTRAILING:
        case eoTRIMBOTH: {
            const char* side = node->Operator == eoTRIMLEADING    ? "LEADING"
                               : node->Operator == eoTRIMTRAILING ? "TRAILING"
                                                                  : "BOTH";
            return node->Text + "(" + side + " " + arg(0) + "," + arg(1) + ")";
        }
        case eoCAST:
            return node->Text + "(" + arg(0) + "," +
                   NativeDataTypeToSQLString(node->DataType, node->SubType, node->DataSize, node->Decimals) + ")";
        default: {
            AnsiString text = node->Text + "(";
            for (Integer i = 0; i < count; ++i)
                text += (i > 0 ? "," : "") + arg(i);
            return text + ")";
        }
        }
    }
    default:
        // Fields and constants end the recursion with their own text.
        return node->Text;
    }
}
