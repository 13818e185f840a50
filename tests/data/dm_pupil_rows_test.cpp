// A lesson's pupil rows: their order moved up, down and to the end, sorted by name, refused locks, the
// diary's lesson record collected from them, and the lesson's HTML template row.

#include "lessons_fixture.h"
#include "foundation/fn_text.h"
#include "foundation/glob.h"

namespace data_test {
namespace {

// Books lessons through the fixture, runs the group table's own operations on their rows and
// compares what is stored with worked tables. TbGrp lists the rows of the lesson that is current
// in TbLsn, so a test has its lesson booked and current before it reads or changes rows. Row keys
// taken in the order of adding serve as fixed handles while Order changes. The helpers move
// TbGrp's one cursor, so a check on the current row has to come before they are called.
class PupilRows : public TLessonsTest {
protected:
    // A lesson of instructor 7 with the pupils in that order; its key.
    AnsiString LessonWith(const std::vector<AnsiString>& pupils) {
        // The first pupil makes the lesson and the others join it, so the list must hold at least
        // one pupil: front() of an empty vector is undefined.
        const AnsiString key = Book(pupils.front());
        for (std::size_t i = 1; i < pupils.size(); ++i) {
            TBooking b = Request(pupils[i]);
            // EXPECT, because ASSERT can only be used in a function that returns void. A pupil who
            // is not added fails the test, but the loop goes on.
            EXPECT_TRUE(TbGrp->AddPupilToLesson(key, b));
        }
        EXPECT_TRUE(TbLsn->LocateSID(key));
        return key;
    }
    // The Order of each row, in the order the rows were added (by their keys).
    static std::vector<int> Orders(const std::vector<AnsiString>& rows) {
        std::vector<int> orders;
        for (const AnsiString& row : rows) {
            // Leaves TbGrp on the last of the given rows, whichever row was current before.
            EXPECT_TRUE(TbGrp->LocateSID(row));
            orders.push_back(TbGrp->Order->AsInteger());
        }
        return orders;
    }
    // The row keys in the table's order.
    static std::vector<AnsiString> RowKeys() {
        std::vector<AnsiString> keys;
        TDataSet* ds = TbGrp->DataSet();
        // The walk ends past the last row, so a caller that needs a certain row has to locate it
        // again.
        for (ds->First(); !ds->Eof(); ds->Next()) keys.push_back(TbGrp->SIDField->AsString());
        return keys;
    }
};

TEST_F(PupilRows, MovingThePupilUpOrDownRenumbersTheLesson) {
    const AnsiString cat = TbPup->AddPupil("Cat", "Cole");
    LessonWith({Amy, Ben, cat});
    const std::vector<AnsiString> rows = RowKeys();
    ASSERT_EQ(rows.size(), 3u);
    // Before, Row and Orders go by the order of adding, Shown by place in the lesson. From 3, 5,
    // 7, moving row 1 up gives it 3 - 1 = 2 and moving it down gives it 7 + 1 = 8; direction 3
    // gives row 0 a 12, beyond the last 7. In the last case 1, 9, 4 already reads as rows 0, 2, 1,
    // and direction 0 keeps that sequence while renumbering it 3, 5, 7.
    struct TCase {
        std::vector<int> Before;
        int Row, Direction;
        std::vector<int> Orders;
        std::vector<int> Shown; // the rows in their new order
    } cases[] = {
        {{3, 5, 7}, 1, 1, {3, 2, 7}, {1, 0, 2}},
        {{3, 5, 7}, 1, 2, {3, 8, 7}, {0, 2, 1}},
        {{3, 5, 7}, 0, 3, {12, 5, 7}, {1, 2, 0}},
        {{1, 9, 4}, 1, 0, {3, 7, 5}, {0, 2, 1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Row) + " " + std::to_string(c.Direction));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Found by key, not by walking the table: writing Order can change a row's place in
            // the middle of a walk.
            ASSERT_TRUE(TbGrp->LocateSID(rows[i]));
            ASSERT_TRUE(TbGrp->Edit(true));
            TbGrp->Order->SetAsInteger(c.Before[i]);
            ASSERT_TRUE(TbGrp->Post(true));
        }
        ASSERT_TRUE(TbGrp->LocateSID(rows[std::size_t(c.Row)]));
        // Emptied after the edits above, so the front entry belongs to MovePupil and shows that
        // the lock comes before anything else it logs.
        Net.Log.clear();
        TbGrp->MovePupil(c.Direction);
        ASSERT_FALSE(Net.Log.empty());
        EXPECT_EQ(Net.Log.front(), "lock 3");
        // Has to come before Orders and RowKeys, since both leave the cursor elsewhere.
        EXPECT_EQ(TbGrp->SIDField->AsString(), rows[std::size_t(c.Row)]) << "the moved row stays current";
        EXPECT_EQ(Orders(rows), c.Orders);
        const std::vector<AnsiString> shown = RowKeys();
        for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], rows[std::size_t(c.Shown[i])]) << i;
    }
}

