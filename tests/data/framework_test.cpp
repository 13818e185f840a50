#include "framework_fixture.h"
#include "test_diary.h"

#include <unistd.h>

#include "data/dat_sum.h"
#include "foundation/fn_files.h"
#include "face/fcedit_db.h"
#include "shell/prnstr.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"

namespace data_test {
namespace {

using TStrings_ = std::vector<std::string>;

class FrameworkTest : public TFrameworkTest {};

TEST_F(FrameworkTest, ATableCreatesItsFileKeysPostsAndDeletesRecords) {
    CreateNotesFile();
    TTestNotes& notes = Notes();
    EXPECT_TRUE(net.Questions.empty()); // an intact table opens without a question
    ASSERT_TRUE(notes.DataSet()->Active());
    EXPECT_EQ(Dat::GetTableVersion(notes.DataSet()), "0402");
    EXPECT_EQ(Dat::GetTableDescription(notes.DataSet()).size(), 36u);

    const AnsiString first = AddNote(notes, "Gears", "\r\n\r\nClutch control\r\nand gears\r\n");
    const Int64 generation = Druid->GetCounterFileTimeID();
    EXPECT_EQ(first, TDruid::FormatSID('M', 5, 35, UInt64(generation), 2));
    EXPECT_EQ(notes.CounterField->AsInteger(), 2);
    EXPECT_EQ(notes.VERField->AsInteger(), 1);
    EXPECT_EQ(notes.MemoField->AsString(), "Clutch control\r\nand gears");
    const AnsiString second = AddNote(notes, "Mirrors");
    EXPECT_EQ(notes.CounterField->AsInteger(), 3);

    ASSERT_TRUE(notes.LocateSID(first));
    ASSERT_TRUE(notes.Edit(false));
    notes.Title->SetAsString("Gears and clutch");
    ASSERT_TRUE(notes.Post(false));
    EXPECT_EQ(notes.VERField->AsInteger(), 2);
    ASSERT_TRUE(notes.LocateSID(second));
    ASSERT_TRUE(notes.Delete(false));
    EXPECT_EQ(Count(notes.DataSet()), 1);
    EXPECT_FALSE(notes.LocateSID(second));
    EXPECT_EQ(notes.LookupName(first), "Gears and clutch");
    EXPECT_EQ(RemSave.ChangeCount, 4);
    EXPECT_TRUE(Boxes.Shown.empty());

    // Closed and opened again, the records and the counters go on.
    notes.CloseTable();
    EXPECT_EQ(notes.DataSet(), nullptr);
    ASSERT_TRUE(notes.Open(true, ""));
    EXPECT_EQ(Count(notes.DataSet()), 1);
    AddNote(notes, "Junctions");
    EXPECT_EQ(notes.CounterField->AsInteger(), 4);
}

TEST_F(FrameworkTest, AppendEditPostAndDeleteRunTheirStepsInOrder) {
    CreateNotesFile();
    TTestNotes& notes = Notes();
    Switchboard.Mode = sm_SaveNetRecord;
    log.Clear();
    AnsiString sid;
    ASSERT_NE(notes.AppendWithID(sid, false), 0);
    // The key is in the record before anyone else sees it.
    EXPECT_EQ(notes.SIDField->AsString(), sid);
    notes.Title->SetAsString("Roundabouts");
    ASSERT_TRUE(notes.Post(false));
    EXPECT_EQ(log.Calls, (TStrings_{"before-insert", "new-record", "before-post", "stop-watch", "after-refresh",
                                    "broadcast", "audit N", "change Memo v1 owner 7"}));

    log.Clear();
    ASSERT_TRUE(notes.Edit(false));
    notes.Title->SetAsString("Mini roundabouts");
    ASSERT_TRUE(notes.Post(false));
    EXPECT_EQ(log.Calls, (TStrings_{"before-edit", "start-watch", "before-post", "stop-watch", "after-refresh",
                                    "broadcast", "audit A", "change Memo v2 owner 7"}));

    log.Clear();
    ASSERT_TRUE(notes.Delete(false));
    // The audit record is written while the record still exists; a delete sends no change record.
    EXPECT_EQ(log.Calls, (TStrings_{"before-delete", "audit D", "after-refresh", "broadcast"}));
    ASSERT_EQ(net.Audits.size(), 3u);
    EXPECT_NE(net.Audits[2].find(AnsiString("Title") + RecNameSep + "Mini roundabouts" + RecFieldSep),
              AnsiString::npos);
    EXPECT_EQ(net.Changes[1].Key, sid);
    EXPECT_EQ(net.Changes[1].Account, "school@office+1");
    EXPECT_EQ(net.Changes[1].Recipient, "0");
    EXPECT_EQ(net.Changes[1].NetType, Netrec::ntTable);
}

TEST_F(FrameworkTest, KeysVersionsAndMemosOnPost) {
    CreateNotesFile();
    TTestNotes& notes = Notes();
    // A record appended by a data-aware control gets its key when it is posted.
    notes.DataSet()->Append();
    notes.Title->SetAsString("Reversing");
    EXPECT_EQ(notes.SIDField->AsString(), "");
    ASSERT_TRUE(notes.Post(true));
    EXPECT_EQ(notes.CounterField->AsInteger(), 2);
    EXPECT_EQ(notes.SIDField->AsString().substr(0, 5), "M5-Z-");
    EXPECT_EQ(notes.ChangeKind(), 'N');

    // Posting twice raises VER by two; line breaks inside the notes stay.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(notes.Edit(true));
        notes.MemoField->SetAsString("\nline one\r\n\r\nline two\n\r");
        ASSERT_TRUE(notes.Post(true));
    }
    EXPECT_EQ(notes.VERField->AsInteger(), 3);
    EXPECT_EQ(notes.MemoField->AsString(), "line one\r\n\r\nline two");
    EXPECT_EQ(notes.ChangeKind(), 'A');

