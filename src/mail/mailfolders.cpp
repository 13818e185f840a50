// The Outgoing Mail Manager.

#include "mail/mailfolders.h"

#include <algorithm>

#include "foundation/fn_dates.h"
#include "foundation/fn_files.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "mail/exporthtml.h"
#include "mail/ieemail.h"
#include "mail/ieemail_store.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/stdctrls.h"
#include "face/fcctrl_labels.h"
#include "shell/codeprint.h"
#include "shell/dlg_parts.h"

// Shows stored e-mails, the htm files of the drafts or the sent folder, in a sortable grid with a
// text preview. ShowFolder collects the file names into fItems, and Data reads each file once and
// keeps its recipients, subject and preview. Sorting reorders fItems itself, so item i is always
// grid row i + 1, below the header. Opening or composing a mail scans the folder again, while
// deleting updates the list in place. Two free functions turn a mail's HTML into plain preview
// text and its file name into a date.
AnsiString ExtractPreviewText(const AnsiString& html) {
    AnsiString block = GetBetween(html, kEmailBlockS, kEmailBlockE);
    // Paragraph tags become line breaks before the walk below drops the tags. The replacement is
    // case-sensitive, so both spellings are handled.
    block = StringReplace(block, "<p>", "\n", rfReplaceAll);
    block = StringReplace(block, "<P>", "\n", rfReplaceAll);
    block = StringReplace(block, "\t", " ", rfReplaceAll);
    // The recipients and the subject lie inside the block and have grid columns of their own, so
    // they are emptied here to keep them out of the preview.
    SetBetween(block, "", kEmailToS, kEmailToE);
    SetBetween(block, "", kSubjectS, kSubjectE);
    // The walk starts as if after a tag, so the text of a first plain paragraph shows too.
    block.insert(block.begin(), '>');
    AnsiString text;
    // Each '>' starts a run of text that lasts until the next '<' or the end. For "Hi <b>Bob</b>"
    // the runs are "Hi", "Bob" and an empty one, joined with blanks.
    for (size_t i = 0; i < block.size(); ++i) {
        if (block[i] != '>') continue;
        size_t end = block.find('<', i + 1);
        if (end == AnsiString::npos) end = block.size();
        text += Trim(block.substr(i + 1, end - i - 1), ' ') + " ";
    }
    // Splitting into lines allows each one to be trimmed and the empty ones dropped, which removes
    // the gaps left by consecutive tags. The result has no line break at its end.
    TStringList lines;
    lines.SetText(StringReplace(text, "\r", "", rfReplaceAll));
    AnsiString out;
    for (int i = 0; i < lines.Count(); ++i) {
        const AnsiString line = Trim(lines[i]);
        if (line.empty()) continue;
        if (!out.empty()) out += "\r\n";
        out += line;
    }
    return out;
}

// Reads names such as "2004-03-15 14.30~1.htm". The separators are found at 4, 7, 10 and 16, which
// gives year 2004, month 03, day 15 and time "14.30". Each search starts after the previous hit,
// and one missing separator makes all later ones npos, so testing the last is enough.
AnsiString MailFileDateText(const AnsiString& fileName) {
    const size_t d1 = fileName.find('-');
    const size_t d2 = d1 == AnsiString::npos ? AnsiString::npos : fileName.find('-', d1 + 1);
    const size_t blank = d2 == AnsiString::npos ? AnsiString::npos : fileName.find(' ', d2 + 1);
    const size_t tilde = blank == AnsiString::npos ? AnsiString::npos : fileName.find('~', blank + 1);
    if (tilde == AnsiString::npos) return "Date Error";
    const int year = StrToIntDef(fileName.substr(0, d1), 0);
    const int month = StrToIntDef(fileName.substr(d1 + 1, d2 - d1 - 1), 0);
    const int day = StrToIntDef(fileName.substr(d2 + 1, blank - d2 - 1), 0);
    TDateTime date = 0;
    // Parts that are not numbers come back as 0 and are rejected here, before the casts to Word;
    // TryEncodeDate then refuses days such as 31 February.
    if (year <= 0 || month <= 0 || day <= 0 || !TryEncodeDate(Word(year), Word(month), Word(day), date))
        return "Date Error";
    AnsiString time = fileName.substr(blank + 1, tilde - blank - 1);
    // A Windows file name cannot contain a colon, so the name carries a dot instead. The time is
    // shown as text and is not checked.
    if (const size_t dot = time.find('.'); dot != AnsiString::npos) time[dot] = ':';
    return FormatDateTime(FetchDateFormat(dfMedium), date) + " " + time;
}

