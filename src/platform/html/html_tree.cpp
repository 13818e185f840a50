// The libxml2 tree of the browser's document and its rich-text view of the body.

#include "platform/html/html_tree.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/xmlsave.h>

#include <cstring>
#include <set>

#include "platform/rtl/ansi.h"

namespace detail::html {

// Keeps the libxml2 document types out of the header; THtmlTree owns it and frees both documents.
struct TreeData {
    htmlDocPtr doc = nullptr;
    AnsiString original;  // the text parsed, given back while nothing changed
    bool changed = false;
    // Copies of the protected nodes the rich-text view stands for, kept until the next view is made, so
    // that every save of one view puts them back.
    htmlDocPtr stash = nullptr;
    // Runs in step with fMarkers: entry N belongs to the image tvx-mark:N.
    std::vector<xmlNodePtr> markerNodes;
};

namespace {

constexpr int kParseOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

htmlDocPtr ParseUtf8(const std::string& utf8) {
    // An explicit encoding makes the parser ignore the page's own charset: the text is UTF-8 already.
    return htmlReadMemory(utf8.data(), int(utf8.size()), nullptr, "UTF-8", kParseOptions);
}

bool NameIs(xmlNodePtr n, const char* name) {
    return n && n->type == XML_ELEMENT_NODE && n->name && xmlStrcasecmp(n->name, BAD_CAST name) == 0;
}

// Looks at direct children alone; a null parent gives null, so lookups can be chained.
xmlNodePtr Child(xmlNodePtr parent, const char* name) {
    for (xmlNodePtr c = parent ? parent->children : nullptr; c; c = c->next)
        if (NameIs(c, name)) return c;
    return nullptr;
}

xmlNodePtr Body(htmlDocPtr doc) {
    return Child(xmlDocGetRootElement(doc), "body");
}

// Works byte by byte, which suits UTF-8 because the bytes of its multi-byte characters never equal
// these signs. Quotes are escaped since DesignBody puts attribute values in double quotes.
std::string Escape(const char* s) {
    std::string out;
    for (; s && *s; ++s) {
        switch (*s) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += *s;
        }
    }
    return out;
}

// Elements the rich text holds together with the attributes it keeps; anything else stays protected.
bool Holdable(xmlNodePtr n) {
    static const std::set<std::string> plain = {"b", "strong", "i", "em", "u", "br", "hr", "ul", "ol", "li",
                                                "blockquote"};
    static const std::set<std::string> aligned = {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6"};
    std::string name;
    for (const xmlChar* c = n->name; *c; ++c) name += char(std::tolower(*c));
    std::set<std::string> allowed;
    if (aligned.count(name))
        allowed = {"align"};
    else if (name == "font")
        allowed = {"face", "color", "size"};
    else if (name == "span")
        allowed = {"style"};
    else if (name == "a")
        allowed = {"href", "target"};
    else if (name == "img")
        allowed = {"src", "width", "height"};
    else if (!plain.count(name))
        return false;
    // One attribute outside the list protects the whole element, because the rich text would not
    // keep it: a p with align passes, a p with align and class does not. For the plain elements
    // the list is empty, so any attribute protects them.
    for (xmlAttrPtr a = n->properties; a; a = a->next) {
        std::string an;
        for (const xmlChar* c = a->name; *c; ++c) an += char(std::tolower(*c));
        if (!allowed.count(an)) return false;
    }
    // An image of the page whose own address starts with the marker scheme would be mistaken for a
    // marker by ApplyDesignBody, so it is put behind a real marker. The 9 is the length of the
    // scheme.
    if (name == "img") {
        xmlChar* src = xmlGetProp(n, BAD_CAST "src");
        const bool marker = src && std::strncmp(reinterpret_cast<char*>(src), kMarkerScheme, 9) == 0;
        xmlFree(src);
        if (marker) return false;
    }
    return true;
}

// Elements that make blocks of their own: their markers get a block of their own too.
bool IsBlock(xmlNodePtr n) {
    static const std::set<std::string> blocks = {"address", "blockquote", "center", "dir", "div", "dl", "fieldset",
                                                 "form", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "menu", "noscript",
                                                 "ol", "p", "pre", "table", "ul"};
    if (n->type != XML_ELEMENT_NODE) return false;
    std::string name;
    for (const xmlChar* c = n->name; *c; ++c) name += char(std::tolower(*c));
    return blocks.count(name) > 0;
}

bool IsVoid(xmlNodePtr n) {
    return NameIs(n, "br") || NameIs(n, "hr") || NameIs(n, "img");
}

// Elements whose text is no text of the page (scripts, styles, form fields ...): never offered for
// editing, they stay protected whole.
bool HidesText(xmlNodePtr n) {
    static const std::set<std::string> names = {"script", "style", "title", "textarea", "select", "option",
                                                "noscript", "iframe", "object", "head", "template"};
    std::string name;
    for (const xmlChar* c = n->name; *c; ++c) name += char(std::tolower(*c));
    return names.count(name) > 0;
}

bool IsBlank(const xmlChar* text) {
    for (const xmlChar* c = text; c && *c; ++c)
        if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') return false;
    return true;
}

// The text nodes of an element that the user may edit, in document order.
void EditableTexts(xmlNodePtr parent, std::vector<xmlNodePtr>& out) {
    // The position in the list is the text number in a span's id. DesignBody and SetTexts both
    // number copies of the same node through this walk, so their numbers agree. Blank texts, such
    // as line ends between table rows, take no number.
    for (xmlNodePtr c = parent->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE && !IsBlank(c->content))
            out.push_back(c);
        else if (c->type == XML_ELEMENT_NODE && !HidesText(c))
            EditableTexts(c, out);
    }
}

// A text as the page shows it: blanks and line ends at both ends dropped, runs of them one blank.
std::string Collapsed(const std::string& text) {
    std::string out;
    bool gap = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // A gap counts once some text is out and is written just before the next character, so
            // blanks at either end vanish. A non-breaking space is none of the four characters and
            // is kept.
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out += c;
    }
    return out;
}

