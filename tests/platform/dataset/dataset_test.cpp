/*
 * Drives a dataset through its public calls and checks state, field values, row order and the
 * sequence of notifications. Each test starts from the fixture's closed dataset, so handlers and
 * links can be attached before Open when the opening itself matters. Order is checked against logs
 * filled by events and links, and against Calls, which the array dataset fills with the names of
 * its internal operations. Logs are usually cleared just before the step under test, so that an
 * exact comparison covers that step alone. Extra datasets are given to the fixture's owner, while
 * links are locals declared after the log they write to.
 */
#include "dataset_fixture.h"

namespace {

using Log = std::vector<std::string>;

TEST_F(PeopleTest, OpenAndCloseRunHooksAndEventsInOrder) {
    Log log;
    // The events must be hooked before Open, or BeforeOpen and AfterOpen would be missed.
    Hook(log);
    std::vector<TDataSetState> states;
    src->OnStateChange = [&](TDataSource* s) { states.push_back(s->State()); };
    ds->Open();
    // Opening lands on the first record, so AfterScroll fires, but there is no BeforeScroll
    // because no record is being left.
    EXPECT_EQ(log, (Log{"BeforeOpen", "AfterOpen", "AfterScroll"}));
    EXPECT_EQ(ds->Calls, (Log{"InternalOpen"}));
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldCount(), 5);
    EXPECT_TRUE(ds->DefaultFields());
    EXPECT_EQ(ds->FieldByName("name")->AsString(), "Ann");
    log.clear();
    ds->Close();
    EXPECT_EQ(log, (Log{"BeforeClose", "AfterClose"}));
    EXPECT_EQ(ds->Calls.back(), "InternalClose");
    EXPECT_EQ(ds->FieldCount(), 0); // default fields go with the cursor
    // The source reports one change for each transition, and its State already holds the new value
    // when the handler runs.
    EXPECT_EQ(states, (std::vector<TDataSetState>{dsBrowse, dsInactive}));
}

TEST_F(PeopleTest, NavigationReportsEndsAndPositions) {
    ds->Open();
    EXPECT_TRUE(ds->Bof());
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(ds->RecordCount(), 5);
    EXPECT_EQ(ds->MoveBy(3), 3);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4);
    // MoveBy returns the distance really covered: from record 4 a request for 10 can only go 1
    // further.
    EXPECT_EQ(ds->MoveBy(10), 1); // only one more record
    // Eof comes from trying to pass the last record, not from standing on it. Ids depends on this:
    // if arriving on row 5 set Eof, its loop would stop before collecting that row.
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
    ds->Prior();
    EXPECT_FALSE(ds->Eof());
    EXPECT_EQ(ds->RecNo(), 4);
    ds->Last();
    EXPECT_TRUE(ds->Eof());
    // From record 5 only four steps back are possible, so the result is -4, and the attempt to go
    // further sets Bof.
    EXPECT_EQ(ds->MoveBy(-10), -4);
    EXPECT_TRUE(ds->Bof());
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(PeopleTest, GridSizedLinkSeesWindowAndScrollDistances) {
    Log log;
    TRecordingLink link(&log);
    // The link asks for three rows, and the dataset sizes its own buffers to match once it is
    // open.
    link.SetBufferCount(3);
    link.SetDataSource(src);
    ds->Open();
    EXPECT_EQ(ds->BufferCount(), 3);
    EXPECT_EQ(link.RecordCount(), 3);
    EXPECT_EQ(link.ActiveRecord(), 0);
    ds->Next();
    ds->Next();
    // The window holds records 1 to 3, so index 2 is ID 3. Indexes count from the top of the
    // window, not from the start of the data.
    EXPECT_EQ(link.ActiveRecord(), 2);
    ds->Next(); // beyond the window: the ring moves by one
    EXPECT_EQ(link.ActiveRecord(), 2);
    ds->Last();
    EXPECT_EQ(link.ActiveRecord(), 2);
    EXPECT_EQ(link.RecordCount(), 3);
    // The grid draws each row by making it the active record for a moment.
    std::vector<int> rows;
    // SetActiveRecord redirects field reads to another buffered row without moving the dataset.
    // The old index has to be put back, or later reads would still come from the row drawn last.
    int saved = link.ActiveRecord();
    for (int r = 0; r < link.RecordCount(); ++r) {
        link.SetActiveRecord(r);
        rows.push_back(ds->FieldByName("ID")->AsInteger());
    }
    link.SetActiveRecord(saved);
    EXPECT_EQ(rows, (std::vector<int>{3, 4, 5}));
    // The window holds 3 to 5 with ID 5 active. Two steps reach ID 3 at index 0; the third needs
    // ID 2, so the window becomes 2 to 4 and the link is told of a distance of -1.
    ds->Prior();
    ds->Prior();
    ds->Prior(); // scrolls the window back by one
    ASSERT_FALSE(link.Scrolls.empty());
    EXPECT_EQ(link.Scrolls.back(), -1);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
    // The grid grows and shrinks while the active record sits at the end of the window.
    ds->Last();
    link.SetBufferCount(5);
    EXPECT_EQ(link.RecordCount(), 5);
    EXPECT_EQ(link.ActiveRecord(), 4);
    // Shrinking must not lose the active record. Of the five buffered rows only 4 and 5 remain, so
    // ID 5 moves from index 4 to index 1.
    link.SetBufferCount(2);
    EXPECT_EQ(link.RecordCount(), 2);
    EXPECT_EQ(link.ActiveRecord(), 1);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
    ds->Prior();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4);
    // The first Next returns to ID 5; the second finds nothing beyond it, sets Eof and stays
    // there.
    ds->Next();
    ds->Next();
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
}

