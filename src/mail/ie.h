#pragma once
// Helpers over the browser control's document: reading and changing it, filling it, opening its links in
// a new window, and turning references to image files into "cid:" references of an e-mail.

#include "platform/dataset/variant.h"
#include "platform/rtl/types.h"

class TCppWebBrowser;
class TMemoryStream;
class TStr2List;

// The document's state for a command; empty without a document.
Variant GetHtmlProperty(TCppWebBrowser* browser, const AnsiString& command);
// Runs the command on the document; nothing without a document.
void SetHtmlProperty(TCppWebBrowser* browser, const AnsiString& command, const Variant& value, bool showUI = false);
// The whole HTML text of the document; empty without a document.
AnsiString GetHtmlData(TCppWebBrowser* browser);
// GetHtmlData with link targets inserted: the text the editor and the composer store.
AnsiString GetHtmlDataFmt(TCppWebBrowser* browser);
// Every anchor tag ("<a" upper-cased to "<A"; "TARGET" lowered anywhere) without a target of its own
// gets target="_blank" before its closing bracket.
AnsiString InsertTargetToHref(const AnsiString& html);
// Rewrites the values of attr (after equals and quote1, up to quote2) that start with prefix (case
// ignored) into "cid:" + the file's name without extension + "@" + this computer's name, and adds each
// (folder + file name, identifier) pair once to images. Two different files never share an identifier:
// a later one whose identifier is taken gets a counter before the "@". A file name that leaves the
// folder ("..", a leading slash or backslash, a drive) is left as written.
void FixCid(AnsiString& html, const AnsiString& folder, TStr2List& images, const AnsiString& prefix,
            const AnsiString& attr, const AnsiString& equals, const AnsiString& quote1, const AnsiString& quote2);
// Loads the HTML text (lines ended CR LF) into the browser; "Cannot load document" when it cannot.
void ShowHtml(TCppWebBrowser* browser, const AnsiString& html);
void ShowHtml(TCppWebBrowser* browser, TMemoryStream& stream);
