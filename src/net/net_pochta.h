#pragma once
// The Switchboard client: the account settings of this installation and one operation per script of the
// Switchboard's web server. Each operation builds its request body, posts it on the account route (the
// host "www." and the domain of the account's address) or the installation route (the installation's
// Switchboard host), and reads the reply.

#include <functional>

#include "foundation/fn_mailfiles.h"
#include "net/net_sock.h"

class TEmailBody;

// What a fetched page carries; 4 is a received update message.
enum TPochtaSessionDataType { psdNone = 0, psdImail = 4 };

class TwPochta : public TwPerl {
public:
    using TListEvent = std::function<void(TObject* sender, TStrings* list)>;
    using TPochtaDataEvent =
        std::function<void(TObject* sender, TPochtaSessionDataType type, TStrings* page, bool& canDelete)>;

    explicit TwPochta(TComponent* owner);
    ~TwPochta() override;

    // Reads the installation's account settings once the component is built.
    void Loaded() override;
    void CreateConnection() override;

    TConnectionIOMA& Connection() { return *fConnection; }
    void WConnection(const TConnectionIOMA& value) { fConnection->Assign(&value); }

    bool SWB_DoRates(const AnsiString& setName, const TStrings& rows, const AnsiString& extra);
    int SWB_IsImailWaits(const AnsiString& filter, char code);
    bool SWB_GetMOEL();
    bool SWB_SetMOEL(const TStrings& lines);
    bool SWB_Test_Ioma(const AnsiString& extra);
    int SWB_GetDummy(int number, const AnsiString& extra);
    int SWB_GetLicID(const AnsiString& identity);
    bool SWB_Reset_Account(const AnsiString& account, const AnsiString& password, const AnsiString& text1,
                           const AnsiString& text2, const AnsiString& text3, const AnsiString& extra);
    // Fetches every waiting message; false when cancelled between messages or when the list of waiting
    // messages could not be read.
    bool SWB_RECV_Imail(const AnsiString& extra);
    // Sends one update message in packets; true when the Switchboard took it whole and delivered it to
    // every recipient.
    bool SWB_SEND_Imail(TEmailBody& message, const AnsiString& extra, const AnsiString& firstAccount,
                        const AnsiString& secondAccount, int ownerNumber, char tableLetter);
    bool SWB_Welcome(int firstNumber, int secondNumber, const AnsiString& invitation);
    bool SWB_GetWelcome(int number);
    bool SWB_ThanksWelcome(int number);

    // Posts the body on the account route with the current script; the phase counter numbers the requests
    // of one session. True for a "+OK" reply.
    bool DO_PERL(int& phase, const AnsiString& body);
    bool DO_PERL(const AnsiString& script, const AnsiString& body);
    // The body of an UpdRecv request.
    AnsiString recv_url(const AnsiString& command, const AnsiString& item, const AnsiString& extra);
    // Starts an operation (the status line and BeforeSession); false, with NET-021 and NET-120, while one
    // runs on this client.
    bool DoBeforeSession(const AnsiString& title);
    void Session_Epilogue();
    bool DoPochtaData(TPochtaSessionDataType type);
    void DoPochtaData2();
    // The message id of an accepted first packet: the text after "Ok+ " of each such line, joined by ";".
    AnsiString GetImailsThatWasOK();
    bool recv_imail(const AnsiString& extra);
    bool send_imail(TEmailBody& message, const AnsiString& extra, const AnsiString& firstAccount,
                    const AnsiString& secondAccount, int ownerNumber, char tableLetter);
    TListEvent OnDIR;
    TPochtaDataEvent OnPochtaData;
    TListEvent OnPochtaData2;
    TNotifyEvent BeforeSession;
    TNotifyEvent AfterSession;
    TNotifyEvent AfterSend;

    AnsiString ScriptName;
    bool FInviteMode = false;

private:
    // From DoBeforeSession until Session_Epilogue.
    bool fInSession = false;
    // A post on the installation route; true for a "+OK" reply.
    bool PostInstallation(const AnsiString& script, const AnsiString& body);
    std::unique_ptr<TConnectionIOMA> fConnection;
};