    // Edit of a record already in edit state answers true; Post in browse state too.
    ASSERT_TRUE(notes.Edit(true));
    EXPECT_TRUE(notes.Edit(true));
    ASSERT_TRUE(notes.Post(true));
    EXPECT_TRUE(notes.Post(true));

    // A failing append still uses up a counter: the next key is two above the last.
    notes.FailNewRecord = true;
    EXPECT_FALSE(notes.AppendNew(true));
    EXPECT_EQ(LastJixError.substr(0, AnsiString("[Error: T-1320; Table: Memo]\r").size()),
              "[Error: T-1320; Table: Memo]\r");
    notes.FailNewRecord = false;
    AnsiString sid;
    EXPECT_EQ(notes.AppendWithID(sid, true), 4);
    notes.DataSet()->Cancel();
}

TEST_F(FrameworkTest, SilentFailuresLeaveTheirTextsAndNonSilentOnesAsk) {
    CreateNotesFile();
    TTestNotes& notes = Notes();
    const AnsiString first = AddNote(notes, "One");
    AddNote(notes, "Two");

    // A post the engine refuses (a key that is taken): T-1230 with its message, nothing shown.
    ASSERT_TRUE(notes.Edit(true));
    notes.SIDField->SetAsString(first);
    EXPECT_FALSE(notes.Post(true));
    EXPECT_EQ(LastJixError.substr(0, 16), "[Error: T-1230]\r");
    EXPECT_GT(LastJixError.size(), 16u);
    EXPECT_FALSE(notes.Silent());
    EXPECT_EQ(notes.DataSet()->State(), dsBrowse);
    EXPECT_TRUE(Boxes.Shown.empty());

    // Not silent: OK tries again (refused again), Cancel drops the change.
    ASSERT_TRUE(notes.Edit(false));
    notes.SIDField->SetAsString(first);
    Boxes.Answers = {true, false};
    EXPECT_FALSE(notes.Post(false));
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_NE(Boxes.Shown[0].find("\r\rClick OK to try again\rIf you click Cancel then any changes to the record "
                                  "will be lost"),
              AnsiString::npos);
    EXPECT_EQ(notes.DataSet()->State(), dsBrowse);

    // Without the right to edit: "Access Denied", shown only when not silent.
    Boxes.Shown.clear();
    DbUsers->FreeAccess = false;
    DbUsers->CurrentLevel = ulView;
    EXPECT_FALSE(notes.AppendNew(true));
    EXPECT_EQ(LastJixError, "Access Denied");
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_FALSE(notes.Edit(false));
    EXPECT_FALSE(notes.Delete(false));
    EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{"Access Denied", "Access Denied"}));
    EXPECT_EQ(Count(notes.DataSet()), 2);
}

TEST_F(FrameworkTest, AnotherComputersLockOrWaitingUpdatesRefuseChanges) {
    CreateNotesFile();
    TTestNotes& notes = Notes();
    const AnsiString sid = AddNote(notes, "Locked");
    net.Locked.insert(sid);
    EXPECT_FALSE(notes.Edit(false));
    EXPECT_FALSE(notes.Delete(true));
    EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{"Record is locked by another user (computer: OFFICE2)",
                                                    "Record is locked by another user (computer: OFFICE2)"}));
    net.Locked.clear();

    // At the live-data mode two waiting updates refuse the edit; OK asks the main window to receive them.
    Switchboard.Mode = sm_LiveData;
    net.Waiting = 2;
    Boxes.Shown.clear();
    log.Clear();
    Boxes.Answers = {true};
    EXPECT_FALSE(notes.Edit(false));
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0], "The record is locked by a remote user.\r2 data updates are waiting.\rClick OK to "
                              "update the record now.");
    EXPECT_TRUE(log.Has("check-waits 7 M"));
    EXPECT_TRUE(log.Has("activity Checking Updates"));
    EXPECT_TRUE(log.Has("receive-updates"));
    // Tables that take no part in the check, and the program's own bookkeeping, are not asked.
    dm.Untracked = true;
    EXPECT_TRUE(notes.Edit(false));
    notes.DataSet()->Cancel();
    dm.Untracked = false;
    TTestNotes& free = Notes('$');
    free.LocateSID(sid);
    EXPECT_TRUE(free.Edit(false));
    free.DataSet()->Cancel();
}

