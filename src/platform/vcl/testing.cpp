// Test seams: queued answers for modal forms, message boxes and popups; simulated input; grabbing.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTreeView>
#include <QListView>
#include <QPointer>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QWidget>
#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>

#include "platform/rtl/files.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/qt_private.inl"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/testing_keys.h"
#include "platform/vcl/testing_unicode.h"

namespace {
// The queues are function-local statics, built on first use, so they can be filled whatever the
// order in which static objects are set up. Answers are used first in, first out.
std::deque<std::function<void(TCustomForm*)>>& ModalAnswers() {
    static std::deque<std::function<void(TCustomForm*)>> q;
    return q;
}
std::deque<int>& BoxAnswers() {
    static std::deque<int> q;
    return q;
}
// Texts of the message boxes answered so far, in order. The list grows until ClearTestAnswers
// empties it.
std::vector<AnsiString>& BoxTexts() {
    static std::vector<AnsiString> v;
    return v;
}
std::deque<std::function<TMenuItem*(TPopupMenu*)>>& PopupAnswers() {
    static std::deque<std::function<TMenuItem*(TPopupMenu*)>> q;
    return q;
}
std::deque<std::function<bool(TCommonDialog*)>>& DialogAnswers() {
    static std::deque<std::function<bool(TCommonDialog*)>> q;
    return q;
}
// Kept apart from DialogAnswers: TakeShownDialogAnswer hands the action to its caller instead of
// running it, and the standing answer has no effect on this queue.
std::deque<std::function<bool(TCommonDialog*)>>& ShownDialogAnswers() {
    static std::deque<std::function<bool(TCommonDialog*)>> q;
    return q;
}
// The guarded pointer turns null when the dialog is destroyed, so SelectInFileDialog then returns
// false instead of using a freed widget.
QPointer<QFileDialog> gShownFileDialog;
// The standing answer for modal forms when nothing is queued; while it is set, common dialogs, folder
// choosers, message boxes and popup menus without a queued answer are cancelled too.
std::function<void(TCustomForm*)> gStandingAnswer;
std::deque<AnsiString>& FolderAnswers() {
    static std::deque<AnsiString> q;
    return q;
}
} // namespace

namespace detail {

// The return value says whether the dialog was answered here; the answer itself comes back in the
// reference. A queued action goes before the standing answer, which counts as a cancel (answer
// false). When the result is false, answer is left untouched.
bool TakeDialogAnswer(TCommonDialog* dialog, bool& answer) {
    if (DialogAnswers().empty() && gStandingAnswer) {
        answer = false;
        return true;
    }
    if (DialogAnswers().empty()) return false;
    // The action leaves the queue before it runs. It may therefore queue further answers, or open
    // another dialog that takes the next one, without meeting itself again.
    auto action = std::move(DialogAnswers().front());
    DialogAnswers().pop_front();
    answer = action(dialog);
    return true;
}

bool TakeShownDialogAnswer(std::function<bool(TCommonDialog*)>& action) {
    if (ShownDialogAnswers().empty()) return false;
    action = std::move(ShownDialogAnswers().front());
    ShownDialogAnswers().pop_front();
    return true;
}

void SetShownFileDialog(QWidget* dialog) {
    // The cast gives null for a null pointer or a widget of another kind, which clears the
    // remembered dialog.
    gShownFileDialog = qobject_cast<QFileDialog*>(dialog);
}

bool TakeFolderAnswer(AnsiString& folder) {
    if (FolderAnswers().empty() && gStandingAnswer) {
        // An empty folder together with the result true stands for a cancelled chooser.
        folder.clear();
        return true;
    }
    if (FolderAnswers().empty()) return false;
    folder = FolderAnswers().front();
    FolderAnswers().pop_front();
    return true;
}

// Schedules the answer instead of running it: the zero timer fires when events are next processed,
// so the caller can go on to start the form's modal loop first. A queued action is used up here,
// while the standing one stays for later forms. With neither, nothing is scheduled.
void RunModalAnswer(TCustomForm* f) {
    if (ModalAnswers().empty() && gStandingAnswer) {
        QPointer<QWidget> alive(f->Widget());
        QTimer::singleShot(0, QCoreApplication::instance(), [f, alive] {
            // Both conditions can change before the timer fires: the form's window may have been
            // destroyed, or AnswerEveryModal may have been called with an empty function. The
            // standing answer is read at this moment, not at the time of scheduling.
            if (alive && gStandingAnswer) gStandingAnswer(f);
        });
        return;
    }
    if (ModalAnswers().empty()) return;
    auto action = std::move(ModalAnswers().front());
    ModalAnswers().pop_front();
    QTimer::singleShot(0, QCoreApplication::instance(), [f, action] { action(f); });
}

// Gives the queued answer, or with a standing answer and an empty queue the value of a dismissed
// box. Either way the text is recorded for AnsweredMessageBoxes. The result false means that no
// answer was set and both answer and the record are unchanged.
bool TakeMessageBoxAnswer(const AnsiString& text, const AnsiString&, const std::vector<BoxButton>& buttons,
                          int dismissed, int& answer) {
    if (BoxAnswers().empty() && gStandingAnswer) {
        BoxTexts().push_back(text);
        answer = dismissed;
        return true;
    }
    if (BoxAnswers().empty()) return false;
    answer = BoxAnswers().front();
    BoxAnswers().pop_front();
    BoxTexts().push_back(text);
    // A queued answer must be one the box can give: the result of one of its buttons or the
    // dismissed value. With buttons giving 6 and 7 and a dismissed value of 2, a queued 1 throws.
    // By then the answer has been taken off the queue and the text recorded.
    const bool possible = answer == dismissed || std::any_of(buttons.begin(), buttons.end(), [&](const BoxButton& b) {
                              return b.Result == answer;
                          });
    if (!possible)
        throw std::logic_error("The message box \"" + text + "\" has no button that answers " +
                               std::to_string(answer));
    return true;
}

// A null chosen with the result true means that the menu was closed without a choice, which is
// also what the standing answer does.
bool TakePopupAnswer(TPopupMenu* menu, TMenuItem*& chosen) {
    if (PopupAnswers().empty() && gStandingAnswer) {
        chosen = nullptr;
        return true;
    }
    if (PopupAnswers().empty()) return false;
    auto choose = std::move(PopupAnswers().front());
    PopupAnswers().pop_front();
    chosen = choose(menu);
    return true;
}

} // namespace detail

