#pragma once
// The pupils and instructors windows as the shell reaches them: the pickers, the new-person dialogs,
// the profiles and the two information cards owned by the main window.

#include "shell/people_seam.h"

class TFAvatarOvu;
class TFAvatarPup;

class TPeopleModule : public TPeopleNeighbour {
public:
    void ShowTheList(int page) override;
    bool FindTheList() override;
    TCustomForm* TheListForm() override;
    bool PickOvuID(int& ovu) override;
    bool PickPupilSID(AnsiString& pupil) override;
    bool PickOvuEdit(TfcEditEllipsis* edit) override;
    bool PickPupilEdit(TfcEditEllipsis* edit) override;
    bool PickOvuWithName(int& ovu, AnsiString& name) override;
    bool PickPupilWithName(AnsiString& pupil, AnsiString& name) override;
    bool PickMotoCat(TControl* edit, int& set, TFormAlign align) override;
    bool PickEmailRecipients(TMailList& list, const AnsiString& pupKey) override;
    void ShowImageManager(TPictureField field) override;
    void EditTestCentreList() override;
    void EditCourseSubjects() override;
    bool SelectSubject(AnsiString& course, AnsiString& subject) override;
    void ShowOvuProfile(int ovu, int page) override;
    void ShowPupilProfile(const AnsiString& pupil, int page) override;
    void InsertNewOvu() override;
    void InsertNewPupil() override;
    int CurrentOvuID() override;

    bool CardVisible(int card) override;
    void ShowCard(int card, intptr_t what) override;
    void CloseCard(int card) override;
    void RestoreCardPosition() override;
    void MainWindowPlaced() override;
    void ShowCell(TCell* cell) override;
    TCustomForm* NewAvatarBase(TComponent* owner, int style) override;

    // The cards of the main window, made on first use (none without a main window).
    TFAvatarOvu* OvuCard(bool make);
    TFAvatarPup* PupCard(bool make);
};

// Installs the module into the shell's seam (main() calls it before the program starts).
void InstallPeople();