TEST_F(PupilRows, TheEndsDoNotMoveFurtherAndRefusedLocksChangeNothing) {
    const AnsiString cat = TbPup->AddPupil("Cat", "Cole");
    LessonWith({Amy, Ben, cat});
    const std::vector<AnsiString> rows = RowKeys();
    const std::vector<int> before = Orders(rows);
    Net.Log.clear();
    // Row 0 is already first and row 2 already last, so these directions must return before any
    // lock is asked for.
    for (const auto& [row, direction] : {std::pair{0, 1}, std::pair{0, 0}, std::pair{2, 2}, std::pair{2, 3}}) {
        ASSERT_TRUE(TbGrp->LocateSID(rows[std::size_t(row)]));
        TbGrp->MovePupil(direction);
    }
    EXPECT_TRUE(Net.Log.empty()) << "no locks taken";
    EXPECT_EQ(Orders(rows), before);

    Net.RefuseLocks = true;
    // A middle row can move up, so here it is the refused lock that stops MovePupil, not the check
    // for the ends.
    ASSERT_TRUE(TbGrp->LocateSID(rows[1]));
    TbGrp->MovePupil(1);
    TbGrp->SortPupilsByName();
    EXPECT_EQ(Orders(rows), before);
    // A lesson of one pupil has nothing to order.
    Net.RefuseLocks = false;
    LessonWith({Amy});
    Net.Log.clear();
    TbGrp->MovePupil(3);
    TbGrp->SortPupilsByName();
    EXPECT_TRUE(Net.Log.empty());
}

