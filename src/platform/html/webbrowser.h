#pragma once
// The browser control: a child window that shows an HTML document loaded from memory. Every link the
// user follows, and every Navigate, is first offered to OnBeforeNavigate, which may cancel it; the
// control never follows an address on its own. Documents loaded from memory carry the address
// "about:blank", so a link "#word" inside them navigates to "about:blank#word".
//
// This is the least the program needs so far: "about:blank" (with a fragment, which scrolls to the
// anchor) is the only address shown; a navigation to any other address that is not cancelled leaves the
// document as it is.

#include <functional>

#include "platform/vcl/controls.h"

using TBeforeNavigateEvent = std::function<void(TObject* Sender, const AnsiString& URL, bool& Cancel)>;

class TCppWebBrowser : public TWinControl {
public:
    explicit TCppWebBrowser(TComponent* AOwner);
    ~TCppWebBrowser() override;

    // Asks OnBeforeNavigate, then shows the address unless cancelled: "about:blank" starts an empty
    // document; "about:blank#word" scrolls to the anchor of the document shown.
    void Navigate(const AnsiString& url);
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

    TBeforeNavigateEvent OnBeforeNavigate;
    TNotifyEvent OnDocumentComplete;

    QWidget* EventWidget() override;
    QWidget* SurfaceWidget() override;

protected:
    QWidget* CreateQtWidget(QWidget* parent) override;
    void InitWidget() override;
    // The address a link's href names, seen from the document shown.
    AnsiString ResolveLink(const AnsiString& href) const;
    void ShowSource();

private:
    bool fHasDocument = false;
    AnsiString fLocation;
    AnsiString fSource;
};
