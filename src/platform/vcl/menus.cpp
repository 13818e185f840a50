// Menu items, main menus and popup menus over Qt menus.

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidgetAction>
#include <QTimer>
#include <map>
#include <memory>
#include <algorithm>

#include "platform/vcl/actnlist.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/qt_private.inl"

namespace {
TPopupMenu* gDropped = nullptr;
QPointer<QMenu> gDroppedMenu;

bool SameCaption(const AnsiString& a, const AnsiString& b) {
    AnsiString x = StripHotkey(a), y = StripHotkey(b);
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](char p, char q) {
               return std::tolower((unsigned char)p) == std::tolower((unsigned char)q);
           });
}

TMenuItem* FindByCaption(TMenuItem* parent, const AnsiString& caption) {
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* it = parent->Items(i);
        if (!it->Visible()) continue;
        if (SameCaption(it->Caption(), caption)) return it;
        if (TMenuItem* sub = FindByCaption(it, caption)) return sub;
    }
    return nullptr;
}
} // namespace

TMenuItem* detail::FindMenuItemByCaption(TMenuItem* parent, const AnsiString& caption) {
    return FindByCaption(parent, caption);
}

// ------------------------------------------------------------------------------------------- TMenuItem

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem() {
    Destroying();
    for (TMenuItem* it : std::vector<TMenuItem*>(fItems)) {
        it->fParent = nullptr;
        if (!it->Owner()) delete it;
    }
    fItems.clear();
    if (fParent) fParent->Remove(this);
    if (fAction) fAction->RemoveClient(this);
}

void TMenuItem::SetChecked(bool v) {
    if (v && fRadioItem && fParent)
        for (TMenuItem* sib : fParent->fItems)
            if (sib != this && sib->fRadioItem && sib->fGroupIndex == fGroupIndex) sib->fChecked = false;
    fChecked = v;
}

TBitmap* TMenuItem::Bitmap() {
    if (!fBitmap) fBitmap = std::make_unique<TBitmap>();
    return fBitmap.get();
}

void TMenuItem::SetAction(TAction* a) {
    LinkAction(fAction, a, this, [this](TAction* act) {
        fCaption = act->Caption();
        fChecked = act->Checked();
        fEnabled = act->Enabled();
        fVisible = act->Visible();
        fHint = act->Hint();
        fShortCut = act->ShortCut();
        fImageIndex = act->ImageIndex();
    });
}

void TMenuItem::Notification(TComponent* c, TOperation op) {
    TComponent::Notification(c, op);
    if (op == opRemove && c == fAction) fAction = nullptr;
}

int TMenuItem::MenuIndex() const {
    return fParent ? fParent->IndexOf(this) : -1;
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item) return;
    if (item->fParent) item->fParent->Remove(item);
    index = std::clamp(index, 0, Count());
    fItems.insert(fItems.begin() + index, item);
    item->fParent = this;
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(fItems.begin(), fItems.end(), item);
    if (it == fItems.end()) return;
    fItems.erase(it);
    item->fParent = nullptr;
}

void TMenuItem::Delete(int index) {
    if (index < 0 || index >= Count()) throw EListError("Menu index out of range");
    Remove(fItems[size_t(index)]);
}

void TMenuItem::Clear() {
    for (TMenuItem* it : std::vector<TMenuItem*>(fItems))
        delete it;
    fItems.clear();
}

TMenuItem* TMenuItem::Find(const AnsiString& caption) const {
    for (TMenuItem* it : fItems)
        if (SameCaption(it->Caption(), caption)) return it;
    return nullptr;
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(fItems.begin(), fItems.end(), item);
    return it == fItems.end() ? -1 : int(it - fItems.begin());
}

TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* top = this;
    while (top->fParent)
        top = top->fParent;
    return top->fMenu;
}

void TMenuItem::Click() {
    if (!fEnabled) return;
    if (fAutoCheck) SetChecked(!fChecked);
    if (fAction && fAction->Execute()) return;
    if (OnClick) OnClick(this);
}

