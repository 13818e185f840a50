// The available-instructor search's lists and rules.

#include "diary/ovufind.h"

#include <algorithm>
#include <cmath>

#include "face/fcedit_value.h"
#include "foundation/fn_dates.h"
#include "foundation/glob.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

namespace {

// Runs the search for an instructor with free time and hands the user's pick to the diary.
// BuildWindow makes the controls, and a search button copies the instructors, filters them, reads
// their lessons and turns each working day into text rows of free gaps. Those rows hang as objects
// on one line per instructor in Data, the sorted list both list views draw from. While fSearching
// is set the loops pump messages, so Cancel can stop them and the rows found so far stay.
// BeginSearch must come before the filters and readers, and EndSearch after them. FindAvailableOvu
// shows the dialog and moves the diary.
constexpr const char* kAlternativeHelp = "Q_3401-Alternative_OVU_Search.htm";

// Gives the text between the first `from` and the next `to`, so "12|3=Ann" with '|' and '=' yields
// "3". Without `from` the result is empty; without `to` it runs to the end of the text.
AnsiString Between(const AnsiString& s, char from, char to) {
    const size_t a = s.find(from);
    if (a == AnsiString::npos) return AnsiString();
    const size_t b = s.find(to, a + 1);
    return s.substr(a + 1, b == AnsiString::npos ? AnsiString::npos : b - a - 1);
}

AnsiString After(const AnsiString& s, char c) {
    const size_t a = s.find(c);
    return a == AnsiString::npos ? AnsiString() : s.substr(a + 1);
}

} // namespace

// Duplicates are accepted because a sorted string list would otherwise drop a second line with the
// same text, and two instructors can share hours, bookings and name.
TVirtualData::TVirtualData() {
    SetDuplicates(dupAccept);
    SetCaseSensitive(false);
    SetSorted(true);
}

TVirtualData::~TVirtualData() {
    Clear();
}

// The list owns the TAvailableTime objects hung on its lines, so they are deleted before the base
// class forgets the pointers. Any pointer kept elsewhere to such an object dangles afterwards.
void TVirtualData::Clear() {
    for (int i = 0; i < Count(); ++i) delete static_cast<TAvailableTime*>(Objects(i));
    TStringList::Clear();
}

// Orders lines of the form "Hours|Bookings=Name" by the part SortKind names, so a change to that
// layout must be matched here as well as in AddRow and the drawing code.
int TVirtualData::CompareStrings(const AnsiString& s1, const AnsiString& s2) const {
    switch (SortKind) {
    case skBookings: {
        // Bookings compare as numbers, since as text "10" would come before "9". A part that is no
        // number counts as 0.
        const int a = StrToIntDef(Between(s1, '|', '='), 0), b = StrToIntDef(Between(s2, '|', '='), 0);
        const int order = a < b ? -1 : a > b ? 1 : 0;
        return Descending ? -order : order;
    }
    case skName: {
        const int order = AnsiCompareText(After(s1, '='), After(s2, '='));
        return Descending ? -order : order;
    }
    default: {
        // Hours compare as text; ascending lists the greatest text first.
        const int order = AnsiCompareText(s1, s2);
        return Descending ? order : -order;
    }
    }
}

// Setting Sorted to true on a list that is already sorted does nothing, so it is switched off
// first to force a fresh sort under the new rule.
void TVirtualData::SetSort(TSortKind kind, bool descending) {
    SortKind = kind;
    Descending = descending;
    SetSorted(false);
    SetSorted(true);
}

// wkDays is a bit mask indexed by the result of GetWeekDay: a result of 3 tests bit value 8. An
// inactive instructor has no working day at all, whatever the mask says.
bool IsOvuWorkingDay(bool active, int wkDays, TDateTime date) {
    return active && (wkDays & (1 << GetWeekDay(date))) != 0;
}

// The instructor needs every category asked for, not just one of them. A filter of 5 passes
// categories 7 (7 & 5 = 5) but not 6 (6 & 5 = 4); a filter of 0 asks for nothing.
bool OvuHasCategories(int filter, int categories) {
    return filter == 0 || (categories & filter) == filter;
}

bool OvuOperatesIn(const AnsiString& filter, const AnsiString& postcodes) {
    // No postcode asked for means no restriction. The search's filter arrives from BeginSearch
    // already trimmed, cut at the first blank and in upper case.
    if (filter.empty()) return true;
    const size_t at = postcodes.find(filter);
    return at != AnsiString::npos && (at == 0 || postcodes[at - 1] == ',');
}

// Builds the "From|Till=Total" row that the ListTime drawing code splits again and from which
// SelectedTime takes the part before the bar. Both arguments are minutes of the day, so 540 and
// 600 give a total of 60 minutes.
AnsiString GapText(int start, int end) {
    return MinutesToHours(start) + "|" + MinutesToHours(end) + "=" + MinutesToHours(end - start);
}

// Walks the day's bookings with p as the end of the time accounted for so far. With hours 540 to
// 1020, a minimum of 60 and bookings at 600 for 60 and 690 for 90 minutes, it writes 540-600,
// skips the 30 minutes from 660 to 690, and writes 780-1020. The bookings must come in order of
// start, or gaps would be reported over booked time.
void AddDayFreeTime(TStrings& rows, TDateTime date, int wkStart, int wkEnd, int minGap,
                    const std::vector<TDayBooking>& bookings) {
    // The object slot holds the day number itself, cast to a pointer, so it must not be
    // dereferenced or deleted. SelectedDay casts it back, which works from any row of the day.
    TObject* day = reinterpret_cast<TObject*>(static_cast<intptr_t>(std::floor(date)));
    rows.AddObject(FormatDateTime(Global.DateFormats[dfMedium], date), day);
    // A day without any booking gets the single mark "!". A day whose bookings are all cancelled
    // is not empty in this sense: it goes through the walk and is listed as one gap over the
    // working hours.
    if (bookings.empty()) {
        rows.AddObject("!", day);
    } else {
        bool gap = false;
        int p = wkStart;
        for (const TDayBooking& b : bookings) {
            if (b.Cancelled) continue;
            if (b.Start - p >= minGap) {
                rows.AddObject(GapText(p, b.Start), day);
                gap = true;
            }
            // The maximum keeps p from moving back when a short booking lies inside a longer one:
            // after 600-720, a booking of 630-660 leaves p at 720.
            p = std::max(p, b.Start + b.Dura);
        }
        if (wkEnd - p >= minGap) {
            rows.AddObject(GapText(p, wkEnd), day);
            gap = true;
        }
        // The mark "#" stands for a day with bookings in which no gap reaches the minimum.
        if (!gap) rows.AddObject("#", day);
    }
    // The empty row separates the days in the list. It carries the day too, so selecting it still
    // gives a date.
    rows.AddObject("", day);
}

