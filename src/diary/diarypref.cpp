/*
 * Edits the diary's preferences on the five pages of a modal dialog, applying most changes at once
 * to the live diary, its header and the global date settings. The constructor keeps the old
 * values, builds the controls and has ShowValues fill them, with fShowing silencing the handlers
 * meanwhile. OK checks and applies the number boxes, then SaveSettings stores the result and takes
 * over the currency choice. After any other close EditPreferences calls RestoreSettings, which
 * puts the kept values back and loads the remaining options again.
 */
#include "diary/diarypref.h"

#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "diary/diary.h"
#include "diary/diary_header.h"
#include "diary/diarydef.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "face/fcedit_value.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_settings.h"
#include "foundation/ini.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/stdctrls.h"
#include "shell/cc_users.h"
#include "shell/dlg_parts.h"
#include "shell/dm_seam.h"

namespace {

constexpr int kLeft = 16;     // captions
constexpr int kField = 170;   // fields
constexpr int kRight = 380;   // the links' column

// The position is the value of Global.FirstDayOfWeek: 0 is Monday, 6 is Sunday and 7 the locale's
// default.
const char* const kWeekDays = "Monday\nTuesday\nWednesday\nThursday\nFriday\nSaturday\nSunday\n[Locale Default]";
// The position is the style number handed to the diary's line setters, so the order must match the
// diary's own numbering.
const char* const kLineStyles = "Solid\nDash\nDot\nDash-Dot\nDash-Dot-Dot\nSmall Dash\nSmall Dot\nSmall Dash-Dot\n"
                                "Small Dash-Dot-Dot\nEtched\nClear";
// Runs parallel to the items of cbTimeInterval; a change in one needs the same change in the
// other.
const int kIntervals[4] = {10, 15, 20, 30};

template <class T> T* PlaceOn(TWinControl* parent, TComponent* owner, const AnsiString& name, int l, int t, int w, int h) {
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(l, t, w, h);
    return c;
}

// The part of a list item before "=" (the whole item without one).
AnsiString BeforeEquals(const AnsiString& item) {
    const auto at = item.find('=');
    return at == AnsiString::npos ? item : item.substr(0, at);
}

// The number typed so far when it is a whole number in its range; otherwise the diary keeps the value it
// has (a box being typed into holds "1" on its way to "15"). OK checks each box whole.
// The program's start formats stand for the system's own ("Windows settings").
const TFormatSettings& StartFormats() {
    // A separate copy is needed because this dialog overwrites the shared FormatSettings(); going
    // back to the Windows settings must not pick up those changes.
    static const TFormatSettings start = TFormatSettings::EnglishGB();
    return start;
}

AnsiString WindowsCurrency() {
    const AnsiString symbol = StartFormats().CurrencyString;
    return symbol.empty() ? AnsiString("$") : symbol;
}

// The current instructor's working days; without one, those the header shows.
Word CurrentWorkDays(TDiary* diary) {
    // The instructor's days count only when the table is open on a record and has the field;
    // otherwise the header's days are collected below.
    if (TbOvu && TbOvu->DataSet() && !TbOvu->DataSet()->IsEmpty() && TbOvu->WkDays)
        return Word(TbOvu->WkDays->AsInteger());
    // Day i becomes bit i: with days 0 to 4 set, the result is 1 + 2 + 4 + 8 + 16 = 31. Without a
    // header it stays 0.
    Word bits = 0;
    if (diary->Header)
        for (int i = 0; i < 7; ++i)
            if (diary->Header->WorkDays[size_t(i)]) bits |= Word(1u << i);
    return bits;
}

} // namespace

