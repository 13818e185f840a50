#pragma once
// The clipboard: text and bitmaps.

#include "platform/vcl/graphics.h"

enum TClipboardFormat { CF_TEXT = 1, CF_BITMAP = 2 };

class TClipboard : public TPersistent {
public:
    AnsiString AsText() const;
    void SetAsText(const AnsiString& text);
    bool HasFormat(TClipboardFormat format) const;
    void Clear();
    // Puts a copy of the bitmap on the clipboard.
    void Assign(const TBitmap& bitmap);
    // The clipboard's picture; false when it holds none.
    bool GetBitmap(TBitmap& bitmap) const;
};

TClipboard* Clipboard();
