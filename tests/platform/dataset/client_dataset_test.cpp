/*
 * Checks the in-memory client dataset from outside, through its public calls: indexes, filters,
 * ranges, searches, master-detail links, the change log, bookmarks, blobs and XML packets.
 * ClientDataSetTest builds five fixed records whose nulls and mixed letter case the expected id
 * lists depend on, and Ids walks a dataset to turn its current view into such a list. PacketTest
 * adds a temporary directory for tests that go through files. Further datasets are created with
 * the fixture's owner component, so they share its lifetime.
 */
#include "platform/dataset/client_dataset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "dataset_fixture.h"
#include "platform/rtl/format_settings.h"

namespace {

// The raw cds pointer is created with owner as its owner, which destroys it along with any other
// dataset or source a test makes the same way.
class ClientDataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        FormatSettings() = TFormatSettings::EnglishGB();
        owner = std::make_unique<TComponent>();
        cds = new TClientDataSet(owner.get());
        cds->SetName("Lessons");
        cds->FieldDefs().Add("ID", ftInteger, 0, true);
        cds->FieldDefs().Add("Pupil", ftString, 20);
        cds->FieldDefs().Add("Status", ftSmallint);
        cds->FieldDefs().Add("Date", ftDate);
        cds->FieldDefs().Add("Fee", ftCurrency);
        cds->CreateDataSet();
        // The gaps are deliberate: record 3 has no fee, record 4 has a fee of zero, and record 5
        // has neither pupil nor date. Changing a value here shifts the expected lists in many
        // tests.
        Add(1, "Smith", 1, DateOf(2011, 3, 1), 25.0);
        Add(2, "jones", 0, DateOf(2011, 2, 28), 30.0);
        Add(3, "Smithers", 1, DateOf(2011, 3, 31), Variant::Null());
        Add(4, "Adams", 2, DateOf(2011, 4, 1), 0.0);
        Add(5, Variant::Null(), 1, Variant::Null(), 12.5);
        cds->First();
    }

    // A date arrives as a plain number and is turned into a date-time variant, so the field
    // receives it as a date; a null is passed on untouched.
    void Add(int id, const Variant& pupil, int status, const Variant& date, const Variant& fee) {
        cds->AppendRecord(
            {id, pupil, status, date.IsNull() ? date : Variant::FromDateTime(date.AsDouble()), fee});
    }

    // Walks in the order of the active index and within the active filter and range. It leaves the
    // dataset at Eof, so a test that needs a certain current record has to move again afterwards.
    std::vector<int> Ids(TDataSet* ds = nullptr) {
        if (!ds) ds = cds;
        std::vector<int> ids;
        ds->First();
        while (!ds->Eof()) {
            ids.push_back(ds->FieldByName("ID")->AsInteger());
            ds->Next();
        }
        return ids;
    }

    std::unique_ptr<TComponent> owner;
    TClientDataSet* cds = nullptr;
};

TEST_F(ClientDataSetTest, CreatedDatasetHoldsAppendedRecords) {
    EXPECT_EQ(cds->RecordCount(), 5);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
    cds->Last();
    EXPECT_EQ(cds->RecNo(), 5);
    EXPECT_TRUE(cds->FieldByName("Pupil")->IsNull());
    cds->SetRecNo(2);
    EXPECT_EQ(cds->FieldByName("Pupil")->AsString(), "jones");
    // A failed open keeps the records; closing an open dataset discards them.
    AnsiString xml = cds->XMLData();
    auto* other = new TClientDataSet(owner.get());
    // An unknown index makes the open fail after the packet has been read. With the name cleared,
    // a plain Open then finds the five records still there.
    other->SetIndexName("Nope");
    EXPECT_THROW(other->SetXMLData(xml), EDatabaseError);
    EXPECT_FALSE(other->Active());
    other->SetIndexName("");
    other->Open();
    EXPECT_EQ(other->RecordCount(), 5);
    cds->Close();
    EXPECT_EQ(ErrorOf([&] { cds->Open(); }), "Lessons: Missing data provider or data packet");
}

