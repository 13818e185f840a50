/*
 * Runs a modal editor for the courses table: a grid of courses beside a memo holding the subject
 * lines of the current one, with menu links that reorder subjects and set colours and icons. The
 * constructor builds the controls and binds them to the data source; after that, scrolling
 * rebuilds a sample lesson from the current row, which the diary's own drawing code paints.
 * Handlers change a row through TbSub by Edit, field, Post, and stop when a step returns false.
 * Colours and icons are held both in the row and in the diary's highlight list, so a handler
 * updates the two together. Closing the dialog after a change reloads the highlight list before
 * the data that depends on it.
 */
#include "people/editsubjects.h"

#include "data/dm_common.h"
#include "data/dm_data.h"
#include "data/dm_hilite.h"
#include "data/dm_seam.h"
#include "data/dm_tabfun.h"
#include "data/net_seam.h"
#include "diary/diary.h"
#include "face/datctrl.h"
#include "face/fcctrl_boxes.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "face/fcgrid.h"
#include "face/fcmemo.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "people/people_util.h"
#include "platform/dataset/db.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "shell/cc_users.h"
#include "shell/dlg_choosers.h"
#include "shell/dlg_input.h"
#include "shell/dlg_parts.h"
#include "shell/export_seam.h"
#include "shell/prnstr.h"

using people_detail::Place;

namespace {

// Page numbers follow the order of SetPageNames in the constructor: Help is 0, Edit 1, Courses
// Highlights 2. They serve as control tags and in (page + 1) * TitleHeight(), which starts page 1
// two title heights down, so moving a page in the list means changing these too.
constexpr int kEditPage = 1;
constexpr int kHighlightsPage = 2;
const char* const kSamplePupil = "Sample Pupil";
const char* const kSampleCentre = "Sample Test Centre";

// True only when DbUsers exists and reports a denial; with no DbUsers the handlers carry on.
bool AccessDenied() { return DbUsers && DbUsers->rAccessDenied(); }

// Null when there is no data module or it has no diary, so callers test the result before using
// it.
TMiniDiary* Diary() { return DM ? DM->Diary : nullptr; }

// Finds the highlight entry by the course name of the row the data set stands on, and returns null
// when the list, the field or the entry is missing. The result points into the diary's list, so it
// should be fetched afresh rather than kept across a reload.
THilite* CurrentHilite() {
    TMiniDiary* diary = Diary();
    THiliteList* list = diary ? diary->RHiliteList() : nullptr;
    if (!list || !TbSub || !TbSub->Course) return nullptr;
    const AnsiString course = TbSub->Course->AsString();
    THilite* hilite = list->FindHilite(course);
    // A course added or renamed since the lists were loaded has no entry yet: the lists are loaded again
    // from the table (the row is posted by then), so its colours and icon can be set at once.
    TDataSet* ds = TbSub->DataSet();
    // The reload is tried once, and only for a browsing set that has rows. The list pointer taken
    // above is used again afterwards, which relies on LoadMemoryLists refilling the same list
    // object.
    if (!hilite && ds && ds->State() == dsBrowse && !ds->IsEmpty()) {
        TbSub->LoadMemoryLists();
        hilite = list->FindHilite(course);
    }
    return hilite;
}

// The subject lines of the current course as the box shows them: lines typed and not yet saved are
// first taken into the row, so that a move or sort neither ignores nor overwrites them.
void SubjectLines(TStringList& lines) {
    if (TDataSet* ds = TbSub ? TbSub->DataSet() : nullptr; ds && (ds->State() == dsEdit || ds->State() == dsInsert))
        ds->UpdateRecord();
    lines.SetText(TbSub && TbSub->Subject ? TbSub->Subject->AsString() : AnsiString());
}

// Replaces the whole subject field of the current row with these lines. Callers must have checked
// TbSub; false means that the row could not be put into edit state or posted.
bool WriteSubjects(const TStringList& lines) {
    if (!TbSub->Edit(false)) return false;
    TbSub->Subject->SetAsString(lines.Text());
    return TbSub->Post(false);
}

} // namespace

