// Postcodes, courses, test centres, mail accounts and defaults: their rules, the lists they fill, and
// the backup files they write, read back by Python's csv and xml.etree.

#include <filesystem>

#include "common_fixture.h"
#include "data/dat.h"
#include "data/dat_fields.h"
#include "foundation/cc.h"
#include "foundation/fn_settings.h"
#include "platform/vcl/graphics.h"

namespace data_test {
namespace {

using CommonLists = TCommonTest;

// Built-in courses are made sure of on every load, not only when the table is created. One that is
// gone is appended after the user's rows, which is why DNB ends up last in the expected column
// instead of back between Default and TEST.
TEST_F(CommonLists, CoursesKeepTheBuiltInsAndCleanTheirRows) {
    FirstStart();
    ASSERT_TRUE(TbSub->Open(0));
    TDataSet* ds = TbSub->DataSet();
    // The user deletes a built-in course; the next load brings it back.
    ASSERT_TRUE(ds->Locate("Course", Variant(AnsiString("DNB")), TLocateOptions()));
    ASSERT_TRUE(TbSub->Delete(true));
    ASSERT_TRUE(TbSub->AppendNew(true));
    // Nothing has been assigned to the row yet, so both colours come from the defaults that
    // AppendNew puts into a new course.
    EXPECT_EQ(TbSub->ColorBk->RAsColor(), TColor(0xA3B0D1));
    EXPECT_EQ(TbSub->ColorTx->RAsColor(), TColor(0));
    // Two separate cleaning rules run at the post. A course name of blanks only counts as empty
    // and becomes [No Name]. In the subjects, the second line (empty) and the fourth (two spaces)
    // are dropped, leaving two lines that each still end with a line break.
    TbSub->Course->SetAsString("  ");
    TbSub->Subject->SetAsString("Roundabouts\r\n\r\nParking\r\n  \r\n");
    ASSERT_TRUE(TbSub->Post(true)) << LastJixError;
    EXPECT_EQ(TbSub->Course->AsString(), "[No Name]");
    EXPECT_EQ(TbSub->Subject->AsString(), "Roundabouts\r\nParking\r\n");
    ASSERT_TRUE(TbSub->AppendNew(true));
    TbSub->Course->SetAsString("Motorway");
    TbSub->Abbreviation->SetAsString("MW");
    ASSERT_TRUE(TbSub->Post(true));

    TbSub->LoadMemoryLists();
    EXPECT_EQ(Column(ds, "Course"),
              (std::vector<std::string>{"Default", "TEST", "[No Name]", "Motorway", "DNB"}));
    // Courses holds only the user's own courses, while Hilites also holds the built-in ones:
    // Default, TEST and DNB are absent here, yet FindHilite finds TEST further down. Code that
    // needs every course has to go through Hilites.
    EXPECT_EQ(common.Grid.Courses.Text(), "[No Name]\r\nMotorway\r\n");
    THilite* motorway = common.Grid.Hilites.FindHilite("Motorway");
    ASSERT_NE(motorway, nullptr);
    EXPECT_EQ(motorway->Abbreviation, "MW");
    EXPECT_EQ(common.Grid.Hilites.FindHilite("[No Name]")->Subjects.Text(), "Roundabouts\r\nParking\r\n");

    // A built-in course whose abbreviation was changed gets its own back in the list.
    common.Grid.Hilites.FindHilite("TEST")->Abbreviation = "T";
    // The abbreviation was altered in memory only, so the table row still reads TEST. EnsureCourse
    // therefore has to compare and repair the list entry, not just check that the row exists.
    TbSub->EnsureCourse("TEST", "TEST", 0xFFFFFF, 0x0000FF);
    EXPECT_EQ(common.Grid.Hilites.FindHilite("TEST")->Abbreviation, "TEST");
}

TEST_F(CommonLists, TestCentresKeepSortedTimesAndCleanNames) {
    FirstStart();
    ASSERT_TRUE(TbTst->Open(0));
    ASSERT_TRUE(TbTst->LocateTestCentre("Default"));
    // LocateTestCentre respects case, unlike Centres.IndexOf, which finds York when asked for YORK
    // at the end of this test. The two lookups cannot be swapped freely.
    EXPECT_FALSE(TbTst->LocateTestCentre("default"));
    // Times are passed as minutes after midnight and the result is the position in the sorted
    // list. 7 * 60 + 5 is 425, or 07:05, which sorts before the first default time and so gets
    // index 0.
    EXPECT_EQ(TbTst->AddTestTime(7 * 60 + 5), 0);
    EXPECT_EQ(TbTst->AddTestTime(14 * 60 + 42), 7) << "already there: its index, nothing added";
    EXPECT_EQ(TbTst->TestTime->AsString(), "07:05\r\n" + AnsiString(DefaultTestTimes));
    // The last valid minute is 1439, or 23:59. 1440 would be 24:00, so it is refused with a
    // message and -1, the same result that a failed delete gives below.
    EXPECT_EQ(TbTst->AddTestTime(1440), -1);
    EXPECT_TRUE(Boxes.Has("Time is invalid"));
    // Deleting returns the index the time had: 08:20 stood at 1, behind the added 07:05. Each
    // stored time takes seven characters, five for the time and two for the line break, so the 14
    // characters compared below are exactly the first two entries.
    EXPECT_EQ(TbTst->DeleteTestTime("08:20"), 1);
    EXPECT_EQ(TbTst->DeleteTestTime("08:20"), -1);
    EXPECT_EQ(TbTst->TestTime->AsString().substr(0, 14), "07:05\r\n09:17\r\n");

    struct TCase {
        const char* Typed;
        const char* Stored;
    };
    // Outer blanks are removed before the first letter is raised, otherwise the leading spaces
    // would hide the l of leeds. Only that one letter changes: north stays in lower case.
    for (const TCase& c : {TCase{"  leeds north ", "Leeds north"}, TCase{"", "[No Name]"}, TCase{"york", "York"}}) {
        ASSERT_TRUE(TbTst->AppendNew(true));
        EXPECT_EQ(TbTst->TestTime->AsString(), DefaultTestTimes);
        TbTst->TestCentre->SetAsString(c.Typed);
        ASSERT_TRUE(TbTst->Post(true)) << LastJixError;
        EXPECT_EQ(TbTst->TestCentre->AsString(), c.Stored);
    }
    TbTst->LoadMemoryLists();
    // Default and the three centres posted above make four. They keep the order of their posting,
    // so Leeds north is at 1, [No Name] at 2 and York at 3.
    ASSERT_EQ(common.Grid.Centres.Count(), 4);
    EXPECT_EQ(common.Grid.Centres.Name(1), "Leeds north");
    EXPECT_EQ(common.Grid.Centres.IndexOf("YORK"), 3);
}

TEST_F(CommonLists, CoursesAndCentresTravelAsXmlListsThatPythonReads) {
    FirstStart();
    ASSERT_TRUE(TbSub->Open(0));
    ASSERT_TRUE(TbSub->AppendNew(true));
    TbSub->Course->SetAsString("Pass Plus");
    TbSub->Abbreviation->SetAsString("PP");
    TbSub->Subject->SetAsString("Town\r\nRural\r\n");
    ASSERT_TRUE(TbSub->Post(true));
    ASSERT_TRUE(TbTst->Open(0));
    ASSERT_TRUE(TbTst->AppendNew(true));
    // The apostrophe and the ampersand test the escaping: a bare ampersand would make the XML
    // ill-formed, and ElementTree would fail to parse the whole list.
    TbTst->TestCentre->SetAsString("O'Hare & Sons");
    // The address fits the table's 200-character field but is longer than what reaches the XML
    // list: the script reads back a length of 100 from the 150 characters stored here.
    TbTst->Address->SetAsString(AnsiString(150, 'a'));
    ASSERT_TRUE(TbTst->Post(true));

    const std::string backup = home.Path() + "backup";
    // The second argument gives the direction: false writes the table to the folder, true reads
    // the folder into the table.
    ASSERT_TRUE(TbSub->CsvExchange(backup, false)) << LastJixError;
    ASSERT_TRUE(TbTst->CsvExchange(backup, false)) << LastJixError;
    // The script prints the field names in file order, then one line per row. A row without an
    // abbreviation prints the length of its address instead, so both Default rows end in 0: the
    // course has neither attribute, and the default centre has no address.
    const std::string script = R"(import sys, xml.etree.ElementTree as ET
for name in ("Hilite.xml", "TestCentres.xml"):
    root = ET.parse(sys.argv[1] + "/" + name).getroot()
    fields = [f.get("attrname") for f in root.iter("FIELD")]
    print(name, ",".join(fields))
    for row in root.iter("ROW"):
        print(row.get("Course") or row.get("TestCentre"), row.get("Abbreviation") or len(row.get("Address") or ""))
)";
    const std::string out = RunPython(home.Path() + "readxml.py", script, "'" + backup + "'");
    EXPECT_EQ(out, "Hilite.xml Course,Abbreviation,ColorBk,ColorTx,Icon,Subject\n"
                   "Default 0\nDNB DNB\nTEST TEST\nPass Plus PP\n"
                   "TestCentres.xml TestCentre,Address,Tel,Fax,TestTime,Comments\n"
                   "Default 0\nO'Hare & Sons 100\n");

