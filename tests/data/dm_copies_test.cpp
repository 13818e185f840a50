// Weekly copies of bookings on a real diary: the plan (tests refused, do-not-book periods without pupils,
// each pupil with its own prepaid invoice, the prepaid money shared out over the copies), the
// confirmation page as an HTML parser reads it, and the writing: overlaps checked again, each copy whole
// with its pupils, invoices the funds dialog asked for made only after the user confirmed.

#include <algorithm>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include "foundation/fn_paths.h"
#include "lessons_fixture.h"
#include "platform/html/webbrowser.h"
#include "platform/vcl/testing.h"
#include "shell/money_seam.h"

namespace data_test {
namespace {

// The table rows of the page, each as its cells' texts joined by "|", and the page's links.
struct TPage {
    std::vector<std::string> Rows;
    std::vector<std::string> Links;
    std::string Text;
};

std::string CellText(xmlNode* n) {
    std::string text;
    for (; n; n = n->next) {
        if (n->type == XML_TEXT_NODE && n->content) text += reinterpret_cast<const char*>(n->content);
        if (n->type == XML_ELEMENT_NODE) text += CellText(n->children);
    }
    return text;
}

void Walk(xmlNode* n, TPage& page) {
    for (; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) {
            if (n->type == XML_TEXT_NODE && n->content) page.Text += reinterpret_cast<const char*>(n->content);
            continue;
        }
        const std::string tag(reinterpret_cast<const char*>(n->name));
        if (tag == "tr") {
            std::string row;
            for (xmlNode* cell = n->children; cell; cell = cell->next)
                if (cell->type == XML_ELEMENT_NODE) row += (row.empty() ? "" : "|") + CellText(cell->children);
            page.Rows.push_back(row);
            continue;
        }
        if (tag == "a") {
            xmlChar* href = xmlGetProp(n, reinterpret_cast<const xmlChar*>("href"));
            if (href) page.Links.push_back(reinterpret_cast<char*>(href));
            xmlFree(href);
        }
        Walk(n->children, page);
    }
}

TPage ParsePage(const AnsiString& html) {
    TPage page;
    htmlDocPtr doc = htmlReadMemory(html.data(), int(html.size()), nullptr, "windows-1252",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    EXPECT_NE(doc, nullptr);
    if (!doc) return page;
    Walk(xmlDocGetRootElement(doc), page);
    xmlFreeDoc(doc);
    return page;
}

// The funds dialog: always asks for a top-up invoice.
class TTopUpMoney : public TMoneyNeighbour {
public:
    int AskFundPayment(TBooking&, AnsiString& method) override {
        ++Asked;
        method = "Card";
        return 2;
    }
    int Asked = 0;
};

class Copies : public TLessonsTest {
protected:
    void SetUp() override {
        TLessonsTest::SetUp();
        ForceDirectory(NetPath_Changes(SESN->GetDirectory()));
        for (const AnsiString& pupil : {Amy, Ben}) {
            ASSERT_TRUE(TbPup->LocateSID(pupil));
            ASSERT_TRUE(TbPup->Edit(true));
            TbPup->MRate->SetAsCurrency(Currency(30));
            ASSERT_TRUE(TbPup->Post(true));
        }
    }
    // The answer to the confirmation page: the link the user clicks.
    static void ClickOnPage(const char* link) {
        AnswerNextModal([link](TCustomForm* form) {
            auto* browser = dynamic_cast<TCppWebBrowser*>(form->FindComponent("WebBrowser1"));
            if (!browser) {
                form->SetModalResult(mrCancel);
                return;
            }
            bool cancel = false;
            browser->OnBeforeNavigate(browser, AnsiString("about:blank") + link, cancel);
        });
    }
    // The lessons of instructor 7 on a date: their keys.
    static std::vector<AnsiString> LessonsOn(TDateTime date) {
        std::vector<AnsiString> keys;
        TDataSet* ds = TbLsn->DataSet();
        for (ds->First(); !ds->Eof(); ds->Next())
            if (TbLsn->LsnDate->AsDateTime() == date) keys.push_back(TbLsn->SIDField->AsString());
        return keys;
    }
};

TEST_F(Copies, TestsAreNotCopiedAndDoNotBookPeriodsHaveNoPupils) {
    TBooking test = Request(Amy, 540, 120);
    test.TestCentre = "Leeds";
    ASSERT_TRUE(TbLsn->BookLesson(test));
    TLessonList list;
    TLesson lesson;
    lesson.LsnSID = test.LsnSID;
    EXPECT_FALSE(TLessonList::PrepareCopies(&list, &lesson, 3, true));
    EXPECT_EQ(list.Count(), 0);

    const AnsiString dnb = Book("D", 780, 120);
    lesson.LsnSID = dnb;
    ASSERT_TRUE(TLessonList::PrepareCopies(&list, &lesson, 2, true));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.Items(0)->Pupils.empty());
    EXPECT_EQ(list.Items(0)->Kind, 2);
    EXPECT_EQ(list.Items(1)->Booking.LsnDate, kMonday + 14);
    const TPage page = ParsePage(TLessonList::CopyReportPage(&list));
    EXPECT_EQ(page.Rows.size(), 10u) << "four rows and a line per copy";
    for (const std::string& row : page.Rows) EXPECT_EQ(row.find("Pupil"), std::string::npos) << row;

    ClickOnPage("#Copy");
    ASSERT_TRUE(TLessonList::ShowCopyReport(&list));
    EXPECT_EQ(TLessonList::CopyLessons(&list), 2);
    ASSERT_EQ(LessonsOn(kMonday + 7).size(), 1u);
    ASSERT_TRUE(TbLsn->LocateSID(LessonsOn(kMonday + 7).front()));
    EXPECT_EQ(TbLsn->LsnKind->AsInteger(), 2);
    EXPECT_TRUE(TbGrp->DataSet()->IsEmpty());
}

TEST_F(Copies, EachPupilKeepsItsOwnPrepaidInvoice) {
    const AnsiString amyInvoice = AddInvoice(Amy, 1, EncodeDate(2024, 6, 1), Currency(500), Currency(30));
    const AnsiString benInvoice = AddInvoice(Ben, 2, EncodeDate(2024, 6, 1), Currency(500), Currency(30));
    const AnsiString key = Book(Amy, 600);
    TBooking second = Request(Ben);
    ASSERT_TRUE(TbGrp->AddPupilToLesson(key, second));
    TLessonList list;
    TLesson lesson;
    lesson.LsnSID = key;
    ASSERT_TRUE(TLessonList::PrepareCopies(&list, &lesson, 2, true));
    for (int i = 0; i < list.Count(); ++i) {
        const TLessonItem* item = list.Items(i);
        ASSERT_EQ(item->Pupils.size(), 2u);
        EXPECT_EQ(item->Pupils[0].PupSID, Amy);
        EXPECT_EQ(item->Pupils[0].InvSID, amyInvoice);
        EXPECT_EQ(item->Pupils[0].PayKind, 1);
        EXPECT_EQ(item->Pupils[1].InvSID, benInvoice);
        EXPECT_EQ(item->Pupils[1].PayKind, 2);
        EXPECT_EQ(item->Booking.PupSID, Ben) << "the booking holds the last pupil's values";
        EXPECT_EQ(item->Booking.InvSID, benInvoice);
    }
    // The page: date, times, overlap, then each pupil with charge and invoice.
    const TPage page = ParsePage(TLessonList::CopyReportPage(&list));
    ASSERT_EQ(page.Rows.size(), 2u * 11u);
    EXPECT_EQ(page.Rows[1], "Time  |10:00");
    EXPECT_EQ(page.Rows[2], "Duration |01:00");
    EXPECT_EQ(page.Rows[3], "Overlaps |No");
    EXPECT_EQ(page.Rows[4], "Pupil |Amy Pond");
    EXPECT_EQ(page.Rows[6], "Invoice |" + std::string(amyInvoice));
    EXPECT_EQ(page.Rows[7], "Pupil |Ben Bell");
    EXPECT_EQ(std::count(page.Links.begin(), page.Links.end(), "#Copy"), 2);
    EXPECT_EQ(std::count(page.Links.begin(), page.Links.end(), "#Abort"), 2);
    EXPECT_NE(page.Text.find("Overlapped bookings are not copied."), std::string::npos);

    ClickOnPage("#Copy");
    ASSERT_TRUE(TLessonList::ShowCopyReport(&list));
    EXPECT_EQ(list.LogName, "2024-06-03 (copy operation)");
    EXPECT_EQ(TLessonList::CopyLessons(&list), 2);
    EXPECT_TRUE(list.Success);
    ASSERT_TRUE(TbLsn->LocateSID(list.Items(1)->LsnSID));
    EXPECT_EQ(TbLsn->LsnDate->AsDateTime(), kMonday + 14);
    TDataSet* grp = TbGrp->DataSet();
    ASSERT_EQ(grp->RecordCount(), 2);
    for (grp->First(); !grp->Eof(); grp->Next()) {
        EXPECT_EQ(TbGrp->LsnDate->AsDateTime(), kMonday + 14);
        EXPECT_EQ(TbGrp->LsnOvuID->AsInteger(), 7);
        EXPECT_EQ(TbGrp->InvSID->AsString(), TbGrp->PupSID->AsString() == Amy ? amyInvoice : benInvoice);
    }
    // One log line per copy.
    const std::string log = ReadFile(ToOSPath(DM->GetChangesLogName(list.LogName)));
    EXPECT_EQ(log, "2024-06-17.10:00.7." + std::string(list.Items(0)->LsnSID) + ".0\r\n2024-06-24.10:00.7." +
                       std::string(list.Items(1)->LsnSID) + ".0\r\n");
}

// Every copy used to be priced against the same stored balance: ten copies of a 30.00 lesson all took
// one 100.00 invoice. The plan now carries each invoice's planned use.
TEST_F(Copies, ThePrepaidMoneyIsSharedOutOverTheCopies) {
    const AnsiString invoice = AddInvoice(Amy, 1, EncodeDate(2024, 6, 1), Currency(100), Currency(30));
    const AnsiString key = Book(Amy, 600);
    TLessonList list;
    TLesson lesson;
    lesson.LsnSID = key;
    ASSERT_TRUE(TLessonList::PrepareCopies(&list, &lesson, 5, true));
    std::vector<std::string> paid;
    for (int i = 0; i < list.Count(); ++i) paid.push_back(std::string(list.Items(i)->Pupils[0].InvSID));
    // The booking took 30.00, the copies 30.00 each while the money lasts.
    EXPECT_EQ(paid, (std::vector<std::string>{std::string(invoice), std::string(invoice), "", "", ""}));
    EXPECT_EQ(list.Items(2)->Pupils[0].PayKind, 0);
}

// The funds dialog's invoice comes with the copy it pays for, and only after the user confirmed.
TEST_F(Copies, AnInvoiceAskedForWhilePlanningIsMadeOnlyWhenTheCopiesAreWritten) {
    TTopUpMoney money;
    InstallMoneyNeighbour(&money);
    const AnsiString invoice = AddInvoice(Amy, 1, EncodeDate(2024, 6, 1), Currency(80), Currency(30));
    const AnsiString key = Book(Amy, 600);
    const int invoices = AllRows("Invoices"), lessons = AllRows("Lessons");
    TLessonList list;
    TLesson lesson;
    lesson.LsnSID = key;
    ASSERT_TRUE(TLessonList::PrepareCopies(&list, &lesson, 2, false));
    EXPECT_EQ(money.Asked, 1) << "50.00 left pays the first copy; the second is short by 10.00";
    EXPECT_EQ(list.Items(1)->Pupils[0].TopUpChoice, 2);
    EXPECT_EQ(Text(list.Items(1)->Pupils[0].TopUpAmount), "10");
    EXPECT_EQ(AllRows("Invoices"), invoices) << "nothing made while planning";

    ClickOnPage("#Abort");
    EXPECT_FALSE(TLessonList::ShowCopyReport(&list));
    EXPECT_EQ(list.LogName, "");
    EXPECT_EQ(AllRows("Invoices"), invoices);
    EXPECT_EQ(AllRows("Lessons"), lessons);

    ClickOnPage("#Copy");
    ASSERT_TRUE(TLessonList::ShowCopyReport(&list));
    EXPECT_EQ(TLessonList::CopyLessons(&list), 2);
    EXPECT_EQ(AllRows("Invoices"), invoices + 1);
    ASSERT_TRUE(TbLsn->LocateSID(list.Items(1)->LsnSID));
    EXPECT_EQ(TbGrp->InvSID->AsString(), invoice);
    InstallMoneyNeighbour(nullptr);
}

TEST_F(Copies, OverlapsAreCheckedAgainWhenWritingAndACopyIsWrittenWholeOrNotAtAll) {
    const AnsiString key = Book(Amy, 600);
    // A lesson of the second week that ends when the copy starts does not overlap it.
    Book(Ben, 540, 60, kMonday + 14);
    TLessonList list;
    TLesson lesson;
    lesson.LsnSID = key;
    ASSERT_TRUE(TLessonList::PrepareCopies(&list, &lesson, 3, true));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(list.Items(i)->Overlap) << i;
    // Since the plan: a lesson in the first week's time.
    Book(Ben, 630, 30, kMonday + 7);
    // The third copy's pupil row fails.
    int posts = 0;
    TDataSet* grp = TbGrp->DataSet();
    const TDataSetNotifyEvent saved = grp->BeforePost;
    grp->BeforePost = [&](TDataSet* d) {
        if (++posts == 2) throw Exception("The disk is full");
        saved(d);
    };
    const int lessons = AllRows("Lessons"), groups = AllRows("Groups");
    Net.Log.clear();
    list.LogName = "copies";
    EXPECT_EQ(TLessonList::CopyLessons(&list), 1);
    grp->BeforePost = saved;
    EXPECT_FALSE(list.Success);
    EXPECT_TRUE(list.Items(0)->Overlap);
    EXPECT_FALSE(list.Items(1)->LsnSID.empty());
    EXPECT_TRUE(list.Items(2)->LsnSID.empty());
    EXPECT_EQ(AllRows("Lessons"), lessons + 1);
    EXPECT_EQ(AllRows("Groups"), groups + 1);
    EXPECT_EQ(Net.Count("change Lesson"), 1) << "the failed copy sent nothing";
    EXPECT_TRUE(Boxes.Has("The disk is full") || Boxes.Has("DM-0924"));
    EXPECT_EQ(TLessonList::FirstCopiedItem(&list), list.Items(1));
    ASSERT_TRUE(TbLsn->LocateSID(list.Items(1)->LsnSID));
    EXPECT_EQ(TbGrp->DataSet()->RecordCount(), 1);
}

} // namespace
} // namespace data_test
