// Multi-line edits, list boxes and combo boxes: Qt's widgets underneath, items kept in string lists, and
// list items painted through the control's canvas.

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTimer>

#include <unordered_map>

#include "platform/vcl/qt_private.inl"
#include "platform/vcl/stdctrls.h"

namespace {

// Paints list items through a function that draws with the control's canvas, bound to Qt's painter for
// the item with the control's font. The items count as the control's own painting (the texts drawn are
// recorded for it as for any control painting on its canvas).
class CanvasDelegate : public QStyledItemDelegate {
public:
    using PaintFn = std::function<void(int, const TRect&, TOwnerDrawState)>;
    // The control, its canvas and its font are held as plain pointers and must stay alive as long
    // as items are painted. The height comes through a function, so a later change of it is seen
    // without a new delegate.
    CanvasDelegate(QObject* parent, TControl* control, TCanvas* canvas, const TFont* font, PaintFn paint,
                   std::function<int()> height)
        : QStyledItemDelegate(parent), fControl(control), fCanvas(canvas), fFont(font), fPaint(std::move(paint)),
          fHeight(std::move(height)) {}
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        TOwnerDrawState st = 0;
        if (opt.state & QStyle::State_Selected) st |= odSelected;
        if (opt.state & QStyle::State_HasFocus) st |= odFocused;
        if (!(opt.state & QStyle::State_Enabled)) st |= odDisabled;
        const auto* view = qobject_cast<const QAbstractItemView*>(opt.widget);
        // For an item view the option names the view itself, while the items are painted on its
        // viewport.
        detail::PaintingControl painting(fControl, fCanvas, view ? view->viewport() : opt.widget);
        fCanvas->BindPainter(p, nullptr);
        // DrawItem recolours the canvas font for each row, so each item starts again from the
        // control's own font.
        fCanvas->Font()->Assign(*fFont);
        detail::Guarded(nullptr, [&] { fPaint(index.row(), detail::FromQRect(opt.rect), st); });
        // Qt's painter is valid only during this call, so the canvas must not keep it.
        fCanvas->Unbind();
    }
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex&) const override {
        return QSize(opt.rect.width(), fHeight());
    }

private:
    TControl* fControl;
    TCanvas* fCanvas;
    const TFont* fFont;
    PaintFn fPaint;
    std::function<int()> fHeight;
};

// Puts '\n' between the lines and none after the last: "a", "", "b" gives "a\n\nb". An empty list
// and a list of one empty line both give an empty text.
AnsiString JoinLines(const TStrings& s) {
    AnsiString out;
    for (int i = 0; i < s.Count(); ++i) {
        if (i) out += '\n';
        out += s.Strings(i);
    }
    return out;
}

// Adds '\r' only before a '\n' that lacks it, so text that already has "\r\n" comes through
// unchanged: "a\nb\r\nc" becomes "a\r\nb\r\nc". A lone '\r' stays as it is.
AnsiString ToCrLf(const AnsiString& s) {
    AnsiString out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
        out += s[i];
    }
    return out;
}

// Turns both "\r\n" and a lone '\r' into one '\n': "a\r\nb\rc" becomes "a\nb\nc".
AnsiString ToLf(const AnsiString& s) {
    AnsiString out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Per memo, the size of its text when the text was last made from its lines; a memo whose text came
// from elsewhere (typed, or set whole) has no entry.
std::unordered_map<const TMemo*, std::size_t>& LinesTextSize() {
    static std::unordered_map<const TMemo*, std::size_t> sizes;
    return sizes;
}

// Null when there is no widget yet or it is of another type; callers use that to tell whether
// there is a window to update.
QPlainTextEdit* Plain(QWidget* w) {
    return dynamic_cast<QPlainTextEdit*>(w);
}

// Lines appended to read-only memos and not yet handed to their windows, per memo.
struct TPendingLines {
    QString text;         // the lines, '\n' between them
    bool replace = false; // the window shows no text yet: these lines replace its one empty line
};
std::unordered_map<const TMemo*, TPendingLines>& PendingLines() {
    static std::unordered_map<const TMemo*, TPendingLines> pending;
    return pending;
}

// How long appended lines may wait for their window, in ms.
constexpr int kPendingLinesDelay = 100;

// Hands the kept lines to their windows once the delay has passed since the first of them.
void WakePendingLines() {
    static QPointer<QTimer> timer; // cleared with the application that owns it
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(kPendingLinesDelay);
        QObject::connect(timer, &QTimer::timeout, timer, [] { detail::SettleMemoText(); });
    }
    // A running timer is left alone: lines appended at 0, 40 and 80 ms all show at about 100 ms,
    // while restarting it would let a steady flow put them off without end.
    if (!timer->isActive()) timer->start();
}

