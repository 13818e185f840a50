#pragma once
// The start page: a borderless picture window that covers the time in which the main window opens its
// diary (closed by the main window's first show, never sooner than 2000 ms after it appeared), and the
// About box (shown modally with an "Exit" button). Its information labels appear in four groups, one
// after another, each with the start sound.

#include <functional>

#include "platform/vcl/forms.h"

class TButton;
class TLabel;
class TPaintBox;

class TFStartPage : public TForm {
public:
    TFStartPage(TComponent* owner, bool modal);
    ~TFStartPage() override;

    bool Modal() const { return fModal; }
    TLabel* LabVersion = nullptr;
    TLabel* eSwitchboard = nullptr;
    TButton* BtnExit = nullptr;

    // Fills the version and installation labels.
    void FillLabels();
    // Shows the labels of group g (tag g, each followed by a short wait) and 11·g (at once).
    void RevealGroup(int g);
    // The staged reveal of the four groups; runs once per page.
    void RevealAll();

    // Takes the modeless page off the screen at once (a click on it, or a dialog that opens while it
    // is up); CloseStartPage then frees it without waiting.
    void Dismiss();

    void FormCloseQuery(TObject* sender, bool& canClose);
    void eSwitchboardClick(TObject* sender);
    void Dispatch(TMessage& m) override;

protected:
    void DoShow() override;

private:
    void PaintPicture(TObject* sender);
    TPaintBox* fPicture = nullptr;
    bool fModal;
    bool fRevealPending = false;
};

void ShowStartPage(bool modal);
void CloseStartPage();
TFStartPage* FindStartPage();

// The tick count and the waits of the start page; tests give a fixed clock. The reveal's wait handles
// messages, the close's wait does not.
extern std::function<DWord()> StartPageTicks;
extern std::function<void(DWord ms, bool handleMessages)> StartPageWait;
