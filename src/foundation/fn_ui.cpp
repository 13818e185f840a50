// The utility layer's UI hooks, help for controls, image fitting and bitmap
// saving and printing.

#include "foundation/fn_ui.h"

#include <algorithm>

#include "foundation/fn_folders.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/fn_windows.h"
#include "foundation/fun.h"
#include "foundation/ini.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/resources.h"
#include "platform/vcl/services.h"
#include "platform/vcl/stdctrls.h"

namespace {

// The "Copying..." window of CopyFolder.
class TFCopyProgress : public TForm, public TCopyProgressView {
public:
    // Builds the window in code. Each label moves y down by 20, so five labels starting at 10
    // leave y at 110, with the bar at 112 and the button at 110. The application owns the form and
    // the form owns its controls, so no destructor has to delete them.
    TFCopyProgress() : TForm(Application) {
        SetCaption("Copying...");
        SetBorderStyle(bsDialog);
        SetBounds(0, 0, 420, 190);
        int y = 10;
        auto label = [&](const AnsiString& text) {
            auto* l = new TLabel(this);
            l->SetParent(this);
            l->SetBounds(10, y, 400, 16);
            l->SetCaption(text);
            y += 20;
            return l;
        };
        fSource = label("Source directory:");
        fDest = label("Destination directory:");
        fFile = label("File:");
        fToCopy = label("Files to copy:");
        fCopied = label("Files copied:");
        fBar = new TProgressBar(this);
        fBar->SetParent(this);
        fBar->SetBounds(10, y + 2, 300, 18);
        fButton = new TButton(this);
        fButton->SetParent(this);
        fButton->SetBounds(320, y, 90, 24);
        fButton->SetCaption("Cancel");
        fButton->SetName("CancelButton");
        // The click only sets a flag, which Cancelled() reports. Nothing here stops the copying
        // itself; the code that copies has to ask.
        fButton->OnClick = [this](TObject*) {
            if (AskYN("Cancel Operation?")) {
                LastJixError = "Operation is cancelled";
                fCancel = true;
            }
        };
    }

    void Start(const AnsiString& source, const AnsiString& dest, int files, bool showCancel) override {
        fSource->SetCaption("Source directory: " + source);
        fDest->SetCaption("Destination directory: " + dest);
        fToCopy->SetCaption("Files to copy: " + IntToStr(files));
        // The maximum is at least 1, so the bar keeps a usable range when there is nothing to
        // copy: 0 files give 1, 25 files give 25.
        fBar->SetMax(std::max(files, 1));
        fButton->SetVisible(showCancel);
        AlignFormToScreen(d2Center, d2Middle, this, 0);
        // Disables the other windows until Finish, while control returns to the caller at once so
        // that the copying can go on.
        fModal = ModalMake(this, crHourGlass);
    }
    void ShowFile(const AnsiString& name) override {
        fFile->SetCaption("File: " + name);
        // The caller is busy copying and runs no message loop, so repainting and a click on Cancel
        // get their turn here and in ShowCopied.
        Application->ProcessMessages();
    }
    void ShowCopied(int copied) override {
        fCopied->SetCaption("Files copied: " + IntToStr(copied));
        fBar->SetPosition(copied);
        Application->ProcessMessages();
    }
    bool Cancelled() override { return fCancel; }
    // ModalFree also sets fModal to null, so calling this twice, or without Start, does no harm.
    void Finish() override { ModalFree(fModal); }

private:
    TLabel* fSource;
    TLabel* fDest;
    TLabel* fFile;
    TLabel* fToCopy;
    TLabel* fCopied;
    TProgressBar* fBar;
    TButton* fButton;
    TModalForm* fModal = nullptr;
    bool fCancel = false;
};

// The copy view is owned by CopyFolder, the form by the application: the view
// frees the form later.
class TCopyProgressHandle : public TCopyProgressView {
public:
    TCopyProgressHandle() : fForm(new TFCopyProgress) {}
    // Release postpones the deletion until the form's event handlers have returned, which a plain
    // delete would not do.
    ~TCopyProgressHandle() override { fForm->Release(); }
    void Start(const AnsiString& s, const AnsiString& d, int n, bool c) override { fForm->Start(s, d, n, c); }
    void ShowFile(const AnsiString& name) override { fForm->ShowFile(name); }
    void ShowCopied(int copied) override { fForm->ShowCopied(copied); }
    bool Cancelled() override { return fForm->Cancelled(); }
    void Finish() override { fForm->Finish(); }

private:
    TFCopyProgress* fForm;
};

} // namespace

