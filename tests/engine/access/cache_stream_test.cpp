// Table streams and cached updates through the components: a saved stream replaces what the stream held
// and loads into another table, progress is reported only to a listener, and cached changes reach the
// table exactly once when applied, never when cancelled, with each failing change answered through
// OnCachedUpdateError.

#include "access_support.h"
#include "engine/access/vantor_params.h"
#include "engine/storage/engine_errors.h"
#include "platform/rtl/streams.h"

using namespace access_test;

namespace {

class CachedUpdates : public TAccessTest {
protected:
    void SetUp() override {
        TAccessTest::SetUp();
        people = &OpenPeople();
        for (int i = 1; i <= 5; ++i)
            AddPerson(*people, i, "P" + std::to_string(i), i * 10);
    }

    // The table as another component reads it.
    std::vector<int> Stored() {
        TVANTORTable& other = NewTable("people");
        other.Open();
        std::vector<int> ids = IDs(other);
        other.Close();
        return ids;
    }

    // One of each change in the cache: 6 appended, 2 renamed, 4 deleted.
    void ChangeInCache() {
        AddPerson(*people, 6, "P6", 60);
        ASSERT_TRUE(people->Locate("ID", Variant(2), {}));
        people->Edit();
        people->FieldByName("Name")->SetAsString("renamed");
        people->Post();
        ASSERT_TRUE(people->Locate("ID", Variant(4), {}));
        people->Delete();
    }