void AnswerNextModal(std::function<void(TCustomForm*)> action) {
    ModalAnswers().push_back(std::move(action));
}

void AnswerNextModalWith(TModalResult result) {
    AnswerNextModal([result](TCustomForm* f) { f->SetModalResult(result); });
}

int PendingModalAnswers() {
    return int(ModalAnswers().size());
}
// The id is checked when the box comes up, not here; one that the box cannot give makes
// TakeMessageBoxAnswer throw.
void AnswerNextMessageBox(int id) {
    BoxAnswers().push_back(id);
}
int PendingMessageBoxAnswers() {
    return int(BoxAnswers().size());
}
const std::vector<AnsiString>& AnsweredMessageBoxes() {
    return BoxTexts();
}
void AnswerNextPopup(const AnsiString& caption) {
    // The caption is looked up when the menu pops up, so the search runs on the items the menu has
    // at that time. The caption is captured by value and may go out of scope in the caller.
    PopupAnswers().push_back([caption](TPopupMenu* menu) { return detail::FindMenuItemByCaption(menu->Items(), caption); });
}

void AnswerNextPopupWith(std::function<TMenuItem*(TPopupMenu*)> choose) {
    PopupAnswers().push_back(std::move(choose));
}

void AnswerNextDialog(std::function<bool(TCommonDialog*)> action) {
    DialogAnswers().push_back(std::move(action));
}
void AnswerNextFolder(const AnsiString& folder) {
    FolderAnswers().push_back(folder);
}

void AnswerEveryModal(std::function<void(TCustomForm* Form)> action) {
    // Passing an empty function ends the standing answer, and with it the automatic cancelling of
    // dialogs, folder choosers, message boxes and popups.
    gStandingAnswer = std::move(action);
}

// Empties the queues and the recorded box texts. The standing answer is left as it is;
// AnswerEveryModal with an empty function ends that.
void ClearTestAnswers() {
    DialogAnswers().clear();
    ShownDialogAnswers().clear();
    FolderAnswers().clear();
    ModalAnswers().clear();
    BoxAnswers().clear();
    BoxTexts().clear();
    PopupAnswers().clear();
}

// Has the widget paint itself anew into a picture, so it also works where the window system holds
// no contents for it. Leftovers of earlier paints do not show; GrabShownControl is for those. A
// null control gives an empty bitmap.
std::unique_ptr<TBitmap> GrabControl(TControl* control) {
    auto bmp = std::make_unique<TBitmap>();
    if (!control) return bmp;
    QWidget* w = control->Widget();
    // Settles pending layout, text and repaint work first, so that the picture shows the current
    // state.
    ProcessPendingEvents();
    QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    *bmp->MutableImage() = img;
    return bmp;
}

