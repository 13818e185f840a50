// Common dialogs over Qt's, message dialogs and the input query form.

#include <QColorDialog>
#include <QCompleter>
#include <QLineEdit>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QTimer>
#include <exception>

#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/qt_private.inl"
#include "platform/vcl/stdctrls.h"

// Wraps Qt's file, colour, font and folder dialogs in components that copy their properties into a
// local Qt dialog, run it modally and copy the result back on acceptance. Each Execute, like
// SelectDirectory, first asks the detail helpers for a ready answer, which replaces the dialog.
// OnShow runs before exec; OnClose runs after it but before the result is stored, so its handler
// still reads the old values. Cancelling leaves the stored file, colour, font or folder as it was.
// Message boxes are assembled from a set of button bits, while the input query builds a small
// form.
bool TCommonDialog::TakeAnswer(bool& answer) {
    return detail::TakeDialogAnswer(this, answer);
}

TOpenDialog::TOpenDialog(TComponent* AOwner)
    : TCommonDialog(AOwner), fFiles(std::make_unique<TStringList>()) {}
TOpenDialog::~TOpenDialog() = default;

TStrings* TOpenDialog::Files() const {
    return fFiles.get();
}

// Splits the filter at each bar and pairs description with patterns: "Text|*.txt;*.log|All|*.*"
// gives "Text (*.txt *.log)" and "All (*.*)", the form Qt expects.
std::vector<AnsiString> TOpenDialog::NameFilters() const {
    std::vector<AnsiString> out;
    std::vector<AnsiString> parts;
    size_t start = 0;
    // Runs one step past the end so that the last part, which no bar closes, is stored too.
    for (size_t i = 0; i <= fFilter.size(); ++i)
        if (i == fFilter.size() || fFilter[i] == '|') {
            parts.push_back(fFilter.substr(start, i - start));
            start = i + 1;
        }
    // A last description without patterns is dropped, so an empty filter yields no entries.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        AnsiString patterns = StringReplace(parts[i + 1], ";", " ", rfReplaceAll);
        AnsiString tail = "(" + patterns + ")";
        AnsiString name = parts[i];
        // A description that already ends with its patterns is kept as it is.
        if (name.size() < tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
            name += " " + tail;
        out.push_back(name);
    }
    return out;
}

// Adds the default extension only to a name that has none: "report" becomes "report.txt" whether
// the default is "txt" or ".txt", while "report.log" stays as it is.
AnsiString TOpenDialog::WithDefaultExt(const AnsiString& name) const {
    if (fDefaultExt.empty() || name.empty() || !ExtractFileExt(name).empty()) return name;
    AnsiString ext = fDefaultExt[0] == '.' ? fDefaultExt.substr(1) : fDefaultExt;
    return name + "." + ext;
}

