#pragma once
// The HTML document behind the browser control: a libxml2 tree that keeps what a rich-text view cannot
// hold (comments, the head, elements with their own attributes), serialised back byte for byte where
// nothing was edited. Texts in and out are cp1252; the tree itself holds UTF-8.
//
// For editing, the body is offered as simple rich-text HTML in which every comment and every element the
// rich text cannot keep is one protected marker, an image "tvx-mark:N"; when the edited body comes back,
// each marker still present is replaced by the node it stands for. A protected element that holds text
// (a table, a division with a class ...) is offered as itself, its structure fixed and each of its text
// nodes editable: the text node N of marker K is wrapped in a span titled "tvx-t:K.N", and the
// edited texts come back beside the body.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/types.h"

struct _xmlNode;

namespace detail::html {

constexpr const char* kMarkerScheme = "tvx-mark:";
constexpr const char* kTextNodeId = "tvx-t:";

// The edited texts of the text nodes of protected elements: marker, then text node, then the text
// (UTF-8) as the user left it.
using TRegionTexts = std::map<int, std::map<int, std::string>>;

struct TreeData;

class THtmlTree {
public:
    // Parses the HTML text (cp1252); any text gives a document.
    explicit THtmlTree(const AnsiString& html);
    ~THtmlTree();
    THtmlTree(const THtmlTree&) = delete;
    THtmlTree& operator=(const THtmlTree&) = delete;

    // The whole document as HTML text (cp1252), doctype and comments included.
    AnsiString Html() const;
    // The style sheets of the head (UTF-8), for the rich-text view.
    std::string HeadStyles() const;
    // The addresses of the style sheets the head links to.
    std::vector<std::string> StyleLinks() const;

    struct TMarker {
        bool comment = false;
        bool region = false;   // shown as itself with its texts editable, not drawn as a picture
        std::string outerHtml; // UTF-8, for drawing the marker
    };
    // The body as rich-text HTML (UTF-8) with protected markers; Markers() describes each.
    std::string DesignBody();
    const std::vector<TMarker>& Markers() const { return fMarkers; }
    // Replaces the body's content by the edited body (UTF-8 HTML in which markers are images
    // "tvx-mark:N"); markers the user deleted are gone, the others come back as they were, the text
    // nodes of protected elements with the texts edited (a text node whose text is not given is left
    // empty; one shown unchanged keeps its own blanks and line ends).
    void ApplyDesignBody(const std::string& bodyHtml, const TRegionTexts& texts = {});

private:
    // The text nodes of a copy of region marker index set from the edited texts.
    void SetTexts(::_xmlNode* copy, size_t index, const TRegionTexts& texts);
    std::unique_ptr<TreeData> fData;
    std::vector<TMarker> fMarkers;
};

} // namespace detail::html
