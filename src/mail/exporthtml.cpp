/*
 * Turns HTML templates into finished pages by replacing placeholders with dataset values.
 * TableToHTML splits a template into head, repeat block and tail, fills a fresh copy of the block
 * for each record through FillRecord and, for a totalling dataset, completes the tail through
 * FillTotals; RecordToHTML and TotalsToHTML run the same two fills on a single text. FillRecord
 * passes over hidden fields and takes the other values from FieldValue, which works by field type
 * and may write picture files below the Output folder. Typed text is escaped before line breaks
 * and entities go in, and that order must be kept.
 */
#include "mail/exporthtml.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "data/dat_fields.h"
#include "data/dat_sum.h"
#include "face/data_grid_seam.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_files.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_money.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "foundation/glob.h"
#include "platform/dataset/db.h"
#include "platform/rtl/colors.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"
#include "shell/export_seam.h"
#include "shell/prnexpo.h"

// Indexed by TEmailTemplates in LoadEmailTemplate, so the order must match the enum: etWeekLSN is
// 4 and gives Weekly-Table.htm.
const std::array<const char*, 6> EmailTemplatesNames = {
    "Default.htm",          "Booking-Reminder-Lesson.htm", "Booking-Reminder-Test.htm",
    "Booking-Reminder-DNB.htm", "Weekly-Table.htm",        "Instructor-Welcome.htm"};

namespace {

// TableToHTML drops both marks from its result, so a filled page has no block left to fill a
// second time.
const AnsiString RepeatMark = "<!--DATA REPEAT-->", UntilMark = "<!--UNTIL-->";
const AnsiString CssBlock = "<!--CSS_BLOCK-->", CssEnd = "<!--CSS_END-->";
const AnsiString Blank = "&nbsp;";
// 1 January of year 1 less one day: the date an empty date field holds.
constexpr double NullDate = -693594;

// The hook answers "visible", hence the negation. With no hook set every field counts as visible.
bool IsHidden(TField* field) { return OnAskVisibleHook && !OnAskVisibleHook(field); }

// Empties the section between the first two "<!--Name-->" markers of the field; both markers stay.
void HideSection(AnsiString& text, const AnsiString& fieldName) {
    // "<!--Phone-->Tel [Phone]<!--Phone-->" becomes "<!--Phone--><!--Phone-->". A second call then
    // erases nothing, and a marker without its partner leaves the text as it was.
    const AnsiString marker = "<!--" + fieldName + "-->";
    const size_t first = text.find(marker);
    if (first == AnsiString::npos) return;
    const size_t from = first + marker.size();
    const size_t next = text.find(marker, from);
    if (next != AnsiString::npos) text.erase(from, next - from);
}

// Only the first occurrence is replaced; a placeholder that is absent changes nothing.
void ReplaceFirst(AnsiString& text, const AnsiString& placeholder, const AnsiString& value) {
    const size_t at = text.find(placeholder);
    if (at != AnsiString::npos) text.replace(at, placeholder.size(), value);
}

// A typed value for the page: markup characters escaped, line breaks as "<br>", the currency symbol in
// its HTML form.
AnsiString PageText(const AnsiString& value) {
    // Escaping comes first: done last, it would turn the "<br>" and the currency entities into
    // visible text. "A<B" and "C" on two lines give "A&lt;B<br>C".
    return FormatHtmlMoney(StringReplace(HtmlEscape(value), "\r\n", "<br>", rfReplaceAll));
}

// The path is relative, so the page must lie in a folder beside "images_data". The width comes
// from the placeholder's format: "[Photo:120]" gives width="120".
AnsiString PictureTag(const AnsiString& fileName, const AnsiString& width) {
    const AnsiString name = HtmlEscape(fileName);
    if (width.empty()) return Format("<img src=\"../images_data/%s\" alt=\"\" border=\"0\">", {name});
    return Format("<img src=\"../images_data/%s\" alt=\"\" border=\"0\" width=\"%s\">", {name, HtmlEscape(width)});
}

// The picture of a picture field saved in "images_data" below the Output folder; raises when it cannot be
// written.
AnsiString SavePicture(TBlobField* field, TField* nameField, const AnsiString& width) {
    if (field->IsNull()) return Blank;
    const AnsiString folder = OutputTo("images_data");
    ForceDirectory(folder);
    const AnsiString name = (nameField ? MakeValidFilename(nameField->DisplayText()) : TimeName()) + ".bmp";
    // The exception ends the fill. TableToHTML catches it and shows the message; RecordToHTML lets
    // it through to its caller.
    if (!SaveToFile(folder + name, field->BlobData()))
        throw Exception(Format("Cannot save the picture %s: %s", {folder + name, LastJixError}));
    return PictureTag(name, width);
}

// The image file an image field names, copied into "images_data" below the Output folder. A copy that
// fails is passed over: the tag then names a missing file.
AnsiString CopyImage(TImageField* field, const AnsiString& width) {
    const AnsiString source = field->GetFileName();
    if (source.empty()) return Blank;
    const AnsiString folder = OutputTo("images_data");
    ForceDirectory(folder);
    const AnsiString name = ExtractFile(source);
    CopyFile(source, folder + name, false);
    return PictureTag(name, width);
}

AnsiString ColorText(TColorField* field) {
    // ColorToRGB resolves system colours first. A TColor keeps red in its lowest byte while HTML
    // writes red first, so 0x00FF8000 becomes "#0080ff".
    const TColor rgb = ColorToRGB(field->RAsColor());
    return Format("#%.2x%.2x%.2x", {int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)});
}

