// The custom field classes: text <-> value per class, ranges, pick lists with their files, image files,
// and the report texts of stored values.

#include <fstream>

#include "data_fixture.h"
#include "face/face_theme.h"
#include "face/fcctrl_buttons.h"
#include "foundation/fn_files.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "foundation/tb.h"
#include "engine/access/vantor_dataset.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"
#include "shell/dlg_lists.h"
#include "shell/dlg_start.h"
#include "shell/prnstr.h"

namespace {

// Holds one client dataset for fields that need no table and, on request, an engine table with an
// image field. A test first makes its fields and then calls OpenWithRecord; values can be set only
// after that.
class TDatFields : public DataTest {
protected:
    // An open in-memory dataset with one record holding the factory-made fields.
    TClientDataSet& Client() {
        // The name is set on the way to the first factory call, so a test calls Client() for its
        // first field and may use the member directly for the others.
        client.SetName("Cds");
        return client;
    }
    void OpenWithRecord() {
        // Must run after the last factory call, since the dataset is built from the fields
        // registered so far. Append then leaves a new record being edited, which lets the tests
        // assign values at once.
        client.CreateDataSet();
        client.Append();
    }
    // An open engine table of pupils: SID, PicTime, and Pic, the image named "P" and the key.
    void MakePupils() {
        pupils = &NewTable("Pupils");
        pupilKey = New_TStringField(fkData, pupils, "SID", "Key", 29);
        pictureTime = New_TDateTimeField(fkData, pupils, "PicTime", "Picture time", "");
        // The image field is handed the key and the time field as pointers, so both have to exist
        // before it. The key supplies the file name and the time field takes the stamp of a chosen
        // picture.
        pictureField = New_TImageField(fkData, pupils, "Pic", "Picture", 5, pupilKey, pictureTime, "P");
        ASSERT_TRUE(Dat::CreateTable(pupils, 4, 2, ""));
        pupils->Open();
    }
    TClientDataSet client;
    // These pointers stay null until MakePupils has run, so only tests that call it may use them.
    TVANTORTable* pupils = nullptr;
    TStringField* pupilKey = nullptr;
    TDateTimeField* pictureTime = nullptr;
    TImageField* pictureField = nullptr;
};

TEST_F(TDatFields, MinutesShowAsHoursAndKeepTheirRange) {
    THMTimeField* start = New_THMTimeField(fkData, &Client(), "Start", "Start", 0, 0);
    THMTimeField* slot = New_THMTimeField(fkData, &client, "Slot", "Slot", 15, 1425);
    TSumHMTimeField* total = New_TSumHMTimeField(fkData, &client, "Total", "Total");
    OpenWithRecord();
    struct Shown {
        int minutes;
        const char* text;
    };
    // Zero minutes show as an empty text, not as 00:00. 65 is one hour and 5 minutes, and both
    // parts are padded to two digits.
    for (const Shown& c : std::vector<Shown>{{0, ""}, {90, "01:30"}, {1439, "23:59"}, {65, "01:05"}}) {
        start->SetAsInteger(c.minutes);
        EXPECT_EQ(start->DisplayText(), c.text) << c.minutes;
        EXPECT_EQ(start->Text(), c.text) << c.minutes;
    }
    struct Typed {
        const char* text;
        int minutes;
    };
    // Typed text is read as the time edits read it: the digits in the hours of the masked box are the
    // hours (its text for "1:30" is "1 :30"), the minutes two digits below 60.
    for (const Typed& c : std::vector<Typed>{{"1:05", 65}, {"2", 120}, {"12:30", 750}, {"__:__", 0}, {"1 :30", 90},
                                             {"1_:30", 90}, {" 9:05", 545}, {"7 :30", 450}}) {
        // A text without a colon counts as hours, so "2" gives 120. The untouched box "__:__"
        // gives 0, which this field's range allows.
        start->SetText(c.text);
        EXPECT_EQ(start->AsInteger(), c.minutes) << c.text;
    }
    // What is no time of day, or none of the field's range, is refused with its reason and stores nothing.
    struct Refused {
        const char* text;
        const char* message;
    };
    // 600 is the value that has to survive: none of the refused texts stands for it, so a partly
    // stored result would show.
    start->SetAsInteger(600);
    // The quoted text has lost the blanks and underscores of the mask, so "1_:3_" is reported as
    // 1:3. "24:00" differs from the others: it can be read, as 1440 minutes, and fails only at the
    // range, hence the other message.
    for (const Refused& c : std::vector<Refused>{
             {"1:5", "Invalid value for the field Start\r'1:5' is not a time of day (hh:mm)"},
             {"5 :  ", "Invalid value for the field Start\r'5:' is not a time of day (hh:mm)"},
             {"1_:3_", "Invalid value for the field Start\r'1:3' is not a time of day (hh:mm)"},
             {"abc", "Invalid value for the field Start\r'abc' is not a time of day (hh:mm)"},
             {"24:00", "Invalid value for the field Start\rThe allowed range is 00:00 to 23:59"}}) {
        try {
            start->SetText(c.text);
            // Reached only when no exception came. Without it a text that was wrongly accepted
            // could slip past the message check.
            ADD_FAILURE() << c.text << " taken as " << start->AsInteger();
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.text;
        }
        EXPECT_EQ(start->AsInteger(), 600) << c.text;
    }
    // A duration's range: an empty box is no duration where the least is 15 minutes.
    slot->SetAsInteger(60);
    // "0:10" is 10 minutes, below the least of 15. The empty box would mean 0 and is reported as a
    // missing value instead of a range error.
    for (const Refused& c : std::vector<Refused>{
             {"0:10", "Invalid value for the field Slot\rThe allowed range is 00:15 to 23:45"},
             {"__:__", "Field 'Slot' must have a value"},
             {"2 :  ", "Invalid value for the field Slot\r'2:' is not a duration (hh:mm)"}}) {
        // The text is set twice: this line proves that it throws, and the try block below reads
        // the message, which alone would pass silently if nothing were thrown.
        EXPECT_THROW(slot->SetText(c.text), EDatabaseError) << c.text;
        try {
            slot->SetText(c.text);
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.text;
        }
        EXPECT_EQ(slot->AsInteger(), 60) << c.text;
    }
    slot->SetText("1 :30");
    EXPECT_EQ(slot->AsInteger(), 90);
    start->SetAsInteger(600);
    try {
        // 1440 is the first minute past the day. The factory's limits of 0 and 0 therefore mean 0
        // to 1439 for this class, not an unlimited field.
        start->SetAsInteger(1440);
        ADD_FAILURE() << "1440 minutes accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "24:00 is not a valid value for field 'Start'.\rThe allowed range is 00:00 to 23:59");
    }
    EXPECT_THROW(start->SetAsInteger(-1), EDatabaseError);
    // The range also holds when the value arrives as a string, so no setter is a way round it.
    EXPECT_THROW(start->SetAsString("2000"), EDatabaseError);
    EXPECT_EQ(start->AsInteger(), 600) << "a refused value leaves the field as it was";

    // Both limits belong to the range: 15 and 1425 are taken, while 10 and 1426 are refused and
    // leave 1425 in place.
    slot->SetAsInteger(15);
    slot->SetAsInteger(1425);
    EXPECT_THROW(slot->SetAsInteger(10), EDatabaseError);
    EXPECT_THROW(slot->SetAsInteger(1426), EDatabaseError);
    EXPECT_EQ(slot->AsInteger(), 1425);

    total->SetAsInteger(32760);
    // Totals do not wrap at 24 hours; 32760 / 60 is shown as 546 hours. The next minute would
    // still fit a 16-bit integer, but it is over the field's own limit.
    EXPECT_EQ(total->DisplayText(), "546:00");
    EXPECT_THROW(total->SetAsInteger(32761), EDatabaseError);
    EXPECT_EQ(start->Alignment(), taLeftJustify);
    // In this mask the 1 keeps the colon in the text and the underscore marks an empty place,
    // which is why texts like "__:__" and "1_:30" reach SetText.
    EXPECT_EQ(start->EditMask(), "!99:99;1;_");
}

TEST_F(TDatFields, EnumerationsShowTheItemOfTheirIndex) {
    TEnumField* kind = New_TEnumField(fkData, &Client(), "Kind", "Kind", "Cash;Prepaid");
    // The width is that of the longest item, Prepaid, with 7 characters.
    EXPECT_EQ(kind->DisplayWidth(), 7);
    client.CreateDataSet();
    // Without a record the integer value reads as 0, which is also the index of Cash, so the field
    // has to tell the two apart.
    EXPECT_EQ(kind->DisplayText(), "") << "an empty dataset shows nothing, not item 0";
    client.Append();
    struct Shown {
        int index;
        const char* text;
    };
    // Setting an index checks no range: 2 and -1 are stored, and they show as empty because no
    // item has that index.
    for (const Shown& c : std::vector<Shown>{{0, "Cash"}, {1, "Prepaid"}, {2, ""}, {-1, ""}}) {
        kind->SetAsInteger(c.index);
        EXPECT_EQ(kind->DisplayText(), c.text) << c.index;
    }
    // Letter case does not matter when an item is looked up by its text.
    kind->SetText("prepaid");
    EXPECT_EQ(kind->AsInteger(), 1);
    // A text that is no item is refused and the value stays; an empty one is no item.
    for (const char* typo : {"Card", "1", "Prepaid "}) {
        // The text has to be the whole item. "1" is not read as an index, and the trailing blank
        // of "Prepaid " is not cut off.
        EXPECT_THROW(kind->SetText(typo), EDatabaseError) << typo;
        EXPECT_EQ(kind->AsInteger(), 1) << typo;
    }
    kind->SetText("");
    // An empty text is stored as -1, not 0, since 0 would select Cash.
    EXPECT_EQ(kind->AsInteger(), -1);
    // The way through TField forces a run-time cast, as needed by code that holds only a plain
    // field and wants to know whether it has pick items.
    ASSERT_NE(dynamic_cast<TPickItemsField*>(static_cast<TField*>(kind)), nullptr);
    EXPECT_TRUE(kind->IsEnumeration());
    EXPECT_EQ(kind->PickItems()->Count(), 2);
}

TEST_F(TDatFields, FlagsAreSetByWholeItems) {
    TFlagsField* flags = New_TFlagsField(fkData, &Client(), "Flags", "Flags", "A;B;C");
    TFlagsField* categories = New_TFlagsField(fkData, &client, "Cats", "Categories", "C;C1;E");
    OpenWithRecord();
    // Each item owns the bit of its position: 5 is 1 + 4, so A and C are set and B, with bit value
    // 2, is not.
    flags->SetAsInteger(5);
    EXPECT_EQ(flags->DisplayText(), "A, C");
    EXPECT_EQ(flags->Text(), "A, C");
    EXPECT_TRUE(flags->IsFlag(0));
    EXPECT_FALSE(flags->IsFlag(1));
    EXPECT_EQ(flags->RFlagsCount(), 2);
    EXPECT_EQ(flags->FlagsString("/"), "A/C");
    EXPECT_EQ(flags->RFlaggedList()->Text(), "A\r\nC\r\n");
    // Cleared first, so that the 5 below can come only from the text and not from the value set
    // before.
    flags->SetAsInteger(0);
    flags->SetText("A, C");
    EXPECT_EQ(flags->AsInteger(), 5);

    // An item is set only by an entry equal to it: "C1" does not set C.
    struct Typed {
        const char* text;
        int bits;
    };
    // Here C is 1, C1 is 2 and E is 4, so "C1, E" gives 6. Only commas separate entries, which
    // makes "C1+E" a single unknown one. Order and outer blanks do not matter, but letter case
    // does, unlike in an enumeration. Unknown entries are dropped without an exception.
    for (const Typed& c : std::vector<Typed>{{"C1, E", 6}, {"C1+E", 0}, {" E ,C ", 5}, {"c1", 0}, {"C, C1, E", 7},
                                             {"", 0}}) {
        categories->SetText(c.text);
        EXPECT_EQ(categories->AsInteger(), c.bits) << c.text;
    }
}

TEST_F(TDatFields, DatesColoursAndEmptyDates) {
    TDateExField* day = New_TDateField(fkData, &Client(), "Day", "Day", "");
    TColorField* colour = New_TColorField(fkData, &client, "Colour", "Colour");
    OpenWithRecord();
    EXPECT_EQ(day->DisplayText(), "");
    // A stored date of 0 counts as no date and must not show as a day of 1899.
    day->SetAsDateTime(0);
    EXPECT_EQ(day->DisplayText(), "");
    day->SetAsDateTime(EncodeDate(2024, 3, 9));
    EXPECT_EQ(day->DisplayFormat(), FetchDateFormat(dfSmall));
    EXPECT_EQ(day->DisplayText(), FormatDateTime(FetchDateFormat(dfSmall), EncodeDate(2024, 3, 9)));
    // A typed text that is no date of the calendar's range is refused with its reason; the date stays.
    struct Refused {
        const char* text;
        const char* message;
    };
    // Two kinds of refusal are told apart. 31/02/2026 names a day that does not exist, while
    // 14/12/1220 is a real date that lies before the least allowed year, 1753, so its message
    // gives the range.
    for (const Refused& c : std::vector<Refused>{
             {"not a date", "Invalid value for the field Day\r'not a date' is not a valid date\rType the date as DD MM YYYY"},
             {"31/02/2026", "Invalid value for the field Day\rThe text typed is not a valid date\rType the date as DD MM YYYY"},
             {"99/99/9999", "Invalid value for the field Day\rThe text typed is not a valid date\rType the date as DD MM YYYY"},
             {"31/04/2026", "Invalid value for the field Day\rThe text typed is not a valid date\rType the date as DD MM YYYY"},
             {"01/03/20__", "Invalid value for the field Day\rThe text typed is not a valid date\rType the date as DD MM YYYY"},
             {"14/12/1220", "Invalid value for the field Day\rThe allowed range is 1 January 1753 to 31 December 9999"},
             {"1 Feb 1700", "Invalid value for the field Day\rThe allowed range is 1 January 1753 to 31 December 9999"}}) {
        try {
            day->SetText(c.text);
            ADD_FAILURE() << c.text << " taken";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.text;
        }
        // The date set before the loop has to survive every refused text.
        EXPECT_EQ(day->AsDateTime(), EncodeDate(2024, 3, 9)) << c.text;
    }
    day->SetText("1 Feb 2020");
    EXPECT_EQ(day->AsDateTime(), EncodeDate(2020, 2, 1));
    // 2024 is a leap year, so 29 February is a valid day here.
    day->SetText("29/02/2024");
    EXPECT_EQ(day->AsDateTime(), EncodeDate(2024, 2, 29));
    day->SetText("  /  /    ");
    EXPECT_TRUE(day->IsNull()) << "an emptied box empties the date";
    EXPECT_EQ(day->DisplayText(), "");
    colour->WAsColor(clTeal);
    EXPECT_EQ(colour->RAsColor(), clTeal);
    // The colour is kept as a plain integer, so reading it either way must give the same number.
    EXPECT_EQ(colour->AsInteger(), Integer(clTeal));
}

TEST_F(TDatFields, PickListsStartFromDefaultsAndLearnTypedEntries) {
    // The list's name also names its file in the pick-list folder.
    const AnsiString file = PathPickLists() + "Colours.lst";
    TPickField* car = New_TPickField(fkData, &Client(), "CarColour", "Car Colour", 20, "Red;Blue", "Colours", true);
    // With an empty list name the list is called Shade, after the field itself.
    TPickField* named = New_TPickField(fkData, &client, "Shade", "Shade", 10, "Dark", "", true);
    OpenWithRecord();
    EXPECT_EQ(car->RItems()->Text(), "Red\r\nBlue\r\n");
    EXPECT_EQ(car->RFileName(), file);
    // The defaults live in memory only; no file appears until something has been learnt.
    EXPECT_FALSE(FileExists(file));

    // Learning off: the field takes the text, the list stays.
    SetAPLO(PickListAllowNewString, false);
    // The outer blanks are cut before the text is stored, so the field holds Green.
    car->SetText("  Green ");
    EXPECT_EQ(car->AsString(), "Green");
    EXPECT_EQ(car->RItems()->Count(), 2);
    EXPECT_FALSE(FileExists(file));

    SetAPLO(PickListAllowNewString, true);
    // The field already holds Green from the step before, yet the list learns it now, so learning
    // depends on the entry missing from the list and not on a changed field value.
    car->SetText("Green");
    car->SetText("red"); // held already (letter case aside)
    // A learnt entry goes to the end of an unsorted list, and the check below finds the file
    // already holding the same three lines.
    EXPECT_EQ(car->RItems()->Text(), "Red\r\nBlue\r\nGreen\r\n");
    AnsiString written;
    ASSERT_TRUE(LoadFromFileEx(file, written));
    EXPECT_EQ(written, "Red\r\nBlue\r\nGreen\r\n");
    // The field's own switch also stops learning while the program option is on. Pink goes into
    // the field, and the list stays at 3 entries.
    car->AllowLearn = false;
    car->SetText("Pink");
    EXPECT_EQ(car->RItems()->Count(), 3);

    // One list per name for the whole run, whichever field asks.
    EXPECT_EQ(GetPickItems("colours", "X"), car->RItems());
    EXPECT_EQ(named->RPickListName(), "Shade");
    EXPECT_EQ(named->RItems()->Text(), "Dark\r\n");

    // The next run reads the file; the sorted mark sorts the list.
    DatShutdown();
    // The mark is set after the lists were dropped and before Colours is asked for again, so the
    // list is sorted as it is read from the file.
    SetPickSorted("Colours", true);
    EXPECT_TRUE(IsPickSorted("Colours"));
    EXPECT_FALSE(IsPickSorted("Shade"));
    // The default passed here is Red alone, but three entries come back: a file that exists takes
    // precedence over the defaults.
    EXPECT_EQ(GetPickItems("Colours", "Red")->Text(), "Blue\r\nGreen\r\nRed\r\n");
    EXPECT_EQ(TNetIniFile(MeFname("sorted-picks.ini")).rInt("PickSort", "Colours", 0), 1);

    // The reset option deletes the files and switches itself off.
    DatShutdown();
    // The option is acted on by DatStartup, so it has to be set before that call.
    SetAPLO(PickListResetOnStartup, true);
    DatStartup();
    EXPECT_FALSE(FileExists(file));
    EXPECT_FALSE(GetAPLO(PickListResetOnStartup));
    // With the file gone the defaults count again, so Green is forgotten and 2 entries are left.
    EXPECT_EQ(GetPickItems("Colours", "Red;Blue")->Count(), 2);
}

TEST_F(TDatFields, ImageFilesLieBesideTheDatabase) {
    MakePupils();
    TVANTORTable& table = *pupils;
    TStringField* sid = pupilKey;
    TDateTimeField* stamp = pictureTime;
    TImageField* picture = pictureField;
    table.Append();
    sid->SetAsString("K1");
    // Until an extension is stored there is no picture, so both texts are empty although the key
    // is already set.
    EXPECT_EQ(picture->DisplayText(), "");
    EXPECT_EQ(picture->GetFileName(), "");
    // The field stores only the extension. The rest of the name is worked out: prefix P, key K1
    // and extension jpg make PK1.jpg.
    picture->SetAsString("jpg");
    table.Post();
    const AnsiString images = LinuxFolder(database->Directory()) + "Images";
    EXPECT_EQ(picture->GetImagePath(), images);
    EXPECT_EQ(picture->GetFileNameOnly(), "PK1");
    EXPECT_EQ(picture->DisplayText(), "PK1.jpg");
    const AnsiString file = images + "/PK1.jpg";
    EXPECT_EQ(picture->GetFileName(), file);

    // The folder and the file are made by the test itself, as storing an extension does not create
    // them.
    ASSERT_TRUE(ForceDirectories(images));
    std::ofstream(AnsiString(folder.Path() + "Images/PK1.jpg")) << "picture";
    ASSERT_TRUE(FileExists(file));
    // The archive attribute of the file carries this mark, so it is kept on disk and not in the
    // record.
    picture->NeedNetUpdate(false);
    EXPECT_EQ(FileGetAttr(file) & faArchive, 0);
    picture->NeedNetUpdate(true);
    EXPECT_EQ(FileGetAttr(file) & faArchive, faArchive);

    // On a server diary the cache handler names the file.
    RemoteSesn = true;
    // The handler receives the bare file name and returns the full path through its last argument.
    // The field then uses that path instead of the one beside the database.
    picture->OnCacheImage = [](TImageField*, const AnsiString& fname, AnsiString& cache) { cache = "/cache/" + fname; };
    EXPECT_EQ(picture->GetFileName(), "/cache/PK1.jpg");
    // The flag is global and has to be reset, or the deletion below would look for the file in the
    // cache path.
    RemoteSesn = false;

    table.Edit();
    // Emptying the field and posting the record also removes the picture file from the disk.
    picture->Clear();
    table.Post();
    EXPECT_FALSE(FileExists(file));
    EXPECT_TRUE(picture->IsNull());
    EXPECT_EQ(picture->DisplayText(), "");

    // The file-name field going away unsets the reference.
    table.Close();
    // The key field is deleted while the image field still refers to it. The reference must become
    // null, or later name building would use a freed object; the stamp field still exists, so its
    // reference stays.
    delete sid;
    EXPECT_EQ(picture->FileNameField(), nullptr);
    EXPECT_EQ(picture->ImgStampField(), stamp);
}

// Stored values as record listings carry them, turned into what the fields show.
TEST_F(TDatFields, ReportTextsOfStoredValues) {
    // Installs the global hook OnFmtFieldValue that the loop calls.
    InstallDatNeighbours();
    TEnumField* kind = New_TEnumField(fkData, &Client(), "Kind", "Kind", "Cash;Prepaid");
    TFlagsField* flags = New_TFlagsField(fkData, &client, "Flags", "Flags", "A;B;C");
    THMTimeField* start = New_THMTimeField(fkData, &client, "Start", "Start", 0, 0);
    TStringField* name = New_TStringField(fkData, &client, "Name", "Name", 10);
    struct Case {
        TField* field;
        const char* stored;
        bool converted;
        const char* shown;
    };
    // The result tells whether the field's class has a conversion, not whether a text came out.
    // Index 5 is no item and gives an empty text but still true, while a plain string field
    // returns false and leaves the value untouched.
    for (const Case& c : std::vector<Case>{{kind, "1", true, "Prepaid"},
                                           {kind, "5", true, ""},
                                           {kind, "", true, ""},
                                           {flags, "5", true, "A, C"},
                                           {start, "90", true, "01:30"},
                                           {start, "0", true, ""},
                                           {name, "Ann", false, "Ann"}}) {
        // A fresh copy is needed for each case, because the hook replaces the text in place.
        AnsiString value = c.stored;
        EXPECT_EQ(OnFmtFieldValue(c.field, value), c.converted) << c.stored;
        EXPECT_EQ(value, c.shown) << c.stored;
    }
    // The hook is global, so it is taken out again and later tests start without it.
    OnFmtFieldValue = nullptr;
}

// What the data layer's start-up hands below it: the text-backed datasets know its minutes fields (and
// their totalling kinds) and keep them as hours text; an exception of a record filter's handler goes to
// the application's exception handling.
TEST_F(TDatFields, InstalledHooksKnowMinutesFieldsAndPassFilterExceptions) {
    InstallDatNeighbours();
    struct Case {
        TField* field;
        bool minutes;
    };
    for (const Case& c : std::vector<Case>{
             {New_THMTimeField(fkData, &Client(), "Start", "Start", 0, 0), true},
             {New_TSumHMTimeField(fkData, &client, "Total", "Total"), true},
             {New_TBalanceHMTimeField(fkData, &client, "Left", "Left"), true},
             {New_TSmallintField(fkData, &client, "Count", "Count", 0, 100), false},
             {New_TEnumField(fkData, &client, "Kind", "Kind", "Cash;Prepaid"), false}})
        EXPECT_EQ(IsMinutesField(c.field), c.minutes) << c.field->FieldName();

    TFieldDataSet text;
    THMTimeField* start = New_THMTimeField(fkData, &text, "Start", "Start", 0, 0);
    text.Open();
    start->SetAsInteger(90);
    // The text-backed dataset holds the hours text and not the number 90, which shows that it used
    // the installed check to recognise the minutes field.
    EXPECT_EQ(text.RValue(), "01:30");

    std::vector<AnsiString> seen;
    // The handler refers to a local vector, so it has to be removed before this test ends.
    Application->OnException = [&](TObject*, const std::exception& e) { seen.push_back(e.what()); };
    ApplicationHandleException(EDatabaseError("bad record"));
    Application->OnException = nullptr;
    EXPECT_EQ(seen, std::vector<AnsiString>{"bad record"});
    // Both hooks are global, and clearing them keeps them from acting in later tests.
    IsMinutesField = nullptr;
    ApplicationHandleException = nullptr;
}

// The field classes' windows: the pick-list editor and the picture chooser.
class TDatFieldWindows : public TDatFields {
protected:
    void SetUp() override {
        // The base fixture comes first; the application, the controls' look and the shell are then
        // set up in that order, before any window is opened.
        TDatFields::SetUp();
        Application->Initialize();
        InitFace();
        InitShell();
    }
    void TearDown() override {
        // Taken down in the opposite direction: the shell goes first and the data fixture last.
        // Clearing the answers keeps an unused one from being given to a window of a later test.
        DoneShell();
        ClearTestAnswers();
        TDatFields::TearDown();
    }
};

TEST_F(TDatFieldWindows, PickListEditorWritesTheListAndItsSortedMark) {
    TPickField* car = New_TPickField(fkData, &Client(), "Car", "Car", 12, "Ford;Audi", "", true);
    OpenWithRecord();
    // The answer is queued before EditItems, since the modal window blocks the test until
    // something closes it.
    AnswerNextModal([](TCustomForm* f) {
        auto* dlg = dynamic_cast<TFEditStrings*>(f);
        ASSERT_NE(dlg, nullptr);
        // Clicking the box turns sorting on, and the mrOk that follows accepts the change.
        dlg->cSorted->Click();
        f->SetModalResult(mrOk);
    });
    car->EditItems();
    EXPECT_TRUE(IsPickSorted("Car"));
    EXPECT_TRUE(car->RItems()->Sorted());
    // The list was Ford, Audi and is sorted at once, without being loaded again.
    EXPECT_EQ(car->RItems()->Text(), "Audi\r\nFord\r\n");
    EXPECT_TRUE(FileExists(PathPickLists() + "Car.lst"));

    // Not for a field that may not learn.
    car->AllowLearn = false;
    car->EditItems();
    // No answer is queued for the second call, so it can return only because no window opens.
    EXPECT_EQ(PendingModalAnswers(), 0);
}

TEST_F(TDatFieldWindows, ChosenPictureIsCopiedAndStamped) {
    MakePupils();
    TVANTORTable& table = *pupils;
    TDateTimeField* stamp = pictureTime;
    TImageField* picture = pictureField;
    table.Append();
    // The key is set and posted before a picture is chosen, because the name of the copy is built
    // from it.
    pupilKey->SetAsString("K7");
    table.Post();
    const std::string source = home / "holiday.PNG";
    std::ofstream(source) << "png bytes";
    std::vector<std::pair<AnsiString, AnsiString>> moved;
    // Records each call, so the test can check both the arguments and the number of calls.
    picture->OnMoveToServer = [&](TImageField*, const AnsiString& cache, const AnsiString& fname) {
        moved.push_back({cache, fname});
    };

    // A cancelled dialog gives false. The single entry in the list of moves at the end also shows
    // that this attempt passed nothing on.
    AnswerNextDialog([](TCommonDialog*) { return false; });
    EXPECT_FALSE(picture->SelectImage());
    AnswerNextDialog([&](TCommonDialog* dlg) {
        static_cast<TOpenDialog*>(dlg)->SetFileName(source);
        return true;
    });
    ASSERT_TRUE(picture->SelectImage());
    // The copy is named from prefix and key, PK7, and takes the extension from the source with its
    // capitals kept.
    const AnsiString copy = LinuxFolder(database->Directory()) + "Images/PK7.PNG";
    EXPECT_TRUE(FileExists(copy));
    EXPECT_EQ(FileGetAttr(copy) & faArchive, faArchive);
    // SelectImage edits and posts the record itself, so the caller finds the table browsing again.
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(picture->AsString(), "PNG");
    // The stamp is the time of the copied file. The tolerance of 1e-6 days is a little under a
    // tenth of a second and allows for rounding in storage.
    EXPECT_NEAR(stamp->AsDateTime(), GetFileD4(copy), 1e-6);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].first, copy);
    EXPECT_EQ(moved[0].second, "PK7.PNG");
    // The source folder is remembered in the user settings.
    EXPECT_EQ(Lif->rStr("user", "img", ""), ExtractFilePath(source));
}

} // namespace