    TVANTORTable* people = nullptr;
};

TEST_F(CachedUpdates, ChangesReachTheTableOnceWhenAppliedAndNeverWhenCancelled) {
    people->BeginCachedUpdates();
    ChangeInCache();
    EXPECT_EQ(IDs(*people), (std::vector<int>{1, 2, 3, 5, 6}));
    EXPECT_EQ(Stored(), (std::vector<int>{1, 2, 3, 4, 5})) << "nothing reaches the table before the apply";

    people->BeginCachedUpdates(); // a second begin keeps the copy and its changes
    EXPECT_EQ(IDs(*people), (std::vector<int>{1, 2, 3, 5, 6}));

    people->ApplyCachedUpdates();
    EXPECT_FALSE(people->CachingUpdates());
    EXPECT_EQ(IDs(*people), (std::vector<int>{1, 2, 3, 5, 6}));
    EXPECT_EQ(Stored(), (std::vector<int>{1, 2, 3, 5, 6}));
    ASSERT_TRUE(people->Locate("ID", Variant(2), {}));
    EXPECT_EQ(people->FieldByName("Name")->AsString(), "renamed");
    people->ApplyCachedUpdates(); // not caching: nothing applied twice
    EXPECT_EQ(people->RecordCount(), 5);

    people->BeginCachedUpdates();
    AddPerson(*people, 7, "P7", 70);
    ASSERT_TRUE(people->Locate("ID", Variant(1), {}));
    people->Delete();
    people->Edit();
    people->FieldByName("Name")->SetAsString("pending");
    people->CancelCachedUpdates(); // with an edit pending
    EXPECT_EQ(people->State(), dsBrowse);
    EXPECT_EQ(IDs(*people), (std::vector<int>{1, 2, 3, 5, 6}));
    EXPECT_EQ(Stored(), (std::vector<int>{1, 2, 3, 5, 6}));
    people->CancelCachedUpdates(); // not caching: nothing happens
    EXPECT_EQ(people->RecordCount(), 5);
}

TEST_F(CachedUpdates, TheCopyHoldsTheFilteredRecordsAndTheFilterComesBack) {
    people->SetFilterText("Amount > 20");
    people->SetFiltered(true);
    people->BeginCachedUpdates();
    EXPECT_EQ(IDs(*people), (std::vector<int>{3, 4, 5}));
    AddPerson(*people, 9, "low", 1); // the copy has no filter of its own
    EXPECT_EQ(IDs(*people), (std::vector<int>{3, 4, 5, 9}));
    people->ApplyCachedUpdates();
    EXPECT_TRUE(people->Filtered());
    EXPECT_EQ(IDs(*people), (std::vector<int>{3, 4, 5}));
    people->SetFiltered(false);
    EXPECT_EQ(IDs(*people), (std::vector<int>{1, 2, 3, 4, 5, 9}));
}

TEST_F(CachedUpdates, EachAnswerToAFailingChangeDoesWhatItSays) {
    // The cache's append of ID 6 meets the 6 that another component appended to the table meanwhile; the
    // rename of 1 applies.
    struct TCase {
        TUpdateAction Answer;
        const char* Outcome; // "raises", "aborts" or "applies"
        std::vector<int> Stored;
    } cases[] = {
        {uaFail, "raises", {1, 2, 3, 4, 5, 6}},
        {uaAbort, "aborts", {1, 2, 3, 4, 5, 6}},
        {uaSkip, "applies", {1, 2, 3, 4, 5, 6}},
        {uaApplied, "applies", {1, 2, 3, 4, 5, 6}},
        {uaRetry, "applies", {1, 2, 3, 4, 5, 6, 33}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Answer));
        people->BeginCachedUpdates();
        ASSERT_TRUE(people->Locate("ID", Variant(1), {}));
        people->Edit();
        people->FieldByName("Name")->SetAsString("first");
        people->Post();
        AddPerson(*people, 6, "twin", 0);
        TVANTORTable& other = NewTable("people");
        other.Open();
        AddPerson(other, 6, "other", 0);
        other.Close();
        int calls = 0;
        TUpdateType seenType = utDelete;
        AnsiString seenName;
        people->OnCachedUpdateError = [&](TObject* sender, TVANTORRecord& record, const std::exception& error,
                                          TUpdateType type, TUpdateAction& action) {
            EXPECT_EQ(sender, people);
            EXPECT_NE(dynamic_cast<const EVANTOREngineError*>(&error), nullptr);
            ++calls;
            seenType = type;
            seenName = record.GetFieldValue("Name").AsString();
            action = c.Answer;
            if (c.Answer == uaRetry) record.SetFieldValue("ID", Variant(33));
        };
        std::string outcome = "applies";
        try {
            people->ApplyCachedUpdates();
        } catch (const EAbort&) {
            outcome = "aborts";
        } catch (const EVANTOREngineError&) {
            outcome = "raises";
        }
        EXPECT_EQ(outcome, c.Outcome);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seenType, utInsert);
        EXPECT_EQ(seenName, "twin");
        EXPECT_FALSE(people->CachingUpdates()) << "caching ends in every case";
        EXPECT_EQ(Stored(), c.Stored);
        // Restore the table for the next case.
        people->OnCachedUpdateError = nullptr;
        for (int id : {6, 33})
            if (people->Locate("ID", Variant(id), {})) people->Delete();
        ASSERT_TRUE(people->Locate("ID", Variant(1), {}));
        people->Edit();
        people->FieldByName("Name")->SetAsString("P1");
        people->Post();
    }
}

TEST_F(CachedUpdates, WithoutAnErrorEventTheEngineErrorPropagates) {
    people->BeginCachedUpdates();
    AddPerson(*people, 6, "twin", 0);
    TVANTORTable& other = NewTable("people");
    other.Open();
    AddPerson(other, 6, "other", 0);
    other.Close();
    EXPECT_EQ(EngineCode([&] { people->ApplyCachedUpdates(); }), VANTOR_KEYVIOL);
    EXPECT_FALSE(people->CachingUpdates());
    ASSERT_TRUE(people->Locate("ID", Variant(6), {}));
    EXPECT_EQ(people->FieldByName("Name")->AsString(), "other");
}

TEST_F(CachedUpdates, SkipAndAppliedGiveTheEngineTheSameActionCode) {
    EXPECT_EQ(TVANTORDataSet::UpdateActionToByte(uaSkip), TVANTORDataSet::UpdateActionToByte(uaApplied));
    EXPECT_EQ(TVANTORDataSet::UpdateActionToByte(uaFail), 0);
    EXPECT_EQ(TVANTORDataSet::UpdateActionToByte(uaAbort), 1);
    EXPECT_EQ(TVANTORDataSet::UpdateActionToByte(uaRetry), 2);
    EXPECT_EQ(TVANTORDataSet::UpdateActionToByte(uaSkip), 3);
}