std::string OuterHtml(htmlDocPtr doc, xmlNodePtr n) {
    xmlBufferPtr buf = xmlBufferCreate();
    htmlNodeDump(buf, doc, n);
    std::string out(reinterpret_cast<const char*>(xmlBufferContent(buf)), size_t(xmlBufferLength(buf)));
    xmlBufferFree(buf);
    return out;
}

} // namespace

THtmlTree::THtmlTree(const AnsiString& html) : fData(std::make_unique<TreeData>()) {
    fData->original = html;
    fData->doc = ParseUtf8(AnsiToUtf8(html));
    // Without a tree an empty page stands in, so the other methods have a body to work on; Html
    // still gives the original text until an edit is applied.
    if (!fData->doc) fData->doc = ParseUtf8("<html><body></body></html>");
}

// Defined here because TreeData is incomplete in the header. The unique_ptr frees the struct but
// not the documents it points to.
THtmlTree::~THtmlTree() {
    if (fData->doc) xmlFreeDoc(fData->doc);
    if (fData->stash) xmlFreeDoc(fData->stash);
}

AnsiString THtmlTree::Html() const {
    // Serialising a parsed tree can alter the markup, so an unedited page is given back as it
    // came.
    if (!fData->changed) return fData->original;
    // A UTF-8 buffer: the serialiser writes the tree's own bytes, comments untouched.
    xmlOutputBufferPtr out = xmlAllocOutputBuffer(nullptr);
    htmlDocContentDumpFormatOutput(out, fData->doc, nullptr, 0);
    xmlOutputBufferFlush(out);
    // The flush above completes the buffer, and the bytes are copied before the close frees it.
    std::string utf8(reinterpret_cast<const char*>(xmlOutputBufferGetContent(out)), xmlOutputBufferGetSize(out));
    xmlOutputBufferClose(out);
    return Utf8ToAnsi(utf8);
}

std::string THtmlTree::HeadStyles() const {
    std::string css;
    xmlNodePtr head = Child(xmlDocGetRootElement(fData->doc), "head");
    for (xmlNodePtr c = head ? head->children : nullptr; c; c = c->next) {
        if (!NameIs(c, "style")) continue;
        xmlChar* text = xmlNodeGetContent(c);
        if (text) css += reinterpret_cast<char*>(text);
        xmlFree(text);
        css += "\n";
    }
    return css;
}