TEST_F(PeopleTest, EditPostAndCancelNotifyTheLink) {
    Log log;
    TRecordingLink link(&log);
    link.SetDataSource(src);
    ds->Open();
    // Hooked after Open so the log can begin with Edit; the link has been attached since before
    // Open.
    Hook(log);
    log.clear();
    // The link is asked to settle pending work before BeforeEdit runs. The change of state is
    // reported next, then a record change without a field name, and AfterEdit comes last.
    ds->Edit();
    EXPECT_EQ(log,
              (Log{"link:checkbrowse", "BeforeEdit", "link:editing", "link:recordchanged", "AfterEdit"}));
    log.clear();
    ds->FieldByName("Name")->SetAsString("Anne");
    EXPECT_EQ(log, (Log{"link:recordchanged Name"}));
    EXPECT_TRUE(ds->Modified());
    log.clear();
    // UpdateData comes first, so a control can still hand over its text before the record is
    // checked and BeforePost runs. By the time the link hears of changed data, the state is
    // already browse.
    ds->Post();
    EXPECT_EQ(log, (Log{"link:updatedata", "link:checkbrowse", "BeforePost", "link:browsing",
                        "link:datasetchanged", "AfterPost"}));
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Anne");

    ds->Edit();
    ds->FieldByName("Name")->SetAsString("Zed");
    // OldValue is the value from when this edit began, so it is the "Anne" posted above and not
    // the original "Ann".
    EXPECT_EQ(ds->FieldByName("Name")->OldValue().AsString(), "Anne");
    log.clear();
    ds->Cancel();
    EXPECT_EQ(log, (Log{"link:checkbrowse", "BeforeCancel", "link:browsing", "link:datasetchanged",
                        "AfterCancel"}));
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Anne");
    // Calls is never cleared here, so it lists the work of the whole test: one open, then an edit
    // that was posted and an edit that was cancelled.
    EXPECT_EQ(ds->Calls,
              (Log{"InternalOpen", "InternalEdit", "InternalPost", "InternalEdit", "InternalCancel"}));
}

TEST_F(PeopleTest, InsertGoesBeforeCurrentAndAppendToTheEnd) {
    ds->Open();
    Log log;
    Hook(log);
    // Replaces the handler set by Hook, so it has to log its own name to keep the expected
    // sequence complete.
    ds->OnNewRecord = [&](TDataSet* d) {
        log.push_back("OnNewRecord");
        d->FieldByName("Name")->SetAsString("New");
    };
    ds->Next(); // on 2
    log.clear();
    // The new record goes in front of the current one: inserted while on 2, ID 10 ends up between
    // 1 and 2. OnNewRecord runs before AfterInsert, so the defaults are in place by then.
    ds->Insert();
    EXPECT_EQ(log, (Log{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}));
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_FALSE(ds->Modified()); // defaults from OnNewRecord do not count as a change
    ds->FieldByName("ID")->SetAsInteger(10);
    ds->Post();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 10);
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "New");
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(11);
    ds->Post();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 10, 2, 3, 4, 5, 11}));

    // Cancelling an insert returns to the record that was current.
    ds->First();
    ds->Next();
    // The current record is 10, so the blank record is placed between 1 and 10. Cancel drops it
    // and returns to 10, and the row count stays at 7 because nothing was written.
    ds->Insert();
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 10);
    EXPECT_EQ(ds->RowCount(), 7);
}