TFPref::TFPref(TComponent* owner, TDiary* diary)
    : TFBaseNoPrint(owner, BsWin_MODAL), fDiary(diary), fOldClmFont(std::make_unique<TFont>()),
      fOldLsnFont(std::make_unique<TFont>()) {
    // The old values must be taken before the controls can act, since their handlers write
    // straight into FormatSettings() and Global.
    const TFormatSettings& fs = FormatSettings();
    fOldSeparator = fs.DateSeparator;
    fOldShortFormat = fs.ShortDateFormat;
    fOldLongFormat = fs.LongDateFormat;
    fOldFirstDay = Global.FirstDayOfWeek;
    fOldWODF = Global.WODF;
    fOldSDateOrder = Global.SDateOrder;
    fOldLDateOrder = Global.LDateOrder;
    fOldShortFmt = Global.ShortDateFmt;
    fOldLongFmt = Global.LongDateFmt;
    fOldDisplayFormats = Global.DateFormats;
    // The fonts are copied into the dialog's own objects; a pointer to the diary's font would
    // follow the changes made here.
    fOldClmFont->Assign(*diary->Font());
    if (diary->RLessonsFont()) fOldLsnFont->Assign(*diary->RLessonsFont());

    SetName("FPref");
    SetCaption("Preferences");
    Head1->SetCaption("Diary Preferences");
    SetHelpTopic("Q_0130-Diary_Preferences.htm");
    // The pages and, on their right, the side menu's column.
    SetClientWidth(640 + InternalLinks->Width());
    SetClientHeight(440);
    if (HelpTopic) HelpTopic->SetCaption("Help on Preferences");

    Folio1 = PlaceOn<TFolio>(this, this, "Folio1", 8, 58, 624, 334);
    Folio1->SetLabPosition(tpTop);
    Folio1->SetLabWidth(110);
    TStringList pages;
    for (const char* p : {"Diary Header", "Date", "Currency", "Diary Grid", "Booking"}) pages.Add(p);
    Folio1->SetPageNames(pages);
    TDiaryHeader* header = diary->Header;

    // Page 0: the day header.
    cbFirstDay = AddPick("cbFirstDay", "Starting Date:", 0, 50, kWeekDays);
    cbFirstDay->OnChange = [this](TObject*) {
        if (fShowing) return;
        // With nothing selected the index is -1, which would turn into 255 as a Byte, so it is
        // raised to 0.
        Global.FirstDayOfWeek = Byte(std::max(0, cbFirstDay->ItemIndex()));
        // Setting the same date again makes the diary work out its week from the new first day;
        // the working days are then set for that week.
        fDiary->ResetDate(fDiary->GetDate());
        fDiary->SetWorkDays(CurrentWorkDays(fDiary));
    };
    cbHeadDateFmt = AddPick("cbHeadDateFmt", "Date Format:", 0, 80, rsHeaderDateFormats, 200);
    cbHeadDayFmt = AddPick("cbHeadDayFmt", "Day Format:", 0, 110, "ddd=Mon\ndddd=Monday");
    // One handler serves both lists. Once a list has dropped, its items carry a sample, so the
    // format is cut off before "=": "dddd=Monday" gives "dddd".
    auto headerFormat = [this, header](TObject*) {
        if (fShowing || !header) return;
        if (cbHeadDateFmt->ItemIndex() >= 0) header->WDateFmt(BeforeEquals(cbHeadDateFmt->Items()->Strings(cbHeadDateFmt->ItemIndex())));
        if (cbHeadDayFmt->ItemIndex() >= 0) header->WDayFmt(BeforeEquals(cbHeadDayFmt->Items()->Strings(cbHeadDayFmt->ItemIndex())));
        ShowSamples();
    };
    cbHeadDateFmt->OnChange = headerFormat;
    cbHeadDayFmt->OnChange = headerFormat;
    // Just before the list drops, each format shows today's date beside it.
    cbHeadDateFmt->OnDropDown = [this](TObject*) {
        TStrings* items = cbHeadDateFmt->Items();
        for (int i = 0; i < items->Count(); ++i) {
            // The old sample is cut off first; otherwise each drop would append another one.
            const AnsiString fmt = BeforeEquals(items->Strings(i));
            items->SetStrings(i, fmt + "=" + FormatDateTime(fmt, Date()));
        }
    };
    // The tag is the number of the folio page that the control belongs to, so a control added to
    // the folio needs one.
    MakeCaptioned<TfcLabel>(Folio1, "lHeadSample", "Sample", kLeft, 150)->SetTag(0);
    HeadSample = PlaceOn<TfcParagraph>(Folio1, this, "HeadSample", kField, 150, 200, 70);
    HeadSample->SetTag(0);
    if (header) {
        // Pairs a getter with a setter, so that one loop can build the links although the header
        // offers its colours in different ways. MouseOver is a plain field, so its setter also has
        // to ask for the repaint.
        struct HeaderColour {
            const char* name;
            const char* caption;
            std::function<TColor()> get;
            std::function<void(TColor)> set;
        };
        const HeaderColour colours[] = {
            {"lnkHeadBack", "Background", [header] { return header->Color(); }, [header](TColor c) { header->SetColor(c); }},
            {"lnkMouseOver", "Mouse over colour", [header] { return header->MouseOver; },
             [header](TColor c) { header->MouseOver = c; header->Invalidate(); }},
            {"lnkMidweek", "Midweek colour", [header] { return header->MidweekCl(); }, [header](TColor c) { header->WMidweekCl(c); }},
            {"lnkWeekend", "Weekend colour", [header] { return header->WeekendCl(); }, [header](TColor c) { header->WWeekendCl(c); }},
            {"lnkWeekendCross", "Weekend cross", [header] { return header->WeekendCross(); },
             [header](TColor c) { header->WWeekendCross(c); }},
            {"lnkCountSpot", "Lessons counter spot", [header] { return header->LessonsCountSpotCl(); },
             [header](TColor c) { header->WLessonsCountSpotCl(c); }},
            {"lnkCountText", "Lessons counter text", [header] { return header->LessontCountTextCl(); },
             [header](TColor c) { header->WLessontCountTextCl(c); }},
        };
        int top = 50;
        for (const auto& c : colours) {
            // The link holds its own copy of the entry, because the table is gone when the
            // constructor returns. After a cancelled colour dialog the setter runs with the old
            // colour.
            AddLink(c.name, c.caption, 0, kRight + 20, top, [this, c] { c.set(PickColour(c.get())); });
            top += 26;
        }
    }

    // Page 1: the program's date display.
    cbWODF = AddPick("cbWODF", "Date Format:", 1, 50, "Windows settings\nTarvelix settings");
    cbShortDate = AddPick("cbShortDate", "Short date:", 1, 80, "dd/mm/yyyy\nmm/dd/yyyy\nyyyy/mm/dd");
    cbLongDate = AddPick("cbLongDate", "Long date:", 1, 110, "dd mmmm yyyy\nmmmm dd, yyyy");
    MakeCaptioned<TfcLabel>(Folio1, "lDateSep", "Date Separator:", kLeft, 143)->SetTag(1);
    eDateSep = PlaceOn<TfcEdit>(Folio1, this, "eDateSep", kField, 140, 30, 22);
    eDateSep->SetTag(1);
    // The separator is a single character in the format settings, so the box takes no more than
    // one.
    eDateSep->SetMaxLength(1);
    eDateSep->SetText("/");
    auto dateChange = [this](TObject*) {
        if (!fShowing) ApplyDateSettings();
    };
    cbWODF->OnChange = dateChange;
    cbShortDate->OnChange = dateChange;
    cbLongDate->OnChange = dateChange;
    eDateSep->OnChange = dateChange;
    cbLongDate->OnDropDown = [this](TObject*) {
        TStrings* items = cbLongDate->Items();
        for (int i = 0; i < items->Count(); ++i) {
            const AnsiString fmt = BeforeEquals(items->Strings(i));
            items->SetStrings(i, fmt + "=" + FormatDateTime(fmt, Date()));
        }
    };
    MakeCaptioned<TfcLabel>(Folio1, "lDateSample", "Sample", kLeft, 180)->SetTag(1);
    DateSample = PlaceOn<TfcParagraph>(Folio1, this, "DateSample", kField, 180, 260, 134);
    DateSample->SetTag(1);

    // Page 2: the currency symbol and its export.
    const char* currencies[6][2] = {{"Windows default settings", ""}, {"Dollar", "$"},          {"Euro", "\x80"},
                                    {"Pound", "\xA3"},                {"Yen", "\xA5"},         {"Generic currency symbol", "\xA4"}};
    // The row number is the value saved as CurrSym. Row 0 shows the symbol from the start formats,
    // while the others show the symbol of their own row.
    for (int i = 0; i < 6; ++i) {
        rCurrency[i] = PlaceOn<TfcRadio>(Folio1, this, "rCurrency" + IntToStr(i), kLeft, 50 + i * 26, 40, 22);
        rCurrency[i]->SetTag(2);
        // Group 1 holds the currency and group 2 the export choice, so that the two are picked
        // independently. A group is set and read through its first button.
        rCurrency[i]->SetRadioGroup(1);
        rCurrency[i]->WRadioIndex(i);
        rCurrency[i]->SetCaption(i == 0 ? WindowsCurrency() : AnsiString(currencies[i][1]));
        TfcRadio* radio = rCurrency[i];
        auto* label = MakeCaptioned<TfcLabel>(Folio1, ("lCurrency" + IntToStr(i)).c_str(), currencies[i][0], kLeft + 50, 53 + i * 26);
        label->SetTag(2);
        // The description is a separate label, so a click on it has to pass the button's own
        // number on to select it.
        label->OnClick = [radio](TObject*) { radio->SetRadioIndex(radio->RadioIndex()); };
    }
    MakeCaptioned<TfcLabel>(Folio1, "lExport", "Export to HTML page", kRight, 50)->SetTag(2);
    const char* exports[3] = {"Default currency", "Use ISO 4217 format", "Do not export currency symbol"};
    for (int i = 0; i < 3; ++i) {
        rExport[i] = PlaceOn<TfcRadio>(Folio1, this, "rExport" + IntToStr(i), kRight, 72 + i * 26, 230, 22);
        rExport[i]->SetTag(2);
        rExport[i]->SetRadioGroup(2);
        rExport[i]->WRadioIndex(i);
        rExport[i]->SetCaption(exports[i]);
    }
    auto* note = PlaceOn<TfcParagraph>(Folio1, this, "CurrencyNote", kLeft, 220, 400, 44);
    note->SetTag(2);
    note->Lines()->Add("To use other currency, select Windows default settings");

    // Page 3: the week grid.
    // The number boxes act on the diary as the user leaves them with a number in their range: a number
    // still being typed ("99" on the way to "990") is not shown, and one refused never reaches the diary.
    eRowHeight = AddNumber("eRowHeight", "Row height:", "Row height", 10, 100, "pixels", 3, 50);
    eRowHeight->OnExit = [this](TObject*) { ApplyNumbers(); };
    cbTimeInterval = AddPick("cbTimeInterval", "Time interval:", 3, 80, "10\n15\n20\n30", 60);
    MakeCaptioned<TfcLabel>(Folio1, "lMinutes", "minutes", kField + 70, 83)->SetTag(3);
    cbTimeInterval->OnChange = [this](TObject*) {
        if (!fShowing && cbTimeInterval->ItemIndex() >= 0) fDiary->WTimeInterval(kIntervals[cbTimeInterval->ItemIndex()]);
    };
    const char* lineNames[3] = {"Hour line:", "Minute line:", "Vertical line:"};
    for (int i = 0; i < 3; ++i) {
        const int top = 110 + i * 30;
        // Wide enough for the longest style, "Small Dash-Dot-Dot".
        cbLineStyle[i] = AddPick(("cbLine" + IntToStr(i)).c_str(), lineNames[i], 3, top, kLineStyles, 140);
        // The handler keeps its own i, which tells whether the hour, minute or vertical line is
        // meant. An index of -1 is ignored, so the diary keeps its style.
        cbLineStyle[i]->OnChange = [this, i](TObject*) {
            if (fShowing) return;
            const int style = cbLineStyle[i]->ItemIndex();
            if (style < 0) return;
            if (i == 0) fDiary->WLineHourStyle(style);
            else if (i == 1) fDiary->WLineMinuStyle(style);
            else fDiary->WLineVertStyle(style);
        };
        AddLink(("lnkLineColour" + IntToStr(i)).c_str(), "Set colour", 3, kField + 150, top + 3, [this, i] {
            if (i == 0) fDiary->WLineHourColor(PickColour(fDiary->LineHourColor()));
            else if (i == 1) fDiary->WLineMinuColor(PickColour(fDiary->LineMinuColor()));
            else fDiary->WLineVertColor(PickColour(fDiary->LineVertColor()));
        });
    }
    eTimeColWidth = AddNumber("eTimeColWidth", "Time column width:", "Time column width", 0, 100, "pixels", 3, 200);
    eTimeColWidth->OnExit = [this](TObject*) { ApplyNumbers(); };
    // The one number box that takes negative values, from -500 to 500.
    eWheelScroll = AddNumber("eWheelScroll", "Mouse wheel scroll:", "Mouse wheel scroll", -500, 500, "", 3, 230);
    eWheelScroll->OnExit = [this](TObject*) { ApplyNumbers(); };
    AddLink("lnkGridBack", "Background", 3, kRight + 60, 50, [this] { fDiary->SetColor(PickColour(fDiary->Color())); });
    // OvertimeTx is a plain field, so the repaint has to be asked for here; the background link
    // above goes through a setter.
    AddLink("lnkOvertime", "Overtime text colour", 3, kRight + 60, 76, [this] {
        fDiary->OvertimeTx = PickColour(fDiary->OvertimeTx);
        fDiary->InvalidatePage();
    });
    AddLink("lnkTimeFont", "Time column font", 3, kRight + 60, 102, [this] {
        // The font dialog works on a copy. After Cancel the copy is unchanged, and setting it
        // again gives the diary the same font.
        TFont font;
        font.Assign(*fDiary->Font());
        PickFont(font);
        fDiary->SetFont(font);
        fDiary->InvalidatePage();
    });
    AddLink("lnkTimeBack", "Time column background", 3, kRight + 60, 128, [this] { fDiary->WTimeColBk(PickColour(fDiary->TimeColBk())); });

    // Page 4: the bookings.
    eLsnHeadHeight = AddNumber("eLsnHeadHeight", "Lesson header height:", "Lesson header height", 16, 100, "pixels", 4, 50);
    eLsnHeadHeight->OnExit = [this](TObject*) { ApplyNumbers(); };
    cbDefaultCourse = AddPick("cbDefaultCourse", "Default Course:", 4, 80, "", 180);
    // The courses come from the diary; without a course list the box stays empty and DefaultCourse
    // keeps its value.
    if (TStrings* courses = diary->RCourseList())
        for (int i = 0; i < courses->Count(); ++i) cbDefaultCourse->Items()->Add(courses->Strings(i));
    cbDefaultCourse->OnChange = [this](TObject*) {
        if (!fShowing && cbDefaultCourse->ItemIndex() >= 0)
            fDiary->DefaultCourse = cbDefaultCourse->Items()->Strings(cbDefaultCourse->ItemIndex());
    };
    AddLink("lnkLsnFont", "Lesson Font", 4, kField, 120, [this] {
        TFont font;
        if (fDiary->RLessonsFont()) font.Assign(*fDiary->RLessonsFont());
        PickFont(font);
        fDiary->WLessonsFont(font);
        fDiary->InvalidatePage();
    });
    AddLink("lnkBookFormat", "Lesson Display Format", 4, kField, 146, [this] { fDiary->EditBookFormat(); });
    struct DiaryColour {
        const char* name;
        const char* caption;
        // A pointer to the member lets one loop serve several plain colour fields. Being plain
        // fields they do not redraw anything, hence the InvalidatePage after each change.
        TColor TDiaryOptions::*field;
    };
    const DiaryColour colours[] = {
        {"lnkLsnHeadBk", "Lesson header background", &TDiaryOptions::LsnHeadBk},
        {"lnkLsnHeadTx", "Lesson header text colour", &TDiaryOptions::LsnHeadTx},
        {"lnkSelHeadBk", "Selected header background", &TDiaryOptions::LsnHeadSelectedBk},
        {"lnkSelHeadTx", "Selected header text colour", &TDiaryOptions::LsnHeadSelectedTx},
        {"lnkDblBookBk", "Double booking mark background", &TDiaryOptions::DblBookSpotBk},
        {"lnkDblBookTx", "Double booking mark text colour", &TDiaryOptions::DblBookSpotTx},
        {"lnkCancelled", "Cancelled cross", &TDiaryOptions::CancelledCross},
    };
    int top = 50;
    for (const auto& c : colours) {
        AddLink(c.name, c.caption, 4, kRight + 20, top, [this, c] {
            fDiary->*c.field = PickColour(fDiary->*c.field);
            fDiary->InvalidatePage();
        });
        top += 26;
    }

    BtnOK = PlaceOn<TfcButton>(this, this, "BtnOK", 424, 398, 97, 33);
    BtnOK->SetCaption("&OK");
    BtnOK->SetDefault(true);
    BtnOK->OnClick = [this](TObject*) {
        // A refused number stops here, before anything is stored, and the dialog stays open.
        if (!CheckNumbers()) return;
        // Enter presses the default button without moving the focus, so the box being typed in may
        // not have had its OnExit; its number is taken over here before saving.
        ApplyNumbers();
        SaveSettings();
        SetModalResult(mrOk);
    };
    CancelBtn = PlaceOn<TfcButton>(this, this, "CancelBtn", 530, 398, 97, 33);
    CancelBtn->SetCaption("Cancel");
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(mrCancel);

    // Must come after the last control is made, since it fills controls on each of the pages.
    ShowValues();
    // Through another page, so that only the first page's controls show.
    Folio1->SetPageNumber(1);
    Folio1->SetPageNumber(0);
}

