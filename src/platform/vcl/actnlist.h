#pragma once
// Actions: commands with caption, state and shortcut shared by the controls and menu items linked to them.

#include <functional>
#include <vector>

#include "platform/vcl/controls.h"

class TCustomActionList;

class TBasicAction : public TComponent {
public:
    explicit TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}
    // Runs OnExecute; true when something handled it.
    virtual bool Execute();
    virtual bool Update();
    TNotifyEvent OnExecute;
    TNotifyEvent OnUpdate;
};

class TAction : public TBasicAction {
public:
    explicit TAction(TComponent* AOwner) : TBasicAction(AOwner) {}
    ~TAction() override;
    const AnsiString& Caption() const { return fCaption; }
    void SetCaption(const AnsiString& v);
    bool Checked() const { return fChecked; }
    void SetChecked(bool v);
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool v);
    bool Visible() const { return fVisible; }
    void SetVisible(bool v);
    const AnsiString& Hint() const { return fHint; }
    void SetHint(const AnsiString& v);
    TShortCut ShortCut() const { return fShortCut; }
    void SetShortCut(TShortCut v) { fShortCut = v; }
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int v);
    TCustomActionList* ActionList() const { return fList; }
    void SetActionList(TCustomActionList* l);
    bool Execute() override;

    // Clients (controls and menu items) follow the action's state.
    void AddClient(std::function<void(TAction*)> update, void* key);
    void RemoveClient(void* key);

private:
    friend class TCustomActionList;
    void Changed();
    AnsiString fCaption, fHint;
    bool fChecked = false, fEnabled = true, fVisible = true;
    TShortCut fShortCut = 0;
    int fImageIndex = -1;
    TCustomActionList* fList = nullptr;
    std::vector<std::pair<void*, std::function<void(TAction*)>>> fClients;
};

// Moves a client's action link (`slot`) to `action` (or to none): the client leaves its old action, then
// takes the new action's state through `update`, now and on every change, and hears of its destruction.
void LinkAction(TAction*& slot, TAction* action, TComponent* client, std::function<void(TAction*)> update);

using TActionEvent = std::function<void(TBasicAction* Action, bool& Handled)>;

class TCustomActionList : public TComponent {
public:
    explicit TCustomActionList(TComponent* AOwner) : TComponent(AOwner) {}
    ~TCustomActionList() override;
    int ActionCount() const { return int(fActions.size()); }
    TAction* Actions(int i) const { return fActions.at(i); }
    void AddAction(TAction* a);
    void RemoveAction(TAction* a);
    // Runs the action with that shortcut when enabled; true when found.
    bool IsShortCut(TShortCut sc);
    // Calls every action's update handler (and OnUpdate of the list first).
    void UpdateActions();
    TActionEvent OnExecute;
    TActionEvent OnUpdate;

private:
    std::vector<TAction*> fActions;
};

class TActionList : public TCustomActionList {
public:
    explicit TActionList(TComponent* AOwner) : TCustomActionList(AOwner) {}
};