std::unique_ptr<TBitmap> GrabShownControl(TControl* control) {
    auto bmp = std::make_unique<TBitmap>();
    if (!control) return bmp;
    QWidget* w = control->Widget();
    ProcessPendingEvents();
    QWidget* top = w->window();
    QScreen* screen = top->screen();
    // Without a native window there is nothing to read from the screen, and the bitmap stays
    // empty.
    if (!screen || !top->windowHandle()) return bmp;
    // The window's contents as the window system holds them, cut to the control: what was painted last,
    // also what a paint of part of the control left over from an earlier one.
    const QPoint at = w->mapTo(top, QPoint(0, 0));
    // The grabbed image is measured in device pixels, the widget in logical ones. At a scale of
    // 1.5, a control of 100 by 40 at (10, 20) is cut out at (15, 30) with a size of 150 by 60.
    const qreal scale = top->devicePixelRatioF();
    QImage img = screen->grabWindow(top->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    *bmp->MutableImage() = img.copy(QRect(QPoint(int(at.x() * scale), int(at.y() * scale)), w->size() * scale));
    return bmp;
}

namespace {
// The record of drawn text while one is kept, and the control painting now with its canvas and surface.
std::vector<TDrawnLine>* gDrawnLines = nullptr;
TControl* gPaintingControl = nullptr;
const TCanvas* gPaintingCanvas = nullptr;
QSize gPaintingSize;
} // namespace

namespace detail {

// Marks a control as the one painting for the lifetime of this object. The previous control,
// canvas and size are kept in the members and put back by the destructor, so paints may nest as
// long as the objects end in reverse order, as locals do.
PaintingControl::PaintingControl(TControl* c, const TCanvas* canvas, const QWidget* surface)
    : fControl(gPaintingControl), fCanvas(gPaintingCanvas), fSize(gPaintingSize) {
    gPaintingControl = c;
    gPaintingCanvas = canvas;
    // Without a surface widget, the control's own size bounds the visible area.
    gPaintingSize = surface ? surface->size() : QSize(c->Width(), c->Height());
}

PaintingControl::~PaintingControl() {
    gPaintingControl = fControl;
    gPaintingCanvas = fCanvas;
    gPaintingSize = fSize;
}

// Records one drawn line of text with its place, its inked area and the part of the surface in
// which it can show. The origin is the left end of the baseline, not the top of the text.
void NoteDrawnLine(const QPainter& p, const TCanvas& c, const QFontMetrics& fm, QPoint origin, const QString& text,
                   const QRect* clip, bool elided) {
    // Text drawn on a canvas other than the painting control's, such as that of an off-screen
    // bitmap, is not recorded; neither is blank text.
    if (!gDrawnLines || !gPaintingControl || &c != gPaintingCanvas || text.trimmed().isEmpty()) return;
    // Everything in the surface's coordinates: the painter may be moved (a picture of a parent).
    const QTransform& to = p.transform();
    // Starts with the whole surface and is cut first by the painter's clip, then by the caller's.
    // On a surface 100 wide, a clip from x 60 with width 80 leaves x 60 to 99.
    QRect visible(QPoint(0, 0), gPaintingSize);
    if (p.hasClipping()) visible &= to.mapRect(p.clipBoundingRect()).toAlignedRect();
    if (clip) visible &= to.mapRect(*clip);
    TDrawnLine line;
    line.Control = gPaintingControl;
    line.Text = FromQ(text);
    // The box spans the advance width and the font's full height. With the baseline at 20, an
    // ascent of 12 and a height of 15, it runs from 8 to 23. Ink below holds the glyphs' own
    // bounds, which can be smaller or reach past the box.
    line.Box = FromQRect(to.mapRect(QRect(origin.x(), origin.y() - fm.ascent(), fm.horizontalAdvance(text), fm.height())));
    line.Ink = FromQRect(to.mapRect(fm.tightBoundingRect(text).translated(origin)));
    // An intersection that came out empty may still carry odd coordinates, so it is stored as a
    // default rectangle.
    line.Visible = visible.isEmpty() ? TRect{} : FromQRect(visible);
    line.Elided = elided;
    gDrawnLines->push_back(line);
}

} // namespace detail

void RecordDrawnText(std::vector<TDrawnLine>* into) {
    // The list stays the caller's and must outlive the recording; null stops it.
    gDrawnLines = into;
}

namespace {
// Watches every widget's show event, which comes just before its window is put on the screen.
class TOwnerWatch : public QObject {
public:
    // Where the pairs of shown form and owner go. Null switches the watch off while the filter
    // remains installed.
    std::vector<std::pair<TCustomForm*, TCustomForm*>>* into = nullptr;
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        // Returning false here and below lets the event go on to its widget; the watch only looks.
        if (!into || e->type() != QEvent::Show || !w || !w->isWindow()) return false;
        auto* form = dynamic_cast<TCustomForm*>(detail::Bridge::ControlOf(w));
        if (!form) return false;
        TCustomForm* owner = nullptr;
        // The transient parent is a QWindow, which does not lead back to its widget, so the
        // top-level widgets are searched for the one that has it. Without such a parent, or when
        // it belongs to no form, the owner is recorded as null.
        if (QWindow* parent = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr)
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->windowHandle() == parent) owner = dynamic_cast<TCustomForm*>(detail::Bridge::ControlOf(top));
        into->push_back({form, owner});
        return false;
    }
};
} // namespace

void RecordWindowOwners(std::vector<std::pair<TCustomForm*, TCustomForm*>>* into) {
    detail::EnsureApp();
    static TOwnerWatch* watch = nullptr;
    // The filter is created on the first call and kept until the program ends. Later calls change
    // just the target list, so events are not recorded twice.
    if (!watch) {
        watch = new TOwnerWatch;
        qApp->installEventFilter(watch);
    }
    watch->into = into;
}

// Goes down through the children of windowed controls. Other controls are invalidated without
// descending.
void InvalidateAll(TControl* control) {
    if (!control) return;
    control->Invalidate();
    if (auto* wc = dynamic_cast<TWinControl*>(control))
        for (int i = 0; i < wc->ControlCount(); ++i)
            InvalidateAll(wc->Controls(i));
}

