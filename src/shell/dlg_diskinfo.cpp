// The drive information window.

#include "shell/dlg_diskinfo.h"

#include <algorithm>
#include <cmath>

#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "foundation/fn_canvas.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_system.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"

namespace {

// Shows one drive's details in a modal window, with a pie of its used space. The constructor
// builds a fixed column of caption and value labels and then fills it; a click in the list and the
// Refresh link take the same path, in which ShowDrive records the drive, rewrites the labels and
// asks the pie to repaint. The current letter and the used percentage are the shared state, read
// by the Explorer link and the painter. These captions and the values in ShowDrive are paired by
// position, so both must change together.
const char* const kCaptions[] = {"Drive:",
                                 "Type:",
                                 "File System:",
                                 "Volume:",
                                 "Serial Number:",
                                 "Max file name length:",
                                 "Capacity:",
                                 "Used space:",
                                 "Free space:",
                                 "Preserves the case of filenames:",
                                 "Supports case-sensitive filenames:",
                                 "Supports Unicode in filenames:",
                                 "Preserves and enforces ACL:",
                                 "Supports file-based compression:",
                                 "Compressed:"};

// A TColor is laid out as 0x00BBGGRR, so this one has blue C0, green 60 and red 30.
constexpr TColor kUsedColor = 0x00C06030;
constexpr TColor kFreeColor = 0x0060D0F0;

AnsiString YesNo(bool v) {
    return v ? "Yes" : "No";
}

// Converts ASCII letters only, 'c' (99) to 'C' (67); any other character, including zero for no
// drive, passes unchanged.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

} // namespace

TFDiskInfo::TFDiskInfo(TComponent* owner, char drive)
    : TFDlgBasePasListHelp(owner, "Q_1900-Backup.htm|Backup", "Disk Info"), fDrive(Upper(drive)) {
    SetName("FDiskInfo");
    SetClientWidth(780);
    SetClientHeight(440);
    // An information window: no OK, Exit (or Esc) leaves it.
    BtnOK->SetVisible(false);
    BtnCancel->SetCaption("E&xit");
    MakeCaptioned<TfcLabel>(this, "", "Available Drives:", 16, 44);
    LB = new TfcListBox(this);
    LB->SetName("LB");
    LB->SetParent(this);
    LB->SetBounds(16, 62, 190, 300);
    LB->OnClick = [this](TObject*) {
        const int i = LB->ItemIndex();
        // ListDrives writes each row as "D=...", so the first character is the drive letter. An
        // index of -1, no row, changes nothing.
        if (i >= 0 && !LB->Items()->Strings(i).empty()) ShowDrive(LB->Items()->Strings(i)[0]);
    };
    int y = 44;
    for (const char* caption : kCaptions) {
        MakeCaptioned<TfcLabel>(this, "", caption, 220, y);
        auto* value = MakeCaptioned<TfcLabel>(this, "", "", 460, y);
        // Stored in the order of kCaptions, which lets ShowDrive fill the labels by index. Fifteen
        // rows of 20 starting at 44 leave y at 344, and the pie and its legend are placed from
        // there.
        fValues.emplace_back(caption, value);
        y += 20;
    }
    LabRequired = MakeCaptioned<TfcLabel>(this, "LabRequired", "Required space:", 220, y);
    LabRequired->SetVisible(false);
    Pie = new TPaintBox(this);
    Pie->SetName("Pie");
    Pie->SetParent(this);
    Pie->SetBounds(220, y + 8, 80, 80);
    Pie->OnPaint = [this](TObject*) { PaintPie(); };
    // The squares are more than a legend: PaintPie takes its colours from their brushes, so the
    // two cannot differ.
    auto colorBox = [this](const char* name, const char* caption, TColor color, int top) {
        auto* shape = new TShape(this);
        shape->SetName(name);
        shape->SetParent(this);
        shape->SetBounds(316, top, 16, 16);
        shape->Brush()->SetColor(color);
        MakeCaptioned<TfcLabel>(this, "", caption, 340, top);
        return shape;
    };
    ColorUsed = colorBox("ColorUsed", "Used space", kUsedColor, y + 20);
    ColorFree = colorBox("ColorFree", "Free space", kFreeColor, y + 44);
    LinkRefresh = MakeCaptioned<TfcLink>(this, "LinkRefresh", "Refresh", 16, 370);
    LinkRefresh->OnClick = [this](TObject*) { RefreshClick(); };
    LinkExplorer = MakeCaptioned<TfcLink>(this, "LinkExplorer", "Explorer", 90, 370);
    LinkExplorer->OnClick = [this](TObject*) { ExplorerClick(); };
    PlaceButtons();
    // These come last because they write to the list, the labels and the pie created above.
    ListDrives();
    ShowDrive(fDrive);
}

