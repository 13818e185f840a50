// The Switchboard client's operations: one request body per script, scrambled where the Switchboard
// expects it, posted on the account or the installation route, and the reply's word and data read back.

#include "net/net_pochta.h"

#include <memory>
#include <vector>

#include "data/netrec.h"
#include "foundation/cc.h"
#include "foundation/fn_files.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "net/net.h"
#include "net/net_message.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "shell/codeprint.h"

namespace {

// The body of one request: the builder holds the account settings and one extra text (the plug-in
// account name or the caller's text) for the time of one operation.
class TUrlBase {
public:
    // The settings are held by reference, so a builder must not outlive the client's connection
    // object or a call to CreateConnection, which replaces that object. The extra text is copied.
    TUrlBase(const TConnectionIOMA& connection, const AnsiString& extra) : fConnection(connection), fExtra(extra) {}

    // The fields joined by "&" and scrambled, then "&"; with data, the data URL-encoded after that "&".
    static AnsiString Scrambled(const std::vector<AnsiString>& fields, const AnsiString& data = AnsiString()) {
        AnsiString joined;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i) joined += '&';
            joined += fields[i];
        }
        // Only the joined fields are scrambled; the "&" after them stays plain and divides them
        // from the data. Fields "A" and "B" with data "x" give the scrambled form of "A&B"
        // followed by "&x"; without data the body ends in the bare "&".
        return Zashifruy1(joined) + "&" + net::UrlEncode(data);
    }
    const AnsiString& Email() const { return fConnection.Email; }
    const AnsiString& Pass() const { return fConnection.Pass; }
    const AnsiString& Extra() const { return fExtra; }

protected:
    const TConnectionIOMA& fConnection;
    AnsiString fExtra;
};

// The builder of an update message's requests: the two accounts, the owner number and the table letter.
class TUrlImail : public TUrlBase {
public:
    TUrlImail(const TConnectionIOMA& connection, const AnsiString& extra, const AnsiString& first,
              const AnsiString& second, int owner, char letter)
        : TUrlBase(connection, extra), fFirst(first), fSecond(second), fOwner(owner), fLetter(letter) {}

    AnsiString Body(const AnsiString& item, const AnsiString& command, const AnsiString& data) const {
        // The order of these nine fields is fixed by position, since they carry no names. The item
        // is empty in a message's first packet, because its id is known only from the reply to
        // that packet.
        return Scrambled({fFirst, fSecond, IntToStr(fOwner), AnsiString(1, fLetter), Email(), Pass(), item,
                          command, Extra()},
                         data);
    }

private:
    AnsiString fFirst, fSecond;
    int fOwner;
    char fLetter;
};

// The text after the first "+" of an address: the Switchboard's domain.
AnsiString AddressDomain(const AnsiString& email) {
    const std::size_t plus = email.find('+');
    // An address "a@b+c" gives "c"; one without a "+" gives an empty text. DO_PERL passes the
    // address through Netrec::IsImail before it asks for the domain.
    return plus == AnsiString::npos ? AnsiString() : email.substr(plus + 1);
}

} // namespace

TwPochta::TwPochta(TComponent* owner) : TwPerl(owner) {
    // The base constructor called its own (empty) CreateConnection.
    CreateConnection();
}

TwPochta::~TwPochta() = default;

void TwPochta::CreateConnection() {
    // The old settings object is destroyed here, so a reference taken earlier through Connection()
    // must not be used afterwards.
    fConnection = std::make_unique<TConnectionIOMA>();
    fConnection->Clear();
}

void TwPochta::Loaded() {
    TwPerl::Loaded();
    // Until this runs, the connection holds only what Clear left in it, and an operation on the
    // account route would stop at the checks in DO_PERL.
    fConnection->Load();
}

bool TwPochta::DoBeforeSession(const AnsiString& title) {
    // One operation at a time: one asked for while this client's operation runs (from inside the waiting
    // loop of its exchange) is refused without touching the running one, whose session events stay its own.
    if (fInSession || InRequest()) {
        RefuseWhileRunning();
        return false;
    }
    // Set before BeforeSession is called, so that an operation started from within that handler is
    // refused as well. After a true result Session_Epilogue must run exactly once on each way out,
    // or the client would refuse every later operation.
    fInSession = true;
    DoStatus("SESSION: " + title, false);
    if (BeforeSession) BeforeSession(this);
    return true;
}