    // Restored into empty tables, the lists come back whole.
    DMC->CloseAll();
    // Tables with memo or graphic fields keep them in a .blb file beside the .dat, so both go.
    // CreateTableFile refuses a table that still exists, and CloseAll has to come first so that no
    // open dataset holds the files.
    for (const char* file : {"Subjects.dat", "TestCentres.dat", "Subjects.blb", "TestCentres.blb"})
        std::filesystem::remove(CommonFolder() + file);
    // Creating the file also leaves the table open and empty, so the import can follow at once
    // without a call to Open. No built-in rows are added at this point, which is why Default, DNB
    // and TEST each come back once, from the list.
    ASSERT_TRUE(TbSub->CreateTableFile());
    ASSERT_TRUE(TbSub->CsvExchange(backup, true));
    EXPECT_EQ(Column(TbSub->DataSet(), "Course"),
              (std::vector<std::string>{"Default", "DNB", "TEST", "Pass Plus"}));
    ASSERT_TRUE(TbSub->DataSet()->Locate("Course", Variant(AnsiString("Pass Plus")), TLocateOptions()));
    EXPECT_EQ(TbSub->Subject->AsString(), "Town\r\nRural\r\n");
    ASSERT_TRUE(TbTst->CreateTableFile());
    ASSERT_TRUE(TbTst->CsvExchange(backup, true));
    EXPECT_EQ(Column(TbTst->DataSet(), "TestCentre"), (std::vector<std::string>{"Default", "O'Hare & Sons"}));
    // A closed table writes no list.
    DMC->CloseAll();
    EXPECT_FALSE(TbSub->CsvExchange(backup, false));
    ASSERT_TRUE(TbTst->Open(0));
    // A folder without the lists adds nothing.
    ASSERT_TRUE(TbTst->CsvExchange(home.Path() + "nothing", true));
    EXPECT_EQ(Rows(TbTst->DataSet()), 2);
}

TEST_F(CommonLists, TablesTravelAsCsvFilesThatPythonReads) {
    FirstStart();
    ASSERT_TRUE(TbDef->Open(0));
    // The comma and the quotes force the writer to quote the field and double the inner quotes.
    // Python undoes both, so the expected output shows the plain text.
    ASSERT_TRUE(TbDef->WriteString("TestCentre", "Leeds, \"North\""));
    ASSERT_TRUE(TbDef->WriteInteger("Lsn1Duration", 90));
    ASSERT_TRUE(TbManu->Open(0));
    ASSERT_TRUE(TbManu->AppendNew(true));
    TbManu->Postcode->SetAsString("AB12");
    // A raw Currency value counts ten-thousandths, so 195000 is 19.5. The CSV file holds it
    // without trailing zeros, and the weekend rate left alone here keeps the 25 copied from the
    // defaults.
    TbManu->Rates[rkLesnMidweek]->SetAsCurrency(Currency::FromRaw(195000));
    ASSERT_TRUE(TbManu->Post(true));
    const std::string backup = home.Path() + "backup";
    std::filesystem::create_directories(backup);
    ASSERT_TRUE(TbDef->CsvExchange(backup, false)) << LastJixError;
    ASSERT_TRUE(TbManu->CsvExchange(backup, false)) << LastJixError;
    // Only the first three columns are printed, enough for the postcode and both lesson rates.
    // Rows come in the order of the primary index, not of writing: Lsn1Duration precedes
    // TestCentre although it was written second.
    const std::string script = R"(import csv, sys
for name in ("Defaults", "rates-postcode-manual"):
    with open(sys.argv[1] + "/" + name + ".csv", newline="", encoding="cp1252") as f:
        for row in csv.reader(f):
            print("|".join(row[:3]))
)";
    const std::string out = RunPython(home.Path() + "readcsv.py", script, "'" + backup + "'");
    EXPECT_EQ(out, "Name|Value\nLsn1Duration|90\nTestCentre|Leeds, \"North\"\n"
                   "Postcode|Lesn_Midweek|Lesn_Weekend\n(DEFAULT)|23|25\nAB12|19.5|25\n");