// The value of one field for the placeholder; false when the lookup hook refused the record.
bool FieldValue(TField* field, const AnsiString& fmt, TField* nameField, AnsiString& value) {
    // The type tests run in order and the first match decides. The format is a date format for
    // date fields and a picture width for picture and image fields; the other types ignore it.
    if (dynamic_cast<TCurrencyField*>(field)) {
        value = FormatHtmlMoney(HtmlEscape(field->DisplayText()));
    } else if (dynamic_cast<TDateField*>(field)) {
        // Null, 0 and NullDate all count as "no date" and give an empty value, which FillRecord
        // turns into a blank.
        const double date = field->IsNull() ? 0 : double(field->AsDateTime());
        if (date == 0 || date == NullDate)
            value.clear();
        else
            value = HtmlEscape(FormatDateTime(fmt.empty() ? FetchDateFormat(dfSmall) : fmt, date));
    } else if (dynamic_cast<TMemoField*>(field)) {
        value = PageText(field->AsString());
    } else if (auto* color = dynamic_cast<TColorField*>(field)) {
        value = ColorText(color);
    } else if (auto* picture = dynamic_cast<TGraphicField*>(field)) {
        value = SavePicture(picture, nameField, fmt);
    } else if (auto* image = dynamic_cast<TImageField*>(field)) {
        value = CopyImage(image, fmt);
    } else if (field->FieldName() == "WkPoCo") {
        // The blank after each comma gives the browser a place to break a long list: "A,B" becomes
        // "A, B".
        value = HtmlEscape(StringReplace(field->DisplayText(), ",", ", ", rfReplaceAll));
    } else {
        value = field->DisplayText();
        // The hook may change the value or refuse the record. Escaping follows it, so the hook
        // must supply plain text; markup from it would show as typed characters.
        if (Exporthtml::OnAskLookup && !Exporthtml::OnAskLookup(field, value)) return false;
        value = PageText(value);
    }
    return true;
}