bool TOpenDialog::Execute() {
    bool answer = false;
    if (!TakeAnswer(answer)) {
        detail::EnsureApp();
        QFileDialog dlg;
        // A dialog given no title is named for what it does, as the desktop's own file dialogs are.
        dlg.setWindowTitle(detail::ToQ(Title().empty() ? AnsiString(IsSave() ? "Save As" : "Open") : Title()));
        dlg.setAcceptMode(IsSave() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Qt asks before overwriting unless told not to, so the option is passed on inverted.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, !(Options() & ofOverwritePrompt));
        if (IsSave())
            dlg.setFileMode(QFileDialog::AnyFile);
        else if (Options() & ofAllowMultiSelect)
            dlg.setFileMode(QFileDialog::ExistingFiles);
        else
            dlg.setFileMode((Options() & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        QStringList filters;
        for (const AnsiString& f : NameFilters())
            filters << detail::ToQ(f);
        if (!filters.isEmpty()) {
            dlg.setNameFilters(filters);
            // The filter index counts from 1, Qt's list from 0. Values out of range are pulled in:
            // with three filters, 0 selects the first and 5 the third.
            int index = std::clamp(fFilterIndex, 1, int(filters.size())) - 1;
            dlg.selectNameFilter(filters[index]);
        }
        // An explicit initial folder wins over the folder of the current file name.
        AnsiString dir = fInitialDir.empty() ? ExtractFileDir(fFileName) : fInitialDir;
        if (!dir.empty()) dlg.setDirectory(QString::fromStdString(ToOSPath(dir)));
        if (!fFileName.empty()) dlg.selectFile(detail::ToQ(ExtractFileName(fFileName)));
        if (!fDefaultExt.empty()) dlg.setDefaultSuffix(detail::ToQ(fDefaultExt));
        QWidget* side = fSidePanel ? fSidePanel->Widget() : nullptr;
        if (side) {
            // Qt's own dialog lays its parts out in a grid: the panel takes a column of its own on the
            // right, and follows the current file of the list.
            dlg.setOption(QFileDialog::DontUseNativeDialog);
            if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout())) {
                side->setFixedSize(fSidePanel->Width(), fSidePanel->Height());
                // The column count is the index one past the last column: in a grid with columns 0
                // to 2 the panel goes into column 3, spanning the rows.
                grid->addWidget(side, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);
                side->show();
            }
            // Using the dialog as context ends the connection with it.
            QObject::connect(&dlg, &QFileDialog::currentChanged, &dlg, [this](const QString& path) {
                detail::Guarded(this, [&] { SelectionChange(detail::FromQ(path)); });
            });
            // The panel is told of the preset file directly, before the user changes the
            // selection.
            if (!fFileName.empty()) SelectionChange(fFileName);
        }
        if (OnShow) OnShow(this);
        // A test's action runs inside the showing dialog; what it raises ends the dialog and reaches the
        // test after it.
        std::function<bool(TCommonDialog*)> shown;
        // Holds an exception from the action until exec has returned, because exceptions must not
        // travel through Qt's event loop.
        std::exception_ptr raised;
        if (detail::TakeShownDialogAnswer(shown))
            QTimer::singleShot(0, &dlg, [this, &dlg, &raised, shown] {
                bool accept = false;
                try {
                    accept = shown(this);
                } catch (...) {
                    raised = std::current_exception();
                }
                // As the dialog's own buttons do: accepting checks the chosen file first.
                QMetaObject::invokeMethod(&dlg, accept ? "accept" : "reject");
            });
        detail::SetShownFileDialog(&dlg);
        const detail::TOwnedDialog owned(&dlg);
        answer = dlg.exec() == QDialog::Accepted;
        // Cleared as soon as exec returns, since the dialog is a local that ends with this block.
        detail::SetShownFileDialog(nullptr);
        if (raised) {
            // Must come before the rethrow: unwinding destroys the dialog, and Qt would delete the
            // panel's widget along with its other children.
            if (side) side->setParent(nullptr);
            std::rethrow_exception(raised);
        }
        if (side) {
            // The panel belongs to the dialog component, not to Qt's dialog that ends here.
            side->hide();
            side->setParent(nullptr);
        }
        if (OnClose) OnClose(this);
        if (answer) {
            fFiles->Clear();
            for (const QString& f : dlg.selectedFiles())
                fFiles->Add(detail::FromQ(f));
            if (fFiles->Count() > 0) fFileName = fFiles->Strings(0);
            // Back to counting from 1; a filter that is not found gives 0, which the clamp above
            // turns into the first filter next time.
            fFilterIndex = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
        }
    } else if (answer) {
        // A ready acceptance brings no file list, so the current file name becomes the only entry.
        fFiles->Clear();
        fFiles->Add(fFileName);
    }
    // Reached from both the ready answer and the shown dialog; the entries in the file list keep
    // the names they were given.
    if (answer) fFileName = WithDefaultExt(fFileName);
    return answer;
}

// The handler receives only the dialog; the name passed in is not forwarded.
void TOpenDialog::SelectionChange(const AnsiString&) {
    if (OnSelectionChange) OnSelectionChange(this);
}

TColorDialog::TColorDialog(TComponent* AOwner) : TCommonDialog(AOwner), fCustom(16, clWhite) {}

