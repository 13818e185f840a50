// Status bar, progress bar, track bar and page control.

#include <QSlider>
#include <QStyle>
#include <QTabBar>
#include <QWidget>
#include <algorithm>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/qt_private.inl"

// -------------------------------------------------------------------------------------------- TStatusBar

void TStatusPanel::Changed() {
    // Every setter of a panel ends here: the panel draws nothing itself, its bar repaints as a
    // whole.
    if (fOwner) fOwner->Invalidate();
}

void TStatusPanel::SetText(const AnsiString& v) {
    // Setting the same text again costs no repaint, which matters for a status that is written
    // over and over.
    if (v == fText) return;
    fText = v;
    Changed();
}

void TStatusPanel::SetWidth(int v) {
    fWidth = v;
    Changed();
}

void TStatusPanel::SetAlignment(TAlignment v) {
    fAlignment = v;
    Changed();
}

void TStatusPanel::SetStyle(TStatusPanelStyle v) {
    fStyle = v;
    Changed();
}

void TStatusPanel::SetBevel(TStatusPanelBevel v) {
    fBevel = v;
    Changed();
}

// The position is searched for at each call and not stored, so it stays right after DeletePanel
// moves later panels down.
int TStatusPanel::Index() const {
    for (int i = 0; i < fOwner->PanelCount(); ++i)
        if (fOwner->Panels(i) == this) return i;
    return -1;
}