TEST_F(PeopleTest, DeleteMovesToTheNextRecord) {
    ds->Open();
    ds->Next();
    ds->Delete();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
    ds->Last();
    // After the last record there is nothing to move to, so the dataset falls back to the one
    // before: with 1, 3, 4, 5 left, deleting 5 lands on 4.
    ds->Delete();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 4}));
}

TEST_F(PeopleTest, EmptyDatasetHasNoRecordAndEditInserts) {
    auto* empty = new TArrayDataSet(owner.get());
    empty->FieldDefs().Add("ID", ftInteger);
    empty->Open();
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_TRUE(empty->Bof());
    EXPECT_TRUE(empty->Eof());
    // The field exists without a record: reading gives null, while writing throws. The same
    // assignment succeeds further down, once Edit has put the dataset into insert state.
    EXPECT_TRUE(empty->FieldByName("ID")->IsNull());
    EXPECT_THROW(empty->FieldByName("ID")->SetAsInteger(1), EDatabaseError);
    EXPECT_THROW(empty->Delete(), EDatabaseError);
    empty->Edit(); // nothing to edit: starts an insert
    EXPECT_EQ(empty->State(), dsInsert);
    empty->FieldByName("ID")->SetAsInteger(1);
    empty->Post();
    EXPECT_FALSE(empty->IsEmpty());
}

// A field can become required after its dataset opened without any required field, or before it joins
// its dataset; a post checks it in both cases, and a dataset with no required field posts empty values.
TEST_F(PeopleTest, FieldsMadeRequiredLaterAreChecked) {
    auto* loose = new TArrayDataSet(owner.get());
    loose->SetName("Loose");
    loose->FieldDefs().Add("A", ftInteger);
    loose->FieldDefs().Add("B", ftString, 5);
    // No field objects were made beforehand, so Open creates them from the definitions, and none
    // of them is required at that moment.
    loose->Open();
    loose->Append();
    loose->Post();
    EXPECT_EQ(loose->RecordCount(), 1);
    // Changes the rule on an open dataset, after a record with empty values has already been
    // posted; that record stays.
    loose->FieldByName("B")->SetRequired(true);
    loose->Append();
    loose->FieldByName("A")->SetAsInteger(2);
    EXPECT_EQ(ErrorOf([&] { loose->Post(); }), "Loose: Field 'B' must have a value");
    // A failed post keeps the insert pending with its values, so filling in B is enough for the
    // next Post to succeed.
    EXPECT_EQ(loose->State(), dsInsert);
    loose->FieldByName("B")->SetAsString("x");
    loose->Post();
    EXPECT_EQ(loose->RecordCount(), 2);

    auto* built = new TArrayDataSet(owner.get());
    built->SetName("Built");
    built->FieldDefs().Add("A", ftInteger);
    built->FieldDefs().Add("B", ftString, 5);
    // Field A is created from its definition, while B is built by hand and made required before
    // SetDataSet. The dataset therefore has to take the requirement into account when the field
    // joins.
    built->FieldDefs()[0]->CreateField(built);
    auto* b = new TStringField(built);
    b->SetFieldName("B");
    b->SetSize(5);
    b->SetRequired(true);
    b->SetDataSet(built);
    built->Open();
    built->Append();
    built->FieldByName("A")->SetAsInteger(1);
    EXPECT_EQ(ErrorOf([&] { built->Post(); }), "Built: Field 'B' must have a value");
    // Drops the record that could not be posted, so the dataset is back in browse state before it
    // is freed.
    built->Cancel();
}