bool TColorDialog::Execute() {
    bool answer = false;
    if (TakeAnswer(answer)) return answer;
    detail::EnsureApp();
    // Qt keeps one set of custom colours for the whole application, so this component's own are
    // loaded before each showing and read back only after acceptance. The double bound allows a
    // list shorter than 16.
    for (int i = 0; i < 16 && i < int(fCustom.size()); ++i)
        QColorDialog::setCustomColor(i, detail::ToQColor(fCustom[size_t(i)]));
    QColorDialog dlg(detail::ToQColor(fColor));
    dlg.setWindowTitle(detail::ToQ(Title().empty() ? AnsiString("Color") : Title()));
    dlg.setOption(QColorDialog::DontUseNativeDialog);
    // A negative left or top leaves the placement to Qt. Otherwise a dialog 500 wide at left 1600,
    // on a work area ending at 1920, is shifted by 1920 - 2100 = -180 to left 1420.
    if (fLeft >= 0 && fTop >= 0) {
        TRect r = Bounds(fLeft, fTop, dlg.sizeHint().width(), dlg.sizeHint().height());
        TRect screen = Screen->WorkAreaRect();
        // Kept wholly on the screen, left and top winning for a dialog larger than it.
        if (r.Right > screen.Right) OffsetRect(r, screen.Right - r.Right, 0);
        if (r.Bottom > screen.Bottom) OffsetRect(r, 0, screen.Bottom - r.Bottom);
        // The left and top corrections must come last, as they override the shifts made for the
        // right and bottom edges.
        if (r.Left < screen.Left) OffsetRect(r, screen.Left - r.Left, 0);
        if (r.Top < screen.Top) OffsetRect(r, 0, screen.Top - r.Top);
        dlg.move(r.Left, r.Top);
    }
    if (OnShow) OnShow(this);
    const detail::TOwnedDialog owned(&dlg);
    answer = dlg.exec() == QDialog::Accepted;
    if (OnClose) OnClose(this);
    if (!answer) return false;
    fColor = detail::FromQColor(dlg.selectedColor());
    for (int i = 0; i < 16 && i < int(fCustom.size()); ++i)
        fCustom[size_t(i)] = detail::FromQColor(QColorDialog::customColor(i));
    return true;
}

TFontDialog::TFontDialog(TComponent* AOwner) : TCommonDialog(AOwner), fFont(std::make_unique<TFont>()) {}
TFontDialog::~TFontDialog() = default;

bool TFontDialog::Execute() {
    bool answer = false;
    if (TakeAnswer(answer)) return answer;
    detail::EnsureApp();
    QFontDialog dlg(detail::ToQFont(*fFont));
    dlg.setWindowTitle(detail::ToQ(Title().empty() ? AnsiString("Font") : Title()));
    dlg.setOption(QFontDialog::DontUseNativeDialog);
    if (fFixedOnly) dlg.setOption(QFontDialog::MonospacedFonts);
    if (OnShow) OnShow(this);
    const detail::TOwnedDialog owned(&dlg);
    bool ok = dlg.exec() == QDialog::Accepted;
    if (OnClose) OnClose(this);
    if (!ok) return false;
    QFont f = dlg.selectedFont();
    // A limit of zero or less is not applied. Sizes are rounded to whole points for the
    // comparison, and the font is changed only when it falls outside a limit.
    if (fMinSize > 0 || fMaxSize > 0) {
        int pt = int(f.pointSizeF() + 0.5);
        if (fMinSize > 0 && pt < fMinSize) f.setPointSize(fMinSize);
        if (fMaxSize > 0 && pt > fMaxSize) f.setPointSize(fMaxSize);
    }
    fFont->SetName(detail::FromQ(f.family()));
    // A negative height gives the character size in pixels. A font sized in points is converted at
    // 96 pixels per inch: 10 points is 13.33, rounded to 13 and stored as -13.
    fFont->SetHeight(f.pixelSize() > 0 ? -f.pixelSize() : -int(f.pointSizeF() * 96 / 72 + 0.5));
    TFontStyles st = 0;
    if (f.bold()) st |= fsBold;
    if (f.italic()) st |= fsItalic;
    if (f.underline()) st |= fsUnderline;
    if (f.strikeOut()) st |= fsStrikeOut;
    fFont->SetStyle(st);
    return true;
}

// The directory is both input and output: it is where the dialog starts, and it changes only when
// a folder is chosen.
bool SelectDirectory(const AnsiString& caption, const AnsiString& root, AnsiString& directory) {
    AnsiString answer = directory;
    if (detail::TakeFolderAnswer(answer)) {
        // An empty ready answer stands for a cancelled dialog.
        if (answer.empty()) return false;
        directory = answer;
        return true;
    }
    detail::EnsureApp();
    // The root serves only as the starting folder when no directory is given; it does not confine
    // the user to that tree.
    QString start = detail::ToQ(directory.empty() ? root : directory);
    QString chosen = QFileDialog::getExistingDirectory(nullptr, detail::ToQ(caption), start);
    if (chosen.isEmpty()) return false;
    directory = detail::FromQ(chosen);
    return true;
}

