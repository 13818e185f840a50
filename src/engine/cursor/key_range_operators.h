#pragma once
// The comparison operators of the expression language as the key-range builder sees them. The
// expression layer's headers and the table format's headers both name the native data types, so the
// operator enumeration is only declared here and read in a unit of its own.

#include "platform/rtl/types.h"

enum TExpOperator : Byte;

namespace detail {
enum class TRangeOperator { Other, EQ, NE, GT, LT, GE, LE, Between };
TRangeOperator RangeOperator(TExpOperator op);
} // namespace detail
