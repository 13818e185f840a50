// BLOB fields read and written as streams on memo and graphic fields: the stream's modes and states,
// values of a megabyte, positions, a cancelled edit, and the record object of an engine event.

#include <memory>

#include "access_support.h"
#include "engine/access/vantor_blob_stream.h"
#include "engine/storage/engine_errors.h"

using namespace access_test;

namespace {

// Each test builds its own table through OpenNotes, fills a field through a stream or a setter,
// and reads the result back through a second stream or the field. Writing needs the table in an
// edit or insert first, and the stream must be destroyed before Post or Cancel, so streams live in
// inner blocks or as temporaries that end with their statement. Destroying a stream posts nothing:
// the written value stays part of the pending edit until Post keeps it or Cancel drops it.
class BlobStreams : public TAccessTest {
protected:
    TVANTORTable& OpenNotes() {
        TVANTORTable& table = NewTable("notes");
        table.FieldDefs().Add("ID", ftInteger);
        table.FieldDefs().Add("Notes", ftMemo);
        table.FieldDefs().Add("Picture", ftGraphic);
        table.IndexDefs().Add("", "ID", {ixPrimary, ixUnique});
        table.CreateTable();
        table.Open();
        return table;
    }

    // Reads from the stream's current position, not from its start, until Read returns nothing
    // more; callers that have written or read before seek to 0 first.
    static AnsiString ReadAll(TStream& stream, Int64 chunk = 4096) {
        AnsiString bytes;
        std::vector<char> buffer(static_cast<std::size_t>(chunk));
        for (Int64 n; (n = stream.Read(buffer.data(), chunk)) > 0;)
            bytes.append(buffer.data(), std::size_t(n));
        return bytes;
    }

