#pragma once
// The hint window: a borderless tooltip window placed in screen coordinates.

#include "platform/vcl/controls.h"

class THintWindow : public TCustomControl {
public:
    explicit THintWindow(TComponent* AOwner);
    // Shows the text in the rectangle (screen coordinates).
    virtual void ActivateHint(const TRect& rect, const AnsiString& hint);
    // The rectangle (at 0,0) the text needs, wrapped at maxWidth.
    virtual TRect CalcHintRect(int maxWidth, const AnsiString& hint);
    // Hides the window.
    void ReleaseHandle();
    bool IsShowing() const;

protected:
    QWidget* CreateQtWidget(QWidget* parent) override;
    void Paint() override;
};
