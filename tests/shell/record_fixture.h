/*
 * Gives window tests a small set of data to work on and lets them see what a window asked of its
 * neighbours. SetUp installs the recorders, fills both datasets, puts a data source on each and
 * writes the template files; a test then builds a TPupilDialog over the two sources. The window
 * reads the current pupil for its reports and pages, while moves, sorts and item edits end in the
 * recorder's list of calls. The recorders are members of the fixture, so TearDown uninstalls them
 * before they are destroyed.
 */
#pragma once
// A sample record window over two client datasets (pupils and their lessons), the data layer's dataset
// helpers and the HTML export dialog answered by recording stand-ins, and a template set on disk.

#include <map>

#include "dialog_helpers.h"
#include "face/fcedit_db.h"
#include "face/fcgrid.h"
#include "foundation/fn_files.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "shell/dat_seam.h"
#include "shell/dlg_parts.h"
#include "shell/dlgbasefind.h"
#include "shell/export_seam.h"
#include "shell_fixture.h"
#include "test_fields.h"

// The data layer's helpers as a recorder: the plain dataset work of the stand-in, the moves and sorts
// remembered, deletion allowed.
class TTestDat : public TDatNeighbour {
public:
    bool AllowDelete() override { return allowDelete; }
    // Moves, sorts and item edits leave the dataset untouched and only add a line such as "move
    // 2", so tests check the calls and their order, not the records.
    void RecordMove(TDataSet*, int direction) override { calls.push_back(Format("move %d", {direction})); }
    void SortRecords(TDataSet*, const AnsiString& fields) override { calls.push_back("sort " + fields); }
    void EditItems(TField* field) override { calls.push_back("edit " + field->FieldName()); }
    AnsiString GetEmailAddress() override { return "Jo Banks <jo@example.org>"; }
    bool allowDelete = true;
    std::vector<AnsiString> calls;
};

// The HTML export dialog and the template helpers of the mail subsystem: the dialog takes the choices
// set here and runs the page export or the e-mail; company tags are filled; a carried style sheet is put
// into the page.
class TTestHtml : public TExportNeighbour {
public:
    // The owner has to be the window that is being exported. The choices are written into it
    // before either path starts, because both work from them. The e-mail path passes on its own
    // result, while the page path returns true once the pages are written.
    bool ShowExpoHtml(TComponent* owner) override {
        auto* window = dynamic_cast<TFCodePrint*>(owner);
        window->TemplateSet = "Set1";
        window->StyleSheet = "Style.css";
        window->Report.CssLink = cssLink;
        window->Report.RecordsChosen = scope;
        if (email) return window->EmailReport();
        window->ExportHtmlPages();
        return true;
    }
    void FormatTemplate(AnsiString& text) override {
        text = StringReplace(text, "[/CompanyName]", "Safe Hands", rfReplaceAll);
    }
    // A style sheet that cannot be read gives false and leaves the page as it was. Without embed
    // the result is true and the page is also unchanged; only with embed does the style text go in
    // at the CSS markers.
    bool MakeCssIndependent(const AnsiString& styleSheet, const AnsiString&, AnsiString& page, bool embed) override {
        AnsiString css;
        if (LoadFromFile(styleSheet, css) < 0) return false;
        if (embed) SetBetween(page, "<style type=\"text/css\">" + css + "</style>", "<!--CSS_BLOCK-->", "<!--CSS_END-->");
        return true;
    }
    bool cssLink = false;
    bool email = false;
    Byte scope = oaAll;
};

