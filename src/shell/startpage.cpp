// The start page and About box.

#include "shell/startpage.h"

#include "foundation/fn_help.h"
#include "foundation/fn_install.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/glob.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/threads.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/stdctrls.h"
#include "shell/main_version.h"

// Shows a splash page while the program starts, and the same form as a modal About box.
// ShowStartPage builds the page, fills its labels and stores the tick count in its Tag; for the
// modeless page a nonzero Tag then means that it may not close yet, and zero that it was
// dismissed. RevealAll uncovers the hidden labels group by group, called directly for the modeless
// page and through a posted message for the modal one. CloseStartPage waits out the rest of the
// minimum time and frees the page.
std::function<DWord()> StartPageTicks = [] { return GetTickCount(); };
// Polls with sleeps of 5 ms, so a wait can run slightly over. With handleMessages set, clicks and
// paints are handled between the sleeps, so the page can be dismissed in the middle of a reveal.
std::function<void(DWord, bool)> StartPageWait = [](DWord ms, bool handleMessages) {
    const DWord start = GetTickCount();
    while (TickDifference(start, GetTickCount()) < ms) {
        if (handleMessages) Application->ProcessMessages();
        Sleep(5);
    }
};

namespace {

// Private message that DoShow posts and Dispatch consumes.
constexpr Cardinal kRevealMessage = WM_USER + 0x51;
constexpr TColor kPageDark = 0x00402010;  // deep blue (BGR)
constexpr TColor kPageLight = 0x00A06030; // lighter blue
constexpr TColor kCaptionText = 0x00F0E0D0;
constexpr TColor kValueText = clWhite;

TLabel* AddLabel(TFStartPage* page, const AnsiString& caption, int tag, int left, int top, bool bold = false) {
    auto* l = new TLabel(page);
    l->SetParent(page);
    l->SetTag(tag);
    l->SetCaption(caption);
    l->SetLeft(left);
    l->SetTop(top);
    l->SetAutoSize(true);
    l->SetTransparent(true);
    l->Font()->SetName("Verdana");
    l->Font()->SetHeight(-12);
    // Tags above 10 mark values, the lower ones captions. A caption has its group number g as tag
    // and its value 11 * g, the pairing that RevealGroup relies on.
    l->Font()->SetColor(tag > 10 ? kValueText : kCaptionText);
    if (bold) l->Font()->SetStyle(fsBold);
    // Tag 0 labels, the version and the credits, show from the start; the others stay hidden until
    // RevealGroup reaches their group.
    l->SetVisible(tag == 0);
    // The labels lie over the picture and take its clicks, so each must dismiss the page itself.
    l->OnClick = [page](TObject*) { page->Dismiss(); };
    return l;
}

// The information groups 2 to 4: what the program keeps for a driving school.
struct TInfoGroup {
    const char* caption;
    const char* value;
};
constexpr TInfoGroup kInfoGroups[] = {
    {"Diary", "Lessons, tests and reminders of every instructor, week by week"},
    {"Pupils", "Profiles, progress, invoices and payments in one place"},
    {"Network", "Diaries shared on the school's computers and over the Internet"},
};

} // namespace

TFStartPage::TFStartPage(TComponent* owner, bool modal) : TForm(owner), fModal(modal) {
    SetName("FStartPage");
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    SetPosition(poScreenCenter);
    SetClientWidth(750);
    SetClientHeight(518);
    SetColor(kPageDark);
    // Raises the main form's Tag while a page exists; the destructor lowers it again.
    if (TCustomForm* main = Application->MainForm(); main && main != this) main->SetTag(main->Tag() + 1);

    fPicture = new TPaintBox(this);
    fPicture->SetParent(this);
    fPicture->SetAlign(alClient);
    fPicture->OnPaint = [this](TObject* s) { PaintPicture(s); };
    fPicture->OnClick = [this](TObject*) { Dismiss(); };

    LabVersion = AddLabel(this, "Version: ", 0, 40, 150);

    // Group 1: the installation.
    const int capLeft = 40, valLeft = 180;
    AddLabel(this, "School Name", 1, capLeft, 200);
    // FillLabels looks the value labels up by these names. A name changed only here would leave
    // its label blank without an error.
    AddLabel(this, "", 11, valLeft, 200)->SetName("eSchoolName");
    AddLabel(this, "User", 1, capLeft, 222);
    AddLabel(this, "", 11, valLeft, 222)->SetName("eUser");
    AddLabel(this, "Account Name", 1, capLeft, 244);
    AddLabel(this, "", 11, valLeft, 244)->SetName("eAccount");
    AddLabel(this, "Switchboard", 1, capLeft, 266);
    eSwitchboard = AddLabel(this, "", 11, valLeft, 266);
    eSwitchboard->SetName("eSwitchboard");
    eSwitchboard->Font()->SetStyle(fsUnderline);
    eSwitchboard->SetCursor(crHandPoint);
    // Replaces the handler set by AddLabel, so a click here opens the address and leaves the page
    // up.
    eSwitchboard->OnClick = [this](TObject* s) { eSwitchboardClick(s); };

    // Groups 2 to 4: static information panels.
    int top = 320;
    for (int g = 2; g <= 4; ++g) {
        AddLabel(this, kInfoGroups[g - 2].caption, g, capLeft, top, true);
        // Groups 2, 3 and 4 give their values the tags 22, 33 and 44, on rows 320, 346 and 372.
        AddLabel(this, kInfoGroups[g - 2].value, 11 * g, valLeft, top);
        top += 26;
    }
    // Credits.
    auto* credits = AddLabel(this, "Made for driving instructors and driving schools.", 0, 40, 470);
    credits->Font()->SetColor(kCaptionText);

    BtnExit = new TButton(this);
    BtnExit->SetName("BtnExit");
    BtnExit->SetParent(this);
    BtnExit->SetCaption("Exit");
    // Escape acts as this button, and its modal result ends ShowModal. It stays hidden until
    // RevealAll has finished, and on the modeless page for good.
    BtnExit->SetCancel(true);
    BtnExit->SetModalResult(mrCancel);
    BtnExit->SetBounds(750 - 97 - 24, 518 - 25 - 20, 97, 25);
    BtnExit->SetVisible(false);

    OnCloseQuery = [this](TObject* s, bool& can) { FormCloseQuery(s, can); };
}