    DMC->CloseAll();
    std::filesystem::remove(CommonFolder() + "Defaults.dat");
    ASSERT_TRUE(TbDef->CreateTableFile());
    ASSERT_TRUE(TbDef->CsvExchange(backup, true)) << LastJixError;
    // The lower-case name still finds its row because the primary index on Name ignores case.
    EXPECT_EQ(TbDef->ReadString("testcentre", ""), "Leeds, \"North\"");
    EXPECT_EQ(TbDef->ReadInteger("Lsn1Duration", 0), 90);
}

TEST_F(CommonLists, DefaultsAreReadByNameAndABadValueKeepsWhatWasHeld) {
    FirstStart();
    ASSERT_TRUE(TbDef->Open(0));
    ASSERT_TRUE(TbDef->WriteString("TestCentre", "Leeds"));
    EXPECT_EQ(TbDef->ReadString("testcentre", "none"), "Leeds");
    EXPECT_EQ(TbDef->ReadString("Nothing", "none"), "none");
    ASSERT_TRUE(TbDef->WriteInteger("Lsn2Duration", 90));
    // Any text can be stored under a name; it is converted only on reading. ReadInteger then
    // throws instead of returning its default, which serves only for names that have no row.
    ASSERT_TRUE(TbDef->WriteString("TestDuration", "two hours"));
    ASSERT_TRUE(TbDef->WriteInteger("Lsn1Duration", 45));
    EXPECT_EQ(Rows(TbDef->DataSet()), 4);
    EXPECT_THROW(TbDef->ReadInteger("TestDuration", 0), EConvertError);

    // Each value is converted on its own, so the bad TestDuration costs one warning and leaves the
    // 120 already held, while both lesson durations are still taken from their rows.
    TbDef->LoadMemoryLists();
    EXPECT_EQ(TbDef->Lsn1Duration, 45);
    EXPECT_EQ(TbDef->Lsn2Duration, 90);
    EXPECT_EQ(TbDef->TestDuration, 120) << "the unreadable row keeps the value held";
    EXPECT_EQ(TbDef->TestCentre, "Leeds");
    EXPECT_EQ(StatusLinesWith("[Warning: C-8110]"), 1);

    // The diary still opens with the bad row in place.
    Restart();
    EXPECT_TRUE(DMC->VerifyCommonTables());
    ASSERT_TRUE(TbDef->Open(0));
    EXPECT_EQ(TbDef->Lsn1Duration, 45);
}

