#pragma once
// The frame a window manager draws around a top-level window.

#include "platform/vcl/forms.h"

// How much wider and taller the window manager's frame (borders and title bar) makes the form than its
// client area; zero while it is not known (the form not shown yet, or no window manager).
TSize WindowFrameSize(const TCustomForm* form);
// The frame the form has or, before the window manager has framed it, the one it will most likely get
// (the frame of the program's other windows; none where windows get no frames).
TSize ExpectedFrameSize(const TCustomForm* form);

// How the window manager shows the form now. The user may have maximised, restored or moved the window
// through the window manager without the form hearing of it; what is saved of a window is what these give.
// The state: maximised (also when minimised from maximised), minimised or normal. The bounds: the place of
// the frame and the client size of a normal window. Both are the form's own while its window was never
// created, and the bounds are while it is maximised or minimised (its normal place is the form's then).
TWindowState ShownWindowState(const TCustomForm* form);
TRect ShownBounds(const TCustomForm* form);
