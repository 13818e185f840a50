#pragma once
// Themed menus: items drawn in the theme's MenuItem face, with a two-part strip down the left behind the
// icons, titled separators and the theme's check mark and bullet. Items carry keywords, so that groups of
// them can be enabled together and copied into popups dropped under a control, and access keys can be
// spread over the labels of a window. Menus read the theme each time they measure or draw an item, so
// they follow theme changes without being told.

#include "face/face_faces.h"
#include "foundation/fn_popup.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/menus.h"

class TWinControl;

// Where the parts of one menu line lie, for measuring and drawing.
struct TMenuLayout {
    int Strip1Width = 0;
    int IconWidth = 0;
    int IconHeight = 0;
    int IconMargins = 0;
    int IconColumnWidth = 0;
    int TextMargin = 0;
    int TextLeft = 0;
    int RightMargin = 12; // room right of the shortcut text
};

class TfcMenuItem : public TMenuItem {
public:
    explicit TfcMenuItem(TComponent* owner);

    // Words that place the item in groups; a keyword matches when it occurs anywhere in this text.
    const AnsiString& Keywords() const { return fKeywords; }
    void SetKeywords(const AnsiString& v) { fKeywords = v; }
    bool HasKeyword(const AnsiString& keyword) const;
    // The text shown in the middle of a separator ("-").
    const AnsiString& CaptionTitle() const { return fCaptionTitle; }
    void SetCaptionTitle(const AnsiString& v) { fCaptionTitle = v; }
    // Sets the shortcut (there is no form designer here to refuse one that another item holds).
    void WShortCut(TShortCut v) { SetShortCut(v); }

    // With a shortcut, the caption and the shortcut's text; without, the caption's parts before and after
    // "|" (so a caption can show a key name right-aligned without owning the shortcut).
    void GetCaptionShortcut(AnsiString& caption, AnsiString& shortcut) const;
    // Whether the item stands in a main menu's bar.
    bool IsTopLevel() const;
    TMenuLayout GetLayout(bool topLevel) const;

    void MeasureItem(TCanvas* canvas, int& width, int& height) override;
    void AdvancedDrawItem(TCanvas* canvas, const TRect& rect, unsigned state, bool topLevel) override;
    void DefaultMeasureItem(TCanvas* canvas, int& width, int& height);

protected:
    // The themed drawing of one line.
    virtual void DrawItem(TCanvas& canvas, const TRect& rect, unsigned state, bool topLevel);
    void DrawStrip(TCanvas& canvas, const TRect& rect, const TMenuLayout& layout, const TFaceMenuItem* face);
    void DrawSeparator(TCanvas& canvas, const TRect& rect, const TFaceMenuItem* face);

private:
    AnsiString fKeywords;
    AnsiString fCaptionTitle;
};

class TfcMainMenu : public TMainMenu {
public:
    explicit TfcMainMenu(TComponent* owner);

    // Every sub-item of item at every depth (deeper ones first) whose keywords hold the keyword (all of
    // them for an empty keyword) is enabled or disabled; an item with an action through its action.
    void EnabMenuItems(TMenuItem* item, const AnsiString& keyword, bool enabled);
    // A new popup owned by the menu's owner with the items of each ";"-separated keyword in turn.
    TPopupMenu* CreatePopupDrop(const AnsiString& keywordText, TPopupAlignment alignment);
    // Drops that popup under the control (at the mouse without one), waits until it closes and frees it.
    void PopupDrop(const AnsiString& keywordText, TControl* control, TPopupAlignment alignment);

    // Told before a popup of PopupDrop shows: the popup and the keyword text it was built from.
    std::function<void(TPopupMenu* popup, const AnsiString& keywordText)> BeforePopupDrop;
};

// A strings popup whose items are themed; a caption "-^Title" becomes a separator showing Title.
class TfcStringsPopup : public TStringsPopup {
public:
    using TStringsPopup::TStringsPopup;

protected:
    TMenuItem* CreateMenuItem(TMenuItem* parent) override;
    void SetItemCaption(const AnsiString& caption, TMenuItem* item) override;
};

class TfcAction : public TAction {
public:
    using TAction::TAction;
};

// Copies the item's properties and events (the caption without its first "&"); between two themed
// items also the keywords and the separator title.
void CopyMenuItem(TMenuItem* target, TMenuItem* source);
// Copies under target every themed item below source whose keywords hold the keyword; a matching item
// under a parent that does not match lands directly under target. Each parent's OnClick runs once before
// its first item is copied, so that it can bring the items' states up to date.
void CopyMenuItems(TMenuItem* target, TMenuItem* source, const AnsiString& keyword);
// The component a menu item belongs to: a popup menu's popup component, a main menu's owner.
TComponent* WhereYouFrom(TObject* object);
// That component when it is a form, the form holding it when it is a control.
TCustomForm* WhichFormYouFrom(TObject* object);
void MoveMenuItem(TMenuItem* item, TMenuItem* newParent);
// The item of a main menu's bar above the item (the item itself when it stands there), or null.
TMenuItem* GetTopLevelMenu(TMenuItem* item);
// Gives the themed links and the themed labels with a focus control an access key each: letters used
// already (usedLetters and those the texts mark) are skipped. Over a control's child controls, or over
// the components an owner holds.
void SetAmpersands(TWinControl* control, AnsiString& usedLetters);
void SetAmpersands(TComponent* owner, AnsiString& usedLetters);

// Makes every strings popup of the program themed (the creator hooks of the strings popup).
void InitFcmenu();
