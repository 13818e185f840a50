/*
 * Holds one expression node with its value buffer and the operations that copy, free, compare,
 * search and pack whole trees of such nodes. Packing lays a tree out as a run of records, a parent
 * ahead of its children, in which each item is a 4-byte length and its bytes. Unpacking reads the
 * items back in the same order, so the writer and the reader must change together. For older peers
 * the token kinds go through a renumbering step, before packing on one side and after unpacking on
 * the other.
 */
#include "engine/expr/exp_token.h"

#include <algorithm>
#include <cstring>

#include "engine/expr/exp_support.h"
#include "platform/rtl/sysutils.h"

namespace {

// Smaller requests are rounded up to this size, so short values can change length without a new
// allocation.
constexpr Integer DefaultValueCapacity = 1024;
// A record has 19 items, whose length words take 76 bytes, and its fixed-width scalars take 35,
// which makes 111. Text, field name and value bytes come on top. An item added to PackNode changes
// this number.
constexpr Integer FixedRecordSize = 111;
constexpr Word InvalidFilterCode = 10051;

} // namespace

// A new node has a buffer at once, so Value() is not null although DataSize is still 0.
TExpToken::TExpToken() {
    ResizeValueBuffer(DefaultValueCapacity);
}

// The vector keeps one hidden zero byte past the capacity so that a text read from a full buffer always
// finds its end.
void TExpToken::ResizeValueBuffer(Integer size) {
    if (size <= 0) {
        fValue.clear();
        fValue.shrink_to_fit();
        return;
    }
    if (size <= DefaultValueCapacity) {
        // A larger buffer is cut back here as well: a capacity of 4000 asked for 500 becomes 1024,
        // while asked for 2000 it stays 4000.
        if (ValueCapacity() != DefaultValueCapacity) {
            fValue.resize(DefaultValueCapacity + 1, 0);
            fValue.shrink_to_fit();
            // After a cut this position still holds a byte of the old value, so the closing zero
            // must be written again.
            fValue[DefaultValueCapacity] = 0;
        }
        return;
    }
    if (ValueCapacity() < size) {
        fValue.resize(static_cast<size_t>(size) + 1, 0);
        fValue[size] = 0;
    }
}

// An unchanged size leaves the buffer alone, so a fresh node set to 0 keeps its 1024 bytes. Going
// from another size to 0 frees the buffer, and Value() is null from then on.
void TExpToken::SetDataSize(Integer size) {
    if (size != DataSize) {
        ResizeValueBuffer(size);
        DataSize = size;
    }
}

void TExpToken::EnsureCapacity(Integer size) {
    // The test for an empty buffer matters when size is 0, and the minimum of 1 keeps
    // ResizeValueBuffer from taking that 0 as a request to free.
    if (ValueCapacity() < size || fValue.empty()) ResizeValueBuffer(std::max(size, 1));
}

const char* TExpToken::AsText() const {
    static const char empty[1] = {0};
    return fValue.empty() ? empty : reinterpret_cast<const char*>(fValue.data());
}

// The count stops at the first zero byte, so it can be less than DataSize - 1. The hidden byte
// past the capacity bounds the scan when the value fills its buffer.
Integer TExpToken::TextLength() const {
    return static_cast<Integer>(std::strlen(AsText()));
}

void TExpToken::SetText(const AnsiString& text) {
    // The terminator counts as part of the value: "abc" gives a DataSize of 4 and an empty text
    // gives 1. IsNull and DataType are left for the caller to set.
    Integer size = static_cast<Integer>(text.size()) + 1;
    EnsureCapacity(size);
    DataSize = size;
    std::memcpy(Value(), text.c_str(), size);
}

