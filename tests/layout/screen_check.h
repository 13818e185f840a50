#pragma once
// Whether a window as it shows lies whole inside the work area of the screen, the frame its window
// manager adds included: a window that runs off the screen hides its foot (or its title) from the user.

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "layout_check.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/windowframe.h"

namespace layout {

// Whether the walk runs on a real X display (where a window manager frames the windows).
inline bool OnRealDisplay() {
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    return qpa && std::string(qpa) == "xcb";
}

// On a real display: waits (three seconds at most) until the window manager has framed the form and the
// program has answered the frame, so that the window is checked where the user sees it; and saves a
// picture of the whole screen under the name in the gallery.
inline void SettleOnRealDisplay(const TCustomForm* form, const std::string& picture) {
    if (!OnRealDisplay()) return;
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(3000);
    while (steady_clock::now() < end && WindowFrameSize(form).cy == 0) {
        ProcessPendingEvents();
        std::this_thread::sleep_for(milliseconds(20));
    }
    for (int i = 0; i < 15; ++i) {
        ProcessPendingEvents();
        std::this_thread::sleep_for(milliseconds(20));
    }
    if (!picture.empty() && Screen)
        (void)std::system(("import -window root 'gallery/" + picture + "-" + std::to_string(Screen->Width()) + "x" +
                           std::to_string(Screen->Height()) + ".png' >/dev/null 2>&1")
                              .c_str());
}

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
