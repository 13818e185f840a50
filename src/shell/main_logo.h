#pragma once
// The main window's built-in pictures: the logo of the tool bar, the instructor bar's icons and the four
// status icons (LAN notices on and off, live data on and off), drawn in code.

#include <memory>

class TBitmap;

std::unique_ptr<TBitmap> MakeBuiltInLogo();
// 32200 instructor active, 32201 not active, 32202 instructor connected, 32203 disconnected; 32204 LAN
// notices on, 32205 off, 32206 live data on, 32207 off: 16 by 16, transparent.
std::unique_ptr<TBitmap> MakeStatusIcon(int id);
// The 48 by 48 picture of a vehicle category (0 Theory, 1 Manual, 2 Automatic, 3 Motorcycle, 4 HGV,
// 5 PCV, 6 Pass Plus): in colour for an enabled menu item, in greys for a disabled one (the pictures
// 32100 to 32106).
std::unique_ptr<TBitmap> MakeCategoryPicture(int index, bool enabled);
