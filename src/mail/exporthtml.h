#pragma once
// The HTML template engine: fills HTML templates from datasets and records. A template is an HTML text
// (cp1252 bytes) in which "[Name]" and "[Name:fmt]" stand for field values, "[+Name]" for column totals,
// "<!--DATA REPEAT-->" ... "<!--UNTIL-->" for the block copied once per record, and a pair of
// "<!--Name-->" markers for a section that disappears when the field is hidden. Values are escaped so
// that what a user typed shows as it is and adds no markup; only the markup the engine makes itself
// (picture tags, "<br>", "&nbsp;", currency entities) goes in raw.
//
// The hooks the fills ask (hidden fields, value lookups, cancel) are process-wide: OnAskVisibleHook of
// the grid seam, Exporthtml::OnAskLookup and Exporthtml::OnAskCancel of the export seam. Set them with a
// TScopedHook for one fill.

#include <array>

#include "platform/rtl/types.h"

class TDataSet;
class TField;

// The e-mail templates of the current e-mail template set.
enum TEmailTemplates { etDefault, etRemindLSN, etRemindTST, etRemindDNB, etWeekLSN, etWelcome };
extern const std::array<const char*, 6> EmailTemplatesNames;

// Fills the repeat block once per record and the totals of a totalling dataset after it. An error while
// filling is shown in an error box and leaves html as it was; the dataset ends on its first record.
void TableToHTML(TDataSet* dataSet, AnsiString& html, TField* nameField = nullptr);
// Fills the placeholders of text with the current record; false when the lookup hook refused it (the
// fields after the refusing one are then left unfilled).
bool RecordToHTML(TDataSet* dataSet, AnsiString& text, TField* nameField = nullptr);
// Fills the "[+Name]" placeholders: minutes and money column totals, the current value of other
// currency fields.
void TotalsToHTML(TDataSet* dataSet, AnsiString& text);
// Every currency symbol in the text in the HTML form the display settings choose: an entity, an
// ISO 4217 code and a blank, or nothing. The text is not escaped otherwise.
AnsiString FormatHtmlMoney(const AnsiString& text);
// The template of the kind from the current e-mail template set; false after the warning box "E-mail
// template file is missing".
bool LoadEmailTemplate(TEmailTemplates kind, AnsiString& text);
// Replaces the user, school and "[/gitime]" placeholders (values escaped).
void FormatTemplate(AnsiString& text);
// Copies the background pictures the style sheet names from picturesFolder into "images" below the
// Output folder and, with insert, puts the style sheet between "<!--CSS_BLOCK-->" and "<!--CSS_END-->"
// of html. False after a warning box when the style sheet cannot be read.
bool MakeCssIndependent(const AnsiString& styleSheet, const AnsiString& picturesFolder, AnsiString& html,
                        bool insert);

// The engine in the shell's export seam, the grid's HTML table export and the lookup of e-mail
// templates; called once by the program's start-up.
void InstallExportHtml();