// ---------------------------------------------------------------------------------------------- the window

#include <map>
#include <memory>

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "data/dm_session.h"
#include "data/filt.h"
#include "engine/access/vantor_query.h"
#include "shell/dlg_parts.h"
#include "diary/celledit.h"
#include "diary/overlapbooking.h"
#include "face/fcctrl_buttons.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/ini.h"
#include "platform/rtl/format.h"
#include "platform/vcl/forms.h"
#include "face/fcctrl_labels.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/listview.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlg_period.h"
#include "shell/people_seam.h"

namespace {

// Posted when another instructor row is selected: the row is current once the message comes.
constexpr unsigned kShowTimes = WM_USER + 1;
// Used in two ways: filled with the two dates after a successful search, and cut before its first
// "%s" with dots added while there is no result.
constexpr const char* kHelpLine = "Hours are shown for the period %s and %s";
// Position i belongs to bit i of a category mask. The marks, the colours and the CatPictures array
// use the same order, so a change here must be made in all of them.
constexpr const char* kCategoryNames[7] = {"Theory", "Manual", "Automatic", "Motorcycle", "HGV", "PCV", "Pass Plus"};

// A report list of the columns (title, width, right-aligned), whose rows the window gives when drawn.
TListView* NewList(TWinControl* parent, const char* name, const std::vector<std::tuple<const char*, int, bool>>& columns,
                   int left, int top, int width, int height) {
    auto* l = new TListView(parent);
    l->SetName(name);
    l->SetParent(parent);
    l->SetBounds(left, top, width, height);
    for (const auto& [title, w, right] : columns) l->AddColumn(title, w, right ? taRightJustify : taLeftJustify);
    return l;
}

// The row a list stands on: its selected row, or its first when it has rows and none is selected.
int RowOf(const TListView* l) {
    // The result -1 means an empty list, and callers must test for it before using it as an index.
    return l->ItemIndex() >= 0 ? l->ItemIndex() : l->ItemsCount() > 0 ? 0 : -1;
}

// Indexed by the TSortKind value, and the menu turns a position back into that type, so the order
// must follow the enumeration.
constexpr const char* kSortNames[3] = {"Hours", "Bookings", "Name"};
// The short marks drawn on the category pictures, in the categories' order.
constexpr const char* kCategoryMarks[7] = {"T", "M", "A", "Mc", "H", "P", "P+"};

// A category's picture: its mark on a rounded square, in colour when highlighted, else in greys.
std::unique_ptr<TBitmap> CategoryPicture(int index, bool highlighted) {
    static const TColor colours[7] = {TColor(0x00B07020), TColor(0x00208040), TColor(0x002060C0), TColor(0x002020B0),
                                      TColor(0x00606000), TColor(0x00800080), TColor(0x000080C0)};
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetSize(30, 30);
    TCanvas& c = *bmp->Canvas();
    c.Brush()->SetColor(clWhite);
    c.FillRect(TRect{0, 0, 30, 30});
    // The ink fills the square, so the highlighted state changes the background and the mark's
    // colour below, not the shape.
    const TColor ink = highlighted ? colours[index] : TColor(0x00C0C0C0);
    c.Brush()->SetColor(ink);
    c.Pen()->SetColor(highlighted ? ink : TColor(0x00A0A0A0));
    c.RoundRect(1, 1, 29, 29, 8, 8);
    c.Font()->SetName("DejaVu Sans");
    c.Font()->SetHeight(-12);
    c.Font()->SetStyle(fsBold);
    c.Font()->SetColor(highlighted ? clWhite : TColor(0x00F0F0F0));
    // Without a transparent background the text would paint its own box over the rounded square.
    c.SetTextTransparent(true);
    TRect r{0, 0, 30, 30};
    c.DrawText(kCategoryMarks[index], r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    return bmp;
}

} // namespace

// One instructor's row copied out of the table, so that a search which pumps messages does not
// depend on a table cursor. WkStart and WkEnd are minutes of the day; WkDays and Categories are
// bit masks.
struct TFOvuFind::TOvu {
    int OvuID = 0;
    AnsiString Name;
    bool Active = false;
    int WkDays = 0, WkStart = 0, WkEnd = 0, Categories = 0;
    AnsiString Postcodes;
};

// Fills the edits from the caller's values without starting a search. The caller's categories
// become the filter at once, while the postcode is read back from its edit when a search begins.
TFOvuFind::TFOvuFind(TComponent* owner, const AnsiString& skipLesson, const AnsiString& postcode, int categories,
                     int start, int end, TDateTime date)
    : TFBaseNoPrint(owner, 2), fSkipLesson(skipLesson), fCategories(categories) {
    SetName("FOvuFind");
    // Must come first, as the edits, links and menu items filled below are created in it.
    BuildWindow();
    AnsiString code = Trim(postcode);
    // Keeps the part before the first blank: "ab1 2cd" becomes "AB1" once it is put in upper case.
    if (const size_t blank = code.find(' '); blank != AnsiString::npos) code = code.substr(0, blank);
    ePostcode->SetText(UpperCase(Trim(code)));
    AnsiString names;
    for (int i = 0; i < 7; ++i)
        if (categories & (1 << i)) names += (names.empty() ? "" : ", ") + AnsiString(kCategoryNames[i]);
    // Shows the mask as words: 5 has bits 0 and 2 set and reads "Theory, Automatic".
    eCategory->SetText(names);
    eDate->Field()->SetAsDateTime(std::floor(date));
    eFrom->Field()->SetAsInteger(start);
    eTill->Field()->SetAsInteger(end);
    const TDateTime first = std::floor(GetFirstDateOfWeek(date, Global.FirstDayOfWeek));
    ePeriodFrom->Field()->SetAsDateTime(first);
    // Both ends of the period are searched, so adding 6 to the first day gives a full week of
    // seven days.
    ePeriodTill->Field()->SetAsDateTime(first + 6);
    const int sort = Lif ? Lif->rInt("FOvuFind", "sort", 0) : 0;
    // The stored number is clamped to 0..2 because it later indexes kSortNames; a damaged setting
    // would otherwise read past the array.
    Data.SetSort(TVirtualData::TSortKind(std::clamp(sort, 0, 2)), Lif && Lif->rInt("FOvuFind", "order", 0) == 1);
    ShowSort();
}

// A negative argument leaves that half of the order as it is: the three kind items pass -1 for the
// direction, and the two direction items pass -1 for the kind.
void TFOvuFind::SortChosen(int kind, int descending) {
    Data.SetSort(kind < 0 ? Data.SortKind : TVirtualData::TSortKind(kind),
                 descending < 0 ? Data.Descending : descending == 1);
    ShowSort();
    ListOvu->UpdateItems();
    // After sorting, the selected position may hold another instructor, so the times and the
    // category pictures are fetched again.
    ShowTimes();
}

void TFOvuFind::ShowSort() {
    lSort->SetCaption(AnsiString("Sort by ") + kSortNames[Data.SortKind]);
    MiAscending->SetChecked(!Data.Descending);
    MiDescending->SetChecked(Data.Descending);
}

void TFOvuFind::ShowCategories(int categories) {
    for (int i = 0; i < 7; ++i) {
        const bool has = categories & (1 << i);
        // A picture is redrawn when its state changes or when it has none yet. The width test is
        // what makes the first call, with categories 0, draw the grey pictures.
        if (CatPictures[i]->Picture()->Width() > 0 && CatShown[i] == has) continue;
        CatShown[i] = has;
        // The drawn bitmap is a temporary that is freed at the end of this statement, so its
        // contents are assigned to the control's own bitmap.
        CatPictures[i]->Picture()->Bitmap()->Assign(*CategoryPicture(i, has));
        CatPictures[i]->Invalidate();
    }
}

// The sort order is stored whichever way the dialog is closed, under the keys the constructor
// reads.
TFOvuFind::~TFOvuFind() {
    if (Lif) {
        Lif->wInt("FOvuFind", "sort", Data.SortKind);
        Lif->wInt("FOvuFind", "order", Data.Descending ? 1 : 0);
    }
}

// Creates the controls with the form as owner, so the form frees them. Handlers capture `this` and
// rely on Data and the search fields, which live as long as the form.
void TFOvuFind::BuildWindow() {
    SetCaption("Instructor Search");
    Head1->SetCaption("Instructors availability");
    SetHelpTopic("Q_3400-OVU_Search.htm");
    HelpTopic->SetCaption("Help on instructor search");
    // Under the maker's links and below the category pictures: the page on the other way of finding a free
    // instructor.
    lAlternative = diary_dialogs::DialogLink(InternalLinks, "lAlternative",
                                             "Alternative way to search\rfor an available instructor", 8, 330);
    // Automatic sizing is off so that the two-line caption keeps the box given by SetBounds below.
    lAlternative->SetAutoSize(false);
    lAlternative->aCaption()->SetMultiLine(true);
    lAlternative->SetBounds(8, 330, InternalLinks->Width() - 12, 52);
    lAlternative->SetHelpKeyword(kAlternativeHelp);
    lAlternative->OnClick = [](TObject*) { GotoTopicHelp(kAlternativeHelp); };
    SetClientWidth(1000);
    SetClientHeight(560);
    using diary_dialogs::DialogText;
    DialogText(this, "Only active instructor", 16, 46, 300);
    DialogText(this, "Day of the week must be enabled as a working day", 16, 66, 330);
    eCategory = new TfcEditEllipsis(this);
    eCategory->SetName("eCategory");
    eCategory->SetParent(this);
    eCategory->SetBounds(16, 90, 300, 22);
    eCategory->SetEmptyTextLabel("Vehicle category (can be blank)");
    eCategory->SetKnopkaKind(knopEllipsis);
    eCategory->OnKnopkaClick = [this](TObject*) { CategoryClick(); };
    eCategory->OnDblClick = [this](TObject*) { CategoryClick(); };
    DialogText(this, "Instructor operating in postcode", 16, 120, 210);
    ePostcode = new TfcEdit(this);
    ePostcode->SetName("ePostcode");
    ePostcode->SetParent(this);
    ePostcode->SetBounds(230, 118, 86, 22);
    ePostcode->SetCharCase(ecUpperCase);
    ePostcode->SetMaxLength(8);
    ePostcode->SetEmptyTextLabel("can be blank");
    DialogText(this, "Search for a minimum of", 16, 148, 210);
    eMinGap = diary_dialogs::RollingEdit(this, "eMinGap", "Minimum", knopRolDuration, 1, 1200, 230, 146, 86);
    // The smallest gap worth listing is in minutes and starts at one hour; the edit is set up with
    // the range 1 to 1200.
    eMinGap->Field()->SetAsInteger(60);

    DialogText(this, "Search for period", 350, 46, 200)->Font()->SetStyle(fsBold);
    DialogText(this, "From", 350, 70, 40);
    ePeriodFrom = diary_dialogs::RollingEdit(this, "ePeriodFrom", "From", knopRolDate, 0, 0, 392, 68, 110);
    DialogText(this, "Till", 510, 70, 28);
    ePeriodTill = diary_dialogs::RollingEdit(this, "ePeriodTill", "Till", knopRolDate, 0, 0, 540, 68, 110);
    // The period's own button beside its dates, then the search.
    BtnSetPeriod = diary_dialogs::DialogButton(this, "BtnSetPeriod", "Set Period", 656, 62, mrNone);
    BtnSetPeriod->SetOwnWidth(true);
    BtnSetPeriod->SetWidth(86);
    BtnSetPeriod->OnClick = [this](TObject*) { SetPeriodClick(); };
    BtnSearchPeriod = diary_dialogs::DialogButton(this, "BtnSearchPeriod", "Search Period", 748, 62, mrNone);
    // As the default button, this one is pressed by Enter.
    BtnSearchPeriod->SetDefault(true);
    BtnSearchPeriod->OnClick = [this](TObject*) { SearchPeriodClick(); };
    DialogText(this, "or specific date", 350, 104, 200)->Font()->SetStyle(fsBold);
    DialogText(this, "Date", 350, 128, 40);
    eDate = diary_dialogs::RollingEdit(this, "eDate", "Date", knopRolDate, 0, 0, 392, 126, 120);
    DialogText(this, "From", 522, 128, 34);
    // Times are minutes of the day, so the upper limit 1439 is 23:59.
    eFrom = diary_dialogs::RollingEdit(this, "eFrom", "From", knopRolHMTime, 1, 1439, 556, 126, 60);
    DialogText(this, "Till", 622, 128, 24);
    eTill = diary_dialogs::RollingEdit(this, "eTill", "Till", knopRolHMTime, 1, 1439, 646, 126, 60);
    BtnSearchTime = diary_dialogs::DialogButton(this, "BtnSearchTime", "Search Time", 720, 120, mrNone);
    BtnSearchTime->OnClick = [this](TObject*) { SearchTimeClick(); };
    for (TfcDbEditScroll* e : {ePeriodFrom, ePeriodTill, eDate}) {
        diary_dialogs::ShowMaskedDate(e);
        // An empty date is read as the empty date: the searches give it their own meaning.
        e->SetAllowEmpty(true);
    }

    DialogText(this, "Available instructors", 16, 180, 200)->Font()->SetStyle(fsBold);
    Progress = new TProgressBar(this);
    Progress->SetName("Progress");
    Progress->SetParent(this);
    Progress->SetBounds(16, 178, 400, 18);
    Progress->SetStep(1);
    // The bar occupies the same strip as the list's heading and the sort link, so it stays hidden
    // except during a search.
    Progress->SetVisible(false);
    lSort = new TfcLink(this);
    lSort->SetName("lSort");
    lSort->SetParent(this);
    lSort->SetAutoSize(true);
    lSort->SetLeft(300);
    lSort->SetTop(180);
    lSort->OnClick = [this](TObject*) {
        const TPoint at = lSort->ClientToScreen(TPoint{0, lSort->Height()});
        SortMenu->Popup(at.X, at.Y);
    };
    SortMenu = new TPopupMenu(this);
    SortMenu->SetName("SortMenu");
    // The separator passes a null click and so gets no handler. The menu owns the items it is
    // given.
    auto item = [this](const char* caption, std::function<void()> click) {
        auto* i = new TMenuItem(SortMenu);
        i->SetCaption(caption);
        if (click) i->OnClick = [click](TObject*) { click(); };
        SortMenu->Items()->Add(i);
        return i;
    };
    for (int kind = 0; kind < 3; ++kind) item(kSortNames[kind], [this, kind] { SortChosen(kind, -1); });
    item("-", nullptr);
    MiAscending = item("Ascending", [this] { SortChosen(-1, 0); });
    MiDescending = item("Descending", [this] { SortChosen(-1, 1); });
    for (TMenuItem* i : {MiAscending, MiDescending}) {
        // Both items share one radio group, apart from the sort kinds above the separator, so one
        // of the two directions is marked at a time.
        i->SetRadioItem(true);
        i->SetGroupIndex(1);
    }
    ListOvu = NewList(this, "ListOvu",
                      {{"", 1, false}, {"Hours", 60, true}, {"Bookings", 70, true}, {"Instructor Name", 240, false}}, 16,
                      200, 400, 280);
    // "Hours|Bookings=Name" shown in the three columns after the narrow first one.
    ListOvu->OnData = [this](TObject*, TListItem* item) {
        // The list view's row count is set separately from Data, so a paint may ask for a row that
        // is no longer there.
        if (item->Index >= Data.Count()) return;
        const AnsiString& s = Data.Strings(item->Index);
        const size_t bar = s.find('|'), eq = s.find('=');
        item->SubItems.Add(s.substr(0, bar));
        item->SubItems.Add(s.substr(bar + 1, eq - bar - 1));
        item->SubItems.Add(s.substr(eq + 1));
    };
    // Another instructor selected: the right list shows that instructor's rows from its first.
    ListOvu->OnSelectItem = [this](TObject*, int) {
        // ShowTimes puts the right list back on its first row, so it is skipped when the
        // instructor has not changed; otherwise the time the user picked would be lost.
        if (CurrentTimes() != fTimesShown) ShowTimes();
    };
    ListOvu->OnDblClick = [this](TObject*) {
        // A double-click during a search or on an empty list is ignored, where OkClick would
        // answer it with a message.
        if (!fSearching && Data.Count() > 0) OkClick();
    };
    DialogText(this, "Also available", 430, 180, 200)->Font()->SetStyle(fsBold);
    ListTime = NewList(this, "ListTime", {{"Date", 120, false}, {"From", 70, false}, {"Till", 70, false}, {"Total", 70, false}},
                       430, 200, 350, 280);
    // A day header, "FREE", "BLOCKED", a gap "From|Till=Total" or the empty separator.
    ListTime->OnData = [this](TObject*, TListItem* item) {
        const TAvailableTime* rows = CurrentTimes();
        // The rows grow while a search runs and vanish when a new one begins, so the row is looked
        // up at each paint and its index checked.
        if (!rows || item->Index >= rows->Count()) return;
        const AnsiString& s = rows->Strings(item->Index);
        if (s == "!") {
            item->SubItems.Add("FREE");
        } else if (s == "#") {
            item->SubItems.Add("BLOCKED");
        } else if (const size_t bar = s.find('|'); bar != AnsiString::npos) {
            const size_t eq = s.find('=');
            item->SubItems.Add(s.substr(0, bar));
            item->SubItems.Add(s.substr(bar + 1, eq - bar - 1));
            item->SubItems.Add(s.substr(eq + 1));
        } else {
            // The date header and the empty separator go in the caption, that is the first column.
            // Marks and gaps fill the columns after it and leave the date column blank.
            item->Caption = s;
        }
    };
    ListTime->OnDblClick = [this](TObject*) {
        if (!fSearching && Data.Count() > 0 && CurrentTimes() && CurrentTimes()->Count() > 0) OkClick();
    };
    for (int i = 0; i < 7; ++i) {
        CatPictures[i] = new TImage(this);
        CatPictures[i]->SetParent(this);
        // Four pictures to a row: number 5 has column 1 and row 1 and so stands at 840, 240.
        CatPictures[i]->SetBounds(800 + (i % 4) * 40, 200 + (i / 4) * 40, 30, 30);
        CatPictures[i]->SetHint(kCategoryNames[i]);
        CatPictures[i]->SetShowHint(true);
    }
    DialogText(this, "Instructor qualified in highlighted categories", 800, 284, 180)->SetWordWrap(true);
    // Draws the seven pictures for the first time, in grey, as no instructor is shown yet.
    ShowCategories(0);
    LabHelp = DialogText(this, Trim(AnsiString(kHelpLine).substr(0, AnsiString(kHelpLine).find("%s"))) + "...", 16,
                         490, 600);
    BtnCancel = diary_dialogs::DialogButton(this, "BtnCancel", "&Cancel", 680, 516, mrNone);
    BtnCancel->OnClick = [this](TObject*) { CancelClick(); };
    BtnOK = diary_dialogs::DialogButton(this, "BtnOK", "&OK", 576, 516, mrNone);
    BtnOK->OnClick = [this](TObject*) { OkClick(); };
    // EndSearch enables the button once a search has found somebody.
    BtnOK->SetEnabled(false);
}

// The picker works on a copy of the mask, so leaving it without a choice keeps the current filter.
// The new mask takes effect with the next search; the lists on screen stay as they are.
void TFOvuFind::CategoryClick() {
    int set = fCategories;
    if (!PeopleNeighbour().PickMotoCat(eCategory, set, faAsPopup)) return;
    fCategories = set;
    AnsiString names;
    for (int i = 0; i < 7; ++i)
        if (set & (1 << i)) names += (names.empty() ? "" : ", ") + AnsiString(kCategoryNames[i]);
    eCategory->SetText(names);
}

std::vector<TFOvuFind::TOvu> TFOvuFind::ReadInstructors() const {
    std::vector<TOvu> list;
    if (!TbOvu || !TbOvu->DataSet()) return list;
    // The walk runs over a clone of the table, so the current row of TbOvu, which other code
    // relies on, does not move.
    std::unique_ptr<TDataSet> clone(Dat::CloneTable(TbOvu->DataSet()));
    if (!clone) return list;
    clone->Open();
    for (clone->First(); !clone->Eof(); clone->Next()) {
        TOvu o;
        o.OvuID = clone->FieldByName("OvuID")->AsInteger();
        o.Name = FULL_NAME(clone->FieldByName("Name1"), clone->FieldByName("Name2"));
        o.Active = clone->FieldByName("OvuActive")->AsBoolean();
        o.WkDays = clone->FieldByName("WkDays")->AsInteger();
        o.WkStart = clone->FieldByName("WkHoursSta")->AsInteger();
        o.WkEnd = clone->FieldByName("WkHoursEnd")->AsInteger();
        o.Categories = clone->FieldByName("MotoCat")->AsInteger();
        o.Postcodes = clone->FieldByName("WkPoCo")->AsString();
        list.push_back(o);
    }
    // Fixes the order in which instructors are searched; the order on screen comes from the
    // sorting in Data.
    std::sort(list.begin(), list.end(), [](const TOvu& a, const TOvu& b) { return a.OvuID < b.OvuID; });
    return list;
}

// Depends on fPostcode, which BeginSearch sets, so it must not be called before it. Whether the
// instructor works on a given day is tested elsewhere.
bool TFOvuFind::PassesFilters(const TOvu& ovu) const {
    return OvuHasCategories(fCategories, ovu.Categories) && OvuOperatesIn(fPostcode, ovu.Postcodes);
}

namespace {

// Gives an unopened query bound to the session and database the program already uses, or null when
// none could be created; callers test for null.
std::unique_ptr<TVANTORQuery> DiaryQuery(const AnsiString& sql) {
    std::unique_ptr<TVANTORQuery> q(Dat::QueryCreate(nullptr, TDM_Base::GetDatabaseType(), sql));
    if (!q) return q;
    Dat::SetSessionName(q.get(), SESN->GetSessionName());
    Dat::SetDatabaseName(q.get(), SESN->GetDatabaseName());
    return q;
}

} // namespace

// The time asked for on one day, in minutes. Touching is no clash: against 600 to 660, a lesson at
// 540 for 60 minutes ends at 600 and passes, while one at 570 for 60 minutes ends at 630 and
// clashes. Skip is the SID of a lesson left out of the test; empty leaves none out.
struct TFOvuFind::TClashTest {
    TDateTime Day = 0;
    int Start = 0, End = 0;
    AnsiString Skip;
};

// What is known of one instructor's lessons in a period. Days is keyed by the whole day number and
// includes cancelled lessons, flagged as such, while Minutes and Count leave them out. FreeTime
// uses Days, and AddRow gets the two totals.
struct TFOvuFind::TPeriodLessons {
    std::map<int, std::vector<TDayBooking>> Days;
    int Minutes = 0;
    int Count = 0;
    bool Clash = false;
};

// Collects days, totals and the clash in a single pass over the indexed table. False means that
// OpenLessons left no table, and the caller must then use QueryDays and Statistic.
bool TFOvuFind::ReadPeriod(int ovuID, TDateTime s, TDateTime e, const TClashTest* clash, TPeriodLessons& period) {
    period = TPeriodLessons();
    if (!fLessons) return false;
    TDataSet* ds = fLessons.get();
    // The range covers the first two fields of the index, instructor and date. Within it rows come
    // by date and start time, which gives each day's bookings in the order AddDayFreeTime needs.
    Dat::SetRange(ds, {Variant(ovuID), Variant::FromDateTime(std::floor(s))},
                  {Variant(ovuID), Variant::FromDateTime(std::floor(e))});
    TField* date = ds->FieldByName("LsnDate");
    TField* time = ds->FieldByName("LsnTime");
    TField* dura = ds->FieldByName("Dura");
    TField* status = ds->FieldByName("Status");
    TField* kind = ds->FieldByName("LsnKind");
    TField* sid = clash ? ds->FieldByName("SID") : nullptr;
    const int clashDay = clash ? int(std::floor(clash->Day)) : 0;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        const int day = int(std::floor(date->AsDateTime()));
        const int start = time->AsInteger(), minutes = dura->AsInteger();
        period.Days[day].push_back(TDayBooking{start, minutes, status->AsInteger() == 1});
        // As the statistics statements count: a comparison with an empty value is not true, and a sum
        // leaves empty durations out.
        if (!status->IsNull() && status->AsInteger() != 1 && !kind->IsNull() && kind->AsInteger() != 2) {
            period.Minutes += minutes;
            ++period.Count;
        }
        // As the overlap query of the lesson queries tests, cancelled lessons included.
        if (clash && day == clashDay && !time->IsNull() && !dura->IsNull() && start + minutes > clash->Start &&
            start < clash->End && (clash->Skip.empty() || sid->AsString() != clash->Skip))
            period.Clash = true;
    }
    return true;
}