TEST_F(ClientDataSetTest, IndexesSortAndKeepOrderOnChanges) {
    cds->SetIndexFieldNames("Pupil");
    EXPECT_EQ(Ids(), (std::vector<int>{5, 4, 2, 1, 3})); // null first, letters without case
    cds->SetIndexFieldNames("Status;Fee");
    // Status 0 holds record 2. Within status 1 the fee decides: null for 3, then 12.5 for 5 and 25
    // for 1. Record 4 with status 2 ends the list.
    EXPECT_EQ(Ids(), (std::vector<int>{2, 3, 5, 1, 4}));
    cds->IndexDefs().Add("ByDateDesc", "Date", {ixDescending});
    cds->SetIndexName("ByDateDesc");
    EXPECT_EQ(cds->IndexFieldNames(), "");
    // Descending order also reverses the place of nulls, so record 5 without a date comes last
    // here instead of first.
    EXPECT_EQ(Ids(), (std::vector<int>{4, 3, 1, 2, 5}));
    // A record moved by an edit takes its new place and stays current.
    cds->First();
    cds->Edit();
    // Record 4 led the descending list. With a date in 2000 it falls behind 3, 1 and 2 but stays
    // ahead of the null date of 5, hence record number 4.
    cds->FieldByName("Date")->SetAsDateTime(DateOf(2000, 1, 1));
    cds->Post();
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 4);
    EXPECT_EQ(cds->RecNo(), 4);
    EXPECT_EQ(ErrorOf([&] { cds->SetIndexName("Nope"); }), "Lessons: Index 'Nope' not found");
    EXPECT_EQ(cds->IndexName(), "ByDateDesc"); // the failed switch changes nothing
    EXPECT_TRUE(cds->FieldByName("Date")->IsIndexField());
    EXPECT_FALSE(cds->FieldByName("Fee")->IsIndexField());
}

// The expected ids show the rules for null: comparing with =NULL finds it, while NOT LIKE '%s'
// leaves out record 5, so only Smith remains. The date 01/03/2011 is read day first under the
// British settings, which is why record 2 of 28 February matches; read as 3 January it would match
// nothing.
TEST_F(ClientDataSetTest, FilterTexts) {
    struct Case {
        const char* filter;
        TFilterOptions options;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"Status=1 AND Pupil='Smith'", {}, {1}},
        {"Date>='2011-03-01' and Date<='2011-03-31'", {}, {1, 3}},
        {"Pupil is not null", {}, {1, 2, 3, 4}},
        {"Pupil IS NULL", {}, {5}},
        {"(Fee=NULL or Fee=0)", {}, {3, 4}},
        {"Pupil LIKE 'Smi%'", {}, {1, 3}},
        {"Pupil NOT LIKE '%s'", {}, {1}},
        {"Pupil like '_ones'", {}, {2}},
        {"NOT (Status=1)", {}, {2, 4}},
        {"Pupil='smith'", {}, {}},
        {"Pupil='smith'", {foCaseInsensitive}, {1}},
        {"Pupil='Smith*'", {}, {1, 3}},
        {"Pupil='Smith*'", {foNoPartialCompare}, {}},
        {"Status IN (0, 2)", {}, {2, 4}},
        {"Fee * 2 > 40", {}, {2, 1}},
        {"[Fee] < 20 OR Status <> 1", {}, {2, 4, 5}},
        {"Status = '2'", {}, {4}},
        {"Date < '01/03/2011'", {}, {2}},
    };
    for (const Case& c : cases) {
        // Switched off first, so that the new options and text are not combined with the previous
        // case's. Turning the filter on again is what applies them.
        cds->SetFiltered(false);
        cds->SetFilterOptions(c.options);
        cds->SetFilter(c.filter);
        cds->SetFiltered(true);
        std::vector<int> ids = Ids();
        std::vector<int> want = c.ids;
        // Both lists are sorted because the cases test which records pass, not their order.
        std::sort(ids.begin(), ids.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(ids, want) << c.filter;
        EXPECT_EQ(cds->RecordCount(), static_cast<int>(want.size())) << c.filter;
    }
}

TEST_F(ClientDataSetTest, FaultyFilterIsRefusedAndTheOldOneStays) {
    cds->SetFilter("Status=1");
    cds->SetFiltered(true);
    const char* faulty[] = {
        "Status='abc'", "Missing=1", "Status=", "Status=1 AND", "Pupil='open", "(Status=1"};
    // The filter is on, so each text is checked as soon as it is set. The exception must come
    // before the old text is replaced, or the rows and the Filter property would disagree.
    for (const char* f : faulty) {
        EXPECT_THROW(cds->SetFilter(f), EDatabaseError) << f;
        EXPECT_EQ(cds->Filter(), "Status=1");
    }
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 5}));
    // An unfiltered dataset only stores the text; switching Filtered on checks it.
    cds->SetFiltered(false);
    cds->SetFilter("Nope=1");
    EXPECT_THROW(cds->SetFiltered(true), EDatabaseError);
    EXPECT_FALSE(cds->Filtered());
}