TEST_F(CommonLists, TheBookingAroundADrivingTest) {
    FirstStart();
    struct TCase {
        int TestTime, Duration, Start, Length;
    };
    // The rows fit one rule: the start lies before the test time by as much as the duration
    // exceeds 60 minutes, rounded to five minutes and kept between midnight and the test time. For
    // example 600 - (120 - 60) is 540. In the last row 10 - (46 - 60) is 24, which is past the
    // test and so becomes 10.
    const TCase cases[] = {
        {600, 120, 540, 120},  // 10:00 for two hours starts at 09:00
        {480, 30, 420, 120},   // a duration of 45 or less takes the default test duration
        {30, 120, 0, 120},     // not before midnight
        {1500, 90, 1410, 90},  // the test time is limited to the day
        {603, 120, 545, 120},  // 09:03 rounds to 09:05
        {601, 120, 540, 120},  // 09:01 rounds to 09:00
        {100, 30, 40, 120},
        {10, 46, 10, 46},      // a start after the test time becomes the test time
    };
    for (const TCase& c : cases) {
        // The duration is passed in and may be replaced, so each case works on a copy. A start of
        // -1 is no valid result and would show up if the call left it unset.
        int start = -1, duration = c.Duration;
        TbDef->GetTestBookingStart(c.TestTime, start, duration);
        EXPECT_EQ(start, c.Start) << c.TestTime << " " << c.Duration;
        EXPECT_EQ(duration, c.Length) << c.TestTime << " " << c.Duration;
    }
}