// Stands in for ReadPeriod when there is no indexed table, but fills Days alone. The ORDER BY
// supplies the order of start times that AddDayFreeTime depends on; the totals and the clash are
// left to the caller.
void TFOvuFind::QueryDays(int ovuID, TDateTime s, TDateTime e, TPeriodLessons& period) {
    period = TPeriodLessons();
    const int type = TDM_Base::GetDatabaseType();
    auto q = DiaryQuery(Format("SELECT LsnDate, LsnTime, Dura, Status FROM Lessons WHERE (OvuID = %d) and "
                               "(LsnDate >= '%s') and (LsnDate <= '%s') ORDER BY LsnDate, LsnTime",
                               {ovuID, filt::FormatSQLDate(type, s), filt::FormatSQLDate(type, e)}));
    if (!q) return;
    q->Open();
    TField* date = q->FieldByName("LsnDate");
    TField* time = q->FieldByName("LsnTime");
    TField* dura = q->FieldByName("Dura");
    TField* status = q->FieldByName("Status");
    for (q->First(); !q->Eof(); q->Next())
        period.Days[int(std::floor(date->AsDateTime()))].push_back(
            TDayBooking{time->AsInteger(), dura->AsInteger(), status->AsInteger() == 1});
}

// Writes the rows for the instructor's working days from s to e, both included. It returns false
// when the search was cancelled on the way, with the days finished so far still in rows.
bool TFOvuFind::FreeTime(TAvailableTime& rows, const TOvu& ovu, TDateTime s, TDateTime e,
                         const TPeriodLessons& period) {
    rows.Clear();
    // At least one minute, because with a minimum of 0 two bookings back to back would be listed
    // as an empty gap.
    const int minGap = std::max(1, fMinGap);
    static const std::vector<TDayBooking> none;
    for (TDateTime d = std::floor(s); d <= e; d += 1) {
        // Days off leave no rows at all, not even a header, so an instructor without a working day
        // in the period ends with an empty list.
        if (!IsOvuWorkingDay(ovu.Active, ovu.WkDays, d)) continue;
        const auto it = period.Days.find(int(d));
        AddDayFreeTime(rows, d, ovu.WkStart, ovu.WkEnd, minGap, it == period.Days.end() ? none : it->second);
        // Lets a click on Cancel through; CancelClick clears fSearching, which is tested right
        // after.
        Application->ProcessMessages();
        if (!fSearching) return false;
    }
    return true;
}