// The order of the steps matters: menu pages and links first, then the grid and memo, then the
// binding to the source, and only after it the column widths and the first sample, which needs a
// current row.
TFEditSubjects::TFEditSubjects(TComponent* owner, TDataSource* source)
    : TFDlgBaseXML(owner, BsWin_MODAL, source), fSource(source) {
    SetName("FEditSubjects");
    SetCaption("Pupils Categories and Lesson Subjects");
    Head1->SetCaption("Pupils Categories and Lesson Subjects");
    SetClientWidth(913);
    SetClientHeight(600);
    SetHelpTopic("Q_2400-Courses_and_Subjects.htm");
    TStringList pages;
    pages.Add("Help");
    pages.Add("Edit");
    pages.Add("Courses Highlights");
    InternalLinks->SetPageNames(pages);
    HelpTopic->SetCaption("Help on Courses");
    HelpTopic->SetTag(0);
    ShowWebLinks(2);

    // The editing page: record links, course order links, then the subject links.
    for (TImgLink* l : {NewRec, DelRec}) l->SetTag(kEditPage);
    // This counter runs on through both link groups and the notes, 20 pixels to a row: record
    // links take 0 to 3, the Courses heading 4, its links 5 to 9, the Subjects heading 10, its
    // links 11 to 15, and the notes start at 16. A link added in between pushes the rest down.
    int row = 0;
    for (TControl* l : std::initializer_list<TControl*>{NewRec, DelRec, SaveBtn, UndoBtn}) {
        l->SetTag(kEditPage);
        l->SetTop((kEditPage + 1) * InternalLinks->TitleHeight() + 10 + row++ * 20);
    }
    ShowSortLinks();
    // The course order links and the subject order links carry the same captions: each group is headed
    // by what it moves, so that the two do not read as one menu shown twice.
    const auto heading = [this](const char* name, const char* caption, int row) {
        auto* l = Place<TfcLabel>(InternalLinks, this, name, kEditPage, 10,
                                  (kEditPage + 1) * InternalLinks->TitleHeight() + 12 + row * 20,
                                  InternalLinks->Width() - 24, 18);
        l->SetCaption(caption);
    };
    heading("lCourseMoves", "Courses", row++);
    const char* courseCaptions[] = {"Move First", "Move Up", "Move Down", "Move Last", "Sort"};
    int i = 0;
    for (TImgLink* l : {BtnFirst, BtnMoveUp, BtnMoveDn, BtnLast, BtnSort}) {
        l->SetCaption(courseCaptions[i++]);
        l->SetTag(kEditPage);
        l->SetTop((kEditPage + 1) * InternalLinks->TitleHeight() + 10 + row++ * 20);
    }
    heading("lSubjectMoves", "Subjects", row++);
    // The slot is a reference to a member pointer, so assigning it in the loop below fills
    // SbjFirst and the others. The order of the entries is also the order of the move kinds, so
    // Sort has to stay last.
    struct {
        TImgLink*& slot;
        const char* name;
        const char* caption;
    } subjectLinks[] = {{SbjFirst, "SbjFirst", "Move First"},
                        {SbjUp, "SbjUp", "Move Up"},
                        {SbjDown, "SbjDown", "Move Down"},
                        {SbjLast, "SbjLast", "Move Last"},
                        {SbjSort, "SbjSort", "Sort"}};
    int kind = 0;
    for (auto& l : subjectLinks) {
        l.slot = AddMenuLink<TImgLink>(l.name, l.caption, kEditPage, row++);
        // The sort entry's slot is SbjSort itself, so the two are equal there; for the earlier
        // entries SbjSort is still null and they differ.
        if (l.slot != SbjSort) {
            // HelpContext carries the move kind here, 0 for first up to 3 for last, and
            // MoveSubjectsClick reads it back from the sender.
            l.slot->SetHelpContext(kind++);
            l.slot->OnClick = [this](TObject* s) { MoveSubjectsClick(s); };
        } else {
            l.slot->OnClick = [this](TObject* s) { SbjSortClick(s); };
        }
    }
    const auto paragraph = [this](const char* name, const AnsiString& text, int page, int top, int height) {
        auto* p = Place<TfcParagraph>(InternalLinks, this, name, page, 10, top, InternalLinks->Width() - 24, height);
        p->Lines()->Add(text);
    };
    paragraph("lSubjectsNote",
              "Enter additional subjects in the box on the right. Every line represents a single subject.", kEditPage,
              (kEditPage + 1) * InternalLinks->TitleHeight() + 10 + row * 20, 88);
    // The first note is 88 pixels tall, so an offset of 96 leaves a gap of 8 between the two.
    paragraph("lEmptyNote", "All empty lines will be removed on exit.", kEditPage,
              (kEditPage + 1) * InternalLinks->TitleHeight() + 10 + row * 20 + 96, 44);

    // The highlights page: the sample lesson in its group box, the highlight links under it, then the
    // note on the default courses, as tall as its text needs.
    const int highlightsTop = (kHighlightsPage + 1) * InternalLinks->TitleHeight() + 10;
    SampleBox = Place<TfcGroupBox>(InternalLinks, this, "SampleBox", kHighlightsPage, 8, highlightsTop,
                                   InternalLinks->Width() - 16, 108);
    SampleBox->SetCaption("Sample lesson");
    // The paint box is a child of the menu, not of the group box, and is laid over it by
    // coordinates: 8 pixels in from each side, starting 20 below the box's top and ending at 100
    // of its 108. Moving the group box therefore means moving this too.
    Sample = new TPaintBox(this);
    Sample->SetName("Sample");
    Sample->SetParent(InternalLinks);
    Sample->SetTag(kHighlightsPage);
    Sample->SetBounds(16, highlightsTop + 20, InternalLinks->Width() - 32, 80);
    Sample->OnPaint = [this](TObject* s) { SamplePaint(s); };
    Sample->OnDblClick = [this](TObject* s) { ColorBkClick(s); };
    struct {
        const char* name;
        const char* caption;
        void (TFEditSubjects::*click)(TObject*);
    } highlightLinks[] = {{"lColorBk", "Background", &TFEditSubjects::ColorBkClick},
                          {"lColorTx", "Text colour", &TFEditSubjects::ColorTxClick},
                          {"lIcon", "Set Icon", &TFEditSubjects::IconClick},
                          {"lIconClear", "Clear Icon", &TFEditSubjects::IconClearClick},
                          {"lDisplayFormat", "Display Format", &TFEditSubjects::BookDisplayFormatClick}};
    // Row 6 is 120 pixels down, clear of the 108 of the group box. Five links take rows 6 to 10,
    // which leaves row at 11 and puts the note at 11 * 20 + 6 = 226.
    row = 6;
    for (auto& l : highlightLinks) {
        auto* link = AddMenuLink<TImgLink>(l.name, l.caption, kHighlightsPage, row++);
        // The method pointer is copied into the lambda because the array is local to the
        // constructor, while the click comes long after it has returned.
        link->OnClick = [this, click = l.click](TObject* s) { (this->*click)(s); };
    }
    auto* defaults = Place<TfcParagraph>(InternalLinks, this, "lDefaults", kHighlightsPage, 8,
                                         highlightsTop + row * 20 + 6, InternalLinks->Width() - 16, 100);
    defaults->aMargin()->SetMarginLeft(8);
    defaults->aMargin()->SetMarginTop(8);
    defaults->aMargin()->SetMarginRight(8);
    defaults->SetSpacing(0);
    defaults->Lines()->Add("Tarvelix cannot function without three default courses: Default, DNB and TEST. If you try "
                           "to delete one of them, the course will be inserted again into the list. The subjects for "
                           "these courses are ignored and they also do not appear anywhere in the dropdown lists.");
    defaults->SetJustifyHeight();
    InternalLinks->SetPageNumber(kEditPage);
    InternalLinks->DoControlOnPage();

    Grid = Place<TfcDbGrid>(this, this, "Grid", 0, 8, 74, 380, 440);
    // Appending and deleting inside the grid are switched off; a new course goes through
    // NewRecord, which has its name before the row exists.
    Grid->SetOptions(DefaultFcGridOptions & ~(goAllowNewRecords | goAllowDelRecords));
    Grid->WZebra(true);
    for (auto [field, title, width] : {std::tuple{"Course", "Course", 200}, std::tuple{"Abbreviation", "Code", 60},
                                       std::tuple{"Icon", "Icon", 60}}) {
        TGdbColumn* col = Grid->Columns()->Add();
        col->SetFieldName(field);
        col->Title()->SetCaption(title);
        col->SetWidth(width);
    }
    // Selected, focused and fixed cells are left alone, as are columns other than Icon. The entry
    // comes from CurrentHilite, so the icon fits the cell only while the data set stands on the
    // row being drawn. It is centred: in a cell 60 wide, an icon 16 wide starts at 30 - 8 = 22.
    Grid->OnDrawCustomCell = [this](TObject*, const TRect& rect, int, TGdbColumn* column, TfcGridDrawState state) {
        if (state & (fgdSelected | fgdFocused | fgdFixed)) return;
        if (!column || column->FieldName() != "Icon") return;
        TCanvas* canvas = Grid->Canvas();
        canvas->FillRect(rect);
        THilite* hilite = CurrentHilite();
        if (TBitmap* icon = hilite ? hilite->Icon() : nullptr) {
            icon->SetTransparent(true);
            canvas->Draw(rect.Left + rect.Width() / 2 - icon->Width() / 2,
                         rect.Top + rect.Height() / 2 - icon->Height() / 2, icon);
        }
    };
    fcTitle1 = MakeCaptioned<TfcTitle>(this, "fcTitle1", "Subjects", 400, 74);
    Memo = Place<TfcDbMemo>(this, this, "Memo", 0, 400, 98, 300, 416);
    Memo->SetDataField("Subject");
    Memo->SetScrollBars(ssBoth);
    // Without wrapping, a memo row is exactly one line of the field, and MoveSubjects uses the
    // caret's row as an index into those lines.
    Memo->SetWordWrap(false);

    BtnOK = Place<TfcButton>(this, this, "BtnOK", 0, 603, 520, 97, 33);
    BtnOK->SetCaption("E&xit");
    BtnOK->SetDefault(true);
    BtnOK->SetHint("Exit - Ctrl+Enter");
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };

    OpenPicDlg = new TOpenDialog(this);
    OpenPicDlg->SetName("OpenPicDlg");
    OpenPicDlg->SetDefaultExt("bmp");
    OpenPicDlg->SetFilter("Bitmaps (*.bmp)|*.bmp");
    OpenPicDlg->SetInitialDir(PathConfig + "Icons");

    SetDataSourceToOwner(this, source);
    Grid->SetDataSource(source);
    // Binding lays the columns out from their fields: the designed widths stay.
    const int widths[] = {220, 60, 60};
    // These widths replace the ones given when the columns were added, so Course ends at 220, not
    // 200. The test against Count() keeps the loop inside the columns that exist after binding.
    for (int c = 0; c < 3 && c < Grid->Columns()->Count(); ++c) {
        (*Grid->Columns())[c]->SetWidth(widths[c]);
        (*Grid->Columns())[c]->SetVisible(true);
    }
    // The sample takes the diary's lesson font only when the diary is a TDiary that has one;
    // otherwise the paint box keeps its own.
    if (auto* diary = dynamic_cast<TDiary*>(Diary()); diary && diary->RLessonsFont())
        Sample->Font()->Assign(diary->RLessonsFont());
    BuildSample();
}

