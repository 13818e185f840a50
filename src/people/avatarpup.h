#pragma once
// The pupil card: name, vehicle, address, phones and picture of the pupil of the selected diary cell,
// placed beside the cell.

#include "people/avatarbase.h"

class TCell;
class TLesson;

class TFAvatarPup : public TFAvatarBase {
public:
    explicit TFAvatarPup(TComponent* owner);
    // Fills the card from the cell's (first) lesson; an empty cell, a DNB or no diary blanks it. True
    // when a picture was loaded.
    bool ShowCell(TCell* cell);
    bool ShowLesson(const TLesson& lesson);
    // Empties the texts (the pupil key in the name's hint stays) and shows the default picture.
    void Blank();

    TLabel* dbName = nullptr;
    TLabel* dbMotoCat = nullptr;
    TLabel* dbAddr = nullptr;
    TLabel* dbStreet = nullptr;
    TLabel* dbTown = nullptr;
    TLabel* dbCounty = nullptr;
    TLabel* dbPoCo = nullptr;
    TLabel* dbTelH = nullptr;
    TLabel* dbTelW = nullptr;
    TLabel* dbTelM = nullptr;
    // How many times the card reloaded the week for the pupils' details.
    int DetailReloads = 0;
};