// A record must pass both the text and the callback: the text keeps 1, 3 and 5, and the callback
// drops 3 for its null fee. The Find calls apply the same two conditions while Filtered is off,
// and they leave it off.
TEST_F(ClientDataSetTest, FilterTextAndCallbackTogetherAndFind) {
    cds->SetFilter("Status=1");
    cds->SetOnFilterRecord([](TDataSet* d, bool& accept) { accept = !d->FieldByName("Fee")->IsNull(); });
    cds->SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 5}));
    cds->SetFiltered(false);
    EXPECT_EQ(cds->RecordCount(), 5);
    ASSERT_TRUE(cds->FindFirst());
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 1);
    ASSERT_TRUE(cds->FindNext());
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 5);
    // A search that finds nothing stays on record 5, so the FindPrior that follows starts there
    // and reaches 1.
    EXPECT_FALSE(cds->FindNext());
    ASSERT_TRUE(cds->FindPrior());
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 1);
    EXPECT_FALSE(cds->Filtered());
}

// Range values may cover only the leading index fields. A bound of {1} takes in each record of
// status 1, including the null pupil of 5; starting at {1, "Smith"} cuts that one off. An empty
// lower bound leaves the start open, so {} to {0} gives record 2.
TEST_F(ClientDataSetTest, RangesOnTheActiveIndex) {
    EXPECT_THROW(cds->SetRange({1}, {1}), EDatabaseError); // no index
    cds->SetIndexFieldNames("Status;Pupil");
    cds->SetRange({1}, {1});
    EXPECT_EQ(Ids(), (std::vector<int>{5, 1, 3}));
    cds->SetRange({1, "Smith"}, {2});
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 4}));
    cds->SetRange({}, {0});
    EXPECT_EQ(Ids(), (std::vector<int>{2}));
    cds->CancelRange();
    EXPECT_EQ(cds->RecordCount(), 5);
}

// A failed Locate and a Lookup both leave the current record alone, which is why ID is read again
// after each. The partial key "Smith" would also fit Smithers, but under the Pupil index Smith
// comes first.
TEST_F(ClientDataSetTest, LocateAndLookupHonourOptions) {
    cds->SetIndexFieldNames("Pupil");
    EXPECT_TRUE(cds->Locate("Pupil", "SMITHERS", {loCaseInsensitive}));
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 3);
    EXPECT_TRUE(cds->Locate("Pupil;Status", VarArrayOf({"Smith", 1}), {loPartialKey}));
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 1);
    EXPECT_FALSE(cds->Locate("Pupil", "Zed", {}));
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 1);
    EXPECT_EQ(cds->Lookup("ID", 2, "Pupil").AsString(), "jones");
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 1);
}

