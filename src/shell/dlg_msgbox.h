#pragma once
// The themed message box that replaces the system boxes of the fourteen message functions, and the HTML
// choice page.
//
// A box shows a heading bar with the kind's picture, the message as a paragraph and one to three
// buttons; it plays the kind's sound when it becomes active. A message beginning with "~" flashes the
// caption until the box closes.

#include "foundation/fn_messages.h"
#include "shell/dlg_base.h"

class TDlgBar;
class TfcButton;
class TfcParagraph;
class TImage;
class TTimer;

enum TMsgButtons { mbsSingle, mbsOKCancel, mbsYesNo, mbsYesNoCancel, mbsOKIgnoreCancel };

class TFMsg : public TFBaseForm {
public:
    explicit TFMsg(TComponent* owner);

    TDlgBar* Head1 = nullptr;
    TImage* Image1 = nullptr;
    TfcParagraph* fcParagraph1 = nullptr;
    TDlgBar* Foot1 = nullptr;
    TfcButton* Btn1 = nullptr;
    TfcButton* Btn2 = nullptr;
    TfcButton* Btn3 = nullptr;
    TTimer* Timer1 = nullptr;
    TMsgBoxType Kind() const { return fKind; }

    // Captions the buttons and gives their results for the set.
    void SetButtons(TMsgButtons set);
    // Fills the box with the text of the kind (heading, picture, paragraph, height) without showing it.
    void Prepare(const AnsiString& text, TMsgBoxType kind);
    // Prepare, then shows the box modally; the modal result.
    int Execute(const AnsiString& text, TMsgBoxType kind);
    // How many times the caption has flashed.
    int Flashes() const { return fFlashes; }

protected:
    void Activate() override;

private:
    TMsgBoxType fKind = mbtINFO;
    int fFlashes = 0;
};

// The default heading, the picture's resource name and the sound of a kind.
AnsiString MsgKindHeading(TMsgBoxType kind);
AnsiString MsgKindPicture(TMsgBoxType kind);

// Shows the text in a fresh box of the kind and set owned by the application; the button's result.
int ShowMsg(const AnsiString& text, TMsgBoxType kind, TMsgButtons set);

// Fills the fourteen message hooks with the themed box; ClearMsgBoxPtr empties them again.
void InitMsgBoxPtr();
void ClearMsgBoxPtr();

// Shows the HTML fragment in a page width x height; a link "#word" closes it with the answer "#word",
// closing it otherwise answers "#Abort".
AnsiString ShowHtmlMessage(const AnsiString& html, int width, int height);