TFPref::~TFPref() = default;

// Stops at the first box that fails. A row height of 8, below the minimum of 10, brings up page 3,
// has the box show its refusal and returns false; later boxes are not looked at until the next OK.
bool TFPref::CheckNumbers() {
    // Each number box whole and in its range, on its own page so that the refusal shows under it.
    const std::pair<TfcDbEditScroll*, int> boxes[] = {
        {eRowHeight, 3}, {eTimeColWidth, 3}, {eWheelScroll, 3}, {eLsnHeadHeight, 4}};
    for (const auto& [box, page] : boxes) {
        if (box->HasValidValue()) continue;
        Folio1->SetPageNumber(page);
        box->CheckValue();
        return false;
    }
    return true;
}

// Takes the four number boxes over into the diary, so leaving any one of them can use the same
// call. A box that is not valid counts as unchanged, and a setter is called only for a value that
// differs.
void TFPref::ApplyNumbers() {
    if (fShowing) return;
    const auto number = [](TfcDbEditScroll* box, int current) {
        int value = current;
        // With a current row height of 20, a typed 45 gives 45, while a typed 5 is below the range
        // and gives 20 again.
        return box->HasValidValue() && box->TryGetAsInteger(value) ? value : current;
    };
    const int rowHeight = number(eRowHeight, fDiary->RowHeight());
    if (rowHeight != fDiary->RowHeight()) fDiary->WRowHeight(rowHeight);
    const int timeColWidth = number(eTimeColWidth, fDiary->TimeColWidth());
    if (timeColWidth != fDiary->TimeColWidth()) fDiary->WTimeColWidth(timeColWidth);
    const int wheel = number(eWheelScroll, fDiary->WheelScroll());
    if (wheel != fDiary->WheelScroll()) fDiary->WWheelScroll(wheel);
    const int headHeight = number(eLsnHeadHeight, fDiary->LsnHeadHeight());
    if (headHeight != fDiary->LsnHeadHeight()) {
        fDiary->WLsnHeadHeight(headHeight);
        // Unlike the three settings above, a new header height is followed here by an explicit
        // repaint.
        fDiary->InvalidatePage();
    }
}

