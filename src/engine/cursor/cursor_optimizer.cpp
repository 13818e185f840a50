// The filter optimiser: how much of a filter tree the table's indexes can answer, node by node, with the
// records and bytes each node is expected to cost, and the reordering of AND chains so that the cheapest
// term is taken first.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/data_session.h"
#include "engine/expr/exp_filter.h"
#include "engine/expr/exp_verifier.h"
#include "engine/storage/data_file.h"

namespace {

// Works by position in TExpOperator: an operator inserted between eoEQ and eoLE would count as a
// comparison here, so the order of that enumeration matters.
bool IsComparison(TExpOperator op) { return op >= eoEQ && op <= eoLE; }

// The field a side names for an index: the field itself, or UPPER/LOWER of a field in a comparison made
// case-insensitive; folded tells which.
const TExpToken* IndexedField(const TExpToken* side, bool caseInsensitive, bool& folded) {
    // Set before any return, so callers may pass an uninitialised variable. It stays false for a
    // bare field even in a case-insensitive comparison; a caller that cares about that must test
    // the node's own flag.
    folded = false;
    if (!side)
        return nullptr;
    if (side->TokenType == etFIELD)
        return side;
    if (caseInsensitive && IsCaseInsensitiveField(side)) {
        folded = true;
        return side->Arguments[0];
    }
    return nullptr;
}

bool IsConstant(const TExpToken* node) { return node && node->TokenType == etCONST; }

} // namespace

// An AND is partial as soon as its sides differ: with one side olFull and the other olNone, the
// indexed side still narrows the records on which the other is tested.
TOptimizeLevel TDataCursor::EvaluateAndOptimizeLevels(TOptimizeLevel a, TOptimizeLevel b) {
    if (a == olFull && b == olFull)
        return olFull;
    if (a == olNone && b == olNone)
        return olNone;
    return olPartial;
}

// One unindexed side spoils an OR, since any record might match through that side alone and so all
// must be read. An AND in the same position is still partial.
TOptimizeLevel TDataCursor::EvaluateOrOptimizeLevels(TOptimizeLevel a, TOptimizeLevel b) {
    if (a == olNone || b == olNone)
        return olNone;
    return a == olFull && b == olFull ? olFull : olPartial;
}

// Returns the slot with the smallest key among the indexes whose first key field is the field, or
// -1. Later key fields don't count, because the keys are sorted by the first one before them.
Integer TDataCursor::IndexSlotForField(Word fieldNumber, bool caseInsensitive, bool forced) const {
    const TFieldDefinition* field = FilterField(fieldNumber);
    const bool string = field && field->DataType == ntString;
    Integer best = -1;
    Integer bestSize = 0;
    for (Integer slot = 0; slot <= GetIndexCount(); ++slot) {
        const TIndexDefinition& index = fTable->IndexFile().GetIndexDefinition(slot);
        if (index.KeyFields[0] != fieldNumber)
            continue;
        // The case setting matters for text only, so an index of either kind serves a number. With
        // forced set, a text takes either kind too.
        if (!forced && (index.CaseInsensitive != 0) != caseInsensitive && string)
            continue;
        // Smaller keys mean fewer bytes to read. The strict test keeps the earliest slot on a tie:
        // key sizes 24, 12 and 12 give the second index.
        if (best < 0 || index.KeySize < bestSize) {
            best = slot;
            bestSize = index.KeySize;
        }
    }
    return best;
}

// On success the cursor is left on the chosen index, and GetOptimizationCount and IndexRangeBytes
// then work from that current index. On false the index isn't changed.
bool TDataCursor::ChangeToIndexForFields(Word fieldNumber, bool caseInsensitive, bool forced) {
    CheckOpen();
    const Integer best = IndexSlotForField(fieldNumber, caseInsensitive, forced);
    if (best < 0)
        return false;
    InternalSetIndexPos(Byte(best));
    return true;
}

// A constant of a type an index key can be built from for the field.
static bool FitsField(const TExpToken* constant, const TFieldDefinition& field) {
    // A NULL constant fits a field of any type. Otherwise the types must be identical, or the
    // condition stays without an index.
    return constant->IsNull || constant->DataType == field.DataType;
}

// The starting estimate for a node, which stands unless an index is found for it. The count is
// widened before multiplying: 3,000,000 records of 1,000 bytes already exceed a signed 32-bit
// number.
void TDataCursor::SetFullScanEstimates(TExpToken* node) const {
    const Integer records = fTable->DataFile().GetPhysicalRecords();
    node->EstimatedRecords = records;
    node->EstimatedBytes = Int64(records) * fTable->DataFile().GetRecordSize();
}

