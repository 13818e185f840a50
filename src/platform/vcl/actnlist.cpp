// Actions and action lists.

#include <algorithm>

#include "platform/vcl/actnlist.h"

bool TBasicAction::Execute() {
    if (!OnExecute) return false;
    OnExecute(this);
    return true;
}

bool TBasicAction::Update() {
    if (!OnUpdate) return false;
    OnUpdate(this);
    return true;
}

TAction::~TAction() {
    if (fList) fList->RemoveAction(this);
}

void TAction::Changed() {
    // Runs over a copy, so a client that adds or removes clients while being told does not disturb
    // the loop.
    for (auto& [key, fn] : std::vector<std::pair<void*, std::function<void(TAction*)>>>(fClients))
        fn(this);
}

void TAction::SetCaption(const AnsiString& v) {
    fCaption = v;
    Changed();
}

void TAction::SetChecked(bool v) {
    fChecked = v;
    Changed();
}

void TAction::SetEnabled(bool v) {
    fEnabled = v;
    Changed();
}

void TAction::SetVisible(bool v) {
    fVisible = v;
    Changed();
}

void TAction::SetHint(const AnsiString& v) {
    fHint = v;
    Changed();
}

void TAction::SetImageIndex(int v) {
    fImageIndex = v;
    Changed();
}

void TAction::SetActionList(TCustomActionList* l) {
    if (fList == l) return;
    // The old list lets go first, because AddAction sets fList without taking the action out of
    // another list.
    if (fList) fList->RemoveAction(this);
    if (l) l->AddAction(this);
}

bool TAction::Execute() {
    if (!fEnabled) return false;
    if (fList && fList->OnExecute) {
        bool handled = false;
        fList->OnExecute(this, handled);
        // A list handler that sets handled keeps the action's own OnExecute from running.
        if (handled) return true;
    }
    return TBasicAction::Execute();
}

void TAction::AddClient(std::function<void(TAction*)> update, void* key) {
    // Keeps one entry per key: linking again replaces the callback and moves it to the end.
    RemoveClient(key);
    fClients.emplace_back(key, std::move(update));
}

void TAction::RemoveClient(void* key) {
    fClients.erase(
        std::remove_if(fClients.begin(), fClients.end(), [key](auto& p) { return p.first == key; }),
        fClients.end());
}

TCustomActionList::~TCustomActionList() {
    // The list does not delete its actions; clearing the link keeps their destructors from calling
    // a list that is gone.
    for (TAction* a : fActions)
        a->fList = nullptr;
}

void TCustomActionList::AddAction(TAction* a) {
    if (!a || std::find(fActions.begin(), fActions.end(), a) != fActions.end()) return;
    fActions.push_back(a);
    a->fList = this;
}

void TCustomActionList::RemoveAction(TAction* a) {
    fActions.erase(std::remove(fActions.begin(), fActions.end(), a), fActions.end());
    // An action already linked to another list keeps that link.
    if (a && a->fList == this) a->fList = nullptr;
}

bool TCustomActionList::IsShortCut(TShortCut sc) {
    for (TAction* a : std::vector<TAction*>(fActions)) {
        if (a->ShortCut() != sc) continue;
        // Updating first lets OnUpdate switch the action on or off before Enabled is tested.
        a->Update();
        // A disabled match ends the search, so a later action with the same shortcut is not tried.
        if (!a->Enabled()) return false;
        a->Execute();
        return true;
    }
    return false;
}

void TCustomActionList::UpdateActions() {
    for (TAction* a : std::vector<TAction*>(fActions)) {
        // Starts false for each action, so one handled action does not suppress the next one's
        // Update.
        bool handled = false;
        if (OnUpdate) OnUpdate(a, handled);
        if (!handled) a->Update();
    }
}