// The booked minutes and the number of bookings of a period; cancelled bookings and do-not-book periods
// do not count. (The engine refuses an ORDER BY on an aggregate named like a column, so the totals are
// asked for directly rather than per duration group.) The instructor and the period are parameters, so a
// search prepares each statement once.
const char* const kStatsMinutes = "SELECT SUM(Dura) as Dura\nFROM Lessons\nWHERE (OvuID = %s) and\n(LsnDate >= %s) and\n"
                                  "(LsnDate <= %s) and\n(Status <> 1) and\n(LsnKind <> 2)";
// The count is also named Dura, so Statistic can read either statement through the same field. The
// three places take parameter names when prepared in advance, or literal values otherwise.
const char* const kStatsCount = "select COUNT(LsnDate) as Dura\nFROM Lessons\nWHERE (OvuID = %s) and\n(LsnDate >= %s) "
                                "and\n(LsnDate <= %s) and\n(Status <> 1) and\n(LsnKind <> 2)";

// Returns the booked minutes for `which` 0 and the number of bookings for 1. It uses the statement
// prepared by OpenLessons when there is one, and otherwise builds a query with the values written
// into the text.
int TFOvuFind::Statistic(int which, int ovuID, TDateTime s, TDateTime e) {
    TVANTORQuery* q = fStats[which].get();
    // Keeps a query made for this one call alive until the function returns; q merely points to
    // it.
    std::unique_ptr<TVANTORQuery> own;
    if (q) {
        q->Close();
        q->ParamByName("OvuID")->SetAsInteger(ovuID);
        q->ParamByName("First")->SetAsDate(std::floor(s));
        q->ParamByName("Last")->SetAsDate(std::floor(e));
    } else {
        const int type = TDM_Base::GetDatabaseType();
        own = DiaryQuery(Format(which == 0 ? kStatsMinutes : kStatsCount,
                                {IntToStr(ovuID), "'" + filt::FormatSQLDate(type, s) + "'",
                                 "'" + filt::FormatSQLDate(type, e) + "'"}));
        q = own.get();
        if (!q) return 0;
    }
    q->Open();
    int total = 0;
    TField* dura = q->FieldByName("Dura");
    for (q->First(); !q->Eof(); q->Next()) total += dura->AsInteger();
    q->Close();
    return total;
}

