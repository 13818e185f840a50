// The series booking panel.

#include "diary/seriesbooking.h"

#include "diary/diary.h"
#include "face/fcctrl_containers.h"
#include "face/fcctrl_labels.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_help.h"
#include "platform/rtl/format.h"
#include "platform/vcl/forms.h"

namespace {

constexpr const char* kHelpPage = "Q_2000-Insert_New_Lesson.htm";

// The tag holds the number of the page the control belongs to, 0 for Lessons and 1 for DNB, in the
// order in which the constructor adds the page names.
TfcParagraph* Note(TFSeriesBooking* form, TLeafs* pages, int page, const char* name, const char* text) {
    auto* note = new TfcParagraph(form);
    note->SetName(name);
    note->SetParent(pages);
    note->SetTag(page);
    note->SetBounds(12, 8, 292, 48);
    TStringList lines;
    lines.Add(text);
    note->SetLines(lines);
    return note;
}

TfcLabel* Label(TFSeriesBooking* form, TLeafs* pages, int page, const char* name, const char* caption, int top) {
    auto* label = new TfcLabel(form);
    label->SetName(name);
    label->SetParent(pages);
    label->SetTag(page);
    label->SetBounds(12, top, 292, 18);
    label->SetCaption(caption);
    return label;
}

// A link belongs to neither page, hence the tag -1. The caption is set with automatic sizing on
// before the bounds, because the width and height passed there are those the link has taken from
// its text.
TfcLink* Link(TFSeriesBooking* form, TLeafs* pages, const char* name, const char* caption, int left) {
    auto* link = new TfcLink(form);
    link->SetName(name);
    link->SetParent(pages);
    link->SetTag(-1);
    link->SetAutoSize(true);
    link->SetCaption(caption);
    link->SetBounds(left, 96, link->Width(), link->Height());
    return link;
}

} // namespace

TFSeriesBooking::TFSeriesBooking(TComponent* owner) : TFBaseWinCpp(owner, BsWin_ONE) {
    SetName("FSeriesBooking");
    SetCaption("One Click Bookings");
    SetBorderStyle(bsToolWindow);
    SetColor(TColor(0x00E3EAE9));
    SetClientWidth(316);
    // The notes take three lines of the default font.
    SetClientHeight(119);
    Leafs = new TLeafs(this);
    Leafs->SetName("Leafs");
    Leafs->SetParent(this);
    Leafs->SetAlign(alClient);
    Leafs->SetAllowPagesPopup(false);
    TStringList pages;
    pages.Add("Lessons");
    pages.Add("DNB");
    Leafs->SetPageNames(pages);
    NoteLessons = Note(this, Leafs, 0, "NoteLessons",
                       "Double click on any available time slot in the diary. Hold Control Key to book 2 hour lesson");
    LabBookings = Label(this, Leafs, 0, "LabBookings", "Bookings for: %s", 58);
    LabHours = Label(this, Leafs, 0, "LabHours", "Number of hours booked:  %s", 76);
    NoteDNB = Note(this, Leafs, 1, "NoteDNB",
                   "Double click to any available time slot on the diary. Hold Control Key to block entire day");
    LabDNB = Label(this, Leafs, 1, "LabDNB", "DNB", 62);
    LinkExit = Link(this, Leafs, "LinkExit", "Exit", 12);
    LinkHelp = Link(this, Leafs, "LinkHelp", "Help", 60);
    LinkExit->OnClick = [this](TObject*) { Close(); };
    LinkHelp->OnClick = [](TObject*) { GotoTopicHelp(kHelpPage); };
    SetHelpTopic(kHelpPage);
    // The captions still hold their %s here and are kept as formats. This must come before the
    // first ShowHours, which overwrites the label; a format taken afterwards would have no place
    // left for the number.
    fBookingsFormat = LabBookings->Caption();
    fHoursFormat = LabHours->Caption();
    Leafs->SetPageNumber(0);
    Leafs->DoControlOnPage();
    ShowHours();
}

// Covers a panel that is freed without having been closed. After a normal close this is a second
// call to EndSeries.
TFSeriesBooking::~TFSeriesBooking() {
    EndSeries();
}

void TFSeriesBooking::DoClose(TCloseAction& action) {
    // The base class may change the action, so it runs first; caNone means the close was refused
    // and the series goes on.
    TFBaseWinCpp::DoClose(action);
    // The panel closes now (it is freed later, once control is back in the event loop): series booking ends
    // with it.
    if (action != caNone) EndSeries();
}

void TFSeriesBooking::EndSeries() {
    // Closing the panel ends series booking in the diary that owns it.
    TComponent* owner = Owner();
    // An owner that is itself being destroyed is passed over: its diary part may already be gone,
    // and no call may reach it. An owner of another kind is ignored.
    if (owner && !owner->ComponentState().Contains(csDestroying))
        if (auto* diary = dynamic_cast<TDiarySeriesBook*>(owner)) diary->CancelSeriesBooking();
}

void TFSeriesBooking::AlignToScreen() {
    SetBounds(Screen->Width() - Width(), 0, Width(), Height());
}

void TFSeriesBooking::ShowHours() {
    LabHours->SetCaption(Format(fHoursFormat, {MinutesToHours(fMinutes)}));
}

void TFSeriesBooking::Dispatch(TMessage& message) {
    if (message.Msg != UM_DIARYDRAG) {
        TFBaseWinCpp::Dispatch(message);
        return;
    }
    if (message.WParam == 10) {
        const AnsiString text = message.LParam ? AnsiString(reinterpret_cast<const char*>(message.LParam)) : "";
        // The text splits at the first character 1: "12", character 1, "Smith" gives the key "12"
        // and the name "Smith". Without that character the whole text is the key and the name is
        // empty. A zero lParam gives an empty key and so closes the panel.
        const std::size_t one = text.find('\x01');
        const AnsiString key = text.substr(0, one);
        const AnsiString name = one == AnsiString::npos ? AnsiString() : text.substr(one + 1);
        if (key.empty()) {
            Close();
            return;
        }
        // The key "D" turns to the do-not-book page and leaves the booking caption as it was.
        if (key == "D") {
            Leafs->SetPageNumber(1);
            return;
        }
        Leafs->SetPageNumber(0);
        LabBookings->SetCaption(Format(fBookingsFormat, {name}));
        ShowHours();
        return;
    }
    // Minutes count only while the Lessons page is shown. The sum is not reset when the series
    // switches to another name, so 60 for one and 120 for the next show as 180 minutes.
    if (message.WParam == 11 && Leafs->PageNumber() == 0) {
        fMinutes += int(message.LParam);
        ShowHours();
    }
}

AnsiString CreateSeriesBookingForm(TComponent* owner) {
    // The owner frees the panel; the caller gets just the name to find it by.
    auto* panel = new TFSeriesBooking(owner);
    return panel->Name();
}
