#pragma once
// The common base of the instructor and pupil profiles: title and names, the record key, the contact
// page (postal address, telephones, e-mail, comments), the picture, the postcode list, sending an
// e-mail to the person and the hidden list grid of the side menu that the profiles fill.

#include <initializer_list>
#include <vector>

#include "face/fcedit.h"
#include "shell/dlgbasefind.h"

class TAuditTable;
class TDataSet;
class TDataSource;
class TDBEditCo;
class TfcButton;
class TfcDbEdit;
class TfcDbEditScroll;
class TfcDbGrid;
class TfcDbMemo;
class TfcDbPostCode;
class TfcDbStringCombo;
class TfcParagraph;
class TfcEdit;
class TfcLabel;
class TFolio;
class TImage;
class TImgLink;
class TPanel;
class TShape;
class TImageField;

class TFDlgBaseProfile : public TFDlgBaseFind {
public:
    TFDlgBaseProfile(TComponent* owner, TDataSource* primary, TDataSource* secondary);
    ~TFDlgBaseProfile() override;

    virtual void ShowImages() = 0;
    virtual void ShowImagesAfterPost() = 0;
    // The person's picture field ("Set Image" and a double click on the picture open the images manager
    // on it, then show the pictures again).
    virtual TImageField* PictureField() const = 0;
    void OpenImageManager(TImageField* field);

    void ResetReport() override;
    // The person's record printed by its table, its page filled from the record, and the letter filter on
    // the first name of the name order.
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;
    // The saved page of one person carries the person's name: the base name, a blank and the name before
    // the extension (the pages of every record keep the base name, which names their folder).
    AnsiString PageFileName() override;
    // The full name the saved page is named after.
    virtual AnsiString PersonName();
    Byte AlphaFilterTest() override;
    void PageChanged(int newPage) override;
    void NewRecord() override;
    void DoBeforePost(TDataSet* dataSet) override;
    void DoAfterPost(TDataSet* dataSet) override;
    void DoAfterScroll(TDataSet* dataSet) override;

    void eSendMailClick(TObject* sender);
    void EditPostCodesClick(TObject* sender);
    // The knob or a double click of a name edit: another person of the table, picked by name.
    virtual void SelectTheManClick(TObject* sender) { (void)sender; }

    TDataSet* RecordSet() const { return fRecordSet; }
    int PictureWidth() const { return fPictureWidth; }

    TfcLabel* lMrs = nullptr;
    TfcDbStringCombo* eMrs = nullptr;
    TfcLabel* lName1 = nullptr;
    TfcDbEdit* eFirstName = nullptr;
    TfcLabel* lName2 = nullptr;
    TfcDbEdit* eLastName = nullptr;
    TfcLabel* lID = nullptr;
    TfcDbEdit* eID = nullptr;
    TfcToolBtn* bSynchronise = nullptr;
    TFolio* Folio1 = nullptr;
    TImage* ProfileImage = nullptr;
    TShape* ProfileImageFrame2 = nullptr;
    TfcDbMemo* eAddr = nullptr;
    TfcDbEdit* eStreet = nullptr;
    TfcDbEdit* eTown = nullptr;
    TfcDbEdit* eCounty = nullptr;
    TfcDbPostCode* ePostCode = nullptr;
    TfcToolBtn* EditPostCodes = nullptr;
    TfcDbEdit* eTel = nullptr;
    TfcDbEdit* eMob = nullptr;
    TfcDbEdit* eFax = nullptr;
    TfcDbEdit* eMail = nullptr;
    TfcButton* bSendMail = nullptr;
    TfcLabel* lMemo = nullptr;
    TfcDbMemo* eMemo = nullptr;
    TImgLink* SetImageBtn = nullptr;
    TfcEdit* Locator = nullptr;
    TfcDbGrid* LeafGrid = nullptr;
    TfcButton* BtnOK = nullptr;
    TDataSource* LeafGridDataSource = nullptr;
    TDataSource* DsZip = nullptr;

protected:
    // The person table whose record the report prints.
    void SetPersonTable(TAuditTable* table) { fTable = table; }
    // The value text of a field on the record's page; false leaves the record out. As it stands here.
    virtual bool HtmlValue(TField* field, AnsiString& value);
    // A label and a data edit of the field on a page of Folio1 (tag), the label left of the edit.
    TfcDbEdit* AddEdit(int page, const char* name, const AnsiString& label, const char* field, int left, int top,
                       int width, int labelWidth = 110);
    TfcLabel* AddLabel(int page, const char* name, const AnsiString& caption, int left, int top);
    // A label and the checked editor of a date, number, time or money field (the knob of the kind): a
    // typed text that is no value of the kind, or lies outside the field's range, is refused and never
    // written. An empty box leaves the field empty.
    TfcDbEditScroll* AddValueEdit(int page, const char* name, const AnsiString& label, const char* field,
                                  TKnopkaKind kind, int left, int top, int width, int labelWidth = 110);
    // A note on a page of Folio1: one paragraph per text, wrapped to the width, as high as its text needs.
    TfcParagraph* AddNote(int page, const char* name, std::initializer_list<const char*> texts, int left, int top,
                          int width);
    // Check boxes of the bits of an integer field (bit i for caption i) on a page, in columns of perColumn;
    // the first is the master the others follow.
    // The boxes are columnWidth - 8 wide unless checkWidth is given.
    std::vector<TControl*> AddFlagChecks(int page, const char* prefix, const char* field,
                                         const std::vector<AnsiString>& captions, int left, int top,
                                         int perColumn, int columnWidth, int checkWidth = 0);
    // A pick list of a field on a page of Folio1, the label left of it: the items of a pick, enumeration
    // or Boolean field, else the given items.
    TfcDbStringCombo* AddPickEdit(int page, const char* name, const AnsiString& label, const char* field, int left,
                                  int top, int width, int labelWidth = 110);
    // A small button beside an edit that opens the list editor of the field's pick list.
    TfcButton* AddListEditButton(int page, const char* name, const char* field, TControl* beside);
    // The folder's pages: "Contact" and those the profiles add.
    void SetPages(const TStrings& names);
    // Moves the controls of the pages, laid out from the folder's top (kPageTop), below the row of page
    // titles; the profiles call it once their pages are filled.
    void PlacePagesBelowTitles();
    // Where the first row of a page is laid out before PlacePagesBelowTitles moves it.
    static constexpr int kPageTop = 34;

private:
    int fPictureWidth = 204;
    TDataSet* fRecordSet = nullptr;
    TAuditTable* fTable = nullptr;
};
