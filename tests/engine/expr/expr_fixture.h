/*
 * Expression text passes through up to three stages here: Parse builds a tree, Check resolves its
 * field names and types against a TTestRecord, and Eval evaluates the checked tree so that its
 * root holds the result. The record serves the last two stages through callbacks that look fields
 * up by name in one shared list and keep a pointer to the record, so it must outlive them. Trees
 * travel in TTree, which frees them at scope end, even when a later stage throws. Results are
 * copied out of a node's value bytes, and a raised engine error is turned into a plain struct that
 * tests can compare.
 */
#pragma once
// A small record of named fields that stands in for a table cursor: it resolves field names for the
// type checker and fills field nodes for the evaluator. Plus helpers that parse, check and evaluate a
// text in one call, and that look at an engine error.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/exp_convert.h"
#include "engine/expr/exp_errors.h"
#include "engine/expr/exp_evaluate.h"
#include "engine/expr/exp_parser.h"
#include "engine/expr/exp_support.h"
#include "engine/expr/exp_verifier.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

namespace exprtest {

// Value holds the raw bytes the evaluator will see, and every builder below keeps its length equal
// to Size; Filler relies on that, as it copies the whole of Value into a buffer of Size + 1 bytes.
struct TTestField {
    AnsiString Name;
    Byte Type = 0;
    Byte SubType = 0;
    Integer Size = 0;
    Byte Decimals = 0;
    std::vector<Byte> Value;
    bool Null = false;
};

inline Integer DayNumber(int y, int m, int d) {
    return detail::DateTimeToDayNumber(EncodeDate(y, m, d));
}
// Milliseconds since midnight: 10:30:00.000 gives (10 * 60 + 30) * 60 * 1000 = 37800000.
inline Integer TimeMSecs(int h, int mi, int s, int ms) {
    return ((h * 60 + mi) * 60 + s) * 1000 + ms;
}

class TTestRecord {
public:
    // The field size comes from T, not from the type code, so callers name T explicitly: a bare
    // 32767 would be stored as an int even for a small integer field. T must be trivially
    // copyable.
    template <typename T>
    TTestRecord& Add(const AnsiString& name, Byte type, T value, Byte subType = 0, Byte decimals = 0) {
        std::vector<Byte> bytes(sizeof(T));
        std::memcpy(bytes.data(), &value, sizeof(T));
        return Push({name, type, subType, sizeof(T), decimals, std::move(bytes)});
    }
    // There is no value to measure, so the caller gives the size in bytes; a string of length 20
    // needs 21, as String would make it.
    TTestRecord& Null(const AnsiString& name, Byte type, Integer size, Byte subType = 0) {
        return Push({name, type, subType, size, 0, std::vector<Byte>(size, 0), true});
    }
    // Text longer than length is cut, and the extra zero byte keeps even a full field terminated.
    // "Smith" with length 20 gives 21 bytes, the first five of them text.
    TTestRecord& String(const AnsiString& name, const AnsiString& text, Integer length = 20,
                        Byte subType = 0) {
        std::vector<Byte> bytes(length + 1, 0);
        std::memcpy(bytes.data(), text.data(), std::min<size_t>(text.size(), length));
        return Push({name, ntString, subType, length + 1, 0, std::move(bytes)});
    }
    // The size follows the text, terminator included, and an empty text makes the field null.
    TTestRecord& Memo(const AnsiString& name, const AnsiString& text) {
        std::vector<Byte> bytes(text.begin(), text.end());
        bytes.push_back(0);
        return Push(
            {name, ntBlob, sbMemo, static_cast<Integer>(text.size()) + 1, 0, std::move(bytes), text.empty()});
    }
    TTestRecord& BCD(const AnsiString& name, Int64 fixedPoint, Byte decimals) {
        std::vector<Byte> bytes(BCDRecordSize, 0);
        detail::CurrToTBCD(decimals, fixedPoint, bytes.data());
        return Push({name, ntBCD, 0, BCDRecordSize, decimals, std::move(bytes)});
    }
    TTestRecord& Bytes(const AnsiString& name, const std::vector<Byte>& bytes, Byte type = ntBytes) {
        return Push({name, type, 0, static_cast<Integer>(bytes.size()), 0, bytes});
    }

    // The first match wins, so a second field of the same name is never reached. The pointer is
    // good only until the next field is added, since the vector may move its elements.
    const TTestField* Find(const AnsiString& name) const {
        for (const auto& f : fFields)
            if (SameText(f.Name, name)) return &f;
        return nullptr;
    }

    TExpressionVerifier::TFieldCallback Resolver() const {
        return [this](void*, TExpToken* node) {
            const TTestField* f = Find(node->FieldName);
            if (!f) return false;
            // Field numbers count from one: the distance from the start of the list plus 1 gives
            // the first field 1.
            node->FieldNumber = static_cast<Word>(f - fFields.data() + 1);
            node->DataType = f->Type;
            node->SubType = f->SubType;
            node->DataSize = f->Size;
            node->Decimals = f->Decimals;
            return true;
        };
    }

