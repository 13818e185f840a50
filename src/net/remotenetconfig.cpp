/*
 * Shows the remote network settings on a four-page dialog and stores them when OK is accepted. The
 * constructor copies the current values from Switchboard, Inet and the INOP and APLO options into
 * the controls. OkClick does the reverse: it checks the account and the numbers first, then sets
 * all the values and saves the four groups, so a refused OK changes none of these settings.
 * EditRemoteNetConfig is the way in and turns away users who are not administrators.
 */
#include "net/remotenetconfig.h"

#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "foundation/fn_settings.h"
#include "net/connectlan.h"
#include "net/dm_wan.h"
#include "net/net_pochta.h"
#include "platform/rtl/format.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/cc_users.h"
#include "shell/dlg_input.h"
#include "shell/dlg_msgbox.h"
#include "shell/dlg_opendb.h"
#include "shell/dlg_parts.h"

namespace {

// The link targets serve as the answers of the message: OkClick compares the result with "#Set",
// so the two texts must stay the same.
const char* const kAccountRequired =
    "<H1>Diary switchboard account required</H1>Data transmission options can be selected only if diary "
    "switchboard account is enabled<p><ul><li><a href=\"#Set\">Set diary switchboard account</a></li><li><a "
    "href=\"#Abort\">Cancel</a></li></ul>";

// The page belongs to the owner of the page control, here the dialog, and joins the control
// through SetPageControl.
TTabSheet* AddPage(TPageControl* pages, const char* name, const AnsiString& caption) {
    auto* page = new TTabSheet(pages->Owner());
    page->SetName(name);
    page->SetPageControl(pages);
    page->SetCaption(caption);
    return page;
}

TfcCheck* AddCheck(TComponent* owner, TWinControl* page, const char* name, const AnsiString& caption, int top,
                   bool on) {
    auto* check = new TfcCheck(owner);
    check->SetName(name);
    check->SetParent(page);
    check->SetCaption(caption);
    check->SetBounds(16, top, 420, 20);
    check->SetSelected(on);
    return check;
}

// The index is the position of the chosen item, and the callers store that position as the
// setting. Inserting or reordering items would therefore change what saved values mean.
TRadioGroup* AddRadios(TComponent* owner, TWinControl* page, const char* name, const AnsiString& caption,
                       std::initializer_list<const char*> items, int index, int height) {
    auto* group = new TRadioGroup(owner);
    group->SetName(name);
    group->SetParent(page);
    group->SetCaption(caption);
    group->SetBounds(12, 10, 300, height);
    for (const char* item : items) group->Items()->Add(item);
    group->SetItemIndex(index);
    return group;
}

// Gives null when the WAN module or its POCHTA is absent. Otherwise the pointer is to the account
// in use, not a copy, so edits made through it act on that account.
TConnectionIOMA* SwitchboardAccount() {
    return WAN && WAN->POCHTA ? &WAN->POCHTA->Connection() : nullptr;
}

} // namespace