TEST_F(FrameworkTest, ARecordPrintsAsItsLabelsAndValues) {
    CreateNotesFile();
    TTestNotes& notes = Notes();
    AddNote(notes, "Gears", "Clutch\r\ncontrol");
    ASSERT_TRUE(notes.Edit(true));
    notes.Title->SetAsString("Gears and clutch"); // a pending edit is posted first
    TPrintStrings report;
    notes.PrintRecord(&report, ':');
    EXPECT_EQ(notes.DataSet()->State(), dsBrowse);
    const AnsiString text = report.Text();
    EXPECT_NE(text.find("Title"), AnsiString::npos) << text;
    EXPECT_NE(text.find("Gears and clutch"), AnsiString::npos) << text;
    EXPECT_NE(text.find("Instructor"), AnsiString::npos) << text;
}

TEST_F(FrameworkTest, UnchangedPostsAfterTheFirstAreNotAudited) {
    CreateNotesFile();
    TTestNotes& notes = Notes();
    AddNote(notes, "Lanes");
    ASSERT_EQ(net.Audits.size(), 1u);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(notes.Edit(true));
        ASSERT_TRUE(notes.Post(true));
    }
    EXPECT_EQ(net.Audits.size(), 1u);
    ASSERT_TRUE(notes.Edit(true));
    notes.Title->SetAsString("Lane discipline");
    ASSERT_TRUE(notes.Post(true));
    EXPECT_EQ(net.Audits.size(), 2u);

    // A fresh table object audits its first post, changed or not; the author is the module's.
    dm.Author = "Office computer\x0Bpat\x0B" "Admin\x0B";
    TTestNotes& again = Notes();
    again.DataSet()->First();
    ASSERT_TRUE(again.Edit(true));
    ASSERT_TRUE(again.Post(true));
    ASSERT_EQ(net.Audits.size(), 3u);
    TNetRecord record;
    ASSERT_TRUE(net.ReadNetString(net.Audits[2], record));
    EXPECT_EQ(record.Computer, "Office computer");
    EXPECT_EQ(record.WinUser, "pat");
    EXPECT_EQ(record.Identity, "Office computer\x0Bpat\x0B" "Admin\x0B");
    EXPECT_EQ(record.Command, 'A');
    EXPECT_EQ(record.TableLetter, 'M');
}

TEST_F(FrameworkTest, ChangeRecordsFollowTheModeAndTheOwner) {
    CreateNotesFile();
    TTestNotes& notes = Notes();
    AddNote(notes, "Mode none");
    EXPECT_TRUE(net.Changes.empty());
    AnsiString message;
    EXPECT_FALSE(notes.ReplicateRecord(message));
    EXPECT_EQ(message, "Cannot replicate Option 'Track diary changes' is disabled");

    Switchboard.Mode = sm_SaveNetRecord;
    notes.NewOwner = 0;
    AddNote(notes, "Nobody's");
    EXPECT_TRUE(net.Changes.empty());
    // By hand, a record that belongs to nobody is refused with its reason, never with an older error.
    LastJixError = "Error: 0001\rAn earlier failure";
    EXPECT_FALSE(notes.ReplicateRecord(message));
    EXPECT_EQ(message, "Nothing was sent to other computers: the record is not allocated to an instructor who "
                       "takes part in synchronisation");
    EXPECT_TRUE(net.Changes.empty());
    dm.Untracked = true;
    notes.NewOwner = 3;
    AddNote(notes, "Bookkeeping");
    EXPECT_TRUE(net.Changes.empty());
    dm.Untracked = false;

    // By hand: a record of kind "R" with the computer's own identity.
    ASSERT_TRUE(notes.ReplicateUI());
    ASSERT_EQ(net.Changes.size(), 1u);
    TNetRecord record;
    ASSERT_TRUE(net.ReadNetString(net.Changes[0].Record, record));
    EXPECT_EQ(record.Command, 'R');
    EXPECT_EQ(Boxes.Shown.back(), "The record is ready to update other computers at the next diary update session");

    // At the live-data mode the record goes out at once.
    Switchboard.Mode = sm_LiveData;
    log.Clear();
    const AnsiString sid = AddNote(notes, "Live");
    ASSERT_FALSE(net.Changes.empty());
    EXPECT_EQ(net.Changes.back().Key, sid);
    EXPECT_TRUE(log.Has("send " + std::string(net.Changes.back().Path)));
    EXPECT_TRUE(log.Has("activity Sending Updates"));
}

