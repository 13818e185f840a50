#pragma once
// The fields of a client/server message: each a 4-byte little-endian length followed by that many
// bytes, read strictly in order. TFieldReader reads them out of a message held in memory and refuses,
// with engine error 15002, a length word or a value that would run past the end of the message or past
// the room of its destination; nothing is copied then. TFieldPacking adds the typed packers to a class
// with Pack(bytes, length).

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/storage/engine_errors.h"
#include "platform/rtl/types.h"

// Raises 15002 ("Error uncompressing data") with empty contexts: a message that does not hold its fields.
[[noreturn]] inline void RaiseBadMessage() {
    TErrorContexts contexts;
    contexts.Code = VANTOR_UNCOMPRESS;
    throw EVANTOREngineError(contexts);
}

class TFieldReader {
public:
    TFieldReader() = default;
    // Reads the fields of data[position .. end).
    TFieldReader(const Byte* data, Integer end, Integer position) : fData(data), fEnd(end), fPosition(position) {}

    Integer Position() const { return fPosition; }
    Integer Remaining() const { return fEnd - fPosition; }

    // The next field into dest, which holds room bytes; returns the field's length. A shorter field fills
    // only the first bytes of the destination.
    Integer Unpack(void* dest, Integer room) {
        Integer length = 0;
        const Byte* value = Next(length);
        if (length > room)
            RaiseBadMessage();
        if (length > 0)
            std::memcpy(dest, value, std::size_t(length));
        return length;
    }
    // The next field without copying; the pointer stays valid as long as the message.
    const Byte* UnpackView(Integer& length) { return Next(length); }
    Integer SkipUnpack() {
        Integer length = 0;
        Next(length);
        return length;
    }
    // A field of exactly the given size (headers, definitions); anything else is refused.
    void UnpackExact(void* dest, Integer size) {
        if (Unpack(dest, size) != size)
            RaiseBadMessage();
    }

    template <class T>
    T UnpackValue() {
        T value{};
        Unpack(&value, Integer(sizeof value));
        return value;
    }
    Byte UnpackByte() { return UnpackValue<Byte>(); }
    bool UnpackBool() { return UnpackByte() != 0; }
    Word UnpackWord() { return UnpackValue<Word>(); }
    Cardinal UnpackCardinal() { return UnpackValue<Cardinal>(); }
    Int64 UnpackInt64() { return UnpackValue<Int64>(); }
    double UnpackDouble() { return UnpackValue<double>(); }
    AnsiString UnpackText(Integer room = 255) {
        Integer length = 0;
        const Byte* value = Next(length);
        if (length > room)
            RaiseBadMessage();
        return AnsiString(reinterpret_cast<const char*>(value), std::size_t(length));
    }
    // A list of texts: a 4-byte count field, then one text field per item; a count the message cannot
    // hold is refused before anything is allocated.
    std::vector<AnsiString> UnpackTextList(Integer room = 255) {
        Cardinal count = UnpackCardinal();
        if (count > Cardinal(Remaining() / 4))
            RaiseBadMessage();
        std::vector<AnsiString> list;
        list.reserve(count);
        for (Cardinal i = 0; i < count; ++i)
            list.push_back(UnpackText(room));
        return list;
    }

private:
    const Byte* Next(Integer& length) {
        if (!fData || fEnd - fPosition < 4)
            RaiseBadMessage();
        Cardinal raw = 0;
        std::memcpy(&raw, fData + fPosition, 4);
        if (raw > Cardinal(fEnd - fPosition - 4))
            RaiseBadMessage();
        length = Integer(raw);
        const Byte* value = fData + fPosition + 4;
        fPosition += 4 + length;
        return value;
    }

    const Byte* fData = nullptr;
    Integer fEnd = 0;
    Integer fPosition = 0;
};

// Typed packers for a class that has Pack(const void* data, Integer length).
template <class TDerived>
class TFieldPacking {
public:
    template <class T>
    void PackValue(const T& value) {
        Self().Pack(&value, Integer(sizeof value));
    }
    void PackByte(Byte value) { PackValue(value); }
    void PackBool(bool value) { PackByte(value ? 1 : 0); }
    void PackWord(Word value) { PackValue(value); }
    void PackCardinal(Cardinal value) { PackValue(value); }
    void PackInt64(Int64 value) { PackValue(value); }
    void PackDouble(double value) { PackValue(value); }
    // Texts travel as their characters, at most 255 of them.
    void PackText(const AnsiString& text) { Self().Pack(text.data(), Integer(std::min<std::size_t>(text.size(), 255))); }
    void PackTextList(const std::vector<AnsiString>& list) {
        PackCardinal(Cardinal(list.size()));
        for (const AnsiString& item : list)
            PackText(item);
    }

private:
    TDerived& Self() { return static_cast<TDerived&>(*this); }
};