TEST_F(ClientDataSetTest, MasterDetailFollowsTheMasterAtOnce) {
    auto* pupils = new TClientDataSet(owner.get());
    pupils->FieldDefs().Add("Name", ftString, 20);
    pupils->CreateDataSet();
    pupils->AppendRecord({"Adams"});
    pupils->AppendRecord({"Smith"});
    pupils->AppendRecord({"Nobody"});
    pupils->First();
    auto* src = new TDataSource(owner.get());
    src->SetDataSet(pupils);
    // The master field Name is matched with the first index field, Pupil; Date only orders the
    // details within one pupil. Without this index the link would have no detail field to match.
    cds->SetIndexFieldNames("Pupil;Date");
    cds->SetMasterFields("Name");
    cds->SetMasterSource(src);
    EXPECT_EQ(Ids(), (std::vector<int>{4}));
    pupils->Next();
    // Smith yields record 1 alone: the link compares whole values, so Smithers does not follow.
    EXPECT_EQ(Ids(), (std::vector<int>{1}));
    pupils->Next();
    EXPECT_TRUE(cds->IsEmpty());
    // New detail records take the master's key.
    cds->Append();
    EXPECT_EQ(cds->FieldByName("Pupil")->AsString(), "Nobody");
    cds->FieldByName("ID")->SetAsInteger(6);
    cds->Post();
    EXPECT_EQ(Ids(), (std::vector<int>{6}));
    std::vector<TField*> masters, details;
    cds->GetDetailLinkFields(masters, details);
    ASSERT_EQ(masters.size(), 1u);
    // The two lists run in parallel: the master field at a position belongs to the detail field at
    // the same position.
    EXPECT_EQ(masters[0], pupils->FieldByName("Name"));
    EXPECT_EQ(details[0], cds->FieldByName("Pupil"));
    std::vector<TDataSet*> detailSets;
    pupils->GetDetailDataSets(detailSets);
    EXPECT_EQ(detailSets, (std::vector<TDataSet*>{cds}));
    // Links that would make a circle are refused.
    auto* detailSrc = new TDataSource(owner.get());
    detailSrc->SetDataSet(cds);
    EXPECT_EQ(ErrorOf([&] { pupils->SetMasterSource(detailSrc); }), "Circular data links are not allowed");
    // This source already feeds cds as its master, so pointing it at cds would make the dataset
    // its own master. The case above closes the circle through a second source instead.
    EXPECT_EQ(ErrorOf([&] { src->SetDataSet(cds); }), "Circular data links are not allowed");
    // Closing the master shows every detail record again.
    pupils->Close();
    EXPECT_EQ(cds->RecordCount(), 6);
}

TEST_F(ClientDataSetTest, ChangeLogMergeAndCancel) {
    // The fixture's own records were appended, and so are logged as insertions. Merging first
    // gives an empty log, so the count of 3 below is exactly one edit, one delete and one append.
    cds->MergeChangeLog();
    EXPECT_EQ(cds->ChangeCount(), 0);
    cds->First();
    cds->Edit();
    cds->FieldByName("Pupil")->SetAsString("Smyth");
    cds->Post();
    EXPECT_EQ(cds->UpdateStatus(), usModified);
    cds->Next();
    cds->Delete();
    cds->AppendRecord({9, "New", 0, Variant::Null(), 1.0});
    EXPECT_EQ(cds->UpdateStatus(), usInserted);
    EXPECT_EQ(cds->ChangeCount(), 3);
    cds->CancelUpdates();
    EXPECT_EQ(cds->ChangeCount(), 0);
    std::vector<int> ids = Ids();
    // Sorted because only the return of record 2 and the removal of record 9 matter here, not the
    // place where the restored record ends up.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
    ASSERT_TRUE(cds->Locate("ID", 1, {}));
    EXPECT_EQ(cds->FieldByName("Pupil")->AsString(), "Smith");
    cds->Edit();
    cds->FieldByName("Pupil")->SetAsString("Smyth");
    cds->Post();
    cds->MergeChangeLog();
    EXPECT_EQ(cds->UpdateStatus(), usUnmodified);
    // After the merge there is nothing left to cancel, so the new name stays. The same edit before
    // the merge was undone by CancelUpdates.
    cds->CancelUpdates();
    EXPECT_EQ(cds->FieldByName("Pupil")->AsString(), "Smyth");
}

TEST_F(ClientDataSetTest, ReadOnlyUniqueKeysAndAutoIncrement) {
    // The index is only defined, not selected as the active one, and still guards its key: ID 3 is
    // taken, so Post fails and the insert has to be cancelled before going on.
    cds->IndexDefs().Add("PK", "ID", {ixPrimary, ixUnique});
    cds->Append();
    cds->FieldByName("ID")->SetAsInteger(3);
    EXPECT_EQ(ErrorOf([&] { cds->Post(); }), "Lessons: Key violation");
    cds->Cancel();
    cds->SetReadOnly(true);
    EXPECT_FALSE(cds->CanModify());
    EXPECT_THROW(cds->Edit(), EDatabaseError);
    EXPECT_FALSE(cds->FieldByName("Pupil")->CanModify());

    auto* jobs = new TClientDataSet(owner.get());
    jobs->FieldDefs().Add("No", ftAutoInc);
    jobs->FieldDefs().Add("Name", ftString, 10);
    jobs->CreateDataSet();
    // An empty Variant, unlike a null, means no value is given, which leaves the number to the
    // dataset: the two rows get 1 and 2.
    jobs->AppendRecord({Variant(), "a"});
    jobs->AppendRecord({Variant(), "b"});
    EXPECT_EQ(jobs->FieldByName("No")->AsInteger(), 2);
}