// A keyed post flushes its key first; then its audit line and change record, which do not depend on each
// other, together; then the record's stamp, which names the change record, once that is on disk. A flush
// that fails is shown; inside a transaction's hold nothing is flushed before the holder's end.
TEST_F(FrameworkTest, APostsAuditLineAndChangeRecordGoToDiskTogetherAndItsStampAfterThem) {
    CreateNotesFile();
    TTestNotes& notes = Notes();
    Switchboard.Mode = sm_SaveNetRecord;
    notes.NewOwner = 3;
    const std::function<bool(const std::vector<THandle>&)> flush = Druid->FlushFiles;
    std::vector<TStrings_> rounds; // the extensions of each flush's files, in order
    bool fail = false;
    Druid->FlushFiles = [&](const std::vector<THandle>& files) {
        TStrings_ round;
        for (const THandle file : files) {
            char path[1024] = {};
            (void)!::readlink(("/proc/self/fd/" + std::to_string(file)).c_str(), path, sizeof path - 1);
            round.push_back(std::filesystem::path(path).extension().string());
        }
        std::sort(round.begin(), round.end());
        rounds.push_back(round);
        // A failure is made only after the key's flush, which would refuse the key.
        return !(fail && round != TStrings_{".counter"}) && flush(files);
    };
    AddNote(notes, "Flushed");
    ASSERT_EQ(net.Changes.size(), 1u);
    EXPECT_EQ(rounds, (std::vector<TStrings_>{{".counter"}, {".audit", ".tvnu"}, {".ver"}}));

    rounds.clear();
    HoldWriteThroughFlushes();
    AddNote(notes, "Held");
    EXPECT_EQ(rounds, (std::vector<TStrings_>{{".counter"}})) << "the holder flushes the rest";
    const THeldFiles held = ReleaseWriteThroughFlushes();
    EXPECT_EQ(held.First.size(), 2u);
    EXPECT_EQ(held.Then.size(), 1u);
    CloseHeldFiles(held);

    fail = true;
    Boxes.Shown.clear();
    AddNote(notes, "Failed");
    fail = false;
    Druid->FlushFiles = flush;
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_NE(Boxes.Shown.back().find("Cannot write the audit line or change record to disk"), std::string::npos)
        << Boxes.Shown.back();
}

TEST_F(FrameworkTest, RefreshesWaitForEditsAndHiddenTablesRefreshWhenShown) {
    CreateNotesFile();
    TTestNotes& notes = Notes();
    const AnsiString a = AddNote(notes, "A");
    AddNote(notes, "B");

    // Hidden: the notice only marks the table; showing it refreshes once.
    log.Clear();
    notes.RefreshOrMarkStale();
    EXPECT_EQ(notes.ViewFlags(), vfStale);
    EXPECT_FALSE(log.Has("after-refresh"));
    EXPECT_TRUE(notes.RefreshIfStale());
    EXPECT_EQ(notes.ViewFlags(), 0);
    EXPECT_FALSE(notes.RefreshIfStale());

    // Shown and editing: the refresh waits for the post and returns to the same record.
    notes.SetViewFlags(vfShown, true);
    ASSERT_TRUE(notes.LocateSID(a));
    ASSERT_TRUE(notes.Edit(true));
    notes.RefreshOrMarkStale();
    EXPECT_EQ(notes.ViewFlags(), vfShown | vfDeferred);
    EXPECT_EQ(notes.DataSet()->State(), dsEdit);
    notes.Title->SetAsString("A2");
    ASSERT_TRUE(notes.Post(true));
    EXPECT_EQ(notes.ViewFlags(), vfShown);
    EXPECT_EQ(notes.SIDField->AsString(), a);

    // A refresh that fails midway leaves the controls on, the cursor and the record as they were.
    Screen->SetCursor(crDefault);
    notes.FailLookups = 1;
    notes.DataSet()->Last();
    const AnsiString last = notes.SIDField->AsString();
    EXPECT_THROW(notes.Refresh(), EDatabaseError);
    EXPECT_FALSE(notes.DataSet()->ControlsDisabled());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(notes.SIDField->AsString(), last);
}

// A lesson notice of another computer shows in the week at once, whichever program's window is in front;
// only while a window of this program waits for an answer over the week does the week wait (the table
// refreshes and is marked) for the main window to come to the front again.
TEST_F(FrameworkTest, ALessonNoticeReloadsTheWeekUnlessADialogWaitsOverIt) {
    struct TDiary : TTestDiary {
        void LoadWeekData() override { ++Reloads; }
        bool IsDateDisplayed(TDateTime) override { return true; }
        int Reloads = 0;
    } diary;
    struct TDmWithDiary : TTestDm {
        TMiniDiary* Diary() override { return Shown; }
        TMiniDiary* Shown = nullptr;
    } withDiary;
    withDiary.Shown = &diary;
    InstallDataDmNeighbour(&withDiary);
    CreateNotesFile();
    TTestNotes& notes = Notes();
    log.Clear();
    // No main window in front, no dialog: the week shows the change.
    notes.RefreshOnRemoteChange(EncodeDate(2024, 5, 6));
    EXPECT_TRUE(log.Has("after-refresh"));
    EXPECT_EQ(diary.Reloads, 1);
    EXPECT_EQ(notes.ViewFlags() & vfStale, 0);
    // A dialog waits for an answer: the table refreshes, the week waits for the next look.
    log.Clear();
    TForm dialog(nullptr);
    AnswerNextModal([&notes](TCustomForm* form) {
        notes.RefreshOnRemoteChange(EncodeDate(2024, 5, 6));
        form->SetModalResult(mrOk);
    });
    dialog.ShowModal();
    EXPECT_TRUE(log.Has("after-refresh"));
    EXPECT_EQ(diary.Reloads, 1);
    EXPECT_EQ(notes.ViewFlags(), vfStale);
    InstallDataDmNeighbour(&dm);
}

