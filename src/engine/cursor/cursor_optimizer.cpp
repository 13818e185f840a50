// The filter optimiser: how much of a filter tree the table's indexes can answer, node by node, with the
// records and bytes each node is expected to cost, and the reordering of AND chains so that the cheapest
// term is taken first.

#include <algorithm>
#include <cmath>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/data_session.h"
#include "engine/expr/exp_filter.h"
#include "engine/expr/exp_verifier.h"
#include "engine/storage/data_file.h"

namespace {

bool IsComparison(TExpOperator op) { return op >= eoEQ && op <= eoLE; }

// The field a side names for an index: the field itself, or UPPER/LOWER of a field in a comparison made
// case-insensitive; folded tells which.
const TExpToken* IndexedField(const TExpToken* side, bool caseInsensitive, bool& folded) {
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

TOptimizeLevel TDataCursor::EvaluateAndOptimizeLevels(TOptimizeLevel a, TOptimizeLevel b) {
    if (a == olFull && b == olFull)
        return olFull;
    if (a == olNone && b == olNone)
        return olNone;
    return olPartial;
}

TOptimizeLevel TDataCursor::EvaluateOrOptimizeLevels(TOptimizeLevel a, TOptimizeLevel b) {
    if (a == olNone || b == olNone)
        return olNone;
    return a == olFull && b == olFull ? olFull : olPartial;
}

bool TDataCursor::ChangeToIndexForFields(Word fieldNumber, bool caseInsensitive, bool forced) {
    CheckOpen();
    const TFieldDefinition* field = FilterField(fieldNumber);
    const bool string = field && field->DataType == ntString;
    Integer best = -1;
    Integer bestSize = 0;
    for (Integer slot = 0; slot <= GetIndexCount(); ++slot) {
        const TIndexDefinition& index = fTable->IndexFile().GetIndexDefinition(slot);
        if (index.KeyFields[0] != fieldNumber)
            continue;
        if (!forced && (index.CaseInsensitive != 0) != caseInsensitive && string)
            continue;
        if (best < 0 || index.KeySize < bestSize) {
            best = slot;
            bestSize = index.KeySize;
        }
    }
    if (best < 0)
        return false;
    InternalSetIndexPos(Byte(best));
    return true;
}

// A constant of a type an index key can be built from for the field.
static bool FitsField(const TExpToken* constant, const TFieldDefinition& field) {
    return constant->IsNull || constant->DataType == field.DataType;
}

void TDataCursor::SetFullScanEstimates(TExpToken* node) const {
    const Integer records = fTable->DataFile().GetPhysicalRecords();
    node->EstimatedRecords = records;
    node->EstimatedBytes = Int64(records) * fTable->DataFile().GetRecordSize();
}

// The bytes of reading count keys of the current index: the keys, plus the cost of decompressing (or of
// reading larger pages) on top.
Int64 TDataCursor::IndexRangeBytes(Integer count) const {
    const Int64 bytes = Int64(count) * fLayout.KeySize;
    const double factor = fIndex.Compression != icNone ? 0.3 : 0.4;
    return bytes + Int64(std::trunc(double(bytes) * factor));
}

TOptimizeLevel TDataCursor::GetExpressionOptimizeLevel(TExpToken* node, bool estimateCosts) {
    if (!node)
        return olNone;
    SetFullScanEstimates(node);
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
        node->OptimizeLevel = level;
        if (!estimateCosts)
            return;
        const Integer records =
            fIndex.NoKeyStatistics ? 0 : GetOptimizationCount(op, field, partialLength, constant);
        node->EstimatedRecords = records;
        node->EstimatedBytes = IndexRangeBytes(records);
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
            if (!left || !right)
                break;
            if (node->Operator == eoOR) {
                node->OptimizeLevel = EvaluateOrOptimizeLevels(left->OptimizeLevel, right->OptimizeLevel);
                if (estimateCosts && node->OptimizeLevel != olNone) {
                    node->EstimatedRecords = left->EstimatedRecords + right->EstimatedRecords;
                    node->EstimatedBytes = left->EstimatedBytes + right->EstimatedBytes;
                }
                break;
            }
            if (estimateCosts) {
                // The dearer side is read record by record over the cheaper side's survivors when that
                // costs less than its own index range.
                auto demote = [&](TExpToken* cheap, TExpToken* dear) {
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
                const bool equal = left->EstimatedBytes == right->EstimatedBytes;
                node->EstimatedRecords = std::min(left->EstimatedRecords, right->EstimatedRecords);
                node->EstimatedBytes = equal ? left->EstimatedBytes : left->EstimatedBytes + right->EstimatedBytes;
            }
            node->OptimizeLevel = EvaluateAndOptimizeLevels(left->OptimizeLevel, right->OptimizeLevel);
            break;
        }
        if (!IsComparison(node->Operator))
            break;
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
        if (!definition || !IsConstant(node->Right) || !FitsField(node->Right, *definition))
            break;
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
                for (Integer i = 1; i < node->ArgumentCount(); ++i)
                    records += GetOptimizationCount(node->Operator == eoIN ? eoEQ : eoNE, field, 0,
                                                    node->Arguments[std::size_t(i)]);
            } else {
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

Integer TDataCursor::GetOptimizationCount(TExpOperator op, const TExpToken* field, Integer partialLength,
                                          const TExpToken* constant) {
    const TFieldDefinition* definition = field ? FilterField(field->FieldNumber) : nullptr;
    if (!definition || fIndexSlot == PhysicalOrder || fIndexSlot == NoIndexYet)
        return 0;
    const Integer size = fLayout.KeySize;
    const Integer indexedSize = fLayout.Fields.empty() ? 0 : fLayout.Fields.front().IndexedSize;
    const bool string = definition->DataType == ntString;
    TKeyBuffer low, high;
    const bool ordering = op == eoGT || op == eoLT || op == eoGE || op == eoLE;
    const bool value = ConstantKey(constant, *definition, ordering, low.data());
    if (!value && ((!string && (op == eoGT || op == eoLT)) || (string && op == eoLT)))
        return 0;
    if (value && constant->ExactSide != 0) {
        if (op == eoEQ)
            return 0;
        if (op == eoNE) {
            FillAllLowBytes(low.data());
            FillAllHighBytes(high.data());
            return CountRange(low.data(), high.data());
        }
        op = (op == eoGT || op == eoGE) ? (constant->ExactSide > 0 ? eoGT : eoGE)
                                        : (constant->ExactSide > 0 ? eoLE : eoLT);
    }
    if (op == eoNE && value && partialLength > 0) {
        BuildRangeFromConstant(eoEQ, definition->DataType, indexedSize, partialLength, low.data(), high.data(), false,
                               false);
        return std::max(0, fTable->DataFile().GetPhysicalRecords() - CountRange(low.data(), high.data()));
    }
    if (op == eoNE && value) {
        TKeyBuffer image;
        std::memcpy(image.data(), low.data(), std::size_t(size));
        BuildRangeFromConstant(eoLT, definition->DataType, indexedSize, 0, low.data(), high.data(), false, true);
        Integer count = CountRange(low.data(), high.data());
        std::memcpy(low.data(), image.data(), std::size_t(size));
        BuildRangeFromConstant(eoGT, definition->DataType, indexedSize, 0, low.data(), high.data(), false, true);
        return count + CountRange(low.data(), high.data());
    }
    BuildRangeFromConstant(op, definition->DataType, indexedSize, partialLength, low.data(), high.data(), !value,
                           false);
    return CountRange(low.data(), high.data());
}

// --- Reordering AND chains ---------------------------------------------------------------------------

TExpToken* TDataCursor::CompareCosts(TExpToken* a, TExpToken* b, bool estimateCosts) {
    if (estimateCosts && a->EstimatedBytes != b->EstimatedBytes) {
        const bool bothNone = a->OptimizeLevel == olNone && b->OptimizeLevel == olNone;
        return b->EstimatedBytes < a->EstimatedBytes && (b->OptimizeLevel != olNone || bothNone) ? b : a;
    }
    if ((a->OptimizeLevel == olNone && b->OptimizeLevel != olNone) ||
        (a->OptimizeLevel == olPartial && b->OptimizeLevel == olFull))
        return b;
    return a;
}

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
        if (right->Depth < left->Depth) {
            SwitchTokens(left, right);
            ReverseBinaryTokens(node);
            changed = true;
        }
    } else {
        if (left->Depth < right->Depth)
            SwitchTokens(left, right);
        else
            ReverseBinaryTokens(node);
        changed = true;
    }
    const bool leftChanged = RewriteExpression(node->Left, estimateCosts);
    const bool rightChanged = RewriteExpression(node->Right, estimateCosts);
    return changed || leftChanged || rightChanged;
}