// ---------------------------------------------------------------------------------------------- TMenu

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), fItems(new TMenuItem(nullptr)) {
    fItems->fMenu = this;
}

TMenu::~TMenu() {
    Destroying();
    DestroyComponents();
    delete fItems;
}

namespace {
TMenuItem* FindShortCut(TMenuItem* parent, TShortCut sc, bool hiddenToo) {
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* it = parent->Items(i);
        if (!it->Visible() && !hiddenToo) continue;
        if (it->ShortCut() == sc && it->Count() == 0) return it;
        if (TMenuItem* sub = FindShortCut(it, sc, hiddenToo)) return sub;
    }
    return nullptr;
}
} // namespace

TMenuItem* TMenu::FindItem(TShortCut sc) const {
    if (!sc) return nullptr;
    // A shown item first; a hidden item's key works too when no shown item holds it (a command kept out
    // of sight that answers its key alone).
    if (TMenuItem* shown = FindShortCut(fItems, sc, false)) return shown;
    return FindShortCut(fItems, sc, true);
}

bool TMenu::IsShortCut(TShortCut sc) {
    // The key goes the way the menus would open: each menu from the bar down to the item hears its click
    // first, so that what the menus enable, tick or move as they open holds for the key too. A menu
    // that takes the key from the item (moves it to another one, or rebuilds its items) makes the key
    // be looked up again; a bounded number of times, so menus that keep moving it cannot loop.
    for (int round = 0; round < 4; ++round) {
        TMenuItem* it = FindItem(sc);
        if (!it) return false;
        std::vector<TMenuItem*> way;
        for (TMenuItem* p = it->Parent(); p && p != fItems; p = p->Parent())
            way.insert(way.begin(), p);
        bool moved = false;
        for (TMenuItem* p : way) {
            if (!p->Enabled()) return true;
            if (p->OnClick) p->OnClick(p);
            if (FindItem(sc) != it) {
                moved = true;
                break;
            }
        }
        if (moved) continue;
        if (it->Action()) it->Action()->Update();
        if (!it->Enabled()) return true;
        it->Click();
        return true;
    }
    return true;
}

// ------------------------------------------------------------------------------------------ TPopupMenu

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}

TPopupMenu::~TPopupMenu() {
    if (gDropped == this) {
        gDropped = nullptr;
        if (gDroppedMenu) gDroppedMenu->close();
    }
}

TPopupMenu* TPopupMenu::Dropped() {
    return gDropped;
}

void TPopupMenu::CloseDropped() {
    if (gDroppedMenu) gDroppedMenu->close();
}

namespace {
unsigned gPopupsDropped = 0;
} // namespace

unsigned detail::PopupsDropped() {
    return gPopupsDropped;
}

void SetHighlightedMenuLine(TMenuItem* item, const TRect& line);

void TPopupMenu::Popup(int x, int y) {
    fPopupPoint = {x, y};
    if (OnPopup) OnPopup(this);
    // A menu with nothing to show does not drop: an empty popup given to a control keeps it from
    // offering any menu of its own.
    bool anyVisible = false;
    for (int i = 0; i < fItems->Count() && !anyVisible; ++i) anyVisible = fItems->Items(i)->Visible();
    if (!anyVisible) {
        if (OnClose) OnClose(this);
        return;
    }
    TMenuItem* chosen = nullptr;
    ++gPopupsDropped;
    // A choice queued by a test runs while the menu counts as dropped.
    TPopupMenu* before = gDropped;
    gDropped = this;
    const bool answered = detail::TakePopupAnswer(this, chosen);
    gDropped = before;
    if (!answered) {
        detail::EnsureApp();
        QMenu menu;
        detail::BuildQMenu(&menu, fItems, [&chosen](TMenuItem* it) { chosen = it; });
        TPopupMenu* prev = gDropped;
        QPointer<QMenu> prevMenu = gDroppedMenu;
        gDropped = this;
        gDroppedMenu = &menu;
        QPoint at(x, y);
        if (fAlignment == paRight)
            at.rx() -= menu.sizeHint().width();
        else if (fAlignment == paCenter)
            at.rx() -= menu.sizeHint().width() / 2;
        menu.exec(at);
        // Closed, the menu has no highlighted line any more.
        SetHighlightedMenuLine(nullptr, TRect{});
        gDropped = prev;
        gDroppedMenu = prevMenu;
    }
    if (OnClose) OnClose(this);
    // The handler runs after the menu has gone, before Popup returns.
    if (chosen && chosen->Enabled()) chosen->Click();
}