// The bytes of reading count keys of the current index: the keys, plus the cost of decompressing (or of
// reading larger pages) on top.
Int64 TDataCursor::IndexRangeBytes(Integer count) const {
    // Depends on the current index, so the index must be selected first. For 1,000 keys of 20
    // bytes the result is 20,000 plus 6,000 when compressed, or plus 8,000 when not.
    const Int64 bytes = Int64(count) * fLayout.KeySize;
    const double factor = fIndex.Compression != icNone ? 0.3 : 0.4;
    return bytes + Int64(std::trunc(double(bytes) * factor));
}

// Works bottom up: operands get their level and estimates first, and the parent combines them.
// With estimateCosts false only the levels are worked out from the indexes, and no keys are
// counted.
TOptimizeLevel TDataCursor::GetExpressionOptimizeLevel(TExpToken* node, bool estimateCosts) {
    if (!node)
        return olNone;
    // An AND whose parent is no AND heads a chain of terms, which a compound index may answer together.
    const bool chainHead = !fAndChainTerm;
    // chainHead has to be read before this line, which replaces the parent's flag with the one the
    // operands will see. In (a AND b) AND c only the outer AND is a head, while an AND below an OR
    // heads a chain of its own.
    TFlagValue chainTerms(fAndChainTerm, node->TokenType == etBINARY && node->Operator == eoAND);
    SetFullScanEstimates(node);
    // A condition without fields has the same result for all records, so no index is needed. Its
    // operands aren't visited.
    if (!ContainsFields(node)) {
        node->OptimizeLevel = olFull;
        return olFull;
    }
    node->OptimizeLevel = olNone;
    TIndexSwitch keep(*this);
    const Integer recordSize = fTable->DataFile().GetRecordSize();
    // An index condition: the level, and the records and bytes of reading its range.
    auto indexed = [&](TOptimizeLevel level, TExpOperator op, const TExpToken* field, Integer partialLength,
                       const TExpToken* constant) {
        // Works on the current index, so ChangeToIndexForFields must have succeeded before this is
        // called.
        node->OptimizeLevel = level;
        if (!estimateCosts)
            return;
        // An index without key statistics can't be counted, so its condition is estimated at 0
        // records and 0 bytes and ranks as cheapest.
        const Integer records =
            fIndex.NoKeyStatistics ? 0 : GetOptimizationCount(op, field, partialLength, constant);
        node->EstimatedRecords = records;
        node->EstimatedBytes = IndexRangeBytes(records);
        // A partial answer also has its records read: 50 records of 200 bytes add 10,000 bytes to
        // the cost of the keys.
        if (level == olPartial)
            node->EstimatedBytes += Int64(records) * recordSize;
    };
    switch (node->TokenType) {
    case etUNARY: {
        const TOptimizeLevel operand = GetExpressionOptimizeLevel(node->Left, estimateCosts);
        if (node->Operator == eoNOT) {
            if (operand != olNone) {
                // The complement must be cleaned of deleted records by reading them.
                node->OptimizeLevel = olPartial;
                node->EstimatedRecords = node->Left->EstimatedRecords;
                node->EstimatedBytes = node->Left->EstimatedBytes + Int64(node->Left->EstimatedRecords) * recordSize;
            }
        } else if (node->Operator == eoMINUS || node->Operator == eoPLUS) {
            // A sign changes nothing about how the operand is found, so its level and costs pass
            // straight through.
            node->OptimizeLevel = operand;
            node->EstimatedRecords = node->Left->EstimatedRecords;
            node->EstimatedBytes = node->Left->EstimatedBytes;
        }
        break;
    }
    case etBINARY: {
        if (node->Operator == eoAND || node->Operator == eoOR) {
            TExpToken* left = node->Left;
            TExpToken* right = node->Right;
            GetExpressionOptimizeLevel(left, estimateCosts);
            GetExpressionOptimizeLevel(right, estimateCosts);
            // A missing operand leaves the node at olNone with the full-scan estimate set at the
            // start.
            if (!left || !right)
                break;
            if (node->Operator == eoOR) {
                node->OptimizeLevel = EvaluateOrOptimizeLevels(left->OptimizeLevel, right->OptimizeLevel);
                if (estimateCosts && node->OptimizeLevel != olNone) {
                    // The sum is an upper limit, because records matching both sides count twice:
                    // sides of 100 and 50 records give 150 even where they overlap. When the OR is
                    // olNone the full-scan estimate stays.
                    node->EstimatedRecords = left->EstimatedRecords + right->EstimatedRecords;
                    node->EstimatedBytes = left->EstimatedBytes + right->EstimatedBytes;
                }
                break;
            }
            if (estimateCosts) {
                // The dearer side is read record by record over the cheaper side's survivors when that
                // costs less than its own index range.
                auto demote = [&](TExpToken* cheap, TExpToken* dear) {
                    // With 10 records of 200 bytes on the cheap side, reading them costs 2,000
                    // bytes. A dear side whose range costs 5,000 loses its index and is tested on
                    // those records; one that costs 1,500 keeps it.
                    if (Int64(cheap->EstimatedRecords) * recordSize < dear->EstimatedBytes) {
                        dear->OptimizeLevel = olNone;
                        dear->EstimatedRecords = cheap->EstimatedRecords;
                        dear->EstimatedBytes = Int64(cheap->EstimatedRecords) * recordSize;
                    }
                };
                if (left->EstimatedBytes < right->EstimatedBytes)
                    demote(left, right);
                else if (right->EstimatedBytes < left->EstimatedBytes)
                    demote(right, left);
                // Taken after any demotion, so it compares the costs now in force. Equal costs are
                // counted once: two unindexed sides both carry the cost of a full scan, but one
                // scan tests both.
                const bool equal = left->EstimatedBytes == right->EstimatedBytes;
                node->EstimatedRecords = std::min(left->EstimatedRecords, right->EstimatedRecords);
                node->EstimatedBytes = equal ? left->EstimatedBytes : left->EstimatedBytes + right->EstimatedBytes;
            }
            // Must follow the demotion: a side that was olFull and has just been demoted makes the
            // whole AND partial, since its records now have to be tested.
            node->OptimizeLevel = EvaluateAndOptimizeLevels(left->OptimizeLevel, right->OptimizeLevel);
            // Only the head tries a compound index. By then both operands have been visited, so
            // the terms below have the levels and costs that the compound range is weighed
            // against.
            if (chainHead)
                OptimizeCompoundRange(node, estimateCosts);
            break;
        }
        if (!IsComparison(node->Operator))
            break;
        // A text search is answered by the full-text index or by none: it leaves the switch here
        // in either case and never tries an ordinary index.
        if (IsTextSearchFunc(node->Left) && IsConstant(node->Right)) {
            const TExpToken* field = node->Left->GetArgumentExpToken(1);
            if (field && IsTextIndexed(field->FieldNumber)) {
                node->OptimizeLevel = olFull;
                if (estimateCosts) {
                    // The full-text index keeps no key counts.
                    node->EstimatedRecords = 0;
                    node->EstimatedBytes = 0;
                }
            }
            break;
        }
        bool folded;
        const TExpToken* field = IndexedField(node->Left, node->CaseInsensitive, folded);
        const TFieldDefinition* definition = field ? FilterField(field->FieldNumber) : nullptr;
        // The constant must stand on the right; with the field on the right instead, the condition
        // is left without an index.
        if (!definition || !IsConstant(node->Right) || !FitsField(node->Right, *definition))
            break;
        // Only an UPPER or LOWER around the field asks for a case-insensitive index here. In the
        // etCOMPARE branch the node's own flag is enough.
        if (ChangeToIndexForFields(definition->FieldNumber, folded, false))
            indexed(olFull, node->Operator, field, 0, node->Right);
        break;
    }
    case etCOMPARE: {
        bool folded;
        const TExpToken* field = IndexedField(node->Left, node->CaseInsensitive, folded);
        const TFieldDefinition* definition = field ? FilterField(field->FieldNumber) : nullptr;
        if (!definition || !IsConstant(node->Right) || !FitsField(node->Right, *definition))
            break;
        if (!ChangeToIndexForFields(definition->FieldNumber, folded || node->CaseInsensitive, false))
            break;
        // A prefix that must not match inverts its range, and the complement is cleaned by reading.
        const bool inverted = node->Operator == eoNE && node->PartialLength > 0;
        indexed(inverted ? olPartial : olFull, node->Operator, field, node->PartialLength, node->Right);
        break;
    }
    case etEXTBINARY: {
        const bool list = node->Operator == eoIN || node->Operator == eoNOTIN;
        const bool between = node->Operator == eoBETWEEN || node->Operator == eoNOTBETWEEN;
        if (!list && !between)
            break;
        bool folded;
        const TExpToken* field = IndexedField(node->GetArgumentExpToken(0), node->CaseInsensitive, folded);
        const TFieldDefinition* definition = field ? FilterField(field->FieldNumber) : nullptr;
        if (!definition || (between && node->ArgumentCount() < 3))
            break;
        // Argument 0 is the tested field, so the constants start at 1. One value that is no
        // constant or has another type leaves the whole condition without an index.
        bool constants = node->ArgumentCount() > 1;
        for (Integer i = 1; i < node->ArgumentCount(); ++i)
            constants = constants && IsConstant(node->Arguments[std::size_t(i)]) &&
                        FitsField(node->Arguments[std::size_t(i)], *definition);
        if (!constants || !ChangeToIndexForFields(definition->FieldNumber, folded, false))
            break;
        node->OptimizeLevel = olFull;
        if (!estimateCosts)
            break;
        Integer records = 0;
        if (!fIndex.NoKeyStatistics) {
            if (list) {
                // The counts are added up value by value, so a repeated value is counted again: IN
                // (3, 3) with 10 keys for 3 gives 20.
                for (Integer i = 1; i < node->ArgumentCount(); ++i)
                    records += GetOptimizationCount(node->Operator == eoIN ? eoEQ : eoNE, field, 0,
                                                    node->Arguments[std::size_t(i)]);
            } else {
                // The smaller of two open ranges is an upper limit for BETWEEN. With one key for
                // each value from 1 to 100, BETWEEN 40 AND 60 compares 61 keys from 40 up with 60
                // keys up to 60 and takes 60, though 21 match.
                records = std::min(GetOptimizationCount(eoGE, field, 0, node->Arguments[1]),
                                   GetOptimizationCount(eoLE, field, 0, node->Arguments[2]));
            }
        }
        node->EstimatedRecords = records;
        node->EstimatedBytes = IndexRangeBytes(records);
        break;
    }
    default:
        break;
    }
    return node->OptimizeLevel;
}