std::vector<AnsiString> NativeTextFaults(TControl* control) {
    std::vector<AnsiString> faults;
    // A control whose widget has not been created yet is not given one by this check; like a
    // hidden one, it reports no faults.
    QWidget* w = control ? control->WidgetIfAllocated() : nullptr;
    if (!w || !w->isVisible()) return faults;
    // Page tabs: each as wide as its text and the style's spacing, all of them inside the bar.
    for (QTabBar* bar : w->findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) {
        if (!bar->isVisible()) continue;
        const QFontMetrics fm(bar->font());
        const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        int right = 0;
        for (int i = 0; i < bar->count(); ++i) {
            QString text = bar->tabText(i);
            // Removes the accelerator marks, which take no width, but keeps one ampersand of a
            // doubled pair: "&File" becomes "File" and "A&&B" becomes "A&B".
            text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
            // With a text of 40 pixels and a style spacing of 24, the tab needs 64, so one that is
            // 60 wide is reported.
            const int need = fm.horizontalAdvance(text) + space;
            const QRect r = bar->tabRect(i);
            // QRect::right is the last pixel inside, so one is added to get the edge: a tab at 0
            // with width 50 has right 49 and ends at 50. The largest edge is compared with the
            // bar's width below.
            right = std::max(right, r.right() + 1);
            if (r.width() < need)
                faults.push_back("tab \"" + detail::FromQ(text) + "\": needs " + std::to_string(need) + " px, has " +
                                 std::to_string(r.width()));
        }
        if (right > bar->width())
            faults.push_back("tabs need " + std::to_string(right) + " px, the bar has " + std::to_string(bar->width()));
    }
    // Column titles of a list: each section as wide as its title and the header's margins.
    if (auto* view = qobject_cast<QTreeView*>(w); view && !view->isHeaderHidden()) {
        QHeaderView* header = view->header();
        const QFontMetrics fm(header->font());
        // The header margin applies at both ends of a title: a margin of 4 adds 8 pixels to the
        // text's width.
        const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i)) continue;
            const QString text = header->model()->headerData(i, Qt::Horizontal).toString();
            const int need = fm.horizontalAdvance(text) + margin;
            if (!text.isEmpty() && header->sectionSize(i) < need)
                faults.push_back("column \"" + detail::FromQ(text) + "\": needs " + std::to_string(need) + " px, has " +
                                 std::to_string(header->sectionSize(i)));
        }
    }
    return faults;
}

namespace {
// The width in which an edit box shows its text: its contents less the text margins, the frame and a
// margin of two pixels on each side.
int EditTextRoom(const QLineEdit* edit) {
    const QMargins margins = edit->textMargins();
    int room = edit->contentsRect().width() - margins.left() - margins.right() - 4;
    // The frame takes its width on both sides. With contents of 100 pixels, no text margins and a
    // frame of 2, the room is 100 - 4 - 4 = 92.
    if (edit->hasFrame()) room -= 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    return room;
}
} // namespace

std::vector<AnsiString> EditTextFaults(TControl* control) {
    std::vector<AnsiString> faults;
    QWidget* w = control ? control->WidgetIfAllocated() : nullptr;
    auto* edit = qobject_cast<QLineEdit*>(w);
    // An edit with the focus is left out, since its text scrolls along with the caret.
    if (!edit || !edit->isVisible() || edit->hasFocus()) return faults;
    const int room = EditTextRoom(edit);
    // The text as displayed, so a password edit is measured by its mask characters.
    const QString text = edit->displayText();
    const int need = QFontMetrics(edit->font()).horizontalAdvance(text);
    if (!text.isEmpty() && need > room)
        faults.push_back("text \"" + detail::FromQ(text) + "\": needs " + std::to_string(need) + " px, has " +
                         std::to_string(room));
    return faults;
}

// Measures the whole item list, not just the chosen item, against the room of the closed box. A
// combo with a line edit uses that edit's room, another one the edit field its style gives.
std::vector<AnsiString> ComboTextFaults(TControl* control) {
    std::vector<AnsiString> faults;
    QWidget* w = control ? control->WidgetIfAllocated() : nullptr;
    auto* combo = qobject_cast<QComboBox*>(w);
    if (!combo || !combo->isVisible()) return faults;
    int room = 0;
    if (const QLineEdit* line = combo->lineEdit()) {
        room = EditTextRoom(line);
    } else {
        // A list-only combo draws the chosen item in its edit field less a pixel on each side.
        QStyleOptionComboBox option;
        // This fills in the general widget state alone. The combo's own fields have to be set by
        // hand before the style can work out the edit field.
        option.initFrom(combo);
        option.editable = false;
        option.frame = combo->hasFrame();
        option.subControls = QStyle::SC_All;
        room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width() - 2;
    }
    const QFontMetrics metrics(combo->font());
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        const int need = metrics.horizontalAdvance(text);
        if (need > room)
            faults.push_back("item \"" + detail::FromQ(text) + "\": needs " + std::to_string(need) + " px, has " +
                             std::to_string(room));
    }
    return faults;
}

