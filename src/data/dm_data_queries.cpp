// Questions about the open diary answered by SQL on its database (a pupil's lessons, references to a
// record, an instructor's pupils, the active pupils, overlapping lessons), the steps through one pupil's
// lessons in the diary, and the diary-changes log.

#include <cmath>
#include <exception>
#include <memory>

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "data/filt.h"
#include "engine/access/vantor_params.h"
#include "engine/access/vantor_query.h"
#include "face/pops.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_files.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "foundation/glob.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/controls.h"
#include "shell/codeprint.h"
#include "shell/diary_seam.h"

// A variable holding a function, so the pause can be replaced at run time. The flag handed to
// Delay is static and stays false for the whole run.
std::function<void(DWord ms)> DmPause = [](DWord ms) {
    static const volatile bool never = false;
    Delay(ms, never);
};

namespace {

// The library's own Exception carries its text in Message; other exceptions only have what(). The
// pointer form of dynamic_cast gives null on a mismatch instead of throwing.
AnsiString MessageOf(const std::exception& e) {
    if (auto* x = dynamic_cast<const Exception*>(&e)) return x->Message();
    return e.what();
}

// A query on the open diary's database with its SQL, not yet opened; the caller owns it.
std::unique_ptr<TVANTORQuery> DiaryQuery(const TStrings& sql) {
    // The unique_ptr frees the query if a later step throws. The query finds its database through
    // the names of the session and the database, so SESN must exist by the time they are set.
    std::unique_ptr<TVANTORQuery> query(Dat::QueryCreate(nullptr, TDM_Base::GetDatabaseType(), sql));
    if (!query) throw Exception("No diary is open");
    Dat::SetSessionName(query.get(), SESN->GetSessionName());
    Dat::SetDatabaseName(query.get(), SESN->GetDatabaseName());
    return query;
}

std::unique_ptr<TVANTORQuery> DiaryQuery(const AnsiString& sql) {
    TStringList lines;
    lines.Add(sql);
    return DiaryQuery(lines);
}

// The end of a span as the diary's time values hold it: within the day.
int SpanEnd(int start, int duration) {
    // Times are minutes since midnight and 1439 is 23:59. A lesson at 1410 lasting 60 minutes
    // would end at 1470 and is cut to 1439; one at 600 ends at 660 as expected.
    return std::min(start + duration, 1439);
}

} // namespace

// ---------------------------------------------------------------------------------------------- queries

int PupilHasLessons(const AnsiString& pupSID) {
    // Gives the number of the pupil's rows in Groups, not just yes or no, by stepping through the
    // whole result.
    std::unique_ptr<TVANTORQuery> query = DiaryQuery(Format("select PupSID from Groups where PupSID='%s'", {pupSID}));
    query->Open();
    int count = 0;
    for (query->First(); !query->Eof(); query->Next()) ++count;
    return count;
}

// The value goes into the SQL as it stands, so a text value must bring its own quotes. For
// Lessons, OvuID and 3 the query is: select count(OvuID) as RecCount from Lessons where OvuID=3.
int CountRecordsWhere(const AnsiString& tableName, const AnsiString& fieldName, const AnsiString& value) {
    std::unique_ptr<TVANTORQuery> query = DiaryQuery(
        Format("select count(%s) as RecCount from %s where %s=%s", {fieldName, tableName, fieldName, value}));
    query->Open();
    TField* count = query->FieldByName("RecCount");
    return count->IsNull() ? 0 : count->AsInteger();
}

// The caller owns the open query and must delete it. Until release() the unique_ptr holds it, so a
// failing Open leaks nothing.
TVANTORQuery* OpenAllocatedPupilsQuery(int ovuID) {
    std::unique_ptr<TVANTORQuery> query =
        DiaryQuery("select Name1, Name2, SID from Pupils where AllocOVU=:OvuID order by Name1, Name2");
    query->Params().Items(0)->SetAsInteger(ovuID);
    query->Open();
    return query.release();
}

// Meant for a query whose first parameter is the instructor, as in OpenAllocatedPupilsQuery.
// Closing and opening again runs the SQL with the new value. A null query is ignored.
void SetQueryInstructorAndRefresh(TVANTORQuery* query, int ovuID) {
    if (!query) return;
    query->Params().Items(0)->SetAsInteger(ovuID);
    query->Close();
    query->Open();
}

TVANTORQuery* OpenActivePupilsQuery() {
    std::unique_ptr<TVANTORQuery> query =
        DiaryQuery("select Name1, Name2, SID from Pupils where Status=0 order by Name1, Name2");
    query->Open();
    return query.release();
}

