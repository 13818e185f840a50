#pragma once
// The main window's built-in pictures: the logo of the tool bar and the four status icons (LAN notices
// on and off, live data on and off), drawn in code.

#include <memory>

class TBitmap;

std::unique_ptr<TBitmap> MakeBuiltInLogo();
// 32204 LAN notices on, 32205 off, 32206 live data on, 32207 off: 16 by 16, transparent.
std::unique_ptr<TBitmap> MakeStatusIcon(int id);