namespace {
// Finds the widget that gets simulated keys. First comes the program's focus, if it lies in the
// target's window and is the target, is inside it, or the target is the window itself. Then come
// the target's remembered focus child, a form's active control and finally the target's own
// widget.
QWidget* KeyReceiver(TWinControl* target) {
    QWidget* w = target->Widget();
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() == w->window() && (focus == w || w->isAncestorOf(focus) || w->isWindow()))
        return focus;
    // Qt remembers this child even while the window is not active, so keys reach the right control
    // in a window without the real focus.
    if (QWidget* fw = w->focusWidget()) return fw;
    if (auto* f = dynamic_cast<TCustomForm*>(target); f && f->ActiveControl())
        return f->ActiveControl()->Widget();
    return w;
}

QString KeyText(Word key, TShiftState shift) {
    // With Ctrl the key carries no printable text; with Alt alone it carries its character, as an X
    // server sends it.
    if (shift & ssCtrl) return QString();
    // Upper and lower case letters lie 32 apart: key 65 ("A") gives 97 ("a") unless Shift is held.
    if (key >= 'A' && key <= 'Z') return QString(QChar((shift & ssShift) ? key : key + 32));
    if (key >= '0' && key <= '9') return QString(QChar(key));
    switch (key) {
    case VK_SPACE:
        return QStringLiteral(" ");
    case VK_RETURN:
        return QStringLiteral("\r");
    case VK_ESCAPE:
        return QString(QChar(27));
    case VK_TAB:
        return QStringLiteral("\t");
    case VK_BACK:
        return QString(QChar(8));
    case VK_DELETE:
        // As an X display gives it: the Delete key carries the character 0x7F.
        return QString(QChar(0x7F));
    default:
        return QString();
    }
}

void SendKey(QWidget* r, int qtKey, Qt::KeyboardModifiers mods, const QString& text) {
    // The receiver is not touched again after this event, because handling it may destroy the
    // widget.
    QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
    QCoreApplication::sendEvent(r, &press);
    ProcessPendingEvents();
    // The press may have closed or freed the window; the release goes to whoever has the focus now.
    QWidget* now = QApplication::focusWidget();
    QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
    // With no focus widget, the release goes to the active window; with neither, it is dropped.
    if (now)
        QCoreApplication::sendEvent(now, &release);
    else if (QWidget* w = QApplication::activeWindow())
        QCoreApplication::sendEvent(w, &release);
}
} // namespace

// A key of the main block's digit row or punctuation keys as a US keyboard has them: its X key code,
// its character and the character Shift makes of it.
struct TPhysicalKey {
    Word VK;
    quint32 Code;
    char Plain;
    char Shifted;
};
// Keys listed here get their Qt key and text from this table in MakeKeyEvent; others go through
// VKToQtKey and KeyText.
constexpr TPhysicalKey kPhysicalKeys[] = {
    {'1', 10, '1', '!'},  {'2', 11, '2', '@'},  {'3', 12, '3', '#'},  {'4', 13, '4', '$'},
    {'5', 14, '5', '%'},  {'6', 15, '6', '^'},  {'7', 16, '7', '&'},  {'8', 17, '8', '*'},
    {'9', 18, '9', '('},  {'0', 19, '0', ')'},  {0xBD, 20, '-', '_'}, {0xBB, 21, '=', '+'},
    {0xDB, 34, '[', '{'}, {0xDD, 35, ']', '}'}, {0xBA, 47, ';', ':'}, {0xDE, 48, '\'', '"'},
    {0xC0, 49, '`', '~'}, {0xDC, 51, '\\', '|'}, {0xBC, 59, ',', '<'}, {0xBE, 60, '.', '>'},
    {0xBF, 61, '/', '?'},
};

// The key event as an X display delivers it through Qt: a key of the digit row or a punctuation key
// pressed with Shift names the shifted character ("!" for Shift+1) with the key code of the key pressed;
// other keys name the key.
QKeyEvent MakeKeyEvent(QEvent::Type type, Word key, TShiftState shift) {
    const Qt::KeyboardModifiers mods = detail::ShiftToQtModifiers(shift);
    // The native modifiers add up bit by bit: Shift with Ctrl gives 1 + 4 = 5.
    quint32 nativeMods = 0;
    if (shift & ssShift) nativeMods |= 1;
    if (shift & ssCtrl) nativeMods |= 4;
    if (shift & ssAlt) nativeMods |= 8;
    for (const TPhysicalKey& k : kPhysicalKeys)
        if (k.VK == key) {
            // Shift with the "1" key gives "!" as both key and text, with key code 10. With Ctrl
            // held as well, the key stays "!" but the text is empty.
            const char ch = (shift & ssShift) ? k.Shifted : k.Plain;
            const QString text = (shift & ssCtrl) ? QString() : QString(QChar(ch));
            return QKeyEvent(type, int((unsigned char)ch), mods, k.Code, quint32((unsigned char)ch), nativeMods, text);
        }
    int qtKey = detail::VKToQtKey(key);
    // Qt has a key of its own for Shift+Tab, and handlers that move the focus backwards expect
    // that one.
    if (key == VK_TAB && (shift & ssShift)) qtKey = Qt::Key_Backtab;
    return QKeyEvent(type, qtKey, mods, 0, 0, nativeMods, KeyText(key, shift));
}