TStatusBar::TStatusBar(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

TStatusPanel* TStatusBar::AddPanel() {
    fPanels.push_back(std::make_unique<TStatusPanel>(this));
    Invalidate();
    // The bar owns the panel; the pointer is valid until DeletePanel or ClearPanels destroys it or
    // the bar itself goes.
    return fPanels.back().get();
}

void TStatusBar::DeletePanel(int i) {
    if (i < 0 || i >= PanelCount()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    fPanels.erase(fPanels.begin() + i);
    Invalidate();
}

void TStatusBar::ClearPanels() {
    fPanels.clear();
    Invalidate();
}

void TStatusBar::SetSimplePanel(bool v) {
    fSimplePanel = v;
    Invalidate();
}

void TStatusBar::SetSimpleText(const AnsiString& v) {
    fSimpleText = v;
    Invalidate();
}

TRect TStatusBar::PanelRect(int i) const {
    int x = 0;
    for (int k = 0; k < PanelCount(); ++k) {
        // The last panel takes all the room left and its own width is ignored. In a bar 200 wide,
        // panels of 50 and 60 followed by a last one span 0 to 50, 52 to 112 and 114 to 200. An
        // index that matches no panel ends in an empty rectangle.
        int w = k == PanelCount() - 1 ? std::max(0, Width() - x) : fPanels[size_t(k)]->Width();
        if (k == i) return Rect(x, 2, x + w, Height());
        x += w + 2;
    }
    return TRect{};
}

void TStatusBar::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(Rect(0, 0, Width(), Height()));
    c->Font()->Assign(*Font());
    auto text = [&](const AnsiString& s, TRect r, TAlignment a) {
        InflateRect(r, -2, -1);
        Cardinal f = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
        if (a == taCenter)
            f |= DT_CENTER;
        else if (a == taRightJustify)
            f |= DT_RIGHT;
        c->Brush()->SetStyle(bsClear);
        c->DrawText(s, r, f);
    };
    // Without panels the bar shows one line over its full width: the simple text in simple mode,
    // the caption otherwise.
    if (fSimplePanel || fPanels.empty()) {
        TRect r = Rect(0, 2, Width(), Height());
        text(fSimplePanel ? fSimpleText : Caption(), r, taLeftJustify);
        return;
    }
    for (int i = 0; i < PanelCount(); ++i) {
        TStatusPanel* p = fPanels[size_t(i)].get();
        TRect r = PanelRect(i);
        if (p->Bevel() != pbNone) {
            TRect e = r;
            c->DrawEdge(e, p->Bevel() == pbLowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        }
        TRect inner = r;
        InflateRect(inner, -1, -1);
        // An owner-drawn panel falls back to its text when no handler is set. The brush is set
        // again for the handler because drawing the text of an earlier panel leaves it clear.
        if (p->Style() == psOwnerDraw && OnDrawPanel) {
            c->Brush()->SetStyle(bsSolid);
            c->Brush()->SetColor(Color());
            OnDrawPanel(this, p, inner);
        } else {
            text(p->Text(), inner, p->Alignment());
        }
    }
}

// ------------------------------------------------------------------------------------------ TProgressBar

TProgressBar::TProgressBar(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 150, 16);
}

namespace {
// The length in pixels of the part a bar shows filled at a position.
int FilledLength(const TProgressBar& bar, int position) {
    const int length = (bar.Orientation() == pbHorizontal ? bar.Width() : bar.Height()) - 2;
    // The product is taken in 64 bits, since length times position could overflow an int, and a
    // range of zero divides by 1. A bar 150 wide at 25 of 0 to 100 fills 148 * 25 / 100 = 37
    // pixels. The 2 taken off the length are the one-pixel border that Paint leaves on each side.
    return int(Int64(length) * (position - bar.Min()) / std::max(1, bar.Max() - bar.Min()));
}
} // namespace

void TProgressBar::SetMin(int v) {
    fMin = v;
    // The position is pulled up to a higher minimum but never down to a lower one; SetMax does the
    // reverse.
    fPosition = std::max(fPosition, v);
    Invalidate();
}

void TProgressBar::SetMax(int v) {
    fMax = v;
    fPosition = std::min(fPosition, v);
    Invalidate();
}

void TProgressBar::SetPosition(int v) {
    // The upper limit is at least fMin, because std::clamp needs ordered bounds and the two can be
    // out of order between SetMin and SetMax.
    v = std::clamp(v, fMin, std::max(fMin, fMax));
    if (v == fPosition) return;
    const int filled = FilledLength(*this, fPosition);
    fPosition = v;
    // The picture changes only where the filled part does: a long task stepping a bar thousands of times
    // repaints it once for every pixel it grows.
    if (FilledLength(*this, v) != filled) Invalidate();
}

void TProgressBar::StepIt() {
    // Stepping past the end starts again from the beginning, as the platform's bar does.
    int next = fPosition + fStep;
    // The minimum counts as the step after the maximum. From 95 in 0 to 100, a step of 10 gives
    // 105, which becomes 0 + 5 - 1 = 4. SetPosition limits a step longer than the whole range.
    if (next > fMax) next = fMin + (next - fMax) - 1;
    SetPosition(next);
}

void TProgressBar::StepBy(int delta) {
    // Unlike StepIt this does not wrap: SetPosition stops it at either end.
    SetPosition(fPosition + delta);
}

void TProgressBar::SetSmooth(bool v) {
    fSmooth = v;
    Invalidate();
}

void TProgressBar::SetOrientation(TProgressBarOrientation v) {
    fOrientation = v;
    Invalidate();
}

void TProgressBar::Paint() {
    TCanvas* c = Canvas();
    TRect r = Rect(0, 0, Width(), Height());
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(r);
    c->DrawEdge(r, BDR_SUNKENOUTER, BF_RECT | 0x2000);
    InflateRect(r, -1, -1);
    bool horz = fOrientation == pbHorizontal;
    int length = horz ? r.Width() : r.Height();
    // Paint and SetPosition must use the same length function, or a change could be visible here
    // without SetPosition having asked for a repaint.
    int filled = FilledLength(*this, fPosition);
    c->Brush()->SetColor(clHighlight);
    if (fSmooth) {
        if (horz)
            c->FillRect(Rect(r.Left, r.Top, r.Left + filled, r.Bottom));
        else
            c->FillRect(Rect(r.Left, r.Bottom - filled, r.Right, r.Bottom));
        return;
    }
    // Blocks are two thirds as long as the bar is thick, and at least 2 pixels. A bar 16 high has
    // 14 inside the border, so its blocks are 14 * 2 / 3 = 9 long and start every 11 pixels.
    int block = std::max(2, (horz ? r.Height() : r.Width()) * 2 / 3);
    // A block is drawn whole as soon as the filled part reaches its first pixel: 37 filled pixels
    // give blocks at 0, 11, 22 and 33, the last one running to 42. Only the end of the bar cuts a
    // block short.
    for (int p = 0; p + block <= filled + block - 1 && p < filled; p += block + 2) {
        int e = std::min(p + block, length);
        if (horz)
            c->FillRect(Rect(r.Left + p, r.Top, r.Left + e, r.Bottom));
        else
            c->FillRect(Rect(r.Left, r.Bottom - e, r.Right, r.Bottom - p));
    }
}

// -------------------------------------------------------------------------------------------- TTrackBar

namespace {
QSlider* Slider(QWidget* w) {
    // The cast gives null for a missing widget too, which SetPosition uses as its test for one.
    return dynamic_cast<QSlider*>(w);
}
} // namespace

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 150, 45);
    SetTabStop(true);
}