TEST_F(FrameworkTest, BulkWalksSuspendScrollEventsAndTotalsOnce) {
    CreateNotesFile();
    TTestNotes& notes = Notes();
    AddNote(notes, "A");
    AddNote(notes, "B");
    int scrolls = 0;
    notes.DataSet()->AfterScroll = [&](TDataSet*) { ++scrolls; };
    notes.DataSet()->First();
    const AnsiString first = notes.SIDField->AsString();
    scrolls = 0;
    notes.BeginUpdate(true);
    notes.BeginUpdate(false); // nested: nothing
    EXPECT_TRUE(notes.InBulkUpdate());
    EXPECT_TRUE(notes.DataSet()->ControlsDisabled());
    for (notes.DataSet()->First(); !notes.DataSet()->Eof(); notes.DataSet()->Next()) {
    }
    EXPECT_EQ(scrolls, 0);
    // While it runs, lookups of unknown keys report busy and refreshes are deferred.
    EXPECT_EQ(notes.LookupName("M9-9-9-9"), "<Lookup table is busy>");
    notes.SetViewFlags(vfShown, true);
    EXPECT_FALSE(notes.Refresh());
    EXPECT_TRUE(notes.EndUpdate(true)); // the deferred refresh runs now
    EXPECT_FALSE(notes.EndUpdate(true));
    EXPECT_EQ(notes.SIDField->AsString(), first);
    EXPECT_FALSE(notes.DataSet()->ControlsDisabled());
    notes.DataSet()->Next();
    EXPECT_EQ(scrolls, 1);
}

TEST_F(FrameworkTest, ATableWithTotalsAddsUpOncePerOpenPostAndDelete) {
    class TFees : public TEventTable {
    public:
        TFees() : TEventTable("Franchise", "Franchise") { SetOptions(1, true, 6, '$', 'F'); }
        void DefineFields() override {
            SIDField = New_TStringField(fkData, DataSet(), "SID", "Key", 29);
            CounterField = New_TIntegerField(fkData, DataSet(), "Counter", "Counter", 0, 0);
            VERField = New_TIntegerField(fkData, DataSet(), "VER", "Version", 0, 0);
            Fee = New_TSumMoneyField(fkData, DataSet(), "Fee", "Fee", 0, 0);
        }
        TSumMoneyField* Fee = nullptr;
    };
    TFees maker;
    ASSERT_TRUE(maker.CreateTableFile());
    maker.CloseTable();
    TFees fees;
    ASSERT_TRUE(fees.Open(false, ""));
    auto* sums = dynamic_cast<TSumVantorTable*>(fees.DataSet());
    ASSERT_NE(sums, nullptr);
    int passes = 0;
    sums->BeforeSumCalc = [&](TObject*) { ++passes; };
    ASSERT_TRUE(fees.Initialize());
    EXPECT_EQ(passes, 1);
    for (const char* fee : {"12.50", "7.25"}) {
        AnsiString sid;
        ASSERT_NE(fees.AppendWithID(sid, true), 0);
        fees.Fee->SetAsString(fee);
        ASSERT_TRUE(fees.Post(true));
    }
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(fees.Fee->Sum(), Currency::FromRaw(197500));
    ASSERT_TRUE(fees.Delete(true));
    EXPECT_EQ(passes, 4);
    EXPECT_EQ(fees.Fee->Sum(), Currency::FromRaw(125000));

    // A bulk walk adds up once, at its end.
    fees.BeginUpdate(true);
    for (fees.DataSet()->First(); !fees.DataSet()->Eof(); fees.DataSet()->Next()) {
        ASSERT_TRUE(fees.Edit(true));
        fees.Fee->SetAsString("1");
        ASSERT_TRUE(fees.Post(true));
    }
    EXPECT_EQ(passes, 4);
    fees.EndUpdate(true);
    EXPECT_EQ(passes, 5);
    EXPECT_EQ(fees.Fee->Sum(), Currency(1));
}

TEST_F(FrameworkTest, TheLookupCacheNamesKeys) {
    TTestPupils maker;
    ASSERT_TRUE(maker.CreateTableFile());
    maker.CloseTable();
    TTestPupils pupils;
    ASSERT_TRUE(pupils.Open(true, ""));
    const struct {
        const char* sid;
        const char* first;
        const char* last;
    } people[] = {{"P1", "Ann", "Lee"}, {"P3", "Bob", "Ray"}, {"P2", "Cy", "Fox"}};
    for (const auto& p : people) {
        pupils.DataSet()->Append();
        pupils.SIDField->SetAsString(p.sid);
        pupils.FirstName->SetAsString(p.first);
        pupils.LastName->SetAsString(p.last);
        ASSERT_TRUE(pupils.Post(true));
    }
    pupils.BuildLookup();
    ASSERT_NE(pupils.LookupCache(), nullptr);
    EXPECT_EQ(pupils.LookupCache()->Count(), 3);
    EXPECT_EQ(pupils.LookupName("P3"), "Bob Ray");
    EXPECT_EQ(pupils.LookupName(""), "");
    EXPECT_EQ(pupils.LookupName("P9"), "<Name not found>");
    EXPECT_EQ(pupils.LookupCache()->Count(), 3);

    // A pupil added elsewhere is loaded on its first lookup.
    TVANTORTable other;
    other.SetSessionName(SESN->GetSessionName());
    other.SetDatabaseName(SESN->GetDatabaseName());
    other.SetTableName("Pupils");
    other.Open();
    other.Append();
    other.FieldByName("SID")->SetAsString("P4");
    other.FieldByName("FirstName")->SetAsString("Di");
    other.FieldByName("LastName")->SetAsString("Orr");
    other.Post();
    EXPECT_EQ(pupils.LookupName("P4"), "Di Orr");
    EXPECT_EQ(pupils.LookupCache()->Count(), 4);

    // While the source is being edited, misses answer busy.
    ASSERT_TRUE(pupils.Edit(true));
    EXPECT_EQ(pupils.LookupName("P7"), "<Lookup table is busy>");
    EXPECT_EQ(pupils.LookupName("P1"), "Ann Lee");
    pupils.DataSet()->Cancel();

    OrderBy = true;
    const int at = pupils.AddLookupName("P5", "Jane", "Smith");
    EXPECT_EQ(pupils.LookupCache()->rStrings2(at), "Smith Jane");
    OrderBy = false;
    EXPECT_EQ(pupils.AddLookupName("", "No", "Key"), -1);
    pupils.RemoveLookupName("P5");
    EXPECT_EQ(pupils.LookupCache()->Count(), 4);
}