void SendKeyEvents(QWidget* r, Word key, TShiftState shift) {
    QKeyEvent press = MakeKeyEvent(QEvent::KeyPress, key, shift);
    QCoreApplication::sendEvent(r, &press);
    ProcessPendingEvents();
    // The press may have closed or freed the window; the release goes to whoever has the focus now.
    QWidget* now = QApplication::focusWidget();
    QKeyEvent release = MakeKeyEvent(QEvent::KeyRelease, key, shift);
    if (now)
        QCoreApplication::sendEvent(now, &release);
    else if (QWidget* w = QApplication::activeWindow())
        QCoreApplication::sendEvent(w, &release);
}
void SimulateDisplayKey(TWinControl* target, int qtKey, TShiftState shift, unsigned keyCode,
                        const std::string& utf8Text) {
    detail::EnsureApp();
    const Qt::KeyboardModifiers mods = detail::ShiftToQtModifiers(shift);
    const QString text = QString::fromUtf8(utf8Text.data(), qsizetype(utf8Text.size()));
    // The symbol is filled in for a text of one UTF-16 unit. An empty text, or a character that
    // needs a surrogate pair, gives 0.
    const quint32 sym = text.size() == 1 ? quint32(text[0].unicode()) : 0;
    QKeyEvent press(QEvent::KeyPress, qtKey, mods, keyCode, sym, 0, text);
    QCoreApplication::sendEvent(KeyReceiver(target), &press);
    ProcessPendingEvents();
    if (QWidget* now = QApplication::focusWidget()) {
        QKeyEvent release(QEvent::KeyRelease, qtKey, mods, keyCode, sym, 0, text);
        QCoreApplication::sendEvent(now, &release);
    }
    ProcessPendingEvents();
}

void SimulateKey(TWinControl* target, Word key, TShiftState shift) {
    detail::EnsureApp();
    SendKeyEvents(KeyReceiver(target), key, shift);
    ProcessPendingEvents();
}

namespace {
// Where a key held over several actions goes: the focused control, or with no focus in the program, the
// window itself (as a window without focus gets its keys).
QWidget* HeldKeyReceiver(TWinControl* target) {
    // KeyReceiver would fall back to the form's remembered focus child or active control here, so
    // the window itself has to be picked first.
    if (!QApplication::focusWidget() && dynamic_cast<TCustomForm*>(target)) return target->Widget();
    return KeyReceiver(target);
}
} // namespace

// Sends the press alone; SimulateKeyUp sends the release. The receiver is looked up anew for each,
// so if the focus moves in between, the release goes to the new place.
void SimulateKeyDown(TWinControl* target, Word key, TShiftState shift) {
    detail::EnsureApp();
    QKeyEvent press = MakeKeyEvent(QEvent::KeyPress, key, shift);
    QCoreApplication::sendEvent(HeldKeyReceiver(target), &press);
    ProcessPendingEvents();
}

void SimulateKeyUp(TWinControl* target, Word key, TShiftState shift) {
    detail::EnsureApp();
    QKeyEvent release = MakeKeyEvent(QEvent::KeyRelease, key, shift);
    QCoreApplication::sendEvent(HeldKeyReceiver(target), &release);
    ProcessPendingEvents();
}

void SimulateText(TWinControl* target, const AnsiString& text) {
    detail::EnsureApp();
    for (char ch : text) {
        // Looked up for each character, because the key before may have moved the focus.
        QWidget* r = KeyReceiver(target);
        // Each byte is converted and typed as a key by itself. SimulateUnicodeText takes
        // characters that are encoded in several bytes.
        QString t = detail::ToQ(AnsiString(1, ch));
        int qtKey = 0;
        // The unsigned value keeps bytes above 127 from turning negative where char is signed.
        unsigned char u = (unsigned char)ch;
        if (u >= 'a' && u <= 'z')
            qtKey = Qt::Key_A + (u - 'a');
        else if (u >= 'A' && u <= 'Z')
            qtKey = Qt::Key_A + (u - 'A');
        else if (u >= '0' && u <= '9')
            qtKey = Qt::Key_0 + (u - '0');
        else if (u == ' ')
            qtKey = Qt::Key_Space;
        else
            qtKey = t.isEmpty() ? 0 : int(t[0].unicode());
        // "c" and "C" both send Key_C; they differ in the text and in the Shift modifier, which is
        // set for capital letters alone.
        Qt::KeyboardModifiers mods = (u >= 'A' && u <= 'Z') ? Qt::ShiftModifier : Qt::NoModifier;
        SendKey(r, qtKey, mods, t);
    }
    ProcessPendingEvents();
}

void SimulateUnicodeText(TWinControl* target, const std::string& utf8) {
    detail::EnsureApp();
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // Going by code points keeps a character outside the basic plane in one key press, with both
    // its surrogates in the text.
    for (uint cp : text.toUcs4()) {
        const QString t = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
        // The key is the upper-case form of the character: U+00E9 is sent as key U+00C9, while the
        // text keeps the small letter. No Shift modifier is sent, not even for capitals.
        const int qtKey = cp >= 'a' && cp <= 'z' ? int(Qt::Key_A + (cp - 'a')) : int(QChar::toUpper(cp));
        SendKey(KeyReceiver(target), qtKey, Qt::NoModifier, t);
    }
    ProcessPendingEvents();
}