// Counts the keys of the current index that the comparison selects, by turning operator and
// constant into a low and a high key. Without a current index, or for an unknown field, it returns
// 0.
Integer TDataCursor::GetOptimizationCount(TExpOperator op, const TExpToken* field, Integer partialLength,
                                          const TExpToken* constant) {
    const TFieldDefinition* definition = field ? FilterField(field->FieldNumber) : nullptr;
    if (!definition || fIndexSlot == PhysicalOrder || fIndexSlot == NoIndexYet)
        return 0;
    const Integer indexedSize = fLayout.Fields.empty() ? 0 : fLayout.Fields.front().IndexedSize;
    const bool string = definition->DataType == ntString;
    TKeyBuffer low, high;
    const bool ordering = op == eoGT || op == eoLT || op == eoGE || op == eoLE;
    const bool value = ConstantKey(constant, *definition, ordering, low.data());
    // Where the constant yields no key value, < selects nothing for any type and > selects nothing
    // for anything but text. The other cases go on to be counted.
    if (!value && ((!string && (op == eoGT || op == eoLT)) || (string && op == eoLT)))
        return 0;
    // A nonzero ExactSide means the key image was adjusted and isn't the constant itself. No key
    // can then equal the constant, so = finds nothing and <> takes in the whole index.
    if (value && constant->ExactSide != 0) {
        if (op == eoEQ)
            return 0;
        if (op == eoNE) {
            FillAllLowBytes(low.data());
            FillAllHighBytes(high.data());
            return CountRange(low.data(), high.data());
        }
        // The operator is shifted to fit the adjusted image. If 2.5 is held as 2 with ExactSide
        // above 0, > 2.5 becomes > 2 and < 2.5 becomes <= 2. If it is held as 3 with ExactSide
        // below 0, they become >= 3 and < 3.
        op = (op == eoGT || op == eoGE) ? (constant->ExactSide > 0 ? eoGT : eoGE)
                                        : (constant->ExactSide > 0 ? eoLE : eoLT);
    }
    if (op == eoNE && value && partialLength > 0) {
        BuildRangeFromConstant(eoEQ, definition->DataType, indexedSize, partialLength, low.data(), high.data(), false,
                               false);
        // Counted as the complement of the prefix's range: of 1,000 records with 120 keys in the
        // range, 880 remain. The limit at 0 covers a range count larger than the record count.
        return std::max(0, fTable->DataFile().GetPhysicalRecords() - CountRange(low.data(), high.data()));
    }
    // One range can't leave out a value in its middle, so the keys below and above are counted
    // apart: among 1 to 10, <> 4 gives 3 + 6 = 9.
    if (op == eoNE && value)
        return CountComparison(eoLT, *definition, low.data(), true) +
               CountComparison(eoGT, *definition, low.data(), true);
    if (value && StrictLocaleText(op, *definition, partialLength))
        return CountComparison(op, *definition, low.data(), false);
    BuildRangeFromConstant(op, definition->DataType, indexedSize, partialLength, low.data(), high.data(), !value,
                           false);
    return CountRange(low.data(), high.data());
}