// Under the Pupil index the first record is 5, with its null name. Deleting it and adding Aaron
// changes the positions around record 3, so a bookmark that stored a position would now lead
// elsewhere.
TEST_F(ClientDataSetTest, BookmarksSurviveChangesElsewhereUnderAnIndex) {
    cds->SetIndexFieldNames("Pupil");
    ASSERT_TRUE(cds->Locate("ID", 3, {}));
    TBookmark b = cds->GetBookmark();
    cds->First();
    cds->Delete();
    cds->AppendRecord({7, "Aaron", 1, Variant::Null(), 1.0});
    cds->Last();
    cds->GotoBookmark(b);
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 3);
    EXPECT_TRUE(cds->BookmarkValid(b));
    // GotoBookmark has just made record 3 current, so this deletes the bookmarked record itself;
    // after that the bookmark is invalid and going to it raises.
    cds->Delete();
    EXPECT_FALSE(cds->BookmarkValid(b));
    EXPECT_THROW(cds->GotoBookmark(b), EDatabaseError);
}

TEST_F(ClientDataSetTest, CalculatedAndLookupFieldsOverClientDatasets) {
    auto* statuses = new TClientDataSet(owner.get());
    statuses->FieldDefs().Add("Code", ftSmallint);
    statuses->FieldDefs().Add("Text", ftString, 10);
    statuses->CreateDataSet();
    statuses->AppendRecord({0, "booked"});
    statuses->AppendRecord({1, "taught"});

    auto* c = new TClientDataSet(owner.get());
    c->FieldDefs().Add("ID", ftInteger);
    c->FieldDefs().Add("Status", ftSmallint);
    // The data fields are created by hand from the definitions, so that the lookup and calculated
    // fields can be added beside them before the dataset is created.
    c->FieldDefs().Update();
    for (int i = 0; i < c->FieldDefs().Count(); ++i)
        c->FieldDefs()[i]->CreateField(c);
    auto* text = new TStringField(c);
    text->SetFieldName("StatusText");
    text->SetSize(10);
    text->SetFieldKind(fkLookup);
    text->SetLookupDataSet(statuses);
    text->SetKeyFields("Status");
    text->SetLookupKeyFields("Code");
    text->SetLookupResultField("Text");
    text->SetDataSet(c);
    auto* twice = new TIntegerField(c);
    twice->SetFieldName("Twice");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(c);
    c->OnCalcFields = [](TDataSet* d) {
        d->FieldByName("Twice")->SetAsInteger(d->FieldByName("ID")->AsInteger() * 2);
    };
    c->CreateDataSet();
    c->AppendRecord({1, 1});
    c->AppendRecord({2, 0});
    // No row of statuses has the code 7, so the lookup yields an empty text, seen as "/6" below,
    // and raises nothing.
    c->AppendRecord({3, 7});
    c->First();
    std::vector<std::string> seen;
    while (!c->Eof()) {
        seen.push_back(c->FieldByName("StatusText")->AsString() + "/" + c->FieldByName("Twice")->AsString());
        c->Next();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"taught/2", "booked/4", "/6"}));
    // Calculated fields can be filtered on.
    c->SetFilter("Twice > 2");
    c->SetFiltered(true);
    EXPECT_EQ(c->RecordCount(), 2);
}