namespace {
bool ChooseInColumns(QMenu* menu, const AnsiString& caption);
} // namespace

bool ChooseDroppedMenuItem(const AnsiString& caption) {
    if (!gDroppedMenu) return false;
    std::function<QAction*(QMenu*)> find = [&](QMenu* m) -> QAction* {
        for (QAction* a : m->actions()) {
            if (a->isSeparator()) continue;
            if (SameCaption(detail::FromQ(a->text()), caption)) return a;
            if (a->menu())
                if (QAction* s = find(a->menu())) return s;
        }
        return nullptr;
    };
    QAction* a = find(gDroppedMenu);
    if (!a) return ChooseInColumns(gDroppedMenu, caption);
    a->trigger();
    gDroppedMenu->close();
    return true;
}

bool PressKeyInDroppedMenu(Word key) {
    if (!gDroppedMenu) return false;
    QPointer<QMenu> menu = gDroppedMenu;
    const int qtKey = detail::VKToQtKey(key);
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &press);
    if (!menu) return true;
    QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &release);
    return true;
}

bool PaintDroppedMenu() {
    if (!gDroppedMenu) return false;
    gDroppedMenu->grab();
    return true;
}

namespace {
// The item's picture as Qt shows it, with the transparent colour cut out.
QImage ItemPicture(TMenuItem* item) {
    TBitmap* b = item->Bitmap();
    QImage img = b->Image()->convertToFormat(QImage::Format_ARGB32);
    if (b->Transparent()) {
        QRgb key = detail::ToQColor(b->TransparentColor()).rgb() | 0xFF000000u;
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((line[x] | 0xFF000000u) == key) line[x] = 0;
        }
    }
    return img;
}

// The item highlighted last in an open menu, for F1.
TMenuItem*& HighlightedItem() {
    static TMenuItem* item = nullptr;
    return item;
}

// The screen rectangle of the line highlighted last in an open menu (empty while none is).
TRect& HighlightedLine() {
    static TRect line;
    return line;
}

// The screen rectangle of a menu's line.
TRect LineOnScreen(QWidget* widget, const QRect& r) {
    const QPoint at = widget->mapToGlobal(r.topLeft());
    return Rect(at.x(), at.y(), at.x() + r.width(), at.y() + r.height());
}

// Tells the item's menu which line is highlighted now, the line standing at that place of the screen.
void TellSelect(TMenuItem* it, const TRect& line = TRect{}) {
    HighlightedItem() = it;
    HighlightedLine() = line;
    if (TMenu* owner = it ? it->GetParentMenu() : nullptr; owner && owner->OnItemSelect)
        detail::Guarded(it, [&] { owner->OnItemSelect(it); });
}

// Tells the menu that its open menus closed.
void TellClosed(TMenu* owner) {
    HighlightedItem() = nullptr;
    HighlightedLine() = TRect{};
    if (owner && owner->OnItemSelect) owner->OnItemSelect(nullptr);
}

// F1 on an open menu asks for the help of the highlighted line.
class MenuHelpKey : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1) {
            TMenuItem* it = HighlightedItem();
            if (TMenu* owner = it ? it->GetParentMenu() : nullptr; owner && owner->OnItemHelp) {
                detail::Guarded(it, [&] { owner->OnItemHelp(it); });
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }
};

