#pragma once
// The twelve theme bitmaps: the knob images of edit boxes, the two push-button strips, the check box and
// radio button strips and the menu check mark and bullet. Each knob, button, check and radio bitmap is a
// vertical strip of equal state images; a control picks the row for its state.

#include <array>
#include <memory>

#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"

class TStrings;

enum TBtnBitmapKind {
    bkeScroll,
    bkeEllipsis,
    bkeFind,
    bkeFilter,
    bkeDate,
    bkeCombo,
    bkbBtn97x33,
    bkbBtn97x24,
    bkbCheck,
    bkbRadio,
    bkmCheck,
    bkmRadio
};

struct TBitmapMapRow {
    int Width;
    int Height;
    int Images;            // state images in the strip
    bool TransparentLoaded; // a strip loaded from a resource or file draws transparently
    bool TransparentDrawn;  // a strip drawn in the system look draws transparently
    const char* FileName;  // inside a theme folder
    const char* ResName;   // the resource name part
};
extern const std::array<TBitmapMapRow, 12> BitmapMap;

class TFaceBitmap : public TBitmap {
public:
    explicit TFaceBitmap(TBtnBitmapKind kind);
    TBtnBitmapKind Kind() const { return fKind; }
    const TBitmapMapRow& Map() const { return BitmapMap[size_t(fKind)]; }

    // Loads the strip for the current theme: drawn in the system look for "Classic", from the custom
    // theme's folder for a custom theme, else from the program's resources. File errors become lines of
    // errors and leave the current image.
    virtual void LoadImage(const AnsiString& resPart, TStrings& errors);
    // The resource "FACE_<theme prefix>_<part>"; raises when it is missing.
    void GetImageFromRes(const AnsiString& resPart);
    // The strip's file in the current custom theme's folder.
    AnsiString GetFileName() const;
    // Loads GetFileName with the size check; false (with a line in errors) when it cannot be used.
    bool GetImageFromFile(TStrings& errors);
    void SaveImageToFile() const;

protected:
    // Draws the strip in the look of the system's standard controls.
    virtual void DrawSystemLook();

private:
    TBtnBitmapKind fKind;
};

class TBtnBitmap : public TFaceBitmap {
public:
    explicit TBtnBitmap(TBtnBitmapKind kind);
    int ImageCount() const { return fImages; }
    // Whether the state images draw transparently (the map's value for the way the strip was made).
    bool TransparentFlag() const { return fTransparentFlag; }
    void SetTransparentFlag(bool v) { fTransparentFlag = v; }
    int RImageHeight() const { return fImages > 0 ? Height() / fImages : Height(); }
    void LoadImage(const AnsiString& resPart, TStrings& errors) override;
    // The row for a control's state: 1 disabled; else 3 for mode 1; else 4 for mode -1 (3 on a strip of
    // four); else 2 with the first flag; else 4 with the second; else 0.
    int DrawRow(bool enabled, bool first, int mode, bool second) const;
    // A new bitmap holding the state image the control should paint (null control: enabled).
    std::unique_ptr<TBitmap> GetDrawImage(const TControl* control, bool first, int mode, bool second) const;

protected:
    void DrawSystemLook() override;

private:
    int fImages;
    bool fTransparentFlag;
};
