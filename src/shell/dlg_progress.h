#pragma once
// The progress dialog of short operations: a small dialog with a bar that disables every other window of
// the program while the caller goes on working (the caller processes messages for it to repaint). At
// most one progress object exists at a time.

#include <functional>

#include "platform/vcl/forms.h"

class TDlgBar;
class TfcButton;
class TfcLabel;
class TModalForm;
class TProgressBar;
class TTimer;

class TFProgress : public TForm {
public:
    explicit TFProgress(TComponent* owner);
    TDlgBar* Head1 = nullptr;
    TfcLabel* LabTitle = nullptr;
    TProgressBar* PBar = nullptr;
    TfcLabel* CountLab = nullptr;
    TfcButton* BtnCancel = nullptr;
};

// Owns the dialog and the disabling of the other windows.
class TProgressFormBase : public TObject {
public:
    ~TProgressFormBase() override;
    TFProgress* Form() const { return fForm; }
    // Colours and captions the form ("Printing..." unless a caption is given) and shows it as if modal
    // with the hourglass.
    void Start(const AnsiString& caption, const AnsiString& title);

protected:
    TProgressFormBase() = default;
    virtual TFProgress* CreatePForm() = 0;

private:
    TFProgress* fForm = nullptr;
    TModalForm* fModal = nullptr;
};

class TPrinting : public TProgressFormBase {
protected:
    TFProgress* CreatePForm() override;
};

// A progress whose bar moves by itself every 150 ms by a fixed step.
class TWaiting : public TPrinting {
public:
    TWaiting();
    ~TWaiting() override;
    int TimerStep() const { return fStep; }
    void SetTimerStep(int step);
    bool Cancelled = false;
    // One tick of the timer: the bar moves by the step, never past its end.
    void Tick();

private:
    TTimer* fTimer = nullptr;
    int fStep = 1;
};

// The progress object shown now, or none.
extern TProgressFormBase* Progress;

using TProgressCancel = std::function<void()>;

// Ends any progress and shows a new one (title "Operation in progress, please wait" when empty), with
// the Cancel button when a cancel action is given, at 0 of maximum.
TProgressFormBase* MakeProgress(const AnsiString& caption, const AnsiString& title, int maximum,
                                TProgressCancel cancel = nullptr);
// The same with a bar that moves by itself: maximum / 150 every 150 ms, at least 1.
TProgressFormBase* WaitProgress(const AnsiString& caption, const AnsiString& title, int maximum,
                                TProgressCancel cancel = nullptr);
void StepIt();
// The position becomes the smaller of n and the maximum.
void SetProgress(int n);
// Advances by delta (1 for 0), never past the maximum; with showCount shows "Record %d of %d".
void StepProgress(int delta, bool showCount);
// A waiting progress only notes the cancel; any other ends at once.
void CancelProgress();
// Lets a waiting progress run its bar to the end (stepping by a third of what is left, at least 1),
// unless cancelled meanwhile; then ends the progress.
void EndWaiting();
// Frees the progress: the dialog closes and the other windows are enabled again.
void EndProgress();
// With ms above 0 first runs the bar to its end in at most four steps ms apart.
void EndProgress(int ms);
// The same, doing the last of the work meanwhile: work runs once while the bar stands where the task left
// it, and its time counts toward the wait before the first step (with no steps left, or no progress
// shown, it simply runs). The progress ends also when work throws.
void EndProgress(int ms, const std::function<void()>& work);