TEST_F(PeopleTest, PostErrorHandlerCanRetryOrAbort) {
    ds->Open();
    ds->Edit();
    ds->FieldByName("ID")->Clear();
    try {
        // With no OnPostError handler the error reaches the caller directly, and the record stays
        // in edit state.
        ds->Post();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "People: Field 'ID' must have a value");
    }
    EXPECT_EQ(ds->State(), dsEdit);

    int calls = 0;
    // The handler repairs the field and asks for a retry, so the checks run again on the new
    // value. The second attempt passes, which is why one call is counted.
    ds->OnPostError = [&](TDataSet* d, EDatabaseError&, TDataAction& action) {
        ++calls;
        d->FieldByName("ID")->SetAsInteger(99); // mend and try again
        action = daRetry;
    };
    ds->Post();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 99);

    ds->Edit();
    ds->FieldByName("ID")->Clear();
    // With daAbort the caller gets EAbort instead of the database error, and the edit is still
    // pending.
    ds->OnPostError = [](TDataSet*, EDatabaseError&, TDataAction& action) { action = daAbort; };
    EXPECT_THROW(ds->Post(), EAbort);
    EXPECT_EQ(ds->State(), dsEdit);
}

TEST_F(PeopleTest, DeleteAndEditErrorHandlers) {
    ds->Open();
    ds->BeforeDelete = [](TDataSet*) { throw EDatabaseError("locked"); };
    EXPECT_THROW(ds->Delete(), EDatabaseError); // before-events are not handled by the error events
    ds->BeforeDelete = nullptr;
    // InternalDelete failing with a database error goes to OnDeleteError.
    struct TFailing : TArrayDataSet {
        using TArrayDataSet::TArrayDataSet;
        // The first call sees 1 and throws, the second sees 0 and deletes. One retry is therefore
        // enough, and one of the two rows is left.
        int failures = 1;
        void InternalDelete() override {
            if (failures-- > 0) throw EDatabaseError("busy");
            TArrayDataSet::InternalDelete();
        }
        void InternalEdit() override { throw EDatabaseError("record locked"); }
    };
    auto* f = new TFailing(owner.get());
    f->FieldDefs().Add("ID", ftInteger);
    f->AddRow({1});
    f->AddRow({2});
    f->Open();
    std::vector<TDataAction> actions{daRetry};
    f->OnDeleteError = [&](TDataSet*, EDatabaseError& e, TDataAction& a) {
        EXPECT_STREQ(e.what(), "busy");
        a = actions.back();
    };
    f->Delete();
    EXPECT_EQ(f->RowCount(), 1);
    f->OnEditError = [](TDataSet*, EDatabaseError&, TDataAction& a) { a = daAbort; };
    EXPECT_THROW(f->Edit(), EAbort);
    // The failure came before the edit began, so the dataset is still browsing.
    EXPECT_EQ(f->State(), dsBrowse);
}