TEST_F(PupilRows, SortingByNameIgnoresLetterCase) {
    const AnsiString carl = TbPup->AddPupil("carl", "X"), bob = TbPup->AddPupil("bob", "X"),
                     ann = TbPup->AddPupil("Ann", "X");
    LessonWith({carl, bob, ann});
    const std::vector<AnsiString> rows = RowKeys();
    TbGrp->SortPupilsByName();
    // Places count from 0 and are listed in the order of adding: carl comes last and gets 2, bob
    // 1, Ann 0.
    EXPECT_EQ(Orders(rows), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(TbGrp->SIDField->AsString(), rows[2]) << "back on the first row";
}

TEST_F(PupilRows, TheLessonRecordComesFromItsRows) {
    const AnsiString cat = TbPup->AddPupil("Cat", "Cole");
    struct TRow {
        AnsiString Pupil;
        int PayKind;
        const char* Released;
        const char* Invoice;
        const char* Chargeback;
        int Charge;
    };
    // The charges add up, 10 + 20 + 5 = 35, while the invoice and chargeback come from the first
    // row that has one: I-1, not I-2. Kinds 0, 1, 3 give the lesson 1. In the second case the row
    // of kind 0 has 7.5 in SPaidOut, and the lesson gets 2 although the other row says 3.
    struct TCase {
        std::vector<TRow> Rows;
        Word PayKind;
        const char* Invoice;
        const char* Chargeback;
        int Total;
    } cases[] = {
        {{{Amy, 0, "", "", "", 10}, {Ben, 1, "", "I-1", "", 20}, {cat, 3, "", "I-2", "C-1", 5}}, 1, "I-1", "C-1", 35},
        {{{Amy, 0, "7.5", "", "", 10}, {Ben, 3, "", "I-3", "", 20}}, 2, "I-3", "", 30},
        {{{Amy, 2, "", "", "", 0}}, 2, "", "", 0},
    };
    for (const TCase& c : cases) {
        const AnsiString key = LessonWith({c.Rows.front().Pupil});
        for (std::size_t i = 1; i < c.Rows.size(); ++i) {
            TBooking b = Request(c.Rows[i].Pupil);
            ASSERT_TRUE(TbGrp->AddPupilToLesson(key, b));
        }
        TDataSet* ds = TbGrp->DataSet();
        std::size_t i = 0;
        // Pairs row i of the table with c.Rows[i], which holds only while TbGrp lists this lesson
        // alone and in the order of adding. Order is not written here, so the edits do not disturb
        // the walk.
        for (ds->First(); !ds->Eof(); ds->Next(), ++i) {
            const TRow& r = c.Rows[i];
            ASSERT_TRUE(TbGrp->Edit(true));
            TbGrp->PayKind->SetAsInteger(r.PayKind);
            // An empty text leaves the field as the booking made it instead of writing a zero.
            if (*r.Released) TbGrp->SPaidOut->SetAsCurrency(StrToCurr(r.Released));
            TbGrp->InvSID->SetAsString(r.Invoice);
            TbGrp->CbSID->SetAsString(r.Chargeback);
            TbGrp->Charge->SetAsCurrency(Currency(r.Charge));
            ASSERT_TRUE(TbGrp->Post(true));
        }
        TLesson lesson;
        // One call does both: it returns the total and fills the lesson record checked below.
        EXPECT_EQ(Text(TbGrp->CollectLessonGroup(lesson)), Text(Currency(c.Total)));
        EXPECT_EQ(lesson.PayKind, c.PayKind);
        EXPECT_EQ(lesson.InvSID, c.Invoice);
        EXPECT_EQ(lesson.CbSID, c.Chargeback);
        // ASSERT, because the next two lines read item 0.
        ASSERT_EQ(lesson.Pupils.Count(), int(c.Rows.size()));
        EXPECT_EQ(GroupItemPupSID(lesson.Pupils, 0), c.Rows.front().Pupil);
        EXPECT_EQ(GroupItemName(lesson.Pupils, 0), TbPup->LookupName(c.Rows.front().Pupil));
        // The week grid's lesson record reads the same rows.
        TLesson shown;
        TbLsn->GetLesson(shown, false, false, false);
        EXPECT_EQ(shown.PayKind, c.PayKind);
        EXPECT_EQ(Text(shown.Charge), Text(Currency(c.Total)));
    }
    ASSERT_TRUE(TbLsn->LocateSID(LessonWith({Amy})));
    EXPECT_TRUE(TbGrp->LocatePupil(Amy));
    EXPECT_FALSE(TbGrp->LocatePupil(Ben));
    // The first three characters of a key that is present must not match: the whole key is
    // compared.
    EXPECT_FALSE(TbGrp->LocatePupil(std::string(Amy).substr(0, 3)));
}

TEST_F(PupilRows, TheTemplateRowFillsEachTagOnceAndEscapesValues) {
    const AnsiString odd = TbPup->AddPupil("Tom <b>", "& Co");
    ASSERT_TRUE(TbPup->LocateSID(odd));
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->TelH->SetAsString("0113 <1>");
    TbPup->TelM->SetAsString("07700");
    ASSERT_TRUE(TbPup->Post(true));
    const AnsiString templ = "[LsnDate]|[LsnDate]|[Pickup]|[LsnTime]|[Duration]|[LsnKind]|[Status]|"
                             "[Pupil - Charge/Paid]|[Home Tel]|[Work Tel]|[Mobile]";
    const AnsiString date = FormatDateTime(Global.DateFormats[dfMedium], kMonday);

    // Starts at 540 minutes, 09:00, and lasts 120, 02:00. With a test time of 600, [Pickup] shows
    // the start and [LsnTime] the test's 10:00.
    TBooking test = Request(odd, 540, 120);
    test.TestCentre = "Leeds";
    test.TestTime = 600;
    ASSERT_TRUE(TbLsn->BookLesson(test));
    TBooking second = Request(Amy);
    ASSERT_TRUE(TbGrp->AddPupilToLesson(test.LsnSID, second));
    ASSERT_TRUE(TbLsn->LocateSID(test.LsnSID));
    TDataSet* grp = TbGrp->DataSet();
    grp->First();
    // Taken from the fields' own display text, so the expected row follows the currency format in
    // use.
    const AnsiString charge1 = HtmlEscape(TbGrp->Charge->DisplayText()), paid1 = HtmlEscape(TbGrp->IFee->DisplayText());
    grp->Next();
    const AnsiString charge2 = HtmlEscape(TbGrp->Charge->DisplayText()), paid2 = HtmlEscape(TbGrp->IFee->DisplayText());
    // The cursor is on the second row here, yet the filled text has to begin with the first.
    // Pupils are joined by <br>, and a missing phone number becomes &nbsp; so that each line still
    // belongs to its pupil.
    const AnsiString filled = TbLsn->FillLessonTemplate(templ);
    EXPECT_EQ(filled, date + "|[LsnDate]|09:00|10:00|02:00|Test|Booked|Tom &lt;b&gt; &amp; Co - " + charge1 + "/" +
                          paid1 + "<br>Amy Pond - " + charge2 + "/" + paid2 +
                          "|0113 &lt;1&gt;<br>&nbsp;|&nbsp;<br>&nbsp;|07700<br>&nbsp;");

    // A do-not-book period has no pupils: the pupil and phone tags become empty.
    TBooking dnb = Request("D", 780);
    ASSERT_TRUE(TbLsn->BookLesson(dnb));
    ASSERT_TRUE(TbLsn->LocateSID(dnb.LsnSID));
    // Without a test, [Pickup] and [LsnTime] both show the start, 780 minutes or 13:00. The last
    // four tags leave nothing between the bars, not even &nbsp;.
    EXPECT_EQ(TbLsn->FillLessonTemplate(templ),
              date + "|[LsnDate]|13:00|13:00|01:00|DNB|Booked||||");
    EXPECT_EQ(OTbLsn::FieldTextOrSpace(nullptr), "&nbsp;");
}

} // namespace
} // namespace data_test