// Hands rows over to Data, which deletes it on the next Clear. Data is sorted, so the line can
// land anywhere; ListIndex records how many lines came before it in order of finding, not its
// place on screen.
void TFOvuFind::AddRow(const TOvu& ovu, int minutes, int count, TAvailableTime* rows) {
    rows->OvuID = ovu.OvuID;
    rows->Categories = ovu.Categories;
    rows->ListIndex = Data.Count();
    fLastAdded = rows;
    Data.AddObject(MinutesToHours(minutes) + "|" + IntToStr(count) + "=" + ovu.Name, rows);
}

// Puts the dialog into its searching state and empties the former results. It must run before
// PassesFilters, ReadPeriod and Statistic, which use the filter, table and statements set up here.
void TFOvuFind::BeginSearch(int instructors) {
    fSearching = true;
    Progress->SetMax(instructors + 1);
    Progress->SetPosition(1);
    Progress->SetVisible(true);
    Progress->BringToFront();
    // Both point to rows that Data.Clear below deletes, so they are dropped first.
    fTimesShown = fLastAdded = nullptr;
    OpenLessons();
    Data.Clear();
    ListOvu->SetItemsCount(0);
    ListTime->SetItemsCount(0);
    AnsiString code = Trim(ePostcode->Text());
    // The edit may hold a full postcode, so it is cut at the blank here as in the constructor.
    if (const size_t blank = code.find(' '); blank != AnsiString::npos) code = code.substr(0, blank);
    fPostcode = UpperCase(Trim(code));
}

