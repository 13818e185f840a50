// The stored "Data" property of a parameter collection: written here in its layout (count; per parameter
// the counted name, the type byte, the counted value in its data form, the null and bound bytes) and read
// back by the collection; streams cut short or holding lengths and types that cannot be are refused.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/access/vantor_params.h"
#include "engine/storage/engine_conversions.h"
#include "platform/dataset/db.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/streams.h"

namespace {

// The layout, written by the test itself.
class TDataWriter {
public:
    TDataWriter& Count(Integer count) { return Int(count); }
    TDataWriter& Int(Integer value) { return Bytes(&value, sizeof value); }
    TDataWriter& Byte1(Byte value) { return Bytes(&value, 1); }
    TDataWriter& Counted(const std::string& bytes) {
        Int(Integer(bytes.size()));
        return Bytes(bytes.data(), bytes.size());
    }
    // One parameter; a type other than ftUnknown takes its value's bytes.
    TDataWriter& Param(const std::string& name, TFieldType type, const std::string& value, bool null, bool bound) {
        Counted(name);
        Byte1(Byte(type));
        if (type != ftUnknown) Counted(value);
        Byte1(null ? 1 : 0);
        return Byte1(bound ? 1 : 0);
    }
    // A collection's parameters with their values in the data form they pack.
    TDataWriter& Params(const TVANTORParams& params) {
        Count(params.Count());
        for (int i = 0; i < params.Count(); ++i) {
            const TVANTORParam* param = params.Item(i);
            std::string value;
            if (param->DataType() != ftUnknown) {
                value.assign(std::size_t(param->GetDataSize()), '\0');
                param->GetData(reinterpret_cast<Byte*>(value.data()));
            }
            Param(param->Name(), param->DataType(), value, param->GetIsNull(), param->Bound());
        }
        return *this;
    }
    TMemoryStream& Stream() {
        fStream.SetPosition(0);
        return fStream;
    }
    std::string Text() const { return fText; }

private:
    TDataWriter& Bytes(const void* bytes, std::size_t count) {
        fText.append(static_cast<const char*>(bytes), count);
        if (count) fStream.WriteBuffer(bytes, Int64(count));
        return *this;
    }
    TMemoryStream fStream;
    std::string fText;
};

std::string Raw(Integer value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }

TEST(StoredParamData, EveryKindOfValueReadsBackAsItWasStored) {
    const TDateTime day = EncodeDate(2024, 2, 29);
    // Times of whole binary fractions of a day, which the millisecond forms give back exactly.
    const TDateTime time = EncodeTime(18, 0, 0, 0);
    TVANTORParams params;
    params.CreateParam(ftUnknown, "Int")->SetAsInteger(-7);
    params.CreateParam(ftUnknown, "Small")->SetAsSmallInt(-2);
    params.CreateParam(ftUnknown, "Word")->SetAsWord(65000);
    params.CreateParam(ftUnknown, "Flag")->SetAsBoolean(true);
    params.CreateParam(ftUnknown, "Float")->SetAsFloat(1.5);
    params.CreateParam(ftUnknown, "Money")->SetAsCurrency(2.25);
    params.CreateParam(ftUnknown, "Exact")->SetAsBCD(Currency::FromRaw(123456));
    params.CreateParam(ftUnknown, "Day")->SetAsDate(day);
    params.CreateParam(ftUnknown, "Time")->SetAsTime(time);
    params.CreateParam(ftUnknown, "Stamp")->SetAsDateTime(day + time);
    params.CreateParam(ftUnknown, "Large")->SetAsLargeInt(-5000000000LL);
    params.CreateParam(ftUnknown, "Text")->SetAsString("O'Neil");
    params.CreateParam(ftUnknown, "Memo")->SetAsMemo("two\r\nlines");
    params.CreateParam(ftUnknown, "Bytes")->SetAsBlob(std::string("\x00\x01\xff", 3));
    params.CreateParam(ftGraphic, "Picture")->SetAsVariant(Variant(std::string("GIF\x00x", 5)));
    params.CreateParam(ftInteger, "Null");
    params.CreateParam(ftString, "Unbound");
    params.CreateParam(ftUnknown, "Marker");
    TDataWriter writer;
    writer.Params(params);

    TVANTORParams back;
    back.CreateParam(ftInteger, "Replaced")->SetAsInteger(1);
    back.ReadBinaryData(writer.Stream());
    ASSERT_EQ(back.Count(), params.Count());
    for (int i = 0; i < params.Count(); ++i) {
        const TVANTORParam& was = *params.Item(i);
        const TVANTORParam& is = *back.Item(i);
        SCOPED_TRACE(was.Name());
        EXPECT_EQ(is.Name(), was.Name());
        EXPECT_EQ(is.DataType(), was.DataType());
        EXPECT_EQ(is.GetIsNull(), was.GetIsNull());
        EXPECT_EQ(is.Bound(), was.Bound());
        EXPECT_EQ(is.GetAsString(), was.GetAsString());
        EXPECT_TRUE(is.IsEqual(was));
    }
    EXPECT_EQ(back.ParamByName("Exact")->GetAsBCD(), Currency::FromRaw(123456));
    EXPECT_EQ(back.ParamByName("Bytes")->GetAsString(), std::string("\x00\x01\xff", 3));
    EXPECT_EQ(back.ParamByName("Picture")->GetAsString(), std::string("GIF\x00x", 5));
    EXPECT_EQ(back.ParamByName("Stamp")->GetAsDateTime(), day + time);
}

TEST(StoredParamData, TheLayoutByteForByte) {
    const Integer dayNumber = DateTimeToTimeStamp(EncodeDate(2024, 3, 14)).Date;
    TDataWriter writer;
    writer.Count(3)
        .Param("Id", ftInteger, Raw(42), false, true)
        .Param("Gone", ftDate, Raw(dayNumber), true, false)
        .Param("Name", ftString, std::string("Ann\0", 4), false, false);
    const std::string expected = std::string("\x03\x00\x00\x00", 4) + std::string("\x02\x00\x00\x00", 4) + "Id" +
                                 "\x03" + std::string("\x04\x00\x00\x00", 4) + Raw(42) + std::string("\x00\x01", 2) +
                                 std::string("\x04\x00\x00\x00", 4) + "Gone" + "\x09" +
                                 std::string("\x04\x00\x00\x00", 4) + Raw(dayNumber) + std::string("\x01\x00", 2) +
                                 std::string("\x04\x00\x00\x00", 4) + "Name" + "\x01" +
                                 std::string("\x04\x00\x00\x00", 4) + std::string("Ann\0", 4) +
                                 std::string("\x00\x00", 2);
    ASSERT_EQ(writer.Text(), expected);
    TVANTORParams params;
    params.ReadBinaryData(writer.Stream());
    ASSERT_EQ(params.Count(), 3);
    EXPECT_EQ(params[0]->GetAsInteger(), 42);
    EXPECT_TRUE(params[0]->Bound());
    EXPECT_EQ(params[1]->DataType(), ftDate);
    EXPECT_TRUE(params[1]->GetIsNull());
    EXPECT_FALSE(params[1]->Bound());
    EXPECT_EQ(params[2]->GetAsString(), "Ann");
    EXPECT_FALSE(params[2]->GetIsNull());
    EXPECT_FALSE(params[2]->Bound());
}

// The message of what reading the stream raised ("" when nothing).
std::string ReadFailure(TMemoryStream& stream) {
    TVANTORParams params;
    try {
        params.ReadBinaryData(stream);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

TEST(StoredParamData, StreamsThatCannotBeAreRefused) {
    TDataWriter whole;
    whole.Count(2).Param("A", ftInteger, Raw(1), false, true).Param("B", ftMemo, std::string("x\0", 2), false, true);
    const std::string bytes = whole.Text();
    // Cut anywhere.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        TMemoryStream cut;
        if (length) cut.WriteBuffer(bytes.data(), Int64(length));
        cut.SetPosition(0);
        EXPECT_EQ(ReadFailure(cut), "Stream read error") << length;
    }
    struct {
        const char* Why;
        std::string Bytes;
        const char* Failure;
    } cases[] = {
        {"negative count", Raw(-1), "Stream read error"},
        {"name longer than the stream", Raw(1) + Raw(0x7FFFFFFF) + "A", "Stream read error"},
        {"negative name length", Raw(1) + Raw(-4), "Stream read error"},
        {"value longer than the stream", Raw(1) + Raw(1) + "A" + "\x03" + Raw(1000) + Raw(5),
         "Stream read error"},
        {"integer of two bytes", Raw(1) + Raw(1) + "A" + "\x03" + Raw(2) + "xx" + std::string("\0\1", 2),
         "Invalid value for field 'A'"},
        {"bytes have no stored form", Raw(1) + Raw(1) + "B" + "\x0c" + Raw(1) + "x" + std::string("\0\1", 2),
         "Field 'B' is of an unsupported type"},
        {"type beyond the field types", Raw(1) + Raw(1) + "C" + "\xc8" + Raw(0) + std::string("\0\1", 2),
         "Field 'C' is of an unsupported type"},
    };
    for (const auto& c : cases) {
        TMemoryStream stream;
        stream.WriteBuffer(c.Bytes.data(), Int64(c.Bytes.size()));
        stream.SetPosition(0);
        EXPECT_EQ(ReadFailure(stream), c.Failure) << c.Why;
    }
}

} // namespace