// Pointers are taken over as they stand, so afterwards both nodes refer to the same children.
// CopyExpressionTokens replaces those links at once; another caller must do so before either tree
// is freed. Line, Column, ValueSource, FunctionDefinition and the packing positions keep the
// target's own values.
void TExpToken::Copy(const TExpToken& source) {
    Text = source.Text;
    TokenType = source.TokenType;
    Operator = source.Operator;
    OptimizeLevel = source.OptimizeLevel;
    EstimatedRecords = source.EstimatedRecords;
    EstimatedBytes = source.EstimatedBytes;
    Depth = source.Depth;
    FieldName = source.FieldName;
    FieldNumber = source.FieldNumber;
    TableName = source.TableName;
    SourceTable = source.SourceTable;
    Query = source.Query;
    fValue = source.fValue;
    IsNull = source.IsNull;
    ValueClamped = source.ValueClamped;
    ValueTruncated = source.ValueTruncated;
    ExactSide = source.ExactSide;
    PartialLength = source.PartialLength;
    CaseInsensitive = source.CaseInsensitive;
    Reserved = source.Reserved;
    DataType = source.DataType;
    SubType = source.SubType;
    DataSize = source.DataSize;
    Decimals = source.Decimals;
    Parent = source.Parent;
    Left = source.Left;
    Right = source.Right;
    Arguments = source.Arguments;
}

// Takes over the value with its type and adjustment marks, while the target keeps its kind,
// operator, names and place in the tree.
void TExpToken::CopyValue(const TExpToken& source) {
    if (&source == this) return;
    fValue = source.fValue;
    IsNull = source.IsNull;
    ValueClamped = source.ValueClamped;
    ValueTruncated = source.ValueTruncated;
    ExactSide = source.ExactSide;
    DataType = source.DataType;
    SubType = source.SubType;
    DataSize = source.DataSize;
    Decimals = source.Decimals;
}

TExpToken* TExpToken::GetArgumentExpToken(Integer index) const {
    if (index < 0 || index >= ArgumentCount()) return nullptr;
    return Arguments[index];
}

// Writing past the end fills the gap with nulls: index 3 on an empty list gives four entries, the
// first three null. PackNode raises an error on an entry that is still null. A token replaced here
// is not freed.
void TExpToken::SetArgumentExpToken(Integer index, TExpToken* token) {
    if (index < 0) return;
    if (index >= ArgumentCount()) Arguments.resize(static_cast<size_t>(index) + 1, nullptr);
    Arguments[index] = token;
}

// Looks at this node alone; CompareExpressionTokens takes care of the children. Value bytes count
// just for constants, since in other nodes they do not define the expression.
bool TExpToken::Compare(const TExpToken& other) const {
    if (TokenType != other.TokenType || Operator != other.Operator) return false;
    if (!detail::SameName(FieldName, other.FieldName)) return false;
    if (!detail::SameFileName(TableName, other.TableName)) return false;
    if (PartialLength != other.PartialLength || CaseInsensitive != other.CaseInsensitive ||
        Reserved != other.Reserved || DataType != other.DataType || SubType != other.SubType ||
        DataSize != other.DataSize || Decimals != other.Decimals)
        return false;
    if (TokenType == etCONST) {
        if (IsNull != other.IsNull) return false;
        if (DataSize > 0) {
            // A DataSize larger than either buffer would take memcmp past its end, so such
            // constants count as different.
            if (ValueCapacity() < DataSize || other.ValueCapacity() < DataSize) return false;
            if (std::memcmp(Value(), other.Value(), DataSize) != 0) return false;
        }
    }
    return true;
}

namespace {

bool IsLongString(const TExpToken& t) {
    // DataSize includes the terminator, so 512 characters (DataSize 513) still travel inline and
    // 513 characters (DataSize 514) go as a memo. The four GetParam methods share this test, so
    // that type, size and data agree.
    return t.DataType == ntString && t.DataSize - 1 > 512;
}

} // namespace

Byte TExpToken::GetParamDataType() const {
    return IsLongString(*this) ? Byte(ntBlob) : DataType;
}

Byte TExpToken::GetParamSubType() const {
    return IsLongString(*this) ? Byte(sbMemo) : SubType;
}

