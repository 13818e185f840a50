// The HTML template editor.

#include "mail/ietemp.h"

#include <algorithm>
#include <array>
#include <memory>

#include "foundation/fn_canvas.h"
#include "foundation/fn_drawing.h"
#include "foundation/fn_files.h"
#include "foundation/fn_help.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_windows.h"
#include "foundation/ini.h"
#include "mail/ie.h"
#include "platform/html/webbrowser.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/printdlg.h"
#include "platform/vcl/printers.h"
#include "shell/dlg_choosers.h"
#include "shell/preview.h"

// Builds a window that edits one HTML file in place: the browser control shows it in design mode,
// and the menus and toolbar act on it through SetHtmlProperty or ExecWB. The constructor creates
// the browser, then the menus, then the toolbar, and loads the file last because loading already
// uses the others. Edits feed one counter, fChanges, which saving and discarding reset and which
// decides whether closing asks a question. After commands, key releases and left clicks the
// toolbar is refreshed from the document. Print requests raised by the browser are handled by the
// form itself.
const char* const kTemplatesSite = "http://www.tarvelix.example/templates";

namespace {

constexpr int kButton = 24; // toolbar button size

// One row of the colour table. TColor keeps red in the lowest byte, so Red is 0x0000FF and Blue is
// 0xFF0000, the reverse of HTML notation. A row's position in the table is also its index in the
// colour box, so the two must keep the same order.
struct TColorName {
    const char* name;
    TColor color;
};
// The colour box: standard colours, then the extended ones; "Custom..." asks for any colour.
constexpr std::array<TColorName, 20> kColors = {{
    {"Black", 0x000000},  {"Maroon", 0x000080}, {"Green", 0x008000},   {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080}, {"Teal", 0x808000},    {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},    {"Lime", 0x00FF00},    {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},   {"White", 0xFFFFFF},
    {"Money Green", 0xC0DCC0}, {"Sky Blue", 0xF0CAA6}, {"Cream", 0xF0FBFF}, {"Med Gray", 0xA4A0A0},
}};

// The owner frees the menu, so callers keep a plain pointer and never delete it.
TPopupMenu* NewMenu(TComponent* owner, const char* name) {
    auto* menu = new TPopupMenu(owner);
    menu->SetName(name);
    return menu;
}

// The item is owned by its menu. A zero shortcut or an empty click function is simply not set,
// which lets AddLine reuse this for separators. The wrapper drops the sender, so menu code can be
// written as functions without parameters.
TMenuItem* AddItem(TPopupMenu* menu, const AnsiString& caption, std::function<void()> click, TShortCut shortCut = 0) {
    auto* item = new TMenuItem(menu);
    item->SetCaption(caption);
    if (shortCut) item->SetShortCut(shortCut);
    if (click) item->OnClick = [click](TObject*) { click(); };
    menu->Items()->Add(item);
    return item;
}

// A caption of "-" is how VCL menus mark a separator line.
TMenuItem* AddLine(TPopupMenu* menu) {
    return AddItem(menu, "-", nullptr);
}

// The run function must not be empty: unlike in AddItem it is called without a test. The list owns
// the action.
TAction* AddAction(TActionList* list, const char* name, TShortCut shortCut, std::function<void()> run) {
    auto* a = new TAction(list);
    a->SetName(name);
    a->SetShortCut(shortCut);
    a->OnExecute = [run](TObject*) { run(); };
    a->SetActionList(list);
    return a;
}

// Pops a menu below the button that opens it.
void DropMenu(TButton* button, TPopupMenu* menu) {
    // Popup expects screen coordinates, so the button's lower left corner is converted first: for
    // a button 24 high that is the client point (0, 24).
    const TPoint p = button->ClientToScreen(Point(0, button->Height()));
    menu->SetPopupComponent(button);
    menu->Popup(p.X, p.Y);
}

} // namespace