namespace {

// Creates one button of the left pane. The form owns it, and the fixed x and width fit the pane's
// 150 pixels, so callers choose only the height at which it stands.
TButton* Link(TFMailFolders* form, TWinControl* parent, const char* name, const AnsiString& caption, int top) {
    auto* b = new TButton(form);
    b->SetName(name);
    b->SetParent(parent);
    b->SetCaption(caption);
    b->SetBounds(10, top, 130, 26);
    return b;
}

} // namespace

// Builds the panes, then the handlers, and fills the list last, because ShowFolder writes to the
// grid, the title, the status bar and the preview.
TFMailFolders::TFMailFolders(TComponent* owner) : TFBaseWinCpp(owner, 3) {
    SetName("FMailFolders");
    SetCaption("Outgoing Mail Manager");
    SetHelpTopic("Q_8131-Outgoing_Mail.htm");
    SetClientWidth(880);
    SetClientHeight(540);

    auto* left = new TPanel(this);
    left->SetName("LeftPane");
    left->SetParent(this);
    left->SetAlign(alLeft);
    left->SetWidth(150);
    left->SetBevelOuter(bvNone);
    left->SetCaption("");
    auto* title = new TLabel(this);
    title->SetParent(left);
    title->SetCaption("Mail");
    title->Font()->SetStyle(fsBold);
    title->SetBounds(10, 10, 130, 20);
    Drafts = Link(this, left, "Drafts", "Drafts", 36);
    Sent = Link(this, left, "Sent", "Sent", 66);
    NewMailLink = Link(this, left, "NewMail", "New Mail", 110);
    Open = Link(this, left, "Open", "Open", 140);
    Delete = Link(this, left, "Delete", "Delete", 170);
    Storage = Link(this, left, "Storage", "Storage Folder", 214);
    // The help page and the maker's pages below the folder links.
    HelpTopic = MakeLinkColumn(left, 10, 258, "Help on|Outgoing Mail");
    HelpTopic->SetHelpKeyword("Q_8131-Outgoing_Mail.htm");

    SBar = new TStatusBar(this);
    SBar->SetName("SBar");
    SBar->SetParent(this);
    SBar->SetAlign(alBottom);
    SBar->SetSimplePanel(true);

    auto* right = new TPanel(this);
    right->SetName("RightPane");
    right->SetParent(this);
    right->SetAlign(alClient);
    right->SetBevelOuter(bvNone);
    right->SetCaption("");
    GridTitle = new TLabel(this);
    GridTitle->SetName("GridTitle");
    GridTitle->SetParent(right);
    GridTitle->Font()->SetStyle(fsBold);
    GridTitle->SetAlign(alTop);
    ePreview = new TMemo(this);
    ePreview->SetName("ePreview");
    ePreview->SetParent(right);
    ePreview->SetAlign(alBottom);
    ePreview->SetHeight(170);
    ePreview->SetReadOnly(true);
    ePreview->SetScrollBars(ssVertical);
    auto* previewTitle = new TLabel(this);
    previewTitle->SetParent(right);
    previewTitle->SetCaption("Preview");
    previewTitle->SetAlign(alBottom);
    LV = new TStringGrid(this);
    LV->SetName("LV");
    LV->SetParent(right);
    LV->SetAlign(alClient);
    LV->SetColCount(3);
    LV->SetFixedCols(0);
    LV->SetRowCount(2);
    LV->SetFixedRows(1);
    LV->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect | goColSizing);
    LV->SetCol(0);
    LV->SetLeftCol(0);
    // Default widths for a first start. Stored ones are read from the keys c1 to c3, which the
    // destructor writes from the current columns.
    const int widths[] = {151, 244, 308};
    for (int c = 0; c < 3; ++c)
        LV->SetColWidths(c, Lif ? Lif->ReadInteger("FMailFolders", "c" + IntToStr(c + 1), widths[c]) : widths[c]);

    // ShowingSent has to be followed by ShowFolder at once: the names in fItems belong to the
    // folder that was scanned, while CurrentFolder already answers for the new one.
    Drafts->OnClick = [this](TObject*) {
        ShowingSent = false;
        ShowFolder();
    };
    Sent->OnClick = [this](TObject*) {
        ShowingSent = true;
        ShowFolder();
    };
    NewMailLink->OnClick = [this](TObject*) { NewMail(); };
    Open->OnClick = [this](TObject*) { OpenSelected(); };
    Delete->OnClick = [this](TObject*) { DeleteSelected(); };
    Storage->OnClick = [this](TObject*) {
        ForceDirectories(OutputEmailSent());
        DoShellExecute(seoExplore, CurrentFolder());
    };
    LV->OnDblClick = [this](TObject*) { OpenSelected(); };
    // Only the two handled keys are cleared; the others return early, so the grid still gets its
    // arrow and page keys.
    LV->OnKeyDown = [this](TObject*, Word& key, TShiftState) {
        if (key == VK_RETURN) OpenSelected();
        else if (key == VK_DELETE) DeleteSelected();
        else return;
        key = 0;
    };
    LV->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int x, int y) {
        int col = -1, row = -1;
        LV->MouseToCell(x, y, col, row);
        // Row 0 is the header, so only a click on a column title sorts.
        if (row == 0 && col >= 0) ColumnClick(col);
    };
    // The grid raises this before it moves the selection, so the new row is taken from the
    // parameter and not from SelectedIndex. The range test covers the blank row of an empty list.
    LV->OnSelectCell = [this](TObject*, int, int row, bool&) {
        fShownRow = -1;
        const int index = row - 1;
        if (index >= 0 && index < int(fItems.size())) ePreview->SetText(Data(index).Preview);
    };
    ShowFolder();
}