TEST_F(PeopleTest, RefreshKeepsTheRecordAndFiresEvents) {
    ds->Open();
    ds->MoveBy(2);
    std::vector<std::string> log;
    ds->BeforeRefresh = [&](TDataSet*) { log.push_back("before"); };
    ds->AfterRefresh = [&](TDataSet*) { log.push_back("after"); };
    ds->Refresh();
    EXPECT_EQ(log, (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
}

TEST_F(PeopleTest, BookmarksSurviveChangesElsewhere) {
    ds->Open();
    ds->MoveBy(2); // carol
    // Taken before any change, this bookmark has to find the same person after a row is added in
    // front of it and another is removed.
    TBookmark carol = ds->GetBookmark();
    ds->Last();
    TBookmark last = ds->GetBookmark();
    EXPECT_LT(ds->CompareBookmarks(carol, last), 0);
    // An empty bookmark sorts after a real one, whichever side it is on, and two empty ones are
    // equal.
    EXPECT_EQ(ds->CompareBookmarks(TBookmark(), carol), 1);
    EXPECT_EQ(ds->CompareBookmarks(carol, TBookmark()), -1);
    EXPECT_EQ(ds->CompareBookmarks(TBookmark(), TBookmark()), 0);
    ds->First();
    ds->Insert();
    ds->FieldByName("ID")->SetAsInteger(0);
    ds->Post();
    ds->First();
    ds->Next(); // Ann, after the inserted 0
    ds->Delete();
    ds->GotoBookmark(carol);
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "carol");
    EXPECT_TRUE(ds->BookmarkValid(carol));
    // Removing the bookmarked row makes its own bookmark invalid, while the one taken on row 5
    // still works.
    ds->Delete();
    EXPECT_FALSE(ds->BookmarkValid(carol));
    ds->SetBookmark(last);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
}

TEST_F(PeopleTest, LocateWithOptions) {
    ds->Open();
    struct Case {
        const char* fields;
        Variant values;
        TLocateOptions options;
        int id; // 0: not found
    };
    // Rows are searched from the top and the first match wins. "Car" as a partial key skips
    // "carol" because of its case and finds Carla (5); ignoring case, carol (3) comes first.
    // "Carlax" is longer than the stored name, so it does not match. The text "2" finds the
    // integer 2, and null finds Dave's empty Amount.
    const Case cases[] = {
        {"Name", "Carol", {}, 0},
        {"Name", "Carol", {loCaseInsensitive}, 3},
        {"Name", "Car", {loPartialKey}, 5},
        {"Name", "car", {loPartialKey, loCaseInsensitive}, 3},
        {"Name", "Carlax", {loPartialKey}, 0},
        {"ID;Active", VarArrayOf({4, false}), {}, 4},
        {"ID;Active", VarArrayOf({4, true}), {}, 0},
        {"Amount", Variant::Null(), {}, 4},
        {"Born", Variant::FromDateTime(DateOf(1990, 3, 3)), {}, 5},
        {"ID", "2", {}, 2},
    };
    for (const Case& c : cases) {
        // Every case starts on ID 1, and this move comes before the counting handler is set, so
        // its own scroll is not counted.
        ds->First();
        int scrolls = 0;
        ds->AfterScroll = [&](TDataSet*) { ++scrolls; };
        bool found = ds->Locate(c.fields, c.values, c.options);
        // The handler refers to a counter local to this pass of the loop, so it must be gone
        // before the next First scrolls the dataset.
        ds->AfterScroll = nullptr;
        EXPECT_EQ(found, c.id != 0) << c.fields << " "
                                    << VarToStr(c.values.IsArray() ? c.values[0] : c.values);
        EXPECT_EQ(scrolls, found ? 1 : 0);
        EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), found ? c.id : 1)
            << c.fields; // not found: position kept
    }
    // An unknown field name is an error, not a search that finds nothing.
    EXPECT_THROW(ds->Locate("Missing", 1, {}), EDatabaseError);
}

TEST_F(PeopleTest, LookupDoesNotMove) {
    ds->Open();
    ds->Next();
    // Several result fields come back as an array in the order they were named. A search that
    // finds no row gives null instead.
    Variant v = ds->Lookup("ID", 5, "Name;Amount");
    ASSERT_TRUE(v.IsArray());
    EXPECT_EQ(v[0].AsString(), "Carla");
    EXPECT_DOUBLE_EQ(v[1].AsDouble(), 7.0);
    EXPECT_TRUE(ds->Lookup("ID", 42, "Name").IsNull());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
    ds->Next(); // the cursor comes back to the active record first
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
}

TEST_F(PeopleTest, FilterByCallbackAndFindOnUnfilteredDataset) {
    ds->Open();
    // Setting the callback changes nothing by itself; navigation skips rows only once Filtered is
    // on.
    ds->SetOnFilterRecord([](TDataSet* d, bool& accept) { accept = d->FieldByName("Active")->AsBoolean(); });
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5})); // not filtered yet
    ds->SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 5}));
    ds->SetFiltered(false);
    // Find operations honour the filter while the dataset stays unfiltered.
    ASSERT_TRUE(ds->FindFirst());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
    ASSERT_TRUE(ds->FindNext());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
    ASSERT_TRUE(ds->FindLast());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
    // A failed find clears Found and leaves the dataset on the record it was on.
    EXPECT_FALSE(ds->FindNext());
    EXPECT_FALSE(ds->Found());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
    ds->Prior();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4); // unfiltered navigation again
}