TEST_F(ClientDataSetTest, BlobFieldsEditAndCancel) {
    auto* notes = new TClientDataSet(owner.get());
    notes->FieldDefs().Add("ID", ftInteger);
    notes->FieldDefs().Add("Memo", ftMemo);
    notes->CreateDataSet();
    notes->Append();
    notes->FieldByName("ID")->SetAsInteger(1);
    auto* memo = dynamic_cast<TMemoField*>(notes->FieldByName("Memo"));
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->IsNull());
    memo->SetAsString("first line\r\nsecond");
    EXPECT_EQ(memo->AsString(), "first line\r\nsecond");
    EXPECT_TRUE(memo->Modified());
    notes->Post();
    // Posting and cancelling end the field's pending change.
    EXPECT_FALSE(memo->Modified());
    EXPECT_EQ(memo->AsString(), "first line\r\nsecond");
    // Letter case tells the two states apart: capitals for a memo with content, "(Memo)" for a
    // null one, as checked further down.
    EXPECT_EQ(memo->DisplayText(), "(MEMO)");
    notes->Edit();
    memo->SetAsString("changed");
    EXPECT_EQ(memo->OldValue().AsString(), "first line\r\nsecond");
    EXPECT_TRUE(memo->Modified());
    notes->Cancel();
    EXPECT_FALSE(memo->Modified());
    EXPECT_EQ(memo->AsString(), "first line\r\nsecond");
    notes->Edit();
    memo->Clear();
    notes->Post();
    EXPECT_TRUE(memo->IsNull());
    EXPECT_EQ(memo->DisplayText(), "(Memo)");
    // Streams over the field: reading sees the content, a write stream replaces it when freed.
    notes->Edit();
    {
        // The inner block frees the stream before the read stream is opened. The field gets the
        // new content on that release, so reading while the writer still lived would miss "abc".
        std::unique_ptr<TStream> w(notes->CreateBlobStream(memo, bmWrite));
        w->WriteBuffer("abc", 3);
    }
    std::unique_ptr<TStream> r(notes->CreateBlobStream(memo, bmRead));
    // One byte more than is read, and zeroed, so that the text is terminated for the string
    // comparison.
    char buf[4] = {0};
    EXPECT_EQ(r->Read(buf, 3), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_THROW(r->Write("x", 1), EStreamError);
    notes->Post();
    EXPECT_EQ(memo->AsString(), "abc");
    TStringStream out;
    memo->SaveToStream(out);
    EXPECT_EQ(out.DataString(), "abc");
    notes->Cancel();
    // The dataset is browsing after the Post, and a write stream needs an edit or insert. The
    // unique_ptr would free the stream if the call wrongly returned one.
    EXPECT_THROW(std::unique_ptr<TStream>(notes->CreateBlobStream(memo, bmWrite)),
                 EDatabaseError); // browsing
}

