#pragma once
// The drive information window: the drives of this computer (the mounted volumes, each with a letter)
// and the details of the one chosen, with a pie of its used space.

#include "shell/dlg_base.h"
#include "shell/dlg_parts.h"

class TfcLabel;
class TfcLink;
class TfcListBox;
class TPaintBox;
class TShape;

class TFDiskInfo : public TFDlgBasePasListHelp {
public:
    TFDiskInfo(TComponent* owner, char drive);
    TfcListBox* LB = nullptr;
    TPaintBox* Pie = nullptr;
    TShape* ColorUsed = nullptr;
    TShape* ColorFree = nullptr;
    TfcLink* LinkRefresh = nullptr;
    TfcLink* LinkExplorer = nullptr;
    // The value labels beside the captions, by caption ("Drive:", "Type:" ... "Compressed:").
    TfcLabel* Value(const AnsiString& caption) const;
    // The "Required space:" row; never shown.
    TfcLabel* LabRequired = nullptr;
    char Drive() const { return fDrive; }
    // The used share drawn by the pie, 0 to 100.
    int UsedPercent() const { return fPercent; }

    // Lists the drives and selects the current one's row.
    void ListDrives();
    // Makes the drive current and shows its details.
    void ShowDrive(char drive);
    void RefreshClick();
    void ExplorerClick();

private:
    void PaintPie();
    char fDrive;
    int fPercent = 0;
    std::vector<std::pair<AnsiString, TfcLabel*>> fValues;
};

// Shows the window on the drive (letter in capitals) until the user leaves it.
void DiskInfo(char drive);