TEST_F(PeopleTest, CalculatedAndLookupFields) {
    // A second dataset of grades to look up by ID.
    auto* grades = new TArrayDataSet(owner.get());
    grades->SetName("Grades");
    grades->FieldDefs().Add("PersonID", ftInteger);
    grades->FieldDefs().Add("Grade", ftString, 2);
    grades->AddRow({1, "A"});
    grades->AddRow({3, "C"});

    // Persistent fields: all data fields, a calculated and a lookup field.
    ds->FieldDefs().Update();
    // Once fields are created by hand, Open does not add default ones, so each data field needs an
    // object here as well as the two extra fields.
    for (int i = 0; i < ds->FieldDefs().Count(); ++i)
        ds->FieldDefs()[i]->CreateField(ds);
    auto* label = new TStringField(ds);
    label->SetFieldName("Label");
    label->SetSize(30);
    label->SetFieldKind(fkCalculated);
    label->SetDataSet(ds);
    auto* grade = new TStringField(ds);
    grade->SetFieldName("Grade");
    grade->SetSize(2);
    // For each record the lookup takes ID, searches PersonID in the grades and returns Grade. ID 1
    // gives "A", and ID 2 has no row there, so the field is null.
    grade->SetFieldKind(fkLookup);
    grade->SetLookupDataSet(grades);
    grade->SetKeyFields("ID");
    grade->SetLookupKeyFields("PersonID");
    grade->SetLookupResultField("Grade");
    grade->SetDataSet(ds);
    int calcCalls = 0;
    ds->OnCalcFields = [&](TDataSet* d) {
        ++calcCalls;
        d->FieldByName("Label")->SetAsString(d->FieldByName("Name")->AsString() + "#" +
                                             d->FieldByName("ID")->AsString());
    };
    ds->Open();
    EXPECT_FALSE(ds->DefaultFields());
    EXPECT_TRUE(grades->Active());                       // opened by the lookup field
    // Each buffer is one byte larger than the declared size of 30 or 2, which makes 32 + 4 = 36
    // bytes.
    EXPECT_EQ(ds->CalcFieldsSize(), (1 + 31) + (1 + 3)); // null flag and field buffer each
    // A calculated field has no column in the data, so it has no field number.
    EXPECT_EQ(label->FieldNo(), -1);
    EXPECT_EQ(label->AsString(), "Ann#1");
    EXPECT_EQ(grade->AsString(), "A");
    ds->Next();
    EXPECT_TRUE(grade->IsNull());
    EXPECT_EQ(label->AsString(), "Bob#2");
    // A changed data field recomputes the calculated fields of the record being edited.
    ds->Edit();
    // How often the handler has run by now is not fixed, so the test only requires that the count
    // grows after the change.
    int before = calcCalls;
    ds->FieldByName("ID")->SetAsInteger(3);
    EXPECT_GT(calcCalls, before);
    EXPECT_EQ(label->AsString(), "Bob#3");
    EXPECT_EQ(grade->AsString(), "C");
    ds->Cancel();
    // The lookup dataset going away clears the reference.
    delete grades;
    EXPECT_EQ(grade->LookupDataSet(), nullptr);
}

TEST_F(PeopleTest, DisableControlsCollapsesNotifications) {
    Log log;
    TRecordingLink link(&log);
    link.SetDataSource(src);
    ds->Open();
    log.clear();
    // While controls are disabled the moves, the edit and the post reach no link. Enabling them
    // sends one general change, which tells the link to read everything again.
    ds->DisableControls();
    EXPECT_TRUE(ds->ControlsDisabled());
    ds->Next();
    ds->Next();
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("B2");
    ds->Post();
    EXPECT_TRUE(log.empty());
    ds->EnableControls();
    EXPECT_EQ(log, (Log{"link:datasetchanged"}));
}

TEST_F(PeopleTest, FieldValidationSeesTheNewValue) {
    ds->Open();
    auto* amount = ds->FieldByName("Amount");
    // While the handler runs, the field reads as the proposed value, so it sees -1 before that is
    // accepted. Throwing rejects it and leaves 10.5 in place.
    amount->OnValidate = [](TField* f) {
        if (f->AsFloat() < 0) throw EDatabaseError("Amount must not be negative");
    };
    std::vector<std::string> changes;
    amount->OnChange = [&](TField* f) { changes.push_back(f->AsString()); };
    ds->Edit();
    EXPECT_THROW(amount->SetAsFloat(-1), EDatabaseError);
    EXPECT_DOUBLE_EQ(amount->AsFloat(), 10.5);
    amount->SetAsFloat(12);
    // OnChange runs only for accepted values, so the refused -1 is not in the list.
    EXPECT_EQ(changes, (std::vector<std::string>{"12"}));
    ds->Post();
}