QWidget* TTrackBar::CreateQtWidget(QWidget* parent) {
    auto* s = new QSlider(parent);
    QObject::connect(s, &QSlider::valueChanged, detail::SignalContext(s), [this](int v) {
        // Values set by the control's own code also raise this signal. They are ignored, so that
        // only a move made on the slider itself is taken over and reported here.
        if (fSetting) return;
        fPosition = v;
        detail::Guarded(this, [&] {
            if (OnChange) OnChange(this);
        });
    });
    return s;
}

void TTrackBar::InitWidget() {
    QSlider* s = Slider(fWidget);
    // Changing the range can make Qt correct the slider's value and signal it, which would
    // overwrite fPosition before it is applied below.
    fSetting = true;
    s->setOrientation(fOrientation == trHorizontal ? Qt::Horizontal : Qt::Vertical);
    // The range has to come before the value: a fresh QSlider runs from 0 to 99 and would cut a
    // position of 150 down to 99.
    s->setRange(fMin, fMax);
    s->setValue(fPosition);
    s->setTickInterval(fFrequency);
    s->setTickPosition(QSlider::TicksBelow);
    s->setPageStep(fPageSize);
    s->setFocusPolicy(Qt::StrongFocus);
    fSetting = false;
}

void TTrackBar::SetMin(int v) {
    fMin = v;
    fPosition = std::max(fPosition, v);
    // Before the widget exists the fields alone keep the settings. Afterwards InitWidget applies
    // all of them again, and a position moved by the new limit is not reported through OnChange.
    if (fWidget) InitWidget();
}

void TTrackBar::SetMax(int v) {
    fMax = v;
    fPosition = std::min(fPosition, v);
    if (fWidget) InitWidget();
}

void TTrackBar::SetPosition(int v) {
    v = std::clamp(v, fMin, std::max(fMin, fMax));
    if (v == fPosition) return;
    fPosition = v;
    if (QSlider* s = Slider(fWidget)) {
        fSetting = true;
        s->setValue(v);
        fSetting = false;
    }
    // A change made from code is reported as well, and just once, because the slider's own signal
    // was held back above.
    if (OnChange) OnChange(this);
}

void TTrackBar::SetFrequency(int v) {
    fFrequency = v;
    if (fWidget) InitWidget();
}

void TTrackBar::SetPageSize(int v) {
    fPageSize = v;
    if (fWidget) InitWidget();
}

void TTrackBar::SetOrientation(TTrackBarOrientation v) {
    fOrientation = v;
    if (fWidget) InitWidget();
}

// ------------------------------------------------------------------------------------ TPageControl

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
    SetControlStyle(ControlStyle() | csAcceptsControls);
    // A sheet starts hidden; SetActivePage is what shows it.
    SetVisible(false);
}

TTabSheet::~TTabSheet() {
    // This cannot be left to Dispatch: once this destructor has finished, its dynamic_cast no
    // longer recognises the object as a sheet, and the page list would keep a pointer to a
    // destroyed one.
    if (fPageControl) fPageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* pc) {
    if (pc == fPageControl) return;
    // fPageControl is not assigned here. InsertPage and RemovePage do that, and Dispatch calls
    // them on CM_CONTROLCHANGE. The line below removes a sheet that is still listed after losing
    // its parent.
    SetParent(pc);
    if (!pc && fPageControl) fPageControl->RemovePage(this);
}

int TTabSheet::PageIndex() const {
    if (!fPageControl) return -1;
    for (int i = 0; i < fPageControl->PageCount(); ++i)
        if (fPageControl->Pages(i) == this) return i;
    return -1;
}

void TTabSheet::SetTabVisible(bool v) {
    fTabVisible = v;
    if (fPageControl) {
        fPageControl->UpdateTabs();
        // When the active sheet loses its tab another visible one is chosen. This goes through
        // ChangePage, so the OnChanging and OnChange handlers take part.
        if (!v && fPageControl->ActivePage() == this) fPageControl->SelectNextPage(true);
    }
}

void TTabSheet::TextChanged() {
    if (fPageControl) fPageControl->UpdateTabs();
}

