/*
 * Builds and runs a modal dialog that connects the session to a database server and opens one of
 * its diaries. Data moves from the network scan into SVRs as "name=address" lines, from the chosen
 * line into eHost and eIP, from those boxes into SESN, and from the session's database names into
 * DBs. Whether a server is connected is held by the global session, not by the dialog, so
 * ShowState and the opening of the dialog ask SESN. LogonToServer keeps a TRememberDiary around
 * the dialog and restores from it unless the dialog ends with mrOk.
 */
#include "net/openserver.h"

#include <algorithm>

#include "data/dm_data.h"
#include "data/dm_session.h"
#include "engine/access/vantor_session.h"
#include "face/face_theme.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_containers.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "net/ned.h"
#include "net/net.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "shell/dlg_status.h"

namespace {

constexpr int kTop = 41;
// The page numbers follow the order in which the constructor adds "main" and "search", and each
// control's Tag holds the number of its page. Reordering the pages means changing these too.
constexpr int kPageMain = 0;
constexpr int kPageSearch = 1;

// The parent decides where the control is shown. The owner, as usual in the VCL, frees it, so
// callers keep the returned pointer without deleting it.
template <class T>
T* Place(TWinControl* parent, TComponent* owner, const char* name, int left, int top, int width, int height) {
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}

TfcButton* MakeButton(TWinControl* parent, TComponent* owner, const char* name, const AnsiString& caption, int left,
                      int top, int width = 100) {
    auto* button = Place<TfcButton>(parent, owner, name, left, top, width, 25);
    button->SetCaption(caption);
    return button;
}

// After a message that asks for a choice or a value, the focus goes to the box that takes it, not the
// button that was pressed.
void FocusBox(TWinControl* box) {
    // In the VCL, focusing a hidden or disabled control raises an error, so a box that cannot take
    // the focus is passed over.
    if (box && box->CanFocus()) box->SetFocus();
}

// Line feeds become CR LF for the status window.
AnsiString ForStatus(const AnsiString& text) {
    // Existing CR LF pairs are first cut to LF, or the second step would double their CR.
    // "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    return StringReplace(StringReplace(text, "\r\n", "\n", rfReplaceAll), "\n", "\r\n", rfReplaceAll);
}

} // namespace

