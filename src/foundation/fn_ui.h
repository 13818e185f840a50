#pragma once
// The utility layer's ties to the UI layer: the hooks it calls (messages,
// sounds, cursor, screen, resources, the copy progress window), help for a
// control, fitting an image control to a picture, and saving and printing
// bitmaps.

#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"

// Points the utility layer's hooks at the UI layer. Called once at start-up
// (and by tests).
void InstallUiHooks();

// The help page of the control's keyword, else its form's, else the help index.
void GotoHelp(const TControl* control);
// Gives the control the picture's proportions within a square of size; whether
// the size was read.
bool FitImage(const AnsiString& fileName, TControl* box, int size);

// Asks for a file in MyPic (created first) and saves the bitmap there; MyPic
// becomes the folder chosen and is written to local.ini [user] "img".
void SaveBitmap(TBitmap& bitmap, const AnsiString& suggestedName);
// Prints the bitmap on one page at the top left, as large as the page allows
// with its proportions.
void PrintBitmap(TBitmap& bitmap);