std::vector<std::string> THtmlTree::StyleLinks() const {
    std::vector<std::string> links;
    xmlNodePtr head = Child(xmlDocGetRootElement(fData->doc), "head");
    for (xmlNodePtr c = head ? head->children : nullptr; c; c = c->next) {
        if (!NameIs(c, "link")) continue;
        xmlChar* rel = xmlGetProp(c, BAD_CAST "rel");
        xmlChar* href = xmlGetProp(c, BAD_CAST "href");
        // The rel value must be the one word stylesheet, in upper or lower case; a list such as
        // "alternate stylesheet" is passed over. The address is given as written in the page.
        if (rel && href && xmlStrcasecmp(rel, BAD_CAST "stylesheet") == 0)
            links.emplace_back(reinterpret_cast<const char*>(href));
        xmlFree(rel);
        xmlFree(href);
    }
    return links;
}

// Writes each node in one of three ways: texts and holdable elements as themselves, protected
// elements with text as a region, the rest as a marker image. Numbers start at 0 again on every
// call, so ApplyDesignBody must get a body made from the latest view.
std::string THtmlTree::DesignBody() {
    fMarkers.clear();
    fData->markerNodes.clear();
    if (fData->stash) xmlFreeDoc(fData->stash);
    fData->stash = htmlNewDocNoDtD(nullptr, nullptr);
    std::string out;
    // The number is the marker count before the push, and both lists grow together. A comment
    // first in the body gives the image tvx-mark:0; a table without text after it gives tvx-mark:1
    // inside a div.
    auto marker = [&](xmlNodePtr n) {
        const bool block = IsBlock(n);
        out += block ? "<div><img src=\"" : "<img src=\"";
        out += kMarkerScheme;
        out += std::to_string(fMarkers.size()) + (block ? "\"></div>" : "\">");
        fMarkers.push_back({n->type == XML_COMMENT_NODE, false, OuterHtml(fData->doc, n)});
        fData->markerNodes.push_back(xmlDocCopyNode(n, fData->stash, 1));
    };
    // A protected element with text is shown as itself, each text node in a span carrying its id.
    auto region = [&](xmlNodePtr n) {
        if (n->type != XML_ELEMENT_NODE || HidesText(n)) return false;
        std::vector<xmlNodePtr> texts;
        EditableTexts(n, texts);
        // Without editable text there is nothing to offer, and the walk falls back to a marker.
        if (texts.empty()) return false;
        const size_t k = fMarkers.size();
        fMarkers.push_back({false, true, OuterHtml(fData->doc, n)});
        fData->markerNodes.push_back(xmlDocCopyNode(n, fData->stash, 1));
        // The copy stored above stays clean for saving, while this one receives the spans. The
        // texts are gathered again because the first list points into the page's own tree.
        xmlNodePtr shown = xmlDocCopyNode(n, fData->stash, 1);
        texts.clear();
        EditableTexts(shown, texts);
        for (size_t i = 0; i < texts.size(); ++i) {
            xmlNodePtr span = xmlNewDocNode(fData->stash, nullptr, BAD_CAST "span", nullptr);
            const std::string id = kTextNodeId + std::to_string(k) + "." + std::to_string(i);
            xmlSetProp(span, BAD_CAST "title", BAD_CAST id.c_str());
            // The span takes the text's place before the text moves into it; the other way round
            // the text would already have left its place, and the span could not land there.
            xmlReplaceNode(texts[i], span);
            xmlAddChild(span, texts[i]);
        }
        out += OuterHtml(fData->stash, shown);
        xmlFreeNode(shown);
        return true;
    };
    auto walk = [&](auto&& self, xmlNodePtr parent) -> void {
        for (xmlNodePtr n = parent->children; n; n = n->next) {
            if (n->type == XML_TEXT_NODE) {
                out += Escape(reinterpret_cast<const char*>(n->content));
            } else if (n->type == XML_ELEMENT_NODE && Holdable(n)) {
                out += "<" + std::string(reinterpret_cast<const char*>(n->name));
                for (xmlAttrPtr a = n->properties; a; a = a->next) {
                    xmlChar* v = xmlNodeListGetString(fData->doc, a->children, 1);
                    out += " " + std::string(reinterpret_cast<const char*>(a->name)) + "=\"" +
                           Escape(reinterpret_cast<const char*>(v)) + "\"";
                    xmlFree(v);
                }
                out += ">";
                if (IsVoid(n)) continue;
                self(self, n);
                out += "</" + std::string(reinterpret_cast<const char*>(n->name)) + ">";
            } else if (!region(n)) {
                marker(n);
            }
        }
    };
    if (xmlNodePtr body = Body(fData->doc)) walk(walk, body);
    return out;
}