void TFOvuFind::StepSearch() {
    Progress->StepIt();
}

// The search's own Lessons table on the index of instructor, date and start; where the table or that
// index is missing, queries instead: the days, the overlap test of the lesson queries and the two
// statistics statements, these prepared.
void TFOvuFind::OpenLessons() {
    fLessons.reset();
    for (auto& q : fStats) q.reset();
    if (!TbLsn || !TbLsn->DataSet()) return;
    try {
        std::unique_ptr<TDataSet> lessons(Dat::CloneTable(TbLsn->DataSet()));
        if (!lessons || !Dat::SetIndexFieldNames(lessons.get(), "OvuID;LsnDate;LsnTime;SID")) return;
        lessons->Open();
        // The member is set after the table has opened, so a non-null fLessons means a table ready
        // for ReadPeriod.
        fLessons = std::move(lessons);
    } catch (const std::exception&) {
        fLessons.reset();
    }
    if (fLessons) return;
    for (int which = 0; which < 2; ++which) {
        fStats[which] = DiaryQuery(Format(which == 0 ? kStatsMinutes : kStatsCount,
                                          {AnsiString(":OvuID"), AnsiString(":First"), AnsiString(":Last")}));
        try {
            if (fStats[which]) fStats[which]->Prepare();
        } catch (const std::exception&) {
            // A statement that cannot be prepared is dropped, and Statistic then writes the values
            // into the text instead.
            fStats[which].reset();
        }
    }
}

