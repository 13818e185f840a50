// The browser control over Qt's rich-text browser, which shows the document and reports link clicks; it
// is told never to follow a link itself. In design mode the same widget edits the body as rich text.

#include "platform/html/webbrowser.h"

#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextFrame>
#include <QAbstractTextDocumentLayout>
#include <QUrl>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "platform/html/html_tree.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/files.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/qt_private.inl"

namespace {

// Shows an HTML page in a rich-text widget and turns what the user edits there back into HTML.
// Loading parses the source into a tree, and ShowSource fills the widget from that tree, read-only
// or as an editable body in which protected markup stands as marker images or tagged text. Typing
// and commands only set the flags fDirty and fEdited; CommitEdits later walks the widget's blocks
// with RichToHtml and hands the result to the tree. Regions must be tagged right after the body is
// set and before the first edit, because collecting their texts relies on the tags. Printing lays
// out a clone, so the shown document stays as it is.
constexpr const char* kBlank = "about:blank";
constexpr const char* kFile = "file://";
// The text sizes of HTML's "1" to "7", in pixels.
constexpr int kHtmlSizePx[] = {10, 13, 16, 18, 24, 32, 48};
// The HTML size a character format was given by a command or by the markup.
constexpr int kHtmlSizeProperty = QTextFormat::UserProperty + 1;

// The cast gives null for a null widget as well as for one of another class, so callers test this
// result alone.
QTextBrowser* Browser(QWidget* w) {
    return qobject_cast<QTextBrowser*>(w);
}

std::string ToUtf8(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

// Quotes are escaped too, so the same function serves attribute values. Object replacement
// characters stand for images, which RichToHtml writes itself, and are dropped here.
std::string EscapeText(const QString& text) {
    std::string out;
    for (QChar c : text) {
        if (c == QChar('&')) out += "&amp;";
        else if (c == QChar('<')) out += "&lt;";
        else if (c == QChar('>')) out += "&gt;";
        else if (c == QChar('"')) out += "&quot;";
        else if (c == QChar::LineSeparator) out += "<br>";
        else if (c == QChar::Nbsp) out += "&nbsp;";
        else if (c == QChar::ObjectReplacementCharacter) continue;
        else out += ToUtf8(QString(c));
    }
    return out;
}

// Points are converted at 96 pixels to 72 points and rounded: 12 points give 16 pixels. 0 means
// the format carries no size.
int PixelsOf(const QTextCharFormat& f) {
    if (f.hasProperty(QTextFormat::FontPixelSize)) return f.intProperty(QTextFormat::FontPixelSize);
    if (f.hasProperty(QTextFormat::FontPointSize)) return int(f.doubleProperty(QTextFormat::FontPointSize) * 96 / 72 + 0.5);
    return 0;
}

// The HTML size "1" to "7" of a character format; 0 when it has none of its own.
int HtmlSizeOf(const QTextCharFormat& f) {
    // The most exact source comes first: the number a command stored, then Qt's adjustment, which
    // counts from HTML's default size 3 (an adjustment of 2 is size 5), and last a guess from the
    // pixels.
    if (f.hasProperty(kHtmlSizeProperty)) return f.intProperty(kHtmlSizeProperty);
    if (f.hasProperty(QTextFormat::FontSizeAdjustment)) return f.intProperty(QTextFormat::FontSizeAdjustment) + 3;
    const int px = PixelsOf(f);
    if (px <= 0) return 0;
    // The nearest entry of the table wins, and a tie stays with the smaller size: 20 pixels give 4
    // (18 is nearer than 24), while 28 lies midway between 24 and 32 and gives 5.
    int best = 1;
    for (int i = 0; i < 7; ++i)
        if (std::abs(kHtmlSizePx[i] - px) < std::abs(kHtmlSizePx[best - 1] - px)) best = i + 1;
    return best;
}

// HexRgb leaves out the alpha part, so the text has the six-digit form that HTML colour attributes
// take.
QString ColorText(const QColor& c) {
    return c.name(QColor::HexRgb).toUpper();
}
// The protected element (its marker, from 1) and its text node (from 1) a character of the edited body
// belongs to; a frame (a table) that is a protected element carries its marker too.
constexpr int kRegionProperty = QTextFormat::UserProperty + 2;
// Both properties are stored one higher than the real number, because intProperty answers 0 for a
// missing property; after subtracting one, "none" becomes -1 and marker 0 stays usable.
constexpr int kTextNodeProperty = QTextFormat::UserProperty + 3;

// The protected element whose frame holds the block (its marker), or -1.
int RegionOfBlock(const QTextBlock& block) {
    // The walk goes up through the parents, so a block in a table nested inside a protected table
    // is found as well, although only the outer frame carries the marker.
    for (QTextFrame* f = QTextCursor(block).currentFrame(); f; f = f->parentFrame())
        if (f->frameFormat().hasProperty(kRegionProperty)) return f->frameFormat().intProperty(kRegionProperty) - 1;
    return -1;
}

// After the body was loaded: every character of a protected element's text node carries its marker and
// node (the node's span is titled with them, and a title reaches every character of the span), the frames
// of protected tables their marker, and a block's own character format the first node of the block, so
// that text typed into an emptied cell still belongs to it. The titles themselves are taken off.
void TagRegions(QTextDocument* doc) {
    struct TRun {
        int from, length, region, node;
        QTextCharFormat format;
    };
    // Runs are collected first and formatted afterwards, since changing formats while walking
    // could split or merge the fragments under the iterator. Positions stay valid in between
    // because formatting neither adds nor removes text.
    std::vector<TRun> runs;
    const QString prefix = QString::fromLatin1(detail::html::kTextNodeId);
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        int blockRegion = -1;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid()) continue;
            const QString title = frag.charFormat().toolTip();
            if (!title.startsWith(prefix)) continue;
            // What follows the prefix is the region and the node with a dot between: "2.0" is node
            // 0 of region 2. A title with another number of parts is left alone as the page's own.
            const QStringList parts = title.mid(prefix.size()).split(QLatin1Char('.'));
            if (parts.size() != 2) continue;
            runs.push_back({frag.position(), frag.length(), parts[0].toInt(), parts[1].toInt(), frag.charFormat()});
            blockRegion = parts[0].toInt();
        }
        if (blockRegion < 0) continue;
        // The outermost frame below the document's own is the protected table itself.
        QTextFrame* outer = nullptr;
        for (QTextFrame* f = QTextCursor(block).currentFrame(); f && f != doc->rootFrame(); f = f->parentFrame())
            outer = f;
        // The first titled block of a table marks its frame, and later blocks find the property
        // set and leave it. Region 2 is stored as 3, which RegionOfBlock turns back into 2.
        if (outer && !outer->frameFormat().hasProperty(kRegionProperty)) {
            QTextFrameFormat ff = outer->frameFormat();
            ff.setProperty(kRegionProperty, blockRegion + 1);
            outer->setFrameFormat(ff);
        }
    }
    QTextCursor cur(doc);
    for (const TRun& r : runs) {
        cur.setPosition(r.from);
        cur.setPosition(r.from + r.length, QTextCursor::KeepAnchor);
        // setCharFormat replaces the whole format, so it is given the run's own format with the
        // changes made in it. Merging would keep the look too, but a title merely missing from the
        // merged format would stay in the text.
        QTextCharFormat f = r.format;
        f.clearProperty(QTextFormat::TextToolTip);
        f.setProperty(kRegionProperty, r.region + 1);
        f.setProperty(kTextNodeProperty, r.node + 1);
        cur.setCharFormat(f);
    }
    // This second walk reads the properties that the loop above has just set, so it has to come
    // after it.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        auto it = block.begin();
        while (!it.atEnd() && !it.fragment().isValid()) ++it;
        // Only the first fragment of the block decides. A paragraph that begins with ordinary text
        // gets no tags on its block format, even if a protected element follows later in it.
        if (it.atEnd() || !it.fragment().charFormat().hasProperty(kRegionProperty)) continue;
        QTextCursor bc(block);
        QTextCharFormat f = bc.blockCharFormat();
        f.setProperty(kRegionProperty, it.fragment().charFormat().property(kRegionProperty));
        f.setProperty(kTextNodeProperty, it.fragment().charFormat().property(kTextNodeProperty));
        bc.setBlockCharFormat(f);
    }
}