// The fill of one record; hidden, when given, holds each field's hidden answer for the whole table.
bool FillRecord(TDataSet* dataSet, AnsiString& text, TField* nameField, const std::vector<bool>* hidden) {
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields(i);
        const AnsiString& name = field->FieldName();
        const AnsiString open = "[" + name + ":";
        AnsiString fmt;
        // The format is read from the first "[Name:" in the text. For "[Date:dd/mm/yyyy]" it is
        // "dd/mm/yyyy", and the placeholder is then put together again in exactly that form so
        // that the search finds it. When a format is found, a plain "[Date]" in the same text is
        // not filled.
        if (const size_t at = text.find(open); at != AnsiString::npos) {
            const size_t close = text.find(']', at + open.size());
            if (close != AnsiString::npos) fmt = text.substr(at + open.size(), close - at - open.size());
        }
        const AnsiString placeholder = fmt.empty() ? "[" + name + "]" : open + fmt + "]";
        // The answers are indexed by field position, so the vector needs one entry for each field
        // of the dataset. A hidden field's placeholder is never filled, so it has to stand inside
        // the marker pair to disappear with the section.
        if (hidden ? (*hidden)[i] : IsHidden(field)) {
            HideSection(text, name);
            continue;
        }
        // A field without a placeholder writes nothing; an ordinary field still asks the lookup, which
        // may leave the record out.
        const bool placed = text.find(placeholder) != AnsiString::npos;
        // True for the fields that reach the lookup in the last branch of FieldValue. A type given
        // its own branch there must be excluded here as well, or it is evaluated without having a
        // placeholder.
        const bool ordinary = !dynamic_cast<TCurrencyField*>(field) && !dynamic_cast<TDateField*>(field) &&
                              !dynamic_cast<TBlobField*>(field) && !dynamic_cast<TColorField*>(field) &&
                              !dynamic_cast<TImageField*>(field) && name != "WkPoCo";
        // Skipping here also keeps a picture that the template does not show from being written to
        // disk.
        if (!placed && !(ordinary && Exporthtml::OnAskLookup)) continue;
        AnsiString value;
        if (!FieldValue(field, fmt, nameField, value)) return false;
        // The blank keeps a table cell from ending up without content.
        if (value.empty()) value = Blank;
        ReplaceFirst(text, placeholder, value);
    }
    return true;
}

void FillTotals(TDataSet* dataSet, AnsiString& text, const std::vector<bool>* hidden) {
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields(i);
        if (hidden ? (*hidden)[i] : IsHidden(field)) {
            HideSection(text, field->FieldName());
            continue;
        }
        // Totals take no format: only the exact "[+Name]" is looked for, and the sum is read only
        // when it is there.
        const AnsiString placeholder = "[+" + field->FieldName() + "]";
        if (text.find(placeholder) == AnsiString::npos) continue;
        AnsiString value;
        if (auto* minutes = dynamic_cast<TSumHMTimeField*>(field)) {
            const int total = minutes->Sum();
            // The sign is split off first because the division would lose it for totals under an
            // hour. With ":" as separator, -95 gives "-01:35" and -35 gives "-00:35".
            const int whole = std::abs(total);
            value = Format("%s%.02d%s%.02d", {AnsiString(total < 0 ? "-" : ""), whole / 60,
                                              AnsiString(1, FormatSettings().TimeSeparator), whole % 60});
        } else if (auto* money = dynamic_cast<TSumMoneyField*>(field)) {
            value = FormatHtmlMoney(HtmlEscape(ValToMoney(money->Sum())));
        } else if (dynamic_cast<TCurrencyField*>(field)) {
            value = FormatHtmlMoney(HtmlEscape(field->DisplayText()));
        }
        // A field that is neither a sum nor a currency field has no total, so its placeholder
        // becomes a blank.
        if (value.empty()) value = Blank;
        ReplaceFirst(text, placeholder, value);
    }
}

// The ISO 4217 code of the currency symbol the program's format settings use (they start from the
// British ones); the generic currency sign when the symbol is none of the known ones.
AnsiString LocaleCurrencyCode() {
    // The symbols are compared as single cp1252 bytes.
    const AnsiString& sym = FormatSettings().CurrencyString;
    if (sym == "\xA3") return "GBP";
    if (sym == "\x80") return "EUR";
    if (sym == "$") return "USD";
    if (sym == "\xA5") return "JPY";
    return "\xA4";
}

} // namespace