QListWidget* List(QWidget* w) {
    return dynamic_cast<QListWidget*>(w);
}

// A single border is the platform's sunken edge of two pixels (owners may paint their own frame there).
void ApplyListFrame(QListWidget* lw, TBorderStyle style) {
    if (style == bsNoneStyle) {
        lw->setFrameShape(QFrame::NoFrame);
        return;
    }
    lw->setFrameShape(QFrame::Panel);
    lw->setFrameShadow(QFrame::Sunken);
    lw->setLineWidth(2);
}

} // namespace

void detail::SettleMemoText() {
    // The memos are collected first because ShowPendingLines erases its entry from the map, which
    // would break a loop running over that map.
    std::vector<TMemo*> memos;
    for (const auto& [memo, lines] : PendingLines())
        memos.push_back(const_cast<TMemo*>(memo));
    for (TMemo* memo : memos)
        memo->ShowPendingLines();
}

// ----------------------------------------------------------------------------------------------- TMemo

TMemo::TMemo(TComponent* AOwner) : TCustomEdit(AOwner), fLines(std::make_unique<TStringList>()) {
    SetBounds(0, 0, 185, 89);
    // Runs when the lines are changed from outside and makes the text and the window follow them.
    // Under fSyncing the memo is changing the lines itself and brings the text up to date on its
    // own.
    fLines->OnChange = [this](TObject*) {
        if (fSyncing) return;
        fText = ToCrLf(JoinLines(*fLines));
        LinesTextSize()[this] = fText.size();
        // The waiting lines are already in fLines, so the window gets them with the whole text
        // below; kept, they would show twice.
        DropPendingLines();
        if (QPlainTextEdit* e = Plain(fWidget)) {
            // Keeps the textChanged handler from taking this for typing, which would mark the memo
            // as modified and read the text back.
            fSettingText = true;
            e->setPlainText(detail::ToQ(JoinLines(*fLines)));
            fSettingText = false;
        }
        Change();
    };
}

TMemo::~TMemo() {
    detail::CutSignals(fWidget);
    // Both maps are keyed by the memo's address. An entry left here would pass to a later memo at
    // the same address, and one left among the pending lines would make SettleMemoText call a
    // destroyed memo.
    LinesTextSize().erase(this);
    DropPendingLines();
}

TStrings* TMemo::Lines() const {
    return fLines.get();
}

QWidget* TMemo::CreateQtWidget(QWidget* parent) {
    auto* e = new QPlainTextEdit(parent);
    QObject::connect(e, &QPlainTextEdit::textChanged, detail::SignalContext(e), [this] {
        if (fSettingText) return;
        SetModified(true);
        // The text and lines are brought up to date before Change, so its handlers see what was
        // typed.
        SyncFromWidget();
        detail::Guarded(this, [&] { Change(); });
    });
    return e;
}

