#pragma once
// The base of the small ordered catalogues kept in XML tables: a record moves first, up, down or last,
// the catalogue sorts by its own fields, and its last item cannot be deleted. A user who may not edit
// sees every edit read-only.

#include "shell/dlgbasedbprint.h"

class TFDlgBaseXML : public TFDlgBaseDbPrint {
public:
    TFDlgBaseXML(TComponent* owner, int mode, TDataSource* source);

    // The field or fields (";" between names) Sort orders the catalogue by.
    virtual AnsiString SortFields() = 0;
    void DeleteRecord() override;

    void FormShow(TObject* sender);
    void BtnFirstClick(TObject* sender);
    void BtnMoveUpClick(TObject* sender);
    void BtnMoveDnClick(TObject* sender);
    void BtnLastClick(TObject* sender);
    void BtnSortClick(TObject* sender);
    // Shows the move and sort links on the "Sort" page (derived windows that offer them call it).
    void ShowSortLinks();

    TImgLink* BtnFirst = nullptr;
    TImgLink* BtnMoveUp = nullptr;
    TImgLink* BtnMoveDn = nullptr;
    TImgLink* BtnLast = nullptr;
    TImgLink* BtnSort = nullptr;

private:
    void Move(int direction);
};
