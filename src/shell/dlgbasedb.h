#pragma once
// The record window over a primary data source and an optional secondary one: navigation buttons and
// keys, New, Delete, Save, Undo, Cancel and OK, the datasets' events chained into overridable hooks,
// saving before close, and the Modified flag callers read after the window ran.

#include <functional>
#include <memory>

#include "face/fcctrl_labels.h"
#include "shell/dlgbasecpp.h"

class TAction;
class TActionList;
class TDataSet;
class TDataSource;
class TDbNavig;

// An image link that follows an action: its caption, hint, enabled and visible state, and a click runs
// the action.
class TImgActionLink : public TImgLink {
public:
    explicit TImgActionLink(TComponent* owner) : TImgLink(owner) {}
    ~TImgActionLink() override;
    TAction* Action() const { return fAction; }
    void SetAction(TAction* action);
    void Click() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    TAction* fAction = nullptr;
};

class TFDlgBaseDb : public TFDlgBaseCpp {
public:
    TFDlgBaseDb(TComponent* owner, int mode, TDataSource* primary, TDataSource* secondary);
    ~TFDlgBaseDb() override;

    TDataSource* Primary() const { return fPrimary; }
    TDataSource* Secondary() const { return fSecondary; }

    // The report and record contract of the record windows.
    bool SaveChanges(bool closing) override;
    virtual bool CanExit();
    virtual void OnCancel();
    virtual void PageChanged(int newPage);
    virtual void NewRecord();
    virtual void DeleteRecord();
    virtual void UpdateActionStates();
    virtual void DoBeforePost(TDataSet* dataSet);
    virtual void DoAfterPost(TDataSet* dataSet);
    virtual void DoAfterCancel(TDataSet* dataSet);
    virtual void DoAfterDelete(TDataSet* dataSet);
    virtual void DoAfterScroll(TDataSet* dataSet);
    virtual void DoAfterPost2(TDataSet* dataSet);
    virtual void DoAfterCancel2(TDataSet* dataSet);
    virtual void DoAfterDelete2(TDataSet* dataSet);
    virtual void DoAfterScroll2(TDataSet* dataSet);

    // False (and the grid leaves its editor) while a grid's in-place editor has the focus, or while a
    // data-aware combo with the focus has its list dropped: OK and Cancel then close only that.
    bool EditorsClosed();

    void FormShow(TObject* sender);
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    void FormCloseQuery(TObject* sender, bool& canClose);
    void NewRecClick(TObject* sender);
    void DelRecClick(TObject* sender);
    void aSaveExecute(TObject* sender);
    void aUndoExecute(TObject* sender);
    void BtnOKClick(TObject* sender);
    void aCancelExecute(TObject* sender);
    void Leafs1AfterPageChange(TObject* sender, int oldPage, int newPage);

    TfcToolBtn* NavFirst = nullptr;
    TfcToolBtn* NavPrev = nullptr;
    TfcToolBtn* NavNext = nullptr;
    TfcToolBtn* NavLast = nullptr;
    TDbNavig* Navig = nullptr;
    TImgLink* NewRec = nullptr;
    TImgLink* DelRec = nullptr;
    TImgActionLink* SaveBtn = nullptr;
    TImgActionLink* UndoBtn = nullptr;
    TActionList* ActionList1 = nullptr;
    TAction* aNew = nullptr;
    TAction* aDelete = nullptr;
    TAction* aSave = nullptr;
    TAction* aUndo = nullptr;
    TAction* aCancel = nullptr;

    void Notification(TComponent* component, TOperation operation) override;

protected:
    // The datasets' events as they were before this window chained them; the record listing takes the
    // scroll events off for its loop.
    struct TChained {
        TDataSet* dataSet = nullptr;
        bool primary = false;
        std::function<void(TDataSet*)> beforePost, afterPost, afterCancel, afterDelete, afterScroll;
    };
    TChained fFirst, fSecond;
    TDataSet* PrimarySet() const { return fFirst.dataSet; }
    TDataSet* SecondarySet() const { return fSecond.dataSet; }
    // Puts the maker's web links (hidden in a record window) back on the "Help" page, one a row from
    // that row of the page down, for the windows whose help page offers them.
    void ShowWebLinks(int firstRow);

private:
    void StateChange(TDataSource* sender);
    void Chain(TChained& saved, TDataSet* dataSet, bool primary);
    void Unchain(TChained& saved);
    TDataSource* fPrimary;
    TDataSource* fSecondary;
    // This window while it lives, for the dataset events it chained (null once it is gone).
    std::shared_ptr<TFDlgBaseDb*> fAlive = std::make_shared<TFDlgBaseDb*>(this);
};