// A failed change becomes an update error: an engine error keeps its code, any other exception gives 0,
// and each carries the code of the error before it and the exception itself.
TEST_F(CachedUpdates, FailedChangesBecomeUpdateErrors) {
    AddPerson(*people, 6, "twin", 0);
    std::exception_ptr violation;
    try {
        AddPerson(*people, 6, "again", 0);
    } catch (...) {
        violation = std::current_exception();
        people->Cancel();
    }
    ASSERT_TRUE(violation);
    const EUpdateError first = people->PSGetUpdateException(violation, nullptr);
    EXPECT_EQ(first.ErrorCode(), VANTOR_KEYVIOL);
    EXPECT_EQ(first.PreviousError(), 0);
    EXPECT_EQ(first.Message(), ErrorText([&] { std::rethrow_exception(violation); }));
    EXPECT_TRUE(first.Context().empty());
    EXPECT_EQ(first.OriginalException(), violation);
    const EUpdateError second =
        people->PSGetUpdateException(std::make_exception_ptr(EConvertError("not a number")), &first);
    EXPECT_EQ(second.ErrorCode(), 0);
    EXPECT_EQ(second.PreviousError(), VANTOR_KEYVIOL);
    EXPECT_EQ(second.Message(), "not a number");
    EXPECT_STREQ(second.ClassName(), "EUpdateError");
    EXPECT_THROW(std::rethrow_exception(second.OriginalException()), EConvertError);
}

// ---------------------------------------------------------------------------------------------------
// Streams

class TableStreams : public TAccessTest {};

TEST_F(TableStreams, ASavedStreamReplacesTheOldContentAndLoadsIntoAnotherTable) {
    TVANTORTable& people = OpenPeople();
    for (int i = 1; i <= 4; ++i)
        AddPerson(people, i, "P" + std::to_string(i), i);
    TMemoryStream stream;
    std::vector<Byte> junk(100000, 0xEE);
    stream.WriteBuffer(junk.data(), Int64(junk.size()));
    int progressCalls = 0;
    people.SaveToStream(stream);
    const Int64 size = stream.Size();
    ASSERT_GT(size, 0);
    EXPECT_LT(size, 100000) << "the old bytes are gone, not overwritten in part";
    std::vector<Byte> bytes(std::size_t(size), 0);
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), size);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), Byte(0xEE)) < 100, true);

    // A closed table saves through a cursor of its own; the image is the same.
    people.Close();
    people.OnSaveToStreamProgress = [&](TObject*, Word) { ++progressCalls; };
    TMemoryStream closedImage;
    people.SaveToStream(closedImage);
    EXPECT_EQ(closedImage.Size(), size);
    EXPECT_GT(progressCalls, 0);

    CreateTable("copy", PeopleStructure());
    TVANTORTable& copy = NewTable("copy");
    copy.Open();
    AddPerson(copy, 9, "kept", 0);
    int loadCalls = 0;
    copy.OnLoadFromStreamProgress = [&](TObject*, Word) { ++loadCalls; };
    stream.SetPosition(size); // loading reads from the start whatever the position
    copy.LoadFromStream(stream);
    EXPECT_EQ(IDs(copy), (std::vector<int>{1, 2, 3, 4, 9}));
    EXPECT_GT(loadCalls, 0);
    ASSERT_TRUE(copy.Locate("ID", Variant(3), {}));
    EXPECT_EQ(copy.FieldByName("Name")->AsString(), "P3");

    // A parameter carries a table's records as a BLOB of the same form.
    TVANTORParams params;
    TVANTORParam& records = *params.CreateParam(ftUnknown, "records");
    records.Assign(people);
    EXPECT_EQ(records.DataType(), ftBlob);
    EXPECT_EQ(Int64(records.GetAsString().size()), size);
    copy.Close();
    copy.EmptyTable();
    copy.Open();
    records.AssignTo(copy);
    EXPECT_EQ(IDs(copy), (std::vector<int>{1, 2, 3, 4}));
}

} // namespace