namespace {
QTabBar* TabBar(QWidget* w) {
    return static_cast<QTabBar*>(w);
}
} // namespace

TPageControl::TPageControl(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 289, 193);
    SetTabStop(true);
    SetControlStyle(ControlStyle() | csAcceptsControls);
}

QWidget* TPageControl::CreateQtWidget(QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* bar = new QTabBar(w);
    bar->setDrawBase(false);
    bar->setExpanding(false);
    // The tab bar never takes the focus; the page control's own widget does, as InitWidget sets it
    // up.
    bar->setFocusPolicy(Qt::NoFocus);
    fTabBar = bar;
    QObject::connect(bar, &QTabBar::currentChanged, detail::SignalContext(w), [this](int index) {
        // Ignored are the signals UpdateTabs causes while it rebuilds the row, and the -1 Qt sends
        // when no tab is left.
        if (fSyncing || index < 0) return;
        TTabSheet* target = nullptr;
        for (TTabSheet* p : fPages)
            if (p->fTabVisible && index-- == 0) {
                target = p;
                break;
            }
        detail::Guarded(this, [&] {
            // Qt has already moved to the clicked tab. If OnChanging refuses, the rebuild puts the
            // selection back on the active sheet.
            if (target && !ChangePage(target)) UpdateTabs();
        });
    });
    return w;
}

void TPageControl::InitWidget() {
    fWidget->setFocusPolicy(Qt::StrongFocus);
    UpdateTabs();
    Resize();
}

// The raised frame of the pages starts where the tab row's base line would be, so that the bottom of
// the tabs stands on it and the selected tab, drawn down to the row's bottom, joins its page.
int TPageControl::FrameTop() const {
    if (!fTabBar) return 20;
    const int overlap = fTabBar->style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, fTabBar);
    return std::max(0, fTabBar->sizeHint().height() - overlap);
}

TRect TPageControl::DisplayRect() const {
    const int top = FrameTop() + 2;
    // The 2 pixels on each side are the raised edge, which Paint gets back by widening this
    // rectangle by 2. A control of 289 by 193 with the frame at 20 gives 2, 22, 287, 191. The
    // maxima keep a very small control from getting a reversed rectangle.
    return Rect(2, top, std::max(2, Width() - 2), std::max(top, Height() - 2));
}

TRect TPageControl::ClientRect() const {
    return DisplayRect();
}

void TPageControl::AlignControls(TControl* aControl, TRect& rect) {
    TRect d = DisplayRect();
    // Hidden sheets are sized too, so that their controls are already in place when they are
    // shown.
    for (TTabSheet* p : fPages)
        p->SetBoundsRect(d);
    TCustomControl::AlignControls(aControl, rect);
}

void TPageControl::Resize() {
    LayOutTabs();
    TCustomControl::Resize();
}

// The tab row takes the height its tabs need, which is none until the first tab is added: it is laid out
// again whenever the tabs change, and the pages follow the display rectangle below it.
void TPageControl::LayOutTabs() {
    if (fTabBar) fTabBar->setGeometry(2, 0, std::max(0, Width() - 4), fTabBar->sizeHint().height());
    Realign();
}

void TPageControl::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(Color());
    c->FillRect(Rect(0, 0, Width(), Height()));
    TRect d = DisplayRect();
    InflateRect(d, 2, 2);
    c->DrawEdge(d, EDGE_RAISED, BF_RECT);
    // The frame opens under the selected tab, which so stands in front of its page.
    QTabBar* bar = fTabBar ? TabBar(fTabBar) : nullptr;
    if (bar && bar->currentIndex() >= 0) {
        const QRect tab = bar->tabRect(bar->currentIndex()).translated(bar->pos());
        // The tab's rectangle is relative to the bar, hence the shift by the bar's position. One
        // pixel of the edge is left at each side: a tab covering pixels 2 to 51 opens the frame
        // from 3 to 50.
        c->FillRect(Rect(std::max(d.Left + 2, tab.left() + 1), d.Top, std::min(d.Right - 2, tab.right()), d.Top + 2));
    }
}

void TPageControl::Dispatch(TMessage& m) {
    if (m.Msg == CM_CONTROLCHANGE) {
        // LParam tells whether a control is being added or taken away. Children that are not tab
        // sheets never enter the page list.
        if (auto* p = dynamic_cast<TTabSheet*>(reinterpret_cast<TControl*>(m.WParam))) {
            if (m.LParam)
                InsertPage(p);
            else
                RemovePage(p);
        }
    }
    TCustomControl::Dispatch(m);
}