// The block each node's text was last taken from, by marker and node.
using TNodeBlocks = std::map<std::pair<int, int>, int>;

// The text of a character of a protected element goes to its node's edited text; a node found again in a
// later block (a line break typed inside it) goes on after a blank. The region, or -1 for other text.
int CollectRegionText(const QTextFragment& frag, int blockNumber, detail::html::TRegionTexts& texts,
                      TNodeBlocks& blocks) {
    const QTextCharFormat cf = frag.charFormat();
    // A missing property reads as 0 and becomes -1 here, so untagged text leaves before anything
    // is added to the maps.
    const int region = cf.intProperty(kRegionProperty) - 1, node = cf.intProperty(kTextNodeProperty) - 1;
    if (region < 0 || node < 0) return -1;
    QString text = frag.text();
    // A line separator is a break typed within the block; in the node's plain text it becomes a
    // blank, so the words on both sides stay apart.
    text.replace(QChar::LineSeparator, QLatin1Char(' '));
    text.remove(QChar::ObjectReplacementCharacter);
    const QByteArray utf8 = text.toUtf8();
    std::string& into = texts[region][node];
    // try_emplace records the block at the first sight of a node and otherwise gives back the
    // stored one. "ab" in block 4 and "cd" in block 5 become "ab cd", while two fragments in the
    // same block are joined directly, as a mere change of format splits no word.
    const auto [seen, first] = blocks.try_emplace({region, node}, blockNumber);
    if (!first && seen->second != blockNumber && !into.empty() && into.back() != ' ' && !utf8.isEmpty()) into += ' ';
    // The newest block is remembered, so further fragments of the node in that block add no second
    // blank.
    seen->second = blockNumber;
    into.append(utf8.constData(), size_t(utf8.size()));
    return region;
}

