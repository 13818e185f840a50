#pragma once
// Picture thumbnails: a bitmap of a given size showing a file's picture (or a
// file symbol), and loading a picture file into an image control after the
// record changed.

#include "platform/vcl/extctrls.h"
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
