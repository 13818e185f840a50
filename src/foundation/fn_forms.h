#pragma once
// Placement arithmetic, waiting and keyboard helpers for forms and controls.

#include <functional>

#include "platform/rtl/types.h"
#include "platform/vcl/messages.h"

enum THAlignment { aLeft, aCenter, aRight };
enum TVAlignment { aTop, aMiddle, aBottom };
enum TAlignD2Horz { d2LeftOUT, d2LeftIN, d2Center, d2RightIN, d2RightOUT };
enum TAlignD2Vert { d2TopOUT, d2TopIN, d2Middle, d2BottomIN, d2BottomOUT };
enum TFormAlign { faAsPopup, faMousePos, faAsDialog };

// The offset of a size inside a room: the left margin, the centre (each half rounded towards zero), or
// room - size - right margin.
int AlignD1(THAlignment align, int size, int room, int leftMargin, int rightMargin);
int AlignD1(TVAlignment align, int size, int room, int topMargin, int bottomMargin);

// The size of the primary screen; the UI layer installs it. Without it nothing is moved into the screen.
extern std::function<TSize()> PrimaryScreenSize;

// Shifts the rectangle into the bounds: left when it sticks out on the right, then up, then right,
// then down (so left and top win for a rectangle larger than the bounds); whether it shifted.
bool RectInRect(TRect& rect, const TRect& bounds);
// True when the rectangle sticks out of the bounds on any side.
bool IsRectInRect(const TRect& rect, const TRect& bounds);
// RectInRect against the primary screen.
bool RectInScreen(TRect& rect);
// Places a rectangle of rect's size relative to reference ("OUT" outside the reference edge, "IN"
// inside it, margin apart), then moves it into the screen; whether it had to move.
bool AlignD2(TAlignD2Horz horz, TAlignD2Vert vert, const TRect& rect, TRect& result, int margin,
             const TRect& reference);

// Fits a picture of the given ratio (longer side / shorter side) into a box with a margin on each side;
// widthFirst or a landscape picture is fitted by the width first. Rounding is to the nearest integer,
// halves to even.
void FitRect(int& width, int& height, int boxWidth, int boxHeight, int margin, double ratio, bool widthFirst);

// Waits on the tick count without handling window messages.
void Delay(DWord ms);
// Handles window messages until the time has passed (false) or the flag is set (true).
bool Delay(DWord ms, const volatile bool& flag);

// The number-pad digit keys count as digit keys; answers the key when it is the space, a digit or a
// letter A to Z, else 0.
Word IsAlphaNum(Word key);
