// What the booking page prints, its HTML pages from the shipped templates (read back with libxml2) and
// the lesson reminder e-mails, on a real diary.

#include <string>

#include "../shell/html_reader.h"
#include "data/dm_diary.h"
#include "diary/celledit.h"
#include "foundation/fn_files.h"
#include "foundation/fn_install.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/glob.h"
#include "mail/exporthtml.h"
#include "mail/templsets.h"
#include "real_diary_fixture.h"
#include "shell/export_seam.h"
#include "shell/mail_seam.h"
#include "shell/prnstr.h"
#include "support/temp_folder.h"

namespace diary_test {
namespace {

// Checks the texts the booking page makes from a lesson, without showing the page: the printed
// report, the filled HTML page and the reminder e-mail. SetUp books one lesson of each kind, with
// two pupils, one pupil and none, and most tests compare what the kinds give. A test moves TbLsn
// to a lesson and then builds a TFCellEdit, which works on that current row. Two recorders stand
// in for the program's neighbours: one supplies a fixed e-mail template and passes the filling on
// to the real functions, the other keeps the e-mail instead of sending it.
TDateTime Day(int day) {
    return EncodeDate(2025, 3, Word(day));
}

// The template engine of the program, with the e-mail templates it was asked for recorded.
class TRecordingTemplates : public TExportNeighbour {
public:
    bool LoadEmailTemplate(int number, AnsiString& text) override {
        Loaded.push_back(number);
        // The group block puts the name in parentheses and the instructor's block does not, so a
        // test that finds "(Amy)" in the body knows it came from a group copy.
        text = "<p>[/CompanyName]</p><!--MASTER_BLOCK-->[LsnDate] [LsnTime]<!--MASTER_END-->"
               "<!--OVU_BLOCK-->[Name1]<!--OVU_END--><!--GROUP_BLOCK-->([Name1])<!--GROUP_END-->";
        return true;
    }
    // The leading :: is needed here and in the two methods below: without it the name would find
    // the member itself, and the call would recurse without end.
    void FormatTemplate(AnsiString& text) override { ::FormatTemplate(text); }
    bool RecordToHTML(TDataSet* dataSet, AnsiString& text, TField* nameField) override {
        return ::RecordToHTML(dataSet, text, nameField);
    }
    void TableToHTML(TDataSet* dataSet, AnsiString& html, TField* nameField) override {
        ::TableToHTML(dataSet, html, nameField);
    }
    std::vector<int> Loaded;
};

// The e-mail as the mail program would get it.
class TRecordingMail : public TMailNeighbour {
public:
    // Keeps the last e-mail and counts them all; the true it returns tells the page that the mail
    // went out.
    bool SendMailThroughOutlook(const AnsiString& recipients, const AnsiString& subject, const AnsiString& body,
                                int, const TStrings*) override {
        Recipients = recipients;
        Subject = subject;
        Body = body;
        ++Sent;
        return true;
    }
    AnsiString Recipients, Subject, Body;
    int Sent = 0;
};

class BookingOutput : public TRealDiaryTest {
protected:
    void SetUp() override {
        TRealDiaryTest::SetUp();
        amy = OpenDiaryWithBob();
        ben = TbPup->AddPupil("Ben", "Hall");
        SetEmail(amy, "amy@example.com");
        // No locate comes before this edit, so it goes to the instructor row that is current after
        // OpenDiaryWithBob; the reminder test expects the address to be Bob's.
        ASSERT_TRUE(TbOvu->Edit(true));
        TbOvu->Email->SetAsString("bob@example.com");
        ASSERT_TRUE(TbOvu->Post(true));
        lesson = AddLesson(Day(12), 600, 90, amy, LsnKindLesson, LsnStatusBooked, 25);
        ASSERT_TRUE(TbGrp->Edit(true));
        TbGrp->MemoField->SetAsString("Good at roundabouts");
        ASSERT_TRUE(TbGrp->Post(true));
        // A second pupil row makes this a group lesson. Ben is given no e-mail address, which the
        // reminder test relies on.
        ASSERT_TRUE(TbGrp->AppendNew(true));
        TbGrp->PupSID->SetAsString(ben);
        ASSERT_TRUE(TbGrp->Post(true));
        test = AddLesson(Day(13), 540, 120, amy, LsnKindTest);
        ASSERT_TRUE(TbLsn->Edit(true));
        // On a driving test the Subject field holds the test centre, and the report is expected to
        // show it as such. The test time 600 is 10:00, an hour after the booking starts at 540,
        // 09:00.
        TbLsn->Subject->SetAsString("Leeds");
        TbLsn->TestTime->SetAsInteger(600);
        ASSERT_TRUE(TbLsn->Post(true));
        dnb = AddLesson(Day(14), 780, 60, "", LsnKindDNB);
        // Fixed formats keep the dates the tests look for, such as "Wed, 12 Mar 2025" and
        // "14/03/2025", independent of the settings.
        Global.DateFormats[dfMedium] = "ddd, d mmm yyyy";
        Global.DateFormats[dfSmall] = "dd/mm/yyyy";
        InstallExportNeighbour(&templates);
        InstallMailNeighbour(&mail);
        // SEO is a global, so its value is kept here and put back in TearDown.
        savedSeo = SEO;
        SEO = 3;
        Installation.SchoolName = "Green Lane Driving";
    }
    void TearDown() override {
        SEO = savedSeo;
        // The recorders are members of this fixture, so they are uninstalled before they are
        // destroyed with it.
        InstallExportNeighbour(nullptr);
        InstallMailNeighbour(nullptr);
        TRealDiaryTest::TearDown();
    }
    static void SetEmail(const AnsiString& pupil, const AnsiString& email) {
        ASSERT_TRUE(TbPup->LocateSID(pupil));
        ASSERT_TRUE(TbPup->Edit(true));
        TbPup->Email->SetAsString(email);
        ASSERT_TRUE(TbPup->Post(true));
    }
    // The page on the lesson, not shown: what it would print.
    std::string Report(const AnsiString& key) {
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that returns a string.
        EXPECT_TRUE(TbLsn->LocateSID(key));
        TFCellEdit page(Main);
        page.ResetReport();
        TStringList head;
        TPrintStrings text;
        EXPECT_TRUE(page.FillReport(head, text, ' '));
        return std::string(text.Text());
    }