// Makes a drop-down list with its caption on the given page; items holds one entry a line, and an
// empty text leaves the list for the caller to fill.
TComboBox* TFPref::AddPick(const char* name, const AnsiString& caption, int page, int top, const char* items, int width) {
    // The label is named "l" plus the box's name. The date page looks up "lcbShortDate" and
    // "lcbLongDate" by these names to grey them out, so a renamed box needs the new name there
    // too.
    MakeCaptioned<TfcLabel>(Folio1, (AnsiString("l") + name).c_str(), caption, kLeft, top + 3)->SetTag(page);
    auto* box = PlaceOn<TComboBox>(Folio1, this, name, kField, top, width, 22);
    box->SetTag(page);
    box->SetStyle(csDropDownList);
    TStringList list;
    list.SetText(AnsiString(items));
    for (int i = 0; i < list.Count(); ++i) box->Items()->Add(list.Strings(i));
    return box;
}

TfcDbEditScroll* TFPref::AddNumber(const char* name, const AnsiString& caption, const AnsiString& label, int min, int max,
                                   const AnsiString& unit, int page, int top) {
    MakeCaptioned<TfcLabel>(Folio1, (AnsiString("l") + name).c_str(), caption, kLeft, top + 3)->SetTag(page);
    // The checked editor of a whole number: a text that is no number in the range is refused as the box
    // is left, with the reason and the range under it.
    auto* edit = PlaceOn<TfcDbEditScroll>(Folio1, this, name, kField, top, 60, 22);
    edit->WFakeMin(min);
    edit->WFakeMax(max);
    edit->SetFakeDisplayLabel(label);
    edit->SetKnopkaKind(knopRolNumber);
    edit->SetTag(page);
    if (!unit.empty()) MakeCaptioned<TfcLabel>(Folio1, (AnsiString("u") + name).c_str(), unit, kField + 70, top + 3)->SetTag(page);
    return edit;
}