TFStartPage::~TFStartPage() {
    // Only the modeless page has this handler set, by ShowStartPage, so a closing About box leaves
    // it alone.
    if (!fModal && Screen) Screen->OnActiveFormChange = nullptr;
    if (TCustomForm* main = Application->MainForm(); main && main != this) main->SetTag(main->Tag() - 1);
}

void TFStartPage::PaintPicture(TObject*) {
    TCanvas* c = fPicture->Canvas();
    const int w = fPicture->Width(), h = fPicture->Height();
    // A vertical blend from the light blue at the top to the deep blue at the bottom.
    for (int y = 0; y < h; y += 2) {
        const int r1 = GetRValue(kPageLight), g1 = GetGValue(kPageLight), b1 = GetBValue(kPageLight);
        const int r2 = GetRValue(kPageDark), g2 = GetGValue(kPageDark), b2 = GetBValue(kPageDark);
        // k runs from 0 at the top to nearly 255 at the bottom. With h = 518, row 258 gives 258 *
        // 255 / 517 = 127, about half way: red goes from 48 towards 16 and is 33 there. The test
        // on h avoids a division by zero for a height of 1.
        const int k = h > 1 ? y * 255 / (h - 1) : 0;
        c->Brush()->SetColor(RGB(Byte(r1 + (r2 - r1) * k / 255), Byte(g1 + (g2 - g1) * k / 255),
                                 Byte(b1 + (b2 - b1) * k / 255)));
        c->FillRect(TRect{0, y, w, y + 2});
    }
    // A road running to the horizon on the right.
    c->Pen()->SetStyle(psClear);
    c->Brush()->SetColor(0x00303030);
    c->Polygon({TPoint{560, h}, TPoint{668, 120}, TPoint{676, 120}, TPoint{750, h}});
    c->Brush()->SetColor(0x0000D0FF);
    for (int i = 0; i < 6; ++i) {
        const int y1 = 140 + i * 64, y2 = y1 + 28;
        // Keeps the dashes on the middle of the road, which drifts 17 pixels left over 398 rows:
        // from 672 at the horizon (y 120) to 655 at y 518. The last dash starts at y1 = 460, so x1
        // = 672 - 340 * 17 / 398 = 658. Changing the page height or the road's corners means
        // changing these numbers too.
        const int x1 = 672 - (y1 - 120) * 17 / 398, x2 = 672 - (y2 - 120) * 17 / 398;
        c->Polygon({TPoint{x1 - 1, y1}, TPoint{x1 + 2, y1}, TPoint{x2 + 3, y2}, TPoint{x2 - 2, y2}});
    }
    c->Pen()->SetStyle(psSolid);
    c->SetTextTransparent(true);
    c->Font()->SetName("Verdana");
    c->Font()->SetStyle(fsBold);
    c->Font()->SetHeight(-56);
    c->Font()->SetColor(clWhite);
    c->TextOut(36, 40, "Tarvelix");
    c->Font()->SetStyle(0);
    c->Font()->SetHeight(-18);
    c->Font()->SetColor(kCaptionText);
    c->TextOut(40, 112, "The diary of the driving school");
}