TFEditSubjects::~TFEditSubjects() = default;

AnsiString TFEditSubjects::SortFields() {
    return "Course";
}

// The sample depends on the current row, so it is rebuilt once the base class has handled the
// scroll.
void TFEditSubjects::DoAfterScroll(TDataSet* dataSet) {
    TFDlgBaseXML::DoAfterScroll(dataSet);
    BuildSample();
}

// Builds the lesson from the course name: DNB gets neither subject nor pupil, TEST gets the sample
// centre as its subject and a pupil, and other courses get their first subject line and a pupil.
// The colour and icon handlers call this as well after a successful post.
void TFEditSubjects::BuildSample() {
    SampleLesson.Clear();
    if (!TbSub || !TbSub->DataSet() || !TbSub->DataSet()->Active() || TbSub->DataSet()->IsEmpty()) return;
    const AnsiString course = TbSub->Course->AsString();
    SampleLesson.Course = course;
    if (course == "DNB") {
        SampleLesson.LsnTime = THMTime(600);
        SampleLesson.Dura = THMTime(60);
        SampleLesson.LsnKind = LsnKindDNB;
    } else if (course == "TEST") {
        // The test time of 600 lies halfway through the lesson, which runs from 540 for 120.
        SampleLesson.LsnTime = THMTime(540);
        SampleLesson.TestTime = THMTime(600);
        SampleLesson.Dura = THMTime(120);
        SampleLesson.LsnKind = LsnKindTest;
        SampleLesson.Subject = kSampleCentre;
        AddGroupItem(SampleLesson.Pupils, kSamplePupil, "", "");
    } else {
        SampleLesson.LsnTime = THMTime(600);
        SampleLesson.Dura = THMTime(60);
        SampleLesson.LsnKind = LsnKindLesson;
        const AnsiString subjects = TbSub->Subject->AsString();
        const std::size_t lf = subjects.find('\n');
        // Only the first line is shown: "Parking\r\nTown" is cut at the line feed to "Parking\r",
        // and the carriage return is then trimmed off. Text without a line feed is taken whole.
        SampleLesson.Subject = lf == AnsiString::npos ? subjects : TrimRight(subjects.substr(0, lf), '\r');
        AddGroupItem(SampleLesson.Pupils, kSamplePupil, "", "");
    }
    // The highlight is assigned after the lesson is filled in, and Invalidate then asks for a
    // repaint, which ends in SamplePaint.
    if (TMiniDiary* diary = Diary(); diary && diary->RHiliteList()) diary->RHiliteList()->AssignHilite(SampleLesson);
    Sample->Invalidate();
}

