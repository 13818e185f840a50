// Applying received update files to an open diary, and renumbering an instructor: records are made from
// the diary's own rows as another diary sends them (values taken from an edit buffer, then cancelled),
// put into the Inbox, and applied through the lock module as the program installs it.

#include <algorithm>
#include <fstream>

#include "data/dat.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "engine/storage/os_layer.h"
#include "shell/diary_seam.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_files.h"
#include "foundation/fn_install.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "face/picture.h"
#include "net/diary_changes.h"
#include "net/wanup.h"
#include "face/fcctrl_buttons.h"
#include "net_fixture.h"
#include "platform/vcl/testing.h"
#include "platform/rtl/files.h"
#include "shell/dlg_status.h"

namespace net_test {
namespace {

const AnsiString kSender = AnsiString("PC9") + RecAuditSep + "joe" + RecAuditSep + "dbjoe" + RecAuditSep;

class ApplyUpdates : public TNetTest {
protected:
    void SetUp() override {
        LanOn = false;
        TNetTest::SetUp();
        FixClock(EncodeDate(2024, 6, 3) + EncodeTime(9, 0, 0, 0));
        ASSERT_TRUE(NewDiary("Ann"));
        AddInstructorRow(7, "Bob", "Baker");
        AddInstructorRow(8, "Cat", "Cole");
        Amy = TbPup->AddPupil("Amy", "Pond");
        Ben = TbPup->AddPupil("Ben", "Bell");
        for (const AnsiString& key : {Amy, Ben}) {
            ASSERT_TRUE(TbPup->LocateSID(key));
            ASSERT_TRUE(TbPup->Edit(true));
            TbPup->AllocOVU->SetAsInteger(7);
            ASSERT_TRUE(TbPup->Post(true));
        }
        TbOvu->SelectInstructor(7);
        Switchboard.Mode = sm_SaveNetRecord;
        // As an accepted invitation sets them.
        SetINOP(4096, true);
        SetINOP(512, false);
        SetINOP(1024, false);
        SetINOP(256, false);
        Netrec::OnStored = [this](const AnsiString& file, const AnsiString&) {
            if (file.find("Outbox") != AnsiString::npos) Written.push_back(file);
            else if (file.find("Versions") != AnsiString::npos) Stamped.push_back(file);
            else Audited.push_back(file);
        };
        Folder = TbLsn->GetDatabaseFolder();
    }
    void TearDown() override {
        Netrec::OnStored = nullptr;
        Switchboard.Mode = sm_None;
        TNetTest::TearDown();
    }

    // The net record of the table's current row buffer as another installation sends it.
    static AnsiString RecordOf(TTableBase* table, char command, int owner, const AnsiString& stamp,
                               const AnsiString& returnAddress = "office_000@switch+test", int installation = 55,
                               int target = 0) {
        TSnapshot writer(table->DataSet(), table->KeyPrefix());
        AnsiString text;
        text += RecNetStart;
        text += RecNetSep;
        const TField* ver = table->DataSet()->FindField("VER");
        for (const AnsiString& f :
             {stamp, table->Caption(), IntToStr(installation), IntToStr(owner), IntToStr(target),
              IntToStr(int(dynamic_cast<TNetTable*>(table)->NetType())), IntToStr(ver ? ver->AsInteger() : 0),
              AnsiString("office_000")})
            text += f + RecNetSep;
        return text + writer.FmtAudiRecord(command, kSender) + Netrec::FormatFooter(returnAddress);
    }
    // A lesson package of the current lesson row (its Groups rows as the main table shows them).
    static AnsiString PackageOf(char command, const AnsiString& stamp, int version) {
        const AnsiString audit = BuildLessonPackage(command);
        AnsiString text;
        text += RecNetStart;
        text += RecNetSep;
        for (const AnsiString& f : {stamp, AnsiString("Lesson"), AnsiString("55"), AnsiString("7"), AnsiString("0"),
                                    AnsiString("2"), IntToStr(version), AnsiString("office_000")})
            text += f + RecNetSep;
        // The identity of the sender in place of this computer's.
        TNetRecord probe;
        EXPECT_TRUE(probe.ReadAudiString(audit));
        return text + audit + Netrec::FormatFooter("office_000@switch+test");
    }
    // Puts the record into the Inbox under the name; its path.
    AnsiString Receive(const AnsiString& text, const AnsiString& name) {
        const AnsiString path = NetPath_Inbox(Folder) + name;
        ForceDirectory(NetPath_Inbox(Folder));
        EXPECT_TRUE(SaveToFile(path, text));
        return path;
    }
    int InboxCount() const { return int(ListFolder(NetPath_Inbox(Folder), "*.tvnu").size()); }
    int ProcessedCount() const { return int(ListFolder(NetPath_Inbox_Processed(Folder), "*.tvnu").size()); }
    // The pupil's first name and version as stored now.
    static std::pair<std::string, int> Pupil(const AnsiString& key) {
        TbPup->DataSet()->Refresh();
        EXPECT_TRUE(TbPup->LocateSID(key));
        return {std::string(TbPup->Name1->AsString()), TbPup->VERField->AsInteger()};
    }
    // Amy's row as another diary changed it: the first name, the version relative to the local one.
    AnsiString AmyChanged(const AnsiString& name, int versionStep, const AnsiString& stamp) {
        EXPECT_TRUE(TbPup->LocateSID(Amy));
        EXPECT_TRUE(TbPup->Edit(true));
        TbPup->Name1->SetAsString(name);
        TbPup->VERField->SetAsInteger(TbPup->VERField->AsInteger() + versionStep);
        const AnsiString text = RecordOf(TbPup, 'A', 7, stamp);
        TbPup->DataSet()->Cancel();
        return text;
    }