// A pupil's record: name, town, date of birth and notes, with the pupil's lessons below.
class TPupilDialog : public TFDlgBaseFind {
public:
    TPupilDialog(TComponent* owner, TDataSource* pupils, TDataSource* lessons)
        : TFDlgBaseFind(owner, 2, pupils, lessons) {
        SetName("PupilDialog");
        SetCaption("Pupil record");
        Head1->SetCaption("Pupils|Record");
        SetHelpTopic("Q_3200-Pupil_Record.htm");
        int y = 48;
        for (const char* field : {"Name", "Town"}) {
            auto* label = new TLabel(this);
            label->SetParent(this);
            label->SetCaption(AnsiString(field) + ":");
            label->SetBounds(16, y + 3, 80, 18);
            auto* edit = new TfcDbEdit(this);
            // Gives "EdName" and "EdTown", the names by which tests look the edits up. The rows
            // lie at 48 and 78, above the grid at 120.
            edit->SetName(AnsiString("Ed") + field);
            edit->SetParent(this);
            edit->SetBounds(100, y, 240, 22);
            edit->SetDataSource(pupils);
            edit->SetDataField(field);
            y += 30;
        }
        Grid = new TfcDbGrid(this);
        Grid->SetName("Grid");
        Grid->SetParent(this);
        Grid->SetBounds(16, 120, 740, 220);
        // A window may be built without lessons, and its grid then stays without a source.
        if (lessons) Grid->SetDataSource(lessons);
    }
    void ResetReport() override {
        // The base resets the report first. The settings below must follow it, or the reset could
        // undo them; they offer all records and the period filter.
        TFDlgBaseFind::ResetReport();
        Report.RecordsOffered = oaAll;
        Report.HeaderFilter = ftPeriod;
    }
    // The date a period filter compares: a period of 2005 to 2006 keeps the pupils born in May of
    // those years and leaves out the one born in 2004.
    TDateTime RecordDate() override { return PrimarySet()->FieldByName("Born")->AsDateTime(); }
    bool FillReport(TStrings&, TPrintStrings& text, char separator) override {
        TDataSet* ds = PrimarySet();
        TStringList lines;
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField* f = ds->Fields(i);
            AnsiString value = f->AsString();
            // Dates get a fixed form that does not depend on regional settings, so 1 May 2005 is
            // written as 2005-05-01. A null date becomes an empty value instead of being
            // formatted.
            if (f->DataType() == ftDate) value = f->IsNull() ? AnsiString() : FormatDateTime("yyyy-mm-dd", f->AsDateTime());
            lines.Add(f->FieldName() + "=" + value);
        }
        text.FmtRecord(ds, lines, nullptr, separator);
        return true;
    }
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override {
        const AnsiString name = PrimarySet()->FieldByName("Name")->AsString();
        page = StringReplace(page, "[/Name]", name, rfReplaceAll);
        page = StringReplace(page, "[/Town]", PrimarySet()->FieldByName("Town")->AsString(), rfReplaceAll);
        link = name;
    }
    TfcDbGrid* Grid = nullptr;
};