// The remembered diary is borrowed and must outlive the dialog. It may be null, and then
// ConnectClick closes no diary before it connects.
TFOpenServer::TFOpenServer(TComponent* owner, TRememberDiary* remembered)
    : TFBaseNoPrint(owner, BsWin_MODAL), fRemembered(remembered) {
    SetName("FOpenServer");
    SetCaption("Logon to Server");
    SetHelpTopic("S_1000-Logon_to_Server.htm");
    SetClientWidth(830);
    SetClientHeight(340);
    // The help pages' captions are long.
    InternalLinks->SetWidth(212);
    HelpTopic->SetCaption("Help");
    Head1->SetCaption("Logon to Server  -  Disconnected");
    NetComputers1 = new TNetComputers(this);
    NetComputers1->SetName("NetComputers1");
    // The scan has finished when this returns, and its names replace whatever the list held.
    // OnError is set anew for each scan, so errors go to the caller of that scan.
    ScanComputers = [this](TStrings& computers, const std::function<void(const AnsiString&)>& onError) {
        NetComputers1->OnError = [onError](TObject*, const AnsiString& text) { onError(text); };
        NetComputers1->Scan();
        computers.Clear();
        for (Integer i = 0; i < NetComputers1->Computers.Count(); ++i) computers.Add(NetComputers1->Computers[i]);
    };

    // The two pages: the log-on fields, and the computers found.
    Leafs1 = Place<TLeafs>(this, this, "Leafs1", 8, kTop, 300, 291);
    TStringList pages;
    pages.Add("main");
    pages.Add("search");
    Leafs1->SetPageNames(pages);
    Leafs1->SetAllowPagesPopup(false);
    // Each row holds the address of a member pointer, so one loop can create the box and store it
    // in its member. The rows are 34 apart, at 16, 50, 84 and 118, which leaves top at 152 and
    // puts the buttons below at 164.
    struct Field {
        TEditBox** edit;
        const char* name;
        const char* label;
    } fields[] = {{&eHost, "eHost", "Server Name:"},
                  {&eIP, "eIP", "IP Address:"},
                  {&eUser, "eUser", "User Name:"},
                  {&ePass, "ePass", "Password:"}};
    int top = 16;
    for (const Field& field : fields) {
        auto* label = MakeCaptioned<TfcLabel>(Leafs1, "", field.label, 12, top + 3);
        label->SetTag(kPageMain);
        *field.edit = Place<TEditBox>(Leafs1, this, field.name, 110, top, 176, 22);
        (*field.edit)->SetTag(kPageMain);
        label->SetFocusControl(*field.edit);
        top += 34;
    }
    ePass->SetPasswordChar('*');
    bFindSrv1 = MakeButton(Leafs1, this, "bFindSrv1", "Find Server", 80, top + 12);
    bFindSrv1->SetTag(kPageMain);
    bConnect = MakeButton(Leafs1, this, "bConnect", "Connect", 186, top + 12);
    bConnect->SetTag(kPageMain);

    auto* titleComputer = MakeCaptioned<TfcLabel>(Leafs1, "", "Computer", 12, 8);
    titleComputer->SetTag(kPageSearch);
    auto* titleAddress = MakeCaptioned<TfcLabel>(Leafs1, "", "IP Address", 152, 8);
    titleAddress->SetTag(kPageSearch);
    SVRs = Place<TfcListBox>(Leafs1, this, "SVRs", 8, 26, 284, 216);
    SVRs->SetTag(kPageSearch);
    SVRs->SplitColumns()->SetSplitWidth(140);
    bFindSrv2 = MakeButton(Leafs1, this, "bFindSrv2", "Find Server", 80, 254);
    bFindSrv2->SetTag(kPageSearch);
    bSelect = MakeButton(Leafs1, this, "bSelect", "Select", 186, 254);
    bSelect->SetTag(kPageSearch);
    // There is nothing to select before a search; FindServerClick enables the button once it has
    // found an address.
    bSelect->SetEnabled(false);
    Leafs1->SetPageNumber(kPageMain);
    Leafs1->DoControlOnPage();

    // The server's diaries.
    LabDiaries = MakeCaptioned<TfcLabel>(this, "LabDiaries", "Diaries", 320, kTop + 2);
    DBs = Place<TfcListBox>(this, this, "DBs", 316, kTop + 20, 294, 236);
    // The panel lies over the diary list, centred across it: it runs from 366 to 560 and the list
    // from 316 to 610. ShowState hides it once a server is connected.
    Panel1 = Place<TPanel>(this, this, "Panel1", 366, kTop + 110, 194, 40);
    Panel1->SetCaption("Disconnected");
    // Unlike Cancel, this button gets no modal result here: OpenClick ends the dialog itself, and
    // only after the diary has opened.
    bOpen = MakeButton(this, this, "bOpen", "Open", 404, ClientHeight() - 35);
    bOpen->SetDefault(true);
    bCancel = MakeButton(this, this, "bCancel", "Cancel", 510, ClientHeight() - 35);
    bCancel->SetCancel(true);
    bCancel->SetModalResult(mrCancel);

    // The help pages of server work, below the maker's links.
    struct Help {
        const char* name;
        const char* caption;
        const char* page;
    } helps[] = {{"LinkSetup", "How to setup a server?", "S_1001-How_to_setup_server.htm"},
                 {"LinkNotFound", "Server is not found", "S_1002-Server_not_found.htm"},
                 {"LinkCannotLogon", "I cannot logon to Server", "S_1003-Cannot_logon_Server.htm"},
                 {"LinkNoDiary", "I cannot see my diary in the list", "S_1004-Cannot_see_diary_in_list.htm"}};
    // Finds the lowest edge of the controls already in InternalLinks, so the new links do not
    // cover them. If that edge is at 60, the links stand at 68, 88, 108 and 128, the contact label
    // at 156 and the administrator link at 174.
    top = 0;
    for (int i = 0; i < InternalLinks->ControlCount(); ++i)
        top = std::max(top, InternalLinks->Controls(i)->Top() + InternalLinks->Controls(i)->Height());
    top += 8;
    for (const Help& help : helps) {
        auto* link = MakeCaptioned<TfcLink>(InternalLinks, help.name, help.caption, 8, top);
        link->SetHelpKeyword(help.page);
        // The clicked link passes itself on, carrying the help page set as its HelpKeyword.
        link->OnClick = [](TObject* s) { OpenWebLink(wlHelpTopic, dynamic_cast<TControl*>(s)); };
        top += 20;
    }
    MakeCaptioned<TfcLabel>(InternalLinks, "LabContact", "For help contact", 8, top + 8);
    auto* admin = MakeCaptioned<TfcLink>(InternalLinks, "LinkAdmin", "Server Administrator", 8, top + 26);
    admin->SetHelpKeyword("S_2000-Server_Admin.htm");
    admin->OnClick = [](TObject* s) { OpenWebLink(wlHelpTopic, dynamic_cast<TControl*>(s)); };

    bFindSrv1->OnClick = [this](TObject* s) { FindServerClick(s); };
    bFindSrv2->OnClick = [this](TObject* s) { FindServerClick(s); };
    bSelect->OnClick = [this](TObject* s) { SelectClick(s); };
    SVRs->OnDblClick = [this](TObject* s) { SelectClick(s); };
    bConnect->OnClick = [this](TObject* s) { ConnectClick(s); };
    bOpen->OnClick = [this](TObject* s) { OpenClick(s); };
    DBs->OnDblClick = [this](TObject* s) { OpenClick(s); };
}

