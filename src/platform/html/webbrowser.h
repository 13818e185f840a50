#pragma once
// The browser control: a child window that shows an HTML document loaded from memory. Every link the
// user follows, and every Navigate, is first offered to OnBeforeNavigate, which may cancel it; the
// control never follows an address on its own. Documents loaded from memory carry the address
// "about:blank", so a link "#word" inside them navigates to "about:blank#word".
//
// Addresses shown: "about:blank" (with a fragment, which scrolls to the anchor) and "file://" + a path,
// which loads that HTML file; a navigation to any other address that is not cancelled leaves the
// document as it is.
//
// The document is kept as an HTML tree (comments, head and all markup), not only as what the view shows;
// Document() answers the commands and the stream save and load the program uses. In design mode the
// body is edited as rich text; what the rich text cannot hold stays protected and is written back.

#include <functional>
#include <memory>
#include <vector>

#include "platform/dataset/variant.h"
#include "platform/vcl/controls.h"

class TCppWebBrowser;
class TStream;
class QTextCharFormat;

namespace detail::html {
class THtmlTree;
}

// The document shown by a browser control.
class THtmlDocument {
public:
    explicit THtmlDocument(TCppWebBrowser* browser) : fBrowser(browser) {}
    // Runs an editing command on the selection ("Bold", "JustifyCenter", "FontName", "ForeColor",
    // "CreateLink" …); false for a command the document does not know or while not in design mode.
    bool execCommand(const AnsiString& command, bool showUI, const Variant& value);
    // The state of the selection for a command: a name, a size "1" to "7" (0 when mixed), a colour
    // (TColor) or true/false; empty for an unknown command.
    Variant queryCommandValue(const AnsiString& command);
    AnsiString designMode() const;   // "On" or "Off"
    void SetDesignMode(const AnsiString& mode);
    // Writes the whole HTML text, edits included; clearDirty marks it as saved.
    void Save(TStream& stream, bool clearDirty);
    // Replaces the document by the HTML text of the stream (from its current position).
    void Load(TStream& stream);
    bool IsDirty() const;

private:
    TCppWebBrowser* fBrowser;
};

// Command identifiers of ExecWB.
constexpr int OLECMDID_PRINT = 6;
constexpr int OLECMDID_PRINTPREVIEW = 7;
constexpr int OLECMDID_PAGESETUP = 8;
constexpr int OLECMDID_CUT = 11;
constexpr int OLECMDID_COPY = 12;
constexpr int OLECMDID_PASTE = 13;
constexpr int OLECMDID_UNDO = 15;
constexpr int OLECMDID_SELECTALL = 17;
constexpr int OLECMDID_REFRESH = 22;
constexpr int OLECMDID_DELETE = 33;

using TBeforeNavigateEvent = std::function<void(TObject* Sender, const AnsiString& URL, bool& Cancel)>;

class TCppWebBrowser : public TWinControl {
public:
    explicit TCppWebBrowser(TComponent* AOwner);
    ~TCppWebBrowser() override;

    // Asks OnBeforeNavigate, then shows the address unless cancelled: "about:blank" starts an empty
    // document; "about:blank#word" scrolls to the anchor of the document shown; "file://" + a path loads
    // that file (a missing file leaves the document as it is).
    void Navigate(const AnsiString& url);
    // The document; null until the first document was shown.
    THtmlDocument* Document() { return fHasDocument ? &fDocument : nullptr; }
    // Runs a command of the OLECMDID_ list; false when there is no document or the command is unknown.
    bool ExecWB(int command);
    // The text the user is typing into the edited document, as typed at the cursor.
    void TypeText(const AnsiString& text);
    // Opens the find bar of the document; FindText searches on from the cursor (wrapping once).
    void Find();
    bool FindText(const AnsiString& text);
    bool FindBarVisible() const;
    // The print commands of ExecWB go to this hook (the window holding the browser prints); while it is
    // empty nothing prints.
    std::function<void(TCppWebBrowser* Sender, int command)> OnPrint;
    // The document as shown, laid out on the pages of the program's printer (its paper and orientation)
    // inside a margin of 15 mm: the number of pages, 0 without a document.
    int PrintPageCount();
    // Paints one page (from 0) of that layout scaled into the area of the canvas.
    void PaintPrintPage(TCanvas& canvas, int page, const TRect& area);
    // False until the first document was shown (by Navigate to "about:blank" or by LoadFromString).
    bool HasDocument() const { return fHasDocument; }
    // The address of the document shown; empty before the first.
    const AnsiString& LocationURL() const { return fLocation; }
    // Replaces the document by the HTML text (cp1252 bytes), as the document "about:blank".
    void LoadFromString(const AnsiString& html);
    // The HTML text last loaded.
    const AnsiString& DocumentSource() const { return fSource; }
    // The plain text the document shows (paragraphs on lines of their own).
    AnsiString DocumentText() const;
    // Where the first link to href shows, in client coordinates; empty when the document has none.
    TRect LinkRect(const AnsiString& href);

    // The plain text of the body as shown, markers of protected markup excluded.
    AnsiString EditText() const;

    TBeforeNavigateEvent OnBeforeNavigate;
    TNotifyEvent OnDocumentComplete;

    QWidget* EventWidget() override;
    QWidget* SurfaceWidget() override;

protected:
    QWidget* CreateQtWidget(QWidget* parent) override;
    void InitWidget() override;
    // Pages draw their text smoothed, as a browser does: the program's own aliased, fully hinted text
    // turns small digits of common page faces into glyphs whose strokes join, so that "10:00" looked
    // struck through.
    void ApplyFont() override;
    // The address a link's href names, seen from the document shown.
    AnsiString ResolveLink(const AnsiString& href) const;
    void ShowSource();

private:
    friend class THtmlDocument;
    void LoadDocument(const AnsiString& html, const AnsiString& location);
    void SetDesign(bool on);
    void CommitEdits();
    AnsiString CurrentHtml();
    void Touch();

    bool fHasDocument = false;
    bool fDesign = false;
    bool fDirty = false;   // changed since the document was loaded or saved
    bool fEdited = false;  // the rich text changed since it was last written into the tree
    bool fLoading = false;
    // The look of plain body text, then of the headings h1 to h6, in the document's style sheets.
    std::unique_ptr<std::vector<QTextCharFormat>> fBaseFormats;
    AnsiString fLocation;
    AnsiString fSource;
    std::unique_ptr<detail::html::THtmlTree> fTree;
    THtmlDocument fDocument{this};
    QWidget* fFindBar = nullptr;
};