// Parses the edited body as a fragment, puts the protected nodes back into it, empties the page's
// body and copies the fragment in. The body element itself stays, with its attributes. If the page
// has no body or the parse gives no document, nothing changes.
void THtmlTree::ApplyDesignBody(const std::string& bodyHtml, const TRegionTexts& texts) {
    xmlNodePtr body = Body(fData->doc);
    if (!body) return;
    htmlDocPtr frag = ParseUtf8("<html><body>" + bodyHtml + "</body></html>");
    if (!frag) return;
    xmlNodePtr fragBody = Body(frag);
    // Markers back to the nodes they stand for, copied before the old body goes.
    auto restore = [&](auto&& self, xmlNodePtr parent) -> void {
        for (xmlNodePtr n = parent->children; n;) {
            // Read first, as n may be freed below. The restored copy goes in before n, so the loop
            // does not enter it and images inside it are left alone.
            xmlNodePtr next = n->next;
            if (NameIs(n, "img")) {
                xmlChar* src = xmlGetProp(n, BAD_CAST "src");
                const char* s = reinterpret_cast<const char*>(src);
                if (s && std::strncmp(s, kMarkerScheme, 9) == 0) {
                    // A number past the stored nodes restores nothing and its image is just
                    // removed; a negative one turns into a huge size_t and fails the same check.
                    const size_t index = size_t(std::atoi(s + 9));
                    if (index < fData->markerNodes.size()) {
                        // The stored node is copied and not moved, so a marker that occurs twice
                        // in the edited body comes back twice.
                        xmlNodePtr copy = xmlDocCopyNode(fData->markerNodes[index], frag, 1);
                        if (copy && index < fMarkers.size() && fMarkers[index].region) SetTexts(copy, index, texts);
                        if (copy) xmlAddPrevSibling(n, copy);
                    }
                    xmlUnlinkNode(n);
                    xmlFreeNode(n);
                }
                xmlFree(src);
            } else if (n->type == XML_ELEMENT_NODE) {
                self(self, n);
            }
            n = next;
        }
    };
    if (fragBody) restore(restore, fragBody);
    while (xmlNodePtr c = body->children) {
        xmlUnlinkNode(c);
        xmlFreeNode(c);
    }
    // Copied into the page's document because the fragment is freed next with all its nodes.
    for (xmlNodePtr n = fragBody ? fragBody->children : nullptr; n; n = n->next)
        if (xmlNodePtr copy = xmlDocCopyNode(n, fData->doc, 1)) xmlAddChild(body, copy);
    xmlFreeDoc(frag);
    // From here on Html serialises the tree, even when the edited body equals the old one.
    fData->changed = true;
}

void THtmlTree::SetTexts(xmlNodePtr copy, size_t index, const TRegionTexts& texts) {
    std::vector<xmlNodePtr> nodes;
    EditableTexts(copy, nodes);
    const auto edited = texts.find(int(index));
    for (size_t i = 0; i < nodes.size(); ++i) {
        // The nodes listed are never blank, so an empty default cannot pass as unchanged below,
        // and the node is emptied. A node holding a line end, Total and two blanks is left as it
        // is when plain Total comes back.
        std::string text;
        if (edited != texts.end())
            if (auto t = edited->second.find(int(i)); t != edited->second.end()) text = t->second;
        // Shown as it was: the node keeps its own blanks and line ends.
        if (Collapsed(text) == Collapsed(reinterpret_cast<const char*>(nodes[i]->content))) continue;
        // A text node's content is taken as it stands (no entities are read from it).
        xmlNodeSetContent(nodes[i], BAD_CAST text.c_str());
    }
}

} // namespace detail::html