    // The caller owns the stream. A refused mode raises here, before any stream exists.
    static std::unique_ptr<TStream> Stream(TVANTORTable& table, const char* field, TBlobStreamMode mode) {
        return std::unique_ptr<TStream>(table.CreateBlobStream(table.FieldByName(field), mode));
    }
};

TEST_F(BlobStreams, WritingAMegabyteThroughAStreamAndReadingItBack) {
    TVANTORTable& table = OpenNotes();
    AnsiString big(1 << 20, '\0');
    // i * 7 alone repeats every 256 bytes, which would make all 4096-byte blocks equal. Adding i /
    // 4096 shifts each of the 256 blocks by its own amount, so a block stored in the wrong place
    // shows up.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 4096);
    for (const char* field : {"Notes", "Picture"}) {
        table.Append();
        // The first letter gives the key, 78 for Notes and 80 for Picture, and the read loop below
        // finds the records by the same letters.
        table.FieldByName("ID")->SetAsInteger(field[0]);
        {
            auto stream = Stream(table, field, bmWrite);
            // In pieces, as a picture writer would.
            for (std::size_t at = 0; at < big.size(); at += 100000)
                stream->WriteBuffer(big.data() + at, Int64(std::min<std::size_t>(100000, big.size() - at)));
            EXPECT_EQ(stream->Size(), Int64(big.size()));
        }
        EXPECT_EQ(table.State(), dsInsert);
        EXPECT_TRUE(static_cast<TBlobField*>(table.FieldByName(field))->Modified());
        table.Post();
    }
    table.Close();
    table.Open();
    for (const char* field : {"Notes", "Picture"}) {
        table.FindKey({Variant(int(field[0]))});
        auto stream = Stream(table, field, bmRead);
        EXPECT_EQ(stream->Size(), Int64(big.size())) << field;
        // Pieces of 3000 do not divide the megabyte: 349 full reads, then one of 1576. EXPECT_TRUE
        // keeps a mismatch from printing both values.
        EXPECT_TRUE(ReadAll(*stream, 3000) == big) << field;
    }
}

TEST_F(BlobStreams, ModesStatesAndPositions) {
    TVANTORTable& table = OpenNotes();
    table.Append();
    table.FieldByName("ID")->SetAsInteger(1);
    table.FieldByName("Notes")->SetAsString("01234567890123456789");
    table.Post();

    EXPECT_EQ(ErrorText([&] { Stream(table, "Notes", bmWrite); }), "Table is not in edit or insert mode");
    EXPECT_EQ(ErrorText([&] { Stream(table, "Notes", bmReadWrite); }), "Table is not in edit or insert mode");
    {
        auto stream = Stream(table, "Notes", bmRead);
        // 20 characters less 5 is 15, so the read of 8 below gets only 5, and the zeroed buffer
        // ends the text.
        EXPECT_EQ(stream->Seek(-5, soEnd), 15);
        char tail[8] = {};
        EXPECT_EQ(stream->Read(tail, 8), 5);
        EXPECT_STREQ(tail, "56789");
        // A position before the start is refused; the position stays.
        EXPECT_EQ(EngineCode([&] { stream->Seek(-21, soEnd); }), VANTOR_INVALIDBLOBOFFSET);
        EXPECT_EQ(EngineCode([&] { stream->Seek(-1, soBeginning); }), VANTOR_INVALIDBLOBOFFSET);
        EXPECT_EQ(stream->Position(), 20);
        EXPECT_EQ(stream->Seek(-3, soCurrent), 17);
    }

    table.Edit();
    {
        auto stream = Stream(table, "Notes", bmReadWrite);
        stream->Seek(10, soBeginning);
        stream->WriteBuffer("ab", 2);
        // The text is now 0123456789ab23456789; 14 cuts it after "23", and growing to 16 adds two
        // zero bytes, not the old characters.
        stream->SetSize(14);
        EXPECT_EQ(stream->Size(), 14);
        stream->SetSize(16);
        stream->Seek(0, soBeginning);
        EXPECT_EQ(ReadAll(*stream), AnsiString("0123456789ab23\0\0", 16));
        stream->Seek(4, soBeginning);
        // Cuts the value at the current position, leaving four characters.
        static_cast<TVANTORBlobStream&>(*stream).Truncate();
    }
    // A second stream in the same edit sees what the first one wrote.
    EXPECT_EQ(ReadAll(*Stream(table, "Notes", bmRead)), "0123");
    table.Cancel();
    EXPECT_EQ(table.FieldByName("Notes")->AsString(), "01234567890123456789") << "the cancel drops the change";

    table.Edit();
    // bmWrite starts from an empty value, so three bytes replace all twenty; bmReadWrite above
    // kept the old content.
    Stream(table, "Notes", bmWrite)->WriteBuffer("new", 3);
    table.Post();
    EXPECT_EQ(table.FieldByName("Notes")->AsString(), "new");
    table.Refresh();
    EXPECT_EQ(ReadAll(*Stream(table, "Notes", bmRead)), "new");
}

TEST_F(BlobStreams, FieldChangesAreAnnouncedOnlyAfterWriting) {
    TVANTORTable& table = OpenNotes();
    TDataSource source;
    source.SetDataSet(&table);
    std::vector<TField*> changed;
    source.OnDataChange = [&](TDataSource*, TField* field) {
        if (field) changed.push_back(field);
    };
    table.Append();
    table.FieldByName("ID")->SetAsInteger(1);
    // Drops the announcement that setting ID made.
    changed.clear();
    Stream(table, "Notes", bmReadWrite).reset();
    EXPECT_TRUE(changed.empty()) << "a stream that wrote nothing announces nothing";
    Stream(table, "Notes", bmReadWrite)->WriteBuffer("x", 1);
    EXPECT_EQ(changed, std::vector<TField*>{table.FieldByName("Notes")});
    // The table is still inserting, so the refusal below comes from the field alone.
    table.FieldByName("Notes")->SetReadOnly(true);
    EXPECT_EQ(ErrorText([&] { Stream(table, "Notes", bmWrite); }), "Field 'Notes' cannot be modified");
    EXPECT_NO_THROW(Stream(table, "Notes", bmRead));
}

TEST_F(BlobStreams, ARecordObjectThatIsNotEditingOnlyReads) {
    TVANTORTable& table = OpenNotes();
    table.Append();
    table.FieldByName("ID")->SetAsInteger(1);
    table.FieldByName("Notes")->SetAsString("kept");
    table.Post();
    std::vector<Byte> record(std::size_t(table.Handle()->RecordSize()));
    ASSERT_EQ(table.Handle()->GetCurrentRecord(record.data()), 0);
    TVANTORRecord wrapper;
    // The same buffer serves as new and old record. No updateable trigger is started, so the
    // object stays in browse state, where bmReadWrite opens without an error and Write returns 0.
    wrapper.Initialize(table.Handle(), 1, record.data(), record.data(), false);
    TField* notes = wrapper.FieldByName("Notes");
    {
        std::unique_ptr<TStream> stream(wrapper.CreateBlobStream(notes, bmReadWrite));
        EXPECT_EQ(stream->Write("zz", 2), 0);
        stream->Seek(0, soBeginning);
        EXPECT_EQ(ReadAll(*stream), "kept") << "the value was opened for reading only";
    }
    EXPECT_EQ(table.Handle()->OpenBlobCount(), 0) << "the stream let its value go";
}

} // namespace
