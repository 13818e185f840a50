#pragma once
// The images manager ("Image Processor"): walks the records of one picture field of the diary (the
// instructors' photos, their vehicles' pictures or the pupils' photos), shows each record's picture
// fitted to the window, finds the next record with or without a picture, picks, deletes, opens or mails
// the picture file, turns, mirrors and resizes the shown picture and saves it as a JPEG file, and converts
// one or all pictures to the size and format used for sending them over the Internet.

#include <functional>

#include "data/dat_fields.h"
#include "platform/dataset/db.h"
#include "shell/basewincpp.h"

class TfcButton;
class TfcEditEllipsis;
class TfcLabel;
class TfcLink;
class TfcRadio;
class TImage;
class TImageField;
class TLeafMenu;
class TPanel;
class TStatusBar;

class TFImageMan : public TFBaseWinCpp {
public:
    TFImageMan(TComponent* owner, TImageField* field);
    ~TFImageMan() override;

    // Loads the record's picture fitted to the picture area and writes the status bar.
    void ShowImage();
    // Saves the shown picture as "<key>.jpg" and points the record at it; false when nothing changed.
    bool SaveImage();
    // Before the record changes or the window closes: false when the user cancels.
    bool AskSaveChanges();
    // Searches from the navigator's move of the key (F5 first, F6 previous, F7 next, F8 last) in the
    // direction for a record with (or, with "No Images", without) a picture.
    void SearchImage(int direction, Word key);
    // The navigator's move of the key after AskSaveChanges; false when the move was refused.
    bool NavigateByKey(Word key);
    // Makes the window so large that the picture area is pixels wide and high.
    void SetImageAreaSize(int pixels);
    // The picture no larger than its panel less 16 pixels each way.
    void ClampImageToPanel();
    void AppIdle(TObject* sender, bool& done);
    void DataSetAfterScroll(TDataSet* dataSet);
    // Whether a picture file of the given pixel size and field text must be converted for sending.
    static bool NeedsTransmissionChange(int width, int height, const AnsiString& extension);

    void FormCloseQuery(TObject* sender, bool& canClose);
    void FormResize(TObject* sender);
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    void BtnOKClick(TObject* sender);
    void RecordComboKnopkaClick(TObject* sender);
    void BtnSelectClick(TObject* sender);
    void BtnDeleteClick(TObject* sender);
    void BtnEditClick(TObject* sender);
    void BtnExplorerClick(TObject* sender);
    void BtnEmailClick(TObject* sender);
    void bImageFrameClick(TObject* sender);
    void bRotateRightClick(TObject* sender);
    void bRotateLeftClick(TObject* sender);
    void bFlipHorzClick(TObject* sender);
    void bFlipVertClick(TObject* sender);
    void ResetBtnClick(TObject* sender);
    void SaveBtnClick(TObject* sender);
    void bOriginalSizeClick(TObject* sender);
    void bSetSizeClick(TObject* sender);
    void bTransmissionSizeClick(TObject* sender);
    void bResizeAllClick(TObject* sender);

    TImageField* Field() const { return fField; }
    bool Modified() const { return fModified; }
    bool IsBusy() const { return fBusy; }

    TPanel* PanTop = nullptr;
    TfcLabel* Label1 = nullptr;
    TfcEditEllipsis* RecordCombo = nullptr;
    TPanel* PanNav = nullptr;
    TfcButton *NavFirst = nullptr, *NavPrev = nullptr, *NavNext = nullptr, *NavLast = nullptr;
    TfcButton* HelpTopic = nullptr;
    TPanel* Panel1 = nullptr;
    TImage* Image1 = nullptr;
    TStatusBar* SBar = nullptr;
    TPanel* Panel2 = nullptr;
    TLeafMenu* LeafMenu1 = nullptr;
    TfcRadio *FindImage = nullptr, *FindEmpty = nullptr;
    TfcLink *SearchFirst = nullptr, *SearchPrev = nullptr, *SearchNext = nullptr, *SearchLast = nullptr;
    TfcLink *bRotateRight = nullptr, *bRotateLeft = nullptr, *bFlipHorz = nullptr, *bFlipVert = nullptr;
    TfcLink *ResetBtn = nullptr, *ImgLink3 = nullptr;
    TfcLink *bOriginalSize = nullptr, *bSetSize = nullptr, *bTransmissionSize = nullptr, *bResizeAll = nullptr;
    TfcLink* ImgLink1 = nullptr;
    TfcLink *BtnSelect = nullptr, *BtnDelete = nullptr, *bImageFrame = nullptr, *BtnEdit = nullptr;
    TfcLink *BtnExplorer = nullptr, *BtnEmail = nullptr;
    TPanel* Panel3 = nullptr;
    TfcButton* BtnOK = nullptr;
    // Records converted by the last "Resize All".
    int Converted = 0;

private:
    // The picture's file name; empty without one.
    AnsiString PictureFile() const;
    // True with a file; otherwise the warning that there is none.
    bool HavePicture() const;
    void SetNameBoxWidth();
    // The picture area fitted at once after a size change (no idle wait).
    void FitNow();
    void EndRun();

    TImageField* fField;
    TDataSet* fDataSet;
    TDataSetNotifyEvent fFormerAfterScroll;
    TOnMoveToServer fFormerMoveToServer;
    std::function<void(TObject*, bool&)> fFormerIdle;
    bool fResizing = false;
    bool fIdleSeen = false;
    bool fBusy = false;
    bool fModified = false;
    TBookmark fLastFound;
};

// The manager on the field, modal, owned by the main window.
void ShowImageManager(TImageField* field);