Integer TExpToken::GetParamDataSize() const {
    return (IsLongString(*this) || DataType == ntBlob) ? 8 : DataSize;
}

// The destination must have room for GetParamDataSize() bytes. No null flag is written, so the
// caller has to pass IsNull on separately.
void TExpToken::GetParamData(Byte* destination, std::vector<AnsiString>& blobs) const {
    if (IsLongString(*this) || DataType == ntBlob) {
        // A memo value carries a closing zero in its DataSize, a text its terminator: neither belongs to
        // the value. A NULL value has no copy (handle 0).
        Integer length = 0;
        Cardinal handle = 0;
        if (!IsNull && Value()) {
            // DataSize can exceed what the buffer holds, so the length is limited to the bytes
            // really there.
            const Integer held = std::min(DataSize, ValueCapacity());
            if (DataType == ntString)
                length = Integer(strnlen(reinterpret_cast<const char*>(Value()), std::size_t(std::max(held, 0))));
            else
                length = std::clamp(SubType == sbMemo ? DataSize - 1 : DataSize, 0, std::max(held, 0));
            blobs.emplace_back(reinterpret_cast<const char*>(Value()), std::size_t(length));
            // Taken after the append, so the handle is a position counted from 1: the third copy
            // in the list gets 3. An empty value that is not NULL still gets a copy and a handle,
            // which tells it apart from NULL.
            handle = Cardinal(blobs.size());
        }
        std::memcpy(destination, &length, 4);
        std::memcpy(destination + 4, &handle, 4);
        return;
    }
    if (DataSize > 0 && Value()) std::memcpy(destination, Value(), std::min(DataSize, ValueCapacity()));
}

// For a node without text, with the field name "ID" and a 4-byte value, this gives 111 + 2 + 4 =
// 117. PackNode uses the result to place the first child before the record itself is written.
Integer TExpToken::GetTotalPackSize() const {
    return FixedRecordSize + static_cast<Integer>(Text.size()) + static_cast<Integer>(FieldName.size()) +
           std::max(DataSize, 0);
}

// --- Whole trees -------------------------------------------------------------------------------------

TExpToken* CopyExpressionTokens(const TExpToken* root) {
    if (!root) return nullptr;
    auto* copy = new TExpToken;
    copy->Copy(*root);
    // Until they are replaced, these links point into the source tree. Clearing them first means
    // that a failure further down frees nodes of the copy and none of the source. The argument
    // list keeps its length, so null entries stay in place.
    copy->Left = nullptr;
    copy->Right = nullptr;
    std::fill(copy->Arguments.begin(), copy->Arguments.end(), nullptr);
    try {
        copy->Left = CopyExpressionTokens(root->Left);
        copy->Right = CopyExpressionTokens(root->Right);
        for (size_t i = 0; i < root->Arguments.size(); ++i)
            copy->Arguments[i] = CopyExpressionTokens(root->Arguments[i]);
    } catch (...) {
        FreeExpressionTokens(copy);
        throw;
    }
    return copy;
}

// Children go before their parent, and the caller's pointer is set to null. A node must hang in
// one place of one tree, or it would be deleted twice. Source tables, queries and function
// definitions are left alone.
void FreeExpressionTokens(TExpToken*& root) {
    if (!root) return;
    FreeExpressionTokens(root->Left);
    FreeExpressionTokens(root->Right);
    for (auto& argument : root->Arguments)
        FreeExpressionTokens(argument);
    delete root;
    root = nullptr;
}

bool CompareExpressionTokens(const TExpToken* a, const TExpToken* b) {
    // Two missing subtrees are equal; a missing one against a present one is not. Operands are
    // compared by position, so a + b differs from b + a.
    if (!a || !b) return !a && !b;
    if (!CompareExpressionTokens(a->Left, b->Left) || !CompareExpressionTokens(a->Right, b->Right))
        return false;
    if (a->Arguments.size() != b->Arguments.size()) return false;
    for (size_t i = 0; i < a->Arguments.size(); ++i)
        if (!CompareExpressionTokens(a->Arguments[i], b->Arguments[i])) return false;
    return a->Compare(*b);
}