// The body of the edited rich text as simple HTML; markers come back as their images, protected
// elements shown as themselves as the image of their marker, with their nodes' texts in texts. bases are
// the character formats of plain body text (first) and of the headings h1 to h6 as the style sheets
// draw them, so only what differs from its block's own look is written.
std::string RichToHtml(QTextDocument* doc, const std::vector<QTextCharFormat>& bases,
                       detail::html::TRegionTexts& texts) {
    std::string out;
    std::set<int> written;
    TNodeBlocks nodeBlocks;
    auto regionMarker = [&](int region) {
        // A region can span many fragments and table cells. Its image is written at the first of
        // them, and later calls give an empty string, so callers may append the result without
        // checking.
        if (!written.insert(region).second) return std::string();
        return "<img src=\"" + std::string(detail::html::kMarkerScheme) + std::to_string(region) + "\">";
    };
    QTextList* openList = nullptr;
    auto closeList = [&] {
        if (!openList) return;
        // The tag is chosen from the list's style by the same test as the opening one, so the two
        // match; a style other than decimal counts as unordered. Clearing openList makes a second
        // call harmless.
        out += openList->format().style() == QTextListFormat::ListDecimal ? "</ol>" : "</ul>";
        openList = nullptr;
    };
    // Each block takes the first case that fits: part of a protected table, spacer next to one,
    // protected elements alone, ruler, and last a paragraph, heading or list item. The order
    // matters, since the later cases would write tags of their own round protected markup.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // A block inside a protected table: its texts only; the table comes back whole.
        if (const int region = RegionOfBlock(block); region >= 0) {
            // An open list must end before the table's marker is written, or the table would land
            // inside the list.
            closeList();
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().isValid()) CollectRegionText(it.fragment(), block.blockNumber(), texts, nodeBlocks);
            out += regionMarker(region);
            continue;
        }
        // The empty block the rich text keeps before and after a table is no paragraph of the page.
        if (block.text().isEmpty() && ((block.next().isValid() && RegionOfBlock(block.next()) >= 0) ||
                                       (block.previous().isValid() && RegionOfBlock(block.previous()) >= 0)))
            continue;
        // A block that is one protected element (or several) shown as themselves: written bare.
        bool regionOnly = false, otherText = false;
        // A first pass only classifies the block. Blank runs do not count as other text, so spaces
        // round a protected element do not turn it into a paragraph.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid()) continue;
            if (frag.charFormat().hasProperty(kRegionProperty))
                regionOnly = true;
            else if (!frag.charFormat().isImageFormat() && !frag.text().trimmed().isEmpty())
                otherText = true;
        }
        if (regionOnly && !otherText) {
            closeList();
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment frag = it.fragment();
                if (!frag.isValid()) continue;
                const QTextCharFormat cf = frag.charFormat();
                // The call does two jobs: it adds the fragment's text to its node and tells
                // whether the fragment is protected at all. It therefore has to run for every
                // valid fragment, also when the region's marker is already out.
                if (const int region = CollectRegionText(frag, block.blockNumber(), texts, nodeBlocks); region >= 0)
                    out += regionMarker(region);
                else if (cf.isImageFormat() && cf.toImageFormat().name().startsWith(QLatin1String(detail::html::kMarkerScheme)))
                    for (int i = 0; i < frag.length(); ++i) out += "<img src=\"" + ToUtf8(cf.toImageFormat().name()) + "\">";
            }
            continue;
        }
        const QTextBlockFormat bf = block.blockFormat();
        QTextList* list = block.textList();
        // Blocks of one list share the same QTextList, so comparing pointers is enough. Going from
        // one list straight to another closes the first and opens the second; a block outside
        // lists has a null list and only closes.
        if (list != openList) {
            closeList();
            if (list) {
                out += list->format().style() == QTextListFormat::ListDecimal ? "<ol>" : "<ul>";
                openList = list;
            }
        }
        // Qt keeps a horizontal rule as a block with this property and no text. The test follows
        // the list step, so a rule after a list is written behind the list's closing tag.
        if (bf.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
            out += "<hr>";
            continue;
        }
        // A block of protected markers only is written bare: they are blocks of their own.
        bool onlyMarkers = block.text().contains(QChar::ObjectReplacementCharacter);
        std::string inner;
        const int level = bf.headingLevel();
        // The heading level is the index: level 2 takes bases[2], level 0 or one beyond the vector
        // takes the plain text at bases[0]. With no bases a default format is used, and every
        // explicit format then counts as a difference.
        const QTextCharFormat base = level > 0 && level < int(bases.size()) ? bases[size_t(level)]
                                     : bases.empty()                       ? QTextCharFormat()
                                                                           : bases[0];
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid()) continue;
            const QTextCharFormat cf = frag.charFormat();
            if (cf.isImageFormat()) {
                const QTextImageFormat img = cf.toImageFormat();
                const QString name = img.name();
                if (name.startsWith(QLatin1String(detail::html::kMarkerScheme))) {
                    // Neighbouring images of equal format share one fragment, with one character
                    // for each image. A fragment of length 2 therefore stands for two markers, and
                    // both are written.
                    for (int i = 0; i < frag.length(); ++i) inner += "<img src=\"" + ToUtf8(name) + "\">";
                    continue;
                }
                // An ordinary picture is content of the page, so a block that holds one is written
                // with its paragraph tag.
                onlyMarkers = false;
                inner += "<img src=\"" + EscapeText(name) + "\"";
                // A picture without a given size has width and height 0; leaving the attributes
                // out lets the page use the picture's natural size.
                if (img.width() > 0) inner += " width=\"" + std::to_string(int(img.width())) + "\"";
                if (img.height() > 0) inner += " height=\"" + std::to_string(int(img.height())) + "\"";
                inner += ">";
                continue;
            }
            // A protected element inside the paragraph: its marker, once, and its texts.
            if (const int region = CollectRegionText(frag, block.blockNumber(), texts, nodeBlocks); region >= 0) {
                inner += regionMarker(region);
                continue;
            }
            // Blanks between protected blocks are layout of the source, not text of the user.
            if (frag.text().trimmed().isEmpty() && onlyMarkers) {
                inner += EscapeText(frag.text());
                continue;
            }
            // Real text makes the block a paragraph, even if markers came before it.
            onlyMarkers = false;
            // Blanks show no colour or face: a blank run is written bare, so the source's line breaks between
            // elements that the rich text keeps as blanks never come back as empty font elements.
            if (frag.text().trimmed().isEmpty() && !cf.isAnchor() && !cf.fontUnderline() && !cf.fontStrikeOut() &&
                !cf.hasProperty(QTextFormat::BackgroundBrush)) {
                inner += EscapeText(frag.text());
                continue;
            }
            std::string open, close;
            // Opening tags are appended and closing tags put in front, so the pairs nest: bold
            // followed by italic closes italic first. The order of the calls below is thus the
            // nesting order, with the link outermost.
            auto wrap = [&](const std::string& o, const std::string& c) {
                open += o;
                close = c + close;
            };
            if (cf.isAnchor() && !cf.anchorHref().isEmpty())
                wrap("<a href=\"" + EscapeText(cf.anchorHref()) + "\">", "</a>");
            // A style the block already has is not repeated: a bold word in a heading that the
            // style sheet draws bold adds no tag, while the same word in a plain paragraph does.
            if (cf.fontWeight() >= QFont::DemiBold && base.fontWeight() < QFont::DemiBold) wrap("<b>", "</b>");
            if (cf.fontItalic() && !base.fontItalic()) wrap("<i>", "</i>");
            // Underline and colour of a link belong to its look as a link, which the link tag
            // brings back by itself, so neither is written for anchors.
            if (cf.fontUnderline() && !cf.isAnchor() && !base.fontUnderline()) wrap("<u>", "</u>");
            // Face, colour and size are gathered into one font element, and none is written when
            // all three match the block's base.
            std::string font;
            const QStringList families = cf.fontFamilies().toStringList();
            const QStringList baseFamilies = base.fontFamilies().toStringList();
            if (!families.isEmpty() && families != baseFamilies)
                font += " face=\"" + EscapeText(families.join(QLatin1Char(','))) + "\"";
            if (cf.hasProperty(QTextFormat::ForegroundBrush) && !cf.isAnchor() &&
                cf.foreground().color() != base.foreground().color())
                font += " color=\"" + ToUtf8(ColorText(cf.foreground().color())) + "\"";
            const int size = HtmlSizeOf(cf);
            // Sizes are compared as HTML numbers rather than pixels. On a base of 16 pixels, which
            // is size 3, text of size 5 gets the attribute and text of size 3 gets none.
            if (size > 0 && size != HtmlSizeOf(base)) font += " size=\"" + std::to_string(size) + "\"";
            if (!font.empty()) wrap("<font" + font + ">", "</font>");
            // The property may be present with an empty brush, which paints nothing, so the brush
            // style is tested as well.
            if (cf.hasProperty(QTextFormat::BackgroundBrush) && cf.background().style() != Qt::NoBrush)
                wrap("<span style=\"background-color:" + ToUtf8(ColorText(cf.background().color())) + "\">",
                     "</span>");
            inner += open + EscapeText(frag.text()) + close;
        }
        // A list item keeps its tag even when it holds nothing but markers, since it would
        // otherwise drop out of its list.
        if (onlyMarkers && !list) {
            out += inner;
            continue;
        }
        std::string tag = "p";
        if (list) tag = "li";
        else if (bf.headingLevel() > 0) tag = "h" + std::to_string(bf.headingLevel());
        std::string attrs;
        // The mask removes the vertical flags. Left alignment writes no attribute, as it is the
        // usual case.
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter) attrs = " align=\"center\"";
        else if (a & Qt::AlignRight) attrs = " align=\"right\"";
        else if (a & Qt::AlignJustify) attrs = " align=\"justify\"";
        std::string before, after;
        // Indentation becomes nested quotes, two levels giving two pairs. List blocks are skipped
        // because the list itself already indents them.
        for (int i = 0; !list && i < bf.indent(); ++i) {
            before += "<blockquote>";
            after += "</blockquote>";
        }
        // A paragraph with nothing in it takes no height in HTML, so an empty line of the editor
        // is kept by a line break inside it.
        out += before + "<" + tag + attrs + ">" + (inner.empty() ? std::string("<br>") : inner) + "</" + tag + ">" +
               after;
    }
    // A list that runs to the last block has no following block to close it.
    closeList();
    return out;
}