// The utility layer calls the UI through these variables. The lambdas capture nothing and look up
// Application and Screen at each call, so they may be installed before either exists.
void InstallUiHooks() {
    ProcessMessagesHook = [] {
        if (Application) Application->ProcessMessages();
    };
    PlaySoundHook = [](const AnsiString& name) { return PlaySoundResource(name); };
    BeepHook = [] { Beep(); };
    HourglassHook = [](bool busy) {
        if (Screen) Screen->SetCursor(busy ? crHourGlass : crDefault);
    };
    // While there is no Screen, 1024 x 768 is assumed. The placing functions in fn_windows.cpp ask
    // this hook before they turn to Screen.
    PrimaryScreenSize = [] { return Screen ? TSize{Screen->Width(), Screen->Height()} : TSize{1024, 768}; };
    ResourceHook = [](const AnsiString& name, AnsiString& bytes) {
        std::string data;
        // When the resource is missing, bytes keeps its former content.
        if (!FindResourceData(name, data)) return false;
        bytes = data;
        return true;
    };
    // Each call makes a new window, and deleting the view is the receiver's job.
    MakeCopyProgressView = []() -> TCopyProgressView* { return new TCopyProgressHandle; };
    // A termination asked for during start-up (a data folder that cannot be made) ends the message loop.
    OnTerminateRequest = [] {
        if (Application) Application->Terminate();
    };
}

void GotoHelp(const TControl* control) {
    // Both keywords are looked up and passed on, empty where there is no control or no form, and
    // HelpAddress chooses between them.
    const TCustomForm* form = control ? GetParentForm(control) : nullptr;
    GotoHelp(HelpAddress(control ? control->HelpKeyword() : AnsiString(),
                         form ? form->HelpKeyword() : AnsiString()));
}

bool FitImage(const AnsiString& fileName, TControl* box, int size) {
    int w = box->Width();
    int h = box->Height();
    // The overload for plain numbers takes the current size in w and h and changes them in place.
    // The box then gets whatever they hold, even when ok is false; its top left corner stays.
    const bool ok = FitImage(fileName, w, h, size);
    box->SetBounds(box->Left(), box->Top(), w, h);
    return ok;
}

void SaveBitmap(TBitmap& bitmap, const AnsiString& suggestedName) {
    if (!ForceDir(MyPic)) return;
    try {
        TSaveDialog dialog(Application);
        dialog.SetDefaultExt("bmp");
        dialog.SetFilter("Bitmaps (*.bmp)|*.bmp");
        dialog.SetOptions(ofOverwritePrompt | ofPathMustExist | ofHideReadOnly | ofEnableSizing);
        dialog.SetInitialDir(MyPic);
        // The suggested name may hold characters that a file name cannot, so it is converted
        // before the dialog sees it.
        dialog.SetFileName(MakeValidFilename(suggestedName));
        if (!dialog.Execute()) return;
        bitmap.SaveToFile(dialog.FileName());
        // Reached only after the bitmap is written: if SaveToFile throws, MyPic and the stored
        // setting keep the old folder.
        MyPic = ExtractFilePath(dialog.FileName());
        if (Lif) {
            Lif->wStr("user", "img", MyPic);
            Lif->UpdateFile();
        }
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
}

void PrintBitmap(TBitmap& bitmap) {
    // An empty bitmap has no width or height to divide by below, so it must be turned away before
    // the scale is worked out.
    if (bitmap.Empty()) {
        StopMsg("Print Error");
        return;
    }
    TPrinter* printer = Printer();
    printer->BeginDoc();
    // The smaller ratio lets both sides fit. A page of 4800 x 6800 and a bitmap of 800 x 600 give
    // 6 and 11.3, so 6 is used and the picture becomes 4800 x 3600. The casts matter for bitmaps
    // larger than the page, where whole-number division would give 0.
    const double scale = std::min(static_cast<double>(printer->PageWidth()) / bitmap.Width(),
                                  static_cast<double>(printer->PageHeight()) / bitmap.Height());
    printer->Canvas()->StretchDraw(
        TRect{0, 0, static_cast<int>(bitmap.Width() * scale), static_cast<int>(bitmap.Height() * scale)},
        &bitmap);
    printer->EndDoc();
}