namespace {

// Qt's folder dialog whose OK can be refused.
class TFolderQDialog : public QFileDialog {
public:
    explicit TFolderQDialog(TFolderDialog* owner) : fOwner(owner) {}
    void accept() override {
        // The folder is judged again as it is accepted: a name typed into the name box never passed
        // through the selection's check, and it is what the dialog answers.
        const QStringList files = selectedFiles();
        if (!files.isEmpty() && fOwner->OnFolderChange)
            detail::Guarded(fOwner, [&] {
                // Each judgement starts from enabled, so a handler has only to switch OK off for a
                // folder it refuses.
                fOwner->SetOKEnabled(true);
                fOwner->OnFolderChange(fOwner, detail::FromQ(files.front()));
            });
        // When the folder is refused the base accept is not called, so the dialog stays open for
        // another choice.
        if (fOwner->OKEnabled()) QFileDialog::accept();
    }

private:
    TFolderDialog* fOwner;
};

// The button that accepts the dialog, to show whether OK is on.
QPushButton* AcceptButton(QWidget* dialog) {
    if (!dialog) return nullptr;
    // The button is found by its standard role and not by its text, so Execute may relabel it "OK"
    // without breaking the search.
    if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
        if (QPushButton* b = box->button(QDialogButtonBox::Open)) return b;
        if (QPushButton* b = box->button(QDialogButtonBox::Save)) return b;
        if (QPushButton* b = box->button(QDialogButtonBox::Ok)) return b;
    }
    return nullptr;
}

} // namespace

// The flag is stored even when no dialog is open; the button is touched only while Execute has
// one.
void TFolderDialog::SetOKEnabled(bool v) {
    fOKEnabled = v;
    if (QPushButton* b = AcceptButton(fWidget)) b->setEnabled(v);
}

TPoint TFolderDialog::MousePos() const {
    return Mouse ? Mouse->CursorPos() : TPoint{};
}

// The rectangle is in screen coordinates: a box at 100, 400 that is 200 wide and 30 high gives
// 100, 400, 300, 430. It is empty while no dialog is open or its buttons are hidden.
TRect TFolderDialog::ButtonsRect() const {
    if (!fWidget) return TRect{};
    auto* box = fWidget->findChild<QDialogButtonBox*>();
    if (!box || !box->isVisible()) return TRect{};
    const QPoint at = box->mapToGlobal(QPoint(0, 0));
    return TRect{at.x(), at.y(), at.x() + box->width(), at.y() + box->height()};
}

