/*
 * Translates expression operators into the key-range builder's own enumeration through a stateless
 * switch.
 */
#include "engine/cursor/key_range_operators.h"

#include "engine/expr/exp_token.h"

detail::TRangeOperator detail::RangeOperator(TExpOperator op) {
    switch (op) {
    case eoEQ:
        return TRangeOperator::EQ;
    case eoNE:
        return TRangeOperator::NE;
    case eoGT:
        return TRangeOperator::GT;
    case eoLT:
        return TRangeOperator::LT;
    case eoGE:
        return TRangeOperator::GE;
    case eoLE:
        return TRangeOperator::LE;
    // The negation is lost here: only the original operator still tells the two apart.
    case eoBETWEEN:
    case eoNOTBETWEEN:
        return TRangeOperator::Between;
    default:
        return TRangeOperator::Other;
    }
}
