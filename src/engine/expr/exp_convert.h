#pragma once
// Conversion of single values between native types: the engine's cast, the clamping conversion of
// filter constants, and the numeric readers of the functions.

#include "platform/rtl/types.h"

// The work area a conversion needs at least: the longest STRING value with its terminator.
constexpr Integer ConvertBufferSize = 513;

// Converts the value in buffer (of the source type and size) in place to the target type; true on
// success. The buffer must hold the larger of the two values (text results are written whole).
bool ConvertExpression(Byte sourceType, Integer sourceSize, Byte sourceDecimals, Byte targetType,
                       Integer targetSize, Byte targetDecimals, Byte* buffer);

// Converts a constant to the type of the field it is compared with, limiting it to the target type's
// range; clamped is set when the value had to be limited, truncated when a fraction was dropped. Pairs
// it does not handle leave the target and both flags untouched; returns whether it handled the pair.
bool ConvertConstant(Byte sourceType, const Byte* sourceValue, Byte targetType, Byte targetDecimals,
                     Byte* targetValue, bool& clamped, bool& truncated);
bool ConvertConstant(Byte sourceType, const Byte* sourceValue, Byte targetType, Byte targetDecimals,
                     Byte* targetValue, bool& clamped);

// A numeric value as an extended float: integers exactly, FLOAT as is, BCD as its fixed-point value
// / 10,000; any other type 0.
long double ConvertToExtended(Byte type, const Byte* value);
// A numeric value as a 32-bit integer: SMALLINT sign-extended, WORD zero-extended, INTEGER as is,
// LARGEINT its low 32 bits; any other type (FLOAT and BCD included) 0.
Integer ConvertToInteger(Byte type, const Byte* value);