void TwPochta::Session_Epilogue() {
    // With the name cleared, a later DO_PERL that sets no script of its own stops with NET-322
    // instead of posting to the previous operation's script.
    ScriptName.clear();
    if (FCancel) DoStatus("Terminated by user", true);
    // Cleared before AfterSession, so that its handler may start the next operation on this
    // client.
    fInSession = false;
    if (AfterSession) AfterSession(this);
}

bool TwPochta::DoPochtaData(TPochtaSessionDataType type) {
    // Without a handler the answer stays false, so a received message is not marked for deletion
    // and remains on the Switchboard.
    bool canDelete = false;
    if (OnPochtaData) OnPochtaData(this, type, &Page, canDelete);
    return canDelete;
}

void TwPochta::DoPochtaData2() {
    if (OnPochtaData2) OnPochtaData2(this, &Page);
}

bool TwPochta::DO_PERL(int& phase, const AnsiString& body) {
    // The previous reply is dropped before the checks below, so that after an early failure a
    // caller does not read an old answer as the current one.
    fReply.clear();
    fReplyText.clear();
    ++phase;
    DoStatus(Format("Request to server, phase %d", {phase}), false);
    if (!Netrec::IsImail(fConnection->Email)) {
        DoError("NET-320", "Invalid address");
        return false;
    }
    if (fConnection->Pass.empty()) {
        DoError("NET-321", "Password missing");
        return false;
    }
    if (ScriptName.empty()) {
        DoError("NET-322", "Script is missing");
        return false;
    }
    const AnsiString host = "www." + AddressDomain(fConnection->Email) + ":" + IntToStr(fConnection->Port);
    return Post(host, fConnection->cgi_bin + ScriptName, body, fConnection->http_ver) == wsDone;
}

// For operations that need one request only: it also closes the session, so a caller that began
// with DoBeforeSession must not call Session_Epilogue itself. The phase is always 1 here.
bool TwPochta::DO_PERL(const AnsiString& script, const AnsiString& body) {
    ScriptName = script;
    int phase = 0;
    const bool ok = DO_PERL(phase, body);
    Session_Epilogue();
    return ok;
}

// Needs no account address or password, unlike DO_PERL, and leaves the session open: each caller
// runs Session_Epilogue after it has read fReplyText.
bool TwPochta::PostInstallation(const AnsiString& script, const AnsiString& body) {
    fReply.clear();
    fReplyText.clear();
    const AnsiString host = Installation.SwitchboardHost + ":" + Installation.SwitchboardPort;
    return Post(host, Installation.SwitchboardCgiBin + script, body, Installation.SwitchboardHttpVer) == wsDone;
}

// Sends the rates in batches of at most 100 rows: the first under the "_NEW" command, later ones
// under "_ADD", and a closing "_DONE" without rows. An empty list counts as success and opens no
// session.
bool TwPochta::SWB_DoRates(const AnsiString& setName, const TStrings& rows, const AnsiString& extra) {
    if (rows.Count() == 0) {
        DoStatus(Format("The list of %s rates is empty", {setName}), true);
        return true;
    }
    if (!DoBeforeSession("Update Rates")) return false;
    const TUrlBase url(*fConnection, extra);
    AnsiString command = setName + "_NEW";
    AnsiString batch;
    bool ok = true;
    for (int i = 0; i < rows.Count(); ++i) {
        batch += rows[i] + "\n";
        // Goes on collecting unless this is the hundredth row of a batch or the last row of all.
        // With 250 rows the posts happen at i = 99, 199 and 249, carrying 100, 100 and 50 rows.
        if (i % 100 != 99 && i != rows.Count() - 1) continue;
        if (!PostInstallation("/Rates.pl", TUrlBase::Scrambled({command, url.Extra()}, batch))) {
            ok = false;
            break;
        }
        batch.clear();
        command = setName + "_ADD";
        DoStatus(fReplyText, true);
    }
    // After a failed batch "_DONE" is not sent, so the Switchboard is not told that the set is
    // complete.
    if (ok) {
        ok = PostInstallation("/Rates.pl", TUrlBase::Scrambled({setName + "_DONE", url.Extra()}));
        DoStatus(fReplyText, true);
    }
    Session_Epilogue();
    return ok;
}

