#pragma once
// The record window with Find and Find Next over the incremental-search edit that has the focus.

#include "shell/dlgbasedbprint.h"

class TFDlgBaseFind : public TFDlgBaseDbPrint {
public:
    TFDlgBaseFind(TComponent* owner, int mode, TDataSource* primary, TDataSource* secondary);
    ~TFDlgBaseFind() override;

    virtual void BeforeFind();
    virtual void AfterFind();
    // Find (a new search) or Find Next in the focused search edit; "Not found" when nothing matches.
    void aFindNextExecute(TObject* sender);

    TImgActionLink* FindBtn = nullptr;
    TImgActionLink* FindNextBtn = nullptr;
    TAction* aFind = nullptr;
    TAction* aFindNext = nullptr;

    // The focus moved: Find and Find Next are enabled exactly in a searchable search edit.
    void ActiveControlChange(TObject* sender);
};