TFMailFolders::~TFMailFolders() {
    if (Lif)
        for (int c = 0; c < 3; ++c) Lif->WriteInteger("FMailFolders", "c" + IntToStr(c + 1), LV->ColWidths(c));
}

// File names are appended to this directly, so the folder text has to end with a path delimiter.
AnsiString TFMailFolders::CurrentFolder() const {
    return ShowingSent ? OutputEmailSent() : OutputEmailDrafts();
}

// The index must be valid, as it is not checked. The returned reference holds only until fItems is
// changed, for example by a sort or a deletion.
TFMailFolders::TItem& TFMailFolders::Data(int index) {
    TItem& item = fItems[size_t(index)];
    if (!item.Read) {
        // Marked before loading, so a file that cannot be read is tried once and then stays in the
        // list with empty fields.
        item.Read = true;
        AnsiString html;
        if (LoadFromFileEx(CurrentFolder() + item.FileName, html)) {
            const AnsiString to = GetBetween(html, kEmailToS, kEmailToE);
            item.ListName = DecodeEnvelopeValue(GetBetween(html, kMailListS, kMailListE));
            item.Recipients = DecodeEnvelopeValue(to);
            item.Subject = DecodeEnvelopeValue(GetBetween(html, kSubjectS, kSubjectE));
            item.Preview = ExtractPreviewText(html);
        }
    }
    return item;
}

// A mail sent to a mailing list shows the list's name; the single addresses appear only when there
// is none.
AnsiString TFMailFolders::RecipientText(int index) {
    TItem& item = Data(index);
    return item.ListName.empty() ? item.Recipients : item.ListName;
}

// Starts from an empty list, so everything read before is dropped and changed files are read
// again. The sort column and direction are kept.
void TFMailFolders::ShowFolder() {
    TAutoBusy busy;
    fItems.clear();
    TStringList files;
    ScanFiles(files, CurrentFolder(), "htm");
    for (int i = 0; i < files.Count(); ++i) fItems.push_back({ExtractFileName(files[i])});
    SortList();
    GridTitle->SetCaption(ShowingSent ? "Sent" : "Drafts");
    Drafts->Font()->SetStyle(ShowingSent ? TFontStyles() : TFontStyles(fsBold));
    Sent->Font()->SetStyle(ShowingSent ? TFontStyles(fsBold) : TFontStyles());
    SBar->SetSimpleText(Format(" %d Items", {int(fItems.size())}));
    ShowPreview();
}

