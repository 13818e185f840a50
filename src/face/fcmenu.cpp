// Themed menu items, the keyword main menu, the themed strings popup and access keys for labels.

#include "face/fcmenu.h"

#include <memory>
#include <set>

#include "face/face_theme.h"
#include "face/fcctrl_labels.h"
#include "foundation/fn_canvas.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"

namespace {

// Only the first ampersand goes: "&File" becomes "File", and a caption without one comes back
// unchanged. The argument is a copy, so the caller's caption keeps its access key.
AnsiString WithoutFirstAmpersand(AnsiString s) {
    const std::size_t amp = s.find('&');
    if (amp != AnsiString::npos) s.erase(amp, 1);
    return s;
}

// Null without a theme or when the theme has no menu face, so every use of the result needs a test
// and a plain fallback.
TFaceMenuItem* MenuFace() {
    return THEME ? THEME->MenuItem : nullptr;
}

// A strip behind the icons: the gradient when it has a direction, else solid in the colour made of the
// low bytes of the three intensities.
void FillStrip(TCanvas& canvas, const TRect& strip, TGradDirection direction, int depth, int red, int green,
               int blue) {
    if (direction != gdNone) {
        Gradiant(canvas, direction, strip, depth, red, green, blue);
        return;
    }
    // The brush may still hold a bitmap from earlier drawing, which would be painted instead of
    // the colour, so it is removed first.
    canvas.Brush()->SetBitmap(nullptr);
    canvas.Brush()->SetStyle(bsSolid);
    // Red sits in the lowest byte: intensities 255, 128 and 0 give 0x0080FF. The masks keep a
    // larger intensity from spilling into the next colour.
    canvas.Brush()->SetColor(TColor((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16)));
    canvas.FillRect(strip);
}

// The images a line of the item's level shows.
TImageList* ImagesOf(const TMenuItem* item) {
    // Images set for the parent's submenu win over those of the whole menu. The result is null
    // when neither has any.
    if (item->Parent() && item->Parent()->SubMenuImages()) return item->Parent()->SubMenuImages();
    TMenu* menu = item->GetParentMenu();
    return menu ? menu->Images() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------- TfcMenuItem

TfcMenuItem::TfcMenuItem(TComponent* owner) : TMenuItem(owner) {}

// This is a plain substring search, so the keyword "Cut" also matches an item whose keywords hold
// "CutAll".
bool TfcMenuItem::HasKeyword(const AnsiString& keyword) const {
    return Pos(keyword, fKeywords) > 0;
}

// A real shortcut leaves the caption whole. Without one, a bar splits the caption: "Open|Ctrl+O"
// gives "Open" and "Ctrl+O". That second part is only shown and binds no key.
void TfcMenuItem::GetCaptionShortcut(AnsiString& caption, AnsiString& shortcut) const {
    if (ShortCut() != 0) {
        caption = Caption();
        shortcut = ShortCutToText(ShortCut());
        return;
    }
    const std::size_t bar = Caption().find('|');
    caption = Caption().substr(0, bar);
    shortcut = bar == AnsiString::npos ? AnsiString() : Caption().substr(bar + 1);
}

// The menu's root item has no parent, so an item on the bar is one whose parent is that root. The
// first level of a popup menu has the same shape, hence the test for the menu's class.
bool TfcMenuItem::IsTopLevel() const {
    return Parent() && !Parent()->Parent() && dynamic_cast<TMainMenu*>(GetParentMenu()) != nullptr;
}

// Measuring and drawing both take their positions from here, so they agree. With 16 pixel images,
// a 13 pixel check mark, icon margins of 3 and a text margin of 4, the icon column is 16 + 2 * 3 =
// 22 wide and the text starts at 26. A top-level item has no icon column: its icon sizes keep
// their initial values.
TMenuLayout TfcMenuItem::GetLayout(bool topLevel) const {
    TMenuLayout l;
    const TFaceMenuItem* face = MenuFace();
    const int strip1 = face ? face->Strip1Width : 0;
    l.IconMargins = face ? face->IconMargins : 0;
    l.TextMargin = face ? face->TextMargin : 0;
    if (topLevel) {
        l.Strip1Width = strip1;
        l.TextLeft = 7;
        return l;
    }
    const TFaceBitmap* check = THEME ? THEME->bkmCheck : nullptr;
    const int checkW = check ? check->Width() : 0, checkH = check ? check->Height() : 0;
    if (const TImageList* images = ImagesOf(this)) {
        // The larger of image and check mark counts, whether or not this item shows either, so the
        // captions of one level line up.
        l.IconWidth = std::max(images->Width(), checkW);
        l.IconHeight = std::max(images->Height(), checkH);
    } else {
        l.IconWidth = checkW;
        l.IconHeight = checkH;
    }
    l.IconColumnWidth = l.IconWidth + 2 * l.IconMargins;
    // The first strip may not pass the icon column, because the second strip fills what is left of
    // it.
    l.Strip1Width = std::min(strip1, l.IconColumnWidth);
    l.TextLeft = l.IconColumnWidth + l.TextMargin;
    return l;
}

void TfcMenuItem::MeasureItem(TCanvas* canvas, int& width, int& height) {
    if (OnMeasureItem)
        OnMeasureItem(this, canvas, width, height);
    else
        DefaultMeasureItem(canvas, width, height);
}

// Measures the text as one line with the theme's font, then adds room for the icon column. The
// canvas font is left changed.
void TfcMenuItem::DefaultMeasureItem(TCanvas* canvas, int& width, int& height) {
    const TMenuLayout l = GetLayout(IsTopLevel());
    AnsiString caption, shortcut;
    GetCaptionShortcut(caption, shortcut);
    // The text is measured with DT_NOPREFIX, which would count the ampersand as a visible
    // character.
    AnsiString text = WithoutFirstAmpersand(caption);
    // The tab, widened by DT_EXPANDTABS, reserves a gap between the caption and the shortcut,
    // which DrawItem paints separately at the right edge.
    if (!shortcut.empty()) text += "\t" + shortcut;
    if (IsLine() && !fCaptionTitle.empty()) text = fCaptionTitle;
    if (const TFaceMenuItem* face = MenuFace(); face && face->Font()) canvas->Font()->Assign(*face->Font());
    TRect r{0, 0, 0, 0};
    canvas->DrawText(text, r, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX);
    height = std::max(r.Height(), l.IconHeight) + 4;
    // TextLeft already spans the icon column, so the column added again becomes free room at the
    // right: a text of 80 with a column of 22 and TextLeft 26 gives 128.
    width = r.Width() + l.IconColumnWidth + l.TextLeft;
}

// An OnAdvancedDrawItem handler replaces the themed drawing, while OnDrawItem runs after either
// one and paints over the result. OnDrawItem is told only whether the item is selected.
void TfcMenuItem::AdvancedDrawItem(TCanvas* canvas, const TRect& rect, unsigned state, bool topLevel) {
    if (OnAdvancedDrawItem)
        OnAdvancedDrawItem(this, canvas, rect, state);
    else
        DrawItem(*canvas, rect, state, topLevel);
    if (OnDrawItem) OnDrawItem(this, canvas, rect, state & odMenuSelected);
}

void TfcMenuItem::DrawItem(TCanvas& canvas, const TRect& rect, unsigned state, bool topLevel) {
    const TFaceMenuItem* face = MenuFace();
    const TMenuLayout l = GetLayout(topLevel);
    const bool selected = state & odMenuSelected;
    const bool titled = IsLine() && !fCaptionTitle.empty();
    TRect textRect = rect;
    TColor background = clMenuBar;
    if (!topLevel) {
        background = face && face->Brush() ? face->Brush()->Color() : clMenu;
        DrawStrip(canvas, rect, l, face);
        // The text area starts after the icon column, so the fill below does not wipe out the
        // strips and the glyph just drawn.
        textRect.Left = rect.Left + l.IconColumnWidth;
    }
    canvas.Brush()->SetBitmap(nullptr);
    canvas.Brush()->SetStyle(bsSolid);
    // Selection wins over the title colour, and both need a theme face. Without one the plain
    // background is used.
    canvas.Brush()->SetColor(selected && face ? face->SelectedBk : titled && face ? face->ItemTitleBk : background);
    canvas.FillRect(textRect);
    // A separator has no caption or shortcut to draw. Its strips and background are done by now,
    // so the icon column runs through it unbroken.
    if (IsLine()) {
        DrawSeparator(canvas, textRect, face);
        return;
    }
    if (face && face->Font()) canvas.Font()->Assign(*face->Font());
    // Disabled is tested before selected, so a disabled item stays grey under the highlight. The
    // colour is set after the font is assigned, since the assignment would replace it.
    if (!Enabled())
        canvas.Font()->SetColor(0x808080);
    else if (selected && face)
        canvas.Font()->SetColor(face->SelectedTx);
    AnsiString caption, shortcut;
    GetCaptionShortcut(caption, shortcut);
    canvas.SetTextTransparent(true);
    TRect captionRect{rect.Left + l.TextLeft, rect.Top, rect.Right, rect.Bottom};
    // Without DT_NOPREFIX the ampersand is not shown but underlines the access key. The shortcut
    // below is drawn with DT_NOPREFIX, so its text appears literally.
    canvas.DrawText(caption, captionRect, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS);
    if (!shortcut.empty()) {
        // The shortcut shares the caption's row and is aligned to the right. Only the width
        // reserved in DefaultMeasureItem keeps the two apart.
        TRect keyRect{rect.Left + l.TextLeft, rect.Top, rect.Right - l.RightMargin, rect.Bottom};
        canvas.DrawText(shortcut, keyRect, DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
}

// The two strips lie side by side and together cover the icon column: with a first strip of 8 and
// a column of 22, the second covers 8 to 22. The glyph is drawn last, over both.
void TfcMenuItem::DrawStrip(TCanvas& canvas, const TRect& rect, const TMenuLayout& l, const TFaceMenuItem* face) {
    if (face && face->Brush() && l.Strip1Width > 0) {
        const TBkground* b = face->Brush();
        FillStrip(canvas, TRect{rect.Left, rect.Top, rect.Left + l.Strip1Width, rect.Bottom}, b->GradDirection(),
                  b->GradDepth(), b->GradRed(), b->GradGreen(), b->GradBlue());
    }
    if (face && face->Shade() && l.Strip1Width < l.IconColumnWidth) {
        const TShade* s = face->Shade();
        FillStrip(canvas, TRect{rect.Left + l.Strip1Width, rect.Top, rect.Left + l.IconColumnWidth, rect.Bottom},
                  s->GradDirection(), s->GradDepth(), s->GradRed(), s->GradGreen(), s->GradBlue());
    }
    // The glyph: the theme's check mark or bullet for a checked item, else the item's image or picture.
    const int x = rect.Left + l.IconMargins;
    // Centres a glyph of height h in the row: 16 pixels in a row of 20 start 2 below its top.
    auto middle = [&](int h) { return rect.Top + (rect.Height() - h) / 2; };
    // A checked item never shows its image: when the theme has no mark for it, the glyph place
    // stays empty.
    if (Checked()) {
        TFaceBitmap* mark = THEME ? (RadioItem() ? THEME->bkmRadio : THEME->bkmCheck) : nullptr;
        if (!mark) return;
        if (Enabled())
            canvas.Draw(x, middle(mark->Height()), mark);
        else
            GrayBmp(canvas, x, middle(mark->Height()), *mark);
    } else if (TImageList* images = ImagesOf(this); images && ImageIndex() >= 0) {
        images->Draw(&canvas, x, middle(images->Height()), ImageIndex(), Enabled());
    } else if (HasBitmap() && Enabled()) {
        // The image list is told to draw a disabled look, but an item's own bitmap is drawn only
        // while the item is enabled.
        canvas.Draw(x, middle(Bitmap()->Height()), Bitmap());
    }
}

// A title takes the place of the line, centred in the area right of the icon column.
void TfcMenuItem::DrawSeparator(TCanvas& canvas, const TRect& rect, const TFaceMenuItem* face) {
    if (!fCaptionTitle.empty()) {
        if (face && face->Font()) canvas.Font()->Assign(*face->Font());
        if (face) canvas.Font()->SetColor(face->ItemTitleTx);
        canvas.SetTextTransparent(true);
        TRect r = rect;
        canvas.DrawText(fCaptionTitle, r, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        return;
    }
    const int y = (rect.Top + rect.Bottom) / 2;
    canvas.Pen()->SetStyle(psSolid);
    canvas.Pen()->SetWidth(1);
    canvas.Pen()->SetColor(face ? face->ItemSeparator : clBtnShadow);
    canvas.MoveTo(rect.Left, y);
    canvas.LineTo(rect.Right, y);
    // This theme adds a light line directly under the dark one, which makes the separator look
    // engraved.
    if (ThemeID == tiW98) {
        canvas.Pen()->SetColor(clBtnHighlight);
        canvas.MoveTo(rect.Left, y + 1);
        canvas.LineTo(rect.Right, y + 1);
    }
}

// ---------------------------------------------------------------------------------------- TfcMainMenu

TfcMainMenu::TfcMainMenu(TComponent* owner) : TMainMenu(owner) {
    // With owner drawing on, the items are measured and painted by their own methods instead of by
    // the system.
    SetOwnerDraw(true);
}

// Walks the whole tree below the item, which itself is not changed. An empty keyword matches every
// item.
void TfcMainMenu::EnabMenuItems(TMenuItem* item, const AnsiString& keyword, bool enabled) {
    if (!item) return;
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* sub = item->Items(i);
        // Going down comes before the keyword test, so matching items are reached even under a
        // parent that does not match.
        EnabMenuItems(sub, keyword, enabled);
        auto* fc = dynamic_cast<TfcMenuItem*>(sub);
        if (!keyword.empty() && !(fc && fc->HasKeyword(keyword))) continue;
        // The action is switched rather than the item, so everything else linked to that action
        // follows.
        if (sub->Action())
            sub->Action()->SetEnabled(enabled);
        else
            sub->SetEnabled(enabled);
    }
}

// Builds a new popup from the items matching each keyword of a list separated by semicolons. For
// "File;Edit" the matches of "File" come first, then those of "Edit", and an item with both
// keywords appears twice. The caller may delete the popup, as PopupDrop does; otherwise it lives
// as long as the main menu's owner.
TPopupMenu* TfcMainMenu::CreatePopupDrop(const AnsiString& keywordText, TPopupAlignment alignment) {
    auto* popup = new TPopupMenu(Owner());
    popup->SetAlignment(alignment);
    popup->SetImages(Images());
    popup->SetOwnerDraw(OwnerDraw());
    AnsiString rest = keywordText;
    for (;;) {
        const std::size_t semi = rest.find(';');
        // Without a further semicolon the position is npos and the whole rest is taken as the last
        // keyword.
        CopyMenuItems(popup->Items(), Items(), rest.substr(0, semi));
        if (semi == AnsiString::npos) break;
        rest.erase(0, semi + 1);
    }
    return popup;
}

void TfcMainMenu::PopupDrop(const AnsiString& keywordText, TControl* control, TPopupAlignment alignment) {
    std::unique_ptr<TPopupMenu> popup(CreatePopupDrop(keywordText, alignment));
    popup->SetAlignment(alignment);
    // WhereYouFrom later reads this component to tell a click handler which control the menu was
    // dropped from.
    popup->SetPopupComponent(control);
    TPoint at = Mouse->CursorPos();
    if (control) {
        // The control's lower left corner in its parent's coordinates: Left 10, Top 20 and Height
        // 25 give (10, 45), which the parent turns into a screen position.
        at = TPoint{control->Left(), control->Top() + control->Height()};
        if (control->Parent()) at = control->Parent()->ClientToScreen(at);
    }
    // Clears the global pointer even when the hook or the popup throws. Being declared after the
    // popup, it is destroyed first, so PopupDropped never points at a deleted menu.
    struct TDropped {
        explicit TDropped(TPopupMenu* p) { PopupDropped = p; }
        ~TDropped() { PopupDropped = nullptr; }
    } dropped(popup.get());
    if (BeforePopupDrop) BeforePopupDrop(popup.get(), keywordText);
    popup->Popup(at.X, at.Y);
    // Cleared before the messages are processed, so handlers running there no longer see a dropped
    // menu.
    PopupDropped = nullptr;
    // Messages left by the menu, such as the chosen item's click, are handled while the popup and
    // its items still exist. They are deleted on return.
    if (Application) Application->ProcessMessages();
}

// ------------------------------------------------------------------------------------ TfcStringsPopup

TMenuItem* TfcStringsPopup::CreateMenuItem(TMenuItem* parent) {
    return new TfcMenuItem(parent);
}

// "-^Recent" makes a titled separator: Pos counts from 1 and returns 1, so the title starts at
// offset 2 and is "Recent", while the caption keeps the "-" before the caret. An item of another
// class gets the text unsplit.
void TfcStringsPopup::SetItemCaption(const AnsiString& caption, TMenuItem* item) {
    auto* fc = dynamic_cast<TfcMenuItem*>(item);
    const int titled = Pos("-^", caption);
    if (fc && titled > 0) {
        fc->SetCaptionTitle(caption.substr(std::size_t(titled) + 1));
        fc->SetCaption(caption.substr(0, caption.find('^')));
        return;
    }
    item->SetCaption(caption);
}

// ------------------------------------------------------------------------------------ free functions

void CopyMenuItem(TMenuItem* target, TMenuItem* source) {
    // Copies one item without its subitems; CopyItems adds those that match.
    if (!target || !source) return;
    // The action goes first, because linking it can overwrite the caption, state and handlers. The
    // values copied below then have the last word.
    target->SetAction(source->Action());
    target->SetAutoCheck(source->AutoCheck());
    target->SetAutoHotkeys(source->AutoHotkeys());
    target->SetAutoLineReduction(source->AutoLineReduction());
    if (source->HasBitmap()) target->Bitmap()->Assign(*source->Bitmap());
    target->SetBreak(source->Break());
    target->SetCaption(WithoutFirstAmpersand(source->Caption()));
    target->SetRadioItem(source->RadioItem());
    target->SetGroupIndex(source->GroupIndex());
    target->SetChecked(source->Checked());
    target->SetDefault(source->Default());
    target->SetEnabled(source->Enabled());
    target->SetHelpContext(source->HelpContext());
    target->SetHint(source->Hint());
    target->SetImageIndex(source->ImageIndex());
    target->SetShortCut(source->ShortCut());
    target->SetSubMenuImages(source->SubMenuImages());
    target->SetTag(source->Tag());
    target->SetVisible(source->Visible());
    // The copy shares the source's handlers but calls them with itself as the sender, so a handler
    // must not expect the original item.
    target->OnClick = source->OnClick;
    target->OnDrawItem = source->OnDrawItem;
    target->OnAdvancedDrawItem = source->OnAdvancedDrawItem;
    target->OnMeasureItem = source->OnMeasureItem;
    auto* t = dynamic_cast<TfcMenuItem*>(target);
    auto* s = dynamic_cast<TfcMenuItem*>(source);
    if (t && s) {
        t->SetKeywords(s->Keywords());
        t->SetCaptionTitle(s->CaptionTitle());
    }
}

namespace {
// Each match is copied under its nearest copied ancestor. If "File" matches, its child "Export"
// does not and the grandchild "PDF" does, then "PDF" lands directly under "File".
void CopyItems(TMenuItem* target, TMenuItem* source, const AnsiString& keyword, std::set<TMenuItem*>& opened) {
    for (int i = 0; i < source->Count(); ++i) {
        auto* item = dynamic_cast<TfcMenuItem*>(source->Items(i));
        // An item of another class has no keywords and is passed over together with its whole
        // submenu.
        if (!item) continue;
        TMenuItem* under = target;
        if (item->HasKeyword(keyword)) {
            TMenuItem* parent = item->Parent();
            // A parent's click handler runs once per pass, before its first matching child is
            // copied, as if the submenu had been opened, so states it sets reach the copies. The
            // handler must not delete the child, which is used right after.
            if (parent && opened.insert(parent).second && parent->OnClick) parent->OnClick(parent);
            auto* copy = new TfcMenuItem(target);
            target->Add(copy);
            CopyMenuItem(copy, item);
            under = copy;
        }
        if (item->Count() > 0) CopyItems(under, item, keyword, opened);
    }
}
} // namespace

void CopyMenuItems(TMenuItem* target, TMenuItem* source, const AnsiString& keyword) {
    if (!target || !source) return;
    // The set lives for one call, so a popup built from several keywords runs a parent's handler
    // again for each keyword.
    std::set<TMenuItem*> opened;
    CopyItems(target, source, keyword, opened);
}

// For a popup menu the answer is the control it was opened for, for a main menu the component
// owning it. Anything else gives null, including an item not in a menu.
TComponent* WhereYouFrom(TObject* object) {
    auto* item = dynamic_cast<TMenuItem*>(object);
    if (!item) return nullptr;
    TMenu* menu = item->GetParentMenu();
    if (auto* popup = dynamic_cast<TPopupMenu*>(menu)) return popup->PopupComponent();
    if (auto* main = dynamic_cast<TMainMenu*>(menu)) return main->Owner();
    return nullptr;
}

// The origin is either a form itself or a control, whose parent form is then looked up. A
// component of another kind gives null.
TCustomForm* WhichFormYouFrom(TObject* object) {
    TComponent* c = WhereYouFrom(object);
    if (auto* form = dynamic_cast<TCustomForm*>(c)) return form;
    if (auto* control = dynamic_cast<TControl*>(c)) return GetParentForm(control);
    return nullptr;
}

void MoveMenuItem(TMenuItem* item, TMenuItem* newParent) {
    if (!item || !newParent) return;
    // An item may have only one parent, and adding it while it is still in a menu is an error, so
    // it leaves the old one first.
    if (item->Parent()) item->Parent()->Remove(item);
    newParent->Add(item);
}

// Climbs until the parent is the menu's root. The root itself and items outside a main menu give
// null.
TMenuItem* GetTopLevelMenu(TMenuItem* item) {
    if (!item || !dynamic_cast<TMainMenu*>(item->GetParentMenu())) return nullptr;
    while (item->Parent() && item->Parent()->Parent())
        item = item->Parent();
    return item->Parent() ? item : nullptr;
}

namespace {
// A label needs a control to pass the focus to, or its access key would do nothing. A link
// qualifies by itself.
bool IsAccessKeyCandidate(TComponent* c) {
    if (dynamic_cast<TfcLink*>(c)) return true;
    auto* label = dynamic_cast<TfcLabel*>(c);
    return label && label->FocusControl();
}

// Collects the letters already in use, then gives each caption without an ampersand its first free
// letter or digit. With "S" used and the captions "&File", "Save" and "Find", the letters become
// "SF", then "S&ave" takes A and "F&ind" takes I. The extended list goes back to the caller, so
// successive calls can avoid each other's letters.
void SpreadAmpersands(const std::vector<TControl*>& candidates, AnsiString& used) {
    used = AnsiUpperCase(used);
    // This pass must finish before any letter is given out, or an early caption could take a
    // letter that a later one already has.
    for (TControl* c : candidates) {
        const AnsiString text = c->Caption();
        const std::size_t amp = text.find('&');
        if (amp != AnsiString::npos && amp + 1 < text.size()) used += AnsiUpperCase(text[amp + 1]);
    }
    for (TControl* c : candidates) {
        AnsiString text = c->Caption();
        if (text.find('&') != AnsiString::npos) continue;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char ch = text[i];
            if (ch == ' ' || !IsCharAlphaNumeric(ch)) continue;
            const char up = AnsiUpperCase(ch);
            // A caption whose letters are all taken stays without an access key.
            if (used.find(up) != AnsiString::npos) continue;
            text.insert(i, 1, '&');
            used += up;
            c->SetCaption(text);
            break;
        }
    }
}
} // namespace

// Looks only at the direct children of the control, not inside nested containers. A null control
// still gets its letters turned to upper case.
void SetAmpersands(TWinControl* control, AnsiString& usedLetters) {
    std::vector<TControl*> candidates;
    if (control)
        for (int i = 0; i < control->ControlCount(); ++i)
            if (IsAccessKeyCandidate(control->Controls(i))) candidates.push_back(control->Controls(i));
    SpreadAmpersands(candidates, usedLetters);
}

// Goes by ownership instead of placement, so labels inside nested panels count when the owner
// holds them. The cast relies on the candidate test, which accepts only links and labels.
void SetAmpersands(TComponent* owner, AnsiString& usedLetters) {
    std::vector<TControl*> candidates;
    if (owner)
        for (int i = 0; i < owner->ComponentCount(); ++i)
            if (IsAccessKeyCandidate(owner->Components(i)))
                candidates.push_back(static_cast<TControl*>(owner->Components(i)));
    SpreadAmpersands(candidates, usedLetters);
}

void InitFcmenu() {
    // Installs the themed popup in the three creation hooks, so this must run before the first
    // strings popup is made. Application is read when a popup is created, not here.
    PStringsPopupCreate = [](TStrings* strings) -> TStringsPopup* { return new TfcStringsPopup(Application, strings); };
    PStringsPopupCreateDat = [](TStrings* strings, void* data, TStringsPopup::TItemDatEvent onItem) -> TStringsPopup* {
        return new TfcStringsPopup(Application, strings, std::move(onItem), data);
    };
    PStringsPopupCreateStr = [](TStrings* strings, const AnsiString& text,
                                TStringsPopup::TItemStrEvent onItem) -> TStringsPopup* {
        return new TfcStringsPopup(Application, strings, std::move(onItem), text);
    };
}