// A protected marker as the editor draws it: a comment takes no room, other markup is drawn as the page
// would show it, so the user sees it and can remove it but not change it.
QImage MarkerImage(const detail::html::THtmlTree::TMarker& m, const QString& css, int width) {
    if (m.comment) {
        // One transparent pixel is enough to give the comment's marker a picture that cannot be
        // seen.
        QImage img(1, 1, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        return img;
    }
    // The markup is laid out in a document of its own with the page's style sheet, so it looks as
    // it would in the page without its content entering the edited text.
    QTextDocument d;
    d.setDefaultStyleSheet(css);
    d.setHtml(QString::fromUtf8(m.outerHtml.c_str()));
    d.setTextWidth(std::max(60, width));
    const QSizeF size = d.size();
    // idealWidth is the width the content really uses, so a short element gives a narrow picture
    // instead of one as wide as the page. At least one pixel each way is kept, as an image of size
    // 0 is null and cannot be painted on.
    QImage img(std::max(1, int(d.idealWidth() + 0.5)), std::max(1, int(size.height() + 0.5)),
               QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be filled before something is drawn over it.
    img.fill(Qt::transparent);
    QPainter p(&img);
    d.drawContents(&p);
    return img;
}

} // namespace

// ---- THtmlDocument ----

bool THtmlDocument::execCommand(const AnsiString& command, bool showUI, const Variant& value) {
    // In design mode, true means that the command is known, not that something changed: a
    // cancelled dialog, an empty value or a size out of range also answers true. These early
    // returns leave the cursor and the edit flags as they were.
    QTextBrowser* b = Browser(fBrowser->Widget());
    if (!b || !fBrowser->fDesign) {
        if (command == "LiveResize") return true;
        return false;
    }
    QTextCursor cur = b->textCursor();
    const AnsiString c = AnsiLowerCase(command);
    auto charFormat = [&](const QTextCharFormat& f) {
        // Without a selection the word at the cursor is formatted, and it stays selected
        // afterwards because the cursor is put back at the end. The widget's current format is
        // changed as well, since text typed next takes its look from there.
        if (!cur.hasSelection()) cur.select(QTextCursor::WordUnderCursor);
        cur.mergeCharFormat(f);
        b->mergeCurrentCharFormat(f);
    };
    auto blockAlign = [&](Qt::Alignment a) {
        // Merging a format that holds the alignment alone leaves indentation and heading level of
        // the blocks as they are.
        QTextBlockFormat f;
        f.setAlignment(a);
        cur.mergeBlockFormat(f);
    };
    auto colorOf = [&]() -> QColor {
        // A string is read as a colour name or "#" notation, another value as a TColor number.
        // Empty and null values give an invalid colour, which the colour commands take as nothing
        // to do.
        if (value.Type() == varString) return QColor(detail::ToQ(value.AsString()));
        if (value.IsEmpty() || value.IsNull()) return QColor();
        return detail::ToQColor(TColor(value.AsInteger()));
    };
    // The format at the cursor decides the direction of a toggle for the whole selection, so a
    // mixed selection becomes uniform.
    const QTextCharFormat now = cur.charFormat();
    if (c == "bold") {
        QTextCharFormat f;
        f.setFontWeight(now.fontWeight() >= QFont::DemiBold ? QFont::Normal : QFont::Bold);
        charFormat(f);
    } else if (c == "italic") {
        QTextCharFormat f;
        f.setFontItalic(!now.fontItalic());
        charFormat(f);
    } else if (c == "underline") {
        QTextCharFormat f;
        f.setFontUnderline(!now.fontUnderline());
        charFormat(f);
    } else if (c == "justifyleft") {
        blockAlign(Qt::AlignLeft);
    } else if (c == "justifycenter") {
        blockAlign(Qt::AlignHCenter);
    } else if (c == "justifyright") {
        blockAlign(Qt::AlignRight);
    } else if (c == "indent" || c == "outdent") {
        QTextBlockFormat f = cur.blockFormat();
        // Outdenting stops at 0; a block that is not indented stays where it is.
        f.setIndent(std::max(0, f.indent() + (c == "indent" ? 1 : -1)));
        cur.setBlockFormat(f);
    } else if (c == "insertparagraph") {
        cur.insertBlock();
    } else if (c == "inserthorizontalrule") {
        cur.insertHtml(QStringLiteral("<hr>"));
    } else if (c == "insertorderedlist" || c == "insertunorderedlist") {
        const auto style = c == "insertorderedlist" ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc;
        // Asking for the style the block already has takes it out of its list, so the same command
        // switches a list on and off.
        if (QTextList* l = cur.currentList(); l && l->format().style() == style) {
            l->remove(cur.block());
            QTextBlockFormat f = cur.blockFormat();
            // QTextList::remove adds the list's indentation to the block. Without the reset the
            // paragraph would stay indented, and RichToHtml would write it inside a quote.
            f.setIndent(0);
            cur.setBlockFormat(f);
        } else {
            cur.createList(style);
        }
    } else if (c == "createlink") {
        AnsiString url = value.IsEmpty() || value.IsNull() ? AnsiString() : value.AsString();
        // The given value is what the dialog starts with. Cancelling it, or leaving the address
        // empty, changes nothing.
        if (showUI && !InputQuery("Hyperlink", "URL:", url)) return true;
        if (url.empty()) return true;
        QTextCharFormat f;
        f.setAnchor(true);
        f.setAnchorHref(detail::ToQ(url));
        // Qt gives a format no link look merely for being an anchor, so underline and blue are set
        // by hand; RichToHtml leaves both out again.
        f.setFontUnderline(true);
        f.setForeground(QColor(Qt::blue));
        charFormat(f);
    } else if (c == "unlink") {
        if (!cur.hasSelection()) cur.select(QTextCursor::WordUnderCursor);
        QTextCharFormat f;
        f.setAnchor(false);
        f.setAnchorHref(QString());
        f.setFontUnderline(false);
        f.clearForeground();
        cur.mergeCharFormat(f);
    } else if (c == "forecolor" || c == "backcolor") {
        const QColor col = colorOf();
        if (!col.isValid()) return true;
        QTextCharFormat f;
        if (c == "forecolor") f.setForeground(col);
        else f.setBackground(col);
        charFormat(f);
    } else if (c == "fontname") {
        const AnsiString name = value.IsEmpty() ? AnsiString() : value.AsString();
        if (name.empty()) return true;
        QTextCharFormat f;
        f.setFontFamilies({detail::ToQ(name)});
        charFormat(f);
    } else if (c == "fontsize") {
        // Text that is no number becomes 0 and fails the range test below, which also keeps n - 1
        // inside the table.
        const int n = value.IsEmpty() ? 0 : StrToIntDef(value.AsString(), 0);
        if (n < 1 || n > 7) return true;
        QTextCharFormat f;
        // The number is stored beside the pixels so that HtmlSizeOf gives back exactly what was
        // asked for: size 5 is drawn at 24 pixels and still read as 5.
        f.setProperty(kHtmlSizeProperty, n);
        f.setProperty(QTextFormat::FontPixelSize, kHtmlSizePx[n - 1]);
        charFormat(f);
    } else if (c == "overwrite") {
        // Without a value the mode is toggled. It belongs to the widget and not to the page, so
        // the command returns before the page is marked as edited.
        b->setOverwriteMode(value.IsEmpty() ? !b->overwriteMode() : value.AsBoolean());
        return true;
    } else if (c == "liveresize") {
        return true;
    } else {
        return false;
    }
    // textCursor gives a copy, so selection and position reach the widget only through this call.
    b->setTextCursor(cur);
    fBrowser->Touch();
    return true;
}

// Answers from the format at the cursor, in the read-only view as well as in design mode. An
// unknown command or a missing widget gives an empty Variant.
Variant THtmlDocument::queryCommandValue(const AnsiString& command) {
    QTextBrowser* b = Browser(fBrowser->Widget());
    if (!b) return Variant();
    const QTextCursor cur = b->textCursor();
    const QTextCharFormat f = cur.charFormat();
    const QTextBlockFormat bf = cur.blockFormat();
    const AnsiString c = AnsiLowerCase(command);
    const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
    if (c == "fontname") {
        const QStringList fam = f.fontFamilies().toStringList();
        // A format without a family of its own is drawn in the document's default font, so that
        // name is the answer; of several families the first is given.
        return Variant(detail::FromQ(fam.isEmpty() ? b->document()->defaultFont().family() : fam.first()));
    }
    if (c == "fontsize") {
        int size = HtmlSizeOf(f);
        // No size of its own means HTML's default, size 3; the loop below must apply the same
        // rule, or plain text would seem to differ from text set to 3.
        if (size == 0) size = 3;
        if (cur.hasSelection()) {
            // Mixed sizes in the selection answer 0.
            QTextCursor probe(b->document());
            // A cursor's charFormat describes the character before it, so the probe starts one
            // past the selection's start and includes its end: a selection from 4 to 6 is tested
            // at 5 and 6.
            for (int pos = cur.selectionStart() + 1; pos <= cur.selectionEnd(); ++pos) {
                probe.setPosition(pos);
                int s = HtmlSizeOf(probe.charFormat());
                if ((s == 0 ? 3 : s) != size) return Variant(0);
            }
        }
        return Variant(size);
    }
    if (c == "forecolor") {
        const QColor col = f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color()
                                                                       : b->palette().color(QPalette::Text);
        return Variant(int(detail::FromQColor(col)));
    }
    if (c == "bold") return Variant(f.fontWeight() >= QFont::DemiBold);
    if (c == "italic") return Variant(f.fontItalic());
    // The underline of a link is not reported, in line with RichToHtml, which does not write it
    // either.
    if (c == "underline") return Variant(f.fontUnderline() && !f.isAnchor());
    // Left is the absence of the other three, so a block that never had an alignment set answers
    // true.
    if (c == "justifyleft") return Variant(!(a & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify)));
    if (c == "justifycenter") return Variant(bool(a & Qt::AlignHCenter));
    if (c == "justifyright") return Variant(bool(a & Qt::AlignRight));
    if (c == "insertorderedlist" || c == "insertunorderedlist") {
        QTextList* l = cur.currentList();
        const bool ordered = l && l->format().style() == QTextListFormat::ListDecimal;
        // Outside a list both commands answer false. Inside one exactly one of them is true, as a
        // style other than decimal counts as unordered.
        return Variant(l != nullptr && (c == "insertorderedlist") == ordered);
    }
    if (c == "overwrite") return Variant(b->overwriteMode());
    return Variant();
}