// DrawBookedCell belongs to TDiaryDraw, so with no diary, or one of another type, the box is
// simply filled white. The rectangle starts at 0, 0 because the canvas is the paint box's own.
void TFEditSubjects::SamplePaint(TObject*) {
    auto* draw = dynamic_cast<TDiaryDraw*>(Diary());
    TCanvas* canvas = Sample->Canvas();
    const TRect rect{0, 0, Sample->Width(), Sample->Height()};
    if (!draw) {
        canvas->Brush()->SetColor(clWhite);
        canvas->FillRect(rect);
        return;
    }
    canvas->Font()->Assign(Sample->Font());
    draw->DrawBookedCell(*canvas, SampleLesson, rect, false);
}

// The name is asked for before AppendNew, so cancelling leaves no unfinished row behind. The input
// is limited to the size of the Course field.
void TFEditSubjects::NewRecord() {
    if (!TbSub) return;
    AnsiString name;
    if (!InputString(name, "New Course", HelpKeyword(), TbSub->Course->Size())) return;
    if (!TbSub->AppendNew(false)) return;
    TbSub->Course->SetAsString(name);
    if (TbSub->Post(false) && Grid->CanFocus()) Grid->SetFocus();
}

// Works on a copy of the lines and writes them back whole. With A, B, C and the caret on C, kind 1
// gives target 1 and the result A, C, B.
void TFEditSubjects::MoveSubjects(int kind) {
    if (AccessDenied() || !TbSub) return;
    if (Memo->CanFocus()) Memo->SetFocus();
    TStringList lines;
    SubjectLines(lines);
    if (lines.Count() == 0) return;
    // The caret may stand below the last line, for instance after a final line break: row 3 with
    // three lines becomes 2. The clamp needs at least one line, hence the return on an empty list
    // above.
    const int current = std::clamp(int(Memo->GetCaretPos().Y), 0, lines.Count() - 1);
    const int target = kind == 0 ? 0 : kind == 1 ? current - 1 : kind == 2 ? current + 1 : lines.Count() - 1;
    // Moving the first line up gives -1 and moving the last one down gives Count(); both end here
    // without touching the row.
    if (target == current || target < 0 || target >= lines.Count()) return;
    lines.Exchange(current, target);
    if (!WriteSubjects(lines)) return;
    // The moved subject stays selected, so that a second click moves it on.
    Memo->SetCaretPos(TPoint{0, target});
    Memo->SetSelLength(int(lines[target].size()));
}

