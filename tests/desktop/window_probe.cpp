// A small program of the UI layer's own windows for the window tests on a real desktop: a main window
// that notes every click on its button, every F3 it hears and the Home and End keys its shortcut handler
// reads, a button that keeps it busy for a moment, a modal dialog opened from it, and a window placed at
// the foot of the screen, and a window opened maximised that notes, when it closes, the place the program
// saves of it in its settings. What happens is written, one line each, to the file named by the first
// argument.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "foundation/ini.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/stdctrls.h"

namespace {

std::FILE* gNotes = nullptr;
// The settings file the big window saves its place into: beside the notes.
AnsiString gSettings;

void Note(const std::string& line) {
    std::fprintf(gNotes, "%s\n", line.c_str());
    std::fflush(gNotes);
}

TButton* AddButton(TForm* form, const char* caption, int left, int top) {
    auto* b = new TButton(form);
    b->SetParent(form);
    b->SetCaption(caption);
    b->SetBounds(left, top, 120, 30);
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    gNotes = std::fopen(argv[1], "a");
    if (!gNotes) return 2;
    gSettings = AnsiString(argv[1]) + ".ini";
    Application->Initialize();
    // The program's title names its boxes; the windows' captions stay their own.
    Application->SetTitle("Probe Program");
    auto* main = Application->CreateForm<TForm>();
    main->SetCaption("Probe Main");
    main->SetBounds(60, 60, 700, 450);
    main->SetKeyPreview(true);
    main->OnKeyDown = [](TObject*, Word& key, TShiftState) {
        if (key == VK_F3) Note("main heard F3");
    };
    // Home and End as the window's shortcut handler reads them, with the Shift, Ctrl and Alt of the key.
    main->OnShortCut = [](TMessage& m, bool&) {
        if (m.WParam != VK_HOME && m.WParam != VK_END) return;
        const TShiftState s = KeyDataToShiftState(m.LParam);
        Note(std::string("shortcut ") + (m.WParam == VK_HOME ? "Home" : "End") + ((s & ssCtrl) ? " ctrl" : "") +
             ((s & ssShift) ? " shift" : "") + ((s & ssAlt) ? " alt" : ""));
    };
    // A control that draws itself takes its clicks through the UI layer's own event handling.
    auto* count = new TPanel(main);
    count->SetParent(main);
    count->SetCaption("Count");
    count->SetBounds(20, 20, 120, 30);
    count->OnClick = [](TObject*) { Note("main clicked"); };
    TButton* open = AddButton(main, "Dialog", 20, 70);
    open->OnClick = [main](TObject*) {
        TForm dialog(main);
        dialog.SetCaption("Probe Dialog");
        dialog.SetBorderStyle(bsDialog);
        dialog.SetPosition(poMainFormCenter);
        dialog.SetBounds(0, 0, 320, 160);
        TButton* ok = AddButton(&dialog, "OK", 20, 60);
        ok->SetModalResult(mrOk);
        Note("dialog result " + std::to_string(dialog.ShowModal()));
    };
    TButton* refuse = AddButton(main, "Refuse", 160, 70);
    refuse->OnClick = [main](TObject*) {
        // A dialog whose OK refuses an empty box with a message, then puts the focus in that box: the
        // next keys typed must land there, not on the button pressed.
        TForm dialog(main);
        dialog.SetCaption("Probe Refusal");
        dialog.SetBorderStyle(bsDialog);
        dialog.SetPosition(poMainFormCenter);
        dialog.SetBounds(0, 0, 360, 200);
        auto* first = new TEdit(&dialog);
        first->SetParent(&dialog);
        first->SetBounds(20, 20, 150, 24);
        first->SetText("filled");
        auto* second = new TEdit(&dialog);
        second->SetParent(&dialog);
        second->SetBounds(20, 60, 150, 24);
        TButton* ok = AddButton(&dialog, "OK", 20, 110);
        ok->OnClick = [&](TObject*) {
            if (second->Text().empty()) {
                MessageDlg("The second box is empty", mtWarning, mbOK, 0);
                second->SetFocus();
                return;
            }
            dialog.SetModalResult(mrOk);
        };
        dialog.SetActiveControl(first);
        dialog.ShowModal();
        Note("refusal first '" + first->Text() + "' second '" + second->Text() + "'");
    };
    TButton* busy = AddButton(main, "Busy", 160, 120);
    busy->OnClick = [](TObject*) {
        // The program busy for a moment: what is typed meanwhile waits in the queue.
        Note("busy");
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    };
    TButton* low = AddButton(main, "Low", 20, 120);
    low->OnClick = [main](TObject*) {
        // A window asked for at the foot of the screen (a place saved on a taller screen, say).
        auto* form = new TForm(main);
        form->SetCaption("Probe Low");
        form->SetBounds(200, Screen->Height() - 150, 400, 300);
        form->Show();
        Note("low shown");
    };
    TButton* big = AddButton(main, "Big", 300, 120);
    big->OnClick = [main](TObject*) {
        // A window opened maximised; when it closes, the state it is in then, its size and its place.
        auto* form = new TForm(main);
        form->SetCaption("Probe Big");
        form->SetBounds(100, 100, 500, 300);
        form->SetWindowState(wsMaximized);
        form->OnClose = [form](TObject*, TCloseAction& action) {
            TNetIniFile settings(gSettings);
            settings.wForm(form, "TProbeBig");
            Note("big closed " + std::string(settings.ReadString("wpos", "TProbeBig", "")));
            action = caFree;
        };
        form->Show();
        Note("big shown");
    };
    Application->Run();
    std::fclose(gNotes);
    return 0;
}