// Returns the number of waiting messages. Zero also stands for a disabled account, a refused
// session, a failed request or a reply that is not a number, so a caller can't tell these from an
// empty box by the result alone.
int TwPochta::SWB_IsImailWaits(const AnsiString& filter, char code) {
    if (!fConnection->Enabled) return 0;
    if (!DoBeforeSession("Checking diary updates")) return 0;
    const AnsiString& email = fConnection->Email;
    const std::size_t at = email.find('@');
    // The search starts at the "@", so a "+" in the part before it is not taken for the divider.
    // For "a@b+c" the "@" is at 1 and the "+" at 3, which gives the name "a" and the middle "b".
    // Without "@" the whole text is the name and the middle is empty.
    const std::size_t plus = email.find('+', at == AnsiString::npos ? 0 : at);
    const AnsiString name = email.substr(0, at);
    const AnsiString middle =
        at == AnsiString::npos ? AnsiString() : email.substr(at + 1, plus == AnsiString::npos ? AnsiString::npos : plus - at - 1);
    // This body is not scrambled. Each part is URL-encoded by itself, so that an "&" inside a part
    // can't be mistaken for one of the dividers.
    const AnsiString body = net::UrlEncode(name) + "&" + net::UrlEncode(middle) + "&" + net::UrlEncode(filter) +
                            "&" + net::UrlEncode(AnsiString(1, code));
    int count = 0;
    if (PostInstallation("/isimail.pl", body))
        count = StrToIntDef(Trim(fReplyText), 0);
    else
        DoError("NET-350", "Unabled to contact Diary Switchboard");
    Session_Epilogue();
    return count;
}

bool TwPochta::SWB_GetMOEL() {
    if (!DoBeforeSession("Get Mirrors List")) return false;
    const bool ok = DO_PERL("/Moel.pl", TUrlBase::Scrambled({"GET"}));
    // DO_PERL has already ended the session at this point, so the handler gets the page after
    // AfterSession has run.
    if (ok) DoPochtaData2();
    return ok;
}

bool TwPochta::SWB_SetMOEL(const TStrings& lines) {
    if (!DoBeforeSession("Set Mirrors List")) return false;
    AnsiString data;
    // Every line is closed by ";", the last one too: "a" and "b" become "a;b;". The Switchboard
    // gets them as one data text.
    for (int i = 0; i < lines.Count(); ++i) data += lines[i] + ";";
    return DO_PERL("/Moel.pl", TUrlBase::Scrambled({"SAVE"}, data));
}

bool TwPochta::SWB_Test_Ioma(const AnsiString& extra) {
    if (!DoBeforeSession("Test Switchboard Account")) return false;
    const TUrlBase url(*fConnection, extra);
    const bool ok = DO_PERL("/Test.pl", TUrlBase::Scrambled({url.Email() + "=", url.Pass(), "TEST", url.Extra()}));
    // The reply word is compared as well, so the test passes only on exactly "+OK".
    return ok && fReply == "+OK";
}

int TwPochta::SWB_GetDummy(int number, const AnsiString& extra) {
    if (!DoBeforeSession("Get dummy ID")) return -1;
    const bool ok = PostInstallation("/Dummy.pl", TUrlBase::Scrambled({IntToStr(number), extra}));
    // A refused session, a failed post and a reply that is not a number all give -1, which leaves
    // 0 usable as an answer.
    const int answer = ok ? StrToIntDef(Trim(fReplyText), -1) : -1;
    Session_Epilogue();
    return answer;
}

int TwPochta::SWB_GetLicID(const AnsiString& identity) {
    if (!DoBeforeSession("Get DUID")) return 0;
    const bool ok = PostInstallation("/LicID.pl", net::UrlEncode(identity));
    // Here 0 is the failure value, unlike the -1 of SWB_GetDummy.
    const int answer = ok ? StrToIntDef(Trim(fReplyText), 0) : 0;
    Session_Epilogue();
    return answer;
}

bool TwPochta::SWB_Reset_Account(const AnsiString& account, const AnsiString& password, const AnsiString& text1,
                                 const AnsiString& text2, const AnsiString& text3, const AnsiString& extra) {
    if (!DoBeforeSession("Clear Switchboard Account")) return false;
    // The account and password given by the caller travel in the body, while the host still comes
    // from this client's own settings, so DO_PERL needs those to be filled in too.
    return DO_PERL("/ResetOvu.pl",
                   TUrlBase::Scrambled({account, password, text1, text2, text3, Installation.SchoolName, extra}));
}

AnsiString TwPochta::recv_url(const AnsiString& command, const AnsiString& item, const AnsiString& extra) {
    const TUrlBase url(*fConnection, extra);
    // The first field joins the address and the item by "=". For the DIR command the item is empty
    // and the field ends in "=".
    return TUrlBase::Scrambled({url.Email() + "=" + item, url.Pass(), command, url.Extra()});
}