TFRemoteNetConfig::TFRemoteNetConfig(TComponent* owner)
    : TFDlgBasePas1(owner, "Q_8005-Network_Settings.htm|Remote Network Configuration", "Remote Network Configuration") {
    SetName("FRemoteNetConfig");
    Head1->SetCaption("Diary switchboard service and remote network configuration");
    SetClientWidth(520);
    SetClientHeight(360);
    Pages = new TPageControl(this);
    Pages->SetName("Pages");
    Pages->SetParent(this);
    Pages->SetBounds(8, 40, 504, 274);

    TTabSheet* transmission = AddPage(Pages, "PageTransmission", "Data transmission");
    // Mode is the item's position, from 0 for "None" to 3 for live data. The text of Mode 2 runs
    // on to the right of the group, which ends at 312, into the minutes box at 320 and its label
    // at 406.
    rgMode = AddRadios(this, transmission, "rgMode", "Data transmission mode",
                       {"None", "Mode 1 - Track diary changes", "Mode 2 - Auto scan updates every",
                        "Mode 3 - Live data over Internet"},
                       Switchboard.Mode, 130);
    eScanMin = MakeNumberEdit(this, transmission, "eScanMin", 320, 84, 1, 1440, Switchboard.Min,
                              "Auto scan interval");
    MakeCaptioned<TfcLabel>(transmission, "", "minutes", 406, 87);
    cbBlockFranchise = AddCheck(this, transmission, "cbBlockFranchise",
                                "Do not transfer Franchise and Expences tables", 156, GetINOP(BlockFranchiseExpences));

    TTabSheet* incoming = AddPage(Pages, "PageIncoming", "Incoming data");
    cbCompareVersions = AddCheck(this, incoming, "cbCompareVersions", "Compare record versions", 14,
                                 GetINOP(CompareRecVER));
    cbNoDelete = AddCheck(this, incoming, "cbNoDelete", "Do not delete records", 40, GetINOP(RecProtectionNoDelete));
    cbNoAlter = AddCheck(this, incoming, "cbNoAlter", "Do not alter records", 66, GetINOP(RecProtectionNoAlter));
    MakeCaptioned<TfcLabel>(incoming, "", "Processed:", 16, 97);
    eProcessed = new TComboBox(this);
    eProcessed->SetName("eProcessed");
    eProcessed->SetParent(incoming);
    eProcessed->SetStyle(csDropDownList);
    eProcessed->SetBounds(100, 94, 250, 22);
    eProcessed->Items()->Add("Place updates in processed box");
    eProcessed->Items()->Add("Delete processed updates");
    // The member of the same name hides the option, so the option needs the "::". Switched on it
    // means the second item, deleting processed updates.
    eProcessed->SetItemIndex(GetINOP(::eProcessed) ? 1 : 0);
    cbTransferImages = AddCheck(this, incoming, "cbTransferImages", "Transfer Images", 128, GetINOP(TransferPic));
    // This is the one check box here kept among the APLO options; the others are INOP options.
    // OkClick therefore saves both groups.
    cbShowChanges = AddCheck(this, incoming, "cbShowChanges", "Show diary changes after update", 154,
                             GetAPLO(ShowDiaryChanges));

    TTabSheet* inbox = AddPage(Pages, "PageInboxStyle", "Inbox Style");
    rgInboxStyle = AddRadios(this, inbox, "rgInboxStyle", "Name incoming updates by",
                             {"Switchboard account name", "Computer Name", "Windows User Name", "Database User Name"},
                             Switchboard.InboxStyle, 130);

    TTabSheet* advanced = AddPage(Pages, "PageAdvanced", "Advanced");
    cbCheckTelephone = AddCheck(this, advanced, "cbCheckTelephone", "Check Telephone Connection", 14,
                                GetINOP(CheckTeleConnection));
    cbOnStartCheck = AddCheck(this, advanced, "cbOnStartCheck", "On diary start check updates", 40,
                              GetINOP(OnStartInbox));
    cbOnExitSend = AddCheck(this, advanced, "cbOnExitSend", "On diary exit send updates", 66, GetINOP(OnExitOutbox));
    MakeCaptioned<TfcLabel>(advanced, "", "Internet connection timeout:", 16, 103);
    // The limits are in milliseconds: 1000 is one second and 600000 is ten minutes.
    eInetWaitTime = MakeNumberEdit(this, advanced, "eInetWaitTime", 200, 100, 1000, 600000, Inet.InetWaitTime,
                                   "Internet connection timeout");
    MakeCaptioned<TfcLabel>(advanced, "", "milliseconds", 286, 103);
    MakeCaptioned<TfcLabel>(advanced, "", "HTTP packet size:", 16, 133);
    ePacketSize = MakeNumberEdit(this, advanced, "ePacketSize", 200, 130, 500, 65535, Inet.PacketSizeHTTP,
                                 "HTTP packet size");
    MakeCaptioned<TfcLabel>(advanced, "", "bytes", 286, 133);
    MakeCaptioned<TfcLabel>(advanced, "", "Packet gap:", 16, 163);
    ePacketGap = MakeNumberEdit(this, advanced, "ePacketGap", 200, 160, 1, 60000, Inet.PacketGap, "Packet gap");
    MakeCaptioned<TfcLabel>(advanced, "", "milliseconds", 286, 163);

    // With mrNone the button does not close the dialog by itself; only a true answer from OkClick
    // does.
    BtnOK->SetModalResult(mrNone);
    BtnOK->OnClick = [this](TObject*) {
        if (OkClick()) SetModalResult(mrOk);
    };
    PlaceButtons();
    Pages->SetActivePageIndex(0);
}