TEST_F(PeopleTest, ReadOnlyFieldsAndDatasets) {
    ds->Open();
    ds->FieldByName("Name")->SetReadOnly(true);
    // A read-only field does not stop the record from being edited; the error comes when that
    // field is assigned.
    ds->Edit();
    try {
        ds->FieldByName("Name")->SetAsString("x");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "People: Field 'Name' cannot be modified");
    }
    EXPECT_FALSE(ds->FieldByName("Name")->CanModify());
    // Leaves the open edit first, so that the Edit below has to start a new one and meets the
    // read-only data.
    ds->Cancel();
    ds->ReadOnlyData = true;
    EXPECT_THROW(ds->Edit(), EDatabaseError);
    EXPECT_THROW(ds->Append(), EDatabaseError);
}

TEST_F(PeopleTest, CheckBrowseModePostsOnlyWhenModified) {
    ds->Open();
    ds->Edit();
    // Nothing was changed, so the edit is cancelled and not written.
    ds->CheckBrowseMode();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->Calls.back(), "InternalCancel");
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("Ann2");
    ds->Next(); // navigation posts the pending change
    EXPECT_EQ(ds->Calls.back(), "InternalPost");
    ds->First();
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Ann2");
}

// A record a grid's keys added is thrown away when it is posted with nothing entered into it; one
// entered into, or one the program inserted, is written.
TEST_F(PeopleTest, AnInsertMarkedDiscardableIsPostedOnlyWhenSomethingWasEntered) {
    // The new-record rules give each row its key; that is not something entered.
    int next = 6;
    // The counter moves on even when a record is thrown away: the first case uses up key 6, and
    // the next two get 7 and 8.
    ds->OnNewRecord = [&next](TDataSet* d) { d->FieldByName("ID")->SetAsInteger(next++); };
    ds->Open();
    struct Case {
        const char* name;
        bool marked;
        const char* typed;
        size_t rows;
    };
    // The cases share one dataset, so the expected row counts build on each other and the order
    // matters.
    const Case cases[] = {{"marked, nothing entered", true, nullptr, 5},
                          {"marked, a name entered", true, "Eve", 6},
                          {"not marked, nothing entered", false, nullptr, 7}};
    for (const Case& c : cases) {
        ds->Append();
        // Marks the insert that is already pending, so it has to come after Append.
        if (c.marked) ds->DiscardInsertIfUnchanged();
        if (c.typed) ds->FieldByName("Name")->SetAsString(c.typed);
        ds->Post();
        EXPECT_EQ(ds->State(), dsBrowse) << c.name;
        EXPECT_EQ(Ids().size(), c.rows) << c.name;
    }
    // The mark lasts for its own insert only.
    ds->Append();
    ds->DiscardInsertIfUnchanged();
    ds->Cancel();
    // The cancelled insert took its mark with it. This one is unmarked, so it is written although
    // nothing was entered, and the 7 rows become 8.
    ds->Append();
    ds->Post();
    EXPECT_EQ(Ids().size(), 8u);
}

TEST_F(PeopleTest, FieldValuesAndAppendRecord) {
    ds->Open();
    Variant v = ds->FieldValues("ID;Name");
    EXPECT_EQ(v, VarArrayOf({1, "Ann"}));
    // The values are given in field order, from ID to Active. The empty Variant in third place
    // leaves Amount null.
    ds->AppendRecord({6, "Eve", Variant(), Variant::Null(), true});
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 6);
    EXPECT_TRUE(ds->FieldByName("Amount")->IsNull());
    ds->Edit();
    // Only the named fields are set, each from the array element at the same position, and the
    // record has to be in edit state first.
    ds->SetFieldValues("Name;Active", VarArrayOf({"Eva", false}));
    ds->Post();
    EXPECT_EQ(ds->FieldValues("Name;Active"), VarArrayOf({"Eva", false}));
}

} // namespace