namespace {
// The lines of the overlap query with the five values as they are to stand in the SQL.
void OverlapLines(TStrings& sql, const AnsiString& ovuID, const AnsiString& skipSID, const AnsiString& date,
                  const AnsiString& start, const AnsiString& end) {
    sql.Clear();
    sql.Add("SELECT LsnTime, Dura");
    sql.Add("FROM Lessons");
    sql.Add("WHERE (OvuID = " + ovuID + ")");
    // Leaves one lesson out of the search, so that a lesson being moved does not clash with
    // itself.
    if (!skipSID.empty()) sql.Add("AND (SID <> " + skipSID + ")");
    sql.Add("AND (LsnDate = " + date + ")");
    // Both comparisons are strict, so lessons that only touch do not overlap. Against a lesson at
    // 600 lasting 60, a span of 660 to 720 fails because 660 > 660 is false. A span of 630 to 690
    // clashes, as 660 > 630 and 600 < 690.
    sql.Add("AND (LsnTime+Dura > " + start + ")");
    sql.Add("AND (LsnTime < " + end + ")");
}
} // namespace

void FormatOverlapQuery(TStrings& sql, int ovuID, const AnsiString& skipSID, TDateTime date, int start, int end) {
    // The text and date values get their quotes here. An empty skipSID stays empty without quotes,
    // because OverlapLines drops the condition only for an empty string.
    OverlapLines(sql, IntToStr(ovuID), skipSID.empty() ? AnsiString() : "'" + skipSID + "'",
                 "'" + filt::FormatSQLDate(int(TDM_Base::GetDatabaseType()), date) + "'", IntToStr(start),
                 IntToStr(end));
}

// These parameter names must match the ones FindOverlappingLessons fills in. :SID exists only with
// withSkip, so it may be set only then.
void FormatOverlapParams(TStrings& sql, bool withSkip) {
    OverlapLines(sql, ":OvuID", withSkip ? ":SID" : "", ":LsnDate", ":Start", ":End");
}

// True means that the time is not free to use. False means that there is no overlap or, with ask
// set, that the user accepted it.
bool FindOverlappingLessons(int ovuID, const AnsiString& skipSID, TDateTime date, int start, int duration, bool ask) {
    TAutoBusy busy(crHourGlass);
    const int end = SpanEnd(start, duration);
    bool found = false;
    int clashStart = 0, clashDuration = 0;
    try {
        // The Lessons table's key reader first; the query it keeps prepared where it cannot read by key,
        // and a query of its own while there is no table.
        const int read = TbLsn ? TbLsn->FirstOverlap(ovuID, skipSID, date, start, end, clashStart, clashDuration) : -1;
        // A negative result means that the key reader gave no answer and SQL has to decide.
        // Otherwise 1 is a clash and 0 is a free time.
        if (read >= 0) {
            found = read == 1;
        } else {
            std::unique_ptr<TVANTORQuery> own;
            TVANTORQuery* query = TbLsn ? TbLsn->OverlapQuery(!skipSID.empty()) : nullptr;
            if (query) {
                // The prepared query is used again from call to call, so it is closed before its
                // parameters change.
                query->Close();
                query->ParamByName("OvuID")->SetAsInteger(ovuID);
                if (!skipSID.empty()) query->ParamByName("SID")->SetAsString(skipSID);
                // The date is cut to midnight, since a time of day left in it would spoil the
                // equality test on LsnDate.
                query->ParamByName("LsnDate")->SetAsDate(std::floor(date));
                query->ParamByName("Start")->SetAsInteger(start);
                query->ParamByName("End")->SetAsInteger(end);
            } else {
                TStringList sql;
                FormatOverlapQuery(sql, ovuID, skipSID, date, start, end);
                // own keeps the query alive until this block ends, while query is only a plain
                // pointer to it.
                own = DiaryQuery(sql);
                query = own.get();
            }
            query->Open();
            found = !query->IsEmpty();
            if (found) {
                query->First();
                // Only the first clash is read, for the question below, and it must be read before
                // the query is closed.
                clashStart = query->FieldByName("LsnTime")->AsInteger();
                clashDuration = query->FieldByName("Dura")->AsInteger();
            }
            query->Close();
        }
    } catch (const std::exception& e) {
        // A failed check is reported and counts as an overlap, so a time that could not be checked
        // is not taken for free.
        ErrorMsg(MessageOf(e));
        return true;
    }
    if (found && ask &&
        DiaryNeighbour().AskAcceptOverlap(FormatDateTime(Global.DateFormats[dfMedium], date), MinutesToHours(clashStart),
                                          MinutesToHours(SpanEnd(clashStart, clashDuration)),
                                          MinutesToHours(start), MinutesToHours(end)))
        return false;
    return found;
}

// ---------------------------------------------------------------------------------------------- pupil lessons

void TDM::LocatePupilLessons(const AnsiString& lessonSID, const AnsiString& pupSID, int direction) {
    if (!IsDiaryOpen() || !LkPUL) return;
    // The pupil is set before the DataSet is fetched, so the steps below move through that pupil's
    // lessons.
    LkPUL->SetPupil(pupSID);
    GotoPupilLesson(lessonSID, pupSID, LkPUL->DataSet(), direction);
}