void TFEditSubjects::MoveSubjectsClick(TObject* sender) {
    if (auto* link = dynamic_cast<TControl*>(sender)) MoveSubjects(link->HelpContext());
}

// Takes typed lines into the row first, as a move does, then sorts the whole list. Nothing follows
// the write, so its result is not needed.
void TFEditSubjects::SbjSortClick(TObject*) {
    if (AccessDenied() || !TbSub) return;
    if (Memo->CanFocus()) Memo->SetFocus();
    TStringList lines;
    SubjectLines(lines);
    lines.Sort();
    WriteSubjects(lines);
}

void TFEditSubjects::ChangeColour(bool background) {
    if (!TbSub) return;
    TDataSet* ds = TbSub->DataSet();
    // A pending edit is posted first because CurrentHilite reloads the lists only for a browsing
    // set; a course just typed in would otherwise find no entry and the colour could not be set.
    if (ds && (ds->State() == dsEdit || ds->State() == dsInsert) && !TbSub->Post(false)) return;
    if (AccessDenied()) return;
    THilite* hilite = CurrentHilite();
    if (!hilite) return;
    // This refers straight into the highlight entry, so nothing may reload the list before the
    // assignment below. The dialog works on the copy in chosen, which leaves the entry unchanged
    // when it is cancelled.
    TColor& colour = background ? hilite->Background : hilite->Text;
    TColor chosen = colour;
    if (!SelectColor(chosen)) return;
    colour = chosen;
    if (!TbSub->Edit(false)) return;
    (background ? TbSub->ColorBk : TbSub->ColorTx)->SetAsInteger(int(chosen));
    if (TbSub->Post(false)) BuildSample();
}