TEST_F(FrameworkTest, AKeyMetTwiceKeepsTheFirstName) {
    TTestPupils maker;
    ASSERT_TRUE(maker.CreateTableFile());
    maker.CloseTable();
    // The same key twice (a table without its unique index): the first record met names it.
    TVANTORTable raw;
    raw.SetSessionName(SESN->GetSessionName());
    raw.SetDatabaseName(SESN->GetDatabaseName());
    raw.SetTableName("Pupils");
    raw.DeleteIndex("");
    raw.Open();
    for (const char* name : {"First", "Second"}) {
        raw.Append();
        raw.FieldByName("SID")->SetAsString("P1");
        raw.FieldByName("FirstName")->SetAsString(name);
        raw.Post();
    }
    raw.Close();
    TTestPupils pupils;
    ASSERT_TRUE(pupils.Open(true, ""));
    EXPECT_EQ(pupils.LookupCache()->Count(), 1);
    EXPECT_EQ(pupils.LookupName("P1"), "First ");
}

// A source that walks its records out of key order (here a table without its index): the cache still
// holds its keys in byte order, letter case counting, and finds each of them.
TEST_F(FrameworkTest, ASourceOutOfKeyOrderFillsTheCacheInKeyOrder) {
    TTestPupils maker;
    ASSERT_TRUE(maker.CreateTableFile());
    maker.CloseTable();
    TVANTORTable raw;
    raw.SetSessionName(SESN->GetSessionName());
    raw.SetDatabaseName(SESN->GetDatabaseName());
    raw.SetTableName("Pupils");
    raw.DeleteIndex("");
    raw.Open();
    const std::vector<std::pair<const char*, const char*>> people{
        {"P3", "Cy"}, {"p1", "Di"}, {"P10", "Ed"}, {"P2", "Bo"}, {"P1", "Al"}, {"P3", "Fay"}};
    for (const auto& [sid, name] : people) {
        raw.Append();
        raw.FieldByName("SID")->SetAsString(sid);
        raw.FieldByName("FirstName")->SetAsString(name);
        raw.Post();
    }
    raw.Close();
    TTestPupils pupils;
    ASSERT_TRUE(pupils.Open(true, ""));
    std::vector<std::string> items;
    for (int i = 0; i < pupils.LookupCache()->Count(); ++i)
        items.push_back(pupils.LookupCache()->Strings(i).substr(0, pupils.LookupCache()->Strings(i).find('\x01')));
    EXPECT_EQ(items, (std::vector<std::string>{"P1", "P10", "P2", "P3", "p1"}));
    for (const auto& [sid, name] : std::vector<std::pair<const char*, const char*>>{
             {"P1", "Al "}, {"P10", "Ed "}, {"P2", "Bo "}, {"P3", "Cy "}, {"p1", "Di "}})
        EXPECT_EQ(pupils.LookupName(sid), name) << sid;
    EXPECT_EQ(pupils.LookupCache()->Count(), 5) << "every name came from the cache";
}

