#pragma once
// What the shell asks of the diary grid and its day header. The diary subsystem installs its own
// object; until then the grid and the header are empty panels and no key or picture comes from them.

#include <memory>

#include "platform/rtl/types.h"
#include "platform/vcl/controls.h"

class TBitmap;

class TDiaryNeighbour {
public:
    virtual ~TDiaryNeighbour() = default;
    // The day header (44 high) and the grid on the main window.
    virtual TControl* CreateHeader(TWinControl* parent);
    virtual TControl* CreateGrid(TWinControl* parent);
    // The grid's key handling; true when the grid took the key.
    virtual bool DoDiaryKeys(Word& /*key*/, TShiftState /*shift*/) { return false; }
    virtual void DoWheel(int /*delta*/) {}
    // The printable picture of the displayed week; null when there is none.
    virtual std::unique_ptr<TBitmap> GetPrintPageBitmap() { return nullptr; }
    // The first date of the displayed week.
    virtual TDateTime WeekStart() { return 0; }
    virtual void CursorStartWeek() {}
    virtual void WAlarm(bool /*on*/) {}
    virtual void CellChange() {}
    virtual void SetSound(bool /*on*/) {}
    virtual void FocusGrid() {}
};

TDiaryNeighbour& DiaryNeighbour();
void InstallDiaryNeighbour(TDiaryNeighbour* neighbour);