TEST_F(CommonLists, MailAccountsStartWithThePresetsAndTheTestedDefaultIsKept) {
    FirstStart();
    int notices = 0;
    // The callback holds a reference to the local counter, so the view has to be closed before the
    // counter goes out of scope. CloseView below does that.
    TbEma->OpenView(0, [&notices] { ++notices; });
    TDataSet* ds = TbEma->DataSet();
    EXPECT_EQ(Rows(ds), 8);
    // The last counter takes whatever is neither of the two TLS kinds. An account with an
    // unexpected port would raise it above 4, so the three counts together still cover all eight
    // rows.
    int tls587 = 0, tls25 = 0, plain25 = 0;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        const int port = TbEma->Port->AsInteger();
        const bool tls = TbEma->TLS->AsBoolean();
        EXPECT_FALSE(TbEma->SSL->AsBoolean());
        EXPECT_EQ(TbEma->AccountType->AsInteger(), 1);
        EXPECT_EQ(TbEma->Timeout->AsInteger(), 60);
        (port == 587 && tls ? tls587 : port == 25 && tls ? tls25 : plain25) += 1;
    }
    EXPECT_EQ(tls587, 3);
    EXPECT_EQ(tls25, 1);
    EXPECT_EQ(plain25, 4);
    EXPECT_GT(notices, 0) << "scrolls tell the window";

    // The password shows plain and is stored scrambled; more than 20 characters are refused.
    ASSERT_TRUE(TbEma->AppendNew(true));
    TbEma->AccountName->SetAsString("School");
    TbEma->Email->SetAsString("office@school.example");
    // SetText and Text work with the readable password, AsString with the stored form. Code that
    // copies the field through AsString gets the encoded text and has to pass it through DecodeJX.
    TbEma->Password->SetText("s3cret");
    EXPECT_EQ(TbEma->Password->Text(), "s3cret");
    AnsiString plain;
    EXPECT_NE(TbEma->Password->AsString(), "s3cret");
    EXPECT_TRUE(DecodeJX(TbEma->Password->AsString(), plain));
    EXPECT_EQ(plain, "s3cret");
    // One character over the limit of 20. The refusal comes while the text is being set, not at
    // the post, and the earlier password stays in the field.
    EXPECT_ANY_THROW(TbEma->Password->SetText(AnsiString(21, 'x')));
    EXPECT_TRUE(Boxes.Has("Password cannot be longer than 20 characters"));
    EXPECT_EQ(TbEma->Password->Text(), "s3cret");
    TbEma->Default->SetAsBoolean(true);
    notices = 0;
    ASSERT_TRUE(TbEma->Post(true));
    EXPECT_GT(notices, 0) << "a post tells the window";
    TbEma->CloseView();
    EXPECT_TRUE(TbEma->DefaultAccount.AccountName.empty()) << "default but not tested";

    ASSERT_TRUE(TbEma->Open(0));
    ASSERT_TRUE(TbEma->DataSet()->Locate("AccountName", Variant(AnsiString("School")), TLocateOptions()));
    ASSERT_TRUE(TbEma->Edit(true));
    TbEma->Tested->SetAsBoolean(true);
    ASSERT_TRUE(TbEma->Post(true));
    TbEma->LoadMemoryLists();
    EXPECT_EQ(TbEma->DefaultAccount.AccountName, "School");
    EXPECT_EQ(TbEma->DefaultAccount.Email, "office@school.example");
    EXPECT_TRUE(DecodeJX(TbEma->DefaultAccount.Password, plain));
    EXPECT_EQ(plain, "s3cret");
    // No port was set for the School account, so 25 is what a new row starts with.
    EXPECT_EQ(TbEma->DefaultAccount.Port, 25);

    // A deleted preset comes back only when the table becomes empty.
    TbEma->DataSet()->First();
    // The table held the eight presets and School, so one deletion leaves eight rows. Had the load
    // put the preset back, there would be nine.
    ASSERT_TRUE(TbEma->Delete(true));
    TbEma->LoadMemoryLists();
    EXPECT_EQ(Rows(TbEma->DataSet()), 8);
    while (!TbEma->DataSet()->IsEmpty()) {
        TbEma->DataSet()->First();
        ASSERT_TRUE(TbEma->Delete(true));
    }
    TbEma->LoadMemoryLists();
    // Again eight rows, but now all presets: School was deleted along with the others in the loop.
    EXPECT_EQ(Rows(TbEma->DataSet()), 8);
}