// A menu line drawn by its item through a canvas (owner-drawn menus, and the lines of menus laid out in
// columns). A separator line is never hot and cannot be chosen.
class OwnerDrawLine : public QWidget {
public:
    OwnerDrawLine(QWidget* parent, QMenu* menu, TMenuItem* item, std::function<void(TMenuItem*)> chosen)
        : QWidget(parent), fMenu(menu), fItem(item), fChosen(std::move(chosen)) {
        setMouseTracking(true);
        setEnabled(item->Enabled() && !item->IsLine());
    }
    QSize sizeHint() const override {
        TCanvas c;
        c.Font()->Assign(TFont());
        int w = c.TextWidth(StripHotkey(fItem->Caption())) + 40;
        int h = fItem->IsLine() ? 9 : c.TextHeight("Ag") + 6;
        detail::Guarded(fItem, [&] { fItem->MeasureItem(&c, w, h); });
        return QSize(w, h);
    }
    // The menu's action of the line: the line is then hot while its menu has it active, whether the
    // mouse or the arrow keys made it so. A line of a column layout has none and follows the mouse.
    void SetAction(QAction* action) {
        fAction = action;
        QObject::connect(fMenu, &QMenu::hovered, this, [this](QAction* a) {
            if (a == fAction) TellSelect(fItem, LineOnScreen(fMenu, fMenu->actionGeometry(a)));
            update();
        });
    }

protected:
    bool Hot() const { return fAction ? fMenu->activeAction() == fAction : fHot; }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        TCanvas c;
        c.BindPainter(&p, nullptr);
        TRect r = Rect(0, 0, width(), height());
        const bool hot = Hot();
        unsigned state = 0;
        if (hot) state |= odMenuSelected;
        if (!fItem->Enabled()) state |= odMenuDisabled | odMenuGrayed;
        if (fItem->Checked()) state |= odMenuChecked;
        if (fItem->Default()) state |= odMenuDefault;
        c.Brush()->SetColor(hot ? clHighlight : clMenu);
        c.Font()->SetColor(hot ? clHighlightText : (fItem->Enabled() ? clMenuText : clGrayText));
        detail::Guarded(fItem, [&] { fItem->AdvancedDrawItem(&c, r, state, false); });
        c.Unbind();
    }
    void enterEvent(QEnterEvent*) override {
        TellSelect(fItem, LineOnScreen(this, rect()));
        if (fItem->IsLine()) return;
        fHot = true;
        // The line under the mouse becomes the menu's active one, so that the arrow keys go on from it
        // and only one line is hot.
        if (fAction && fAction->isEnabled()) fMenu->setActiveAction(fAction);
        update();
    }
    void leaveEvent(QEvent*) override {
        fHot = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) Choose();
    }

public:
    TMenuItem* Item() const { return fItem; }
    // Chooses the line's item, as a click does.
    void Choose() {
        if (!fItem->Enabled() || fItem->IsLine()) return;
        fChosen(fItem);
        // Closes the whole chain of open menus, as choosing a plain item does.
        for (QWidget* w = fMenu; w; w = w->parentWidget())
            if (auto* m = qobject_cast<QMenu*>(w)) m->close();
    }

private:
    QMenu* fMenu;
    TMenuItem* fItem;
    std::function<void(TMenuItem*)> fChosen;
    QAction* fAction = nullptr;
    bool fHot = false;
};