// The cache's own bisection: keys in unsigned byte order (a cp1252 letter after every ASCII one), a key
// that is the start of another told apart, and every absent key placed where it belongs, both for
// lookups and for the adds that insert at the place found.
TEST(LookupCache, FindsKeysInByteOrderAndPlacesAbsentOnes) {
    TLookupCache cache;
    cache.SetSorted(true);
    const std::vector<std::pair<std::string, std::string>> items{
        {"P2", "Bo"}, {"p1", "Di"}, {"P\xE9", "Ed"}, {"P10", "Cy"}, {"Z", "Fay"}, {"P1", "Al"}, {"P10", "Twice"}};
    for (const auto& [key, name] : items) cache.Add2(key, name);
    const std::vector<std::string> keys{"P1", "P10", "P2", "P\xE9", "Z", "p1"};
    ASSERT_EQ(cache.Count(), int(keys.size())) << "a key present once";
    for (int i = 0; i < cache.Count(); ++i)
        EXPECT_EQ(cache.Strings(i).substr(0, cache.Strings(i).find(TLookupCache::Separator)), keys[std::size_t(i)]);
    const std::vector<std::pair<std::string, std::string>> found{
        {"P1", "Al"}, {"P10", "Cy"}, {"P2", "Bo"}, {"P\xE9", "Ed"}, {"Z", "Fay"}, {"p1", "Di"}};
    for (const auto& [key, name] : found) {
        int index = -1;
        ASSERT_TRUE(cache.Find(key, index)) << key;
        EXPECT_EQ(cache.Name(index), name) << key;
    }
    // Keys holding a zero byte or the separator take the measured way; the others compare in place.
    for (const std::string& absent : {std::string(), std::string("P"), std::string("P0"), std::string("P100"),
                                     std::string("P15"), std::string("P3"), std::string("P\xE9x"), std::string("Y"),
                                     std::string("a"), std::string("q"), std::string("\xFF"), std::string("P1\0", 3),
                                     std::string("P1\x01"), std::string("P\x01")}) {
        int index = -1;
        EXPECT_FALSE(cache.Find(absent, index)) << absent;
        EXPECT_EQ(index, int(std::lower_bound(keys.begin(), keys.end(), absent) - keys.begin())) << absent;
    }
    // An item without a separator has no name part.
    TLookupCache bare;
    bare.Add("K");
    EXPECT_EQ(bare.Name(0), "");
}

// A large cache searched often finds its present keys through a hash index. Whatever changed the list
// before (adds, deletes, an exchange that breaks the order, sorts, clears, a text loaded, duplicates let
// in), every find answers as the bisection does, found or not and the place, letter case and byte order
// counting; and the index is in use where the keys stand in strictly ascending order.
TEST(LookupCache, HashedFindsAnswerAsTheBisectionAfterEveryChange) {
    TLookupCache cache;
    cache.SetSorted(true);
    auto keyOf = [](int n) { return std::string(n % 3 ? "P5-1-A-" : "p5-1-a-") + std::to_string(n); };
    // Present keys, and absent ones beside them: prefixes, longer keys, the other letter case, bytes
    // above 127, a zero byte and the separator.
    std::vector<std::string> probes;
    for (int n = 0; n < 400; n += 1) {
        probes.push_back(keyOf(n));
        if (n % 37 == 0) {
            probes.push_back(keyOf(n) + "0");
            probes.push_back(keyOf(n).substr(0, keyOf(n).size() - 1));
            probes.push_back(std::string(n % 3 ? "p5-1-a-" : "P5-1-A-") + std::to_string(n));
            probes.push_back(keyOf(n) + "\xE9");
            probes.push_back(keyOf(n) + std::string("\0", 1));
            probes.push_back(keyOf(n) + "\x01" + "Name");
        }
    }
    probes.push_back(std::string());
    probes.push_back("\xFF");
    const struct {
        const char* what;
        std::function<void()> change;
        bool indexed; // the keys then stand in strictly ascending order, enough of them
    } steps[] = {
        {"filled", [&] { for (int n = 0; n < 300; ++n) cache.Add2(keyOf(n * 7 % 300), "Name " + std::to_string(n)); }, true},
        {"added", [&] { for (int n = 300; n < 400; n += 3) cache.Add2(keyOf(n), "Late"); }, true},
        {"deleted", [&] { for (int i = 0; i < 40; ++i) cache.Delete(i * 5); }, true},
        {"removed by key", [&] {
             for (int n = 1; n < 400; n += 11)
                 if (int at = -1; cache.Find(keyOf(n), at)) cache.Delete(at);
         }, true},
        {"exchanged", [&] { cache.Exchange(3, cache.Count() - 4); }, false},
        {"sorted again", [&] { cache.SetSorted(false); cache.SetSorted(true); }, true},
        {"duplicates let in", [&] { cache.SetDuplicates(dupAccept); cache.Add2(keyOf(14), "Twin"); cache.Add2(keyOf(14), "Triplet"); }, false},
        {"a duplicate deleted", [&] { int at = -1; cache.Bisect(keyOf(14), at); cache.Delete(at); cache.Delete(at); cache.SetDuplicates(dupIgnore); }, true},
        {"cleared", [&] { cache.Clear(); }, false},
        {"text loaded", [&] {
             std::string text;
             for (int n = 0; n < 200; ++n) text += keyOf(n * 3) + "\x01" + "T\r\n";
             cache.SetSorted(false);
             cache.SetText(text);
             cache.SetSortedInOrder();
         }, false},
        {"sorted by its own order", [&] { cache.SetSorted(false); cache.SetSorted(true); }, true},
        {"an item replaced", [&] { cache.SetSorted(false); cache.SetStrings(10, keyOf(0) + "\x01" + "Moved"); }, false},
        {"refilled in order", [&] {
             cache.BeginUpdate();
             cache.Clear();
             for (int n = 0; n < 250; ++n) cache.Add(keyOf(100 + n) + "\x01" + "B");
             cache.SetSortedInOrder();
             cache.EndUpdate();
         }, false},
        {"a key added to the order", [&] { cache.SetSorted(false); cache.SetSorted(true); cache.Add2(keyOf(5), "New"); }, true},
    };
    for (const auto& step : steps) {
        step.change();
        // Two passes: the first starts on the bisection and builds the index on its way, the second is
        // answered from the index where it is in use.
        for (int pass = 0; pass < 2; ++pass)
            for (const std::string& key : probes) {
                int hashed = -7, bisected = -7;
                const bool found = cache.Find(key, hashed);
                ASSERT_EQ(found, cache.Bisect(key, bisected)) << step.what << ": " << key;
                ASSERT_EQ(hashed, bisected) << step.what << ": " << key;
            }
        EXPECT_EQ(cache.Indexed(), step.indexed) << step.what;
    }
    // A list unchanged since its index was built keeps it; any change leaves it unused until rebuilt.
    ASSERT_TRUE(cache.Indexed());
    cache.Delete(0);
    EXPECT_FALSE(cache.Indexed());
}