TEST_F(CommonLists, PostcodesLearnAddressesOnlyWhenAllowed) {
    FirstStart();
    TStringList fields; // a pupil's address as the profile tables hold it
    std::unique_ptr<TVANTORTable> pupil = std::make_unique<TVANTORTable>();
    // The pupil table is opened through the same session and database as the common tables, but as
    // a plain engine table to which none of their rules apply.
    pupil->SetSessionName(SESN->GetSessionName());
    pupil->SetDatabaseName(SESN->GetDatabaseName());
    pupil->SetTableName("Address");
    pupil->FieldDefs().Add("PoCo", ftString, 10);
    pupil->FieldDefs().Add("County", ftString, 30);
    pupil->FieldDefs().Add("Street", ftString, 37);
    pupil->FieldDefs().Add("Town", ftString, 30);
    pupil->CreateTable(0, 4, 2);
    pupil->Open();
    pupil->Append();
    pupil->FieldByName("PoCo")->SetAsString("LS1 4AP");
    pupil->FieldByName("County")->SetAsString("West Yorkshire");
    pupil->FieldByName("Street")->SetAsString("Park Row");
    pupil->FieldByName("Town")->SetAsString("Leeds");
    pupil->Post();
    // The fields are looked up and read at the moment of each call, so a later edit of the pupil's
    // row reaches the next call without any change here.
    auto learn = [&] {
        TbZip->UpdateFromAddress(pupil->FieldByName("PoCo"), pupil->FieldByName("County"),
                                 pupil->FieldByName("Street"), pupil->FieldByName("Town"));
    };

    SetINOP(UpdatePostCodes, false);
    learn();
    EXPECT_EQ(Rows(TbZip->DataSet()), 0);
    SetINOP(UpdatePostCodes, true);
    learn();
    ASSERT_EQ(Rows(TbZip->DataSet()), 1);
    ASSERT_TRUE(TbZip->FindPostcode("LS1 4AP"));
    EXPECT_EQ(TbZip->Town->AsString(), "Leeds");

    // A known postcode with another street: asked only when the address was edited in a profile.
    pupil->Edit();
    pupil->FieldByName("Street")->SetAsString("The Headrow");
    pupil->Post();
    learn();
    EXPECT_FALSE(Boxes.Has("postcode is different"));
    TbZip->AddressEditing = true;
    // One refusal is queued, for the next question only. The first call therefore keeps Park Row;
    // the second finds no queued answer, is accepted, and changes the street in the existing row,
    // so the count stays at one.
    Boxes.Answers = {false};
    learn();
    EXPECT_TRUE(Boxes.Has("postcode is different"));
    ASSERT_TRUE(TbZip->FindPostcode("LS1 4AP"));
    EXPECT_EQ(TbZip->Street->AsString(), "Park Row");
    learn();
    ASSERT_TRUE(TbZip->FindPostcode("LS1 4AP"));
    EXPECT_EQ(TbZip->Street->AsString(), "The Headrow");
    EXPECT_EQ(Rows(TbZip->DataSet()), 1);
    // The diary tables' post rule reaches the same table through the diary context.
    TbZip->AddressEditing = false;
    TCommonDataDm().LearnAddress("BD1 1AA", "West Yorkshire", "Market St", "Bradford");
    ASSERT_TRUE(TbZip->FindPostcode("BD1 1AA"));
    EXPECT_EQ(TbZip->Street->AsString(), "Market St");
    // An empty address must add nothing: the two rows are LS1 4AP and BD1 1AA.
    TCommonDataDm().LearnAddress("", "", "", "");
    EXPECT_EQ(Rows(TbZip->DataSet()), 2);

    // A row saved without a postcode gets a made-up key of its own.
    std::set<std::string> keys;
    // Both rows carry the same town and no postcode, so only the made-up keys tell them apart. A
    // constant key would leave the set with one member.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(TbZip->AppendNew(true));
        TbZip->Town->SetAsString("Nowhere");
        ASSERT_TRUE(TbZip->Post(true)) << LastJixError;
        EXPECT_FALSE(TbZip->PostCode->AsString().empty());
        keys.insert(TbZip->PostCode->AsString());
    }
    EXPECT_EQ(keys.size(), 2u);
    pupil->Close();
}

