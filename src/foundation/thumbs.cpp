// Thumbnails of picture files.

#include "foundation/thumbs.h"

#include <algorithm>
#include <cmath>

#include "foundation/filethumb.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_numbers.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/services.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

// Turns a file into a small bitmap and shows it in image controls and in the open-picture dialog.
// Setting a new file name runs GetThumb, which lays down a white ground, draws a file symbol and
// then, for a supported picture that loads, replaces it with the scaled picture. The bitmap is
// shared state: its size follows the last drawing, so it can be smaller than the requested width
// and height. SetImageAfterScroll makes a thumbnail for the length of one call, while the dialog
// keeps one and feeds it from SelectionChange.
TFileThumb::TFileThumb(int width, int height)
    : fWidth(MinMax(width, 32, 2048)), fHeight(MinMax(height, 32, 2048)),
      fBitmap(std::make_unique<TBitmap>(fWidth, fHeight)) {}

TFileThumb::~TFileThumb() = default;

void TFileThumb::SetWidth(int width) {
    fWidth = MinMax(width, 32, 2048);
    // Resizing does not redraw: the thumbnail is made again by GetThumb, or by SetFile with
    // another name.
    fBitmap->SetSize(fWidth, fHeight);
}

void TFileThumb::SetHeight(int height) {
    fHeight = MinMax(height, 32, 2048);
    fBitmap->SetSize(fWidth, fHeight);
}

void TFileThumb::SetFile(const AnsiString& fileName) {
    // Naming the current file again returns here, so a file whose contents changed under the same
    // name needs a call of GetThumb. An empty name leaves the old name and bitmap in place.
    if (fileName.empty() || fileName == fFileName) return;
    fFileName = fileName;
    GetThumb();
}

void TFileThumb::GetThumb() {
    // DrawPicture may have shrunk the bitmap to the last picture, so the full size is set again
    // before drawing.
    fBitmap->SetSize(fWidth, fHeight);
    TCanvas* c = fBitmap->Canvas();
    c->Pen()->SetColor(clBlack);
    c->Pen()->SetStyle(psSolid);
    c->Brush()->SetColor(clWhite);
    c->Brush()->SetStyle(bsSolid);
    if (fFileName.empty() || !FileExists(fFileName)) {
        c->Rectangle(0, 0, fWidth, fHeight);
        return;
    }
    c->FillRect(TRect{0, 0, fWidth, fHeight});
    // The symbol goes first as the fallback: DrawPicture touches the bitmap only once the file has
    // loaded with a usable size, so a failed load leaves the symbol standing.
    DrawFileSymbol();
    DrawPicture();
}

// The desktop's icon for the file's type, centred: 48 pixels where the icon theme has that size, else
// 32, else a drawn sheet of 32.
void TFileThumb::DrawFileSymbol() {
    for (int size : {48, 32}) {
        if (std::unique_ptr<TBitmap> icon = FileTypeIcon(fFileName, size)) {
            fIconWidth = fIconHeight = size;
            // In a thumbnail 160 wide, a 48 pixel icon starts at 80 - 24 = 56; in one 32 wide it
            // starts at -8 and its edges are cut off.
            fBitmap->Canvas()->Draw(fWidth / 2 - size / 2, fHeight / 2 - size / 2, icon.get());
            return;
        }
    }
    fIconWidth = fIconHeight = 32;
    DrawSheet();
}

// A sheet with a folded corner, centred.
void TFileThumb::DrawSheet() {
    TCanvas* c = fBitmap->Canvas();
    const int x = fWidth / 2 - fIconWidth / 2;
    const int y = fHeight / 2 - fIconHeight / 2;
    // For the 32 pixel sheet the fold is 8: the paper runs from x + 4 to x + 28 and its top edge
    // ends at x + 20, where the fold begins.
    const int fold = fIconWidth / 4;
    c->Pen()->SetColor(clGray);
    c->Polygon({{x + 4, y},
                {x + fIconWidth - 4 - fold, y},
                {x + fIconWidth - 4, y + fold},
                {x + fIconWidth - 4, y + fIconHeight - 1},
                {x + 4, y + fIconHeight - 1}});
    c->MoveTo(x + fIconWidth - 4 - fold, y);
    c->LineTo(x + fIconWidth - 4 - fold, y + fold);
    c->LineTo(x + fIconWidth - 4, y + fold);
    c->Pen()->SetColor(clBlack);
}