// --- Packing ---------------------------------------------------------------------------------------

namespace {

// Writes the length word in the machine's byte order, then the bytes, and moves pos past both. The
// buffer may be reallocated here, so callers keep offsets and no pointers into it.
void PackItem(std::vector<Byte>& buffer, Integer& pos, const void* data, Integer length) {
    size_t need = static_cast<size_t>(pos) + 4 + static_cast<size_t>(length);
    if (buffer.size() < need) buffer.resize(need, 0);
    DWord len = static_cast<DWord>(length);
    std::memcpy(buffer.data() + pos, &len, 4);
    if (length > 0) std::memcpy(buffer.data() + pos + 4, data, length);
    pos += 4 + length;
}

// The callers name T outright because it fixes the width in the packed form: a Byte takes 5 bytes
// with its length word, an Integer 8.
template <typename T> void PackScalar(std::vector<Byte>& buffer, Integer& pos, T value) {
    PackItem(buffer, pos, &value, sizeof(T));
}

// The reserved byte, which the engine never sets itself, carries in its high bits how a constant was
// adjusted to its field's type, so that a tree evaluated by the other side of a connection compares as
// the exact value would: bit 4 clamped, bit 5 truncated, bits 6 and 7 the exact value below or above.
Byte PackedReserved(const TExpToken& node) {
    Byte marks = Byte((node.ValueClamped ? 0x10 : 0) | (node.ValueTruncated ? 0x20 : 0) |
                      (node.ExactSide < 0 ? 0x40 : 0) | (node.ExactSide > 0 ? 0x80 : 0));
    // Just the low four bits of Reserved survive the trip. With Reserved 0, a clamped constant
    // whose exact value lies above the stored one packs as 0x10 | 0x80 = 0x90, and UnpackReserved
    // turns that back into ValueClamped and ExactSide 1.
    return Byte((node.Reserved & 0x0F) | marks);
}

void UnpackReserved(TExpToken& node, Byte packed) {
    node.Reserved = Byte(packed & 0x0F);
    node.ValueClamped = (packed & 0x10) != 0;
    node.ValueTruncated = (packed & 0x20) != 0;
    node.ExactSide = static_cast<signed char>((packed & 0x40) ? -1 : (packed & 0x80) ? 1 : 0);
}

// Packs the subtree whose record starts at p and returns the end offset of the whole subtree.
Integer PackNode(const TExpToken* node, std::vector<Byte>& buffer, Integer p) {
    // Room for this record is set aside first and filled last, because it holds the offsets of
    // children that are packed in between. If a root of 117 bytes has a left subtree of 120, the
    // left offset is 117 and the right one 237.
    Integer end = p + node->GetTotalPackSize();
    if (buffer.size() < static_cast<size_t>(end)) buffer.resize(end, 0);
    // Zero can stand for "no child" because offset 0 belongs to the root's own record.
    Integer leftOffset = 0, rightOffset = 0, argumentsOffset = 0;
    if (node->Left) {
        leftOffset = end;
        end = PackNode(node->Left, buffer, end);
    }
    if (node->Right) {
        rightOffset = end;
        end = PackNode(node->Right, buffer, end);
    }
    if (!node->Arguments.empty()) {
        // The offset of the first argument is enough, as the others follow it without gaps.
        argumentsOffset = end;
        for (const TExpToken* argument : node->Arguments) {
            // The record states how many arguments follow and has no mark for a missing one, so a
            // gap in the list cannot be expressed.
            if (!argument)
                detail::RaiseExprError(InvalidFilterCode, "", "", "empty argument in expression tree",
                                       node->Line, node->Column);
            end = PackNode(argument, buffer, end);
        }
    }
    Integer pos = p;
    PackItem(buffer, pos, node->Text.data(), static_cast<Integer>(node->Text.size()));
    PackScalar<Byte>(buffer, pos, node->TokenType);
    PackScalar<Byte>(buffer, pos, node->Operator);
    PackScalar<Byte>(buffer, pos, node->OptimizeLevel);
    PackItem(buffer, pos, node->FieldName.data(),
             static_cast<Integer>(std::min<size_t>(node->FieldName.size(), 255)));
    PackScalar<Word>(buffer, pos, node->FieldNumber);
    Integer dataSize = std::max(node->DataSize, 0);
    // The size goes out twice, here and as the length word of the value item; the reader insists
    // that both agree.
    PackScalar<Integer>(buffer, pos, dataSize);
    // Starts as zeros, so when the buffer holds less than DataSize the rest of the item is zero
    // and its length still matches.
    std::vector<Byte> value(dataSize, 0);
    if (dataSize > 0 && node->Value())
        std::memcpy(value.data(), node->Value(), std::min(dataSize, node->ValueCapacity()));
    PackItem(buffer, pos, value.data(), dataSize);
    PackScalar<Byte>(buffer, pos, node->IsNull ? 1 : 0);
    PackScalar<Integer>(buffer, pos, node->PartialLength);
    PackScalar<Byte>(buffer, pos, node->CaseInsensitive ? 1 : 0);
    PackScalar<Byte>(buffer, pos, PackedReserved(*node));
    PackScalar<Byte>(buffer, pos, node->DataType);
    PackScalar<Byte>(buffer, pos, node->SubType);
    PackScalar<Byte>(buffer, pos, node->Decimals);
    PackScalar<Integer>(buffer, pos, leftOffset);
    PackScalar<Integer>(buffer, pos, rightOffset);
    PackScalar<Integer>(buffer, pos, node->ArgumentCount());
    PackScalar<Integer>(buffer, pos, argumentsOffset);
    return end;
}

// Reads packed records and checks every length word against the bytes that remain and against the
// width its item must have, so that a damaged or hostile buffer fails cleanly.
class TUnpacker {
public:
    // The buffer is not copied, so it must stay alive and unchanged until reading ends.
    TUnpacker(const Byte* buffer, Integer length, bool olderNumbering)
        : fBuffer(buffer), fLength(length), fOlder(olderNumbering) {}