// Direction 0 goes to the first lesson, 3 to the last and 2 to the next one; any other value goes
// to the previous one. Next and previous count from lessonSID if it is among the rows, otherwise
// from the diary's current date and time.
void TDM::GotoPupilLesson(const AnsiString& lessonSID, const AnsiString& pupSID, TDataSet* ds, int direction) {
    auto name = [&pupSID] { return TbPup ? TbPup->GetPupilName(pupSID) : AnsiString(); };
    if (ds->IsEmpty()) {
        Inform(Format("%s does not have lessons in this diary", {name()}));
        return;
    }
    if (direction == 0 || direction == 3) {
        if (direction == 0)
            ds->First();
        else
            ds->Last();
        ShowLessonNumberHint(Diary, ds, pupSID);
        return;
    }
    TField* key = ds->FieldByName("LsnSID");
    if (ds->Locate("LsnSID", Variant(lessonSID), TLocateOptions())) {
        if (direction == 2)
            ds->Next();
        else
            ds->Prior();
        ShowLessonNumberHint(Diary, ds, pupSID);
        // At either end the move leaves the row where it was: there is no further lesson.
        if (key->AsString() != lessonSID) return;
    } else {
        const double day = std::floor(Diary ? Diary->GetDate() : Date());
        const int time = Diary ? Diary->GetTime().Minutes() : 0;
        TField* dateField = ds->FieldByName("LsnDate");
        TField* timeField = ds->FieldByName("LsnTime");
        // Strict on the time, as before is below: with the diary at 600, a lesson that day at 600
        // is neither after nor before, while one at 615 is after.
        auto after = [&] {
            const double d = std::floor(dateField->AsDateTime());
            return d > day || (d == day && timeField->AsInteger() > time);
        };
        auto before = [&] {
            const double d = std::floor(dateField->AsDateTime());
            return d < day || (d == day && timeField->AsInteger() < time);
        };
        if (direction == 2) {
            // The first match is the nearest later lesson only if the rows are in order of date
            // and time. The search for an earlier lesson relies on the same order and runs from
            // the end.
            for (ds->First(); !ds->Eof(); ds->Next())
                if (after()) {
                    ShowLessonNumberHint(Diary, ds, pupSID);
                    return;
                }
        } else {
            for (ds->Last(); !ds->Bof(); ds->Prior())
                if (before()) {
                    ShowLessonNumberHint(Diary, ds, pupSID);
                    return;
                }
        }
    }
    Inform(Format("No more lessons found for %s", {name()}));
}

void TDM::ShowLessonNumberHint(TMiniDiary* diary, TDataSet* ds, const AnsiString& pupSID) {
    const AnsiString lessonSID = ds->FieldByName("LsnSID")->AsString();
    const int ovuID = ds->FieldByName("LsnOvuID")->AsInteger();
    // The row's position among the pupil's lessons serves as the lesson number: row 5 of 8 reads
    // "This is 5 lesson of", and row 5 of 5 reads "This is 5 and last lesson of".
    const int n = ds->RecNo();
    const AnsiString name = TbPup ? TbPup->GetPupilName(pupSID) : AnsiString();
    const AnsiString text = n == ds->RecordCount() ? Format("This is %d and last lesson of %s", {n, name})
                                                   : Format("This is %d lesson of %s", {n, name});
    // GotoLesson runs inside the condition, so the diary moves even when there is no hint window.
    // The hint appears only if that move succeeds, and the cell is read afterwards so that it
    // belongs to the new position.
    if (!TbLsn || !TbLsn->GotoLesson(ovuID, lessonSID) || !diary || !HW) return;
    const TRect cell = diary->GetScreenCellRC();
    HW->ShowHint(text, TPoint{cell.Left, cell.Top}, hsInfo, 0, false, false);
}

// ---------------------------------------------------------------------------------------------- changes log

AnsiString TDM::GetChangesLogName(const AnsiString& logName) {
    // Without a name the log is called after today's date, which gives one file per day. A given
    // name loses its extension before .txt is added, so copy.log becomes copy.txt.
    const AnsiString name = logName.empty() ? DateToISO(Date()) : RemoveFileExt(logName);
    return NetPath_Changes(SESN ? SESN->GetDirectory() : AnsiString()) + name + ".txt";
}

bool TDM::LogDiaryChange(const AnsiString& logName, int start, int flag, const AnsiString& text, int number,
                         TDateTime date) {
    // The order in the line differs from that of the parameters: date, start as hours and minutes,
    // number, text and, last, the flag.
    const AnsiString line =
        Format("%s.%s.%d.%s.%d", {DateToISO(date), MinutesToHours(start), number, text, flag});
    return AppendLineToFileEx(GetChangesLogName(logName), line);
}