TEST_F(FrameworkTest, CustomFieldsOfThePlugInByKind) {
    class TWithExtras : public TTestPupils {
    public:
        void DefineFields() override {
            TTestPupils::DefineFields();
            const TPbmFieldDesc extras[] = {
                {0, "Points", "Points", 0, 1, 99, "", ""},       {1, "Rank", "Rank", 0, 0, 9, "", ""},
                {2, "Gearbox", "Gearbox", 0, 0, 0, "Manual;Auto", ""}, {3, "Needs", "Needs", 0, 0, 0, "A;B", ""},
                {4, "Joined", "Joined", 0, 0, 0, "", ""},        {5, "Deposit", "Deposit", 0, 0, 500, "", ""},
                {6, "Nick", "Nick", 12, 0, 0, "", ""},           {7, "Car", "Car", 20, 0, 0, "Fiesta;Polo", "Cars"},
                {8, "Remarks", "Remarks", 0, 0, 0, "", ""},      {9, "Odd", "Odd", 0, 0, 0, "", ""},
                {6, "FirstName", "Again", 99, 0, 0, "", ""},
            };
            for (const TPbmFieldDesc& d : extras) AddCustomField(d);
        }
    } table;
    ASSERT_TRUE(table.CreateDataset(""));
    TDataSet* ds = table.DataSet();
    EXPECT_NE(dynamic_cast<TIntegerField*>(ds->FindField("Points")), nullptr);
    EXPECT_NE(dynamic_cast<TSmallintField*>(ds->FindField("Rank")), nullptr);
    EXPECT_NE(dynamic_cast<TEnumField*>(ds->FindField("Gearbox")), nullptr);
    EXPECT_NE(dynamic_cast<TFlagsField*>(ds->FindField("Needs")), nullptr);
    EXPECT_NE(dynamic_cast<TDateExField*>(ds->FindField("Joined")), nullptr);
    EXPECT_NE(dynamic_cast<TCurrencyField*>(ds->FindField("Deposit")), nullptr);
    EXPECT_EQ(ds->FindField("Nick")->Size(), 12);
    EXPECT_NE(dynamic_cast<TPickField*>(ds->FindField("Car")), nullptr);
    EXPECT_NE(dynamic_cast<TMemoField*>(ds->FindField("Remarks")), nullptr);
    EXPECT_EQ(ds->FindField("Odd"), nullptr);
    EXPECT_EQ(ds->FindField("FirstName")->DisplayLabel(), "First Name");
    EXPECT_EQ(ds->FindField("Deposit")->DisplayLabel(), "Deposit");
}

TEST_F(FrameworkTest, PeriodTablesRememberTheirPeriodAndWarnOfHiddenRecords) {
    FixClock(EncodeDate(2024, 5, 6));
    class TInvoices : public TPeriodTable {
    public:
        TInvoices() : TPeriodTable("Invoices", "Invoice") { SetOptions(0, true, 4, '$', 'I'); }
        void DefineFields() override {
            SIDField = New_TStringField(fkData, DataSet(), "SID", "Key", 29);
            CounterField = New_TIntegerField(fkData, DataSet(), "Counter", "Counter", 0, 0);
            VERField = New_TIntegerField(fkData, DataSet(), "VER", "Version", 0, 0);
            DateField = New_TDateField(fkData, DataSet(), "InvDate", "Date", "");
        }
    };
    {
        TInvoices invoices;
        EXPECT_EQ(invoices.Period.Start, EncodeDate(2024, 1, 1));
        EXPECT_EQ(invoices.Period.End, EncodeDate(2025, 1, 1));
        ASSERT_TRUE(invoices.CreateTableFile());
        invoices.CloseTable();
        ASSERT_TRUE(invoices.Open(true, ""));
        invoices.Period = {EncodeDate(2024, 3, 1), EncodeDate(2024, 4, 1)};
        invoices.DataSet()->SetFilter("InvDate >= '2024-03-01'");
        invoices.DataSet()->SetFiltered(true);
        AnsiString sid;
        ASSERT_NE(invoices.AppendWithID(sid, true), 0);
        invoices.DateField->SetAsDateTime(EncodeDate(2024, 5, 1));
        ASSERT_TRUE(invoices.Post(true));
        EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{"The record will be hidden because it is outside of the "
                                                        "shown time period"}));
        invoices.CloseTable();
    }
    TInvoices again;
    EXPECT_EQ(again.Period.Start, EncodeDate(2024, 3, 1));
    EXPECT_EQ(again.Period.End, EncodeDate(2024, 4, 1));
}

} // namespace
} // namespace data_test
