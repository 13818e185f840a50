#pragma once
// Pictures of pupil and instructor records: the pixel size of a JPEG, PNG, GIF or BMP file read from its
// header, without loading the picture.

#include "platform/rtl/types.h"

// True for "jpg", "png", "gif" and "bmp", with or without the point, letter case ignored.
bool IsImageExtSupported(const AnsiString& ext);
// false when the name is empty, the file is missing or its extension is not one of the four (".jpeg"
// included); otherwise true, with 0 x 0 when the header gives no size. A ".bmp" file that is not a
// bitmap raises EReadError.
bool GetImageSize(const AnsiString& fileName, Word& width, Word& height);
// The larger side, answering as GetImageSize.
bool GetImageMaxSize(const AnsiString& fileName, Word& size);

// The readers by format; each answers whether the file is of its kind, with 0 x 0 when it holds no size.
bool ReadJpegSize(const AnsiString& fileName, Word& width, Word& height);
bool ReadPngSize(const AnsiString& fileName, Word& width, Word& height);
bool ReadGifSize(const AnsiString& fileName, Word& width, Word& height);
void ReadBmpSize(const AnsiString& fileName, Word& width, Word& height);