TfcLink* TFPref::AddLink(const char* name, const AnsiString& caption, int page, int left, int top, std::function<void()> click) {
    auto* link = MakeCaptioned<TfcLink>(Folio1, name, caption, left, top);
    link->SetTag(page);
    // The handler keeps its own copy of click, which therefore outlives the caller's.
    link->OnClick = [click](TObject*) { click(); };
    return link;
}

// Returns the colour it was given when the user cancels, so callers can write the result back
// without a test.
TColor TFPref::PickColour(TColor colour) {
    TColorDialog dialog(this);
    dialog.SetColor(colour);
    return dialog.Execute() ? dialog.Color() : colour;
}

// The font is both input and result and changes only when the dialog is confirmed; sizes are
// limited to 4 up to 20.
void TFPref::PickFont(TFont& font) {
    TFontDialog dialog(this);
    dialog.Font()->Assign(font);
    dialog.SetMinFontSize(4);
    dialog.SetMaxFontSize(20);
    if (dialog.Execute()) font.Assign(*dialog.Font());
}

void TFPref::ShowValues() {
    // Filling a control can fire its OnChange. Without this flag, setting cbWODF could run
    // ApplyDateSettings while the date lists are still unset, and so overwrite the very settings
    // being shown.
    fShowing = true;
    TDiary* d = fDiary;
    // A stored value above the last position is shown as the last one: 9 selects entry 7.
    cbFirstDay->SetItemIndex(std::min<int>(Global.FirstDayOfWeek, 7));
    if (TDiaryHeader* header = d->Header) {
        // A format that is not in the list gives -1 and leaves the box without a choice; the
        // change handler then keeps the header's format.
        cbHeadDateFmt->SetItemIndex(cbHeadDateFmt->Items()->IndexOf(header->DateFmt()));
        cbHeadDayFmt->SetItemIndex(header->DayFmt() == "dddd" ? 1 : 0);
    }
    cbWODF->SetItemIndex(Global.WODF ? 1 : 0);
    cbShortDate->SetItemIndex(std::min<int>(Global.SDateOrder, 2));
    cbLongDate->SetItemIndex(std::min<int>(Global.LDateOrder, 1));
    eDateSep->SetText(AnsiString(1, FormatSettings().DateSeparator));
    rCurrency[0]->SetRadioIndex(std::min<int>(Global.CurrSym, 5));
    rExport[0]->SetRadioIndex(std::min<int>(Global.CurrExport, 2));
    eRowHeight->WFakeValue(IntToStr(d->RowHeight()));
    // An interval that is not in the list is shown as entry 1, 15 minutes; the diary's own value
    // is not touched by this.
    int interval = 1;
    for (int i = 0; i < 4; ++i)
        if (kIntervals[i] == d->TimeInterval()) interval = i;
    cbTimeInterval->SetItemIndex(interval);
    cbLineStyle[0]->SetItemIndex(int(d->LineHourStyle()));
    cbLineStyle[1]->SetItemIndex(int(d->LineMinuStyle()));
    cbLineStyle[2]->SetItemIndex(int(d->LineVertStyle()));
    eTimeColWidth->WFakeValue(IntToStr(d->TimeColWidth()));
    eWheelScroll->WFakeValue(IntToStr(d->WheelScroll()));
    eLsnHeadHeight->WFakeValue(IntToStr(d->LsnHeadHeight()));
    cbDefaultCourse->SetItemIndex(cbDefaultCourse->Items()->IndexOf(d->DefaultCourse));
    fShowing = false;
    // The short date, long date and separator can be edited only with the program's own settings;
    // under the Windows settings they are greyed out together with their labels.
    const bool own = cbWODF->ItemIndex() == 1;
    for (TControl* c : {static_cast<TControl*>(cbShortDate), static_cast<TControl*>(cbLongDate), static_cast<TControl*>(eDateSep)})
        c->SetEnabled(own);
    for (const char* name : {"lcbShortDate", "lcbLongDate", "lDateSep"})
        if (auto* label = dynamic_cast<TControl*>(FindComponent(name))) label->SetEnabled(own);
    ShowSamples();
}