// Pupils (primary) and lessons (secondary) in client datasets, the recorders installed, and a template
// set "Set1" with the pupil template, the index, a style sheet and its picture.
class RecordTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The clock stands still at 10:00 on 4 March 2026, so whatever takes the time from it
        // comes out the same on each run.
        SetClock([] { return EncodeDate(2026, 3, 4) + EncodeTime(10, 0, 0, 0); });
        InstallDatNeighbour(&dat);
        InstallExportNeighbour(&html);
        pupils = new TClientDataSet(&owner);
        pupils->SetName("Pupils");
        AddField<TStringField>(pupils, "Name", "Name", 30);
        AddField<TStringField>(pupils, "Town", "Town", 30);
        AddField<TDateField>(pupils, "Born", "Date of birth");
        AddField<TMemoField>(pupils, "Notes", "Notes");
        // The fields are added before this call, which builds the empty table from them.
        pupils->CreateDataSet();
        const struct {
            const char* name;
            const char* town;
            int year;
        } rows[] = {{"Ann Lee", "Ashford", 2004}, {"Bob Stone", "Bexley", 2005}, {"Cath Hill", "Crayford", 2006}};
        for (auto& r : rows) {
            pupils->Append();
            pupils->FieldByName("Name")->SetAsString(r.name);
            pupils->FieldByName("Town")->SetAsString(r.town);
            pupils->FieldByName("Born")->SetAsDateTime(EncodeDate(r.year, 5, 1));
            pupils->FieldByName("Notes")->SetAsString(AnsiString("Notes of ") + r.name);
            pupils->Post();
        }
        // Appending leaves the cursor on the last row, and the tests count their moves from record
        // 1.
        pupils->First();
        lessons = new TClientDataSet(&owner);
        lessons->SetName("Lessons");
        AddField<TDateField>(lessons, "Day", "Day");
        AddField<TIntegerField>(lessons, "Minutes", "Minutes");
        lessons->CreateDataSet();
        for (int i = 1; i <= 4; ++i) {
            lessons->Append();
            lessons->FieldByName("Day")->SetAsDateTime(EncodeDate(2026, 3, i));
            // Odd days get 90 minutes and even days 60, so the four lessons run 90, 60, 90, 60.
            lessons->FieldByName("Minutes")->SetAsInteger(60 + 30 * (i % 2));
            lessons->Post();
        }
        pupilSource = new TDataSource(&owner);
        pupilSource->SetDataSet(pupils);
        lessonSource = new TDataSource(&owner);
        lessonSource->SetDataSet(lessons);

        const std::string set = ToOSPath(PathTemplSet("Set1"));
        Write(set + "Pupil_Record.htm", PupilTemplate);
        Write(set + "index.htm",
              "<html><head><title>[/ReportName]</title><!--CSS_BLOCK--><!--CSS_END--></head>\n"
              "<body onload=\"Goto('<RECORD1>')\"><h1>[/CompanyName]</h1>\n<INDEX_LIST>\n<p><INDEX_LIST></p>"
              "</body></html>\n");
        Write(set + "css/Style.css", "body { color: #202020; }\n");
        Write(set + "images/bg.png", "png");
        // This picture lies in the output folder and not in the template set; the pupil template
        // refers to it as ../images_data/x.png.
        Write(ToOSPath(OutputTo("images_data")) + "x.png", "png");
    }
    void TearDown() override {
        InstallExportNeighbour(nullptr);
        InstallDatNeighbour(nullptr);
        // These hooks and the clock are global, so they are cleared here and nothing a test has
        // set reaches the next one.
        SendEmailHook = nullptr;
        Exporthtml::OnAskCancel = nullptr;
        SetClock(nullptr);
        ShellTest::TearDown();
    }
    template <class T> static T* AddField(TDataSet* ds, const char* name, const char* label, int size = 0) {
        return AddTestField<T>(ds, name, label, size);
    }
    // The files under the output folder "Pages", relative to it, sorted.
    std::vector<std::string> PageFiles() {
        std::vector<std::string> v;
        const std::string dir = ToOSPath(OutputTo("Pages"));
        // A missing folder gives an empty list, so a test can also check that nothing was
        // exported. The sort below is needed because the order of a directory listing is
        // unspecified.
        if (std::filesystem::exists(dir))
            for (auto& e : std::filesystem::recursive_directory_iterator(dir))
                if (e.is_regular_file()) v.push_back(std::filesystem::relative(e.path(), dir).string());
        std::sort(v.begin(), v.end());
        return v;
    }
    std::string PagesDir() { return ToOSPath(OutputTo("Pages")); }

    static constexpr const char* PupilTemplate =
        "<html><head><title>[/ReportName]</title>\n"
        "<!--CSS_BLOCK--><link href=\"../css/Template.css\" rel=\"stylesheet\" type=\"text/css\"><!--CSS_END-->\n"
        "</head><body>\n"
        "<!--EMAIL_BLOCK--><p>Only in e-mails</p><!--EMAIL_END-->\n"
        "<h1>[/CompanyName]: [/WinTitle]</h1><h2>[/HeaderStr]</h2><p>[/PrintFilter]</p>\n"
        "<p>[/Name] of [/Town]</p><img src=\"../images_data/x.png\"><img src=\"../images_data/x.png\">\n"
        "</body></html>\n";

    // Owns the datasets and sources, so the pointers below are not deleted by hand. It lives until
    // the fixture is destroyed, after TearDown, so a window deleted in TearDown still finds its
    // data.
    TComponent owner;
    TClientDataSet* pupils = nullptr;
    TClientDataSet* lessons = nullptr;
    TDataSource* pupilSource = nullptr;
    TDataSource* lessonSource = nullptr;
    TTestDat dat;
    TTestHtml html;
};
