// The progress dialog and its objects.

#include "shell/dlg_progress.h"

#include <chrono>
#include <cstdint>

#include "face/face_theme.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_system.h"
#include "foundation/fn_windows.h"
#include "platform/rtl/format.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "shell/dlg_parts.h"

// Shows a small dialog with a bar while the caller works. The global Progress is the shared state:
// Begin ends the old object, stores the new one there and has Start build its form, and the step
// functions reach the bar through Bar and do nothing without one. A TWaiting adds a timer that
// moves the bar, which needs window messages to be handled. The EndProgress calls free the object
// and, with it, the form.
TProgressFormBase* Progress = nullptr;

namespace {

constexpr int kTick = 150; // ms between two steps of a waiting progress

// Waits ms and handles window messages meanwhile.
void Pause(int ms) {
    static const volatile bool never = false;
    Delay(DWord(ms), never);
}

} // namespace

// ---------------------------------------------------------------------------------------- TFProgress

TFProgress::TFProgress(TComponent* owner) : TForm(owner) {
    SetBorderStyle(bsDialog);
    SetBorderIcons(0);
    SetPosition(poScreenCenter);
    SetClientWidth(450);
    SetClientHeight(217);
    SetCaption("Printing...");
    Font()->SetName("Verdana");
    Font()->SetHeight(-11);
    if (THEME) SetColor(THEME->cFormBk);
    Head1 = MakeHeadBar(this, "Printing...");
    LabTitle = new TfcLabel(this);
    LabTitle->SetName("LabTitle");
    LabTitle->SetParent(this);
    LabTitle->SetBounds(32, 60, 385, 18);
    PBar = new TProgressBar(this);
    PBar->SetName("PBar");
    PBar->SetParent(this);
    PBar->SetBounds(32, 90, 385, 25);
    PBar->SetStep(1);
    CountLab = new TfcLabel(this);
    CountLab->SetName("CountLab");
    CountLab->SetParent(this);
    CountLab->SetBounds(32, 122, 385, 18);
    CountLab->SetCaption("Record %d of %d");
    // Hidden until StepProgress fills it in, since the caption still holds the bare format text.
    CountLab->SetVisible(false);
    BtnCancel = new TfcButton(this);
    BtnCancel->SetName("BtnCancel");
    BtnCancel->SetParent(this);
    BtnCancel->SetCaption("Cancel");
    BtnCancel->SetCancel(true);
    // 450 here and 217 below repeat the client size set above, so they must change with it.
    BtnCancel->SetLeft((450 - BtnCancel->Width()) / 2);
    BtnCancel->SetTop(217 - 16 - BtnCancel->Height());
    BtnCancel->SetVisible(false);
}

// --------------------------------------------------------------------------------- TProgressFormBase

TProgressFormBase::~TProgressFormBase() {
    // Keeps the global from pointing at a freed object when someone deletes the progress directly
    // and not through EndProgress.
    if (Progress == this) Progress = nullptr;
    // fModal was made from the form, so it goes first, while the form still exists.
    delete fModal;
    delete fForm;
}

void TProgressFormBase::Start(const AnsiString& caption, const AnsiString& title) {
    // Called here and not in the constructor, where a virtual call would not reach the derived
    // class.
    fForm = CreatePForm();
    if (THEME) fForm->SetColor(THEME->cFormBk);
    if (!caption.empty()) {
        fForm->SetCaption(caption);
        fForm->Head1->SetCaption(caption);
    }
    fForm->LabTitle->SetCaption(title);
    // Comes last, so the form has its colour and captions before it is shown.
    fModal = ModalMake(fForm, crHourGlass);
}

TFProgress* TPrinting::CreatePForm() {
    return new TFProgress(Application);
}

// ------------------------------------------------------------------------------------------ TWaiting

TWaiting::TWaiting() {
    fTimer = new TTimer(nullptr);
    fTimer->SetInterval(kTick);
    fTimer->SetOnTimer([this](TObject*) { Tick(); });
}

TWaiting::~TWaiting() {
    // Runs before the base destructor frees the form, so no tick can reach a bar that is gone.
    delete fTimer;
}

void TWaiting::SetTimerStep(int step) {
    fStep = std::max(step, 1);
}

void TWaiting::Tick() {
    // The timer exists from the constructor on, but the form only from Start on.
    if (!Form()) return;
    TProgressBar* bar = Form()->PBar;
    bar->SetPosition(std::min(bar->Position() + fStep, bar->Max()));
}

// --------------------------------------------------------------------------------------- the calls