// Takes the whole date page over at once, whichever of its controls changed, so that the samples
// show the effect before OK. RestoreSettings undoes it from the kept values.
void TFPref::ApplyDateSettings() {
    TFormatSettings& fs = FormatSettings();
    Global.WODF = Byte(cbWODF->ItemIndex() == 1 ? 1 : 0);
    const bool own = Global.WODF == 1;
    for (TControl* c : {static_cast<TControl*>(cbShortDate), static_cast<TControl*>(cbLongDate), static_cast<TControl*>(eDateSep)})
        c->SetEnabled(own);
    for (const char* name : {"lcbShortDate", "lcbLongDate", "lDateSep"})
        if (auto* label = dynamic_cast<TControl*>(FindComponent(name))) label->SetEnabled(own);
    const AnsiString sep = eDateSep->Text();
    // The box is empty for a moment while the user replaces the character; "/" stands in so that
    // the formats keep a separator.
    fs.DateSeparator = sep.empty() ? '/' : sep[0];
    Global.SDateOrder = Byte(std::max(0, cbShortDate->ItemIndex()));
    Global.LDateOrder = Byte(std::max(0, cbLongDate->ItemIndex()));
    // Comes after the page's values are taken, so that the separator just read from the box is
    // replaced again.
    if (!own) {
        // The system's own formats, which an earlier choice of the program's formats had replaced.
        fs.DateSeparator = StartFormats().DateSeparator;
        fs.ShortDateFormat = StartFormats().ShortDateFormat;
        fs.LongDateFormat = StartFormats().LongDateFormat;
    }
    // Both calls need the finished values in Global and FormatSettings(), and ShowSamples comes
    // last because it prints with Global.DateFormats.
    InitDateOrder();
    InitDateFormat();
    ShowSamples();
}