// A menu level whose items start new columns (Break): one panel of columns, each a stack of lines; a
// bar break draws a line between the columns.
void BuildColumns(QMenu* menu, TMenuItem* parent, const std::function<void(TMenuItem*)>& chosen) {
    auto* panel = new QWidget(menu);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QVBoxLayout* column = nullptr;
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* it = parent->Items(i);
        if (it->Action()) it->Action()->Update();
        if (!it->Visible()) continue;
        if (!column || it->Break() != mbNone) {
            if (column) {
                column->addStretch(1);
                if (it->Break() == mbBarBreak) {
                    auto* bar = new QFrame(panel);
                    bar->setFrameShape(QFrame::VLine);
                    bar->setFrameShadow(QFrame::Sunken);
                    row->addWidget(bar);
                }
            }
            column = new QVBoxLayout;
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            row->addLayout(column);
        }
        column->addWidget(new OwnerDrawLine(panel, menu, it, chosen));
    }
    if (column) column->addStretch(1);
    auto* wa = new QWidgetAction(menu);
    wa->setDefaultWidget(panel);
    menu->addAction(wa);
}

// The first line of a menu laid out in columns whose caption matches, chosen.
bool ChooseInColumns(QMenu* menu, const AnsiString& caption) {
    for (QWidget* w : menu->findChildren<QWidget*>()) {
        auto* line = dynamic_cast<OwnerDrawLine*>(w);
        if (line && !line->Item()->IsLine() && SameCaption(line->Item()->Caption(), caption)) {
            line->Choose();
            return true;
        }
    }
    return false;
}

bool HasColumns(TMenuItem* parent) {
    for (int i = 0; i < parent->Count(); ++i)
        if (parent->Items(i)->Visible() && parent->Items(i)->Break() != mbNone) return true;
    return false;
}
} // namespace

TRect HighlightedMenuLine() {
    return HighlightedItem() ? HighlightedLine() : TRect{};
}

void SetHighlightedMenuLine(TMenuItem* item, const TRect& line) {
    HighlightedItem() = item;
    HighlightedLine() = line;
}

void TMenuItem::MeasureItem(TCanvas* canvas, int& width, int& height) {
    if (OnMeasureItem) OnMeasureItem(this, canvas, width, height);
}

void TMenuItem::AdvancedDrawItem(TCanvas* canvas, const TRect& rect, unsigned state, bool) {
    if (OnAdvancedDrawItem) {
        OnAdvancedDrawItem(this, canvas, rect, state);
    } else {
        TCanvas& c = *canvas;
        c.FillRect(rect);
        const int cy = (rect.Top + rect.Bottom) / 2;
        if (IsLine()) {
            c.Pen()->SetColor(clBtnShadow);
            c.MoveTo(rect.Left + 2, cy);
            c.LineTo(rect.Right - 2, cy);
        } else {
            // Without an owner's drawing the line shows its picture or check mark, then the caption.
            if (HasBitmap()) {
                c.Draw(rect.Left + 2, rect.Top + (rect.Height() - fBitmap->Height()) / 2, fBitmap.get());
            } else if (fChecked) {
                c.Brush()->SetColor(c.Font()->Color());
                c.Pen()->SetColor(c.Font()->Color());
                if (fRadioItem)
                    c.Ellipse(rect.Left + 7, cy - 3, rect.Left + 13, cy + 3);
                else
                    c.Polyline({{rect.Left + 5, cy}, {rect.Left + 8, cy + 3}, {rect.Left + 14, cy - 4}});
            }
            TRect t = rect;
            t.Left += 20;
            c.Brush()->SetStyle(bsClear);
            c.DrawText(fCaption, t, DT_SINGLELINE | DT_VCENTER);
        }
    }
    if (OnDrawItem) OnDrawItem(this, canvas, rect, state & odMenuSelected);
}

