#pragma once
// The HTML document behind the browser control: a libxml2 tree that keeps what a rich-text view cannot
// hold (comments, the head, elements with their own attributes), serialised back byte for byte where
// nothing was edited. Texts in and out are cp1252; the tree itself holds UTF-8.
//
// For editing, the body is offered as simple rich-text HTML in which every comment and every element the
// rich text cannot keep is one protected marker, an image "tvx-mark:N"; when the edited body comes back,
// each marker still present is replaced by the node it stands for.

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/types.h"

namespace detail::html {

constexpr const char* kMarkerScheme = "tvx-mark:";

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
        std::string outerHtml; // UTF-8, for drawing the marker
    };
    // The body as rich-text HTML (UTF-8) with protected markers; Markers() describes each.
    std::string DesignBody();
    const std::vector<TMarker>& Markers() const { return fMarkers; }
    // Replaces the body's content by the edited body (UTF-8 HTML in which markers are images
    // "tvx-mark:N"); markers the user deleted are gone, the others come back as they were.
    void ApplyDesignBody(const std::string& bodyHtml);

private:
    std::unique_ptr<TreeData> fData;
    std::vector<TMarker> fMarkers;
};

} // namespace detail::html