void TFPref::ShowSamples() {
    const TDateTime today = Date();
    // The old lines are cleared first, as this runs again after each change and would otherwise
    // keep adding to the samples.
    HeadSample->Lines()->Clear();
    if (TDiaryHeader* header = fDiary->Header) {
        HeadSample->Lines()->Add(FormatDateTime(header->DateFmt(), today));
        HeadSample->Lines()->Add(FormatDateTime(header->DayFmt(), today));
    }
    HeadSample->Invalidate();
    DateSample->Lines()->Clear();
    // One line for each of the program's display formats, with today's date.
    for (const AnsiString& fmt : Global.DateFormats) DateSample->Lines()->Add(FormatDateTime(fmt, today));
    DateSample->Invalidate();
}

// Runs after OK. Only the look of the diary and header depends on the user's rights; the first
// day, date and currency choices are stored for a user without them too.
void TFPref::SaveSettings() {
    // The look is stored only for a user who may edit; the call tells the others why not.
    if (!DbUsers || !DbUsers->rAccessDenied()) {
        fDiary->AutoOptions(false, false);
        if (fDiary->Header) fDiary->Header->AutoOptions(false, true);
    }
    TFormatSettings& fs = FormatSettings();
    // The first day goes to Lif and the date and currency settings to Nif; either file may be
    // absent, in which case its values hold for this run only.
    if (Lif) Lif->wInt("user", "FirstDayOfWeek", Global.FirstDayOfWeek);
    if (Nif) {
        // The cast keeps a character above 127 positive where char is signed: byte 0xB7 is stored
        // as 183 and not as -73.
        Nif->wInt("user", "DateSep", static_cast<unsigned char>(fs.DateSeparator));
        Nif->wInt("user", "WODF", Global.WODF);
        Nif->wInt("user", "SDateOrder", Global.SDateOrder);
        Nif->wInt("user", "LDateOrder", Global.LDateOrder);
    }
    InitDateOrder();
    InitDateFormat();
    // The radio buttons are read only here, which is why RestoreSettings has no currency to put
    // back.
    Global.CurrSym = Byte(std::max(0, rCurrency[0]->GetRadioIndex()));
    Global.CurrExport = Byte(std::max(0, rExport[0]->GetRadioIndex()));
    // The Windows choice takes the symbol from the start formats, because the one in fs may
    // already be a symbol chosen earlier.
    fs.CurrencyString = Global.CurrSym == csWinDef ? WindowsCurrency() : WorldCurrSyms[Global.CurrSym];
    if (Nif) {
        Nif->wInt("user", "CurrSym", Global.CurrSym);
        Nif->wInt("user", "CurrExport", Global.CurrExport);
    }
    // Comes after the formats are rebuilt, so that the data side and the diary below pick up the
    // new ones.
    DmNeighbour().RefreshDateFormats();
    fDiary->ResetDate(fDiary->GetDate());
    fDiary->SetWorkDays(CurrentWorkDays(fDiary));
}

