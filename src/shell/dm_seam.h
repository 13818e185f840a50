#pragma once
// What the shell asks of the main data module and its table operations. The data module installs its
// own object when it lands; until then the stand-in is a data module with no diary: nothing opens,
// nothing is waiting, and the caption says the diary is closed.

#include <functional>

#include "platform/rtl/types.h"

class TCustomForm;
class TComponent;

class TDmNeighbour {
public:
    virtual ~TDmNeighbour() = default;
    // Creates the main data module (owned by the main window) and frees it; freeing writes the open
    // diary as the last one and closes it.
    virtual void CreateDM(TComponent* /*owner*/) {}
    virtual void FreeDM() {}
    virtual bool IsDiaryOpen() { return false; }
    // Sets the main window's caption from the diary, user and access method.
    virtual void UpdateCaption(TCustomForm* mainForm);
    virtual bool OpenLastDiary() { return false; }
    // Table repairs made while the last diary opened.
    virtual int RepairCount() { return 0; }
    virtual bool ConnectAndOpenDiary(const AnsiString& /*host*/, const AnsiString& /*folder*/,
                                     const AnsiString& /*pupil*/, int /*ovu*/) {
        return false;
    }
    virtual bool CreateAndOpenDiary(const AnsiString& /*folder*/) { return false; }
    // The File menu's dialogs with their folder work; true when a diary was opened.
    virtual bool NewDiary() { return false; }
    virtual bool OpenDiaryFromFolder() { return false; }
    virtual void CloseDiary() {}
    virtual void RenameDiary() {}
    virtual void DeleteDiary() {}
    // Closes the diary, runs the callback (when given) and opens it again. Without a diary there is
    // nothing to close or open: only the callback runs.
    virtual void ReopenDiary(const std::function<bool()>& callback) {
        if (callback) callback();
    }
    virtual void RefreshDateFormats() {}
    virtual void ForgetFilters() {}
    virtual void RunDueSchedules() {}
    virtual void RunMaintenanceUtility() {}
    // The data module's flags the main window reads and sets.
    bool LoggedOff = false;
    bool QuitAtOnce = false;
    bool UpdatesWindowOpen = false;
};

TDmNeighbour& DmNeighbour();
void InstallDmNeighbour(TDmNeighbour* neighbour);