// --- Compound ranges ----------------------------------------------------------------------------------

namespace {

// A comparison of a field with a constant that can bound one key field of an index.
struct TKeyTerm {
    const TExpToken* Token;
    const TFieldDefinition* Field;
    // Whether the term needs a case-insensitive index, as worked out by FindCompoundRange; this
    // can differ from the token's own flag.
    bool CaseInsensitive;
    // Only equalities can fix a key field and let the next one be used. Other terms can bound just
    // the first field after the equalities.
    bool Equal;
};

// The terms of an AND chain, left to right.
template <typename T> void ChainTerms(T* node, std::vector<T*>& terms) {
    // Nested ANDs are flattened, while an OR or NOT is kept whole as one term. The order matters
    // later: where several equalities fit a key field, the first one found is taken.
    if (!node)
        return;
    if (node->TokenType == etBINARY && node->Operator == eoAND && node->Left && node->Right) {
        ChainTerms<T>(node->Left, terms);
        ChainTerms<T>(node->Right, terms);
        return;
    }
    terms.push_back(node);
}

// A constant whose key image is exactly the value compared: of the field's own type, not adjusted to it,
// and for a text neither empty (an empty text orders as NULL) nor of wide characters.
bool ExactKeyConstant(const TExpToken* constant, const TFieldDefinition& field) {
    // The order of the tests matters: IsConstant rejects a null pointer before it is used, and the
    // type is known to match before the text is looked at.
    if (!IsConstant(constant) || constant->IsNull || !constant->Value() || constant->DataType != field.DataType ||
        constant->ExactSide != 0)
        return false;
    if (field.DataType == ntString && (IsWideText(field) || constant->AsText()[0] == 0))
        return false;
    return true;
}

// The value a term's constant or BETWEEN bound holds (which: 0 the constant or lower bound, 1 the upper).
const TExpToken* TermConstant(const TExpToken* term, int which) {
    // Argument 0 is the tested field, hence the shift by one.
    if (term->TokenType == etEXTBINARY)
        return term->GetArgumentExpToken(which + 1);
    return term->Right;
}

// Steps a key image (null flag, then size value bytes in sortable form) to the next greater or smaller
// image; false when none exists.
bool StepImage(Byte* image, Integer size, bool up) {
    // Carries from the last byte forward: stepping up turns 01 FF into 02 00, and stepping down
    // turns it back. The null flag at image[0] is never touched. After false the value bytes have
    // wrapped round, so the image mustn't be used.
    for (Integer at = size; at >= 1; --at) {
        if (image[at] != (up ? 255 : 0)) {
            image[at] = Byte(image[at] + (up ? 1 : -1));
            return true;
        }
        image[at] = up ? 0 : 255;
    }
    return false;
}

} // namespace

