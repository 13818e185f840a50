// Parameter lists as server procedures carry them: a list survives the trip with its BLOB values, and a
// list that a peer made up is refused (15002) before anything lands outside its buffers.

#include "engine/remote/param_wire.h"
#include "engine/remote/remote_support.h"

namespace remote_test {
namespace {

// Builds parameter lists in memory, as length-prefixed fields, and reads them back through
// TFieldReader. Each Pack call appends a four-byte size and then the bytes to Data, so the order
// of the calls is the order on the wire. One test lets PackParams write the fields; the other goes
// through Unpack, which writes a count and hand-made fields that may contradict each other.
struct TWireBytes : TFieldPacking<TWireBytes> {
    std::vector<Byte> Data;
    void Pack(const void* data, Integer length) {
        Cardinal size = Cardinal(length);
        const Byte* raw = reinterpret_cast<const Byte*>(&size);
        Data.insert(Data.end(), raw, raw + 4);
        const Byte* bytes = static_cast<const Byte*>(data);
        // An empty field still leaves its size of 0 on the wire, so the reader finds a field
        // there.
        if (length > 0)
            Data.insert(Data.end(), bytes, bytes + length);
    }
};

TFieldDefinition Definition(Byte type, Word size, Word offset) {
    TFieldDefinition definition{};
    definition.DataType = type;
    definition.DataSize = size;
    definition.Offset = offset;
    return definition;
}

// The explicit size keeps zero bytes, which a plain C string conversion would stop at.
std::string Raw(const void* data, std::size_t size) { return std::string(static_cast<const char*>(data), size); }
std::string Def(const TFieldDefinition& definition) { return Raw(&definition, sizeof definition); }

// A BLOB slot: the flag, the length and 4 bytes that mean nothing to the receiver.
std::string BlobSlot(Cardinal length) {
    std::string slot(9, '\0');
    slot[0] = 1;
    std::memcpy(slot.data() + 1, &length, 4);
    std::memcpy(slot.data() + 5, "\x7f\x7f\x7f\x7f", 4);
    return slot;
}

// The count is written as given, not taken from the fields, so a case can promise more than it
// delivers. The result is the error code, 0 when the list is accepted.
Word Unpack(Word count, const std::vector<std::string>& fields, TParamRecord& params) {
    TWireBytes wire;
    wire.PackWord(count);
    for (const std::string& field : fields)
        wire.Pack(field.data(), Integer(field.size()));
    TFieldReader reader(wire.Data.data(), Integer(wire.Data.size()), 0);
    return CodeOf([&] { UnpackParams(reader, params); });
}

TEST(ParameterLists, TravelWithTheirBlobValues) {
    TParamRecord sent;
    // Each slot is a null flag plus its data: 0 + 1 + 11 = 12, 12 + 1 + 8 = 21, 21 + 1 + 4 = 26,
    // the record's size.
    sent.Definitions = {Definition(ntString, 11, 0), Definition(ntBlob, 8, 12), Definition(ntInteger, 4, 21)};
    sent.Record.assign(26, 0);
    sent.Record[0] = 1;
    // Six bytes take the terminating zero along, which the string comparison below relies on.
    std::memcpy(&sent.Record[1], "hello", 6);
    // The zeros inside show that the length, not a terminator, bounds the value.
    std::string value("a\0b\0c", 5);
    Cardinal length = Cardinal(value.size());
    Cardinal handle = sent.AddBlob(value);
    sent.Record[12] = 1;
    std::memcpy(&sent.Record[13], &length, 4);
    std::memcpy(&sent.Record[17], &handle, 4);
    // The integer stays null.
    TWireBytes wire;
    PackParams(wire, sent);
    TFieldReader reader(wire.Data.data(), Integer(wire.Data.size()), 0);
    TParamRecord received;
    UnpackParams(reader, received);
    // A remainder would mean that packing and unpacking disagree on the number of fields.
    EXPECT_EQ(reader.Remaining(), 0);
    ASSERT_EQ(received.Count(), 3);
    EXPECT_TRUE(received.HasValue(0));
    EXPECT_STREQ(reinterpret_cast<const char*>(received.Data(0)), "hello");
    AnsiString blob;
    ASSERT_TRUE(received.BlobValue(1, blob));
    EXPECT_EQ(blob, value);
    EXPECT_FALSE(received.HasValue(2));
}

TEST(ParameterLists, MadeUpListsAreRefused) {
    const TFieldDefinition text = Definition(ntString, 11, 0);
    const TFieldDefinition blob = Definition(ntBlob, 8, 0);
    // One flag byte and 11 of data, an exact fit for the text definition at offset 0; at offset 1
    // it would end at 13.
    const std::string slot(12, '\0');
    struct TCase {
        const char* Name;
        Word Count;
        std::vector<std::string> Fields;
        Word Code;
    };
    const std::vector<TCase> cases = {
        {"a sound list", 2, {Def(text), Def(Definition(ntBlob, 8, 12)), slot, BlobSlot(5), "abcde"}, 0},
        {"more than 1,023 parameters", 1024, {}, 15002},
        {"a definition short of 768 bytes", 1, {Def(text).substr(0, 767), slot}, 15002},
        {"a slot outside the record", 1, {Def(Definition(ntString, 11, 60000)), slot}, 15002},
        {"a slot that ends past the record", 1, {Def(Definition(ntString, 11, 1)), slot}, 15002},
        {"a slot field shorter than its slot", 1, {Def(text), slot.substr(0, 11)}, 15002},
        {"a BLOB slot without room for length and handle", 1, {Def(Definition(ntBlob, 4, 0)), std::string(5, '\0'), ""},
         15002},
        {"BLOB bytes fewer than the length", 1, {Def(blob), BlobSlot(6), "abcde"}, 15002},
        {"BLOB bytes more than the length", 1, {Def(blob), BlobSlot(4), "abcde"}, 15002},
        {"a BLOB without its bytes", 1, {Def(blob), BlobSlot(5)}, 15002},
        {"a list cut short", 2, {Def(text), Def(blob), slot}, 15002},
    };
    for (const TCase& c : cases) {
        // A fresh record for each case keeps a refused list from affecting the next.
        TParamRecord params;
        EXPECT_EQ(Unpack(c.Count, c.Fields, params), c.Code) << c.Name;
    }
}

} // namespace
} // namespace remote_test