// Undoes what the handlers applied while the dialog was open. The date formats are put back as
// kept values and not worked out again.
void TFPref::RestoreSettings() {
    TFormatSettings& fs = FormatSettings();
    fs.DateSeparator = fOldSeparator;
    fs.ShortDateFormat = fOldShortFormat;
    fs.LongDateFormat = fOldLongFormat;
    Global.WODF = fOldWODF;
    Global.SDateOrder = fOldSDateOrder;
    Global.LDateOrder = fOldLDateOrder;
    Global.ShortDateFmt = fOldShortFmt;
    Global.LongDateFmt = fOldLongFmt;
    Global.DateFormats = fOldDisplayFormats;
    // The week is set up again only when its first day had been changed.
    if (Global.FirstDayOfWeek != fOldFirstDay) {
        Global.FirstDayOfWeek = fOldFirstDay;
        fDiary->ResetDate(fDiary->GetDate());
        fDiary->SetWorkDays(CurrentWorkDays(fDiary));
    }
    fDiary->SetFont(*fOldClmFont);
    fDiary->WLessonsFont(*fOldLsnFont);
    // The colours, line styles and sizes have no kept copies; they are undone by loading the
    // options again, with true where SaveSettings passes false.
    fDiary->AutoOptions(true, false);
    if (fDiary->Header) fDiary->Header->AutoOptions(true, false);
    fDiary->InvalidatePage();
}

// The diary is both the dialog's owner and the object it edits; without one nothing opens. The
// page lets a caller open the dialog at a chosen group of settings.
void EditPreferences(TDiary* diary, int page) {
    if (!diary) return;
    TFPref dialog(diary, diary);
    dialog.Folio1->SetPageNumber(page);
    // A result other than mrOk, including closing the window, counts as Cancel, because the diary
    // has already taken on the changes.
    if (dialog.ShowModal() != mrOk) dialog.RestoreSettings();
}
