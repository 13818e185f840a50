// The hint window.

#include <QWidget>

#include "platform/vcl/hints.h"
#include "platform/vcl/qt_private.inl"

// Sizes, shows and paints a tooltip in a window without a parent. The rectangle from CalcHintRect
// starts at 0,0, so it has to be moved to its place on the screen before it goes to ActivateHint,
// which stores the text as the caption for Paint to draw.
THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
    SetColor(clInfoBk);
    Font()->SetColor(clInfoText);
    SetVisible(false);
}

QWidget* THintWindow::CreateQtWidget(QWidget*) {
    // Without a parent the window is top-level, so setGeometry takes screen coordinates.
    auto* w = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setFocusPolicy(Qt::NoFocus);
    return w;
}

TRect THintWindow::CalcHintRect(int maxWidth, const AnsiString& hint) {
    TCanvas* c = ControlCanvas();
    c->Font()->Assign(*Font());
    TRect r = Rect(0, 0, maxWidth, 0);
    c->DrawText(hint, r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    // Paint insets by 3 at each side and by 1 above and below: text of 100 by 13 gives 106 by 15
    // here.
    r.Right += 6;
    r.Bottom += 2;
    return r;
}

void THintWindow::ActivateHint(const TRect& rect, const AnsiString& hint) {
    SetCaption(hint);
    SetBoundsRect(rect);
    QWidget* w = Widget();
    w->setGeometry(rect.Left, rect.Top, rect.Width(), rect.Height());
    SetVisible(true);
    w->show();
    w->raise();
    Invalidate();
}

void THintWindow::ReleaseHandle() {
    SetVisible(false);
    if (QWidget* w = WidgetIfAllocated()) w->hide();
}

bool THintWindow::IsShowing() const {
    return WidgetIfAllocated() && WidgetIfAllocated()->isVisible();
}

void THintWindow::Paint() {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    c->Brush()->SetColor(clWindowFrame);
    c->FrameRect(r);
    InflateRect(r, -3, -1);
    c->Font()->Assign(*Font());
    c->Brush()->SetStyle(bsClear);
    c->DrawText(Caption(), r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}
