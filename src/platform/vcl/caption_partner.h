#pragma once
// The box a caption names: a label with an accelerator that was given no control to focus names the
// box that stands beside it (to its right on its row) or, failing that, just under it.

class TControl;
class TWinControl;

// The control the caption's accelerator focuses when none was set: the nearest box of the same parent
// that takes the focus (no button or check box, which have captions of their own) to the caption's right
// on its row, else one that starts just under it. nullptr when there is none.
TWinControl* CaptionPartner(const TControl* caption);