// The order of the steps matters. The browser exists before the menus whose commands use it,
// BuildMenus runs before BuildToolbar because the drop-down buttons take the finished menus, and
// the file is loaded only when status bar, menu items and toolbar are all there to be updated.
TFIEtemp::TFIEtemp(TComponent* owner, const AnsiString& fileName) : TFBaseWinCpp(owner, 1) {
    SetName("FIEtemp");
    SetCaption("Tarvelix Template Editor");
    SetHelpTopic("Q_8500-Templates_Editor.htm");
    SetClientWidth(900);
    SetClientHeight(560);
    Constraints().MinWidth = 554;
    Constraints().MinHeight = 300;

    ControlBar1 = new TPanel(this);
    ControlBar1->SetName("ControlBar1");
    ControlBar1->SetParent(this);
    ControlBar1->SetAlign(alTop);
    ControlBar1->SetHeight(kButton + 8);
    ControlBar1->SetBevelOuter(bvNone);
    ControlBar1->SetCaption("");
    // The bar's background is a gradient under its two panels.
    auto* shade = new TPaintBox(this);
    shade->SetName("ControlBar1Shade");
    shade->SetParent(ControlBar1);
    shade->SetAlign(alClient);
    // The handler belongs to the paint box it captures, so the pointer is valid whenever the
    // handler runs.
    shade->OnPaint = [shade](TObject*) {
        Gradiant(*shade->Canvas(), gdLeft, shade->ClientRect(), -1, -1, -1, -30);
    };
    SBar = new TStatusBar(this);
    SBar->SetName("SBar");
    SBar->SetParent(this);
    SBar->SetAlign(alBottom);
    SBar->SetSimplePanel(true);
    CWBrowser = new TCppWebBrowser(this);
    CWBrowser->SetName("CWBrowser");
    CWBrowser->SetParent(this);
    CWBrowser->SetAlign(alClient);
    // A newly loaded document does not carry over the design mode, so it is applied again here.
    // EditMode is null until BuildMenus has run, and until then editing counts as switched on.
    CWBrowser->OnDocumentComplete = [this](TObject*) { SetEditMode(EditMode == nullptr || EditMode->Checked()); };
    // Print, preview and page setup requests end up here whichever way the browser was asked, so
    // the menu items and actions only need to call ExecWB.
    CWBrowser->OnPrint = [this](TCppWebBrowser*, int command) {
        if (command == OLECMDID_PRINT) PrintDocument();
        else if (command == OLECMDID_PRINTPREVIEW) PreviewDocument();
        else if (command == OLECMDID_PAGESETUP) PageSetup();
    };
    CWBrowser->OnKeyDown = [this](TObject*, Word& key, TShiftState shift) { BrowserKeyDown(key, shift); };
    // The toolbar is read on key release and not on key press, when the key has already moved the
    // caret or changed the text.
    CWBrowser->OnKeyUp = [this](TObject*, Word&, TShiftState) { UpdateToolbarState(); };
    CWBrowser->OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int, int) {
        if (button == mbLeft) UpdateToolbarState();
    };

    BuildMenus();
    BuildToolbar();

    // While a constructor runs, the virtual SettingsSection resolves to this class's own version,
    // even when a derived window is being created. The destructor resolves it the same way, so
    // both use one section. Without a settings file the option is on.
    const bool live = Lif ? Lif->ReadBool(SettingsSection(), "LiveResize", true) : true;
    LiveResize->SetChecked(live);
    if (live) SetHtmlProperty(CWBrowser, "LiveResize", Variant(true));
    // A maximized window gets its panels packed side by side from the left edge; otherwise their
    // places come from the settings. The tops are then set to 2 in both cases, so only the
    // horizontal place can differ from one session to the next.
    OnShow = [this](TObject*) {
        if (WindowState() == wsMaximized) {
            Container1->SetLeft(0);
            Container2->SetLeft(Container1->Width());
        } else if (Lif) {
            Lif->rCtrl(Container1);
            Lif->rCtrl(Container2);
        }
        Container1->SetTop(2);
        Container2->SetTop(2);
        if (EditMode->Checked() && CWBrowser->CanFocus()) CWBrowser->SetFocus();
    };
    // The two panels share a row when they fit, else the second goes below the first.
    OnResize = [this](TObject*) {
        // The panels are 390 and 16 * 26 + 84 = 500 wide, so one row needs a bar of at least 890.
        // The initial client width of 900 fits both, while the minimum window width of 554 gives
        // two rows.
        const bool oneRow = Container1->Width() + Container2->Width() <= ControlBar1->ClientWidth();
        // The second panel is moved only when it sits on the wrong row. Without the test on Top
        // each resize would throw away its horizontal place.
        if (oneRow && Container2->Top() > 2) Container2->SetBounds(Container1->Width(), 2, Container2->Width(), Container2->Height());
        if (!oneRow && Container2->Top() <= 2) Container2->SetBounds(0, kButton + 6, Container2->Width(), Container2->Height());
        // With 24 pixel buttons this gives 32 for one row and 60 for two; the second row starts at
        // 30.
        ControlBar1->SetHeight(oneRow ? kButton + 8 : 2 * kButton + 12);
        ControlBar1->Invalidate();
    };
    auto baseQuery = OnCloseQuery;
    // The handler installed by the base class is kept and runs first. When it already refuses to
    // close, the user is not asked about saving. QueryUnsaved answers true to keep the window
    // open, the opposite sense of canClose.
    OnCloseQuery = [this, baseQuery](TObject* sender, bool& canClose) {
        if (baseQuery) baseQuery(sender, canClose);
        if (canClose && QueryUnsaved()) canClose = false;
    };
    // The name must be set before LoadFile, because the status bar text is built from fFileName
    // and not from the path passed in.
    fFileName = fileName;
    LoadFile(fileName);
}

