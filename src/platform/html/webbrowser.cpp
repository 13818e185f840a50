// The browser control over Qt's rich-text browser, which shows the document and reports link clicks; it
// is told never to follow a link itself.

#include "platform/html/webbrowser.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include "platform/vcl/qt_private.inl"

namespace {

constexpr const char* kBlank = "about:blank";

QTextBrowser* Browser(QWidget* w) {
    return qobject_cast<QTextBrowser*>(w);
}

} // namespace

TCppWebBrowser::TCppWebBrowser(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 300, 150);
    SetTabStop(true);
}

TCppWebBrowser::~TCppWebBrowser() = default;

QWidget* TCppWebBrowser::CreateQtWidget(QWidget* parent) {
    auto* b = new QTextBrowser(parent);
    b->setOpenLinks(false);
    b->setOpenExternalLinks(false);
    b->setFrameShape(QFrame::NoFrame);
    QObject::connect(b, &QTextBrowser::anchorClicked, b, [this](const QUrl& url) {
        // The href as written in the document; Qt's own resolution knows nothing of "about:blank".
        const AnsiString href = detail::FromQ(url.toString(QUrl::None));
        detail::Guarded(this, [&] { Navigate(ResolveLink(href)); });
    });
    return b;
}

void TCppWebBrowser::InitWidget() {
    ShowSource();
}

QWidget* TCppWebBrowser::EventWidget() {
    QTextBrowser* b = Browser(fWidget);
    return b ? b->viewport() : fWidget;
}

QWidget* TCppWebBrowser::SurfaceWidget() {
    return EventWidget();
}

AnsiString TCppWebBrowser::ResolveLink(const AnsiString& href) const {
    if (!href.empty() && href[0] == '#') {
        const AnsiString base = fLocation.empty() ? AnsiString(kBlank) : fLocation;
        const size_t hash = base.find('#');
        return (hash == AnsiString::npos ? base : base.substr(0, hash)) + href;
    }
    return href;
}

void TCppWebBrowser::Navigate(const AnsiString& url) {
    bool cancel = false;
    if (OnBeforeNavigate) OnBeforeNavigate(this, url, cancel);
    if (cancel) return;
    if (url.compare(0, 11, kBlank) != 0) return;
    const AnsiString fragment = url.size() > 12 && url[11] == '#' ? url.substr(12) : AnsiString();
    if (url.size() == 11 || !fHasDocument) {
        fSource.clear();
        fHasDocument = true;
        fLocation = kBlank;
        ShowSource();
    }
    if (!fragment.empty()) {
        fLocation = AnsiString(kBlank) + "#" + fragment;
        if (QTextBrowser* b = Browser(fWidget)) b->scrollToAnchor(detail::ToQ(fragment));
    }
    if (OnDocumentComplete) OnDocumentComplete(this);
}

void TCppWebBrowser::LoadFromString(const AnsiString& html) {
    fSource = html;
    fHasDocument = true;
    fLocation = kBlank;
    ShowSource();
    if (OnDocumentComplete) OnDocumentComplete(this);
}

void TCppWebBrowser::ShowSource() {
    QTextBrowser* b = Browser(fWidget);
    if (!b) return;
    b->setHtml(detail::ToQ(fSource));
    b->verticalScrollBar()->setValue(0);
}

AnsiString TCppWebBrowser::DocumentText() const {
    if (QTextBrowser* b = Browser(fWidget)) return detail::FromQ(b->toPlainText());
    QTextDocument doc;
    doc.setHtml(detail::ToQ(fSource));
    return detail::FromQ(doc.toPlainText());
}

TRect TCppWebBrowser::LinkRect(const AnsiString& href) {
    Widget();
    QTextBrowser* b = Browser(fWidget);
    if (!b) return {};
    const QString want = detail::ToQ(href);
    QTextDocument* doc = b->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid() || !frag.charFormat().isAnchor()) continue;
            if (frag.charFormat().anchorHref() != want) continue;
            QTextCursor first(doc), last(doc);
            first.setPosition(frag.position());
            last.setPosition(frag.position() + frag.length());
            const QRect a = b->cursorRect(first);
            const QRect z = b->cursorRect(last);
            // A link that wraps onto a second line: its part on the first line.
            const int right = z.top() == a.top() ? z.left() : b->viewport()->width();
            return Rect(a.left(), a.top(), std::max(right, a.left() + 1), a.bottom() + 1);
        }
    }
    return {};
}