bool TDataCursor::TCompoundRange::IsCovered(const TExpToken* term) const {
    // Terms are matched by address, so the range is valid only for the tree it was found in and
    // only while those tokens exist.
    return std::find(Covered.begin(), Covered.end(), term) != Covered.end();
}

// Gathers the terms that can bound a key field, then tries them on each index with at least two
// key fields: equalities on the leading fields, then bounds on the next. If it returns false,
// range is left as it was.
bool TDataCursor::FindCompoundRange(const TExpToken* chain, TCompoundRange& range) const {
    std::vector<const TExpToken*> nodes;
    ChainTerms<const TExpToken>(chain, nodes);
    std::vector<TKeyTerm> terms;
    for (const TExpToken* node : nodes) {
        // A <> is left out because it selects keys on both sides of a value, which one range can't
        // express.
        const bool ordering = node->Operator != eoNE && IsComparison(node->Operator);
        bool folded = false;
        const TExpToken* field = nullptr;
        Integer constants = 1;
        if (node->TokenType == etBINARY && ordering && !IsTextSearchFunc(node->Left)) {
            field = IndexedField(node->Left, node->CaseInsensitive, folded);
        } else if (node->TokenType == etCOMPARE && ordering && node->PartialLength == 0) {
            field = IndexedField(node->Left, node->CaseInsensitive, folded);
            folded = folded || node->CaseInsensitive;
        } else if (node->TokenType == etEXTBINARY && node->Operator == eoBETWEEN && node->ArgumentCount() >= 3) {
            field = IndexedField(node->GetArgumentExpToken(0), node->CaseInsensitive, folded);
            constants = 2;
        }
        const TFieldDefinition* definition = field ? FilterField(field->FieldNumber) : nullptr;
        if (!definition)
            continue;
        bool exact = true;
        for (int i = 0; i < constants; ++i)
            exact = exact && ExactKeyConstant(TermConstant(node, i), *definition);
        if (exact)
            terms.push_back({node, definition, folded, constants == 1 && node->Operator == eoEQ});
    }
    // Two key fields must be bound for a compound range, and a term bounds only one.
    if (terms.size() < 2)
        return false;
    bool found = false;
    std::size_t bestFields = 0;
    Integer bestSize = 0;
    for (Integer slot = 0; slot <= GetIndexCount(); ++slot) {
        const TIndexDefinition& index = fTable->IndexFile().GetIndexDefinition(slot);
        const Integer count = std::min<Integer>(index.FieldCount, MaxIndexFields);
        if (count < 2)
            continue;
        // A text field is bounded by comparisons that fold case exactly as the index does.
        auto bounds = [&](const TKeyTerm& term, Integer i) {
            return term.Field->FieldNumber == index.KeyFields[i] &&
                   (term.Field->DataType != ntString || term.CaseInsensitive == (index.CaseInsensitive != 0));
        };
        TCompoundRange candidate;
        candidate.Slot = Byte(slot);
        Integer i = 0;
        // Stops at the first key field without an equality. For an index on A, B, C the terms A =
        // 1 AND C = 3 bind only A. Of A = 1 AND A = 2 only the first is taken, and the second is
        // left to be handled as an ordinary term.
        for (; i < count; ++i) {
            auto equal = std::find_if(terms.begin(), terms.end(),
                                      [&](const TKeyTerm& term) { return term.Equal && bounds(term, i); });
            if (equal == terms.end())
                break;
            candidate.Equal.push_back(equal->Token);
        }
        // A bound on the first key field alone isn't enough: keys that span several values of it
        // aren't sorted by the second field as a whole.
        if (candidate.Equal.empty())
            continue;
        bool textRange = false;
        if (i < count) {
            for (const TKeyTerm& term : terms) {
                if (!term.Equal && bounds(term, i)) {
                    candidate.Range.push_back(term.Token);
                    textRange = term.Field->DataType == ntString;
                }
            }
        }
        const std::size_t fields = candidate.Equal.size() + (candidate.Range.empty() ? 0 : 1);
        // More bound fields win, then the smaller key, then the earlier slot. Several bounds on
        // one field count once: A = 1 AND B > 2 AND B < 9 binds two fields.
        if (fields < 2 || (found && (fields < bestFields || (fields == bestFields && index.KeySize >= bestSize))))
            continue;
        // The equalities are answered by the keys; so are the bounds of a number, a date or a time. The
        // bounds of a text, taken inclusively (a locale may hold several texts that sort as one), only
        // narrow the keys, and their records are tested.
        candidate.Covered = candidate.Equal;
        if (!textRange)
            candidate.Covered.insert(candidate.Covered.end(), candidate.Range.begin(), candidate.Range.end());
        range = std::move(candidate);
        found = true;
        bestFields = fields;
        bestSize = index.KeySize;
    }
    return found;
}

