// The clipboard over Qt's.

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include "platform/vcl/clipbrd.h"
#include "platform/vcl/qt_private.inl"

namespace {
QClipboard* SystemClipboard() {
    // Qt's clipboard needs the application object, so this comes first.
    detail::EnsureApp();
    return QApplication::clipboard();
}
} // namespace

AnsiString TClipboard::AsText() const {
    return detail::FromQ(SystemClipboard()->text());
}

void TClipboard::SetAsText(const AnsiString& text) {
    SystemClipboard()->setText(detail::ToQ(text));
}

bool TClipboard::HasFormat(TClipboardFormat format) const {
    const QMimeData* d = SystemClipboard()->mimeData();
    if (!d) return false;
    // Any format other than CF_TEXT is answered as a picture.
    return format == CF_TEXT ? d->hasText() : d->hasImage();
}

void TClipboard::Clear() {
    SystemClipboard()->clear();
}

void TClipboard::Assign(const TBitmap& bitmap) {
    // A bitmap without an image leaves the clipboard as it was.
    if (bitmap.Image()) SystemClipboard()->setImage(bitmap.Image()->copy());
}

bool TClipboard::GetBitmap(TBitmap& bitmap) const {
    QImage img = SystemClipboard()->image();
    // The caller's bitmap is untouched when there is no picture.
    if (img.isNull()) return false;
    *bitmap.MutableImage() = img.convertToFormat(QImage::Format_RGB32);
    return true;
}

TClipboard* Clipboard() {
    // Created at the first call and shared by all callers, who must not delete it.
    static TClipboard clipboard;
    return &clipboard;
}
