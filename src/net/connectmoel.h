#pragma once
// The wizard "Mirror Diary Settings": computers in different places that share one diary through the
// Switchboard, up to ten, each with its own account. On the computer that holds the diary the user lists
// the group's accounts, picks the one of this computer, and the wizard tests the accounts, registers the
// group with the Switchboard, keeps the list in "mirrors.ini" and writes one configuration folder per
// computer with a copy of the diary. On another computer the user picks such a folder's configuration file
// and the computer takes over its account and its diary.

#include <array>

#include "foundation/fn_mailfiles.h"
#include "shell/dlg_base.h"

class TActiveLabel;
class TLeafs;
class TPaintBox;
class TfcEditEllipsis;
class TfcLabel;
class TfcLink;
class TfcListBox;
class TfcParagraph;
class TfcRadio;
class TwPerl;
class TwPochta;

constexpr int MirrorSlotCount = 10;

class TFConnectMOEL : public TFDlgBasePas1 {
public:
    explicit TFConnectMOEL(TComponent* owner);
    ~TFConnectMOEL() override;

    TLeafs* Leafs1 = nullptr;
    std::array<TActiveLabel*, 6> Steps{};
    TPaintBox* Disable234 = nullptr;
    TfcLink* Next1 = nullptr;
    TfcLink* TryAgain = nullptr;
    TfcRadio* opDoConfig = nullptr;
    TfcRadio* opUseConfig = nullptr;
    TfcListBox* LB = nullptr;
    TfcLink* Add = nullptr;
    TfcLink* Remove = nullptr;
    TPaintBox* PaintBox = nullptr;
    TfcEditEllipsis* eMachineNum = nullptr;
    TfcEditEllipsis* eConfigPath = nullptr;
    TfcLink* SaveAndFinish = nullptr;
    TfcLabel* WorkLab = nullptr;
    TfcParagraph* eCompleteText = nullptr;
    TfcLink* ViewConfig = nullptr;
    // The wizard's own Switchboard client, with its own connection.
    TwPochta* POCHTA = nullptr;

    // Slot i belongs to computer i + 1; the filled slots come first.
    std::array<TConnectionIOMA, MirrorSlotCount> MirrorSlots;
    TStringList MirrorEmails;
    TStringList ConfigValues;
    int OwnSlot = -1;
    bool SaveOnly = false;
    bool PageBad = false;
    bool PageDebug = false;
    AnsiString CompleteTemplate;

    int CurrentPage() const;
    void Next1Click();
    void TryAgainClick();
    bool BEFORE_Page_Change(int oldPage, int newPage);
    void AFTER_Page_Change(int oldPage, int newPage);
    void SaveAndFinishClick();
    void AddClick();
    void LBDblClick();
    void RemoveClick();
    void eConfigPathKnopkaClick();
    void ViewConfigClick();
    void eMachineNumKnopkaClick();
    void opDoConfigClick();
    void opUseConfigClick();
    // From the Exit button: the wizard closes with Cancel; from a progress window: the exchange stops.
    void CancelClick(bool fromProgress);

    // The group as the Switchboard knows it, into the first slots; false after the reason was shown.
    bool FetchMirrorAccounts();
    // Tests each filled slot with the Switchboard; the passed ones make MirrorEmails.
    bool TestMirrorAccounts();
    // True (after selecting the row and telling) when two slots hold one account.
    bool FindDuplicateAccounts();
    int CountMirrorAccounts() const;
    // The slot holding this computer's account (POCHTA's), -1 when none.
    int FindOwnSlot() const;
    int FindFreeSlot() const;
    bool IsOwnAccount(int slot) const;
    // The rows of the account list from the slots.
    void ListComputers();
    void ShowSwitchboardFailure();
    void ResetSwitchboardState();

    // Registers the group, writes "mirrors.ini" and, unless SaveOnly, the configuration folders.
    bool CreateMirrorConfiguration();
    void SaveMirrorsIni();
    AnsiString MirrorFolder(int slot) const;
    // Configures this computer from a configuration file the user picks.
    bool ApplyMirrorConfiguration();

private:
    void BuildPages();
    // The configuration folder of each filled slot: the diary's copy, the common tables, the file.
    bool WriteMirrorFolders(const AnsiString& diary, const AnsiString& source);
    void ShowCover();
    void LBCustomDraw(TCanvas* canvas, unsigned state, const TRect& rect, int index);
    void EditSlot(int slot);
    // The Switchboard client's events: an error line, a bad reply, a debug page, the group's accounts.
    void POCHTAError(TObject* sender, const AnsiString& text);
    void POCHTAPageBad(TwPerl* sender, TStrings* page);
    void POCHTAPageDebug(TwPerl* sender, TStrings* page);
    void POCHTAPochtaData2(TObject* sender, TStrings* lines);
    // The green tick of the account list's legend.
    void PaintBoxPaint(TObject* sender);
    bool fEventsAttached = true;
};

// Runs the wizard; true only when this computer was configured from a file (the caller then synchronises
// and restarts the program).
bool ConfigureMirrorDiary();