TEST_F(CommonLists, NewTablesAreFilledFromTheOlderInstallationsFiles) {
    const std::string older = home.Path() + "older";
    std::filesystem::create_directories(older + "/Postcodes");
    {
        TtbSubjects courses(nullptr, AnsiString());
        courses.SetXmlPath(older);
        for (const char* course : {"Default", "Motorway"}) {
            courses.Append();
            courses.FieldByName("Course")->SetAsString(course);
            courses.FieldByName("ColorBk")->SetAsInteger(0x123456);
            courses.Post();
        }
        ASSERT_TRUE(courses.SaveTable());
        TtbTestCentre centres(nullptr, AnsiString());
        centres.SetXmlPath(older);
        centres.Append();
        centres.FieldByName("TestCentre")->SetAsString("Leeds");
        centres.FieldByName("TestTime")->SetAsString("09:00\r\n");
        centres.Post();
        ASSERT_TRUE(centres.SaveTable());
        TVANTORTable postcodes;
        postcodes.SetDatabaseName(older + "/Postcodes/");
        postcodes.SetTableName("Postcodes");
        postcodes.FieldDefs().Add("PostCode", ftString, 10);
        postcodes.FieldDefs().Add("County", ftString, 30);
        postcodes.FieldDefs().Add("Town", ftString, 30);
        postcodes.FieldDefs().Add("Street", ftString, 37);
        postcodes.CreateTable(0, 4, 2);
        postcodes.Open();
        postcodes.Append();
        postcodes.FieldByName("PostCode")->SetAsString("LS1 4AP");
        postcodes.FieldByName("Town")->SetAsString("Leeds");
        postcodes.Post();
        postcodes.Close();
    }
    WriteFile(older + "/emacc.ini", "[SMTP]\r\nEmail=office@school.example\r\nHost=mail.school.example\r\n"
                                    "User=office\r\nPass=" + std::string(EncodeJX("pw")) + "\r\nPort=587\r\nEnab=1\r\n");
    // The import happens while FirstStart makes the new tables, so the older folder has to be
    // known before that call.
    DMC->OldConfigDir = older;
    FirstStart();

    EXPECT_EQ(Column(TbZip->DataSet(), "PostCode"), std::vector<std::string>{"LS1 4AP"});
    ASSERT_TRUE(TbSub->Open(0));
    // Imported rows come first, then the built-in courses the older list lacked. Default is not
    // doubled because the older list already had it. The centres below behave differently: any
    // imported centre is enough to keep the default one out.
    EXPECT_EQ(Column(TbSub->DataSet(), "Course"),
              (std::vector<std::string>{"Default", "Motorway", "DNB", "TEST"}));
    EXPECT_EQ(common.Grid.Hilites.FindHilite("Default")->Background, TColor(0xE0E0E0))
        << "the older default course is shown lighter";
    EXPECT_EQ(common.Grid.Hilites.FindHilite("Motorway")->Background, TColor(0x123456));
    ASSERT_TRUE(TbTst->Open(0));
    EXPECT_EQ(Column(TbTst->DataSet(), "TestCentre"), std::vector<std::string>{"Leeds"}) << "no default centre";
    ASSERT_TRUE(TbEma->Open(0));
    // The eight presets and the one account from the ini file.
    EXPECT_EQ(Rows(TbEma->DataSet()), 9);
    ASSERT_TRUE(TbEma->DataSet()->Locate("Email", Variant(AnsiString("office@school.example")), TLocateOptions()));
    EXPECT_EQ(TbEma->AccountName->AsString().substr(0, 8), "Default ");
    EXPECT_EQ(TbEma->Port->AsInteger(), 587);
    EXPECT_TRUE(TbEma->Default->AsBoolean());
    AnsiString plain;
    EXPECT_TRUE(DecodeJX(TbEma->Password->AsString(), plain));
    EXPECT_EQ(plain, "pw");
    EXPECT_TRUE(common.Errors.empty());
}