// The panels and menu items are still alive here: the form owns them, and owned components are
// freed by the base destructors, which run after this body.
TFIEtemp::~TFIEtemp() {
    if (Lif) {
        Lif->wCtrl(Container1);
        Lif->wCtrl(Container2);
        Lif->WriteBool(SettingsSection(), "LiveResize", LiveResize->Checked());
    }
}

// Creates both drop-down menus and the shortcut actions. The handlers capture this and read
// members such as LiveResize when clicked, which is needed because those members are assigned only
// after AddItem has returned.
void TFIEtemp::BuildMenus() {
    PopTemp = NewMenu(this, "PopTemp");
    TempSave = AddItem(PopTemp, "&Save", [this] { SaveDocument(); }, ShortCut('S', ssCtrl));
    TempSaveLine = AddLine(PopTemp);
    AddItem(PopTemp, "Page Set&up", [this] { CWBrowser->ExecWB(OLECMDID_PAGESETUP); });
    AddItem(PopTemp, "&Print", [this] { CWBrowser->ExecWB(OLECMDID_PRINT); }, ShortCut('P', ssCtrl));
    AddItem(PopTemp, "Print Pre&view...", [this] { CWBrowser->ExecWB(OLECMDID_PRINTPREVIEW); },
            ShortCut('P', ssCtrl | ssShift));
    AddLine(PopTemp);
    AddItem(PopTemp, "&Help", [this] { GotoTopicHelp("Q_8500-Templates_Editor.htm"); });
    AddItem(PopTemp, "&More templates online", [] { GotoPage(web_Templates()); });
    AddLine(PopTemp);
    // A modal window has to end its ShowModal loop through a modal result; Close serves the window
    // when it is shown without one.
    AddItem(PopTemp, "E&xit", [this] {
        if (IsModal()) SetModalResult(mrCancel);
        else Close();
    });

    PopEdit = NewMenu(this, "PopEdit");
    AddItem(PopEdit, "&Undo", [this] {
        CWBrowser->ExecWB(OLECMDID_UNDO);
        // An undo takes one change back from the count, but never below zero, since QueryUnsaved
        // treats any value other than zero as modified.
        if (fChanges > 0) --fChanges;
    }, ShortCut('Z', ssCtrl));
    AddLine(PopEdit);
    const std::array<std::pair<const char*, int>, 4> edits = {{{"C&ut", OLECMDID_CUT}, {"&Copy", OLECMDID_COPY},
                                                               {"&Paste", OLECMDID_PASTE}, {"&Delete", OLECMDID_DELETE}}};
    // The shortcuts run parallel to the commands above: entry i here belongs to entry i there, so
    // both lists must be changed together.
    const std::array<TShortCut, 4> keys = {ShortCut('X', ssCtrl), ShortCut('C', ssCtrl), ShortCut('V', ssCtrl),
                                           ShortCut(VK_DELETE, 0)};
    for (size_t i = 0; i < edits.size(); ++i) {
        // The command is copied into a local so that each handler keeps its own value after the
        // loop has moved on.
        const int command = edits[i].second;
        AddItem(PopEdit, edits[i].first, [this, command] {
            CWBrowser->ExecWB(command);
            CountChange();
        }, keys[i]);
    }
    AddItem(PopEdit, "Select &All", [this] { CWBrowser->ExecWB(OLECMDID_SELECTALL); }, ShortCut('A', ssCtrl));
    AddLine(PopEdit);
    AddItem(PopEdit, "Find (on ths page)", [this] { CWBrowser->Find(); }, ShortCut('F', ssCtrl));
    AddLine(PopEdit);
    LiveResize = AddItem(PopEdit, "&Live Resize", [this] {
        // The check mark is flipped first and then passed to the browser, so the mark is the
        // single place that holds the option; the destructor saves it from there.
        LiveResize->SetChecked(!LiveResize->Checked());
        SetHtmlProperty(CWBrowser, "LiveResize", Variant(LiveResize->Checked()));
    });
    Overwrite = AddItem(PopEdit, "&Overwrite", [this] {
        Overwrite->SetChecked(!Overwrite->Checked());
        SetHtmlProperty(CWBrowser, "OverWrite", Variant(Overwrite->Checked()));
    });
    EditMode = AddItem(PopEdit, "Edit Mode", [this] {
        EditMode->SetChecked(!EditMode->Checked());
        SetEditMode(EditMode->Checked());
    });
    // Set by hand because the constructor has not loaded a document yet. LoadFile and the
    // document-complete handler both read this mark to decide on the design mode.
    EditMode->SetChecked(true);

    Actions = new TActionList(this);
    aTempSave = AddAction(Actions, "aTempSave", ShortCut('S', ssCtrl), [this] { SaveDocument(); });
    aTempPrint = AddAction(Actions, "aTempPrint", ShortCut('P', ssCtrl), [this] { CWBrowser->ExecWB(OLECMDID_PRINT); });
    aTempPrintPreview = AddAction(Actions, "aTempPrintPreview", ShortCut('P', ssCtrl | ssShift),
                                  [this] { CWBrowser->ExecWB(OLECMDID_PRINTPREVIEW); });
    aBold = AddAction(Actions, "aBold", ShortCut('B', ssCtrl), [this] { Command("Bold"); });
    aItalic = AddAction(Actions, "aItalic", ShortCut('I', ssCtrl), [this] { Command("Italic"); });
    aUnderline = AddAction(Actions, "aUnderline", ShortCut('U', ssCtrl), [this] { Command("Underline"); });
    aFindOnThsPage = AddAction(Actions, "aFindOnThsPage", ShortCut('F', ssCtrl), [this] { CWBrowser->Find(); });
}

