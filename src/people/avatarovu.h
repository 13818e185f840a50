#pragma once
// The instructor card: name, phones, vehicle categories, working days, operating postcodes and the
// picture of an instructor, placed by the main window's status bar or where the user left it.

#include "people/avatarbase.h"

class TControl;

class TFAvatarOvu : public TFAvatarBase {
public:
    explicit TFAvatarOvu(TComponent* owner);
    ~TFAvatarOvu() override;
    // Places the card: its saved place, or the main window's lower left corner above the status bar.
    void RestorePosition(TControl* statusBar);
    // Whether the card stands where RestorePosition put it by default (above the status bar) and was not
    // moved since: such a card follows the main window when the window manager sizes it.
    bool AtDefaultPlace() const;
    // Fills the card with the instructor (the current instructor stays current); an unknown number keeps
    // the texts shown.
    void ShowOvu(int ovuID);

    TLabel* dbName = nullptr;
    TLabel* dbTelH = nullptr;
    TLabel* dbTelM = nullptr;
    TLabel* dbCat = nullptr;
    TLabel* dbDays = nullptr;
    TLabel* dbPoCo = nullptr;

private:
    bool fDefaultPlaced = false;
    TPoint fDefaultPlace{0, 0};
};

// "L:%d;T:%d;" read back: the left and top, each -1 when missing or not a number.
void ParseCardPlace(const AnsiString& text, int& left, int& top);