AnsiString THtmlDocument::designMode() const {
    return fBrowser->fDesign ? "On" : "Off";
}

// Upper and lower case are alike, and a value other than "on" switches design mode off.
void THtmlDocument::SetDesignMode(const AnsiString& mode) {
    fBrowser->SetDesign(AnsiLowerCase(mode) == "on");
}

void THtmlDocument::Save(TStream& stream, bool clearDirty) {
    // CurrentHtml first brings pending edits into the tree, so what is written includes the latest
    // typing. The dirty flag goes only when the caller asks, which allows a copy to be written
    // while the page still counts as changed.
    const AnsiString html = fBrowser->CurrentHtml();
    stream.Write(html.data(), Int64(html.size()));
    if (clearDirty) fBrowser->fDirty = false;
}

void THtmlDocument::Load(TStream& stream) {
    AnsiString html;
    // Reading begins at the stream's present position, not at its start. The second resize cuts
    // the text to the bytes that were really read.
    const Int64 rest = stream.Size() - stream.Position();
    if (rest > 0) {
        html.resize(size_t(rest));
        html.resize(size_t(stream.Read(html.data(), rest)));
    }
    // The former location is kept, so pictures beside a file are still found after its text was
    // replaced from a stream.
    fBrowser->LoadDocument(html, fBrowser->fLocation.empty() ? AnsiString(kBlank) : fBrowser->fLocation);
}

bool THtmlDocument::IsDirty() const {
    return fBrowser->fDirty;
}

// ---- TCppWebBrowser ----

TCppWebBrowser::TCppWebBrowser(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 300, 150);
    SetParentColor(false);
    SetColor(clWindow);
    SetTabStop(true);
}

