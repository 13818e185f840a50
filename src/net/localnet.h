#pragma once
// The LAN messages window "Local Area Network": the computers of the local network that run the program
// with LAN notices on, and a one-line text message to one of them or to all. It exists at most once, as
// the main window's component "FLocalNet", and opens by itself when a message arrives.

#include "shell/basewincpp.h"
#include "shell/dlg_parts.h"

class TfcLabel;
class TfcLink;
class TfcListBox;
class TfcMemo;

class TFLocalNet : public TFBaseWinCpp {
public:
    explicit TFLocalNet(TComponent* owner);

    // The messages received and those sent to one computer, one per line.
    TfcMemo* M = nullptr;
    // One line per computer, "name=user"; this computer's own line first as "<name>=user".
    TfcListBox* LB = nullptr;
    TEditBox* eSendMsg = nullptr;
    TfcLabel* LabWho = nullptr;
    TfcLink* RefreshList = nullptr;
    TfcLink* HelpTopic = nullptr;
    TfcLink* bExit = nullptr;
    TfcLink* bSendMessage = nullptr;
    TfcLink* bBroadcastAll = nullptr;

    // Empties the list, adds this computer's own line and asks who is on line.
    void RefreshComputers();
    // An answer "name=user": added unless the list has that line already.
    void AddComputerLine(const AnsiString& line);
    void AddMessage(const AnsiString& text);
    // Refreshes the list, lets the first answers arrive and selects the only line, else the second.
    void Open();

    void RefreshListClick(TObject* sender);
    // To the computer of the selected line (the part before "="); with no line selected, to all.
    void bSendMessageClick(TObject* sender);
    void bBroadcastAllClick(TObject* sender);
    // Enter sends to the selected computer.
    void eSendMsgKeyDown(TObject* sender, Word& key, TShiftState shift);
    void bExitClick(TObject* sender);

    void AlignToScreen() override;
};

// The window when it exists.
TFLocalNet* FindLocalNet();
// Finds or makes the window; a message, when given, is added as a line with the received-message sound;
// then the window shows.
void ShowLocalNet(const AnsiString& message);
