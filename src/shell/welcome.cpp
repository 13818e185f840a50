// The welcome page.

#include "shell/welcome.h"

#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "foundation/cc.h"
#include "foundation/fn_help.h"
#include "foundation/fn_system.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "shell/dlg_parts.h"
#include "shell/main_logo.h"
#include "shell/money_seam.h"

namespace {

// Builds a modal dialog of first steps, in which each row pairs a link on the left with a
// paragraph on the right. The constructor lays the rows out from a running top position and ties
// each link to a help topic, a web page or the default rates editor. ShowWelcomePage creates the
// dialog, runs it and destroys it; its modal result is not used.
constexpr int kLinkLeft = 12;
constexpr int kLinkWidth = 150;
constexpr int kTextLeft = 172;
// The link column ends at 12 + 150 = 162, so the text starts 10 pixels to its right and reaches to
// 602.
constexpr int kTextWidth = 430;

// A link on the left of a paragraph; "|" in its caption breaks the line.
TfcLink* ParagraphLink(TFWelcome* page, const char* name, const AnsiString& caption, int top) {
    auto* l = new TfcLink(page);
    // An empty name leaves the link unnamed. A name given here must be unique within the page, as
    // VCL refuses a second component of the same name under one owner.
    if (*name) l->SetName(name);
    l->SetParent(page);
    l->aCaption()->SetMultiLine(true);
    // "Reset|Account Password" becomes two lines, which is why the caption is made multi-line and
    // the link 32 high.
    l->SetCaption(StringReplace(caption, "|", "\r", rfReplaceAll));
    l->SetBounds(kLinkLeft, top, kLinkWidth, 32);
    return l;
}

TfcParagraph* ParagraphText(TFWelcome* page, const AnsiString& text, int top, int height) {
    auto* p = new TfcParagraph(page);
    p->SetParent(page);
    // No frame edges, no background and no top margin: the paragraph reads as plain text on the
    // page and starts level with its link, which gets the same top.
    p->aFrame()->SetSides(0);
    p->aFrame()->SetNoBkground(true);
    p->aMargin()->SetMarginTop(0);
    p->Lines()->Add(text);
    p->SetBounds(kTextLeft, top, kTextWidth, height);
    return p;
}

} // namespace

TFWelcome::TFWelcome(TComponent* owner) : TFBaseNoPrint(owner, 2) {
    SetName("FWelcome");
    SetCaption("Welcome");
    Head1->SetCaption("Welcome to Tarvelix 2010");
    SetHelpTopic("Q_0011-QuickStart.htm");
    HelpTopic->SetCaption("Help on Welcome");
    // Must come before BtnOK is placed, because its position is worked out from ClientHeight.
    SetClientHeight(430);

    // Rows are 62 apart and start at 48, 110, 172 and 234. A new row has to move top on by its own
    // height, and the client height must still leave room for the button.
    int top = 48;
    ParagraphLink(this, "lAccount", "Account details", top)->OnClick = [this](TObject* s) { web_LoginClick(s); };
    ParagraphText(this,
                  "Thank you for choosing Tarvelix. The details of your account are kept on the customer pages "
                  "of our web site, where you log in with your account name and password.",
                  top, 44);
    top += 62;
    ParagraphLink(this, "lComm", "Tarvelix|communication", top)->OnClick = [](TObject*) {
        GotoHelp(GetTopicAddr("Q_8099-Internet_Connection.htm"));
    };
    ParagraphText(this,
                  "Some antivirus programs block the Internet connections of the diary. If yours has put "
                  "Tarvelix in quarantine, release it there and allow it to connect.",
                  top, 44);
    top += 62;
    ParagraphLink(this, "lPassword", "Reset|Account Password", top)->OnClick = [this](TObject* s) {
        web_LoginClick(s);
    };
    ParagraphText(this, "You can change the password of your account on your user page of the customer pages.",
                  top, 44);
    top += 62;
    ParagraphLink(this, "lMua", "Reset Multi User|Access Password", top)->OnClick = [this](TObject* s) {
        web_LoginClick(s);
    };
    ParagraphText(this,
                  "More users can be created in the program, each with a password and access rights. The master "
                  "password of the multi-user access is reset on the customer pages.",
                  top, 44);
    // Sits at 234 + 46 = 280, just below the 44 high paragraph that ends at 278. This extra line
    // is why the next step is 78 instead of 62, which puts the last row at 312.
    auto* more = MakeCaptioned<TfcLink>(this, "lLearnMore", "Learn more...", kTextLeft + 16, top + 46);
    more->OnClick = [](TObject*) { GotoHelp(GetTopicAddr("Q_6100-Passwords.htm")); };
    top += 78;
    bDefaults = ParagraphLink(this, "bDefaults", "Click here to|set default rates", top);
    bDefaults->OnClick = [this](TObject* s) { bDefaultsClick(s); };
    ParagraphText(this,
                  "Please set your default lesson durations, discounts and rates before you book. This page "
                  "opens again from the Help menu item \"Welcome Page\".",
                  top, 44);

    // The product's picture and home page in the side panel.
    auto* logo = new TImage(this);
    logo->SetName("HomeLogo");
    logo->SetParent(InternalLinks);
    logo->SetBounds(8, 170, 36, 36);
    // The bitmap is only needed until Assign has passed its content to the image; the unique_ptr
    // frees it when the constructor ends.
    std::unique_ptr<TBitmap> picture = MakeBuiltInLogo();
    logo->Picture()->Bitmap()->Assign(*picture);
    logo->SetCursor(crHandPoint);
    logo->OnClick = [this](TObject* s) { web_HomePageClick(s); };
    MakeCaptioned<TfcLink>(InternalLinks, "lHome", "Tarvelix home page", 8, 212)->OnClick = [this](TObject* s) {
        web_HomePageClick(s);
    };

    BtnOK = new TfcButton(this);
    BtnOK->SetName("BtnOK");
    BtnOK->SetParent(this);
    BtnOK->SetCaption("&OK");
    BtnOK->SetCancel(true);
    // OK and Escape both close the dialog with mrCancel. Nothing has to be saved, so there is no
    // separate accepting result.
    BtnOK->SetModalResult(mrCancel);
    // The top is 430 - 41 = 389, which leaves 8 pixels below the 33 high button. On the right,
    // kLinkWidth + 8 pixels stay free.
    BtnOK->SetBounds(ClientWidth() - kLinkWidth - 8 - 97, ClientHeight() - 41, 97, 33);
    OnShow = [this](TObject* s) { FormShow(s); };
}

void TFWelcome::FormShow(TObject*) {
    // The owner decides about the sound: a page owned by Application plays it, one opened with
    // another owner stays silent.
    if (Owner() == Application) PlayResWav(wavDONE);
}

void TFWelcome::bDefaultsClick(TObject*) {
    MoneyNeighbour().EditDefaultRates(0);
}

void ShowWelcomePage(TComponent* owner) {
    // The page lives on the stack, so it is destroyed on return and leaves its owner's component
    // list then. The owner must not delete it while ShowModal runs.
    TFWelcome page(owner);
    page.ShowModal();
}