namespace {

TProgressFormBase* Begin(TProgressFormBase* progress, const AnsiString& caption, const AnsiString& title,
                         int maximum, TProgressCancel cancel) {
    EndProgress();
    Progress = progress;
    progress->Start(caption, title.empty() ? AnsiString("Operation in progress, please wait") : title);
    TFProgress* form = progress->Form();
    if (cancel) {
        form->BtnCancel->SetVisible(true);
        // The handler keeps its own copy of the action, because the parameter ends with this call.
        form->BtnCancel->OnClick = [cancel](TObject*) { cancel(); };
    }
    form->PBar->SetMax(maximum);
    form->PBar->SetPosition(0);
    return progress;
}

TProgressBar* Bar() {
    return Progress && Progress->Form() ? Progress->Form()->PBar : nullptr;
}

} // namespace

TProgressFormBase* MakeProgress(const AnsiString& caption, const AnsiString& title, int maximum,
                                TProgressCancel cancel) {
    return Begin(new TPrinting, caption, title, maximum, std::move(cancel));
}

TProgressFormBase* WaitProgress(const AnsiString& caption, const AnsiString& title, int maximum,
                                TProgressCancel cancel) {
    // A maximum of 3000 gives a step of 20, so the bar fills in 150 ticks, about 22.5 seconds.
    auto* waiting = new TWaiting;
    // A maximum below 150 would give a step of 0, and the bar would never move.
    waiting->SetTimerStep(maximum / kTick);
    return Begin(waiting, caption, title, maximum, std::move(cancel));
}

void StepIt() {
    if (TProgressBar* bar = Bar()) bar->SetPosition(std::min(bar->Position() + bar->Step(), bar->Max()));
}

void SetProgress(int n) {
    if (TProgressBar* bar = Bar()) bar->SetPosition(std::min(n, bar->Max()));
}

void StepProgress(int delta, bool showCount) {
    TProgressBar* bar = Bar();
    if (!bar) return;
    bar->SetPosition(std::min(bar->Position() + (delta == 0 ? 1 : delta), bar->Max()));
    if (showCount) {
        TfcLabel* count = Progress->Form()->CountLab;
        // Read back after the step, so label and bar agree: from 8 of 10, a delta of 5 shows
        // "Record 10 of 10".
        count->SetCaption(Format("Record %d of %d", {bar->Position(), bar->Max()}));
        count->SetVisible(true);
    }
}

void CancelProgress() {
    // Only the flag is set, because EndWaiting may be in its loop and still using the object.
    if (auto* waiting = dynamic_cast<TWaiting*>(Progress))
        waiting->Cancelled = true;
    else
        EndProgress();
}

void EndWaiting() {
    if (auto* waiting = dynamic_cast<TWaiting*>(Progress)) {
        TProgressBar* bar = Bar();
        // A third of what is left is 0 once fewer than three steps remain: the step is at least 1, so
        // the bar always reaches its end.
        waiting->SetTimerStep((bar->Max() - bar->Position()) / 3);
        // The loop itself moves nothing: Tick does, while Pause handles messages. With 90 left the
        // step is 30, so three ticks end it.
        while (bar->Position() < bar->Max() && !waiting->Cancelled)
            Pause(kTick);
    }
    EndProgress();
}

void EndProgress() {
    TProgressFormBase* progress = Progress;
    // Cleared before the delete, so code that runs while the form closes finds no progress.
    Progress = nullptr;
    delete progress;
}

void EndProgress(int ms) {
    EndProgress(ms, nullptr);
}

void EndProgress(int ms, const std::function<void()>& work) {
    struct TEnd {
        ~TEnd() { EndProgress(); }
    } end;
    // An empty work counts as done, since calling it would throw.
    bool worked = !work;
    if (TProgressBar* bar = Bar(); bar && ms > 0) {
        const int step = std::max((bar->Max() - bar->Position()) / 3, 1);
        // The fourth step takes up the rounding: 100 left gives a step of 33 and stops at 33, 66,
        // 99 and 100.
        for (int i = 0; i < 4 && bar->Position() < bar->Max(); ++i) {
            int wait = ms;
            if (!worked) {
                const auto start = std::chrono::steady_clock::now();
                worked = true;
                work();
                const auto spent = std::chrono::steady_clock::now() - start;
                // With ms at 200, work of 120 ms leaves a wait of 80. Work of 500 ms is capped at
                // 200, so the wait is 0 and the first step follows at once.
                wait -= int(std::min<std::int64_t>(
                    ms, std::chrono::duration_cast<std::chrono::milliseconds>(spent).count()));
            }
            if (wait > 0) Pause(wait);
            bar->SetPosition(std::min(bar->Position() + step, bar->Max()));
            ProcessMessages();
        }
    }
    if (!worked) work();
}