class PacketTest : public ClientDataSetTest {
protected:
    void SetUp() override {
        ClientDataSetTest::SetUp();
        // Must be a writable array, because mkdtemp replaces the trailing X characters in place;
        // the returned path is then copied into dir before the array goes out of scope.
        char tmpl[] = "/tmp/tarvelix-cds-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Binary mode keeps the bytes as given, line ends and non-ASCII characters included. The
    // temporary stream closes at the end of its statement, so the file is complete when the path
    // is returned.
    std::string WriteFile(const std::string& name, const std::string& text) {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::string dir;
};

// Saves three rows over the listed field types to a file, loads them into a second dataset and
// compares definitions and values. The rows follow the order of defs, so a type added there needs
// a value at the same place in each row.
TEST_F(PacketTest, RoundTripOfEveryFieldType) {
    auto* all = new TClientDataSet(owner.get());
    struct Def {
        const char* name;
        TFieldType type;
        int size;
    };
    const Def defs[] = {
        {"S", ftString, 12},   {"FC", ftFixedChar, 4}, {"WS", ftWideString, 6},  {"G", ftGuid, 38},
        {"I2", ftSmallint, 0}, {"I4", ftInteger, 0},   {"U2", ftWord, 0},        {"I8", ftLargeint, 0},
        {"AI", ftAutoInc, 0},  {"B", ftBoolean, 0},    {"F", ftFloat, 0},        {"C", ftCurrency, 0},
        {"BCD", ftBCD, 4},     {"D", ftDate, 0},       {"T", ftTime, 0},         {"DT", ftDateTime, 0},
        {"BY", ftBytes, 3},    {"VB", ftVarBytes, 5},  {"BL", ftBlob, 0},        {"M", ftMemo, 0},
        {"GR", ftGraphic, 0},  {"FM", ftFmtMemo, 0},   {"Odd Name", ftString, 5}};
    for (const Def& d : defs)
        all->FieldDefs().Add(d.name, d.type, d.size);
    all->FieldDefs()[0]->SetRequired(true);
    all->CreateDataSet();
    // Gives 04:05:06.789 as a fraction of a day: 14706 whole seconds plus 0.789, over 86400. The
    // milliseconds are there to show whether the file keeps them.
    TDateTime stamp = DateOf(2026, 12, 12) + (4 * 3600 + 5 * 60 + 6) / 86400.0 + 0.789 / 86400.0;
    // A full row with non-ASCII Windows-1252 text, a row of NULLs and empty texts, and a row with
    // characters that need escaping.
    all->AppendRecord({"Caf\xE9 \x80\x9C",
                       "ab",
                       "\xFC"
                       "ber",
                       "{12345678-1234-1234-1234-123456789012}",
                       static_cast<short>(-32768),
                       2147483647,
                       65535,
                       static_cast<long long>(-9000000000LL),
                       Variant(),
                       true,
                       1.0 / 3.0,
                       1234.56,
                       Variant(Currency::FromRaw(-12345678)),
                       Variant::FromDateTime(DateOf(1899, 12, 30)),
                       Variant::FromDateTime(stamp - DateOf(2026, 12, 12)),
                       Variant::FromDateTime(stamp),
                       "\x01\x00\xFF",
                       AnsiString("\x00\x01", 2),
                       AnsiString("\x00\xFF\x10 bin", 7),
                       "line1\r\nline2 \xE9",
                       AnsiString("\x89PNG", 4),
                       "{\\rtf}",
                       "odd"});
    std::vector<Variant> nulls(std::size(defs), Variant::Null());
    // The first field was made required above, so it gets an empty text instead of a null.
    nulls[0] = "";
    nulls[8] = Variant(); // the automatic number
    nulls[9] = false;
    all->AppendRecord(nulls);
    all->AppendRecord({"<&\"'>\t\r\n",
                       "",
                       "",
                       Variant::Null(),
                       0,
                       0,
                       0,
                       0LL,
                       Variant(),
                       Variant::Null(),
                       -0.0,
                       0.0,
                       Variant(Currency()),
                       Variant::Null(),
                       Variant::Null(),
                       Variant::Null(),
                       Variant::Null(),
                       Variant::Null(),
                       Variant::Null(),
                       "",
                       Variant::Null(),
                       Variant::Null(),
                       ""});
    std::string path = dir + "/all.xml";
    all->SaveToFile(path);

    auto* back = new TClientDataSet(owner.get());
    back->LoadFromFile(path);
    ASSERT_TRUE(back->Active());
    ASSERT_EQ(back->FieldDefs().Count(), all->FieldDefs().Count());
    for (int i = 0; i < all->FieldDefs().Count(); ++i) {
        EXPECT_EQ(back->FieldDefs()[i]->Name(), all->FieldDefs()[i]->Name());
        EXPECT_EQ(back->FieldDefs()[i]->DataType(), all->FieldDefs()[i]->DataType())
            << all->FieldDefs()[i]->Name();
        EXPECT_EQ(back->FieldDefs()[i]->Size(), all->FieldDefs()[i]->Size()) << all->FieldDefs()[i]->Name();
    }
    EXPECT_TRUE(back->FieldDefs()[0]->Required());
    ASSERT_EQ(back->RecordCount(), 3);
    all->First();
    back->First();
    while (!all->Eof()) {
        for (int i = 0; i < all->FieldCount(); ++i) {
            TField* a = all->Fields(i);
            TField* b = back->Fields(i);
            // Nullness is compared separately, because a null and an empty text both read as an
            // empty string and a mix-up would pass the text comparison.
            EXPECT_EQ(a->IsNull(), b->IsNull()) << a->FieldName() << " row " << all->RecNo();
            EXPECT_EQ(a->AsString(), b->AsString()) << a->FieldName() << " row " << all->RecNo();
        }
        // A date-time goes through text, so a tiny difference is allowed: 1e-9 of a day is about
        // 0.09 milliseconds. The float below has to come back exactly, 1.0 / 3.0 included.
        EXPECT_NEAR(all->FieldByName("DT")->AsFloat(), back->FieldByName("DT")->AsFloat(), 1e-9);
        EXPECT_EQ(all->FieldByName("F")->AsFloat(), back->FieldByName("F")->AsFloat());
        all->Next();
        back->Next();
    }
    // The file is UTF-8 text; memo and binary values are Base64.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    EXPECT_NE(text.find("Caf\xC3\xA9 \xE2\x82\xAC\xC5\x93"), std::string::npos);
    EXPECT_NE(text.find("M=\"bGluZTENCmxpbmUyIOk=\""), std::string::npos);
    EXPECT_NE(text.find("<DATAPACKET Version=\"2.0\">"), std::string::npos);
    // The next automatic number carries over.
    back->AppendRecord({"x"});
    EXPECT_EQ(back->FieldByName("AI")->AsInteger(), 4);
}

TEST_F(PacketTest, ReaderIsTolerant) {
    // Windows-1252 bytes without an encoding declaration, attributes in another order, unknown
    // attributes and elements, and a change log with a deleted row and a modification.
    std::string xml = "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
                      "<DATAPACKET Version=\"2.0\" Extra=\"1\"><METADATA><FIELDS>"
                      "<FIELD fieldtype=\"string\" WIDTH=\"10\" attrname=\"Name\" Unknown=\"x\"/>"
                      "<FIELD SUBTYPE=\"Money\" attrname=\"Fee\" fieldtype=\"r8\"/>"
                      "<FIELD attrname=\"F3_\" fieldname=\"Pupil No\" fieldtype=\"i4\"/>"
                      "</FIELDS><PARAMS LCID=\"1033\"/><OTHER/></METADATA><ROWDATA>"
                      "<ROW Fee=\"1.5\" Name=\"Ren\xE9\" F3_=\"7\"/>"
                      "<ROW RowState=\"2\" Name=\"Gone\"/>"
                      "<ROW RowState=\"1\" Name=\"Old\" Fee=\"2\"/>"
                      "<ROW RowState=\"8\" Name=\"New\"/>"
                      "</ROWDATA></DATAPACKET>";
    std::string path = WriteFile("old.xml", xml);
    auto* t = new TClientDataSet(owner.get());
    t->LoadFromFile(path);
    // Four ROW elements make two records: "Gone" is left out as deleted, and "Old" and "New" are
    // two versions of one record.
    ASSERT_EQ(t->RecordCount(), 2);
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Ren\xE9");
    EXPECT_DOUBLE_EQ(t->FieldByName("Fee")->AsFloat(), 1.5);
    // Row values are found by the attrname F3_, while the field itself is called by its fieldname,
    // which holds a space and so could not serve as an XML attribute.
    EXPECT_EQ(t->FieldByName("Pupil No")->AsInteger(), 7);
    EXPECT_NE(dynamic_cast<TCurrencyField*>(t->FieldByName("Fee")), nullptr);
    t->Next();
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "New");
    // The changed version names only the Name, so the fee of 2 comes from the version before it.
    // Pupil No is in neither and stays null.
    EXPECT_DOUBLE_EQ(t->FieldByName("Fee")->AsFloat(), 2.0);
    EXPECT_TRUE(t->FieldByName("Pupil No")->IsNull());

    // Broken packets leave the dataset as it was.
    const char* broken[] = {
        "not xml at all", "<OTHER/>", "<DATAPACKET><METADATA/></DATAPACKET>",
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS></METADATA>"
        "<ROWDATA><ROW A=\"x1\"/></ROWDATA></DATAPACKET>",
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"weird\"/></FIELDS></METADATA>"
        "</DATAPACKET>"};
    // The samples fail at different stages: XML syntax, the root element, missing fields, a value
    // that is no integer, and an unknown field type. The loaded records must outlive each of them,
    // so they may be replaced only after the new packet has been read in full.
    for (const char* b : broken) {
        EXPECT_THROW(t->SetXMLData(b), EDatabaseError) << b;
        EXPECT_TRUE(t->Active());
        EXPECT_EQ(t->RecordCount(), 2);
    }
    EXPECT_THROW(t->LoadFromFile(dir + "/missing.xml"), EFOpenError);
}

TEST_F(PacketTest, SavePostsPendingEditAndKeepsOrder) {
    cds->SetIndexFieldNames("Pupil");
    cds->First();
    // Under the Pupil index this edits record 5. The edit is left unposted on purpose: XMLData has
    // to post it, as the return to browsing and the 9 in the copy show.
    cds->Edit();
    cds->FieldByName("Status")->SetAsInteger(9);
    AnsiString xml = cds->XMLData();
    EXPECT_EQ(cds->State(), dsBrowse);
    auto* copy = new TClientDataSet(owner.get());
    copy->SetXMLData(xml);
    EXPECT_EQ(Ids(copy), (std::vector<int>{1, 2, 3, 4, 5})); // physical order, not the index
    ASSERT_TRUE(copy->Locate("ID", 5, {}));
    EXPECT_EQ(copy->FieldByName("Status")->AsInteger(), 9);
}

} // namespace