void TFOpenServer::DoShow() {
    TFBaseNoPrint::DoShow();
    // An existing session fills the boxes, and if it is already on a server the diaries are listed
    // without a new log-on.
    if (SESN) {
        eHost->SetText(SESN->ServerHost());
        eIP->SetText(SESN->GetServerAddress());
        eUser->SetText(SESN->UserName());
        ePass->SetText(SESN->Password());
        if (SESN->IsRemote()) ListDiaries();
    }
    ShowState();
    // The saved host is used only when the session gave neither a name nor an address, so it does
    // not replace a server in use. It is stored under the form's name, as in DoClose; renaming the
    // form would lose it.
    if (eHost->Text().empty() && eIP->Text().empty() && Lif) eHost->SetText(Lif->rStr(Name(), "host", ""));
    SetActiveControl(eHost->Text().empty() ? eHost : eUser);
}

// The host is saved without looking at how the dialog ended. An empty box leaves the earlier saved
// host as it was.
void TFOpenServer::DoClose(TCloseAction& action) {
    if (!eHost->Text().empty() && Lif) Lif->wStr(Name(), "host", eHost->Text());
    TFBaseNoPrint::DoClose(action);
}

// A missing session counts as disconnected. This has to be called again after the connection
// changes, since nothing here watches the session.
void TFOpenServer::ShowState() {
    const bool connected = SESN && SESN->IsRemote();
    Head1->SetCaption(connected ? "Logon to Server  -  Connected to server at " + SESN->GetServerAddress()
                                : AnsiString("Logon to Server  -  Disconnected"));
    Panel1->SetVisible(!connected);
    bOpen->SetEnabled(connected);
}

// Needs a session: DoShow calls it inside its check of SESN, ConnectClick after a successful
// log-on. The list is emptied first and filled only after the query has returned, so a failed
// query leaves it empty instead of showing old names.
void TFOpenServer::ListDiaries() {
    DBs->Items()->Clear();
    try {
        TStringList names;
        SESN->DSession->GetRemoteDatabaseNames(names);
        // The common tables are served as a database of their own; they are no diary to open.
        for (Integer i = 0; i < names.Count(); ++i)
            if (!SameText(names[i], CommonDatabaseName)) DBs->Items()->Add(names[i]);
    } catch (const std::exception& e) {
        ErrorMsg(e.what());
    }
}