// The index in range.Slot must be current, since the layout is read from it. False means that the
// bounds contradict each other and no key can match.
bool TDataCursor::BuildCompoundKeys(const TCompoundRange& range, Byte* low, Byte* high) const {
    const Integer size = fLayout.KeySize;
    std::memset(low, 0, std::size_t(size));
    std::memset(high, 0, std::size_t(size));
    Integer offset = 0;
    std::size_t i = 0;
    for (; i < range.Equal.size() && i < fLayout.Fields.size(); ++i) {
        const TKeyField& field = fLayout.Fields[i];
        // A key field is a flag byte, 1 for a value that isn't NULL, followed by IndexedSize value
        // bytes. With sizes 4 and 8 the second field starts at 5 and a third at 14.
        low[offset] = 1;
        PrepareDataForIndex(*field.Definition, range.Equal[i]->Right->Value(), low + offset, fLayout.Locale,
                            fLayout.CaseInsensitive);
        std::memcpy(high + offset, low + offset, std::size_t(field.IndexedSize + 1));
        offset += field.IndexedSize + 1;
    }
    // With no bound to add, the rest of the key is left open, so the range holds all keys that
    // share the fixed leading values.
    if (range.Range.empty() || i >= fLayout.Fields.size()) {
        SetLowBytes(low, offset);
        SetHighBytes(high, offset);
        return true;
    }
    const TKeyField& field = fLayout.Fields[i];
    const Integer width = field.IndexedSize + 1;
    const bool text = field.Definition->DataType == ntString;
    // The bounds in value order as key images; of several, the tightest (a text keeps its first: its bounds
    // are tested on the records anyway).
    std::vector<Byte> lower, upper, image(std::size_t(width), 0);
    auto imageOf = [&](const TExpToken* constant) {
        std::fill(image.begin(), image.end(), Byte(0));
        image[0] = 1;
        PrepareDataForIndex(*field.Definition, constant->Value(), image.data(), fLayout.Locale,
                            fLayout.CaseInsensitive);
    };
    auto take = [&](std::vector<Byte>& bound, bool isLower) {
        // A lower bound is replaced by a greater image and an upper one by a smaller: A >= 3 AND A
        // >= 7 keeps 7.
        if (bound.empty() || (!text && (std::memcmp(image.data(), bound.data(), std::size_t(width)) > 0) == isLower))
            bound = image;
    };
    for (const TExpToken* term : range.Range) {
        const TExpOperator op = term->Operator;
        if (op == eoBETWEEN) {
            imageOf(TermConstant(term, 0));
            take(lower, true);
            imageOf(TermConstant(term, 1));
            take(upper, false);
            continue;
        }
        imageOf(term->Right);
        const bool isLower = op == eoGT || op == eoGE;
        // A strict bound of a number is the next image on: nothing lies beyond the type's extreme.
        if (!text && (op == eoGT || op == eoLT) && !StepImage(image.data(), field.IndexedSize, op == eoGT))
            return false;
        take(isLower ? lower : upper, isLower);
    }
    // For an integer, A > 7 AND A < 5 gives a lower bound of 8 and an upper bound of 4, so the
    // range is empty.
    if (!text && !lower.empty() && !upper.empty() && std::memcmp(lower.data(), upper.data(), std::size_t(width)) > 0)
        return false;
    // In key order a descending field holds its upper bound first. An open end of a number leaves the
    // NULL keys out (no comparison holds for NULL); that of a text keeps them (the records are tested).
    const std::vector<Byte>& first = field.Descending ? upper : lower;
    const std::vector<Byte>& last = field.Descending ? lower : upper;
    auto place = [&](Byte* key, const std::vector<Byte>& bound, bool high) {
        if (!bound.empty()) {
            std::memcpy(key + offset, bound.data(), std::size_t(width));
        } else if (text) {
            FillKeyBytes(key, offset, high);
        } else {
            key[offset] = 1;
            FillKeyBytes(key, offset + 1, high);
        }
        // Key fields after the bounded one are left open at both ends, so that keys equal to a
        // bound stay in range whatever follows.
        FillKeyBytes(key, offset + width, high);
    };
    place(low, first, false);
    place(high, last, true);
    return true;
}

