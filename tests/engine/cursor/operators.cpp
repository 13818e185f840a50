// The expression operators for the key-range tests, read where the expression layer's names are in scope
// without the table format's.

#include "engine/expr/exp_token.h"

TExpOperator TestOperator(int which) {
    const TExpOperator operators[] = {eoEQ, eoNE, eoGT, eoLT, eoGE, eoLE, eoBETWEEN};
    return operators[which];
}
