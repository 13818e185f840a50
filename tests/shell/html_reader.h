#pragma once
// Exported HTML pages read back with libxml2's HTML parser: their text, and every file a link or picture
// of a page names, checked on disk relative to the page.

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <string>
#include <vector>

struct THtmlPage {
    bool parsed = false;
    std::string title;
    std::string text;                   // the text of the body
    std::vector<std::string> links;     // href of a, link; src of img and script (as written)
    std::vector<std::string> missing;   // linked files that do not exist beside the page
};

namespace detail_html {

inline std::string Attr(xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    if (!v) return {};
    std::string s(reinterpret_cast<char*>(v));
    xmlFree(v);
    return s;
}

inline void Walk(xmlNode* n, THtmlPage& page, bool inBody) {
    for (; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE) {
            const std::string tag(reinterpret_cast<const char*>(n->name));
            if (tag == "title" && n->children && n->children->content)
                page.title = reinterpret_cast<const char*>(n->children->content);
            for (const char* attr : {"href", "src"}) {
                std::string v = Attr(n, attr);
                if (!v.empty()) page.links.push_back(v);
            }
            Walk(n->children, page, inBody || tag == "body");
        } else if (n->type == XML_TEXT_NODE && inBody && n->content) {
            page.text += reinterpret_cast<const char*>(n->content);
        }
    }
}

} // namespace detail_html

// Parses the page; a link to another page through "javascript:Goto('...')" counts as a link to that
// page. Addresses with a scheme (http:, mailto:) are not checked.
inline THtmlPage ReadHtmlPage(const std::string& path) {
    THtmlPage page;
    htmlDocPtr doc = htmlReadFile(path.c_str(), "windows-1252", HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    if (!doc) return page;
    page.parsed = true;
    detail_html::Walk(xmlDocGetRootElement(doc), page, false);
    xmlFreeDoc(doc);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (std::string link : page.links) {
        const std::string go = "javascript:Goto('";
        if (link.rfind(go, 0) == 0) link = link.substr(go.size(), link.find('\'', go.size()) - go.size());
        else if (link.find(':') != std::string::npos) continue;
        if (!std::filesystem::exists(folder / link)) page.missing.push_back(link);
    }
    return page;
}
