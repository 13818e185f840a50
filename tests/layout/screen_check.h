#pragma once
// Whether a window as it shows lies whole inside the work area of the screen, the frame its window
// manager adds included: a window that runs off the screen hides its foot (or its title) from the user.

#include <string>

#include "layout_check.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/windowframe.h"

namespace layout {

// "" when the window lies inside the work area; else how far it runs out ("off the screen: 20 px below").
inline std::string OffScreen(const TCustomForm* form) {
    if (!Screen || form->Parent()) return "";
    const TRect area = Screen->WorkAreaRect();
    const TSize frame = WindowFrameSize(form);
    const TRect outer{form->Left(), form->Top(), form->Left() + form->Width() + frame.cx,
                      form->Top() + form->Height() + frame.cy};
    const std::string out = Overrun(outer, area);
    return out.empty() ? "" : "off the screen " + RectText(area) + " at " + RectText(outer) + ": " + out;
}

} // namespace layout
