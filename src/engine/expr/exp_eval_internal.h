#pragma once
// Private helpers shared by the evaluation of operators and of functions.

#include <cstring>

#include "engine/expr/exp_evaluate.h"
#include "engine/expr/exp_token.h"

namespace detail {

// The evaluation context handed down the walk.
struct TEvalContext {
    const Byte* Record;
    void* Context;
    const TExpFieldCallback& Callback;
    Cardinal Locale;
};

void Evaluate(TExpToken* node, const TEvalContext& ctx);
void EvaluateFunction(TExpToken* node, const TEvalContext& ctx);

// Raises the evaluation error for a tree that lacks what its node needs.
[[noreturn]] void RaiseBadTree(const TExpToken* node, const char* what);

// The argument in a slot; a missing one is an error of the tree, never a crash.
inline TExpToken* Arg(const TExpToken* node, Integer index) {
    TExpToken* argument = node->GetArgumentExpToken(index);
    if (!argument) RaiseBadTree(node, "missing argument");
    return argument;
}

// The argument in a slot after evaluating it.
inline TExpToken* EvalArg(const TExpToken* node, Integer index, const TEvalContext& ctx) {
    TExpToken* argument = Arg(node, index);
    Evaluate(argument, ctx);
    return argument;
}

// Reads a scalar from a node's value buffer; a node without a buffer reads as zero.
template <typename T> T Read(const TExpToken* node) {
    T value{};
    if (node->Value() && node->ValueCapacity() >= static_cast<Integer>(sizeof(T)))
        std::memcpy(&value, node->Value(), sizeof(T));
    return value;
}

// Writes a scalar into a node's value buffer.
template <typename T> void Write(TExpToken* node, T value) {
    node->EnsureCapacity(sizeof(T));
    std::memcpy(node->Value(), &value, sizeof(T));
}

// Makes the node NULL with its first DataSize bytes zero.
void SetNull(TExpToken* node);
// Stores a text result: DataSize becomes its length + 1.
void WriteText(TExpToken* node, const char* text, Integer length);
void WriteBoolean(TExpToken* node, bool value);
// Text concatenation of two text operands into the node; never NULL.
void Concatenate(TExpToken* left, TExpToken* right, TExpToken* result);
// Stores a double, raising the platform's overflow error when a finite computation left the range.
void WriteDouble(TExpToken* node, long double value);
// Packs a fixed-point value computed in extended precision.
void WriteFixed(TExpToken* node, Byte decimals, long double fixedPoint);

bool IsTextType(Byte t);
bool IsIntType(Byte t); // SMALLINT, INTEGER, WORD
Int64 ReadInt64(const TExpToken* node);
Int64 ReadFixed(const TExpToken* node);

} // namespace detail