void TPageControl::InsertPage(TTabSheet* p) {
    // A sheet that is already listed is left alone, so a repeated message cannot give it a second
    // tab.
    if (std::find(fPages.begin(), fPages.end(), p) != fPages.end()) return;
    fPages.push_back(p);
    // This must be set before SetActivePage, which refuses sheets that belong to another control.
    p->fPageControl = this;
    p->SetBoundsRect(DisplayRect());
    UpdateTabs();
    if (!fActive)
        SetActivePage(p);
    else
        p->SetVisible(false);
}

void TPageControl::RemovePage(TTabSheet* p) {
    auto it = std::find(fPages.begin(), fPages.end(), p);
    if (it == fPages.end()) return;
    fPages.erase(it);
    p->fPageControl = nullptr;
    if (fActive == p) {
        // Cleared first, so that SetActivePage neither hides the leaving sheet nor calls its
        // OnHide. The sheet is already off the list and cannot be picked as its own successor; the
        // first one with a visible tab is.
        fActive = nullptr;
        if (!ComponentState().Contains(csDestroying))
            for (TTabSheet* q : fPages)
                if (q->fTabVisible) {
                    SetActivePage(q);
                    break;
                }
    }
    if (!ComponentState().Contains(csDestroying)) UpdateTabs();
}

void TPageControl::UpdateTabs() {
    if (!fTabBar) return;
    QTabBar* bar = TabBar(fTabBar);
    // Removing, adding and selecting tabs all make Qt signal a new current tab, which must not be
    // taken for a click.
    fSyncing = true;
    while (bar->count() > 0)
        bar->removeTab(0);
    int current = -1, n = 0;
    for (TTabSheet* p : fPages) {
        if (!p->fTabVisible) continue;
        bar->addTab(detail::ToQ(p->Caption()));
        // The position is counted among the visible tabs, not among all sheets.
        if (p == fActive) current = n;
        ++n;
    }
    bar->setCurrentIndex(current);
    fSyncing = false;
    LayOutTabs();
    Invalidate();
}

// Switches the sheet without asking OnChanging or reporting OnChange, which ChangePage adds around
// it. Null is accepted and leaves no sheet active.
void TPageControl::SetActivePage(TTabSheet* p) {
    if (p && p->fPageControl != this) return;
    if (p == fActive) return;
    TTabSheet* old = fActive;
    // Set before the handlers run, so OnShow and OnHide already see the new active sheet; OnShow
    // of the new one comes first.
    fActive = p;
    if (p) {
        p->SetBoundsRect(DisplayRect());
        p->SetVisible(true);
        p->BringToFront();
        if (p->OnShow) p->OnShow(p);
    }
    if (old) {
        old->SetVisible(false);
        if (old->OnHide) old->OnHide(old);
    }
    UpdateTabs();
}

int TPageControl::ActivePageIndex() const {
    for (size_t i = 0; i < fPages.size(); ++i)
        if (fPages[i] == fActive) return int(i);
    return -1;
}

void TPageControl::SetActivePageIndex(int i) {
    // An index out of range, such as -1, leaves no sheet active.
    SetActivePage(i >= 0 && i < PageCount() ? fPages[size_t(i)] : nullptr);
}

bool TPageControl::ChangePage(TTabSheet* p) {
    if (p == fActive) return true;
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    // False means only that OnChanging refused; a sheet that is already active counts as success.
    if (!allow) return false;
    SetActivePage(p);
    if (OnChange) OnChange(this);
    return true;
}

void TPageControl::SelectNextPage(bool goForward) {
    int n = PageCount();
    if (n == 0) return;
    int start = std::max(0, ActivePageIndex());
    for (int step = 1; step <= n; ++step) {
        // The remainder of a negative number is negative in C++, so n is added and the remainder
        // taken again: one step back from 0 of 3 sheets gives (-1 + 3) % 3 = 2. The last step
        // returns to the start, so a lone visible sheet finds itself and nothing changes.
        int i = ((start + (goForward ? step : -step)) % n + n) % n;
        if (fPages[size_t(i)]->fTabVisible) {
            ChangePage(fPages[size_t(i)]);
            return;
        }
    }
}