    // Values come from the record, not from the row buffer argument, which is why Eval can pass
    // null for it.
    TExpFieldCallback Filler() const {
        return [this](void*, const Byte*, TExpToken* node) {
            const TTestField* f = Find(node->FieldName);
            if (!f) return false;
            // Room for one byte beyond the field is made before anything is written; zeroing all
            // of it leaves a zero after the copied bytes.
            node->EnsureCapacity(std::max<Integer>(f->Size + 1, 1));
            std::memset(node->Value(), 0, f->Size + 1);
            if (!f->Null) std::memcpy(node->Value(), f->Value.data(), f->Value.size());
            // Written for null and non-null fields alike, so a node filled before does not keep an
            // old flag.
            node->IsNull = f->Null;
            ++Reads;
            return true;
        };
    }

    // Counts the successful fills. It is mutable because the callback comes from a const method.
    mutable Integer Reads = 0;

private:
    TTestRecord& Push(TTestField field) {
        fFields.push_back(std::move(field));
        return *this;
    }

    std::vector<TTestField> fFields;
};

// An owned tree.
struct TTree {
    // Owned by this object. Declaring the move operations removes the implicit copies, so two
    // objects cannot free one tree.
    TExpToken* Root = nullptr;
    TTree() = default;
    explicit TTree(TExpToken* root) : Root(root) {}
    TTree(TTree&& other) noexcept : Root(other.Root) { other.Root = nullptr; }
    // Swapping hands the old tree to the other object, whose destructor then frees it.
    TTree& operator=(TTree&& other) noexcept {
        std::swap(Root, other.Root);
        return *this;
    }
    ~TTree() { FreeExpressionTokens(Root); }
    TExpToken* operator->() const { return Root; }
};

inline TTree Parse(const AnsiString& text, TParseOptions options = FilterParseOptions) {
    TExpressionParser parser(nullptr);
    return TTree(parser.Parse(text, options));
}

inline TTree Check(const AnsiString& text, const TTestRecord& record = TTestRecord(),
                   TParseOptions options = SelectColumnParseOptions | ParseOption(pmAllowExtPredicates),
                   bool booleanContext = false, bool allowUnknown = true) {
    // The tree outlives the parser and verifier, which are gone on return. It is owned before
    // verification starts, so an error raised there does not leak it.
    TExpressionParser parser(nullptr);
    TTree tree(parser.Parse(text, options));
    TExpressionVerifier verifier(nullptr);
    verifier.SetFieldCallback(nullptr, record.Resolver());
    verifier.VerifyExpression(tree.Root, booleanContext, allowUnknown);
    return tree;
}

inline TTree Eval(const AnsiString& text, const TTestRecord& record = TTestRecord(),
                  bool booleanContext = false) {
    TTree tree =
        Check(text, record, SelectColumnParseOptions | ParseOption(pmAllowExtPredicates), booleanContext);
    EvaluateExpressionToken(tree.Root, nullptr, nullptr, record.Filler(), 0);
    return tree;
}

inline bool EvalBool(const AnsiString& text, const TTestRecord& record = TTestRecord()) {
    TTree tree = Eval(text, record);
    EXPECT_EQ(tree->DataType, ntBoolean) << text;
    return ExpTokenIsTrue(tree.Root);
}

// Copying avoids a misaligned read through a cast pointer. T must match the node's data type, as
// nothing here checks it.
template <typename T> T ValueAt(const Byte* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
inline Integer IntOf(const TExpToken* t) {
    return ValueAt<Integer>(t->Value());
}
inline Int64 LargeOf(const TExpToken* t) {
    return ValueAt<Int64>(t->Value());
}
inline double FloatOf(const TExpToken* t) {
    return ValueAt<double>(t->Value());
}
inline Integer As32(const Byte* p) {
    return ValueAt<Integer>(p);
}
// Reads back what the BCD builder stores, in the same fixed-point form.
inline Int64 FixedOf(const TExpToken* t) {
    return detail::TBCDToCurr(t->Value());
}

// The engine error a call raises (a failure when it raises none).
struct TCaught {
    Word Code = 0;
    AnsiString Message;
    Integer Line = -1;
    Integer Column = -1;
};

// Without an engine error the failure is recorded but the call still returns, with code 0 and
// positions of -1. Exceptions of other types pass through to the test framework.
inline TCaught CatchEngineError(const std::function<void()>& call) {
    TCaught caught;
    try {
        call();
        ADD_FAILURE() << "no engine error raised";
    } catch (const EVANTOREngineError& e) {
        caught.Code = e.ErrorCode();
        caught.Message = e.ErrorMessage();
        caught.Line = e.ErrorLine();
        caught.Column = e.ErrorColumn();
    }
    return caught;
}

// Checks an expression error of the usual code against its text and place.
inline void ExpectExpressionError(const TCaught& caught, const AnsiString& text, const AnsiString& message,
                                  Integer line, Integer column) {
    EXPECT_EQ(caught.Code, 10051) << text;
    EXPECT_EQ(caught.Message, message) << text;
    EXPECT_EQ(caught.Line, line) << text;
    EXPECT_EQ(caught.Column, column) << text;
}

} // namespace exprtest