void TFOpenServer::FindServerClick(TObject*) {
    THourglass hourglass;
    SVRs->Items()->Clear();
    SVRs->Items()->Add("Searching for a server...");
    SVRs->Items()->Add("The operation can take several minutes");
    Leafs1->MovePages(kPageSearch);
    // Lets the two waiting lines and the page change be drawn before the scan, which keeps this
    // method busy until it ends.
    Application->ProcessMessages();
    TStringList computers;
    ScanComputers(computers, [](const AnsiString& error) { WnStat_Error(ForStatus(error)); });
    SVRs->Items()->Clear();
    for (Integer i = 0; i < computers.Count(); ++i) {
        // Scanned names look like "\\name". The leading backslashes are dropped, as the look-up
        // and the host box take the bare name.
        AnsiString name = computers[i];
        while (!name.empty() && name[0] == '\\') name.erase(0, 1);
        TStringList addresses;
        AnsiString error;
        // A computer whose name cannot be resolved is reported and left out while the rest go on.
        // One with two addresses gets two lines, so the user can choose between them.
        if (!Ned::HostToIP(name, addresses, error)) {
            WnStat_Error(ForStatus(error));
            continue;
        }
        for (Integer a = 0; a < addresses.Count(); ++a) SVRs->Items()->Add(name + "=" + addresses[a]);
    }
    bSelect->SetEnabled(SVRs->Items()->Count() > 0);
}

// Also reached by a double click on the list, which is why the empty list and the missing choice
// are checked here as well as through the button's state.
void TFOpenServer::SelectClick(TObject*) {
    if (SVRs->Items()->Count() == 0) {
        Exclaim("Server is not found");
        return;
    }
    const int index = SVRs->ItemIndex();
    if (index < 0) {
        Exclaim("Please select a server");
        FocusBox(SVRs);
        return;
    }
    const AnsiString line = SVRs->Items()->Strings(index);
    eHost->SetText(GetBefore(line, "="));
    eIP->SetText(GetAfter(line, "="));
    Leafs1->MovePages(kPageMain);
}

void TFOpenServer::ConnectClick(TObject*) {
    THourglass hourglass;
    // The session asks for a missing user name and password itself.
    if (eUser->Text().empty()) Exclaim("User Name Required");
    if (fRemembered) fRemembered->CloseDiary();
    AnsiString user = eUser->Text(), password = ePass->Text();
    bool connected = false;
    // The name wins over the address: eIP is used only when eHost is empty. With both empty no
    // log-on is tried and connected stays false.
    if (!eHost->Text().empty())
        connected = SESN->ConnectServer(eHost->Text(), user, password);
    else if (!eIP->Text().empty())
        connected = SESN->ConnectServer(eIP->Text(), user, password);
    else {
        Exclaim("Please specify server name or an IP address");
        FocusBox(eHost);
    }
    // Done after a failed attempt too, since the old diary names may no longer match the session's
    // server.
    DBs->Items()->Clear();
    ShowState();
    if (connected) ListDiaries();
}

void TFOpenServer::OpenClick(TObject*) {
    if (DBs->Items()->Count() == 0) {
        Exclaim("Server is not found");
        return;
    }
    if (DBs->ItemIndex() < 0) {
        if (DBs->Items()->Count() > 1) {
            Exclaim("Please select diary");
            FocusBox(DBs);
            return;
        }
        // A single diary needs no choice and is taken at once; with two or more the user is asked
        // to select.
        DBs->SetItemIndex(0);
    }
    const AnsiString diary = DBs->Items()->Strings(DBs->ItemIndex());
    // The order matters: the session must be connected to the chosen database before DM opens the
    // diary from it. If either step fails the modal result is not set, and the dialog stays open
    // for another try.
    if (SESN->Connect(SESN->ServerHost(), diary, "") && DM && DM->OpenDiary(0, ""))
        SetModalResult(mrOk);
}

// The inner block destroys the dialog before the old diary is restored, and remembered is declared
// outside it because the dialog holds a pointer to it.
bool LogonToServer() {
    TRememberDiary remembered;
    bool opened = false;
    {
        TFOpenServer dialog(Application->MainForm() ? static_cast<TComponent*>(Application->MainForm()) : Application,
                            &remembered);
        opened = dialog.ShowModal() == mrOk;
    }
    if (!opened) remembered.Restore();
    return opened;
}