    AnsiString Amy, Ben, Folder;
    std::vector<AnsiString> Written, Audited, Stamped;
};

TEST_F(ApplyUpdates, PlainRowsByVersionAndTheCompareOption) {
    const struct {
        bool compare;
        int step;
        const char* name;  // the first name afterwards
        int replicated;    // update files written (the local row sent back)
    } cases[] = {
        {true, 1, "Amelia", 0},  // newer: applied
        {true, -1, "Amy", 1},    // older with the compare option: the local row goes back out
        {false, -1, "Amelia", 0}, // older without it: overwrites
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        SetINOP(4096, c.compare);
        const int before = Pupil(Amy).second;
        Written.clear();
        Receive(AmyChanged("Amelia", c.step, "2024-06-03 09.00.00(1)"), "a.tvnu");
        EXPECT_EQ(WAN->ApplyInbox(), 1) << "counted as applied in every case";
        EXPECT_EQ(InboxCount(), 0);
        const auto [name, version] = Pupil(Amy);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(version, c.name == std::string("Amy") ? before : before + c.step) << "the version it arrived with";
        EXPECT_EQ(int(Written.size()), c.replicated) << "an applied row writes no update file";
        // Back to Amy for the next case, as a local change.
        ASSERT_TRUE(TbPup->LocateSID(Amy));
        ASSERT_TRUE(TbPup->Edit(true));
        TbPup->Name1->SetAsString("Amy");
        ASSERT_TRUE(TbPup->Post(true));
    }
    EXPECT_EQ(ProcessedCount(), 1) << "moved to InboxProcessed, a file of the same name replaced";
}

TEST_F(ApplyUpdates, AppliedRowsAreAuditedWithTheSendersIdentity) {
    SetAPLO(Audit, true);
    Audited.clear();
    Receive(AmyChanged("Amelia", 1, "2024-06-03 09.00.00(1)"), "a.tvnu");
    ASSERT_EQ(WAN->ApplyInbox(), 1);
    ASSERT_EQ(Audited.size(), 1u);
    AnsiString line;
    ASSERT_TRUE(LoadFromFileEx(Audited[0], line)) << LastJixError;
    TNetRecord record;
    // The last line of the day's file.
    line = line.substr(0, line.size() - 2);
    ASSERT_TRUE(record.ReadAudiString(line.substr(line.rfind('\n') + 1))) << record.GetNetErrorStr();
    EXPECT_EQ(record.Command, 'R');
    EXPECT_EQ(record.Computer, "PC9");
    EXPECT_EQ(record.WinUser, "joe");
    EXPECT_EQ(record.DbUser, "dbjoe");
    EXPECT_EQ(record.Values->Values("Name1"), "Amelia");
    SetAPLO(Audit, false);
}

TEST_F(ApplyUpdates, EqualVersionsKeepTheSameWinnerOnEveryDiary) {
    // A local change of Amy remembers its stamp (this installation, its own account; typed here with its
    // mail domain and in capitals).
    Installation.UserAccount = "Office_001@switch+test";
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->Name1->SetAsString("Local");
    ASSERT_TRUE(TbPup->Post(true));
    ASSERT_EQ(Written.size(), 1u);
    AnsiString own;
    ASSERT_GT(LoadFromFile(Written[0], own), 0);
    TNetRecord mine;
    ASSERT_TRUE(mine.ReadNetString(own + Netrec::FormatFooter("office_001@switch+test")));
    // The stamp kept here is the one every other diary reads from the record: otherwise two diaries that
    // changed Amy in the same second could each take the other's change.
    Netrec::TRecordStamp held;
    ASSERT_TRUE(Netrec::ReadRecordStamp(TbPup->GetDatabaseFolder(), Amy, held));
    const Netrec::TRecordStamp seen = Netrec::StampOf(mine);
    EXPECT_EQ(held.Stamp, seen.Stamp);
    EXPECT_EQ(held.Installation, seen.Installation);
    EXPECT_EQ(held.Account, seen.Account);

    // A record of the same version stamped before the local change loses and is consumed unapplied.
    Written.clear();
    Receive(AmyChanged("Early", 0, "2000-01-01 00.00.00(1)"), "early.tvnu");
    EXPECT_EQ(WAN->ApplyInbox(), 1);
    EXPECT_EQ(Pupil(Amy).first, "Local");
    EXPECT_TRUE(Written.empty()) << "a losing record is not replicated back";
    EXPECT_EQ(InboxCount(), 0);

    // One stamped later wins; the row then holds its stamp, so a repeat of the earlier one still loses.
    Receive(AmyChanged("Later", 0, "2099-01-01 00.00.00(1)"), "later.tvnu");
    EXPECT_EQ(WAN->ApplyInbox(), 1);
    EXPECT_EQ(Pupil(Amy).first, "Later");
    Receive(AmyChanged("Early", 0, "2000-01-01 00.00.00(1)"), "early.tvnu");
    EXPECT_EQ(WAN->ApplyInbox(), 1);
    EXPECT_EQ(Pupil(Amy).first, "Later");

    // The rule itself: the later stamp, then the school office, then the installation, then the account.
    using Netrec::TRecordStamp;
    const struct {
        TRecordStamp in, held;
        bool wins;
    } rules[] = {
        {{"2024-06-03 09.00.00(2)", 1, "a_1"}, {"2024-06-03 09.00.00(10)", 9, "a_000"}, false},
        {{"2024-06-03 09.00.01(1)", 1, "a_1"}, {"2024-06-03 09.00.00(10)", 9, "a_000"}, true},
        {{"2024-06-03 09.00.00(1)", 1, "a_000"}, {"2024-06-03 09.00.00(1)", 9, "a_1"}, true},
        {{"2024-06-03 09.00.00(1)", 1, "a_1"}, {"2024-06-03 09.00.00(1)", 9, "a_000"}, false},
        {{"2024-06-03 09.00.00(1)", 9, "a_1"}, {"2024-06-03 09.00.00(1)", 3, "a_2"}, true},
        {{"2024-06-03 09.00.00(1)", 3, "a_3"}, {"2024-06-03 09.00.00(1)", 3, "a_2"}, true},
        {{"2024-06-03 09.00.00(1)", 3, "a_2"}, {"2024-06-03 09.00.00(1)", 3, "a_2"}, false},
    };
    for (const auto& r : rules) {
        EXPECT_EQ(Netrec::IncomingWins(r.in, &r.held), r.wins) << r.in.Stamp << " " << r.in.Account;
        // Each side of a pair decides the same way.
        if (r.in.Stamp != r.held.Stamp || r.in.Account != r.held.Account || r.in.Installation != r.held.Installation)
            EXPECT_NE(Netrec::IncomingWins(r.held, &r.in), r.wins);
    }
    EXPECT_TRUE(Netrec::IncomingWins(rules[0].in, nullptr)) << "a row without a stamp counts as older";
}

TEST_F(ApplyUpdates, AStampIsKeptOnlyWithTheRowsOfItsBatch) {
    // A local change of Amy, then a received change of the same version stamped later, which wins.
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->Name1->SetAsString("Local");
    ASSERT_TRUE(TbPup->Post(true));
    Receive(AmyChanged("Later", 0, "2099-01-01 00.00.00(1)"), "later.tvnu");
    // The disk fails from the moment the received row is written until the run ends: its batch is not
    // stored.
    SetAPLO(Audit, true);
    bool failing = false;
    Netrec::OnStored = [&](const AnsiString& file, const AnsiString&) {
        if (file.find(".audit") != AnsiString::npos) failing = true;
    };
    OSSetWriteFailureHook([&](TOSWriteKind, Integer) { return !failing; });
    EXPECT_EQ(WAN->ApplyInbox(), 0);
    OSSetWriteFailureHook(nullptr);
    EXPECT_EQ(StatusLinesWith("WAN-328"), 1);
    EXPECT_EQ(Pupil(Amy).first, "Local");
    EXPECT_EQ(InboxCount(), 1);
    // The stamp held is still the local change's: the update applied again wins.
    EXPECT_EQ(WAN->ApplyInbox(), 1);
    EXPECT_EQ(Pupil(Amy).first, "Later");
    EXPECT_EQ(InboxCount(), 0);
    SetAPLO(Audit, false);
}

TEST_F(ApplyUpdates, RefusedRecordsStayInTheInbox) {
    Receive("not a record", "bad.tvnu");
    // A Memo record: no private table.
    AnsiString memo = AmyChanged("X", 1, "2024-06-03 09.00.00(1)");
    memo[memo.find(AnsiString(1, RecAuditSep) + "P" + AnsiString(1, RecAuditSep)) + 1] = 'M';
    Receive(memo, "memo.tvnu");
    // An owner this diary does not know.
    AnsiString stranger = AmyChanged("Y", 1, "2024-06-03 09.00.00(2)");
    const std::size_t owner = stranger.find(AnsiString(1, RecNetSep) + "7" + AnsiString(1, RecNetSep));
    stranger.replace(owner + 1, 1, "99");
    Receive(stranger, "stranger.tvnu");
    EXPECT_EQ(WAN->ApplyInbox(), 0);
    EXPECT_EQ(InboxCount(), 3);
    EXPECT_EQ(StatusLinesWith("WAN-320"), 1);
    EXPECT_EQ(StatusLinesWith("WAN-370"), 1);
    EXPECT_EQ(StatusLinesWith("WAN-330"), 1);
    EXPECT_EQ(StatusLinesWith("Updated 0 of 3"), 1);
    EXPECT_EQ(Pupil(Amy).first, "Amy");
}

TEST_F(ApplyUpdates, ACancelStopsItsOwnRunOnlyTheNextApplyRunsWhole) {
    SetAPLO(Audit, true);
    Receive(AmyChanged("Amelia", 1, "2024-06-03 09.00.00(1)"), "a.tvnu");
    Receive(AmyChanged("Amalia", 2, "2024-06-03 09.00.00(2)"), "b.tvnu");
    // Cancel in the synchronisation window while the first update is written: the run stops before the
    // second; the next Update Diary applies it, and then another update after one more Cancel.
    int audited = 0;
    Netrec::OnStored = [&](const AnsiString& file, const AnsiString&) {
        if (file.find(".audit") == AnsiString::npos || ++audited != 1) return;
        if (auto* w = dynamic_cast<TFWanup*>(Application->FindComponent("FWanup"))) w->CancelBusy();
    };
    std::vector<int> applied;
    AnswerNextModal([&](TCustomForm* form) {
        auto* w = dynamic_cast<TFWanup*>(form);
        ASSERT_NE(w, nullptr);
        w->UpdateDiaryClick();
        applied.push_back(w->AppliedCount());
        w->UpdateDiaryClick();
        applied.push_back(w->AppliedCount());
        w->CancelBusy();
        Receive(AmyChanged("Amaya", 3, "2024-06-03 09.00.00(3)"), "c.tvnu");
        w->UpdateDiaryClick();
        applied.push_back(w->AppliedCount());
        w->SetModalResult(mrCancel);
    });
    ShowWanup(0, 0);
    EXPECT_EQ(applied, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(InboxCount(), 0);
    EXPECT_EQ(Pupil(Amy).first, "Amaya");
    SetAPLO(Audit, false);
}

TEST_F(ApplyUpdates, UpdatesLeaveTheInboxOnlyOnceTheirBatchIsStored) {
    // Thirty changes of Amy, each a version newer than the one before, and an unreadable file among them.
    SetAPLO(Audit, true);
    constexpr int kChanges = 30;
    const int before = Pupil(Amy).second;
    for (int i = 0; i < kChanges; ++i)
        Receive(AmyChanged("Amy" + IntToStr(i), i + 1, "2024-06-03 09.00.00(" + IntToStr(i) + ")"),
                Format("u%02d.tvnu", {i}));
    Receive("not a record", "u10b.tvnu");
    // Where the Inbox stands as each change is audited: the files of the open batch are all still there.
    std::vector<int> processedAt;
    std::vector<int> stampedAt; // the same as each change stamp is written
    Netrec::OnStored = [&](const AnsiString& file, const AnsiString&) {
        if (file.find("Versions") != AnsiString::npos)
            stampedAt.push_back(ProcessedCount());
        else if (file.find("Outbox") == AnsiString::npos)
            processedAt.push_back(ProcessedCount());
    };
    EXPECT_EQ(WAN->ApplyInbox(), kChanges);
    ASSERT_EQ(int(processedAt.size()), kChanges);
    EXPECT_EQ(processedAt.front(), 0);
    EXPECT_EQ(processedAt[23], 0) << "the first batch is still open at its last update";
    EXPECT_EQ(processedAt[24], 24) << "the first batch's files left once it was stored";
    EXPECT_EQ(processedAt.back(), 24);
    // The stamps of a batch are written once its rows are stored, before its files leave the Inbox.
    ASSERT_EQ(int(stampedAt.size()), 2) << "one for each batch: its last change of Amy";
    EXPECT_EQ(stampedAt[0], 0);
    EXPECT_EQ(stampedAt[1], 24);
    EXPECT_EQ(ProcessedCount(), kChanges);
    EXPECT_EQ(InboxCount(), 1) << "the unreadable file stays";
    EXPECT_EQ(StatusLinesWith("WAN-320"), 1);
    EXPECT_EQ(Pupil(Amy), std::make_pair(std::string("Amy29"), before + kChanges));
    // The stored rows, read by a table object of its own.
    EXPECT_EQ(CountRecordsWhere("Pupils", "Name1", "'Amy29'"), 1);
    SetAPLO(Audit, false);
}

class ApplyLessons : public ApplyUpdates {
protected:
    void SetUp() override {
        ApplyUpdates::SetUp();
        TBooking b;
        b.OvuID = 7;
        b.PupSID = Amy;
        b.LsnDate = EncodeDate(2024, 6, 10);
        b.LsnTime = 600;
        b.Dura = 60;
        ASSERT_TRUE(TbLsn->BookLesson(b)) << LastJixError;
        Lesson = b.LsnSID;
        TBooking second = b;
        second.PupSID = Ben;
        ASSERT_TRUE(TbGrp->AddPupilToLesson(Lesson, second)) << LastJixError;
        Written.clear();
    }
    // The lesson's package as another diary sends it after taking Ben off the lesson: a newer version
    // whose Groups section lists Amy's row only.
    AnsiString PackageWithoutBen(const AnsiString& stamp = "2024-06-03 09.00.00(5)") {
        EXPECT_TRUE(TbLsn->LocateSID(Lesson));
        TbGrp->DataSet()->Refresh();
        const int version = TbLsn->VERField->AsInteger() + 1;
        EXPECT_TRUE(TbLsn->Edit(true));
        TbLsn->VERField->SetAsInteger(version);
        AnsiString text = PackageOf('A', stamp, version);
        TbLsn->DataSet()->Cancel();
        const std::size_t open = text.find(RecGroupsSec), close = text.find(RecGroupsSec, open + 1);
        const AnsiString rows = text.substr(open + 1, close - open - 1);
        AnsiString kept;
        for (std::size_t start = 0, end; (end = rows.find(RecRowSep, start)) != AnsiString::npos; start = end + 1) {
            const AnsiString row = rows.substr(start, end - start + 1);
            if (row.find(AnsiString("PupSID") + RecNameSep + Ben) == AnsiString::npos) kept += row;
        }
        EXPECT_LT(kept.size(), rows.size()) << "Ben's row left the package";
        return text.substr(0, open + 1) + kept + text.substr(close);
    }
    static int GroupRows(const AnsiString& lesson) { return CountRecordsWhere("Groups", "LsnSID", "'" + lesson + "'"); }
    AnsiString Lesson;
};

TEST_F(ApplyLessons, APackageThatDropsAPupilDropsItsGroupsRowUnlessDeletingIsOff) {
    ASSERT_EQ(GroupRows(Lesson), 2);
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        SetINOP(512, keep);
        Receive(PackageWithoutBen(), "lesson.tvnu");
        EXPECT_EQ(WAN->ApplyInbox(), 1);
        EXPECT_EQ(GroupRows(Lesson), keep ? 2 : 1);
        EXPECT_TRUE(Written.empty()) << "applied packages write no update file";
    }
    EXPECT_EQ(CountRecordsWhere("Groups", "PupSID", "'" + Ben + "'"), 0);
}

TEST_F(ApplyLessons, ALessonLockedElsewhereStaysWithTheLockFailureCount) {
    const AnsiString package = PackageWithoutBen();
    // Another computer's live lock on the lesson.
    std::unique_ptr<TDataSet> locks(Dat::CloneTable(WAN->TbWan()));
    locks->Open();
    locks->Append();
    locks->FieldByName("SID")->SetAsString(Lesson);
    locks->FieldByName("Host")->SetAsString("OFFICE2");
    locks->FieldByName("Time")->SetAsDateTime(NowUTC());
    locks->Post();
    Receive(package, "lesson.tvnu");
    EXPECT_EQ(WAN->ApplyInbox(), 0);
    EXPECT_EQ(WAN->LockFailures(), 1);
    EXPECT_EQ(InboxCount(), 1);
    EXPECT_EQ(StatusLinesWith("WAN-360"), 1);
    EXPECT_EQ(GroupRows(Lesson), 2);
}

TEST_F(ApplyLessons, TheSynchronisationWindowUpdatesTheDiaryAndClosesWhenItsInboxEmpties) {
    // Update Diary in the window on the Inbox with "Close when finish" on; whether the window closed itself.
    auto updateDiary = [&](int applied) {
        bool closed = false;
        AnswerNextModal([&](TCustomForm* form) {
            auto* w = dynamic_cast<TFWanup*>(form);
            ASSERT_NE(w, nullptr);
            w->CloseWhenFinish->SetSelected(true);
            w->UpdateDiaryClick();
            EXPECT_EQ(w->AppliedCount(), applied);
            closed = w->ModalResult() == mrOk;
            if (!closed) w->SetModalResult(mrCancel);
        });
        ShowWanup(0, 0);
        return closed;
    };
    // An empty Inbox stays empty: nothing to close for.
    EXPECT_FALSE(updateDiary(0));
    // A refused file stays: the message, and the window stays open.
    Receive("not a record", "bad.tvnu");
    Boxes.Shown.clear();
    EXPECT_FALSE(updateDiary(0));
    EXPECT_TRUE(Boxes.Has("Not all updates are processed."));
    ASSERT_TRUE(DeleteFile(NetPath_Inbox(Folder) + "bad.tvnu"));
    // A lesson locked elsewhere: the question; No applies nothing more and keeps the window.
    const AnsiString package = PackageWithoutBen();
    std::unique_ptr<TDataSet> locks(Dat::CloneTable(WAN->TbWan()));
    locks->Open();
    locks->Append();
    locks->FieldByName("SID")->SetAsString(Lesson);
    locks->FieldByName("Host")->SetAsString("OFFICE2");
    locks->FieldByName("Time")->SetAsDateTime(NowUTC());
    locks->Post();
    Receive(package, "lesson.tvnu");
    Boxes.Shown.clear();
    Boxes.Answers = {false};
    EXPECT_FALSE(updateDiary(0));
    EXPECT_TRUE(Boxes.Has("The diary update is not completed.\r1 record(s) were locked by another user."));
    EXPECT_EQ(InboxCount(), 1);
    // The lock gone: applied, the Inbox empty, the window closes by itself and, as the user asked, the
    // received changes show: the log of today's data transmission.
    locks->First();
    locks->Delete();
    SetAPLO(ShowDiaryChanges, true);
    EXPECT_TRUE(updateDiary(1));
    EXPECT_EQ(InboxCount(), 0);
    EXPECT_EQ(GroupRows(Lesson), 1);
    TFDiaryChanges* changes = FindDiaryChanges();
    ASSERT_NE(changes, nullptr);
    EXPECT_EQ(changes->Entries().Count(), 1);
    delete changes;
}

TEST_F(ApplyLessons, ALessonDeletionDeletesItsGroupsRowsUnlessDeletingIsOff) {
    ASSERT_TRUE(TbLsn->LocateSID(Lesson));
    AnsiString text = RecordOf(TbLsn, 'D', 7, "2024-06-03 09.00.00(7)");
    // Net type 5.
    const AnsiString two = AnsiString(1, RecNetSep) + "2" + AnsiString(1, RecNetSep);
    text.replace(text.find(two) + 1, 1, "5");
    SetINOP(512, true);
    Receive(text, "del.tvnu");
    EXPECT_EQ(WAN->ApplyInbox(), 0);
    EXPECT_EQ(InboxCount(), 1) << "kept while deleting is off";
    SetINOP(512, false);
    EXPECT_EQ(WAN->ApplyInbox(), 1);
    EXPECT_EQ(InboxCount(), 0);
    EXPECT_EQ(GroupRows(Lesson), 0);
    EXPECT_EQ(CountRecordsWhere("Lessons", "SID", "'" + Lesson + "'"), 0);
    EXPECT_TRUE(Written.empty());
}

TEST_F(ApplyLessons, AnAppliedPackageIsListedInTheDiaryChangesOfTheTransmission) {
    Receive(PackageWithoutBen(), "lesson.tvnu");
    ASSERT_EQ(WAN->ApplyInbox(), 1);
    // The day's log of received changes, as the synchronisation window opens it after an update.
    const AnsiString session = FormatDateTime("yyyy-mm-dd", Date()) + " (data transmission)";
    ShowDiaryChangesWindow(session);
    TFDiaryChanges* window = FindDiaryChanges();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->Entries().Count(), 1);
    AnsiString text;
    window->LBData(window->LB, 0, text);
    EXPECT_EQ(text, "10/06/2024 10:00 - Modified");
    EXPECT_EQ(window->Entries()[0].substr(window->Entries()[0].find('|') + 1), Lesson);
    Application->ProcessMessages();
    picture::SaveGallery(*GrabControl(window), "received-diary-changes");
    delete window;
}

TEST_F(ApplyLessons, ARenumberingCancelledMidwayKeepsWhatItDidAndARepeatFinishesIt) {
    ASSERT_TRUE(DataNetNeighbour().OpenSyncTables());
    // The lesson is held elsewhere while the run reaches the Lessons table; the user cancels.
    TDataSet* lessons = WAN->SyncTableByLetter('L')->DataSet();
    lessons->BeforeEdit = [](TDataSet*) { throw Exception("Record locked"); };
    Boxes.Answers = {false};
    EXPECT_EQ(DataNetNeighbour().RenumberIds(7, 4500, "T4500-000001"), 0);
    EXPECT_EQ(CountRecordsWhere("Pupils", "AllocOVU", "4500"), 2) << "the tables before Lessons stay renumbered";
    EXPECT_EQ(CountRecordsWhere("Lessons", "OvuID", "7"), 1);
    EXPECT_EQ(CountRecordsWhere("Instructors", "OvuID", "7"), 1) << "the instructor keeps the previous number";
    // Released: the repeat finds the instructor again and finishes.
    lessons->BeforeEdit = nullptr;
    EXPECT_EQ(DataNetNeighbour().RenumberIds(7, 4500, "T4500-000001"), 4500);
    EXPECT_EQ(CountRecordsWhere("Lessons", "OvuID", "4500"), 1);
    EXPECT_EQ(CountRecordsWhere("Groups", "LsnOvuID", "4500"), 2);
    EXPECT_EQ(CountRecordsWhere("Instructors", "OvuID", "4500"), 1);
    DataNetNeighbour().CloseSyncTables();
}

TEST_F(ApplyLessons, ALessonDeletedHereIsNotBroughtBackByItsEarlierChanges) {
    // The package of the lesson as another diary sent it before the deletion here.
    const AnsiString earlier = PackageWithoutBen("2024-06-03 08.59.00(5)");
    ASSERT_EQ(TbLsn->DeleteLesson(Lesson, false), 1) << LastJixError;
    ASSERT_EQ(Written.size(), 1u) << "the deletion's update file";
    Receive(earlier, "late.tvnu");
    EXPECT_EQ(WAN->ApplyInbox(), 1) << "consumed";
    EXPECT_EQ(CountRecordsWhere("Lessons", "SID", "'" + Lesson + "'"), 0);
    EXPECT_EQ(GroupRows(Lesson), 0);
}

TEST_F(ApplyLessons, ALessonDeletedAndChangedMeanwhileEndsAsTheOrderOfVersionsAndStampsSays) {
    // The deletion here, or received, is stamped 09:00 and deletes the lesson's version V; the change,
    // received, or applied here first, is stamped an hour earlier or later. The deletion stands as version
    // V + 1: both diaries, the one that deleted the lesson and the one that changed it, end alike.
    const AnsiString earlier = "2024-06-03 08.00.00(1)", later = "2024-06-03 10.00.00(1)";
    const struct {
        int versionsOn; // the change's version, past V
        AnsiString stamp;
        bool kept;
    } cases[] = {
        {0, later, false},   // made on the version deleted
        {1, earlier, false}, // the next version, earlier than the deletion
        {1, later, true},    // the next version, later
        {2, earlier, true},  // a later version
    };
    Word time = 720;
    for (const auto& c : cases) {
        for (const bool deletedHere : {true, false}) {
            SCOPED_TRACE(std::to_string(c.versionsOn) + " " + std::string(c.stamp) +
                         (deletedHere ? ", deleted here" : ", changed here"));
            TBooking b;
            b.OvuID = 7;
            b.PupSID = Amy;
            b.LsnDate = EncodeDate(2024, 6, 10);
            b.LsnTime = time += 60;
            b.Dura = 60;
            ASSERT_TRUE(TbLsn->BookLesson(b)) << LastJixError;
            const AnsiString key = b.LsnSID;
            ASSERT_TRUE(TbLsn->LocateSID(key));
            TbGrp->DataSet()->Refresh();
            const int version = TbLsn->VERField->AsInteger();
            AnsiString deletion = RecordOf(TbLsn, 'D', 7, "2024-06-03 09.00.00(900)");
            const AnsiString two = AnsiString(1, RecNetSep) + "2" + AnsiString(1, RecNetSep);
            deletion.replace(deletion.find(two) + 1, 1, "5");
            ASSERT_TRUE(TbLsn->Edit(true));
            TbLsn->VERField->SetAsInteger(version + c.versionsOn);
            const AnsiString change = PackageOf('A', c.stamp, version + c.versionsOn);
            TbLsn->DataSet()->Cancel();
            if (deletedHere) {
                ASSERT_EQ(TbLsn->DeleteLesson(key, false), 1) << LastJixError;
                Receive(change, "change.tvnu");
            } else {
                Receive(change, "change.tvnu");
                ASSERT_EQ(WAN->ApplyInbox(), 1);
                Receive(deletion, "deletion.tvnu");
            }
            EXPECT_EQ(WAN->ApplyInbox(), 1) << "consumed";
            EXPECT_EQ(CountRecordsWhere("Lessons", "SID", "'" + key + "'"), c.kept ? 1 : 0);
            EXPECT_EQ(GroupRows(key), c.kept ? 1 : 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------- renumbering

TEST_F(ApplyUpdates, RenumberingMovesEveryRowAndTheKeyFollowsTheNumber) {
    ASSERT_TRUE(DataNetNeighbour().OpenSyncTables());
    EXPECT_EQ(DataNetNeighbour().RenumberIds(Installation.OwnOvuID(), 50, ""), 0);
    EXPECT_EQ(StatusLinesWith("WAN-400"), 1);

    const struct {
        int from, to;
        AnsiString key; // empty: a new key is made
    } cases[] = {{7, 4500, "T4500-000001"}, {4500, 1200, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(DataNetNeighbour().RenumberIds(c.from, c.to, c.key), c.to) << LastJixError;
        EXPECT_EQ(CountRecordsWhere("Pupils", "AllocOVU", IntToStr(c.to)), 2);
        EXPECT_EQ(CountRecordsWhere("Pupils", "AllocOVU", IntToStr(c.from)), 0);
        EXPECT_EQ(CountRecordsWhere("Instructors", "OvuID", IntToStr(c.from)), 0);
        if (!c.key.empty()) EXPECT_EQ(CountRecordsWhere("Instructors", "SID", "'" + c.key + "'"), 1);
    }
    DataNetNeighbour().CloseSyncTables();
    EXPECT_EQ(CountRecordsWhere("Instructors", "OvuID", "1200"), 1);
    EXPECT_EQ(CountRecordsWhere("Instructors", "SID", "'T4500-000001'"), 0) << "a new key for a number below 4000";
    EXPECT_TRUE(Written.empty()) << "renumbering sends nothing";
}

TEST_F(ApplyUpdates, AReceivedNumberChangeIsAskedAndAppliedOnce) {
    // Instructor 8 became 4600 on another computer of this installation.
    ASSERT_TRUE(TbOvu->LocateOvuID(8));
    ASSERT_TRUE(TbOvu->Edit(true));
    TbOvu->OvuID->SetAsInteger(4600);
    TbOvu->SIDField->SetAsString("T4600-000001");
    const AnsiString change = RecordOf(TbOvu, 'A', 4600, "2024-06-03 09.00.00(9)", "office_000@switch+test",
                                       Installation.OwnOvuID(), 8);
    TbOvu->DataSet()->Cancel();
    Receive(change, "change.tvnu");
    Boxes.Answers.push_back(false);
    EXPECT_EQ(WAN->ApplyInbox(), 0);
    EXPECT_EQ(InboxCount(), 1) << "No keeps the update";
    const auto asked = std::count_if(Boxes.Shown.begin(), Boxes.Shown.end(), [](const AnsiString& s) {
        return s.find("Instructor No: 8 (Cat Cole) has been changed to 4600") != AnsiString::npos;
    });
    EXPECT_EQ(asked, 1);
    Boxes.Answers.push_back(true);
    EXPECT_EQ(WAN->ApplyInbox(), 1);
    EXPECT_EQ(CountRecordsWhere("Instructors", "OvuID", "4600"), 1);
    EXPECT_EQ(CountRecordsWhere("Instructors", "SID", "'T4600-000001'"), 1);
    // The same change again is consumed with a warning and no question.
    Receive(change, "change.tvnu");
    const std::size_t shown = Boxes.Shown.size();
    EXPECT_EQ(WAN->ApplyInbox(), 0);
    EXPECT_EQ(InboxCount(), 0);
    EXPECT_EQ(StatusLinesWith("WAN-323"), 1);
    EXPECT_EQ(StatusLinesWith("[Warning: WAN-323] Instructor No. 8 has been changed to 4600 already"), 1)
        << "a warning, not an error";
    EXPECT_EQ(Boxes.Shown.size(), shown);
}

// Reads the change record addressed to the instructor's old number from the update files written; false
// when there is none.
bool ReadChangeRecordTo(const std::vector<AnsiString>& written, int oldNumber, TNetRecord& record) {
    for (const AnsiString& file : written) {
        AnsiString text;
        if (LoadFromFile(file, text) <= 0) continue;
        if (record.ReadNetString(text + Netrec::FormatFooter("office_001@switch+test")) &&
            record.TargetNo == oldNumber)
            return true;
    }
    return false;
}

// The instructor profile's account operations move the current instructor to another number: every row
// follows, the row remembers its old number and is no longer connected, and the diary of the old number is
// told by a change record addressed to it. Nothing is reported as failed.
TEST_F(ApplyUpdates, MovingTheCurrentInstructorToAnotherNumberTellsTheDiaryOfTheOldOne) {
    ASSERT_TRUE(TbOvu->LocateOvuID(7) && TbOvu->Edit(true));
    TbOvu->Con->SetAsBoolean(true);
    ASSERT_TRUE(TbOvu->Post(true));
    const AnsiString oldKey = TbOvu->SIDField->AsString();
    const struct {
        const char* operation;
        int from, to;
    } cases[] = {{"RegisterInstructorNumber", 7, 4500}, {"ReuseAccount", 4500, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        TbOvu->SelectInstructor(c.from);
        ASSERT_EQ(TbOvu->OvuID->AsInteger(), c.from);
        Boxes.Shown.clear();
        Written.clear();
        if (c.to == 4500)
            EXPECT_EQ(TbOvu->RegisterInstructorNumber(c.to), c.to) << LastJixError;
        else
            EXPECT_TRUE(TbOvu->ReuseAccount()) << LastJixError;
        EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front();
        EXPECT_EQ(TbOvu->OvuID->AsInteger(), c.to) << "the table is on the instructor under the new number";
        EXPECT_EQ(TbOvu->OdiID->AsInteger(), c.from);
        EXPECT_FALSE(TbOvu->Con->AsBoolean());
        EXPECT_NE(TbOvu->SIDField->AsString(), oldKey) << "a new record key";
        EXPECT_EQ(CountRecordsWhere("Pupils", "AllocOVU", IntToStr(c.to)), 2);
        EXPECT_EQ(CountRecordsWhere("Instructors", "OvuID", IntToStr(c.from)), 0);
        TNetRecord told;
        ASSERT_TRUE(ReadChangeRecordTo(Written, c.from, told)) << Written.size() << " update files";
        EXPECT_EQ(told.Caption, "Instructor Profile");
        EXPECT_EQ(told.Value("OvuID"), IntToStr(c.to));
        EXPECT_EQ(told.Value("OdiID"), IntToStr(c.from));
    }
}

// Another computer renumbering holds semaphore 12: the user is asked to try again until it is free; a
// Cancel ends the renumbering with nothing changed and nothing more to say.
TEST_F(ApplyUpdates, ARenumberingWaitsWhileAnotherComputerRenumbers) {
    ASSERT_TRUE(WAN->OpenLockTable());
    std::unique_ptr<TVANTORTable> other(Dat::TableCreate(nullptr, dtVANTOR));
    other->SetSessionName(WAN->TbWan()->SessionName());
    other->SetDatabaseName(WAN->TbWan()->DatabaseName());
    other->SetTableName(WAN->TbWan()->TableName());
    other->Open();
    ASSERT_TRUE(Dat::LockSemaphore(other.get(), 12));
    const AnsiString asked = "Failed to lock table 'wan'\rPlease wait a few seconds and then click OK to try again";
    Boxes.Shown.clear();
    Boxes.Answers = {true, false}; // try again, then Cancel
    EXPECT_EQ(TbOvu->RegisterInstructorNumber(4500), 0);
    EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{asked, asked}));
    EXPECT_EQ(CountRecordsWhere("Instructors", "OvuID", "7"), 1);
    EXPECT_EQ(CountRecordsWhere("Pupils", "AllocOVU", "7"), 2);

    // Released while the user is asked: the next try takes it and the renumbering runs.
    Boxes.Shown.clear();
    OnErrorOC = [&](const AnsiString& text) {
        Boxes.Shown.push_back(text);
        Dat::UnlockSemaphore(other.get(), 12);
        return true;
    };
    EXPECT_EQ(TbOvu->RegisterInstructorNumber(4500), 4500) << LastJixError;
    EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{asked}));
    EXPECT_EQ(CountRecordsWhere("Pupils", "AllocOVU", "4500"), 2);
    Boxes.InstallHooks();
    // Released after the renumbering: the other computer takes it at once.
    EXPECT_TRUE(Dat::LockSemaphore(other.get(), 12));
    Dat::UnlockSemaphore(other.get(), 12);
}

} // namespace
} // namespace net_test