    TRecordingTemplates templates;
    TRecordingMail mail;
    Word savedSeo = 0;
    AnsiString amy, ben, lesson, test, dnb;
};

TEST_F(BookingOutput, TheReportListsTheLinesOfTheBookingsKindAndEachPupil) {
    const std::string l = Report(lesson);
    for (const char* part : {"Date:", "Wed, 12 Mar 2025", "Time:", "Duration:", "Instructor:", "Bob Baker",
                             "Booking Type:", "Status:", "Course:", "Subject:", "Pupil 1 of 2", "Pupil 2 of 2",
                             "Pupil Name:", "Amy Pond", "Ben Hall", "Charge:", "Paid:", "Invoice No.:", "DSA Mark:",
                             "Amy Pond's Progress", "Good at roundabouts"})
        EXPECT_NE(l.find(part), std::string::npos) << part << "\n" << l;
    EXPECT_EQ(l.find("Pickup Time"), std::string::npos) << l;
    // Both headings were found by the loop above, so this compares two real positions and not
    // npos.
    EXPECT_LT(l.find("Pupil 1 of 2"), l.find("Pupil 2 of 2"));

    const std::string t = Report(test);
    for (const char* part : {"Pickup Time:", "Test Time:", "Test Centre:", "Leeds", "Pupil 1 of 1"})
        EXPECT_NE(t.find(part), std::string::npos) << part << "\n" << t;
    // The line break before "Time:" matters: "Pickup Time:" and "Test Time:" also contain "Time:",
    // and a search without it would find those.
    for (const char* absent : {"\nTime:", "Course:", "Subject:"}) EXPECT_EQ(t.find(absent), std::string::npos) << absent;

    const std::string d = Report(dnb);
    EXPECT_NE(d.find("To do:"), std::string::npos) << d;
    for (const char* absent : {"Course:", "Pupil 1"}) EXPECT_EQ(d.find(absent), std::string::npos) << absent;
}

TEST_F(BookingOutput, TheExportedPageIsNamedByTheTemplateAndTheLessonKey) {
    for (const auto& [key, name] : {std::pair{lesson, "Booking"}, std::pair{test, "Booking_Test"},
                                    std::pair{dnb, "Booking_DNB"}}) {
        ASSERT_TRUE(TbLsn->LocateSID(key));
        TFCellEdit page(Main);
        EXPECT_EQ(page.ReportFileName(), AnsiString(name) + ".htm");
        // The template's name is shared by the bookings of a kind, while the page's name adds the
        // lesson key, so two tests export to different files.
        EXPECT_EQ(page.PageFileName(), AnsiString(name) + "-" + key + ".htm");
        EXPECT_EQ(page.RecordDate(), TbLsn->LsnDate->AsDateTime());
    }
}

TEST_F(BookingOutput, TheShippedPagesAreFilledWithOneGroupBlockAPupil) {
    // The sets are registered and written to disk first, because the loop loads its templates from
    // the "Pages Set1" folder.
    RegisterTemplateSets();
    WriteMissingTemplateSets();
    test_support::TTempFolder folder{"tarvelix-booking-pages"};
    struct TCase {
        AnsiString key;
        int pupils;
        const char* must;
    };
    for (const TCase& c : {TCase{lesson, 2, "Ben"}, TCase{test, 1, "Leeds"}, TCase{dnb, 0, "14/03/2025"}}) {
        ASSERT_TRUE(TbLsn->LocateSID(c.key));
        TFCellEdit page(Main);
        AnsiString text;
        ASSERT_TRUE(LoadFromFileExIfExists(PathTemplSet("Pages Set1") + page.ReportFileName(), text))
            << page.ReportFileName();
        AnsiString title;
        // Fills the text in place and hands back the lesson's date as the title.
        page.FillHtmlTemplate(text, title);
        EXPECT_EQ(title, FormatDateTime("dd/mm/yyyy", TbLsn->LsnDate->AsDateTime()));
        // Every field placeholder is filled; the company tags are the e-mail's and the export's to fill.
        for (const char* field : {"[LsnDate]", "[Name1]", "[OvuID]", "[PupName]", "[Subject]"})
            EXPECT_EQ(text.find(field), AnsiString::npos) << field << " in " << page.ReportFileName();
        size_t copies = 0;
        // Counts the pupil heading to learn how often the group block was copied: 2 for the group
        // lesson, 1 for the test and 0 for the DNB, where the block has to vanish.
        for (size_t at = text.find("<h3>Pupil</h3>"); at != AnsiString::npos; at = text.find("<h3>Pupil</h3>", at + 1))
            ++copies;
        EXPECT_EQ(copies, size_t(c.pupils)) << page.ReportFileName();
        const std::string path = folder.Path() + std::string(page.ReportFileName());
        SaveToFile(path, text);
        const THtmlPage read = ReadHtmlPage(path);
        ASSERT_TRUE(read.parsed) << path;
        EXPECT_NE(read.text.find("Bob Baker"), std::string::npos) << read.text;
        EXPECT_NE(read.text.find(c.must), std::string::npos) << read.text;
    }
}

TEST_F(BookingOutput, ARemindersRecipientsTemplateAndSubjectFollowTheMenuAndTheKind) {
    struct TCase {
        int who;
        AnsiString key;
        int templ;
        std::string recipients;
    };
    const std::string amyAddress = std::string(FormatEmailAddr("Amy", "Pond", "amy@example.com"));
    const std::string bobAddress = std::string(FormatEmailAddr("Bob", "Baker", "bob@example.com"));
    // The template number follows the kind: 1 for a lesson, 2 for a test, 3 for a DNB. Each
    // address ends in "; ", the last one too. rmBoth on the DNB gives Bob alone, as it has no
    // pupils.
    for (const TCase& c : {TCase{TFCellEdit::rmPupils, lesson, 1, amyAddress + "; "},
                           TCase{TFCellEdit::rmInstructor, test, 2, bobAddress + "; "},
                           TCase{TFCellEdit::rmBoth, lesson, 1, amyAddress + "; " + bobAddress + "; "},
                           TCase{TFCellEdit::rmBoth, dnb, 3, bobAddress + "; "}}) {
        ASSERT_TRUE(TbLsn->LocateSID(c.key));
        TFCellEdit page(Main);
        // Loaded grows with each reminder; without the clear the second case would compare {1, 2}
        // with {2}.
        templates.Loaded.clear();
        EXPECT_TRUE(page.EmailReminder(c.who));
        EXPECT_EQ(templates.Loaded, std::vector<int>{c.templ});
        EXPECT_EQ(std::string(mail.Recipients), c.recipients);
        EXPECT_EQ(mail.Subject, "Lesson Reminder from Green Lane Driving");
        EXPECT_NE(mail.Body.find(FormatDateTime("dd/mm/yyyy", TbLsn->LsnDate->AsDateTime())), AnsiString::npos)
            << mail.Body;
    }
    // The pupil without an address adds no recipient; a group copy is made for each pupil.
    ASSERT_TRUE(TbLsn->LocateSID(lesson));
    TFCellEdit page(Main);
    ASSERT_TRUE(page.EmailReminder(TFCellEdit::rmPupils));
    EXPECT_NE(mail.Body.find("(Amy)"), AnsiString::npos) << mail.Body;
    EXPECT_NE(mail.Body.find("(Ben)"), AnsiString::npos) << mail.Body;
}

TEST_F(BookingOutput, AnUnknownBookingKindSendsNothing) {
    ASSERT_TRUE(TbLsn->LocateSID(lesson));
    TFCellEdit page(Main);
    ASSERT_TRUE(TbLsn->Edit(true));
    // The kind is changed in the open edit and not posted, after the page was built on a valid
    // lesson. The fixture's own kinds do not include 3, so the page has to stop before it loads a
    // template or sends anything.
    TbLsn->LsnKind->SetAsInteger(3);
    const int sent = mail.Sent;
    EXPECT_FALSE(page.EmailReminder(TFCellEdit::rmBoth));
    EXPECT_TRUE(Boxes.Has("Error: CE-100; Unknown booking type"));
    EXPECT_EQ(mail.Sent, sent);
    EXPECT_TRUE(templates.Loaded.empty());
}

} // namespace
} // namespace diary_test
