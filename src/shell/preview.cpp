/*
 * Builds the preview window: a bar of links over a scroll box that holds the page box. Links and
 * keys both go through MovePage, which sets the current page index, the bar's state and a repaint.
 * Nothing is printed here; Print and Exit only close the window with mrOk or mrCancel for the
 * caller to act on. Two free functions propose a PDF output path and let the user change it.
 */
#include "shell/preview.h"

#include "face/face_theme.h"
#include "face/fcctrl_labels.h"
#include "foundation/fn_help.h"
#include "foundation/ini.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/format.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/messages.h"
#include "shell/dlg_parts.h"

TPreviewForm::TPreviewForm(TComponent* owner) : TFBaseForm(owner) {
    SetName("PreviewForm");
    SetCaption("Preview - ");
    if (THEME) SetColor(THEME->cFormBk);
    SetKeyPreview(true);
    SetHelpKeyword("Q_6500-Preview_Print.htm");
    Font()->SetName("Verdana");
    Font()->SetHeight(-11);
    SetClientWidth(760);
    SetClientHeight(560);

    auto* bar = new TPanel(this);
    bar->SetName("TopBar");
    bar->SetParent(this);
    bar->SetAlign(alTop);
    bar->SetHeight(28);
    bar->SetCaption("");
    bar->SetBevelOuter(bvNone);
    if (THEME) bar->SetColor(THEME->cFormBk);
    Bar = bar;
    Page1of = MakeCaptioned<TfcLabel>(bar, "Page1of", "Page 1 of ...", 10, 7);
    int x = 150;
    // Places each link where the previous one ended: a link 30 wide at 150 puts the next at 194.
    // The action is copied into the handler because it must outlive this constructor.
    auto link = [&](const char* name, const char* caption, std::function<void()> action) {
        auto* l = MakeCaptioned<TfcLink>(bar, name, caption, x, 7);
        l->OnClick = [action](TObject*) { action(); };
        x += l->Width() + 14;
        return l;
    };
    // A step of a whole PageCount overshoots either end and MovePage clamps it. The count is read
    // at the click, so it can be set after construction.
    LinkFirst = link("LinkFirst", "First", [this] { MovePage(-PageCount); });
    LinkPrevious = link("LinkPrevious", "Previous", [this] { MovePage(-1); });
    LinkNext = link("LinkNext", "Next", [this] { MovePage(1); });
    LinkLast = link("LinkLast", "Last", [this] { MovePage(PageCount); });
    LinkPrint = link("LinkPrint", "Print", [this] { SetModalResult(mrOk); });
    LinkExit = link("LinkExit", "Exit", [this] { SetModalResult(mrCancel); });
    MakeCaptioned<TfcLabel>(bar, "", "|", x, 7);
    x += 14;
    LinkHelp = link("LinkHelp", "Help", [this] { GotoTopicHelp(HelpKeyword()); });

    ScrollBox1 = new TScrollBox(this);
    ScrollBox1->SetName("ScrollBox1");
    ScrollBox1->SetParent(this);
    ScrollBox1->SetAlign(alClient);
    ScrollBox1->SetColor(12615680);
    Box = new TPreviewBox(this);
    Box->SetName("Box");
    Box->SetParent(ScrollBox1);
    Box->SetBounds(20, 20, 400, 500);
    // Where the user last left it; the first time, in the middle of the screen.
    if (!Lif || !Lif->rForm(this, "TPreviewForm")) SetPosition(poScreenCenter);
}

TPreviewForm::~TPreviewForm() {
    // Saved under the same key the constructor reads, so the two must stay equal.
    if (Lif) Lif->wForm(this, "TPreviewForm");
}

void TPreviewForm::BeforeShowing() {
    TFBaseForm::BeforeShowing();
    // Runs the resize handler by hand so the page is laid out before the first showing.
    if (OnResize) OnResize(this);
    // From index 0 this stays on the first page, but sets the links and the page label.
    MovePage(-1);
}

// A page larger than the scroll box starts at 0, not at a negative offset: width 1000 in 800 gives
// 0, width 400 gives 200.
void TPreviewForm::CenterPage() {
    Box->SetLeft(std::max(0, (ScrollBox1->ClientWidth() - Box->Width()) / 2));
    Box->SetTop(std::max(0, (ScrollBox1->ClientHeight() - Box->Height()) / 2));
}

// CurPage counts from 0, the label from 1. With 5 pages, index 2 plus 5 is 7, clamped to 4 and
// shown as "Page 5 of 5".
void TPreviewForm::MovePage(int delta) {
    int target = CurPage + delta;
    const int last = PageCount - 1;
    bool first = false, lastState = false;
    if (target <= 0) {
        target = 0;
        first = true;
    } else if (target >= last) {
        // Without pages last is -1, so the index is held at 0.
        target = std::max(0, last);
        lastState = true;
    }
    LinkFirst->SetEnabled(!first);
    LinkPrevious->SetEnabled(!first);
    LinkNext->SetEnabled(!lastState);
    LinkLast->SetEnabled(!lastState);
    Page1of->SetCaption(Format("Page %d of %d", {target + 1, PageCount}));
    CurPage = target;
    Box->Invalidate();
}

void TPreviewForm::KeyDown(Word& key, TShiftState shift) {
    switch (key) {
    case VK_ESCAPE: SetModalResult(mrCancel); break;
    case VK_PRIOR: MovePage(-1); break;
    case VK_NEXT: MovePage(1); break;
    case VK_END: MovePage(PageCount); break;
    case VK_HOME: MovePage(-PageCount); break;
    default: TFBaseForm::KeyDown(key, shift); return;
    }
    // Marks the key as handled; other keys have already returned through the base class with their
    // value intact.
    key = 0;
}

AnsiString PdfOutputFile(const AnsiString& title) {
    // The output folder of the settings (a shared one when the folders were moved), as the other exports.
    const AnsiString folder = IncludeTrailingPathDelimiter(PathOutput.empty() ? DefPathOutput() : PathOutput) + "Pdf";
    ForceDir(folder);
    AnsiString name = MakeValidFilename(title);
    // Without the overwrite setting the time, to the second, keeps earlier exports; with it the
    // same title gives the same path again.
    if (!GetAPLO(OverwritePrevExport)) name += FormatDateTime(" yyyy-mm-dd hhnnss", Now());
    return IncludeTrailingPathDelimiter(folder) + name + ".pdf";
}

AnsiString AskPdfOutputFile(TComponent* owner, const AnsiString& caption, const AnsiString& title) {
    // Also creates the output folder, even if the user then cancels.
    const AnsiString offered = PdfOutputFile(title);
    TSaveDialog dialog(owner);
    dialog.SetTitle(caption);
    dialog.SetFilter("PDF files (*.pdf)|*.pdf");
    dialog.SetDefaultExt("pdf");
    dialog.SetInitialDir(ExtractFilePath(offered));
    dialog.SetFileName(ExtractFileName(offered));
    dialog.SetOptions(dialog.Options() | ofOverwritePrompt);
    if (!dialog.Execute()) return AnsiString();
    return dialog.WithDefaultExt(dialog.FileName());
}
