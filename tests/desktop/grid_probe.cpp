// A small program of one themed data grid for the window tests on a real desktop: an editable grid of
// two rows, an "Exit" button of the kind that answers Ctrl+Enter, and F5, which keeps the program busy
// for a moment so that the keys typed meanwhile wait in the queue. What happens is written, one line
// each, to the file named by the first argument.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "face/face_theme.h"
#include "face/fcctrl_buttons.h"
#include "face/fcgrid.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/db.h"
#include "platform/vcl/forms.h"

namespace {

std::FILE* gNotes = nullptr;

void Note(const std::string& line) {
    std::fprintf(gNotes, "%s\n", line.c_str());
    std::fflush(gNotes);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    gNotes = std::fopen(argv[1], "a");
    if (!gNotes) return 2;
    Application->Initialize();
    InitFace();
    auto* main = Application->CreateForm<TForm>();
    main->SetCaption("Grid Probe");
    main->SetBounds(60, 60, 600, 360);
    main->SetKeyPreview(true);
    main->OnKeyDown = [](TObject*, Word& key, TShiftState) {
        if (key != VK_F5) return;
        key = 0;
        Note("busy");
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    };

    auto* ds = new TClientDataSet(main);
    auto* name = new TStringField(ds);
    name->SetFieldName("Name");
    name->SetSize(20);
    name->SetDataSet(ds);
    ds->CreateDataSet();
    for (const char* n : {"Ann", "Bob"}) {
        ds->Append();
        ds->FieldByName("Name")->SetAsString(n);
        ds->Post();
    }
    ds->First();
    auto* source = new TDataSource(main);
    source->SetDataSet(ds);

    auto* grid = new TfcDbGrid(main);
    grid->SetParent(main);
    grid->SetBounds(10, 10, 400, 200);
    grid->SetDataSource(source);
    grid->OnKeyDown = [](TObject*, Word& key, TShiftState s) {
        if (key == VK_RETURN) Note(std::string("grid heard Enter") + ((s & ssCtrl) ? " ctrl" : ""));
    };
    auto* exit = new TfcButton(main);
    exit->SetParent(main);
    exit->SetCaption("Exit");
    exit->SetBounds(430, 10, 97, 33);
    exit->SetExitButton(exCtrlExit);
    exit->SetDefault(true);
    // The button takes the focus when pressed; the window hands it back to the grid for the next keys.
    exit->OnClick = [grid](TObject*) {
        Note("exit pressed");
        grid->SetFocus();
    };
    main->SetActiveControl(grid);
    Application->Run();
    std::fclose(gNotes);
    return 0;
}