// The match is exact and includes the colon: "Type:" finds its label, "Type" gives nullptr.
TfcLabel* TFDiskInfo::Value(const AnsiString& caption) const {
    for (const auto& [c, label] : fValues)
        if (c == caption) return label;
    return nullptr;
}

void TFDiskInfo::ListDrives() {
    TDrives drives;
    GetDrives(drives);
    LB->Items()->Clear();
    // Stays -1, which selects no row, when the current drive is not among those found.
    int selected = -1;
    for (int i = 0; i < drives.Count; ++i) {
        const TDriveEntry& d = drives.Drives[size_t(i)];
        AnsiString description = d.DriveTypeName;
        const AnsiString root = DriveRoot(d.Letter);
        if (!root.empty()) description += " " + root;
        LB->Items()->Add(AnsiString(1, d.Letter) + "=" + description);
        if (d.Letter == fDrive) selected = i;
    }
    LB->SetItemIndex(selected);
}

void TFDiskInfo::ShowDrive(char drive) {
    fDrive = Upper(drive);
    // Cleared first, so a drive that cannot be read shows blanks and an empty pie instead of the
    // previous drive's details.
    for (auto& [caption, label] : fValues) label->SetCaption("");
    fPercent = 0;
    TDriveInfo info;
    if (fDrive != 0 && GetDriveInfo(fDrive, info)) {
        const AnsiString values[] = {AnsiString(1, fDrive) + ":",
                                     info.DriveTypeName,
                                     info.FileSystem,
                                     info.VolumeName,
                                     info.SerialNumber,
                                     IntToStr(int(info.MaxFileNameLen)),
                                     info.TotalSizeStr,
                                     info.UsedSizeStr,
                                     info.FreeSizeStr,
                                     YesNo(info.CasePreserved),
                                     YesNo(info.CaseSensitive),
                                     YesNo(info.Unicode),
                                     YesNo(info.ACL),
                                     YesNo(info.FileCompression),
                                     YesNo(info.Compressed)};
        // The loop is bounded by the number of captions, so a caption added without a value here
        // would read past the end of the array.
        for (size_t i = 0; i < fValues.size(); ++i) fValues[i].second->SetCaption(values[i]);
        // The used share of the capacity, both taken as at least 1; no pie for an empty drive.
        if (info.UsedSize > 0)
            fPercent = int(std::lround(100.0 * double(std::max<Int64>(1, info.UsedSize)) /
                                       double(std::max<Int64>(1, info.TotalSize))));
    }
    Pie->Invalidate();
}

void TFDiskInfo::PaintPie() {
    TCanvas* c = Pie->Canvas();
    const TRect r{0, 0, Pie->Width(), Pie->Height()};
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(ColorFree->Brush()->Color());
    c->Pen()->SetColor(clGray);
    c->Ellipse(r);
    // The percentage is rounded: 30 used of 120 gives 25, while a share below half a percent gives
    // 0 and leaves the disc entirely in the free colour.
    if (fPercent <= 0) return;
    c->Brush()->SetColor(ColorUsed->Brush()->Color());
    // From 99.5 percent the rounded value is 100 and the whole disc is painted over instead of a
    // slice.
    if (fPercent >= 100)
        c->Ellipse(r);
    else
        DrawPie(*c, r, double(fPercent));
}

void TFDiskInfo::RefreshClick() {
    // Set before ListDrives, which looks for the row of fDrive to select.
    fDrive = 'C';
    ListDrives();
    ShowDrive(fDrive);
}

void TFDiskInfo::ExplorerClick() {
    const AnsiString root = DriveRoot(fDrive);
    if (!root.empty()) DoShellExecute(seoExplore, root);
}

void DiskInfo(char drive) {
    TFDiskInfo dlg(Application, drive);
    dlg.ShowModal();
}