// Runs after the terms have been rated one by one and overwrites those ratings where a compound
// range does better. Without such a range the chain stays as it was.
void TDataCursor::OptimizeCompoundRange(TExpToken* chain, bool estimateCosts) {
    TCompoundRange range;
    if (!FindCompoundRange(chain, range))
        return;
    Integer count = 0;
    Int64 bytes = 0;
    if (estimateCosts) {
        TIndexSwitch keep(*this);
        keep.To(range.Slot);
        TKeyBuffer low, high;
        // The count stays 0 when the index has no statistics or the bounds contradict each other.
        if (!fIndex.NoKeyStatistics && BuildCompoundKeys(range, low.data(), high.data()))
            count = CountRange(low.data(), high.data());
        // Has to stay inside this block, while the compound index is still the current one.
        bytes = IndexRangeBytes(count);
    }
    const Int64 recordBytes = Int64(count) * fTable->DataFile().GetRecordSize();
    std::vector<TExpToken*> terms;
    ChainTerms<TExpToken>(chain, terms);
    // The other terms are tested record by record on the range's records, unless an index of their own
    // costs less than reading those.
    bool read = false;
    Int64 others = 0;
    for (TExpToken* term : terms) {
        if (range.IsCovered(term)) {
            term->OptimizeLevel = olFull;
            if (estimateCosts) {
                // Covered terms all show the cost of the whole range, not a share of it. The
                // chain's total below therefore adds bytes once instead of summing these terms.
                term->EstimatedRecords = count;
                term->EstimatedBytes = bytes;
            }
            continue;
        }
        if (!estimateCosts)
            continue;
        // If the range holds 40 records of 250 bytes, reading them costs 10,000. A term whose own
        // index range costs 12,000 is tested on those records, while one that costs 3,000 keeps
        // its index and is added to others.
        if (term->OptimizeLevel == olNone || recordBytes < term->EstimatedBytes) {
            term->OptimizeLevel = olNone;
            term->EstimatedRecords = count;
            term->EstimatedBytes = recordBytes;
            read = true;
        } else {
            others += term->EstimatedBytes;
        }
    }
    // The levels of the chain's ANDs follow their terms'.
    std::function<void(TExpToken*)> combine = [&](TExpToken* node) {
        // Operands are combined before their parent, so changed terms reach the head through the
        // inner ANDs. Only levels are renewed on the way; the costs are set on the head alone.
        if (!(node->TokenType == etBINARY && node->Operator == eoAND && node->Left && node->Right))
            return;
        combine(node->Left);
        combine(node->Right);
        node->OptimizeLevel = EvaluateAndOptimizeLevels(node->Left->OptimizeLevel, node->Right->OptimizeLevel);
    };
    combine(chain);
    if (estimateCosts) {
        chain->EstimatedRecords = count;
        // The records are read once however many terms are tested on them. With 1,000 bytes of
        // keys, 10,000 of records and 3,000 for another index, the chain costs 14,000.
        chain->EstimatedBytes = bytes + (read ? recordBytes : 0) + others;
    }
}