// Runs after a complete search, a cancelled one and one ended by an engine error, so partial
// results can be used too. The two dates serve the help line alone.
void TFOvuFind::EndSearch(TDateTime s, TDateTime e) {
    fSearching = false;
    fLessons.reset();
    for (auto& q : fStats) q.reset();
    Progress->SetVisible(false);
    ListOvu->SetItemsCount(Data.Count());
    ListOvu->UpdateItems();
    // Selects the first line in sort order before ShowTimes, which fills the right list from the
    // selected line.
    if (Data.Count() > 0) ListOvu->SetItemIndex(0);
    ShowTimes();
    if (Data.Count() > 0) {
        LabHelp->SetCaption(Format(kHelpLine, {FormatDateTime(Global.DateFormats[dfSmall], s),
                                               FormatDateTime(Global.DateFormats[dfSmall], e)}));
        BtnOK->SetEnabled(true);
    } else {
        LabHelp->SetCaption(Trim(AnsiString(kHelpLine).substr(0, AnsiString(kHelpLine).find("%s"))) + "...");
        BtnOK->SetEnabled(false);
        Exclaim("No instructors were found for the given search criteria.");
    }
}

void TFOvuFind::SearchTimeClick() {
    // The search pumps messages, so a second click can arrive while the first is still running; it
    // would clear Data under the running loop.
    if (fSearching) return;
    // An empty date is today; a date, time or gap that is no value of its kind is refused at its edit
    // and nothing is searched.
    TDateTime d = NullDate;
    int from = 0, till = 0;
    if (!eDate->TryGetAsDate(d) || !eFrom->TryGetAsShortTime(from) || !eTill->TryGetAsShortTime(till) ||
        !eMinGap->TryGetAsShortTime(fMinGap))
        return;
    d = d == NullDate ? std::floor(Date()) : std::floor(d);
    // Makes the times a forward span within the day. From 600 with till 0 gives 600-660. From 1400
    // with till 1300 gives 1460, cut to 1439. From 1439 gives till 1499, cut to 1439, and from
    // then moves back to 1379.
    if (from >= till) till = from + 60;
    if (till > 1439) till = 1439;
    if (from >= till) from = till - 60;
    // Shows the user the values really searched, after the corrections above.
    eDate->Field()->SetAsDateTime(d);
    eFrom->Field()->SetAsInteger(from);
    eTill->Field()->SetAsInteger(till);
    const std::vector<TOvu> instructors = ReadInstructors();
    BeginSearch(int(instructors.size()));
    // Hours and bookings are counted over the whole week around the day, though free times are
    // listed for the day alone.
    const TDateTime first = std::floor(GetFirstDateOfWeek(d, Global.FirstDayOfWeek));
    const TClashTest clash{d, from, till, fSkipLesson};
    try {
        for (const TOvu& ovu : instructors) {
            if (!IsOvuWorkingDay(ovu.Active, ovu.WkDays, d) || ovu.WkStart > till || ovu.WkEnd < from ||
                !PassesFilters(ovu))
                continue;
            // One walk of the instructor's week gives the overlap test, the week's statistics and the
            // day's bookings.
            TPeriodLessons week;
            if (ReadPeriod(ovu.OvuID, first, first + 6, &clash, week)) {
                // An instructor with a lesson in the asked time is not available and is left out.
                if (week.Clash) continue;
            } else {
                if (FindOverlappingLessons(ovu.OvuID, fSkipLesson, d, from, till - from, false)) continue;
                // Must come before the two statistics, because QueryDays starts by resetting the
                // whole structure, totals included.
                QueryDays(ovu.OvuID, d, d, week);
                week.Minutes = Statistic(0, ovu.OvuID, first, first + 6);
                week.Count = Statistic(1, ovu.OvuID, first, first + 6);
            }
            auto* rows = new TAvailableTime;
            // Data takes the rows over before they are filled, so they are freed with the list
            // even if FreeTime ends early or throws.
            AddRow(ovu, week.Minutes, week.Count, rows);
            if (!FreeTime(*rows, ovu, d, d, week)) break;
            ShowFound();
            StepSearch();
            Application->ProcessMessages();
            if (!fSearching) break;
        }
    } catch (const std::exception& e) {
        // An engine error ends the search with what was found so far.
        ErrorMsg(e.what());
    }
    EndSearch(first, first + 6);
}

void TFOvuFind::SetPeriodClick() {
    // The period dialog opens on the dates the two edits hold, and gives them the period chosen.
    auto date = [](TfcDbEditScroll* edit) {
        TField* field = edit->Field();
        return field && !field->IsNull() ? std::floor(field->AsDateTime()) : NullDate;
    };
    TPeriod period{date(ePeriodFrom), date(ePeriodTill)};
    // Any result but 1 leaves the two edits as they were.
    if (SelectPeriod(period) != 1) return;
    ePeriodFrom->Field()->SetAsDateTime(period.Start);
    ePeriodTill->Field()->SetAsDateTime(period.End);
}