TCppWebBrowser::~TCppWebBrowser() {
    // The handlers connected in CreateQtWidget hold this, so they must not run once the control's
    // members are being destroyed.
    detail::CutSignals(fWidget);
}

QWidget* TCppWebBrowser::CreateQtWidget(QWidget* parent) {
    auto* b = new QTextBrowser(parent);
    // If the widget followed links by itself, it would replace its content behind the control's
    // back, and tree and location would no longer match what is shown.
    b->setOpenLinks(false);
    b->setOpenExternalLinks(false);
    b->setFrameShape(QFrame::NoFrame);
    QObject::connect(b, &QTextEdit::textChanged, detail::SignalContext(b), [this] {
        // The signal also comes when ShowSource fills the widget; fLoading keeps that from
        // counting as an edit of the user.
        if (fDesign && !fLoading) Touch();
    });
    QObject::connect(b, &QTextBrowser::anchorClicked, detail::SignalContext(b), [this](const QUrl& url) {
        // The href as written in the document; Qt's own resolution knows nothing of "about:blank".
        const AnsiString href = detail::FromQ(url.toString(QUrl::None));
        detail::Guarded(this, [&] { Navigate(ResolveLink(href)); });
    });
    return b;
}

// A page may have been loaded before the widget existed. ShowSource did nothing then, so the
// stored page is shown now.
void TCppWebBrowser::InitWidget() {
    ShowSource();
}

void TCppWebBrowser::ApplyFont() {
    // The base class sets the font first; the rendering preferences are then changed on its result
    // and would be lost in the other order.
    TWinControl::ApplyFont();
    QWidget* w = fWidget;
    if (!w) return;
    QFont f = w->font();
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferDefaultHinting);
    w->setFont(f);
}

QWidget* TCppWebBrowser::EventWidget() {
    QTextBrowser* b = Browser(fWidget);
    // In a Qt scroll area the mouse and paint events go to the viewport, not to the outer widget.
    return b ? b->viewport() : fWidget;
}

QWidget* TCppWebBrowser::SurfaceWidget() {
    return EventWidget();
}

// A bare fragment replaces the one in the current location: "#b" on a page at "about:blank#a"
// gives "about:blank#b". Other links pass unchanged, relative ones included.
AnsiString TCppWebBrowser::ResolveLink(const AnsiString& href) const {
    if (!href.empty() && href[0] == '#') {
        const AnsiString base = fLocation.empty() ? AnsiString(kBlank) : fLocation;
        const size_t hash = base.find('#');
        return (hash == AnsiString::npos ? base : base.substr(0, hash)) + href;
    }
    return href;
}