TEST_F(CommonLists, CourseIconsReachTheCourseList) {
    FirstStart();
    const std::string png = home.Path() + "icon.png";
    {
        TBitmap icon(8, 8);
        icon.SaveToFile(png);
    }
    ASSERT_TRUE(TbSub->Open(0));
    ASSERT_TRUE(TbSub->AppendNew(true));
    TbSub->Course->SetAsString("Night");
    // The field takes the bytes of the image file as they are; turning them into a bitmap is left
    // to the load of the list.
    TbSub->Icon->SetBlobData(ReadFile(png));
    ASSERT_TRUE(TbSub->Post(true));
    TbSub->LoadMemoryLists();
    THilite* night = common.Grid.Hilites.FindHilite("Night");
    ASSERT_NE(night, nullptr);
    ASSERT_NE(night->Icon(), nullptr);
    EXPECT_EQ(night->Icon()->Width(), 8);
    ASSERT_EQ(common.Grid.Courses.Count(), 1);
    // The course list points to the very bitmap the hilite holds, not to a copy, so replacing or
    // freeing one affects the other.
    EXPECT_EQ(common.Grid.Courses.Objects(0), static_cast<TObject*>(night->Icon()));
    EXPECT_EQ(common.Grid.Hilites.FindHilite("Default")->Icon(), nullptr);
}

} // namespace
} // namespace data_test