// --- Reordering AND chains ---------------------------------------------------------------------------

TExpToken* TDataCursor::CompareCosts(TExpToken* a, TExpToken* b, bool estimateCosts) {
    if (estimateCosts && a->EstimatedBytes != b->EstimatedBytes) {
        const bool bothNone = a->OptimizeLevel == olNone && b->OptimizeLevel == olNone;
        // b wins when it is cheaper and either has an index or competes with a term that has none
        // either. Otherwise a is kept.
        return b->EstimatedBytes < a->EstimatedBytes && (b->OptimizeLevel != olNone || bothNone) ? b : a;
    }
    // With equal costs, or none estimated, only a strictly better level lets b win. A tie returns
    // a, so terms that are equally good aren't reordered.
    if ((a->OptimizeLevel == olNone && b->OptimizeLevel != olNone) ||
        (a->OptimizeLevel == olPartial && b->OptimizeLevel == olFull))
        return b;
    return a;
}

// Returns the cheapest term below node. On the way down it sets the Parent and Depth that
// RewriteExpression needs to move terms, so node's own Depth must be set before the call.
TExpToken* TDataCursor::GetSmallestCost(TExpToken* parent, TExpToken* node, bool estimateCosts) {
    if (node->TokenType == etBINARY && node->Operator == eoAND && node->Left && node->Right) {
        for (TExpToken* operand : {node->Left, node->Right}) {
            operand->Parent = node;
            operand->Depth = node->Depth + 1;
        }
        return CompareCosts(GetSmallestCost(node, node->Left, estimateCosts),
                            GetSmallestCost(node, node->Right, estimateCosts), estimateCosts);
    }
    node->Parent = parent;
    return node;
}

bool TDataCursor::RewriteExpression(TExpToken* node, bool estimateCosts) {
    if (!node)
        return false;
    node->Depth = 1;
    // Only a chain that starts at this node is reordered; the search doesn't go down into an OR or
    // NOT.
    if (node->TokenType != etBINARY || node->Operator != eoAND || !node->Left || !node->Right)
        return false;
    for (TExpToken* operand : {node->Left, node->Right}) {
        operand->Parent = node;
        operand->Depth = 2;
    }
    TExpToken* left = GetSmallestCost(node, node->Left, estimateCosts);
    TExpToken* right = GetSmallestCost(node, node->Right, estimateCosts);
    TExpToken* best = CompareCosts(left, right, estimateCosts);
    bool changed = false;
    if (best == left) {
        // The cheapest term is already on the left but deeper than the right side's best. In (x
        // AND y) AND z with x cheapest, x and z trade places and the operands are reversed, giving
        // x AND (z AND y).
        if (right->Depth < left->Depth) {
            SwitchTokens(left, right);
            ReverseBinaryTokens(node);
            changed = true;
        }
    } else {
        // In x AND (y AND z) with z cheapest, trading x and z is enough and gives z AND (y AND x).
        // Where the left term is no shallower, reversing the operands brings the right side to the
        // front.
        if (left->Depth < right->Depth)
            SwitchTokens(left, right);
        else
            ReverseBinaryTokens(node);
        changed = true;
    }
    // Goes on with the operands as they now stand, to order the remaining terms. Both results are
    // stored first because calling inside the || would skip the second side once something had
    // changed.
    const bool leftChanged = RewriteExpression(node->Left, estimateCosts);
    const bool rightChanged = RewriteExpression(node->Right, estimateCosts);
    return changed || leftChanged || rightChanged;
}