AnsiString FormatHtmlMoney(const AnsiString& text) {
    const AnsiString sym = FormatSettings().CurrencyString;
    // An empty symbol cannot be searched for, so the text goes back unchanged.
    if (sym.empty()) return text;
    // With the pound sign as symbol, "£12.50" becomes "GBP 12.50" for cexISO_4217 with csPound,
    // "12.50" for cexNone and "&pound;12.50" otherwise. Text that needs escaping must be escaped
    // before this call, or the "&" of the entity would be escaped too.
    switch (Global.CurrExport) {
    case cexISO_4217: {
        AnsiString code;
        // The setting chooses only the code that is written. The symbol searched for stays the one
        // from the format settings, and the amount is not converted.
        switch (Global.CurrSym) {
        case csDollar: code = "USD"; break;
        case csEuro: code = "EUR"; break;
        case csPound: code = "GBP"; break;
        case csYen: code = "JPY"; break;
        case csGeneric: code = "XXX"; break;
        default: code = LocaleCurrencyCode(); break;
        }
        return StringReplace(text, sym, code + " ", rfReplaceAll);
    }
    case cexNone: return StringReplace(text, sym, "", rfReplaceAll);
    default:
        if (sym == "\xA3") return StringReplace(text, sym, "&pound;", rfReplaceAll);
        if (sym == "\x80") return StringReplace(text, sym, "&euro;", rfReplaceAll);
        if (sym == "\xA5") return StringReplace(text, sym, "&yen;", rfReplaceAll);
        if (sym == "\xA4") return StringReplace(text, sym, "&curren;", rfReplaceAll);
        // Other symbols, such as "$", need no entity and stay as they are.
        return text;
    }
}

bool RecordToHTML(TDataSet* dataSet, AnsiString& text, TField* nameField) {
    // Without stored answers, the visibility hook is asked about each field on every call.
    return FillRecord(dataSet, text, nameField, nullptr);
}

void TotalsToHTML(TDataSet* dataSet, AnsiString& text) { FillTotals(dataSet, text, nullptr); }

void TableToHTML(TDataSet* dataSet, AnsiString& html, TField* nameField) {
    // "A<!--DATA REPEAT-->B<!--UNTIL-->C" with two records gives "A", a line break, then "BBC".
    // Without the first mark the whole template is head, and neither rows nor totals appear in it.
    const size_t repeat = html.find(RepeatMark);
    AnsiString head = repeat == AnsiString::npos ? html : html.substr(0, repeat), block, tail;
    head += "\r\n";
    if (repeat != AnsiString::npos) {
        const size_t from = repeat + RepeatMark.size();
        const size_t until = html.find(UntilMark, from);
        if (until != AnsiString::npos) {
            block = html.substr(from, until - from);
            tail = html.substr(until + UntilMark.size());
        }
    }
    bool disabled = false;
    try {
        // Each field's hidden answer is asked once for the whole table.
        std::vector<bool> hidden(dataSet->FieldCount());
        for (int i = 0; i < dataSet->FieldCount(); ++i) {
            hidden[i] = IsHidden(dataSet->Fields(i));
            // The head never passes through FillRecord, so its hidden sections are emptied here.
            if (hidden[i]) HideSection(head, dataSet->Fields(i)->FieldName());
        }
        dataSet->DisableControls();
        // Tells the handler below that DisableControls must be matched by EnableControls.
        disabled = true;
        dataSet->First();
        while (!dataSet->Eof()) {
            // Cancelling ends only the loop: the rows made so far stay, and the totals and the
            // tail still follow.
            if (Exporthtml::OnAskCancel && !Exporthtml::OnAskCancel()) break;
            // Filling uses up the placeholders, so each record starts from a fresh copy of the
            // block. The copy of a refused record is thrown away.
            AnsiString row = block;
            if (FillRecord(dataSet, row, nameField, &hidden)) head += row;
            dataSet->Next();
        }
        if (dynamic_cast<TSumDataSet*>(dataSet)) FillTotals(dataSet, tail, &hidden);
        dataSet->First();
        // Cleared before the call, so that an error raised by EnableControls does not make the
        // handler enable the controls a second time.
        disabled = false;
        dataSet->EnableControls();
    } catch (const std::exception& e) {
        if (disabled) {
            // First may fail again for the same reason as the fill. Its error is swallowed so that
            // EnableControls still runs and the controls do not stay frozen.
            try {
                dataSet->First();
            } catch (...) {
            }
            dataSet->EnableControls();
        }
        ErrorMsg(dynamic_cast<const Exception*>(&e) ? static_cast<const Exception&>(e).Message()
                                                    : AnsiString(e.what()));
        return;
    }
    // Assigned only after everything has succeeded, which is why an error leaves the caller's text
    // whole.
    html = head + tail;
}