    // The root is read at depth 1, which allows 256 levels. The check comes before the allocation
    // and bounds the recursion.
    TExpToken* Node(Integer depth) {
        if (depth > MaxExpressionDepth) Fail("nesting too deep");
        auto* node = new TExpToken;
        try {
            ReadNode(*node, depth);
        } catch (...) {
            // Children are attached once they are complete, so freeing this node releases what was
            // built below it. Each level does the same while the error travels up.
            FreeExpressionTokens(node);
            throw;
        }
        return node;
    }
    Integer Position() const { return fPos; }

private:
    [[noreturn]] void Fail(const char* what) {
        detail::RaiseExprError(InvalidFilterCode, "", "", AnsiString("invalid packed expression: ") + what, 0,
                               0);
    }

    // Returns the item's bytes and length after checking it fits.
    const Byte* Item(Integer& length) {
        if (fLength - fPos < 4) Fail("truncated item");
        DWord len;
        std::memcpy(&len, fBuffer + fPos, 4);
        fPos += 4;
        // Compared unsigned, before the conversion to Integer, so that a length word with its top
        // bit set is rejected and does not turn negative. The bytes returned still lie in the
        // caller's buffer.
        if (len > static_cast<DWord>(fLength - fPos)) Fail("item longer than the buffer");
        length = static_cast<Integer>(len);
        const Byte* data = fBuffer + fPos;
        fPos += length;
        return data;
    }

    template <typename T> T Scalar() {
        Integer length;
        const Byte* data = Item(length);
        if (length != static_cast<Integer>(sizeof(T))) Fail("scalar item of the wrong width");
        T value;
        // Items follow one another without padding, so the bytes may be misaligned for T and are
        // copied out.
        std::memcpy(&value, data, sizeof(T));
        return value;
    }

