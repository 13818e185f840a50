#pragma once
// The frame a window manager draws around a top-level window.

#include "platform/vcl/forms.h"

// How much wider and taller the window manager's frame (borders and title bar) makes the form than its
// client area; zero while it is not known (the form not shown yet, or no window manager).
TSize WindowFrameSize(const TCustomForm* form);