// The handler is asked before anything else and may cancel. Only files and the blank page are
// loaded here; for other addresses the handler's call is all that happens, so the host can open
// them in its own way.
void TCppWebBrowser::Navigate(const AnsiString& url) {
    bool cancel = false;
    if (OnBeforeNavigate) OnBeforeNavigate(this, url, cancel);
    if (cancel) return;
    if (url.compare(0, 7, kFile) == 0) {
        const AnsiString path = url.substr(7);
        // A missing file leaves the present page as it is, and OnDocumentComplete is not raised.
        if (!FileExists(path)) return;
        TMemoryStream m;
        m.LoadFromFile(path);
        AnsiString html(size_t(m.Size()), '\0');
        m.SetPosition(0);
        if (!html.empty()) m.Read(html.data(), Int64(html.size()));
        LoadDocument(html, url);
        return;
    }
    if (url.compare(0, 11, kBlank) != 0) return;
    // "about:blank" has 11 characters, so the fragment starts at index 12: "about:blank#top" gives
    // "top", and a "#" with nothing after it gives an empty fragment.
    const AnsiString fragment = url.size() > 12 && url[11] == '#' ? url.substr(12) : AnsiString();
    // The plain address empties the page. With a fragment a loaded page stays and is only
    // scrolled, unless there is none yet and a blank one has to be made first.
    if (url.size() == 11 || !fHasDocument) {
        fSource.clear();
        fTree = std::make_unique<detail::html::THtmlTree>(fSource);
        fHasDocument = true;
        fDesign = false;
        fDirty = fEdited = false;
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
    LoadDocument(html, kBlank);
}

// All state is replaced before ShowSource, which reads the tree, the design flag and the location.
// A newly loaded page is never in design mode, and the completion handler comes last, so it may
// switch design mode on.
void TCppWebBrowser::LoadDocument(const AnsiString& html, const AnsiString& location) {
    fSource = html;
    fTree = std::make_unique<detail::html::THtmlTree>(html);
    fHasDocument = true;
    fDesign = false;
    fDirty = fEdited = false;
    fLocation = location;
    ShowSource();
    if (OnDocumentComplete) OnDocumentComplete(this);
}

void TCppWebBrowser::ShowSource() {
    QTextBrowser* b = Browser(fWidget);
    // Without a widget nothing is lost: tree and location are kept, and InitWidget calls this
    // again.
    if (!b) return;
    fLoading = true;
    QTextDocument* doc = b->document();
    // Pictures of a file's page are found beside the file.
    if (fLocation.compare(0, 7, kFile) == 0) {
        QString path = detail::ToQ(fLocation.substr(7));
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        b->setSearchPaths({path.left(path.lastIndexOf(QLatin1Char('/')) + 1)});
    }
    if (fDesign && fTree) {
        QString css;
        // Style sheets linked from a file's page are read from beside it; the view cannot fetch them.
        for (const QString& folder : b->searchPaths())
            for (const std::string& link : fTree->StyleLinks()) {
                QFile f(folder + QString::fromUtf8(link.c_str()));
                // A colon means a scheme or a drive, so such a link is not looked up beside the
                // page. A sheet that cannot be opened adds nothing.
                if (!link.empty() && link.find(':') == std::string::npos && f.open(QIODevice::ReadOnly))
                    css += QString::fromUtf8(f.readAll()) + QLatin1Char('\n');
            }
        // The head's own rules follow the linked sheets, so among equal rules they come last.
        css += QString::fromUtf8(fTree->HeadStyles().c_str());
        const std::string body = fTree->DesignBody();
        // Qt applies the default style sheet while it parses HTML, so it must be set before
        // setHtml; a later change would not reach the text already there.
        doc->setDefaultStyleSheet(css);
        b->setHtml(QStringLiteral("<html><body>") + QString::fromUtf8(body.c_str()) + QStringLiteral("</body></html>"));
        // The titles that carry region and node exist only until this call, which must come before
        // the user can split or move the text.
        TagRegions(doc);
        // Protected markup is drawn once, at a width that suits a page.
        const int width = std::max(600, b->viewport()->width() - 24);
        const auto& markers = fTree->Markers();
        // The index is the number in the image's address, and RichToHtml writes the same address
        // back. Region markers get no picture, because their elements stand in the body as
        // themselves.
        for (size_t i = 0; i < markers.size(); ++i)
            if (!markers[i].region)
                doc->addResource(QTextDocument::ImageResource,
                             QUrl(QString::fromLatin1(detail::html::kMarkerScheme) + QString::number(i)),
                             MarkerImage(markers[i], css, width));
        // The body was set before the pictures were there, so the layout has to be made again to
        // take their sizes.
        doc->markContentsDirty(0, doc->characterCount());
        // What plain body text and each heading look like here, so that saving writes only what differs.
        QTextDocument probe;
        // The probe uses the same style sheet as the page, and its blocks come in the order plain,
        // h1 to h6. That puts each heading's format at the index of its level, as RichToHtml
        // expects.
        probe.setDefaultStyleSheet(css);
        probe.setHtml(QStringLiteral("<html><body><p>x</p><h1>x</h1><h2>x</h2><h3>x</h3><h4>x</h4><h5>x</h5>"
                                     "<h6>x</h6></body></html>"));
        fBaseFormats = std::make_unique<std::vector<QTextCharFormat>>();
        for (QTextBlock pb = probe.begin(); pb.isValid(); pb = pb.next()) {
            QTextCursor pc(&probe);
            // One position further on, because the cursor reports the format of the character
            // before it.
            pc.setPosition(pb.position() + 1);
            fBaseFormats->push_back(pc.charFormat());
        }
        b->setReadOnly(false);
        // Switching undo off clears its history, so the user cannot undo the loading or the tags
        // set by TagRegions.
        b->setUndoRedoEnabled(false);
        b->setUndoRedoEnabled(true);
    } else {
        // The view reads comment marks inside a style element as a comment and drops the rules; pages
        // that hide their style sheet from old browsers so would lose it. The head's rules without the
        // marks are given to the view as well.
        QString css = fTree ? QString::fromUtf8(fTree->HeadStyles().c_str()) : QString();
        css.remove(QStringLiteral("<!--"));
        css.remove(QStringLiteral("-->"));
        doc->setDefaultStyleSheet(css);
        // The tree comes first, since it holds the edits that CommitEdits applied when design mode
        // was left.
        b->setHtml(detail::ToQ(fTree ? fTree->Html() : fSource));
        b->setReadOnly(true);
    }
    doc->setModified(false);
    b->verticalScrollBar()->setValue(0);
    // Cleared only at the end, after the last change that could raise textChanged.
    fLoading = false;
}

// The two flags end at different times: fDirty lasts until a save that clears it or a new page,
// fEdited only until CommitEdits has brought the tree up to date.
void TCppWebBrowser::Touch() {
    fDirty = true;
    fEdited = true;
}

void TCppWebBrowser::CommitEdits() {
    QTextBrowser* b = Browser(fWidget);
    // Without an edit the tree is not touched, so a page that was merely opened in design mode
    // keeps its markup as written instead of the simpler form RichToHtml would give it.
    if (!fDesign || !fTree || !fEdited || !b) return;
    detail::html::TRegionTexts texts;
    const std::string body =
        RichToHtml(b->document(), fBaseFormats ? *fBaseFormats : std::vector<QTextCharFormat>(), texts);
    fTree->ApplyDesignBody(body, texts);
    fEdited = false;
}

AnsiString TCppWebBrowser::CurrentHtml() {
    CommitEdits();
    return fTree ? fTree->Html() : fSource;
}

void TCppWebBrowser::SetDesign(bool on) {
    if (!fHasDocument || on == fDesign) return;
    // Edits are committed while fDesign is still true, since CommitEdits does nothing otherwise,
    // and before ShowSource replaces the widget's content.
    if (!on) CommitEdits();
    fDesign = on;
    ShowSource();
}

namespace {
// The printed page in the document's own pixels (96 per inch), and the margin round it.
constexpr double kPrintMarginMm = 15;
QSizeF PrintPaper() {
    const TPrinter* printer = Printer();
    // Printer dots become pixels at 96 per inch: 4960 dots at 600 per inch give 793.6.
    return QSizeF(printer->PageWidth() * 96.0 / printer->Resolution(), printer->PageHeight() * 96.0 / printer->Resolution());
}
// 15 mm are about 56.7 pixels.
double PrintMargin() { return kPrintMarginMm / 25.4 * 96.0; }

// A copy of the shown document laid out on printed pages; pictures are still found through the view.
std::unique_ptr<QTextDocument> PrintLayout(QTextBrowser* b) {
    // The view's document is the clone's parent, and through it pictures are found. The clone must
    // therefore be released before the view goes.
    std::unique_ptr<QTextDocument> doc(b->document()->clone(b->document()));
    const QSizeF paper = PrintPaper();
    const double margin = PrintMargin();
    // Both margins are taken off each side, and at least one pixel is left, as a page without a
    // size could not be divided into pages.
    doc->setPageSize(QSizeF(std::max(1.0, paper.width() - 2 * margin), std::max(1.0, paper.height() - 2 * margin)));
    // The frame's own margin would sit inside the page's margin on every page.
    QTextFrameFormat root = doc->rootFrame()->frameFormat();
    root.setMargin(0);
    doc->rootFrame()->setFrameFormat(root);
    return doc;
}
} // namespace

int TCppWebBrowser::PrintPageCount() {
    QTextBrowser* b = Browser(Widget());
    // No page at all gives 0, while a loaded but empty one still counts as one sheet. Every call
    // lays out a new clone, so the count follows the latest edits and the current printer.
    if (!fHasDocument || !b) return 0;
    return std::max(1, PrintLayout(b)->pageCount());
}

void TCppWebBrowser::PaintPrintPage(TCanvas& canvas, int page, const TRect& area) {
    QTextBrowser* b = Browser(Widget());
    if (!fHasDocument || !b || area.Width() <= 0) return;
    std::unique_ptr<QTextDocument> doc = PrintLayout(b);
    const QSizeF paper = PrintPaper();
    const double margin = PrintMargin();
    // The width of the area alone sets the scale, for both directions, so the page keeps its
    // proportions. PrintPaper and the layout must use the same units for this to hold.
    const double scale = area.Width() / paper.width();
    const QSizeF body = doc->pageSize();
    detail::PaintOnCanvas(canvas, [&](QPainter& p) {
        p.save();
        p.translate(area.Left, area.Top);
        p.scale(scale, scale);
        // Pages lie one below the other in the layout and are counted from 0. For page 2 with a
        // body 1000 high, the content at 2000 is moved up to the top margin.
        p.translate(margin, margin - page * body.height());
        const QRectF shown(0, page * body.height(), body.width(), body.height());
        // The clip keeps the neighbouring pages, drawn by the same call, out of the margins.
        p.setClipRect(shown);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = shown;
        // Text without a colour of its own is printed black, whatever colours the screen uses.
        context.palette.setColor(QPalette::Text, Qt::black);
        doc->documentLayout()->draw(&p, context);
        p.restore();
    });
}

// False means not carried out: no page, an unknown command, or an editing command outside design
// mode. The print commands are passed to OnPrint and answer true even without a handler.
bool TCppWebBrowser::ExecWB(int command) {
    QTextBrowser* b = Browser(Widget());
    if (!fHasDocument || !b) return false;
    const bool editing = fDesign && !b->isReadOnly();
    switch (command) {
    case OLECMDID_PRINT:
    case OLECMDID_PRINTPREVIEW:
    case OLECMDID_PAGESETUP:
        if (OnPrint) OnPrint(this, command);
        return true;
    case OLECMDID_CUT:
        if (!editing) return false;
        b->cut();
        Touch();
        return true;
    case OLECMDID_COPY:
        b->copy();
        return true;
    case OLECMDID_PASTE:
        if (!editing) return false;
        b->paste();
        Touch();
        return true;
    case OLECMDID_UNDO:
        if (!editing) return false;
        b->undo();
        // The tree may already hold the text that was just undone, so the next CommitEdits has to
        // run again.
        fEdited = true;
        return true;
    case OLECMDID_SELECTALL:
        b->selectAll();
        return true;
    case OLECMDID_REFRESH:
        // The page as last saved: a file is read again.
        if (fLocation.compare(0, 7, kFile) == 0 && FileExists(fLocation.substr(7))) {
            // A copy is needed, because the handler below may load another page and LoadDocument
            // assigns fLocation itself.
            const AnsiString location = fLocation;
            fHasDocument = true;
            bool cancel = false;
            if (OnBeforeNavigate) OnBeforeNavigate(this, location, cancel);
            if (!cancel) {
                TMemoryStream m;
                m.LoadFromFile(location.substr(7));
                AnsiString html(size_t(m.Size()), '\0');
                m.SetPosition(0);
                if (!html.empty()) m.Read(html.data(), Int64(html.size()));
                LoadDocument(html, location);
            }
        } else {
            // fSource is set when a page is loaded and not by CommitEdits, so a refresh goes back
            // to the loaded text and builds a new tree from it.
            LoadDocument(fSource, fLocation);
        }
        return true;
    case OLECMDID_DELETE: {
        if (!editing) return false;
        QTextCursor cur = b->textCursor();
        // With nothing selected the character after the cursor is removed, as the Delete key does.
        if (cur.hasSelection()) cur.removeSelectedText();
        else cur.deleteChar();
        b->setTextCursor(cur);
        Touch();
        return true;
    }
    default:
        return false;
    }
}

void TCppWebBrowser::TypeText(const AnsiString& text) {
    QTextBrowser* b = Browser(Widget());
    if (!b || !fDesign) return;
    b->insertPlainText(detail::ToQ(text));
    Touch();
}

void TCppWebBrowser::Find() {
    QTextBrowser* b = Browser(Widget());
    if (!b) return;
    // The bar is made once as a child of the browser, which also deletes it, and is reused
    // afterwards.
    if (!fFindBar) {
        auto* edit = new QLineEdit(b);
        edit->setPlaceholderText(QStringLiteral("Find on this page"));
        edit->setClearButtonEnabled(true);
        QObject::connect(edit, &QLineEdit::returnPressed, detail::SignalContext(b), [this, edit] {
            // The search goes on from the cursor, so pressing Enter again moves to the next match.
            FindText(detail::FromQ(edit->text()));
        });
        fFindBar = edit;
    }
    // The width stays between 120 and 260: a browser 400 wide gives 260, one 200 wide gives 192.
    // It is worked out at each call, as the browser may have changed its size.
    const int w = std::min(260, std::max(120, b->width() - 8));
    fFindBar->setGeometry(b->width() - w - 4, 4, w, fFindBar->sizeHint().height());
    fFindBar->show();
    fFindBar->raise();
    fFindBar->setFocus();
}

bool TCppWebBrowser::FindBarVisible() const {
    return fFindBar && fFindBar->isVisible();
}

bool TCppWebBrowser::FindText(const AnsiString& text) {
    QTextBrowser* b = Browser(Widget());
    if (!b || text.empty()) return false;
    // The first search runs from the cursor to the end; if it fails, a second one starts at the
    // top, so matches before the cursor are found too. When both fail, the cursor is left at the
    // start of the document.
    if (b->find(detail::ToQ(text))) return true;
    QTextCursor cur = b->textCursor();
    cur.movePosition(QTextCursor::Start);
    b->setTextCursor(cur);
    return b->find(detail::ToQ(text));
}

AnsiString TCppWebBrowser::EditText() const {
    QTextBrowser* b = Browser(fWidget);
    if (!b) return AnsiString();
    QString t = b->toPlainText();
    // Pictures and markers appear in the plain text as replacement characters, which are no text
    // of the user.
    t.remove(QChar::ObjectReplacementCharacter);
    return detail::FromQ(t);
}

AnsiString TCppWebBrowser::DocumentText() const {
    // With a widget the answer is the text as shown, edits included. Without one the source is
    // parsed in a temporary document, so the text can be had before the control is ever displayed.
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
            // The address must match exactly as written in the page. A link whose words differ in
            // format consists of several fragments, and only the first of them is measured.
            if (frag.charFormat().anchorHref() != want) continue;
            QTextCursor first(doc), last(doc);
            first.setPosition(frag.position());
            last.setPosition(frag.position() + frag.length());
            const QRect a = b->cursorRect(first);
            const QRect z = b->cursorRect(last);
            // A link that wraps onto a second line: its part on the first line.
            const int right = z.top() == a.top() ? z.left() : b->viewport()->width();
            // QRect's bottom is the last row inside, hence the added one: a cursor at 10 with
            // height 16 has bottom 25 and gives 26. The width is kept at one pixel or more.
            return Rect(a.left(), a.top(), std::max(right, a.left() + 1), a.bottom() + 1);
        }
    }
    return {};
}