// Delivers text as an input method does, without key events. A non-empty preedit shows text still
// being composed; a call with an empty preedit and a commit text ends the composition and enters
// that text.
void SimulateComposition(TWinControl* target, const std::string& preeditUtf8, const std::string& commitUtf8) {
    detail::EnsureApp();
    QInputMethodEvent ev(QString::fromUtf8(preeditUtf8.data(), qsizetype(preeditUtf8.size())), {});
    if (!commitUtf8.empty()) ev.setCommitString(QString::fromUtf8(commitUtf8.data(), qsizetype(commitUtf8.size())));
    QCoreApplication::sendEvent(KeyReceiver(target), &ev);
    ProcessPendingEvents();
}

void SetClipboardUnicode(const std::string& utf8) {
    detail::EnsureApp();
    QApplication::clipboard()->setText(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

namespace {
void SendMouse(TControl* control, int x, int y, QEvent::Type type, Qt::MouseButton button,
               Qt::MouseButtons held, TShiftState shift) {
    detail::EnsureApp();
    // Called for its effect, not its result: the widget should exist before its surface is asked
    // for.
    control->Widget();
    QWidget* w = control->SurfaceWidget();
    QPoint p(x, y);
    // The event is sent straight to a widget, so the child under the point has to be found here,
    // as Qt would do for real input. A point without a child goes to the surface itself.
    QWidget* r = w->childAt(p);
    if (!r) r = w;
    // For a child at (10, 5), the surface point (30, 20) becomes (20, 15).
    QPoint local = r == w ? p : r->mapFrom(w, p);
    QMouseEvent ev(type, QPointF(local), QPointF(r->mapToGlobal(local)), button, held,
                   detail::ShiftToQtModifiers(shift));
    QCoreApplication::sendEvent(r, &ev);
}

Qt::MouseButton QtButton(TMouseButton b) {
    return b == mbLeft ? Qt::LeftButton : b == mbRight ? Qt::RightButton : Qt::MiddleButton;
}
} // namespace

void SimulateClick(TControl* control, int x, int y, TMouseButton button, TShiftState shift) {
    Qt::MouseButton qb = QtButton(button);
    SendMouse(control, x, y, QEvent::MouseButtonPress, qb, qb, shift);
    // Qt reports the buttons held after the event: the pressed button counts as held on the press
    // and no longer on the release.
    SendMouse(control, x, y, QEvent::MouseButtonRelease, qb, Qt::NoButton, shift);
    ProcessPendingEvents();
}

// In Qt's sequence for a double click, the double-click event takes the place of the second press,
// so a handler sees one ordinary press and two releases.
void SimulateDblClick(TControl* control, int x, int y, TShiftState shift) {
    SendMouse(control, x, y, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, shift);
    SendMouse(control, x, y, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, shift);
    SendMouse(control, x, y, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, shift);
    SendMouse(control, x, y, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, shift);
    ProcessPendingEvents();
}

// Leaves the button down, for a drag continued with SimulateMouseMove and ended by
// SimulateMouseUp.
void SimulateMouseDown(TControl* control, int x, int y, TMouseButton button, TShiftState shift) {
    Qt::MouseButton qb = QtButton(button);
    SendMouse(control, x, y, QEvent::MouseButtonPress, qb, qb, shift);
    ProcessPendingEvents();
}

void SimulateRightClick(TControl* control, int x, int y, TShiftState shift) {
    SendMouse(control, x, y, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, shift);
    // On this platform the window asks the widget under the mouse for its context menu on the press.
    QWidget* w = control->SurfaceWidget();
    const QPoint p(x, y);
    QWidget* r = w->childAt(p);
    if (!r) r = w;
    const QPoint local = r == w ? p : r->mapFrom(w, p);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, local, r->mapToGlobal(local),
                           detail::ShiftToQtModifiers(shift));
    QCoreApplication::sendEvent(r, &menu);
    // The menu request is worked through before the release is sent, so a handler finds the button
    // still down.
    ProcessPendingEvents();
    SendMouse(control, x, y, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, shift);
    ProcessPendingEvents();
}

bool CloseOpenPopup() {
    detail::EnsureApp();
    // This is the popup in front; with popups opened from one another, the ones behind may need
    // further calls.
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) return false;
    popup->close();
    ProcessPendingEvents();
    return true;
}

TRect OpenPopupRect() {
    detail::EnsureApp();
    QWidget* popup = QApplication::activePopupWidget();
    // The rectangle is in screen coordinates and includes the popup's frame; without an open popup
    // it is a default one.
    return popup ? detail::FromQRect(popup->frameGeometry()) : TRect{};
}

void SimulateCloseBox(TCustomForm* form) {
    detail::EnsureApp();
    if (QWidget* w = form->Widget()) {
        // Sends just the close event instead of calling close, so what happens to the window is up
        // to the form's handling of that event.
        QCloseEvent close;
        QApplication::sendEvent(w, &close);
    }
    ProcessPendingEvents();
}

bool HasCloseBox(TCustomForm* form) {
    QWidget* w = form->Widget();
    return w && (w->windowFlags() & Qt::WindowCloseButtonHint);
}