bool TwPochta::SWB_RECV_Imail(const AnsiString& extra) {
    if (!DoBeforeSession("Receive diary updates")) return false;
    // The work is in recv_imail, which has several ways out; this wrapper makes sure that the
    // session is closed after each normal return.
    const bool ok = recv_imail(extra);
    Session_Epilogue();
    return ok;
}

namespace {

// The messages received in one batch are kept in the Inbox without a flush each; their files go to disk
// together when the batch ends, and only then are the messages deleted on the Switchboard.
constexpr int RecvBatchSize = 16;

} // namespace

// Asks for the list of waiting messages, fetches them one by one and deletes on the Switchboard
// only those that the OnPochtaData handler agreed to and that have reached the disk. A message
// that fails by itself does not stop the others.
bool TwPochta::recv_imail(const AnsiString& extra) {
    ScriptName = "/UpdRecv.pl";
    int phase = 0;
    // Without the list of waiting messages nothing was received: the receive failed.
    if (!DO_PERL(phase, recv_url("DIR", AnsiString(), extra))) return false;
    DoStatus(Rs::NumMsgWaiting(Page.Count(), "data update"), true);
    if (Page.Count() == 0) return true;
    TStringList list;
    // The list is copied because Page is filled anew by the requests that follow.
    list.Assign(&Page);
    // The handler gets the copy that the loop below walks, so entries it removes or reorders are
    // left out or fetched in that order.
    if (OnDIR) OnDIR(this, &list);
    TStringList kept; // the messages of the batch kept here, to be deleted on the Switchboard
    std::unique_ptr<net::TFlushHold> hold;
    // Ends the batch: the kept messages are deleted once their files are on disk. A cancel given
    // meanwhile outlives the DEL requests' own exchanges.
    const auto endBatch = [&] {
        // No hold means that no message was asked for since the last batch ended, so nothing can
        // have failed to reach the disk. End must come before the DEL requests: a message deleted
        // first and then lost on disk could not be fetched again.
        const bool stored = !hold || hold->End();
        hold.reset();
        if (!stored) {
            // They stay on the Switchboard and come again with the next receive.
            DoError("NET-340", "The received updates could not be written to disk");
        } else {
            // Each exchange sets FCancel to false in PrepairConnect, so a cancel is remembered
            // here and put back after the deletions. Otherwise the loop would go on and the result
            // would be true.
            const bool cancelled = FCancel;
            for (int k = 0; k < kept.Count(); ++k) DO_PERL(phase, recv_url("DEL", kept[k], extra));
            if (cancelled) FCancel = true;
        }
        kept.Clear();
    };
    for (int i = 0; i < list.Count(); ++i) {
        if (FCancel) break;
        const AnsiString line = list[i];
        const std::size_t eq = line.find('=');
        // A line without "=" is taken whole as the name, since substr with npos reaches to the
        // end; its size is then shown as empty.
        const AnsiString name = line.substr(0, eq);
        const AnsiString size = eq == AnsiString::npos ? AnsiString() : line.substr(eq + 1);
        DoStatus(Format("Receiving: %s Size: %s", {name, size}), true);
        // The hold starts with the first message of a batch, before the handler can store
        // anything, and the next message after a batch end opens a new one.
        if (!hold) hold = std::make_unique<net::TFlushHold>();
        // A message cut short fails its request, so it stays on the Switchboard for the next receive.
        if (DO_PERL(phase, recv_url("RECV", name, extra)) && DoPochtaData(psdImail)) kept.Add(name);
        // With 20 messages kept, the first 16 are written and deleted here, and the remaining 4 by
        // the call after the loop.
        if (kept.Count() >= RecvBatchSize) endBatch();
        Application->ProcessMessages();
    }
    // Also runs after a cancel, so that messages already kept are written and deleted and do not
    // arrive twice.
    endBatch();
    return !FCancel;
}

AnsiString TwPochta::GetImailsThatWasOK() {
    AnsiString ids;
    for (int i = 0; i < Page.Count(); ++i) {
        const AnsiString& line = Page[i];
        // Four characters are skipped: "Ok+" and the one after it. Lines "Ok+ 17" and "Ok+ 18"
        // give "17;18" once the last ";" is removed. A line with another start is reported as an
        // error and adds no id.
        if (line.rfind("Ok+", 0) == 0)
            ids += (line.size() > 4 ? line.substr(4) : AnsiString()) + ";";
        else
            DoError(line);
    }
    if (!ids.empty()) ids.pop_back();
    return ids;
}

