// Image lists.

#include <QImage>
#include <QPainter>
#include <vector>

#include "platform/vcl/imglist.h"
#include "platform/vcl/qt_private.inl"

namespace detail {
// Split cuts each image to the list's size and a change of size empties the list, so the images
// all share that size and the pixel loops need no range checks.
struct ImageListPriv {
    std::vector<QImage> images; // ARGB32, transparent where masked
};
} // namespace detail

TImageList::TImageList(TComponent* AOwner)
    : TComponent(AOwner), fPriv(std::make_unique<detail::ImageListPriv>()) {}
TImageList::~TImageList() = default;

void TImageList::SetWidth(int v) {
    // Split divides by the width, so it must stay at least 1.
    fWidth = std::max(1, v);
    Clear();
}

void TImageList::SetHeight(int v) {
    fHeight = std::max(1, v);
    Clear();
}

int TImageList::Count() const {
    return int(fPriv->images.size());
}

namespace {
std::vector<QImage> Split(const QImage& strip, int w, int h) {
    std::vector<QImage> out;
    if (strip.isNull()) return out;
    // A strip 50 wide with images 16 wide gives 50 / 16 = 3 images and the last 2 columns are
    // dropped; a strip 10 wide still gives one, with the rest transparent.
    int n = std::max(1, strip.width() / w);
    for (int i = 0; i < n; ++i) {
        QImage part(w, h, QImage::Format_ARGB32);
        part.fill(Qt::transparent);
        QPainter p(&part);
        p.drawImage(0, 0, strip, i * w, 0, w, h);
        out.push_back(part);
    }
    return out;
}
} // namespace

int TImageList::Add(TBitmap* image, TBitmap* mask) {
    if (!image || image->Empty()) return -1;
    int first = Count();
    std::vector<QImage> parts =
        Split(image->Image()->convertToFormat(QImage::Format_ARGB32), fWidth, fHeight);
    std::vector<QImage> masks;
    if (mask && !mask->Empty())
        masks = Split(mask->Image()->convertToFormat(QImage::Format_ARGB32), fWidth, fHeight);
    for (size_t i = 0; i < parts.size(); ++i) {
        // Images past the end of a shorter mask strip keep all their pixels. Where the mask has no
        // pixels its padding is 0, which counts as black, so the image shows there too.
        if (i < masks.size())
            for (int y = 0; y < fHeight; ++y)
                for (int x = 0; x < fWidth; ++x)
                    if (qGray(masks[i].pixel(x, y)) > 127) parts[i].setPixel(x, y, 0);
        fPriv->images.push_back(parts[i]);
    }
    if (OnChange) OnChange(this);
    return first;
}

int TImageList::AddMasked(TBitmap* image, TColor maskColor) {
    if (!image || image->Empty()) return -1;
    int first = Count();
    // The alpha is forced to opaque on both sides, so the match goes by red, green and blue alone.
    QRgb key = detail::ToQColor(maskColor).rgb() | 0xFF000000u;
    for (QImage& part : Split(image->Image()->convertToFormat(QImage::Format_ARGB32), fWidth, fHeight)) {
        for (int y = 0; y < fHeight; ++y)
            for (int x = 0; x < fWidth; ++x)
                if ((part.pixel(x, y) | 0xFF000000u) == key) part.setPixel(x, y, 0);
        fPriv->images.push_back(part);
    }
    if (OnChange) OnChange(this);
    return first;
}

void TImageList::Replace(int index, TBitmap* image, TBitmap* mask) {
    if (index < 0 || index >= Count()) throw EInvalidOperation("Invalid image list index");
    // A temporary list of the same size does the cutting and masking; only the first image of a
    // strip is used, and an empty image leaves the entry as it was.
    TImageList tmp(nullptr);
    tmp.fWidth = fWidth;
    tmp.fHeight = fHeight;
    if (tmp.Add(image, mask) < 0) return;
    fPriv->images[size_t(index)] = tmp.fPriv->images[0];
    if (OnChange) OnChange(this);
}

void TImageList::Delete(int index) {
    if (index < 0 || index >= Count()) throw EInvalidOperation("Invalid image list index");
    // The images behind it move down, so index 5 becomes 4 when 3 is deleted.
    fPriv->images.erase(fPriv->images.begin() + index);
    if (OnChange) OnChange(this);
}

void TImageList::Clear() {
    fPriv->images.clear();
    if (OnChange) OnChange(this);
}

void TImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) {
    if (!canvas || index < 0 || index >= Count()) return;
    const QImage& img = fPriv->images[size_t(index)];
    TBitmap bmp;
    if (enabled) {
        *bmp.MutableImage() = img;
        bmp.SetPixelFormat(pf32bit);
        canvas->Draw(x, y, &bmp);
        return;
    }
    // Greyed: the image's shape in the highlight colour one pixel down and right, then in the shadow colour.
    auto silhouette = [&](TColor c) {
        QImage s = img;
        QRgb rgb = detail::ToQColor(c).rgb();
        // Only solid pixels darker than 192 count: black is drawn, a light grey of 200 drops out.
        for (int yy = 0; yy < s.height(); ++yy)
            for (int xx = 0; xx < s.width(); ++xx)
                if (qAlpha(s.pixel(xx, yy)) > 127 && qGray(img.pixel(xx, yy)) < 192)
                    s.setPixel(xx, yy, rgb);
                else
                    s.setPixel(xx, yy, 0);
        *bmp.MutableImage() = s;
        bmp.SetPixelFormat(pf32bit);
    };
    // The highlight goes first so that the shadow, drawn a pixel up and left, covers it where they
    // overlap.
    silhouette(clBtnHighlight);
    canvas->Draw(x + 1, y + 1, &bmp);
    silhouette(clBtnShadow);
    canvas->Draw(x, y, &bmp);
}

void TImageList::GetBitmap(int index, TBitmap* image) {
    if (!image || index < 0 || index >= Count()) return;
    image->SetSize(fWidth, fHeight);
    image->Canvas()->Brush()->SetColor(fBkColor == clNone ? clWhite : fBkColor);
    image->Canvas()->FillRect(Rect(0, 0, fWidth, fHeight));
    Draw(image->Canvas(), 0, 0, index, true);
}
