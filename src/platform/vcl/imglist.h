#pragma once
// Image lists: equal-sized images with masks, drawn enabled or greyed.

#include <memory>

#include "platform/vcl/controls.h"

namespace detail {
struct ImageListPriv;
}

class TImageList : public TComponent {
public:
    explicit TImageList(TComponent* AOwner);
    ~TImageList() override;
    int Width() const { return fWidth; }
    void SetWidth(int v);
    int Height() const { return fHeight; }
    void SetHeight(int v);
    int Count() const;
    // Adds the images of a strip (as many as fit side by side); the mask's black pixels show. Returns the
    // index of the first image added.
    int Add(TBitmap* image, TBitmap* mask);
    // Adds with the pixels of maskColor transparent.
    int AddMasked(TBitmap* image, TColor maskColor);
    void Replace(int index, TBitmap* image, TBitmap* mask);
    void Delete(int index);
    void Clear();
    void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
    // The image on a background of the list's BkColor.
    void GetBitmap(int index, TBitmap* image);
    TColor BkColor() const { return fBkColor; }
    void SetBkColor(TColor c) { fBkColor = c; }
    TNotifyEvent OnChange;

private:
    int fWidth = 16, fHeight = 16;
    TColor fBkColor = clNone;
    std::unique_ptr<detail::ImageListPriv> fPriv;
};
