#pragma once
// What the shell asks of the pupils and instructors subsystem: the filter list window, the pickers,
// the profiles and the two information cards. Until it installs its own object the pickers are
// cancelled, no window opens and the cards are never visible.

#include "platform/rtl/types.h"

class TCustomForm;

class TPeopleNeighbour {
public:
    virtual ~TPeopleNeighbour() = default;
    virtual void ShowTheList(int /*page*/) {}
    virtual bool FindTheList() { return false; }
    // The filter list window when it is open.
    virtual TCustomForm* TheListForm() { return nullptr; }
    virtual bool PickOvuID(int& /*ovu*/) { return false; }
    virtual bool PickPupilSID(AnsiString& /*pupil*/) { return false; }
    virtual void ShowOvuProfile(int /*page*/) {}
    virtual void ShowPupilProfile(const AnsiString& /*pupil*/, int /*page*/) {}
    // The instructor card (0) and the pupil card (1).
    virtual bool CardVisible(int /*card*/) { return false; }
    virtual void ShowCard(int /*card*/, intptr_t /*what*/) {}
    virtual void CloseCard(int /*card*/) {}
    virtual void RestoreCardPosition() {}
    virtual int CurrentOvuID() { return 0; }
};

TPeopleNeighbour& PeopleNeighbour();
void InstallPeopleNeighbour(TPeopleNeighbour* neighbour);