    bool Flag() {
        Byte b = Scalar<Byte>();
        if (b > 1) Fail("flag out of range");
        return b != 0;
    }

    static bool ValidDataType(Byte t) { return t <= 12 || t == ntVarBytes || t == ntLargeInt; }
    static bool ValidSubType(Byte s) {
        return s == 0 || s == sbMoney || s == sbMemo || s == sbGraphic || s == sbAutoInc ||
               s == sbFixed || s == sbWide || s == sbGUID;
    }
    bool ValidTokenType(Byte t) const {
        // The older numbering has gaps: 7, 8, 9 and 11 are refused.
        if (fOlder) return t <= 6 || t == 10 || t == 12;
        return t <= etFUNC;
    }

    // The items must be read in the order in which PackNode writes them, as they carry no tag,
    // just a length.
    void ReadNode(TExpToken& node, Integer depth) {
        Integer length;
        const Byte* data = Item(length);
        node.Text.assign(reinterpret_cast<const char*>(data), length);
        Byte tokenType = Scalar<Byte>();
        if (!ValidTokenType(tokenType)) Fail("token kind out of range");
        // A kind from an older peer is stored as it came: 10 stays 10 until the caller runs
        // UntranslateExpressionTokens, which makes it etFUNC.
        node.TokenType = static_cast<TExpTokenType>(tokenType);
        Byte op = Scalar<Byte>();
        if (op >= ExpOperatorCount) Fail("operator out of range");
        node.Operator = static_cast<TExpOperator>(op);
        Byte level = Scalar<Byte>();
        if (level > olFull) Fail("optimisation level out of range");
        node.OptimizeLevel = static_cast<TOptimizeLevel>(level);
        data = Item(length);
        if (length > 255) Fail("field name longer than 255 characters");
        node.FieldName.assign(reinterpret_cast<const char*>(data), length);
        node.FieldNumber = Scalar<Word>();
        Integer dataSize = Scalar<Integer>();
        if (dataSize < 0 || dataSize > MaxPackedValueSize) Fail("value size out of range");
        data = Item(length);
        if (length != dataSize) Fail("value length differs from its size");
        // The minimum of 1 keeps a buffer for an empty value, where a size of 0 would free it.
        node.ResizeValueBuffer(std::max(dataSize, 1));
        node.DataSize = dataSize;
        if (dataSize > 0) std::memcpy(node.Value(), data, dataSize);
        node.IsNull = Flag();
        node.PartialLength = Scalar<Integer>();
        if (node.PartialLength < 0) Fail("partial length out of range");
        node.CaseInsensitive = Flag();
        UnpackReserved(node, Scalar<Byte>());
        node.DataType = Scalar<Byte>();
        if (!ValidDataType(node.DataType)) Fail("data type out of range");
        node.SubType = Scalar<Byte>();
        if (!ValidSubType(node.SubType)) Fail("subtype out of range");
        node.Decimals = Scalar<Byte>();
        if (node.Decimals > 32) Fail("decimals out of range");
        node.LeftOffset = Scalar<Integer>();
        node.RightOffset = Scalar<Integer>();
        Integer count = Scalar<Integer>();
        node.ArgumentsOffset = Scalar<Integer>();
        // Every argument needs at least one fixed-size record in what remains.
        if (count < 0 || count > (fLength - fPos) / FixedRecordSize) Fail("argument count out of range");
        if ((count > 0) != (node.ArgumentsOffset != 0)) Fail("argument offset and count disagree");
        CheckShape(node);
        // The nulls come first so that, if an argument fails to read, the clean-up finds null in
        // the places not yet filled.
        node.Arguments.assign(count, nullptr);
        // The offsets are used here just as signs that a child exists. The child itself is read
        // from the current position, which works because PackNode writes left, right and arguments
        // directly behind the record.
        if (node.LeftOffset != 0) node.Left = Node(depth + 1);
        if (node.RightOffset != 0) node.Right = Node(depth + 1);
        for (Integer i = 0; i < count; ++i)
            node.Arguments[i] = Node(depth + 1);
    }

