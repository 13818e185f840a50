// A window closed to be freed is never freed while a routine of its own still runs: neither while its
// handler waits on a modal window it opened (which closes it meanwhile), nor while the handler that closed
// it pumps messages. It is freed once control is back in the event loop.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"

namespace {

// Tells whether a component has been freed.
class TFreeWatch : public TComponent {
public:
    explicit TFreeWatch(TComponent* watched) : TComponent(nullptr) { watched->FreeNotification(this); }
    bool Freed = false;

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == opRemove) Freed = true;
    }
};

// A modeless window freed when closed, with one button whose handler runs the case's routine and then
// uses the window again (as a list's "Edit" closes its list once the dialog it opened is done).
struct TListWindow : TForm {
    TButton* Button;
    std::function<void(TListWindow*)> OnButton;
    std::string* Seen = nullptr; // what the handler found of its window after the routine
    TListWindow() : TForm(nullptr) {
        SetBounds(0, 0, 240, 100);
        Button = new TButton(this);
        Button->SetParent(this);
        Button->SetCaption("Edit");
        Button->SetBounds(8, 8, 75, 25);
        Button->OnClick = [this](TObject*) {
            OnButton(this);
            *Seen = Caption() + (Visible() ? " shown" : " hidden");
            Close();
        };
        OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
        SetCaption("List");
    }
};

bool Listed(const TCustomForm* form) {
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (Screen->Forms(i) == form) return true;
    return false;
}

TEST(FormRelease, AWindowIsFreedOnlyOnceItsOwnRoutinesHaveEnded) {
    struct TCase {
        const char* What;
        std::function<void(TListWindow*)> Routine;
    };
    const TCase cases[] = {
        {"closed by a window shown while its handler waits on a modal dialog",
         [](TListWindow* list) {
             AnswerNextModal([list](TCustomForm* dialog) {
                 // The dialog shows a new list, which closes the one of its kind already open.
                 list->Close();
                 ProcessPendingEvents();
                 Application->ProcessMessages();
                 dialog->SetModalResult(mrOk);
             });
             TForm dialog(nullptr);
             dialog.ShowModal();
         }},
        {"closed by its own handler, which then pumps messages",
         [](TListWindow* list) {
             list->Close();
             ProcessPendingEvents();
             Application->ProcessMessages();
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        auto* list = new TListWindow;
        TFreeWatch watch(list);
        bool freedInRoutine = true, listedInRoutine = true;
        std::string seen;
        list->Seen = &seen;
        list->OnButton = [&](TListWindow* l) {
            c.Routine(l);
            freedInRoutine = watch.Freed;
            listedInRoutine = Listed(l);
        };
        list->Show();
        ProcessPendingEvents();
        SimulateClick(list->Button, 4, 4);
        EXPECT_FALSE(freedInRoutine);
        EXPECT_FALSE(listedInRoutine) << "a closed window is no open form";
        if (!freedInRoutine) EXPECT_EQ(seen, "List hidden");
        ProcessPendingEvents();
        EXPECT_TRUE(watch.Freed) << "not freed once the event loop had control again";
        EXPECT_EQ(PendingModalAnswers(), 0);
        ClearTestAnswers();
    }
}

} // namespace
