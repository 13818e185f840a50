#pragma once
// Picture thumbnails: a bitmap of a given size showing a file's picture (or a
// file symbol), and loading a picture file into an image control after the
// record changed.

#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/graphics.h"

class TFileThumb : public TObject {
public:
    // Sizes are kept between 32 and 2048.
    TFileThumb(int width, int height);
    ~TFileThumb() override;
    TFileThumb(const TFileThumb&) = delete;
    TFileThumb& operator=(const TFileThumb&) = delete;

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    void SetWidth(int width);
    void SetHeight(int height);
    const AnsiString& FileName() const { return fFileName; }
    // A new, non-empty name becomes current and the thumbnail is made.
    void SetFile(const AnsiString& fileName);
    // A frame without a file; the file symbol, replaced by the picture scaled to
    // fit when the file is one of the supported pictures.
    void GetThumb();
    TBitmap* Bitmap() const { return fBitmap.get(); }
    int IconWidth() const { return fIconWidth; }
    int IconHeight() const { return fIconHeight; }

private:
    void DrawFileSymbol();
    void DrawSheet();
    bool DrawPicture();

    int fIconWidth = 32;
    int fIconHeight = 32;
    int fWidth = 32;
    int fHeight = 32;
    std::unique_ptr<TBitmap> fBitmap;
    AnsiString fFileName;
};

// Loads the file's thumbnail into the image (with a one-pixel frame unless
// frameColor is clNone); false, with the picture cleared, for an empty name or
// a missing file.
bool SetImageAfterScroll(const AnsiString& fileName, TImage* image, TColor frameColor);

// The picture-open dialog with a thumbnail preview and the picture's size.
class TOpenPictureDialogEx : public TOpenDialog {
public:
    explicit TOpenPictureDialogEx(TComponent* owner);
    ~TOpenPictureDialogEx() override;

    // Called when the selected file changes: updates the preview, then fires OnSelectionChange.
    void SelectionChange(const AnsiString& fileName) override;

    TImage* PreviewImage() const { return fImage; }
    TLabel* PictureLabel() const { return fLabel; }
    TButton* PreviewButton() const { return fButton; }
    TPanel* PicturePanel() const { return fPanel; }

private:
    void ClearPreview();
    // The picture at its own size in a window of its own.
    void ShowPicture();

    std::unique_ptr<TFileThumb> fThumb;
    AnsiString fLastFile;
    TPanel* fPanel;
    TImage* fImage;
    TLabel* fLabel;
    TButton* fButton;
};

// The same dialog used for saving.
class TSavePictureDialogEx : public TOpenPictureDialogEx {
public:
    using TOpenPictureDialogEx::TOpenPictureDialogEx;

protected:
    bool IsSave() const override { return true; }
};

// Asks for a picture file starting in initialDir; on OK fileName becomes the chosen file.
bool OpenPic(AnsiString& fileName, const AnsiString& initialDir);
