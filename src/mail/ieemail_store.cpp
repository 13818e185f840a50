// Stored e-mail files: the envelope comments and the file names.

#include "mail/ieemail_store.h"

#include "foundation/fn_dates.h"
#include "foundation/fn_files.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "shell/codeprint.h"

// Keeps an e-mail's recipients, subject, list name and attachments inside its own HTML, as encoded
// text between comment markers. Writing runs from the greeting through the four envelope values to
// the save; reading takes the text between the same markers and reverses the encoding. The two
// directions must change together, since stored files hold the encoded form.
const char* const kDearNameS = "<!--DEAR_NAMEs-->";
const char* const kDearNameE = "<!--DEAR_NAMEe-->";
const char* const kMailListS = "<!--MAILLIST[";
const char* const kMailListE = "]MAILLIST-->";
const char* const kEmailToS = "<!--EMAILTO[";
const char* const kEmailToE = "]EMAILTO-->";
const char* const kSubjectS = "<!--SUBJECT[";
const char* const kSubjectE = "]SUBJECT-->";
const char* const kAttachS = "<!--ATTACH[";
const char* const kAttachE = "]ATTACH-->";
const char* const kEmailBlockS = "<!--EMAIL_BLOCK-->";
const char* const kEmailBlockE = "<!--EMAIL_END-->";

AnsiString MakeMailFileName() {
    // Hours and minutes are joined by a dot because a colon is not allowed in a Windows file name.
    // The time stops at the minute, so TimeName is what separates two e-mails begun within the
    // same one.
    return MakeValidFilename(Format("%s~%s%s.htm", {FormatDateTime("yyyy-mm-dd hh.nn", Now()), ThisHost, TimeName()}));
}

AnsiString EmailDisplayName(const AnsiString& recipient) {
    if (recipient.find('"') != AnsiString::npos) return Trim(GetBetween(recipient, '"', '"'));
    // Tested before the parentheses, so "Ann (home) <x>" gives "Ann (home)"; a text that starts
    // with "<" gives an empty name.
    if (const size_t lt = recipient.find('<'); lt != AnsiString::npos) return Trim(recipient.substr(0, lt));
    if (recipient.find('(') != AnsiString::npos) return Trim(GetBetween(recipient, '(', ')'));
    return AnsiString();
}

AnsiString EncodeEnvelopeValue(const AnsiString& value) {
    AnsiString out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // "%" must be escaped too, or a typed "%2D" would come back as "-". It is stored as
        // "%252D" and reads back unchanged.
        if (value[i] == '%') out += "%25";
        else if (value[i] == '-' && i + 1 < value.size() && value[i + 1] == '-') out += "%2D";
        else out += value[i];
    }
    return out;
}

AnsiString DecodeEnvelopeValue(const AnsiString& value) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    AnsiString out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // A "%" without two hex digits after it is copied as it stands, so "50% off" survives.
        // Decoded characters are not scanned again: "%252D" ends as "%2D".
        if (value[i] == '%' && i + 2 < value.size() && hex(value[i + 1]) >= 0 && hex(value[i + 2]) >= 0) {
            out += char(hex(value[i + 1]) * 16 + hex(value[i + 2]));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

namespace {

// A list value: each item encoded and its own ";" written as "%3B", so that the separator is the only
// ";" of the value; the items followed by the separator.
AnsiString EncodeListValue(const TStrings& items, const AnsiString& separator) {
    AnsiString out;
    for (int i = 0; i < items.Count(); ++i) {
        if (items[i].empty()) continue;
        // The ";" is replaced after the encoding; the other way round, the "%" of "%3B" would
        // itself become "%25". With "; " as separator, the items "a;b" and "c" give "a%3Bb; c; ".
        out += StringReplace(EncodeEnvelopeValue(items[i]), ";", "%3B", rfReplaceAll) + separator;
    }
    return out;
}

// The items of a list value, one per line: split at the separator first, then each item decoded (files
// written before the items' own ";" was encoded read the same way).
AnsiString DecodeListValue(const AnsiString& value, const AnsiString& separator) {
    AnsiString out;
    size_t start = 0;
    // The separator after the last item adds no empty line: in "a%3Bb; c; " start moves from 0 to
    // 7 to 10, the length, and the loop ends. Text without a final separator still yields its last
    // item.
    while (start < value.size()) {
        size_t end = value.find(separator, start);
        if (end == AnsiString::npos) end = value.size();
        out += DecodeEnvelopeValue(value.substr(start, end - start)) + "\r\n";
        start = end + separator.size();
    }
    return out;
}

} // namespace

void SetGreetingName(const TMailList& list, AnsiString& html) {
    const AnsiString name = list.Count() > 0 ? EmailDisplayName(list[0]) : AnsiString();
    SetBetween(html, HtmlEscape(name), kDearNameS, kDearNameE);
}

bool WriteEmailEnvelope(const AnsiString& fileName, const TMailList& list, const AnsiString& subject,
                        const AnsiString& attachText, AnsiString& html) {
    TAutoBusy busy;
    // The caller's html is changed in place and stays changed even when the save fails.
    SetGreetingName(list, html);
    SetBetween(html, EncodeEnvelopeValue(list.FileName), kMailListS, kMailListE);
    SetBetween(html, EncodeListValue(list, "; "), kEmailToS, kEmailToE);
    SetBetween(html, EncodeEnvelopeValue(subject), kSubjectS, kSubjectE);
    TStringList paths;
    paths.SetText(StringReplace(attachText, ";  ", "\r\n", rfReplaceAll));
    SetBetween(html, EncodeListValue(paths, ";  "), kAttachS, kAttachE);
    return SaveToFile(fileName, html);
}

TEmailEnvelope ReadEmailEnvelope(const AnsiString& html) {
    auto value = [&](const char* first, const char* second) {
        return DecodeEnvelopeValue(GetBetween(html, first, second));
    };
    TEmailEnvelope e;
    e.ListName = value(kMailListS, kMailListE);
    e.Subject = value(kSubjectS, kSubjectE);
    // The lists are passed on still encoded, because decoding first would turn "%3B" into ";" and
    // could split one item in two.
    e.Recipients = DecodeListValue(GetBetween(html, kEmailToS, kEmailToE), "; ");
    e.Attachments = DecodeListValue(GetBetween(html, kAttachS, kAttachE), ";  ");
    return e;
}

void ClearEmailEnvelope(AnsiString& html) {
    // The greeting is left alone, as it is visible text of the message and not part of the hidden
    // values.
    SetBetween(html, "", kMailListS, kMailListE);
    SetBetween(html, "", kEmailToS, kEmailToE);
    SetBetween(html, "", kSubjectS, kSubjectE);
    SetBetween(html, "", kAttachS, kAttachE);
}