void TFEditSubjects::ColorBkClick(TObject*) {
    ChangeColour(true);
}

void TFEditSubjects::ColorTxClick(TObject*) {
    ChangeColour(false);
}

void TFEditSubjects::IconClick(TObject*) {
    // Checked here so that the file dialog does not open in vain; SetIconFromFile checks again
    // because it can be called directly.
    if (AccessDenied()) return;
    if (!OpenPicDlg->Execute()) return;
    SetIconFromFile(OpenPicDlg->FileName());
}

// The file is read twice: first into a temporary bitmap, to prove that it loads and fits, then
// into the Icon field. The row is not put into edit state until both tests have passed.
void TFEditSubjects::SetIconFromFile(const AnsiString& fileName) {
    if (AccessDenied() || !TbSub) return;
    TBitmap icon;
    try {
        icon.LoadFromFile(fileName);
    } catch (const std::exception& e) {
        ErrorMsg(e.what());
        return;
    }
    // Exactly 16x16 passes, as does anything smaller; 17x16 is refused.
    if (icon.Width() > 16 || icon.Height() > 16) {
        Inform("The image is too large\rMax size is 16x16 pixels");
        return;
    }
    OpenPicDlg->SetInitialDir(ExtractPath(fileName));
    if (!TbSub->Edit(false)) return;
    TbSub->Icon->LoadFromFile(fileName);
    if (!TbSub->Post(false)) return;
    // The entry in memory is loaded from the field only after the post has succeeded, so a failed
    // post leaves the old icon in the list.
    if (THilite* hilite = CurrentHilite()) hilite->LoadIcon(TbSub->Icon);
    BuildSample();
    // The grid draws its icons from the highlight list, so it has to be repainted as well as the
    // sample.
    Grid->Invalidate();
}

