/*
 * Runs the window for messages on the local network: a list of computers, a log and an entry line.
 * ShowLocalNet is the way in: it reuses the window if there is one, otherwise creates it and calls
 * Open once, which fills the list and picks a row. Sending and querying go through LAN, which is
 * tested before each use because it may be null.
 */
#include "net/localnet.h"

#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "face/fcmemo.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/fn_windows.h"
#include "net/dm_lan.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"

namespace {

// Serves both as the form's name and as the key FindLocalNet searches for, which is how a second
// window is avoided.
constexpr const char* kFormName = "FLocalNet";

// Creation and lookup both use this owner, because FindComponent sees only components of the owner
// it is asked on.
TComponent* WindowOwner() {
    if (Application && Application->MainForm()) return Application->MainForm();
    return Application;
}

TfcLink* AddLink(TFLocalNet* form, const char* name, const AnsiString& caption, int left, int top) {
    auto* link = MakeCaptioned<TfcLink>(form, name, caption, left, top);
    link->SetAnchors(akLeft | akBottom);
    return link;
}

} // namespace

TFLocalNet::TFLocalNet(TComponent* owner) : TFBaseWinCpp(owner, BsWin_ONE) {
    SetName(kFormName);
    SetCaption("Local Area Network");
    SetClientWidth(560);
    SetClientHeight(300);
    Constraints().MinWidth = 497;
    Constraints().MinHeight = 260;
    SetHelpTopic("Q_8710-Network_Messages.htm");

    LabWho = MakeCaptioned<TfcLabel>(this, "LabWho", "Who is logged on local network", 8, 8);
    // The controls are owned by the form, which frees them, so the raw pointers need no delete.
    LB = new TfcListBox(this);
    LB->SetName("LB");
    LB->SetParent(this);
    LB->SetBounds(8, 28, 200, 196);
    LB->SetAnchors(akLeft | akTop | akBottom);
    // Computer names up to 15 characters in the first column, the user in the second.
    LB->SplitColumns()->SetSplitWidth(118);
    M = new TfcMemo(this);
    M->SetName("M");
    M->SetParent(this);
    M->SetBounds(216, 28, 336, 196);
    M->SetAnchors(akLeft | akTop | akRight | akBottom);
    M->SetScrollBars(ssVertical);
    M->SetReadOnly(true);
    eSendMsg = new TEditBox(this);
    eSendMsg->SetName("eSendMsg");
    eSendMsg->SetParent(this);
    eSendMsg->SetBounds(8, 232, 544, 22);
    eSendMsg->SetAnchors(akLeft | akRight | akBottom);
    eSendMsg->OnKeyDown = [this](TObject* s, Word& key, TShiftState shift) { eSendMsgKeyDown(s, key, shift); };

    bSendMessage = AddLink(this, "bSendMessage", "&Send this message to the selected computer", 8, 264);
    bSendMessage->OnClick = [this](TObject* s) { bSendMessageClick(s); };
    bBroadcastAll = AddLink(this, "bBroadcastAll", "&Broadcast this message", 8, 282);
    bBroadcastAll->OnClick = [this](TObject* s) { bBroadcastAllClick(s); };
    RefreshList = AddLink(this, "RefreshList", "&Refresh", 330, 264);
    RefreshList->OnClick = [this](TObject* s) { RefreshListClick(s); };
    HelpTopic = AddLink(this, "HelpTopic", "&Help", 420, 264);
    HelpTopic->SetHelpKeyword(HelpKeyword());
    HelpTopic->OnClick = [this](TObject* s) { web_HelpTopicClick(s); };
    bExit = AddLink(this, "bExit", "E&xit", 500, 264);
    bExit->OnClick = [this](TObject* s) { bExitClick(s); };
    // Set again once the controls are in place: growing from 300 to 304 moves the bottom-anchored
    // ones down by 4 and stretches the list and the log by 4.
    SetClientHeight(304);
    SetActiveControl(eSendMsg);
}

void TFLocalNet::AlignToScreen() {
    AlignFormToScreen(d2LeftIN, d2BottomIN, this, 0);
}

void TFLocalNet::RefreshComputers() {
    LB->Items()->Clear();
    // This computer goes in before the query, so it takes row 0 and the list is not left empty
    // even without LAN. Rows read "<PC1>=Anna".
    LB->Items()->Add(Format("<%s>=%s", {ThisHost, TLAN::GetMessageUserName()}));
    if (LAN) LAN->QueryOnline();
}

void TFLocalNet::AddComputerLine(const AnsiString& line) {
    // Repeated answers are dropped by comparing the whole line, so one computer with two different
    // users gets two rows.
    if (LB->Items()->IndexOf(line) < 0) LB->Items()->Add(line);
}

void TFLocalNet::AddMessage(const AnsiString& text) {
    M->Lines()->Add(text);
}

void TFLocalNet::Open() {
    RefreshComputers();
    // Pending messages and the LAN queue are worked off before a row is chosen, so that computers
    // which have already answered are counted.
    Application->ProcessMessages();
    if (LAN) LAN->DrainLanQueue();
    // Passes over this computer's own row when there is another: with 3 rows, row 1 is selected;
    // with 1 row, row 0.
    LB->SetItemIndex(LB->Items()->Count() == 1 ? 0 : 1);
}

void TFLocalNet::RefreshListClick(TObject*) {
    RefreshComputers();
}

void TFLocalNet::bSendMessageClick(TObject* sender) {
    const int index = LB->ItemIndex();
    // With no row selected the text goes to everyone instead.
    if (LB->Items()->Count() == 0 || index < 0) {
        bBroadcastAllClick(sender);
        return;
    }
    // Takes the part before "=", brackets included: "<PC1>=Anna" gives "<PC1>".
    const AnsiString computer = GetBefore(LB->Items()->Strings(index), "=");
    const AnsiString message = Trim(eSendMsg->Text());
    if (message.empty()) return;
    // The sent text is logged here; the broadcast path adds no line of its own.
    AddMessage(TLAN::FormatSaysText(message));
    if (LAN) LAN->SendMessageTo(computer, message);
    eSendMsg->SetText("");
}

void TFLocalNet::bBroadcastAllClick(TObject*) {
    const AnsiString message = Trim(eSendMsg->Text());
    if (message.empty()) return;
    if (LAN) LAN->BroadcastMessage(message);
    eSendMsg->SetText("");
}

void TFLocalNet::eSendMsgKeyDown(TObject* sender, Word& key, TShiftState) {
    if (key != VK_RETURN) return;
    // Zero marks the key as handled, so Enter gets no further processing. It then acts as the send
    // link does, with the same fallback to a broadcast.
    key = 0;
    bSendMessageClick(sender);
}

void TFLocalNet::bExitClick(TObject*) {
    Close();
}

TFLocalNet* FindLocalNet() {
    TComponent* owner = WindowOwner();
    return owner ? dynamic_cast<TFLocalNet*>(owner->FindComponent(kFormName)) : nullptr;
}

void ShowLocalNet(const AnsiString& message) {
    TFLocalNet* window = FindLocalNet();
    if (!window) {
        window = new TFLocalNet(WindowOwner());
        // Done only for a new window, so a later message leaves the list and its selection alone.
        window->Open();
    }
    // An empty message just brings up the window, with no log line and no sound.
    if (!message.empty()) {
        window->AddMessage(message);
        PlayResWav(wavRECV);
    }
    window->Show();
}