// Fills the two panels of the bar: template menu and font boxes in the first, edit menu and
// command buttons in the second. It needs PopTemp and PopEdit to exist, since the buttons capture
// the menu pointers by value.
void TFIEtemp::BuildToolbar() {
    auto panel = [&](const char* name, int left, int width) {
        auto* p = new TPanel(this);
        p->SetName(name);
        p->SetParent(ControlBar1);
        p->SetBevelOuter(bvNone);
        p->SetParentColor(true);
        p->SetCaption("");
        p->SetBounds(left, 2, width, kButton + 4);
        return p;
    };
    Container1 = panel("Container1", 0, 390);
    Container2 = panel("Container2", 390, 16 * (kButton + 2) + 84);

    // Both menu buttons take x from 2 to 76 in their panel, so the other controls start at 80.
    auto menuButton = [&](TPanel* parent, const char* name, const AnsiString& caption, TPopupMenu* menu) {
        auto* b = new TButton(this);
        b->SetName(name);
        b->SetParent(parent);
        b->SetCaption(caption + " \x85");
        b->SetBounds(2, 1, 74, kButton);
        // The button captures itself by value because the local variable is gone when the click
        // arrives.
        b->OnClick = [b, menu](TObject*) { DropMenu(b, menu); };
        return b;
    };
    bTemp = menuButton(Container1, "bTemp", "Template", PopTemp);

    eFontName = new TComboBox(this);
    eFontName->SetName("eFontName");
    eFontName->SetParent(Container1);
    eFontName->SetBounds(80, 2, 150, kButton);
    eFontName->SetDropDownCount(30);
    if (Screen)
        for (const AnsiString& f : Screen->Fonts()) eFontName->Items()->Add(f);
    eFontName->OnClick = [this](TObject*) { Command("FontName", eFontName->Text()); };

    eFontSize = new TComboBox(this);
    eFontSize->SetName("eFontSize");
    eFontSize->SetParent(Container1);
    eFontSize->SetStyle(csDropDownList);
    eFontSize->SetBounds(234, 2, 44, kButton);
    // HTML font sizes run from 1 to 7. The list index is the size minus one, so size 3 is item 2.
    for (int i = 1; i <= 7; ++i) eFontSize->Items()->Add(IntToStr(i));
    eFontSize->OnChange = [this](TObject*) {
        if (eFontSize->ItemIndex() >= 0) Command("FontSize", eFontSize->Items()->Strings(eFontSize->ItemIndex()));
    };

    eFontColor = new TComboBox(this);
    eFontColor->SetName("eFontColor");
    eFontColor->SetParent(Container1);
    eFontColor->SetStyle(csDropDownList);
    eFontColor->SetBounds(282, 2, 104, kButton);
    for (const TColorName& c : kColors) eFontColor->Items()->Add(c.name);
    eFontColor->Items()->Add("Custom...");
    eFontColor->OnClick = [this](TObject*) {
        const int i = eFontColor->ItemIndex();
        if (i < 0) return;
        // Items 0 to 19 are the table's colours. "Custom..." is added after them as item 20, so an
        // index beyond the table opens the colour dialog, starting from black. Cancelling it sends
        // no command.
        TColor color = i < int(kColors.size()) ? kColors[size_t(i)].color : clBlack;
        if (i >= int(kColors.size()) && !SelectColor(color)) return;
        Command("ForeColor", ColorToHtml(color));
    };

    bEdit = menuButton(Container2, "bEdit", "Edit", PopEdit);
    // One toolbar button: the member that receives it, its name, caption and hint, and the
    // document command it sends. A null command means that the click handler is assigned
    // separately after the loop.
    struct TTool {
        TButton** button;
        const char* name;
        const char* glyph;
        const char* hint;
        const char* command;
    };
    const TTool tools[] = {
        {&Bold, "Bold", "B", "Bold (Ctrl+B)", "Bold"},
        {&Italic, "Italic", "I", "Italic (Ctrl+I)", "Italic"},
        {&Underline, "Underline", "U", "Underline (Ctrl+U)", "Underline"},
        {&JLeft, "JLeft", "\xAB", "Justify Left", "JustifyLeft"},
        {&JCenter, "JCenter", "=", "Justify Center", "JustifyCenter"},
        {&JRight, "JRight", "\xBB", "Justify Right", "JustifyRight"},
        {&Ident, "Ident", ">|", "Indent", "Indent"},
        {&Outdent, "Outdent", "|<", "Outdent", "Outdent"},
        {&Para, "Para", "\xB6", "Insert Paragraph", "InsertParagraph"},
        {&HLine, "HLine", "\x97", "Insert Horizontal Rule", "InsertHorizontalRule"},
        {&NumPara, "NumPara", "1.", "Insert Ordered List", "InsertOrderedList"},
        {&BulPara, "BulPara", "\x95", "Insert Unordered List", "InsertUnorderedList"},
        {&CreateLink, "CreateLink", "@", "Create Link", "CreateLink"},
        {&Unlink, "Unlink", "\xD8", "Remove Link", "Unlink"},
        {&BackColor, "BackColor", "A", "Font background colour", nullptr},
        {&HelpTopic, "HelpTopic", "?", "Help", nullptr},
    };
    // Buttons advance by 26 from x = 80, so the sixteenth starts at 470 and ends at 494, inside
    // the panel's width of 500. Another button needs a wider panel, and OnResize then switches to
    // two rows sooner.
    int x = 80;
    for (const TTool& t : tools) {
        auto* b = new TButton(this);
        b->SetName(t.name);
        b->SetParent(Container2);
        b->SetCaption(t.glyph);
        b->SetHint(t.hint);
        b->SetShowHint(true);
        // Keeps the Tab key from stopping on each tool button.
        b->SetTabStop(false);
        b->SetBounds(x, 1, kButton, kButton);
        x += kButton + 2;
        if (t.command) {
            const AnsiString command = t.command;
            // Creating a link needs an address from the user, so this command alone is sent with
            // the browser's own dialog allowed.
            const bool showUI = command == "CreateLink";
            b->OnClick = [this, command, showUI](TObject*) { Command(command, AnsiString(), showUI); };
        }
        // Buttons that show the state of the selection are drawn pressed while it is on.
        b->OnDrawButton = [](TButton* s, TCanvas* c, const TRect& r, bool down, bool) {
            // Tag is the state that SetSelected stores, while down is only the mouse being held on
            // the button; either one draws it pressed.
            const bool selected = s->Tag() != 0 || down;
            c->Brush()->SetColor(selected ? TColor(0xE8C8A0) : TColor(0xF4F4F4));
            c->Pen()->SetColor(selected ? TColor(0x804000) : TColor(0xC0C0C0));
            c->Rectangle(r);
            c->Brush()->SetStyle(bsClear);
            c->Font()->Assign(s->Font());
            // The component names decide the caption's style here, so renaming one of these three
            // buttons changes how it is drawn.
            if (s->Name() == "Bold") c->Font()->SetStyle(fsBold);
            if (s->Name() == "Italic") c->Font()->SetStyle(fsItalic);
            if (s->Name() == "Underline") c->Font()->SetStyle(fsUnderline);
            TRect t = r;
            c->DrawText(s->Caption(), t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        };
        *t.button = b;
    }
    // These two handlers can be set only after the loop, which is what fills the BackColor and
    // HelpTopic members.
    BackColor->OnClick = [this](TObject*) {
        TColor color = clYellow;
        if (SelectColor(color)) Command("BackColor", ColorToHtml(color));
    };
    HelpTopic->OnClick = [this](TObject*) { GotoTopicHelp("Q_8500-Templates_Editor.htm"); };
}

// Does nothing for a null button or an unchanged state. UpdateToolbarState calls this for eight
// buttons after every key and left click, so repainting only on a real change avoids flicker.
void TFIEtemp::SetSelected(TButton* button, bool on) {
    if (!button || (button->Tag() != 0) == on) return;
    button->SetTag(on ? 1 : 0);
    button->Invalidate();
}

// An empty value is sent as an empty Variant, meaning a command without argument such as Bold. The
// toolbar is read back afterwards, so it shows what the document reports and not what was
// requested.
void TFIEtemp::Command(const AnsiString& command, const AnsiString& value, bool showUI) {
    SetHtmlProperty(CWBrowser, command, value.empty() ? Variant() : Variant(value), showUI);
    CountChange();
    UpdateToolbarState();
}

// Ctrl+S saves and clears the key so that the browser does not handle it as well. Any other key
// adds one to fChanges, so the count records activity and not a comparison with the file.
void TFIEtemp::BrowserKeyDown(Word& key, TShiftState shift) {
    if ((shift & ssCtrl) && key == 'S') {
        SaveDocument();
        key = 0;
        return;
    }
    CountChange();
}

// Writes to fFileName, the name given to the constructor. The count is cleared after the write, so
// closing straight afterwards asks nothing.
void TFIEtemp::SaveDocument() {
    SaveToFile(fFileName, GetHtmlDataFmt(CWBrowser));
    fChanges = 0;
}

// Returns true only for Cancel. Yes saves and leaves at once, skipping the refresh; No and an
// unmodified document both go through DiscardEdits.
bool TFIEtemp::QueryUnsaved() {
    if (fChanges != 0) {
        const int answer = AskYNC("The file has been modified. Would you like to save it?");
        if (answer == idCancel) return true;
        if (answer == idYes) {
            SaveDocument();
            return false;
        }
    }
    DiscardEdits();
    return false;
}

// Design mode is switched off for the navigation and then set again from the menu's check mark.
// The path is only navigated to and not stored, so whoever loads another file must set fFileName
// as well or saving goes to the old one.
void TFIEtemp::LoadFile(const AnsiString& path) {
    SetEditMode(false);
    CWBrowser->Navigate("file://" + path);
    SetEditMode(EditMode->Checked());
    ShowFileName();
}

void TFIEtemp::ShowFileName() {
    // With " Template:" the colon is at index 9, so the text becomes " Template" + ": " + the file
    // name. Without a colon, substr takes the whole text.
    const size_t colon = fStatusText.find(':');
    SBar->SetSimpleText(fStatusText.substr(0, colon) + ": " + ExtractFileName(fFileName));
}

// With no document loaded only the message and toolbar steps run. Turning the mode on also moves
// the focus into the page so that typing can start.
void TFIEtemp::SetEditMode(bool on) {
    if (THtmlDocument* doc = CWBrowser->Document()) {
        doc->SetDesignMode(on ? "On" : "Off");
        if (on && CWBrowser->CanFocus()) CWBrowser->SetFocus();
    }
    // Lets waiting messages be handled before the toolbar reads the document's state.
    Application->ProcessMessages();
    UpdateToolbarState();
}

// Copies the state at the caret into the toolbar and leaves the toolbar as it was when there is no
// document. It only reads the document, so it does not touch the change count.
void TFIEtemp::UpdateToolbarState() {
    if (!CWBrowser->Document()) return;
    const AnsiString font = GetHtmlProperty(CWBrowser, "FontName").AsString();
    eFontName->SetText(font);
    const int size = GetHtmlProperty(CWBrowser, "FontSize").AsInteger();
    // A reported size of 0 selects item 1, which is size 2. Otherwise the number is looked up as
    // text, so size 3 gives item 2.
    eFontSize->SetItemIndex(size == 0 ? 1 : eFontSize->Items()->IndexOf(IntToStr(size)));
    const TColor color = TColor(GetHtmlProperty(CWBrowser, "ForeColor").AsInteger());
    // A colour outside the table leaves -1, which clears the box instead of showing a wrong name.
    int colorIndex = -1;
    for (size_t i = 0; i < kColors.size(); ++i)
        if (kColors[i].color == color) colorIndex = int(i);
    eFontColor->SetItemIndex(colorIndex);
    const std::array<std::pair<TButton*, const char*>, 8> states = {{{Bold, "Bold"},
                                                                     {Italic, "Italic"},
                                                                     {Underline, "Underline"},
                                                                     {JLeft, "JustifyLeft"},
                                                                     {JCenter, "JustifyCenter"},
                                                                     {JRight, "JustifyRight"},
                                                                     {NumPara, "InsertOrderedList"},
                                                                     {BulPara, "InsertUnorderedList"}}};
    for (const auto& [button, command] : states) {
        const Variant v = GetHtmlProperty(CWBrowser, command);
        // An empty answer counts as off and is tested first, so it is never converted to a
        // boolean.
        SetSelected(button, !v.IsEmpty() && v.AsBoolean());
    }
}

// The refresh makes the browser load the page again, which drops edits that were not written to
// the file.
void TFIEtemp::DiscardEdits() {
    if (CWBrowser->Document()) CWBrowser->ExecWB(OLECMDID_REFRESH);
    fChanges = 0;
}

// Centres the window only when there is no settings file or it has no stored place to restore.
void TFIEtemp::AlignToScreen() {
    if (Lif && Lif->rForm(this)) return;
    AlignFormToScreen(d2Center, d2Middle, this, 0);
}

// True means that the editor was shown, not that anything was saved. The unique_ptr frees the form
// after ShowModal, and its destructor stores the toolbar settings.
bool EditHtmlTemplate(const AnsiString& path) {
    if (!FileExists(path)) {
        const AnsiString question = Format("File '%s' does not exists\nPlease click No and download templates from website: ",
                                           {ExtractFileName(path)}) +
                                    kTemplatesSite + "\n\nClick Yes to re-create file based on Default Template";
        if (!AskYN(question)) return false;
        SaveToFileEx(path, GetRcDataAsString("DEF_EMAIL"));
    }
    std::unique_ptr<TFIEtemp> form(new TFIEtemp(Application, path));
    form->ShowModal();
    return true;
}

// Dialog page numbers start at 1, while PaintPrintPage counts from 0, so the range is converted
// once here. An empty document or a cancelled dialog returns before the printer is touched.
void TFIEtemp::PrintDocument() {
    const int pages = CWBrowser->PrintPageCount();
    if (pages <= 0) return;
    TPrintDialog dialog(this);
    dialog.SetOptions(dialog.Options() | poPageNums);
    dialog.SetMinPage(1);
    dialog.SetMaxPage(pages);
    dialog.SetFromPage(1);
    dialog.SetToPage(pages);
    if (!dialog.Execute()) return;
    int first = 0, last = pages - 1;
    if (dialog.PrintRange() == prPageNums) {
        // Pages 3 to 5 of 10 give first = 2 and last = 4. A reversed range such as 8 to 3 gives
        // first = 7, and the second clamp raises the end to 8, so last = 7 and one page prints.
        // The lower bound first + 1 never exceeds pages, as std::clamp requires.
        first = std::clamp(dialog.FromPage(), 1, pages) - 1;
        last = std::clamp(dialog.ToPage(), first + 1, pages) - 1;
    }
    TPrinter* printer = Printer();
    const AnsiString title = ExtractFileName(fFileName);
    // "PDF file" writes a file the desktop then opens, unless the printer already writes to a file.
    AnsiString pdf;
    if (dialog.PdfChosen() && printer->OutputFileName().empty()) {
        pdf = PdfOutputFile(RemoveFileExt(title));
        printer->SetOutputFileName(pdf);
    }
    printer->SetTitle(title);
    printer->SetCopies(dialog.Copies());
    // The printer object is shared by the program, so its settings must not leak into the next
    // job. The destructor runs on every way out, exceptions included: it aborts a job still open,
    // resets the copies and removes the PDF name only if it was set here.
    struct TRestore {
        TPrinter* printer;
        bool pdf;
        ~TRestore() {
            if (printer->Printing()) printer->Abort();
            printer->SetCopies(1);
            if (pdf) printer->SetOutputFileName("");
        }
    } restore{printer, !pdf.empty()};
    printer->BeginDoc();
    for (int page = first; page <= last; ++page) {
        // BeginDoc already opens the first page, so a new one is started only before the later
        // pages.
        if (page > first) printer->NewPage();
        CWBrowser->PaintPrintPage(*printer->Canvas(), page, TRect(0, 0, printer->PageWidth(), printer->PageHeight()));
    }
    printer->EndDoc();
    if (!pdf.empty() && FileExists(pdf)) DoShellExecute(seoOpen, pdf);
}

// Shows the pages on screen through the same PaintPrintPage call as printing, scaled to the
// preview's box.
void TFIEtemp::PreviewDocument() {
    const int pages = CWBrowser->PrintPageCount();
    if (pages <= 0) return;
    auto form = std::make_unique<TPreviewForm>(this);
    // The handlers capture this plain pointer because a std::function cannot hold a unique_ptr.
    // They are stored in the preview form and its controls, so they do not outlive it.
    TPreviewForm* preview = form.get();
    preview->PageCount = pages;
    preview->SetCaption(preview->Caption() + ExtractFileName(fFileName));
    // The page as large as the window's height allows, narrower when the window is narrow.
    preview->OnResize = [preview](TObject*) {
        // For a 1000 by 1500 page the ratio is 1.5. A client height of 816 gives height 800 and
        // width 533. If the client width is only 464, the width is cut to 400 and the height
        // becomes 600. The lower limits of 1 keep a tiny window from producing an empty box.
        const double ratio = double(Printer()->PageHeight()) / std::max(1, Printer()->PageWidth());
        int height = std::max(1, preview->ScrollBox1->ClientHeight() - 16);
        int width = std::max(1, int(height / ratio));
        if (width > preview->ScrollBox1->ClientWidth() - 64) {
            width = std::max(1, preview->ScrollBox1->ClientWidth() - 64);
            height = std::max(1, int(width * ratio));
        }
        preview->Box->SetBounds(0, 0, width, height);
        preview->CenterPage();
        preview->Box->Invalidate();
    };
    preview->Box->OnPaint = [this, preview](TObject*) {
        TCanvas* canvas = preview->Box->Canvas();
        canvas->Brush()->SetColor(clWhite);
        canvas->Pen()->SetColor(clBlack);
        canvas->Rectangle(0, 0, preview->Box->Width(), preview->Box->Height());
        CWBrowser->PaintPrintPage(*canvas, preview->CurPage, TRect(0, 0, preview->Box->Width(), preview->Box->Height()));
    };
    const bool print = preview->ShowModal() == mrOk;
    // The result is read first, then the preview is destroyed, so it is gone before the print
    // dialog opens.
    form.reset();
    if (print) PrintDocument();
}

void TFIEtemp::PageSetup() {
    TPageSetupDialog dialog(this);
    dialog.Execute();
}