void TFEditSubjects::IconClearClick(TObject*) {
    if (AccessDenied() || !TbSub) return;
    if (!AskYN("Are you sure you want to delete the icon?")) return;
    if (!TbSub->Edit(false)) return;
    TbSub->Icon->Clear();
    if (!TbSub->Post(false)) return;
    // Freed only once the cleared field is posted. The grid then finds no icon in the entry and
    // leaves the cell blank.
    if (THilite* hilite = CurrentHilite()) hilite->FreeIcon();
    BuildSample();
    Grid->Invalidate();
}

void TFEditSubjects::BookDisplayFormatClick(TObject*) {
    // The format affects how the lesson is drawn, not the lesson itself, so a repaint is enough
    // and BuildSample is not needed.
    if (TMiniDiary* diary = Diary(); diary && diary->EditBookFormat()) Sample->Invalidate();
}

// ---- Report ----

void TFEditSubjects::ResetReport() {
    TFDlgBaseXML::ResetReport();
    TDataSet* ds = PrimarySet();
    // A missing or closed set counts as 0 records.
    Report.RecordCount = ds && ds->Active() ? ds->RecordCount() : 0;
    Report.HeaderFilter = ftNoFilt;
}

bool TFEditSubjects::FillReport(TStrings&, TPrintStrings& text, char) {
    TDataSet* ds = PrimarySet();
    if (!ds || !ds->Active() || !TbSub) return true;
    // Controls stay disabled while the loop walks the rows, so the grid and memo do not follow it.
    // Any new way out of the loop must still reach EnableControls.
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        text.AddParaHead("Course: " + TbSub->Course->AsString());
        text.AddParaHead("Subjects");
        AppendIndentSL(text, TbSub->Subject->AsString(), 3);
        // A form feed ends each course, the last one included.
        text.Add("\x0C");
        text.Add("");
    }
    // The walk ends on the first row, not on the one that was current before the report.
    ds->First();
    ds->EnableControls();
    return true;
}

void TFEditSubjects::FillHtmlTemplate(AnsiString& page, AnsiString&) {
    if (TDataSet* ds = PrimarySet(); ds && TbSub) ExportNeighbour().TableToHTML(ds, page, TbSub->Course);
}

// ---- Show function ----

void EditCourseSubjects() {
    if (!TbSub) return;
    TbSub->OpenView(0);
    {
        // The inner block destroys the dialog, and with it the bound controls, before the lists
        // are reloaded and the view is closed.
        TFEditSubjects editor(people_detail::ModalOwner(), TbSub->DataSourceRef());
        editor.ShowModal();
    }
    if (TbSub->ChangedSinceShown()) {
        TAutoBusy busy;
        // The highlight list first: the week's lessons are given their entries by position in it, so a
        // course added in between must be in the list before they are.
        TbSub->LoadMemoryLists();
        // The pupil and the week are reloaded after the highlight list, and the notification goes
        // out last, when the local data is up to date.
        if (TbPup) TbPup->ReselectPupil();
        if (TMiniDiary* diary = Diary()) diary->LoadWeekData();
        DataNetNeighbour().NotifySubjectsChanged();
    }
    TbSub->CloseView();
}