    // The operands a node kind needs must be announced.
    void CheckShape(const TExpToken& node) {
        bool hasLeft = node.LeftOffset != 0, hasRight = node.RightOffset != 0;
        Integer kind = node.TokenType;
        // Kinds 4 to 6 mean different things in the two numberings, so an older kind is mapped
        // before the switch; 1 to 3 are the same in both. The node keeps its unmapped kind.
        if (fOlder)
            kind = kind == 12   ? etEXTBINARY
                   : kind == 10 ? etFUNC
                   : kind == 4  ? etFIELD
                   : kind == 5  ? etCONST
                   : kind == 6  ? etTUPLE
                                : kind;
        switch (kind) {
        case etUNARY:
            if (!hasLeft) Fail("unary node without operand");
            break;
        case etBINARY:
        case etCOMPARE:
            if (!hasLeft || !hasRight) Fail("binary node without both operands");
            break;
        default:
            break;
        }
    }

    const Byte* fBuffer;
    Integer fLength;
    bool fOlder;
    Integer fPos = 0;
};

} // namespace

// Whatever the buffer held is dropped, also when there is no tree and the result is 0. An error in
// PackNode leaves a partly filled buffer.
Integer PackExpressionTokens(const TExpToken* root, std::vector<Byte>& buffer) {
    buffer.clear();
    if (!root) return 0;
    Integer end = PackNode(root, buffer, 0);
    buffer.resize(end);
    return end;
}

Integer PackExpressionTokens(const TExpToken* root, std::vector<Byte>& buffer, bool olderNumbering) {
    if (!olderNumbering || !root) return PackExpressionTokens(root, buffer);
    // The renumbering changes nodes in place, so it works on a copy and the caller's tree keeps
    // its present kinds.
    TExpToken* copy = CopyExpressionTokens(root);
    TranslateExpressionTokens(copy);
    try {
        PackExpressionTokens(copy, buffer);
    } catch (...) {
        FreeExpressionTokens(copy);
        throw;
    }
    FreeExpressionTokens(copy);
    return Integer(buffer.size());
}

// Returns 0 and leaves root alone when there is no input. Bytes after the tree are no error; the
// result tells the caller where they start.
Integer UnpackExpressionTokens(const Byte* buffer, Integer length, TExpToken*& root, bool olderNumbering) {
    if (!buffer || length <= 0) return 0;
    TUnpacker unpacker(buffer, length, olderNumbering);
    TExpToken* tree = unpacker.Node(1);
    // Assigned after the whole tree has been read, so an error leaves the caller's pointer as it
    // was. A tree that root already pointed to is not freed.
    root = tree;
    return unpacker.Position();
}

Integer UnpackExpressionTokens(const Byte* buffer, Integer length, TExpToken*& root) {
    return UnpackExpressionTokens(buffer, length, root, false);
}

namespace {

// Must be applied once per tree, because the two numberings overlap: a field (5) becomes 4, and a
// second pass would take that 4 for etEXTBINARY and make it 12. The same holds for
// UntranslateKind, where 4 becomes 5 and then 6.
Byte TranslateKind(Byte kind) {
    switch (kind) {
    case etEXTBINARY:
        return 12;
    case etFIELD:
        return 4;
    case etCONST:
        return 5;
    case etTUPLE:
        return 6;
    case etFUNC:
        return 10;
    default:
        return kind;
    }
}

Byte UntranslateKind(Byte kind) {
    switch (kind) {
    case 4:
        return etFIELD;
    case 5:
        return etCONST;
    case 6:
        return etTUPLE;
    case 10:
        return etFUNC;
    case 12:
        return etEXTBINARY;
    default:
        return kind;
    }
}

template <typename F> void Renumber(TExpToken* node, F map) {
    if (!node) return;
    Renumber(node->Left, map);
    Renumber(node->Right, map);
    for (TExpToken* argument : node->Arguments)
        Renumber(argument, map);
    node->TokenType = static_cast<TExpTokenType>(map(node->TokenType));
}

} // namespace