bool LoadEmailTemplate(TEmailTemplates kind, AnsiString& text) {
    // The range is tested before the array is indexed. A kind outside the range and a file that
    // cannot be loaded end in the same warning.
    if (kind < etDefault || kind > etWelcome || !LoadFromFileExIfExists(PathTemplEmail() + EmailTemplatesNames[kind], text)) {
        Warning("E-mail template file is missing");
        return false;
    }
    return true;
}

void FormatTemplate(AnsiString& text) {
    TCompanyInfo company;
    CompanyAddress(true, company);
    // The slash in these keys sets them apart from the "[Name]" placeholders of dataset fields.
    const std::pair<const char*, AnsiString> values[] = {
        {"[/UserName1]", Installation.UserName1},   {"[/UserName2]", Installation.UserName2},
        {"[/UserID]", IntToStr(Installation.OvuID)}, {"[/UserAccount]", Installation.UserAccount},
        {"[/CompanyName]", Installation.SchoolName}, {"[/CompanyAddress]", company.Address},
        {"[/CompanyPhone]", company.Phone},          {"[/CompanyEmail]", company.Email},
        {"[/CompanyWebsite]", company.Web}};
    for (const auto& [key, value] : values)
        if (text.find(key) != AnsiString::npos) text = StringReplace(text, key, HtmlEscape(value), rfReplaceAll);
    // The date is asked for only when the template uses it.
    if (text.find("[/gitime]") != AnsiString::npos)
        text = StringReplace(text, "[/gitime]", Prnexpo::InternetDateNow(), rfReplaceAll);
}

bool MakeCssIndependent(const AnsiString& styleSheet, const AnsiString& picturesFolder, AnsiString& html,
                        bool insert) {
    AnsiString css;
    if (!LoadFromFileExIfExists(styleSheet, css)) {
        Warning(LastJixError);
        return false;
    }
    // The HTML comment around the rules hides them from readers that do not know the style
    // element.
    const AnsiString style =
        "\r\n<style type=\"text/css\">\r\n<!--\r\n" + css + "\r\n-->\r\n</style>";
    // Every picture the sheet takes from "../": in a "background-image:" rule or in the shorthand
    // "background:" rule with its colour and repeat, which the e-mail sheets use.
    const AnsiString rule = "url('../", ruleEnd = "')";
    bool folderMade = false;
    // Only the exact form with single quotes and "../" is found. For url('../images/bg.gif') the
    // path is "images/bg.gif" and the name "bg.gif", which is copied from picturesFolder into
    // "images". The rule itself is not rewritten.
    for (size_t at = style.find(rule); at != AnsiString::npos; at = style.find(rule, at + rule.size())) {
        const size_t from = at + rule.size();
        const size_t end = style.find(ruleEnd, from);
        // With no closing mark after this point there can be none for a later rule either, so the
        // search ends.
        if (end == AnsiString::npos) break;
        const AnsiString path = style.substr(from, end - from);
        const size_t sep = path.find_last_of("\\/:");
        const AnsiString name = sep == AnsiString::npos ? path : path.substr(sep + 1);
        if (name.empty()) continue;
        const AnsiString images = OutputTo("images");
        // The folder is made for the first picture only, so a sheet without pictures leaves no
        // empty folder. If making it fails, the next picture tries again.
        if (!folderMade) folderMade = ForceDirectory(images);
        // The result is not looked at: a picture that cannot be copied does not make the function
        // return false.
        CopyFile(AddSlash(picturesFolder) + name, images + name, false);
    }
    // Without insert, or without the opening mark in the page, html stays unchanged and the result
    // is still true.
    if (insert && html.find(CssBlock) != AnsiString::npos) SetBetween(html, style, CssBlock, CssEnd);
    return true;
}
