#pragma once
// What the shell asks of the pupils and instructors subsystem: the filter list window, the pickers,
// the profiles and the two information cards. Until it installs its own object the pickers are
// cancelled, no window opens and the cards are never visible.

#include "foundation/fn_forms.h"
#include "platform/rtl/types.h"

class TCell;
class TControl;
class TfcEditEllipsis;
class TComponent;
class TCustomForm;
class TMailList;

// The picture fields the images manager opens on.
enum TPictureField { pfPupil, pfOvu, pfVehicle };

class TPeopleNeighbour {
public:
    virtual ~TPeopleNeighbour() = default;
    virtual void ShowTheList(int /*page*/) {}
    virtual bool FindTheList() { return false; }
    // The filter list window when it is open.
    virtual TCustomForm* TheListForm() { return nullptr; }
    virtual bool PickOvuID(int& /*ovu*/) { return false; }
    virtual bool PickPupilSID(AnsiString& /*pupil*/) { return false; }
    virtual void ShowOvuProfile(int /*ovu*/, int /*page*/) {}
    virtual void ShowPupilProfile(const AnsiString& /*pupil*/, int /*page*/) {}
    // The instructor card (0) and the pupil card (1).
    virtual bool CardVisible(int /*card*/) { return false; }
    virtual void ShowCard(int /*card*/, intptr_t /*what*/) {}
    virtual void CloseCard(int /*card*/) {}
    virtual void RestoreCardPosition() {}
    // The main window's size or place changed (the window manager maximized it after it showed, or the
    // user moved or sized it): the instructor card standing at its default place keeps to the status bar.
    virtual void MainWindowPlaced() {}
    virtual int CurrentOvuID() { return 0; }

    // ---- The menus' and the grid's windows ----

    // Fills the list with the recipients the user picks (the pupil preselected when given); true when
    // confirmed.
    virtual bool PickEmailRecipients(TMailList& /*list*/, const AnsiString& /*pupKey*/) { return false; }
    // The images manager on the picture field, at the table's current record.
    virtual void ShowImageManager(TPictureField /*field*/) {}
    // The new-record dialogs followed by the profile.
    virtual void InsertNewOvu() {}
    virtual void InsertNewPupil() {}
    virtual void EditCourseSubjects() {}
    virtual void EditTestCentreList() {}
    // The course and subject selector, opened on the given pair; true with the chosen pair.
    virtual bool SelectSubject(AnsiString& /*course*/, AnsiString& /*subject*/) { return false; }
    // The pupil card shows the cell.
    virtual void ShowCell(TCell* /*cell*/) {}
    // An information card window for the grid's double-booking list (owned by owner); none without it.
    virtual TCustomForm* NewAvatarBase(TComponent* /*owner*/, int /*style*/) { return nullptr; }

    // ---- The pickers of the grid's and the booking windows' edits ----

    // The instructor picker preset to the edit's instructor number; on a choice the number goes into
    // the edit's identifier and the name into its text.
    virtual bool PickOvuEdit(TfcEditEllipsis* /*edit*/) { return false; }
    // The pupil picker preset to the pupil key in the edit's identifier text; on a choice the key goes
    // there and the name into the edit's text.
    virtual bool PickPupilEdit(TfcEditEllipsis* /*edit*/) { return false; }
    // The pickers answering the chosen name as well (in the program's name order).
    virtual bool PickOvuWithName(int& /*ovu*/, AnsiString& /*name*/) { return false; }
    virtual bool PickPupilWithName(AnsiString& /*pupil*/, AnsiString& /*name*/) { return false; }
    // The vehicle category picker dropped at the edit; on OK the set takes the ticked categories.
    virtual bool PickMotoCat(TControl* /*edit*/, int& /*set*/, TFormAlign /*align*/) { return false; }
};

TPeopleNeighbour& PeopleNeighbour();
void InstallPeopleNeighbour(TPeopleNeighbour* neighbour);