bool TFolderDialog::Execute() {
    AnsiString answer;
    if (detail::TakeFolderAnswer(answer)) {
        if (answer.empty()) return false;
        // A ready answer passes the same check as a chosen folder: OK starts enabled, and the
        // handler may turn it off, which makes the call fail and keeps the old folder.
        fOKEnabled = true;
        if (OnFolderChange) OnFolderChange(this, answer);
        if (!fOKEnabled) return false;
        fFolder = answer;
        return true;
    }
    detail::EnsureApp();
    TFolderQDialog dlg(this);
    dlg.setWindowTitle(detail::ToQ(Title()));
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // The folder browser's buttons are OK and Cancel: the hints and messages shown over it name OK.
    dlg.setLabelText(QFileDialog::Accept, QStringLiteral("OK"));
    // A folder typed into the name box is completed in the box itself. A list of completions would be a
    // popup window, and the click that closes a popup goes nowhere else: OK pressed after typing a
    // folder would take a second click.
    if (auto* name = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        if (QCompleter* completer = name->completer()) completer->setCompletionMode(QCompleter::InlineCompletion);
    // The folder as this system writes it: the dialog knows no other separator than "/".
    if (!fFolder.empty() && DirectoryExists(fFolder)) dlg.setDirectory(QString::fromStdString(ToOSPath(fFolder)));
    // Set before any handler can run, because SetOKEnabled and ButtonsRect reach the dialog
    // through this pointer.
    fWidget = &dlg;
    fOKEnabled = true;
    QObject::connect(&dlg, &QFileDialog::currentChanged, &dlg, [this](const QString& path) {
        detail::Guarded(this, [&] {
            if (OnFolderChange) OnFolderChange(this, detail::FromQ(path));
            // Applied again after the handler so that the button shows the flag even if the
            // handler did not touch it.
            SetOKEnabled(fOKEnabled);
        });
    });
    if (OnShow) OnShow(this);
    const detail::TOwnedDialog owned(&dlg);
    const bool ok = dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty();
    // The pointer refers to a local, so it is cleared before OnClose and before the dialog ends.
    fWidget = nullptr;
    if (OnClose) OnClose(this);
    if (!ok) return false;
    fFolder = detail::FromQ(dlg.selectedFiles().front());
    return true;
}

int MessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int) {
    // Captions and icons are indexed by the message type, so both tables must keep the order of
    // that enumeration.
    static const char* const kCaptions[] = {"Warning", "Error", "Information", "Confirm", ""};
    static const QMessageBox::Icon kIcons[] = {QMessageBox::Warning, QMessageBox::Critical,
                                               QMessageBox::Information, QMessageBox::Question,
                                               QMessageBox::NoIcon};
    // The table's order, not that of the bits, decides the order in which the buttons are added:
    // No and Yes together always come out as Yes, No.
    static const std::pair<TMsgDlgButtons, detail::BoxButton> kButtons[] = {
        {mbYes, {"&Yes", mrYes}},
        {mbNo, {"&No", mrNo}},
        {mbOK, {"OK", mrOk}},
        {mbCancel, {"Cancel", mrCancel}},
        {mbAbort, {"&Abort", mrAbort}},
        {mbRetry, {"&Retry", mrRetry}},
        {mbIgnore, {"&Ignore", mrIgnore}},
        {mbAll, {"&All", mrAll}},
        {mbNoToAll, {"N&o to All", mrNoToAll}},
        {mbYesToAll, {"Yes to &All", mrYesToAll}}};
    std::vector<detail::BoxButton> made;
    for (const auto& [bit, b] : kButtons)
        if (buttons & bit) made.push_back(b);
    // A box needs at least one way out, so an empty button set gets OK.
    if (made.empty()) made.push_back({"OK", mrOk});
    // The result meant for a box closed without a button: Cancel if offered, then No, then the
    // sole button. Yes with No gives mrNo, OK alone gives mrOk, and Abort with Retry gives mrNone.
    int dismissed = (buttons & mbCancel) ? mrCancel
                    : (buttons & mbNo)   ? mrNo
                    : made.size() == 1   ? made[0].Result
                                         : mrNone;
    AnsiString caption = type == mtCustom ? Application->Title() : AnsiString(kCaptions[type]);
    return detail::RunMessageBox(caption, msg, kIcons[type], made, 0, dismissed);
}

void ShowMessage(const AnsiString& msg) {
    MessageDlg(msg, mtCustom, mbOK, 0);
}

bool InputQuery(const AnsiString& caption, const AnsiString& prompt, AnsiString& value) {
    // The form is a local that owns the label, edit and buttons created below, so they need no
    // deleting here.
    TForm form(nullptr);
    form.SetName("InputQueryForm");
    form.SetCaption(caption);
    form.SetBorderStyle(bsDialog);
    form.SetPosition(poScreenCenter);
    form.SetBounds(0, 0, 300, 110);
    auto* label = new TLabel(&form);
    label->SetName("Prompt");
    label->SetParent(&form);
    label->SetCaption(prompt);
    label->SetBounds(8, 8, 280, 15);
    auto* edit = new TEdit(&form);
    edit->SetName("Edit");
    edit->SetParent(&form);
    edit->SetBounds(8, 28, 284, 21);
    edit->SetText(value);
    label->SetFocusControl(edit);
    // Buttons are 75 wide: OK spans 136 to 211 and Cancel 217 to 292, which lines up with the
    // right edge of the edit at 8 + 284.
    auto button = [&](const char* name, const char* caption, int left, TModalResult result) {
        auto* b = new TButton(&form);
        b->SetName(name);
        b->SetParent(&form);
        b->SetCaption(caption);
        b->SetBounds(left, 70, 75, 25);
        b->SetModalResult(result);
        return b;
    };
    // Enter presses OK and Esc presses Cancel; each closes the form through its modal result.
    button("OKButton", "OK", 136, mrOk)->SetDefault(true);
    button("CancelButton", "Cancel", 217, mrCancel)->SetCancel(true);
    form.SetActiveControl(edit);
    // The caller's value is written only after OK, and an empty text is then returned like any
    // other.
    if (form.ShowModal() != mrOk) return false;
    value = edit->Text();
    return true;
}