// Rebuilds the rows even when there are fewer than two items and nothing to sort, so callers need
// not call FillRows themselves.
void TFMailFolders::SortList() {
    if (fItems.size() >= 2) {
        auto key = [this](int i) -> AnsiString {
            if (fSortColumn == 1) return RecipientText(i);
            if (fSortColumn == 2) return Data(i).Subject;
            // The date column sorts by file name and not by the displayed text. Names begin with
            // the year, so names with zero-padded parts come out in order of time.
            return fItems[size_t(i)].FileName;
        };
        std::vector<int> order(fItems.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
        std::vector<AnsiString> keys;
        // The keys are computed once, before sorting, so that comparisons do not go back to the
        // items or load files.
        for (size_t i = 0; i < order.size(); ++i) keys.push_back(key(int(i)));
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = keys[size_t(a)].compare(keys[size_t(b)]);
            // Descending order swaps the comparison instead of reversing the result, so mails with
            // equal keys keep their previous order in both directions.
            return fDescending ? c > 0 : c < 0;
        });
        std::vector<TItem> sorted;
        for (int i : order) sorted.push_back(fItems[size_t(i)]);
        fItems.swap(sorted);
    }
    FillRows();
}

void TFMailFolders::FillRows() {
    const char* titles[] = {"Sent", "Recipient", "Subject"};
    for (int c = 0; c < 3; ++c)
        LV->SetCells(c, 0, AnsiString(titles[c]) + (c == fSortColumn ? (fDescending ? " v" : " ^") : ""));
    // The grid needs at least one row below its fixed header. Three items give four rows, and an
    // empty list gives two, the second of which is filled with blanks.
    LV->SetRowCount(std::max<int>(2, int(fItems.size()) + 1));
    for (int r = 0; r < std::max<int>(1, int(fItems.size())); ++r) {
        const bool has = r < int(fItems.size());
        LV->SetCells(0, r + 1, has ? MailFileDateText(fItems[size_t(r)].FileName) : "");
        LV->SetCells(1, r + 1, has ? RecipientText(r) : "");
        LV->SetCells(2, r + 1, has ? Data(r).Subject : "");
    }
}

// The direction flips with every click, whichever column was sorted before.
void TFMailFolders::ColumnClick(int column) {
    TAutoBusy busy;
    fSortColumn = column;
    fDescending = !fDescending;
    SortList();
}

// Gives -1 for the blank row of an empty list, so callers must test the result before using it as
// an index.
int TFMailFolders::SelectedIndex() const {
    const int index = LV->Row() - 1;
    return index >= 0 && index < int(fItems.size()) ? index : -1;
}

void TFMailFolders::ShowPreview() {
    const int index = SelectedIndex();
    ePreview->SetText(index >= 0 ? Data(index).Preview : AnsiString());
}

void TFMailFolders::OpenSelected() {
    const int index = SelectedIndex();
    if (index < 0) return;
    // The path is built into a local because the list is scanned again afterwards: the mail may
    // have been changed or removed while it was open.
    AnsiString file = CurrentFolder() + fItems[size_t(index)].FileName;
    OpenStoredEmail(file);
    ShowFolder();
}

void TFMailFolders::DeleteSelected() {
    const int index = SelectedIndex();
    if (index < 0 || !AskYN("Delete selected item?")) return;
    // On failure the list stays as it is. The error code is read straight away, before another
    // system call can replace it.
    if (!DeleteFile(CurrentFolder() + fItems[size_t(index)].FileName)) {
        ErrorMsg(SysErrorMessage(GetLastError()));
        return;
    }
    // The remaining items keep what was already read, so no file is loaded again.
    fItems.erase(fItems.begin() + index);
    FillRows();
    // The selection stays at the same position. After deleting the last of five items, index 4 is
    // limited to 3, which is row 4. With an empty list ShowPreview clears the text.
    if (!fItems.empty()) LV->SetRow(std::min(index, int(fItems.size()) - 1) + 1);
    SBar->SetSimpleText(Format(" %d Items", {int(fItems.size())}));
    ShowPreview();
}

// The composer opens even when the default template cannot be loaded; only the formatting is then
// skipped. The list is shown again afterwards because the new mail may have been stored in the
// current folder.
void TFMailFolders::NewMail() {
    AnsiString html;
    if (LoadEmailTemplate(etDefault, html)) {
        FormatTemplate(html);
        MakeCssIndependent(EmailCssName(), PathTemplImages(ExtractFileName(ExcludeTrailingPathDelimiter(PathTemplEmail()))),
                           html, true);
    }
    TMailList list;
    ComposeNewEmail(list, "", html, nullptr);
    ShowFolder();
}

// Returns when the window is closed; freeing the form then runs the destructor that stores the
// column widths.
void ShowMailFolders() {
    std::unique_ptr<TFMailFolders> form(new TFMailFolders(Application));
    form->ShowModal();
}