void TranslateExpressionTokens(TExpToken* root) {
    Renumber(root, TranslateKind);
}

void UntranslateExpressionTokens(TExpToken* root) {
    Renumber(root, UntranslateKind);
}

// Searches depth first, left before right, and returns the first field: Price for 5 + Price >
// Cost. Constants, tuples and null nodes end their branch without a result. The token returned
// still belongs to the tree.
TExpToken* GetFieldToken(TExpToken* root) {
    if (!root) return nullptr;
    switch (root->TokenType) {
    case etUNARY:
        return GetFieldToken(root->Left);
    case etBINARY:
    case etCOMPARE:
        if (TExpToken* t = GetFieldToken(root->Left)) return t;
        return GetFieldToken(root->Right);
    case etEXTBINARY:
    case etFUNC:
        for (TExpToken* argument : root->Arguments)
            if (TExpToken* t = GetFieldToken(argument)) return t;
        return nullptr;
    case etFIELD:
        return root;
    default:
        return nullptr;
    }
}

bool IsAggregateOperator(TExpOperator op) {
    // Relies on the enumeration order, in which the operators from eoSUM to eoSTDDEV are all
    // aggregates. eoLIST stands at the end of the enumeration and needs its own test.
    return (op >= eoSUM && op <= eoSTDDEV) || op == eoLIST;
}

TExpToken* GetAggregateToken(TExpToken* root) {
    if (!root) return nullptr;
    switch (root->TokenType) {
    case etUNARY:
        return GetAggregateToken(root->Left);
    case etBINARY:
        if (TExpToken* t = GetAggregateToken(root->Left)) return t;
        return GetAggregateToken(root->Right);
    case etFUNC:
        // The function is tested before its arguments, so the outermost aggregate wins. Another
        // function, such as ROUND around a SUM, falls through to the search of its arguments.
        if (IsAggregateOperator(root->Operator)) return root;
        [[fallthrough]];
    case etEXTBINARY:
        for (TExpToken* argument : root->Arguments)
            if (TExpToken* t = GetAggregateToken(argument)) return t;
        return nullptr;
    default:
        return nullptr;
    }
}

TExpToken* GetLeftMostToken(TExpToken* root) {
    if (!root) return nullptr;
    switch (root->TokenType) {
    case etUNARY:
        return root->Left ? GetLeftMostToken(root->Left) : root;
    case etBINARY:
    case etCOMPARE: {
        TExpToken* l = root->Left ? GetLeftMostToken(root->Left) : nullptr;
        TExpToken* r = root->Right ? GetLeftMostToken(root->Right) : nullptr;
        if (!l) return r ? r : root;
        if (!r) return l;
        if (l->Line > r->Line || (l->Line == r->Line && l->Column > r->Column)) return l;
        return r;
    }
    default:
        return root;
    }
}

// Upper and lower case are treated alike, so "count" gives eoCOUNT. A name outside the table gives
// eoNOTDEFINED, which lets a caller tell that it is no aggregate. The table covers the same
// operators that IsAggregateOperator accepts, so a new aggregate belongs in both.
TExpOperator GetOperatorForAggregate(const AnsiString& name) {
    static const struct {
        const char* name;
        TExpOperator op;
    } table[] = {{"SUM", eoSUM}, {"RUNSUM", eoRUNSUM}, {"AVG", eoAVG},     {"STDDEV", eoSTDDEV},
                 {"MIN", eoMIN}, {"MAX", eoMAX},       {"COUNT", eoCOUNT}, {"LIST", eoLIST}};
    for (const auto& entry : table)
        if (SameText(name, entry.name)) return entry.op;
    return eoNOTDEFINED;
}