void SimulateMouseUp(TControl* control, int x, int y, TMouseButton button, TShiftState shift) {
    // The receiver is found from this point, not from the widget that got the press.
    SendMouse(control, x, y, QEvent::MouseButtonRelease, QtButton(button), Qt::NoButton, shift);
    ProcessPendingEvents();
}

void SimulateMouseMove(TControl* control, int x, int y, TShiftState held) {
    Qt::MouseButtons buttons;
    if (held & ssLeft) buttons |= Qt::LeftButton;
    if (held & ssRight) buttons |= Qt::RightButton;
    if (held & ssMiddle) buttons |= Qt::MiddleButton;
    // The mouse buttons in held become Qt's button state, and the rest are passed on as keyboard
    // modifiers: ssLeft with ssShift gives a move with the left button down and Shift held.
    SendMouse(control, x, y, QEvent::MouseMove, Qt::NoButton, buttons, TShiftState(held & ~(ssLeft | ssRight | ssMiddle)));
    ProcessPendingEvents();
}

void SimulateMouseMoveOnFrame(TControl* control, int x, int y) {
    detail::EnsureApp();
    QWidget* w = control->Widget();
    const QPoint p(x, y);
    QMouseEvent ev(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
    // Goes to the control's outer widget, not to its surface or a child under the point, so a move
    // over the frame can be told from one over the contents.
    QCoreApplication::sendEvent(w, &ev);
    ProcessPendingEvents();
}

void SimulateWheel(TControl* control, int x, int y, int delta, TShiftState shift) {
    detail::EnsureApp();
    control->Widget();
    QWidget* w = control->SurfaceWidget();
    QPoint p(x, y);
    QWidget* r = w->childAt(p);
    if (!r) r = w;
    QPoint local = r == w ? p : r->mapFrom(w, p);
    // The delta is a vertical angle in Qt's eighths of a degree, where 120 is one notch of a
    // common wheel and positive values turn away from the user. The pixel delta is left empty.
    QWheelEvent ev(QPointF(local), QPointF(r->mapToGlobal(local)), QPoint(), QPoint(0, delta), Qt::NoButton,
                   detail::ShiftToQtModifiers(shift), Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(r, &ev);
    ProcessPendingEvents();
}

void ProcessPendingEvents() {
    detail::EnsureApp();
    // Handling events can post new ones, so the loop goes on until the message count is 0, but for
    // three rounds at least. The limit of 50 keeps code that reposts its own messages from holding
    // the loop forever.
    for (int i = 0; i < 50; ++i) {
        detail::SettleMemoText(); // log lines waiting for their windows' next showing
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (i >= 2 && PendingMessageCount() == 0) break;
    }
    // Text added to a memo during the last round has not reached its window yet.
    detail::SettleMemoText();
}

// Reads what the Qt widget holds, which can differ from the edit's Text while memo lines are still
// waiting for their window. A null edit, or a widget of another kind, gives an empty text.
AnsiString WindowText(TCustomEdit* edit) {
    QWidget* w = edit ? edit->Widget() : nullptr;
    if (auto* plain = dynamic_cast<QPlainTextEdit*>(w)) return detail::FromQ(plain->toPlainText());
    if (auto* line = dynamic_cast<QLineEdit*>(w)) return detail::FromQ(line->text());
    return AnsiString();
}

void UseIconTheme(const AnsiString& folder, const AnsiString& themeName) {
    detail::EnsureApp();
    // The first call stores the desktop's own paths and theme before changing them; later calls
    // leave the stored values alone. An empty folder puts them back, so these two lines must stay
    // ahead of any change.
    static const QStringList desktopPaths = QIcon::themeSearchPaths();
    static const QString desktopTheme = QIcon::themeName();
    if (folder.empty()) {
        QIcon::setThemeSearchPaths(desktopPaths);
        QIcon::setThemeName(desktopTheme);
        return;
    }
    QIcon::setThemeSearchPaths({QString::fromStdString(ToOSPath(folder))});
    QIcon::setThemeName(detail::ToQ(themeName));
}

void AnswerNextShownDialog(std::function<bool(TCommonDialog*)> action) {
    ShownDialogAnswers().push_back(std::move(action));
}

bool SelectInFileDialog(const AnsiString& fileName) {
    QFileDialog* dlg = gShownFileDialog;
    if (!dlg) return false;
    const QString path = QString::fromStdString(ToOSPath(fileName));
    // Moves the dialog to the file's folder first, so that the list shows the directory in which
    // the file is then selected.
    dlg->setDirectory(QFileInfo(path).absolutePath());
    auto* list = dlg->findChild<QListView*>(QStringLiteral("listView"));
    auto* model = list ? qobject_cast<QFileSystemModel*>(list->model()) : nullptr;
    // The list is found by the name Qt gives it inside its own file dialog. A dialog without that
    // list, or with another kind of model behind it, cannot be driven this way and gives false.
    if (!list || !model) return false;
    const QModelIndex index = model->index(path);
    // The index is invalid when the model cannot find the path, for example because the file does
    // not exist.
    if (!index.isValid()) return false;
    list->setCurrentIndex(index);
    ProcessPendingEvents();
    return true;
}