void TMemo::InitWidget() {
    // fText already holds the waiting lines and is loaded whole below, so showing them later would
    // repeat them.
    DropPendingLines();
    QPlainTextEdit* e = Plain(fWidget);
    e->setLineWrapMode(fWordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    e->setReadOnly(ReadOnly());
    e->setTabChangesFocus(!fWantTabs);
    SetScrollBars(fScrollBars);
    fSettingText = true;
    e->setPlainText(detail::ToQ(ToLf(fText)));
    fSettingText = false;
}

// Takes the window's text as the true one and rebuilds fText and fLines from it.
void TMemo::SyncFromWidget() {
    // Lines still waiting are not in the window's text yet; read without them, they would be lost
    // from fText and fLines.
    ShowPendingLines();
    QPlainTextEdit* e = Plain(fWidget);
    if (!e) return;
    // Stops the OnChange of fLines from writing the same text back to the window, which would
    // disturb the caret while the user types.
    fSyncing = true;
    fText = ToCrLf(detail::FromQ(e->toPlainText()));
    fLines->SetText(fText);
    fSyncing = false;
    // The text may now differ from the joined lines, for instance by a line break at its end, so
    // the next AppendLines has to join them all again.
    LinesTextSize().erase(this);
}

AnsiString TMemo::GetText() const {
    return fText;
}

// Runs the other way from the OnChange of fLines: fText is the source, and the lines and the
// window are made from it. The memo then counts as unmodified, and waiting lines are dropped
// because they belonged to the old text.
void TMemo::TextChanged() {
    LinesTextSize().erase(this);
    fSyncing = true;
    fLines->SetText(fText);
    fSyncing = false;
    SetModified(false);
    DropPendingLines();
    if (QPlainTextEdit* e = Plain(fWidget)) {
        fSettingText = true;
        e->setPlainText(detail::ToQ(ToLf(fText)));
        fSettingText = false;
    }
    Change();
}

void TMemo::SetWordWrap(bool v) {
    fWordWrap = v;
    if (QPlainTextEdit* e = Plain(fWidget))
        e->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetScrollBars(TScrollStyle v) {
    fScrollBars = v;
    if (QPlainTextEdit* e = Plain(fWidget)) {
        e->setHorizontalScrollBarPolicy((v == ssHorizontal || v == ssBoth) ? Qt::ScrollBarAlwaysOn
                                                                           : Qt::ScrollBarAlwaysOff);
        e->setVerticalScrollBarPolicy((v == ssVertical || v == ssBoth) ? Qt::ScrollBarAlwaysOn
                                                                       : Qt::ScrollBarAlwaysOff);
    }
}

void TMemo::SetAlignment(TAlignment v) {
    fAlignment = v;
}

int TMemo::DialogCode() const {
    return DLGC_WANTARROWS | DLGC_WANTCHARS | (fWantReturns ? DLGC_WANTRETURN : 0) |
           (fWantTabs ? DLGC_WANTTAB : 0);
}

// Adds the lines to fLines and fText at once but lets the window of a read-only memo lag behind.
// Code that reads or moves the caret in the window must therefore call ShowPendingLines first, as
// SyncFromWidget, CaretToTop and CaretPos do.
void TMemo::AppendLines(const TStrings& lines) {
    if (lines.Count() == 0) return;
    // Taken before the lines are added, since afterwards the count no longer tells whether the
    // window was empty.
    const bool wasEmpty = fLines->Count() == 0;
    // The guard spans EndUpdate too, so whichever call reports the change, the OnChange handler
    // does not join and show the whole text again.
    fSyncing = true;
    fLines->BeginUpdate();
    for (int i = 0; i < lines.Count(); ++i)
        fLines->Add(lines.Strings(i));
    fLines->EndUpdate();
    fSyncing = false;
    // The text grows by the new lines alone while it is still the one made from the lines: a long log
    // (the status window of a large exchange) is not joined again for every line added.
    const auto known = LinesTextSize().find(this);
    // An empty memo needs no separator, and a size other than the recorded one means that the text
    // has changed since it was made from the lines; both take the full join.
    if (!wasEmpty && known != LinesTextSize().end() && known->second == fText.size()) {
        // Gives the same bytes as a full join: after a line ending in '\r' only '\n' is added,
        // because ToCrLf puts no second '\r' there. So "a\r" and "b" make "a\r\nb" either way.
        fText += fText.empty() || fText.back() != '\r' ? "\r\n" : "\n";
        fText += ToCrLf(JoinLines(lines));
    } else {
        fText = ToCrLf(JoinLines(*fLines));
    }
    // Recorded after both branches, so the next append can take the short way.
    LinesTextSize()[this] = fText.size();
    if (Plain(fWidget)) {
        const QString text = detail::ToQ(JoinLines(lines));
        auto [pending, fresh] = PendingLines().try_emplace(this);
        // Lines for an entry that already waits join its text and leave its replace flag alone: if
        // the first batch went into an empty memo, the later ones are part of the same
        // replacement.
        if (fresh || wasEmpty) {
            pending->second.text = text;
            pending->second.replace = wasEmpty;
        } else {
            pending->second.text += QLatin1Char('\n');
            pending->second.text += text;
        }
        // A memo the user may type in shows its lines at once, so that nothing typed can miss them.
        if (ReadOnly())
            WakePendingLines();
        else
            ShowPendingLines();
    }
    Change();
}

// Moves the waiting lines into the window in one step and scrolls to the newest. Does nothing when
// none wait; without a window the entry is dropped, since InitWidget loads the full text anyway.
void TMemo::ShowPendingLines() {
    const auto it = PendingLines().find(this);
    if (it == PendingLines().end()) return;
    // The entry is taken out before the window is touched, so a nested call finds nothing and
    // cannot show the lines twice.
    const TPendingLines pending = std::move(it->second);
    PendingLines().erase(it);
    QPlainTextEdit* e = Plain(fWidget);
    if (!e) return;
    fSettingText = true;
    if (pending.replace)
        e->setPlainText(pending.text);
    else
        e->appendPlainText(pending.text);
    fSettingText = false;
    QTextCursor c = e->textCursor();
    c.movePosition(QTextCursor::End);
    // From the end back to the start of the last line, so that a long line does not scroll the
    // view sideways.
    c.movePosition(QTextCursor::StartOfBlock);
    e->setTextCursor(c);
    e->ensureCursorVisible();
}

void TMemo::SettleWindowText() const {
    const_cast<TMemo*>(this)->ShowPendingLines();
}

void TMemo::DropPendingLines() {
    PendingLines().erase(this);
}

void TMemo::CaretToTop() {
    // Lines shown later would move the caret back down to the end.
    ShowPendingLines();
    if (QPlainTextEdit* e = Plain(fWidget)) {
        QTextCursor c = e->textCursor();
        c.movePosition(QTextCursor::Start);
        e->setTextCursor(c);
        e->ensureCursorVisible();
    }
}

// Column and line both count from 0: after "ab" on the second line it is X 2, Y 1. A line wrapped
// by the window counts as one. Without a window the result is a default point.
TPoint TMemo::CaretPos() const {
    SettleWindowText();
    QPlainTextEdit* e = Plain(fWidget);
    if (!e) return {};
    QTextCursor c = e->textCursor();
    return TPoint{c.positionInBlock(), c.blockNumber()};
}

// -------------------------------------------------------------------------------------------- TCustomListBox

TCustomListBox::TCustomListBox(TComponent* AOwner)
    : TWinControl(AOwner), fItems(std::make_unique<TStringList>()) {
    SetBounds(0, 0, 121, 97);
    SetTabStop(true);
    SetColor(clWindow);
    fItems->OnChange = [this](TObject*) { Rebuild(); };
}

TCustomListBox::~TCustomListBox() {
    detail::CutSignals(fWidget);
}

TStrings* TCustomListBox::Items() const {
    return fItems.get();
}

namespace {

// Qt gives a focused list a caret row without selecting it, and a key only moves from there: the row a
// move would not leave (the only row, the first one for Up or Home, the last one for End) could never be
// chosen by the keyboard. With nothing selected, such a key chooses that row.
class KeyChoosingList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // The keypad flag is masked out so that the arrows of the number pad work the same; with
        // Shift, Ctrl or Alt the key goes to Qt.
        if (selectionMode() == QAbstractItemView::SingleSelection && count() > 0 && selectedItems().isEmpty() &&
            (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            const int last = count() - 1, caret = currentRow();
            int row = -1;
            switch (e->key()) {
            case Qt::Key_Up:
            case Qt::Key_PageUp:
            case Qt::Key_Home:
                // Here and below, -1 leaves the key to Qt. With three rows, none selected and the
                // caret on row 0, Up chooses row 0, while Down gives -1 and Qt moves to row 1.
                row = caret <= 0 ? 0 : -1;
                break;
            case Qt::Key_Down:
            case Qt::Key_PageDown:
                row = caret < 0 ? 0 : caret == last ? last : -1;
                break;
            case Qt::Key_End:
                row = caret < 0 || caret == last ? last : -1;
                break;
            default:
                break;
            }
            if (row >= 0) {
                // The selection was empty, so this changes it and the list box reports a click as
                // for any choice by the user.
                setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
                scrollToItem(item(row));
                e->accept();
                return;
            }
        }
        QListWidget::keyPressEvent(e);
    }
};

} // namespace

QWidget* TCustomListBox::CreateQtWidget(QWidget* parent) {
    auto* lw = new KeyChoosingList(parent);
    // Qt then takes one item's size for all rows, which holds because the delegate gives the same
    // height for each, also in the style lbOwnerDrawVariable.
    lw->setUniformItemSizes(true);
    lw->setItemDelegate(new CanvasDelegate(
        lw, this, ControlCanvas(), Font(),
        [this](int row, const TRect& r, TOwnerDrawState st) { DrawItem(row, r, st); },
        [this] { return fItemHeight; }));
    // Qt makes the first row current when the list gets the focus without selecting it; only a change
    // of selection by the user counts as a click.
    QObject::connect(lw, &QListWidget::itemSelectionChanged, detail::SignalContext(lw), [this] {
        // Rebuild and SetItemIndex change the selection under this flag, so their changes reach
        // neither OnChange nor Click.
        if (fRebuilding) return;
        detail::Guarded(this, [&] {
            if (OnChange) OnChange(this);
            Click();
        });
    });
    return lw;
}

// In a Qt scroll area the viewport, not the frame around it, receives the mouse events and is
// painted on; positions are therefore relative to the viewport.
QWidget* TCustomListBox::EventWidget() {
    QListWidget* lw = List(fWidget);
    return lw ? lw->viewport() : fWidget;
}

QWidget* TCustomListBox::SurfaceWidget() {
    return EventWidget();
}

void TCustomListBox::SetBorderStyle(TBorderStyle v) {
    fBorderStyle = v;
    if (QListWidget* lw = List(fWidget)) ApplyListFrame(lw, v);
}

void TCustomListBox::InitWidget() {
    QListWidget* lw = List(fWidget);
    ApplyListFrame(lw, fBorderStyle);
    lw->setSelectionMode(fMultiSelect ? QAbstractItemView::ExtendedSelection
                                      : QAbstractItemView::SingleSelection);
    lw->setFocusPolicy(Qt::StrongFocus);
    // The rows must exist before the index is set, as SetItemIndex checks it against the row count
    // and would clear the selection of an empty list.
    Rebuild();
    if (fPendingIndex >= 0) SetItemIndex(fPendingIndex);
}

// The virtual styles keep no texts and ask OnData each time; without a handler the text is empty.
// In the other styles an index out of range gives an empty text too.
AnsiString TCustomListBox::ItemText(int i) const {
    if (fStyle == lbVirtual || fStyle == lbVirtualOwnerDraw) {
        AnsiString s;
        if (OnData) OnData(const_cast<TCustomListBox*>(this), i, s);
        return s;
    }
    return i >= 0 && i < fItems->Count() ? fItems->Strings(i) : AnsiString();
}

// Sets the row's colours before the handler runs, so an owner-drawn item starts from them but has
// to fill its background itself. The focus rectangle comes last and lies over both kinds of
// drawing.
void TCustomListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
    TCanvas* c = ControlCanvas();
    bool owner = fStyle == lbOwnerDrawFixed || fStyle == lbOwnerDrawVariable || fStyle == lbVirtualOwnerDraw;
    bool selected = state & odSelected;
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(selected ? clHighlight : Color());
    c->Font()->SetColor(selected ? clHighlightText : Font()->Color());
    if (owner && OnDrawItem) {
        OnDrawItem(this, index, rect, state);
    } else {
        c->FillRect(rect);
        TRect tr = rect;
        tr.Left += 2;
        c->Brush()->SetStyle(bsClear);
        c->DrawText(ItemText(index), tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (state & odFocused) c->DrawFocusRect(rect);
}

// Brings Qt's rows in line with the items, or with fCount in the virtual styles, where ItemText
// calls OnData for each row. The stored texts are not what is painted: DrawItem asks ItemText
// again.
void TCustomListBox::Rebuild() {
    QListWidget* lw = List(fWidget);
    if (!lw) return;
    fRebuilding = true;
    int keep = lw->currentRow();
    int n = (fStyle == lbVirtual || fStyle == lbVirtualOwnerDraw) ? fCount : fItems->Count();
    // With the same number of rows only the texts are replaced, so the items survive along with
    // their selection; another count starts from an empty list.
    if (lw->count() != n) {
        lw->clear();
        for (int i = 0; i < n; ++i)
            lw->addItem(detail::ToQ(ItemText(i)));
    } else {
        for (int i = 0; i < n; ++i)
            lw->item(i)->setText(detail::ToQ(ItemText(i)));
    }
    if (fMultiSelect)
        // The current row stays without touching the selection of a multi-select list.
        lw->selectionModel()->setCurrentIndex(lw->model()->index(keep < n ? keep : -1, 0), QItemSelectionModel::NoUpdate);
    else
        lw->setCurrentRow(keep < n ? keep : -1);
    lw->viewport()->update();
    fRebuilding = false;
}

void TCustomListBox::SetStyle(TListBoxStyle v) {
    fStyle = v;
    Rebuild();
}

void TCustomListBox::SetItemHeight(int v) {
    fItemHeight = std::max(1, v);
    // The delegate reads the new height through its function, but Qt asks for it only when it lays
    // the rows out again.
    if (QListWidget* lw = List(fWidget)) lw->doItemsLayout();
}

// With single selection the current row counts only when it is selected, because Qt makes a row
// current on focus alone. With multiple selection it is the caret row, selected or not. Before
// there is a window it is the index kept for it.
int TCustomListBox::ItemIndex() const {
    QListWidget* lw = List(fWidget);
    if (!lw) return fPendingIndex;
    int row = lw->currentRow();
    if (fMultiSelect) return row;
    return row >= 0 && lw->item(row)->isSelected() ? row : -1;
}

void TCustomListBox::SetItemIndex(int v) {
    QListWidget* lw = List(fWidget);
    if (!lw) {
        // Kept without a range check; InitWidget applies it once the rows are there, and an index
        // that is too large then selects nothing.
        fPendingIndex = v;
        return;
    }
    fRebuilding = true;
    if (v < 0 || v >= lw->count()) {
        lw->clearSelection();
        lw->setCurrentRow(-1);
    } else {
        lw->setCurrentRow(v, QItemSelectionModel::ClearAndSelect);
        lw->scrollToItem(lw->item(v));
    }
    fRebuilding = false;
}

void TCustomListBox::SetMultiSelect(bool v) {
    fMultiSelect = v;
    if (QListWidget* lw = List(fWidget))
        lw->setSelectionMode(v ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

// The selection lives in the window alone, so without one even index 0 throws.
bool TCustomListBox::Selected(int i) const {
    QListWidget* lw = List(fWidget);
    if (!lw || i < 0 || i >= lw->count())
        throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    return lw->item(i)->isSelected();
}

void TCustomListBox::SetSelected(int i, bool v) {
    QListWidget* lw = List(Widget());
    if (i < 0 || i >= lw->count()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    lw->item(i)->setSelected(v);
}

int TCustomListBox::SelCount() const {
    QListWidget* lw = List(fWidget);
    return lw ? int(lw->selectedItems().size()) : 0;
}

// The row under the pixel at 1,1 of the viewport, or 0 when no row is there.
int TCustomListBox::TopIndex() const {
    QListWidget* lw = List(fWidget);
    if (!lw) return 0;
    QModelIndex idx = lw->indexAt(QPoint(1, 1));
    return idx.isValid() ? idx.row() : 0;
}

void TCustomListBox::SetTopIndex(int v) {
    QListWidget* lw = List(Widget());
    // Qt scrolls no further than the end of the list, so one of the last rows may end up below the
    // top.
    if (v >= 0 && v < lw->count()) lw->scrollToItem(lw->item(v), QAbstractItemView::PositionAtTop);
}

int TCustomListBox::Count() const {
    return (fStyle == lbVirtual || fStyle == lbVirtualOwnerDraw) ? fCount : fItems->Count();
}

void TCustomListBox::SetCount(int n) {
    // Only the virtual styles take their rows from this number; in the others Rebuild goes by the
    // items.
    fCount = std::max(0, n);
    Rebuild();
}

void TCustomListBox::SetSorted(bool v) {
    fSorted = v;
    fItems->SetSorted(v);
}

int TCustomListBox::ItemAtPos(TPoint p, bool existing) const {
    auto* self = const_cast<TCustomListBox*>(this);
    QListWidget* lw = List(self->Widget());
    QModelIndex idx = lw->indexAt(QPoint(p.X, p.Y));
    if (idx.isValid()) return idx.row();
    // Below the last of 3 rows the result is -1, or 3 when existing is false, the place for a new
    // item at the end.
    return existing ? -1 : lw->count();
}

TRect TCustomListBox::ItemRect(int index) const {
    auto* self = const_cast<TCustomListBox*>(this);
    QListWidget* lw = List(self->Widget());
    if (index < 0 || index >= lw->count()) return TRect{};
    // Relative to the viewport, so a row scrolled off the top has a negative Top.
    return detail::FromQRect(lw->visualItemRect(lw->item(index)));
}

void TCustomListBox::Clear() {
    fItems->Clear();
    fCount = 0;
    // Clearing the items may rebuild the list while fCount still has its old value, so the virtual
    // styles need this second pass to lose their rows.
    Rebuild();
}

void TCustomListBox::KeyPress(char& key) {
    TWinControl::KeyPress(key);
}

// ------------------------------------------------------------------------------------------- TComboBox

namespace {
class ComboWidget : public QComboBox {
public:
    ComboWidget(QWidget* parent, TComboBox* owner) : QComboBox(parent), fOwner(owner) {}
    void showPopup() override {
        // Called before the list opens, so the handler can still fill or change the items that
        // will show.
        if (fOwner->OnDropDown) fOwner->OnDropDown(fOwner);
        QComboBox::showPopup();
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        if (fOwner->OnCloseUp) fOwner->OnCloseUp(fOwner);
    }

private:
    TComboBox* fOwner;
};

QComboBox* Combo(QWidget* w) {
    return dynamic_cast<QComboBox*>(w);
}
} // namespace

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner), fItems(std::make_unique<TStringList>()) {
    SetBounds(0, 0, 145, 21);
    SetTabStop(true);
    SetColor(clWindow);
    fItems->OnChange = [this](TObject*) { Rebuild(); };
}

TComboBox::~TComboBox() {
    detail::CutSignals(fWidget);
}

TStrings* TComboBox::Items() const {
    return fItems.get();
}

QWidget* TComboBox::CreateQtWidget(QWidget* parent) {
    auto* cb = new ComboWidget(parent, this);
    // Qt sends activated only for a choice by the user, also when the same entry is chosen again.
    // OnChange is called only when there is no OnSelect.
    QObject::connect(cb, QOverload<int>::of(&QComboBox::activated), detail::SignalContext(cb), [this](int) {
        if (fRebuilding) return;
        detail::Guarded(this, [&] {
            Click();
            if (OnSelect)
                OnSelect(this);
            else if (OnChange)
                OnChange(this);
        });
    });
    return cb;
}

void TComboBox::InitWidget() {
    QComboBox* cb = Combo(fWidget);
    bool editable = fStyle == csDropDown || fStyle == csSimple;
    // Comes first because the line edit used below exists only in an editable combo box.
    cb->setEditable(editable);
    cb->setMaxVisibleItems(fDropDownCount);
    if (editable && cb->lineEdit()) {
        detail::Bridge::Attach(cb->lineEdit(), this);
        if (fMaxLength > 0) cb->lineEdit()->setMaxLength(fMaxLength);
        // textEdited is sent for typing but not for setEditText, so texts set by the program do
        // not reach OnChange here.
        QObject::connect(cb->lineEdit(), &QLineEdit::textEdited, detail::SignalContext(cb), [this](const QString&) {
            detail::Guarded(this, [&] {
                if (OnChange) OnChange(this);
            });
        });
    }
    if (fStyle == csOwnerDrawFixed || fStyle == csOwnerDrawVariable) {
        cb->setItemDelegate(new CanvasDelegate(
            cb, this, ControlCanvas(), Font(),
            [this](int row, const TRect& r, TOwnerDrawState st) {
                bool sel = st & odSelected;
                // Only the colours are prepared; the background and text are left to OnDrawItem,
                // and without a handler the row gets neither.
                ControlCanvas()->Brush()->SetColor(sel ? clHighlight : Color());
                ControlCanvas()->Font()->SetColor(sel ? clHighlightText : Font()->Color());
                if (OnDrawItem) OnDrawItem(this, row, r, st);
            },
            [this] { return fItemHeight; }));
    }
    Rebuild();
    // Rebuild puts back the edit text it found, which is empty in a new widget, so the stored text
    // has to be set after it.
    if (editable) cb->setEditText(detail::ToQ(fText));
}

// Refills the list while keeping the typed text. The chosen entry is kept by position, not by
// text: entry 4 becomes none when only 3 are left.
void TComboBox::Rebuild() {
    QComboBox* cb = Combo(fWidget);
    if (!cb) return;
    fRebuilding = true;
    QString edit = cb->isEditable() ? cb->currentText() : QString();
    int keep = cb->currentIndex();
    cb->clear();
    for (int i = 0; i < fItems->Count(); ++i)
        cb->addItem(detail::ToQ(fItems->Strings(i)));
    cb->setCurrentIndex(keep < cb->count() ? keep : -1);
    // Clearing the list and choosing an entry both overwrite the edit line, so the saved text goes
    // back last.
    if (cb->isEditable()) cb->setEditText(edit);
    fRebuilding = false;
}

// Once there is a window its text is the true one, as typing does not update fText here.
AnsiString TComboBox::GetText() const {
    QComboBox* cb = Combo(fWidget);
    if (!cb) return fText;
    return detail::FromQ(cb->currentText());
}

void TComboBox::TextChanged() {
    QComboBox* cb = Combo(fWidget);
    if (!cb) return;
    fRebuilding = true;
    if (cb->isEditable()) {
        cb->setEditText(detail::ToQ(fText));
        int i = fItems->IndexOf(fText);
        if (i >= 0 && cb->currentIndex() != i) cb->setCurrentIndex(i);
        // Choosing an entry copies that entry's text into the edit line, so the given text is
        // written again to stay exact.
        cb->setEditText(detail::ToQ(fText));
    } else {
        // Without an edit line only entries can show; a text that is not among them leaves nothing
        // chosen.
        cb->setCurrentIndex(fItems->IndexOf(fText));
    }
    fRebuilding = false;
}

int TComboBox::DialogCode() const {
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
}

void TComboBox::SetStyle(TComboBoxStyle v) {
    fStyle = v;
    if (fWidget) {
        QComboBox* cb = Combo(fWidget);
        cb->setEditable(v == csDropDown || v == csSimple);
    }
}

int TComboBox::ItemIndex() const {
    QComboBox* cb = Combo(fWidget);
    if (!cb) return fItems->IndexOf(fText);
    int i = cb->currentIndex();
    // Qt keeps the index while the user types: after choosing "Red" and typing "Redd" it still
    // reports that entry, but the text no longer matches, so the result is -1.
    if (cb->isEditable() && i >= 0 && cb->currentText() != cb->itemText(i)) return -1;
    return i;
}

void TComboBox::SetItemIndex(int v) {
    QComboBox* cb = Combo(Widget());
    fRebuilding = true;
    cb->setCurrentIndex(v >= 0 && v < cb->count() ? v : -1);
    // Written explicitly because Qt does nothing when the index stays the same: choosing entry 2
    // again after its text was edited would leave the edited text. An index out of range empties
    // the line.
    if (cb->isEditable()) cb->setEditText(v >= 0 && v < cb->count() ? cb->itemText(v) : QString());
    fRebuilding = false;
}

void TComboBox::SetDropDownCount(int v) {
    fDropDownCount = v;
    if (QComboBox* cb = Combo(fWidget)) cb->setMaxVisibleItems(v);
}

bool TComboBox::DroppedDown() const {
    QComboBox* cb = Combo(fWidget);
    return cb && cb->view() && cb->view()->isVisible();
}

// Goes through the overrides in ComboWidget, so OnDropDown and OnCloseUp are called for the
// program as for the user.
void TComboBox::SetDroppedDown(bool v) {
    QComboBox* cb = Combo(Widget());
    if (v)
        cb->showPopup();
    else
        cb->hidePopup();
}

void TComboBox::SetSorted(bool v) {
    fSorted = v;
    fItems->SetSorted(v);
}

void TComboBox::SetMaxLength(int v) {
    fMaxLength = v;
    // 32767 is Qt's own default, so 0 or less lifts the limit.
    if (QComboBox* cb = Combo(fWidget); cb && cb->lineEdit()) cb->lineEdit()->setMaxLength(v > 0 ? v : 32767);
}

void TComboBox::Clear() {
    fItems->Clear();
    // Rebuild keeps the edit text when the items go, so it has to be emptied separately.
    SetText("");
}