// The picture scaled to fit the thumbnail with its proportions; the bitmap
// takes the scaled size.
bool TFileThumb::DrawPicture() {
    if (!IsImageExtSupported(ExtractFileExt(fFileName))) return false;
    try {
        TBitmap picture;
        picture.LoadFromFile(fFileName);
        if (picture.Width() <= 0 || picture.Height() <= 0) return false;
        // The 1.0 keeps small pictures at their own size. For 4000 x 3000 in 160 x 160 the ratios
        // are 0.04 and 0.053; the smaller one wins and gives 160 x 120.
        const double scale = std::min({1.0, static_cast<double>(fWidth) / picture.Width(),
                                       static_cast<double>(fHeight) / picture.Height()});
        // A very flat or narrow picture could round to nothing: 5000 x 10 at scale 0.032 has a
        // height of 0.32, which is raised to 1.
        const int w = std::max(1, static_cast<int>(std::lround(picture.Width() * scale)));
        const int h = std::max(1, static_cast<int>(std::lround(picture.Height() * scale)));
        fBitmap->SetSize(w, h);
        fBitmap->Canvas()->StretchDraw(TRect{0, 0, w, h}, &picture);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool SetImageAfterScroll(const AnsiString& fileName, TImage* image, TColor frameColor) {
    if (fileName.empty() || !FileExists(fileName)) {
        image->Picture()->Clear();
        image->Invalidate();
        return false;
    }
    TFileThumb thumb(image->Width(), image->Height());
    try {
        thumb.SetFile(fileName);
        image->Picture()->Assign(thumb.Bitmap());
        if (frameColor != clNone) {
            TCanvas* c = image->Picture()->Bitmap()->Canvas();
            c->Pen()->SetColor(frameColor);
            // Without the clear brush, Rectangle would fill its inside and cover the picture.
            c->Brush()->SetStyle(bsClear);
            c->Rectangle(0, 0, image->Width(), image->Height());
        }
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
    image->Refresh();
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Picture dialogs

TOpenPictureDialogEx::TOpenPictureDialogEx(TComponent* owner) : TOpenDialog(owner) {
    SetFilter("All Graphics (*.jpg;*.png;*.gif;*.bmp)|*.jpg;*.png;*.gif;*.bmp|JPEG Image File (*.jpg)|*.jpg|"
              "Portable Network Graphics (*.png)|*.png|Graphics Interchange Format (*.gif)|*.gif|"
              "Bitmaps (*.bmp)|*.bmp|All (*.*)|*.*");
    // The panel beside the file list: the picture's size above the thumbnail, the button that shows the
    // picture itself, and "(None)" in the panel while nothing can be shown.
    fPanel = new TPanel(this);
    fPanel->SetName("PicturePanel");
    fPanel->SetBounds(0, 0, 172, 200);
    fPanel->SetBevelOuter(bvLowered);
    fLabel = new TLabel(this);
    fLabel->SetName("PictureLabel");
    fLabel->SetParent(fPanel);
    fLabel->SetBounds(6, 8, 130, 15);
    fButton = new TButton(this);
    fButton->SetName("PreviewButton");
    fButton->SetParent(fPanel);
    fButton->SetBounds(140, 4, 26, 22);
    fButton->SetCaption("...");
    fButton->SetHint("Show the picture");
    fButton->SetShowHint(true);
    fButton->OnClick = [this](TObject*) { ShowPicture(); };
    fImage = new TImage(this);
    fImage->SetName("PreviewImage");
    fImage->SetParent(fPanel);
    fImage->SetBounds(6, 32, 160, 160);
    // The thumbnail arrives already scaled, so it is centred and not stretched a second time.
    fImage->SetStretch(false);
    fImage->SetCenter(true);
    // Takes its size from the image, so it has to follow SetBounds above.
    fThumb = std::make_unique<TFileThumb>(fImage->Width(), fImage->Height());
    SetSidePanel(fPanel);
    ClearPreview();
}

TOpenPictureDialogEx::~TOpenPictureDialogEx() = default;

void TOpenPictureDialogEx::ClearPreview() {
    fLabel->SetCaption("Picture:");
    fButton->SetEnabled(false);
    fImage->Picture()->Clear();
    fPanel->SetCaption("(None)");
}

void TOpenPictureDialogEx::SelectionChange(const AnsiString& fileName) {
    // A repeated notice for the same file skips the loading but still reaches the base class
    // below.
    if (fileName != fLastFile) {
        fLastFile = fileName;
        bool shown = false;
        if (FileExists(fileName) && FileGetAttr(fileName) >= 0) {
            try {
                fThumb->SetFile(fileName);
                fImage->Picture()->Assign(fThumb->Bitmap());
                Word w = 0, h = 0;
                if (GetImageSize(fileName, w, h)) fLabel->SetCaption(Format(" (%dx%d)", {w, h}));
                fButton->SetEnabled(true);
                fPanel->SetCaption("");
                // Set last, so an exception in an earlier step leaves it false and ClearPreview
                // resets whatever was already changed.
                shown = true;
            } catch (const Exception&) {
                shown = false;
            }
        }
        if (!shown) ClearPreview();
    }
    TOpenDialog::SelectionChange(fileName);
}

void TOpenPictureDialogEx::ShowPicture() {
    if (fLastFile.empty() || !FileExists(fLastFile)) return;
    // The form lives on the stack and owns the scroll box and the image, so the early return after
    // a failed load frees them too.
    TForm form(nullptr);
    form.SetName("PicturePreview");
    form.SetCaption(ExtractFileName(fLastFile));
    form.SetPosition(poScreenCenter);
    auto* box = new TScrollBox(&form);
    box->SetParent(&form);
    box->SetAlign(alClient);
    auto* image = new TImage(&form);
    image->SetParent(box);
    // The image takes the picture's size on loading, and the window size below is computed from
    // it; the load must therefore come first.
    image->SetAutoSize(true);
    try {
        image->Picture()->LoadFromFile(fLastFile);
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
        return;
    }
    // As large as the picture, within three quarters of the screen.
    form.SetClientWidth(std::min(image->Width() + 4, Screen->Width() * 3 / 4));
    // On a screen 1080 high the limit is 810: a picture 600 high gives 604, one 2000 high gives
    // 810 and is scrolled.
    form.SetClientHeight(std::min(image->Height() + 4, Screen->Height() * 3 / 4));
    form.ShowModal();
}

bool OpenPic(AnsiString& fileName, const AnsiString& initialDir) {
    TOpenPictureDialogEx dialog(Application);
    dialog.SetInitialDir(initialDir);
    dialog.SetOptions(ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing);
    // Cancelling leaves the caller's fileName as it was.
    if (!dialog.Execute()) return false;
    fileName = dialog.FileName();
    return true;
}
