#pragma once
// A diary for the lesson, pupil-row and invoice operations: the main data module as the program makes it
// on a new diary "Ann" with the instructors 7 Bob Baker and 8 Cat Cole and the pupils Amy Pond and Ben
// Bell, change records kept (tracking level 1), and a networking neighbour that records the notices,
// change records and record locks it is asked for.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/dm_data_copies.h"
#include "dm_fixture.h"
#include "test_tables.h"
#include "engine/access/vantor_query.h"
#include "foundation/fn_money.h"
#include "foundation/fn_settings.h"
#include "platform/rtl/dateutils.h"
#include "shell/diary_seam.h"

namespace data_test {

// Notices, change records and record locks as the operations ask for them, in order.
class TLessonsNet : public TDataNetNeighbour {
public:
    TLessonsNet()
        : fWatch([this](const AnsiString& path, const AnsiString& record) {
              if (record.empty() || record[0] != RecNetStart) return;
              const TStoredChange change = ReadStoredChange(path, record);
              Log.push_back("change " + std::string(change.Caption));
              Records.push_back(record);
              ChangedKeys.push_back(change.Key);
          }) {}
    void NotifyLessonsChanged(char table, TDateTime date) override {
        Log.push_back(std::string("notice ") + table + " " + std::string(FormatDateTime("yyyy-mm-dd", date)));
    }
    void NotifyTableChanged(char table, const AnsiString&) override { Log.push_back(std::string("notice ") + table); }
    bool LockRecordGroup(TStrings& keys, TTableBase* table) override {
        Log.push_back("lock " + std::to_string(keys.Count()));
        if (RefuseLocks) return false;
        return TDataNetNeighbour::LockRecordGroup(keys, table);
    }
    bool LockLessonGroup(TStrings& keys, TTableBase* groups) override {
        if (RefuseLocks) {
            keys.Clear();
            Log.push_back("lock refused");
            return false;
        }
        const bool ok = TDataNetNeighbour::LockLessonGroup(keys, groups);
        Log.push_back("lock " + std::to_string(keys.Count()));
        return ok;
    }
    // The entries of the log that begin with the text.
    int Count(const std::string& start) const {
        int n = 0;
        for (const std::string& line : Log)
            if (line.rfind(start, 0) == 0) ++n;
        return n;
    }
    std::vector<std::string> Log;
    std::vector<AnsiString> Records;
    std::vector<AnsiString> ChangedKeys;
    bool RefuseLocks = false;

private:
    TRecordWatch fWatch;
};

class TLessonsTest : public TDmTest {
protected:
    void SetUp() override {
        TDmTest::SetUp();
        FixClock(EncodeDate(2024, 6, 3) + EncodeTime(9, 0, 0, 0));
        DmPause = [](DWord) {};
        ASSERT_TRUE(NewDiary("Ann"));
        AddInstructorRow(7, "Bob", "Baker");
        AddInstructorRow(8, "Cat", "Cole");
        Amy = TbPup->AddPupil("Amy", "Pond");
        Ben = TbPup->AddPupil("Ben", "Bell");
        TbOvu->SelectInstructor(7);
        InstallDataNetNeighbour(&Net);
        Switchboard.Mode = sm_SaveNetRecord;
    }
    void TearDown() override {
        Switchboard.Mode = sm_None;
        InstallDataNetNeighbour(nullptr);
        TDmTest::TearDown();
    }

    // A booking of instructor 7 on Monday 10 June 2024 at the start for the duration.
    static TBooking Request(const AnsiString& pupil, int start = 600, int duration = 60, TDateTime date = kMonday) {
        TBooking b;
        b.OvuID = 7;
        b.PupSID = pupil;
        b.LsnDate = date;
        b.LsnTime = Word(start);
        b.Dura = Word(duration);
        return b;
    }
    // Books and answers the new lesson's key (empty when refused).
    static AnsiString Book(const AnsiString& pupil, int start = 600, int duration = 60, TDateTime date = kMonday) {
        TBooking b = Request(pupil, start, duration, date);
        return TbLsn->BookLesson(b) ? b.LsnSID : AnsiString();
    }
    // The rows of a table whose field holds the value, counted by walking a fresh cursor.
    static int RowsWhere(const AnsiString& table, const AnsiString& field, const AnsiString& value) {
        return CountRecordsWhere(table, field, "'" + value + "'");
    }
    static int AllRows(const AnsiString& table) {
        std::unique_ptr<TVANTORQuery> q(Dat::QueryCreate(nullptr, dtVANTOR, "select count(*) as N from " + table));
        Dat::SetSessionName(q.get(), SESN->GetSessionName());
        Dat::SetDatabaseName(q.get(), SESN->GetDatabaseName());
        q->Open();
        return q->FieldByName("N")->AsInteger();
    }
    // Appends an invoice of the pupil; its key.
    static AnsiString AddInvoice(const AnsiString& pupil, int kind, TDateTime date, Currency amount,
                                 Currency rate = Currency(25)) {
        AnsiString key;
        EXPECT_NE(TbInv->AppendWithID(key, true), 0) << LastJixError;
        TbInv->PupSID->SetAsString(pupil);
        TbInv->DateField->SetAsDateTime(date);
        TbInv->PayKind->SetAsInteger(kind);
        TbInv->Amount->SetAsCurrency(amount);
        TbInv->Rate->SetAsCurrency(rate);
        TbInv->AllocOVU->SetAsInteger(7);
        EXPECT_TRUE(TbInv->Post(true)) << LastJixError;
        return key;
    }
    // Money as text, so that a failure shows the figures.
    static std::string Text(Currency c) { return std::string(CurrToStr(c)); }

    static inline const TDateTime kMonday = EncodeDate(2024, 6, 10);
    TLessonsNet Net;
    AnsiString Amy, Ben;
};

} // namespace data_test
