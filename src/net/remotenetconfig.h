#pragma once
// The dialog "Remote Network Configuration": how this diary exchanges updates with the other diaries
// through the Switchboard (the data transmission mode and its scan interval), what happens to incoming
// data, which identity of the sender names the incoming update files, and the Internet timing. Its values
// live in network.ini ("Switchboard", "inet", the network options) and local.ini (the user options).

#include "shell/dlg_base.h"

class TComboBox;
class TPageControl;
class TRadioGroup;
class TRollEdit;
class TTabSheet;
class TfcCheck;

class TFRemoteNetConfig : public TFDlgBasePas1 {
public:
    explicit TFRemoteNetConfig(TComponent* owner);

    TPageControl* Pages = nullptr;
    TRadioGroup* rgMode = nullptr;
    TRollEdit* eScanMin = nullptr;
    TfcCheck* cbBlockFranchise = nullptr;
    TfcCheck* cbCompareVersions = nullptr;
    TfcCheck* cbNoDelete = nullptr;
    TfcCheck* cbNoAlter = nullptr;
    TComboBox* eProcessed = nullptr; // "Place updates in processed box", "Delete processed updates"
    TfcCheck* cbTransferImages = nullptr;
    TfcCheck* cbShowChanges = nullptr;
    TRadioGroup* rgInboxStyle = nullptr;
    TfcCheck* cbCheckTelephone = nullptr;
    TfcCheck* cbOnStartCheck = nullptr;
    TfcCheck* cbOnExitSend = nullptr;
    TRollEdit* eInetWaitTime = nullptr;
    TRollEdit* ePacketSize = nullptr;
    TRollEdit* ePacketGap = nullptr;

    // Stores every value; false (the dialog staying open, nothing written) when a transmission mode is
    // chosen while the Switchboard account is not enabled, or a number does not read.
    bool OkClick();
};

// Refused (false) unless the user is an administrator; true when the dialog closed with OK.
bool EditRemoteNetConfig();
