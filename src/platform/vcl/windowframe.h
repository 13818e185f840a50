#pragma once
// The frame a window manager draws around a top-level window.

#include "platform/vcl/forms.h"

// How much wider and taller the window manager's frame (borders and title bar) makes the form than its
// client area; zero while it is not known (the form not shown yet, or no window manager).
TSize WindowFrameSize(const TCustomForm* form);
// The frame the form has or, before the window manager has framed it, the one it will most likely get
// (the frame of the program's other windows; none where windows get no frames).
TSize ExpectedFrameSize(const TCustomForm* form);