namespace detail {

void BuildQMenu(QMenu* menu, TMenuItem* parent, const std::function<void(TMenuItem*)>& chosen) {
    menu->clear();
    if (!menu->property("tarvelixHelpKey").toBool()) {
        menu->setProperty("tarvelixHelpKey", true);
        menu->installEventFilter(new MenuHelpKey(menu));
    }
    if (HasColumns(parent)) {
        BuildColumns(menu, parent, chosen);
        return;
    }
    std::map<int, QActionGroup*> groups;
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* it = parent->Items(i);
        if (it->Action()) it->Action()->Update();
        if (!it->Visible()) continue;
        TMenu* owner = it->GetParentMenu();
        const bool ownerDraw = (owner && owner->OwnerDraw()) || it->OnAdvancedDrawItem;
        if (it->IsLine() && !ownerDraw) {
            menu->addSeparator();
            continue;
        }
        QString text = ToQ(it->Caption());
        if (it->ShortCut()) text += QLatin1Char('\t') + ToQ(ShortCutToText(it->ShortCut()));
        if (it->Count() > 0) {
            QMenu* sub = menu->addMenu(ToQ(it->Caption()));
            sub->setEnabled(it->Enabled());
            BuildQMenu(sub, it, chosen);
            // A sub-menu's item is told when the sub-menu opens (so it can bring its items up to date),
            // and the sub-menu shows the items' state after that.
            if (it->OnClick)
                QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, it, chosen] {
                    Guarded(it, [&] { it->OnClick(it); });
                    BuildQMenu(sub, it, chosen);
                });
            continue;
        }
        if (ownerDraw) {
            auto* wa = new QWidgetAction(menu);
            wa->setText(ToQ(it->Caption()));
            auto* line = new OwnerDrawLine(menu, menu, it, chosen);
            wa->setDefaultWidget(line);
            wa->setEnabled(it->Enabled() && !it->IsLine());
            menu->addAction(wa);
            line->SetAction(wa);
            if (!it->IsLine()) QObject::connect(wa, &QAction::triggered, menu, [it, chosen] { chosen(it); });
            continue;
        }
        QAction* a = menu->addAction(text);
        if (it->HasBitmap()) a->setIcon(QIcon(QPixmap::fromImage(ItemPicture(it))));
        a->setEnabled(it->Enabled());
        a->setCheckable(it->Checked() || it->RadioItem() || it->AutoCheck());
        a->setChecked(it->Checked());
        if (it->Default()) {
            QFont f = a->font();
            f.setBold(true);
            a->setFont(f);
        }
        if (!it->Hint().empty()) a->setStatusTip(ToQ(it->Hint()));
        QObject::connect(a, &QAction::triggered, menu, [it, chosen] { chosen(it); });
        QObject::connect(a, &QAction::hovered, menu, [it, menu, a] {
            if (Application) Guarded(it, [&] { Application->SetHint(it->Hint()); });
            TellSelect(it, LineOnScreen(menu, menu->actionGeometry(a)));
        });
    }
}

void BuildMenuBar(QMenuBar* bar, TMainMenu* menu) {
    bar->clear();
    if (!menu) return;
    TMenuItem* root = menu->Items();
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem* it = root->Items(i);
        if (!it->Visible()) continue;
        if (it->Count() == 0) {
            QAction* a = bar->addAction(ToQ(it->Caption()));
            a->setEnabled(it->Enabled());
            QObject::connect(a, &QAction::triggered, bar, [it] { Guarded(it, [&] { it->Click(); }); });
            continue;
        }
        QMenu* sub = bar->addMenu(ToQ(it->Caption()));
        sub->setEnabled(it->Enabled());
        // Sub-menus are rebuilt each time they open so they show the items' current state; the chosen
        // item runs once the menu has closed.
        auto pending = std::make_shared<TMenuItem*>(nullptr);
        QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, it, pending] {
            // The menu's item is told first, as a click on it, so it can enable its items.
            if (it->OnClick) Guarded(it, [&] { it->OnClick(it); });
            BuildQMenu(sub, it, [pending](TMenuItem* c) { *pending = c; });
        });
        QObject::connect(sub, &QMenu::aboutToHide, sub, [pending, menu] {
            TellClosed(menu);
            QTimer::singleShot(0, [pending] {
                TMenuItem* c = *pending;
                *pending = nullptr;
                if (c && c->Enabled()) Guarded(c, [&] { c->Click(); });
            });
        });
    }
}

} // namespace detail