bool TFRemoteNetConfig::OkClick() {
    TConnectionIOMA* account = SwitchboardAccount();
    // Any mode but "None" needs an enabled switchboard account. Position 0, or -1 for no choice,
    // passes without one.
    if (rgMode->ItemIndex() > 0 && !(account && account->Enabled)) {
        // Without an account object the message is still shown, but there is nothing to edit. Even
        // after the account has been set up the method returns false, so the user presses OK again
        // and Enabled is checked anew.
        if (ShowHtmlMessage(kAccountRequired, 500, 360) == "#Set" && account)
            EditConnection(*account, true, 0,
                           [](TConnectionIOMA& a) { return WAN && WAN->OnTestAccount(a); });
        return false;
    }
    // All four numbers are read into locals before any setting is touched, so a bad packet gap
    // cannot leave a new scan interval behind. Reading stops at the first box that fails.
    Currency scan, wait, size, gap;
    if (!eScanMin->GetValue(scan) || !eInetWaitTime->GetValue(wait) || !ePacketSize->GetValue(size) ||
        !ePacketGap->GetValue(gap))
        return false;
    // Drops any fraction rather than rounding: 15.75 becomes 15.
    auto whole = [](const Currency& c) { return static_cast<int>(c.Trunc()); };
    // ItemIndex is -1 when nothing is selected. Without the lower bound of 0 the cast to Byte
    // would store 255.
    Switchboard.Mode = Byte(std::max(0, rgMode->ItemIndex()));
    Switchboard.InboxStyle = Byte(std::max(0, rgInboxStyle->ItemIndex()));
    SetINOP(BlockFranchiseExpences, cbBlockFranchise->Selected());
    SetINOP(CompareRecVER, cbCompareVersions->Selected());
    SetINOP(RecProtectionNoDelete, cbNoDelete->Selected());
    SetINOP(RecProtectionNoAlter, cbNoAlter->Selected());
    SetINOP(::eProcessed, eProcessed->ItemIndex() == 1);
    SetINOP(TransferPic, cbTransferImages->Selected());
    SetAPLO(ShowDiaryChanges, cbShowChanges->Selected());
    SetINOP(CheckTeleConnection, cbCheckTelephone->Selected());
    SetINOP(OnStartInbox, cbOnStartCheck->Selected());
    SetINOP(OnExitOutbox, cbOnExitSend->Selected());
    // Word holds at most 65535, which the box's limit of 1440 respects, as does the 60000 of the
    // packet gap. A higher limit could wrap in the cast: 65536 would become 0.
    Switchboard.Min = Word(whole(scan));
    Inet.InetWaitTime = whole(wait);
    Inet.PacketSizeHTTP = whole(size);
    Inet.PacketGap = Word(whole(gap));
    // Saving comes after all the assignments, so each group is written with its new values
    // complete.
    SaveSwitchboard();
    SaveInet();
    SaveAPLO();
    SaveINOP();
    return true;
}

// The administrator check is made only when DbUsers exists. False means either that the user was
// turned away or that the dialog was left without OK; the caller cannot tell which.
bool EditRemoteNetConfig() {
    if (DbUsers && !DbUsers->rIsAdmin()) return false;
    TFRemoteNetConfig dialog(Application);
    return dialog.ShowModal() == mrOk;
}