bool TwPochta::SWB_SEND_Imail(TEmailBody& message, const AnsiString& extra, const AnsiString& firstAccount,
                              const AnsiString& secondAccount, int ownerNumber, char tableLetter) {
    if (!DoBeforeSession("Send to Switchboard")) return false;
    const bool ok = send_imail(message, extra, firstAccount, secondAccount, ownerNumber, tableLetter);
    Session_Epilogue();
    return ok;
}

bool TwPochta::send_imail(TEmailBody& message, const AnsiString& extra, const AnsiString& firstAccount,
                          const AnsiString& secondAccount, int ownerNumber, char tableLetter) {
    DoStatus("Formating e-mail", false);
    message.FormatEmail(*fConnection);
    AnsiString text;
    for (int i = 0; i < message.Count(); ++i) text += message[i] + "\r\n";
    // The text is closed by a line with a single dot, as in SMTP. It is added before the total is
    // reported and before the text is cut into packets, so both include it.
    text += "\r\n.\r\n";
    if (OnBytesTotal) OnBytesTotal(this, int(text.size()));
    // A packet size of zero or less in the settings falls back to 3000. The buffer has one
    // character more, because the packet is read back below as a zero-terminated text.
    const int packetSize = Inet.PacketSizeHTTP > 0 ? Inet.PacketSizeHTTP : 3000;
    std::vector<char> packet(std::size_t(packetSize) + 1);
    const TUrlImail url(*fConnection, extra, firstAccount, secondAccount, ownerNumber, tableLetter);
    ScriptName = "/UpdSend.pl";
    int phase = 0;
    net::GetHttpPacket(packet.data(), text, 0);
    // The first packet opens the message and carries no id yet. The phase counter runs on through
    // all requests of this message.
    if (!DO_PERL(phase, url.Body(AnsiString(), FInviteMode ? "INVITE" : "NEW", packet.data()))) return false;
    if (OnBytesSent) OnBytesSent(this, packetSize);
    const AnsiString id = GetImailsThatWasOK();
    // The request can succeed while no line accepts the message; without an id the following
    // packets could not be attached to it.
    if (id.empty()) {
        DoError("Error: NET-360 Switchboard rejected update");
        return false;
    }
    // Packet 0 has been sent, so the loop starts at 1 and ends when GetHttpPacket returns false. A
    // failed packet leaves the function before DONE is sent.
    for (int index = 1; net::GetHttpPacket(packet.data(), text, index); ++index) {
        if (!DO_PERL(phase, url.Body(id, "ADD", packet.data()))) return false;
        if (OnBytesSent) OnBytesSent(this, packetSize);
    }
    bool ok = DO_PERL(phase, url.Body(id, "DONE", AnsiString()));
    // A "+OK" reply may still hold "Err-" lines in its page; one of them is enough to make the
    // whole send fail.
    for (int i = 0; ok && i < Page.Count(); ++i)
        if (Page[i].rfind("Err-", 0) == 0) ok = false;
    // Called once DONE has been tried, whether it succeeded or not; the earlier returns skip it.
    if (AfterSend) AfterSend(this);
    return ok;
}

bool TwPochta::SWB_Welcome(int firstNumber, int secondNumber, const AnsiString& invitation) {
    if (!DoBeforeSession("Sending digital invitation")) return false;
    const bool ok = PostInstallation(
        "/Welcome.pl", TUrlBase::Scrambled({IntToStr(firstNumber), IntToStr(secondNumber), "INVITE"}, invitation));
    Session_Epilogue();
    return ok;
}

bool TwPochta::SWB_GetWelcome(int number) {
    if (!DoBeforeSession("Receiving digital invitation")) return false;
    const bool ok = PostInstallation("/Welcome.pl", TUrlBase::Scrambled({"0", IntToStr(number), "GET_INVITE"}));
    // The page is handed over before Session_Epilogue, so the handler still runs inside the
    // session and can't start another operation on this client.
    if (ok) DoPochtaData2();
    Session_Epilogue();
    return ok;
}

bool TwPochta::SWB_ThanksWelcome(int number) {
    if (!DoBeforeSession("Receiving digital invitation")) return false;
    const bool ok =
        PostInstallation("/Welcome.pl", TUrlBase::Scrambled({"0", IntToStr(number), "THANKS_FOR_INVITE"}));
    Session_Epilogue();
    return ok;
}
