#include "shell/dlgbasefind.h"

#include <algorithm>
#include <vector>

#include "face/fcedit.h"
#include "foundation/fn_messages.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/forms.h"

namespace {

// The search edit with the focus, when searching is allowed in it.
JSearch* FocusedSearch() {
    auto* edit = dynamic_cast<JSearch*>(Screen ? Screen->ActiveControl() : nullptr);
    return edit && edit->Searchable() ? edit : nullptr;
}

// The find windows alive, in the order they were made, and the screen's handler from before the first.
// The screen's handler runs the former one and then brings each window's Find up to date; the last
// window to go gives the former handler back. (Each window keeping the handler it found and restoring
// it would leave the screen with a closed window's handler when the windows close out of order.)
std::vector<TFDlgBaseFind*> FindWindows;
TNotifyEvent FormerChange;

} // namespace

TFDlgBaseFind::TFDlgBaseFind(TComponent* owner, int mode, TDataSource* primary, TDataSource* secondary)
    : TFDlgBaseDbPrint(owner, mode, primary, secondary) {
    // Find Next shares Ctrl+N with New; the list gives a shortcut to its first action, so Ctrl+N stays
    // New.
    aFind = new TAction(this);
    aFind->SetName("aFind");
    aFind->SetCaption("Find");
    aFind->SetHint("Find text in selected field");
    aFind->SetShortCut(ShortCut('F', ssCtrl));
    aFindNext = new TAction(this);
    aFindNext->SetName("aFindNext");
    aFindNext->SetCaption("Find Next");
    aFindNext->SetHint("Find next");
    aFindNext->SetShortCut(ShortCut('N', ssCtrl));
    for (TAction* a : {aFind, aFindNext}) {
        a->OnExecute = [this](TObject* s) { aFindNextExecute(s); };
        a->SetActionList(ActionList1);
        a->SetEnabled(false);
    }
    FindBtn = AddMenuLink<TImgActionLink>("FindBtn", "Find", 2, 4);
    FindBtn->SetAction(aFind);
    FindNextBtn = AddMenuLink<TImgActionLink>("FindNextBtn", "Find Next", 2, 5);
    FindNextBtn->SetAction(aFindNext);

    if (FindWindows.empty()) {
        FormerChange = Screen->OnActiveControlChange;
        Screen->OnActiveControlChange = [](TObject* s) {
            if (FormerChange) FormerChange(s);
            const std::vector<TFDlgBaseFind*> windows = FindWindows;
            for (TFDlgBaseFind* w : windows)
                if (std::find(FindWindows.begin(), FindWindows.end(), w) != FindWindows.end())
                    w->ActiveControlChange(s);
        };
    }
    FindWindows.push_back(this);
}

TFDlgBaseFind::~TFDlgBaseFind() {
    FindWindows.erase(std::remove(FindWindows.begin(), FindWindows.end(), this), FindWindows.end());
    if (FindWindows.empty()) {
        if (Screen) Screen->OnActiveControlChange = FormerChange;
        FormerChange = nullptr;
    }
}

void TFDlgBaseFind::ActiveControlChange(TObject*) {
    const bool searchable = FocusedSearch() != nullptr;
    aFind->SetEnabled(searchable);
    aFindNext->SetEnabled(searchable);
}

void TFDlgBaseFind::BeforeFind() {}

void TFDlgBaseFind::AfterFind() {
    UpdateActionStates();
}

void TFDlgBaseFind::aFindNextExecute(TObject* sender) {
    BeforeFind();
    if (JSearch* edit = FocusedSearch()) {
        aFind->SetCaption("Cancel Find");
        const int found = SearchNext(edit, sender == aFind);
        aFind->SetCaption("Find");
        if (found == 0) Warning("Not found");
    }
    AfterFind();
}