void TFOvuFind::SearchPeriodClick() {
    if (fSearching) return;
    TDateTime s = NullDate, e = NullDate;
    if (!ePeriodFrom->TryGetAsDate(s) || !ePeriodTill->TryGetAsDate(e) || !eMinGap->TryGetAsShortTime(fMinGap)) return;
    // A period needs both ends; an empty date does not stand for today here as it does in the
    // search by time. The focus goes to the first edit that is empty.
    if (s == NullDate || e == NullDate) {
        ErrorMsg("Invalid period");
        FocusRefusedBox(s == NullDate ? ePeriodFrom : ePeriodTill);
        return;
    }
    s = std::floor(s);
    e = std::floor(e);
    const std::vector<TOvu> instructors = ReadInstructors();
    BeginSearch(int(instructors.size()));
    try {
        for (const TOvu& ovu : instructors) {
            if (!PassesFilters(ovu)) continue;
            // The walk of the period that gives the days also counts the statistics.
            TPeriodLessons period;
            // No clash is asked for: a period search lists instructors however much they are
            // booked, and the rows show which days are free or blocked.
            const bool walked = ReadPeriod(ovu.OvuID, s, e, nullptr, period);
            if (!walked) QueryDays(ovu.OvuID, s, e, period);
            // Held by a smart pointer until it proves to have rows, so an instructor without a
            // working day in the period is freed and not listed.
            auto rows = std::make_unique<TAvailableTime>();
            const bool going = FreeTime(*rows, ovu, s, e, period);
            // Tested before `going`, so the days worked out before a cancel are still listed.
            if (rows->Count() > 0) {
                // The two statements run just for an instructor who will be listed.
                if (!walked) {
                    period.Minutes = Statistic(0, ovu.OvuID, s, e);
                    period.Count = Statistic(1, ovu.OvuID, s, e);
                }
                AddRow(ovu, period.Minutes, period.Count, rows.release());
            }
            if (!going) break;
            ShowFound();
            StepSearch();
            Application->ProcessMessages();
            if (!fSearching) break;
        }
    } catch (const std::exception& ex) {
        // An engine error ends the search with what was found so far.
        ErrorMsg(ex.what());
    }
    EndSearch(s, e);
}

// Nothing but the message number is read, so the row current at that moment is shown. Other
// messages must reach the base class, or the form would stop reacting to them.
void TFOvuFind::Dispatch(TMessage& m) {
    if (m.Msg == kShowTimes) {
        ShowTimes();
        return;
    }
    TFBaseNoPrint::Dispatch(m);
}

// The rows found so far, the right list showing the last instructor's free times.
void TFOvuFind::ShowFound() {
    ListOvu->SetItemsCount(Data.Count());
    ListOvu->UpdateItems();
    // The line is found again by its object because sorting decides where it was inserted.
    const int added = fLastAdded ? Data.IndexOfObject(fLastAdded) : -1;
    if (added >= 0) ListOvu->SetItemIndex(added);
    ShowTimes();
}

// The rows of the instructor ListOvu stands on, or null when there is none. The list's row numbers
// are indexes into Data, so the two must be kept in step. Data owns the result.
const TAvailableTime* TFOvuFind::CurrentTimes() const {
    const int i = RowOf(ListOvu);
    return i >= 0 && i < Data.Count() ? static_cast<const TAvailableTime*>(Data.Objects(i)) : nullptr;
}

// Brings the right list and the category pictures in line with the current instructor. It is
// called after anything that can change that instructor: a selection, a new sort or a step of the
// search.
void TFOvuFind::ShowTimes() {
    const TAvailableTime* rows = CurrentTimes();
    // Remembered so that the selection handler can tell a new instructor from the one already
    // shown.
    fTimesShown = rows;
    ListTime->SetItemsCount(rows ? rows->Count() : 0);
    ListTime->UpdateItems();
    ListTime->SetItemIndex(rows && rows->Count() > 0 ? 0 : -1);
    ShowCategories(rows ? rows->Categories : 0);
}

// Gives 0 when no instructor is listed, which FindAvailableOvu takes as nothing to select.
int TFOvuFind::SelectedOvuID() const {
    const TAvailableTime* rows = CurrentTimes();
    return rows ? rows->OvuID : 0;
}

TDateTime TFOvuFind::SelectedDay() const {
    const TAvailableTime* rows = CurrentTimes();
    const int i = RowOf(ListTime);
    if (!rows || i < 0 || i >= rows->Count()) return std::floor(Date());
    // The object is the day number stored by AddDayFreeTime, not a real object.
    return TDateTime(reinterpret_cast<intptr_t>(rows->Objects(i)));
}

// A gap row gives the start of the gap in minutes. Headers, the two marks and separators have no
// bar and give 0. Without any row it falls back on the start of the working hours in TbOvu.
int TFOvuFind::SelectedTime() const {
    const TAvailableTime* rows = CurrentTimes();
    const int i = RowOf(ListTime);
    if (!rows || i < 0 || i >= rows->Count()) return TbOvu ? TbOvu->WkHoursSta->AsInteger() : 0;
    const AnsiString& s = rows->Strings(i);
    const size_t bar = s.find('|');
    return bar == AnsiString::npos ? 0 : StrToLongTime(s.substr(0, bar));
}

void TFOvuFind::OkClick() {
    // OK takes the instructor and the time the user selected: a list whose selection was taken away
    // (Ctrl+click) is named, with the focus in it, rather than its first row taken unseen.
    if (fSearching || Data.Count() == 0 || !CurrentTimes() || CurrentTimes()->Count() == 0 ||
        ListOvu->ItemIndex() < 0 || ListTime->ItemIndex() < 0) {
        Exclaim("Please make your selection in the list above");
        // The focus goes to the list that still needs a choice: the times when an instructor is
        // selected, otherwise the instructors.
        FocusRefusedBox(!fSearching && Data.Count() > 0 && ListOvu->ItemIndex() >= 0 ? ListTime : ListOvu);
        return;
    }
    SetModalResult(mrOk);
}

// During a search the first click just stops it, at the loop's next test of fSearching, and the
// dialog stays open with what was found. A further click closes it.
void TFOvuFind::CancelClick() {
    if (fSearching)
        fSearching = false;
    else
        SetModalResult(mrCancel);
}

// Returns the chosen instructor's number, or 0 when the dialog was not confirmed, in which case
// the diary is left alone. start and end are minutes of the day, and skipLesson is the lesson the
// clash test ignores.
int FindAvailableOvu(const AnsiString& skipLesson, const AnsiString& postcode, int categories, int start, int end,
                     TDateTime date) {
    // The main window owns the dialog: a passing window (the status window) could be freed while the
    // dialog shows and take the dialog with it.
    TCustomForm* owner = Application->MainForm();
    auto dialog = std::make_unique<TFOvuFind>(owner, skipLesson, postcode, categories, start, end, date);
    if (dialog->ShowModal() != mrOk) return 0;
    const int ovu = dialog->SelectedOvuID();
    if (ovu > 0 && TbOvu) TbOvu->SelectInstructor(ovu);
    if (DM && DM->Diary) {
        // The date and time are read from the dialog's lists, so this must happen while the dialog
        // still exists.
        DM->Diary->SetDate(dialog->SelectedDay());
        DM->Diary->SetTime(THMTime(dialog->SelectedTime()));
    }
    return ovu;
}