void TFStartPage::FillLabels() {
    LabVersion->SetCaption("Version: " + ProgramVersion());
    auto set = [this](const char* name, const AnsiString& text) {
        if (auto* l = dynamic_cast<TLabel*>(FindComponent(name))) l->SetCaption(text);
    };
    set("eSchoolName", Installation.SchoolName);
    set("eUser", Installation.FullName());
    set("eAccount", Installation.UserAccount);
    set("eSwitchboard", Installation.SwitchboardHost);
}

void TFStartPage::RevealGroup(int g) {
    if (!GetAPLO(NoStartSound)) PlayResWav(wavSIFI);
    // Components come in the order of creation, so a caption appears, 50 ms pass, and its value
    // follows. The waits add up to 200 ms for the four captions of group 1 and 50 ms for each
    // later group.
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* c = dynamic_cast<TControl*>(Components(i));
        if (!c) continue;
        if (c->Tag() == g) {
            c->SetVisible(true);
            StartPageWait(50, true);
        } else if (c->Tag() == 11 * g) {
            c->SetVisible(true);
        }
    }
}

void TFStartPage::RevealAll() {
    // HelpContext serves as the "already revealed" mark. It is set before the first wait because
    // that wait handles messages, through which a second call could arrive.
    if (HelpContext() != 0) return;
    SetHelpContext(1);
    StartPageWait(200, true);
    RevealGroup(1);
    for (int g = 2; g <= 4; ++g) {
        // At least 200 + 200 + 3 * (400 + 50) = 1750 ms pass in the whole reveal, which leaves
        // little of the 2000 ms minimum for CloseStartPage to wait.
        StartPageWait(400, true);
        RevealGroup(g);
    }
    if (fModal) BtnExit->SetVisible(true);
}

void TFStartPage::DoShow() {
    TForm::DoShow();
    // The modal page reveals inside its own loop; the modeless one once it has painted (ShowStartPage).
    if (fModal) PostMessage(Handle(), kRevealMessage, 0, 0);
}

void TFStartPage::Dispatch(TMessage& m) {
    if (m.Msg == kRevealMessage) {
        RevealAll();
        return;
    }
    TForm::Dispatch(m);
}

void TFStartPage::Dismiss() {
    // The About box ignores clicks on its picture and labels; it ends through its modal result.
    if (fModal) return;
    // Zero lets FormCloseQuery agree and makes CloseStartPage skip its wait. The page is only
    // hidden here, not freed, as RevealAll may still be running on it.
    SetTag(0);
    Hide();
}

void TFStartPage::FormCloseQuery(TObject*, bool& canClose) {
    canClose = fModal || Tag() == 0;
}

void TFStartPage::eSwitchboardClick(TObject*) {
    GotoPage("http://" + eSwitchboard->Caption());
}

TFStartPage* FindStartPage() {
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto* p = dynamic_cast<TFStartPage*>(Screen->Forms(i)); p && p->Name() == "FStartPage") return p;
    return nullptr;
}

void ShowStartPage(bool modal) {
    // The NoStartPage setting suppresses only the modeless page; the About box still opens.
    if (GetAPLO(NoStartPage) && !modal) return;
    Screen->SetCursor(crHourGlass);
    auto* page = new TFStartPage(Application, modal);
    page->FillLabels();
    if (modal) {
        Screen->SetCursor(crDefault);
        page->ShowModal();
        delete page;
        return;
    }
    // A dialog that opens while the page is up (the first diary's, a question) must not lie hidden
    // under it: the page leaves the screen at once.
    Screen->OnActiveFormChange = [](TObject*) {
        TCustomForm* active = Screen->ActiveForm();
        if (!active || !(active->FormState() & fsModal)) return;
        // Looks the page up on each change instead of capturing its pointer, so the handler holds
        // nothing that could outlive the page.
        if (TFStartPage* p = FindStartPage(); p && active != p) p->Dismiss();
    };
    page->Show();
    // Paints the page now, so that the picture is on the screen before the time is taken and the
    // reveal begins.
    page->Repaint();
    // The tick count is kept as an int and may come out negative; CloseStartPage casts it back to
    // DWord, which restores the same bits.
    page->SetTag(int(StartPageTicks()));
    page->RevealAll();
}

void CloseStartPage() {
    if (TFStartPage* page = FindStartPage()) {
        for (; page->Tag() != 0;) {
            // If 1750 ms have gone, the wait is 250 ms. The loop measures again afterwards, so a
            // wait that returns early just leads to another round.
            const DWord gone = TickDifference(DWord(page->Tag()), StartPageTicks());
            if (gone >= 2000) break;
            StartPageWait(2000 - gone, false);
        }
        page->SetTag(0);
        delete page;
    }
    // Runs even when no page was found, and ends the hourglass that ShowStartPage left on for the
    // modeless page.
    Screen->SetCursor(crDefault);
}
