#include <gtest/gtest.h>

#include "platform/vcl/datamodule.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"

namespace {

struct Probe : TLabel {
    explicit Probe(TComponent* owner, int* counter) : TLabel(owner), fCounter(counter) {}
    ~Probe() override { ++*fCounter; }
    int* fCounter;
};

TEST(Components, OwnerFreesOwnedAndParentLosesThem) {
    int freed = 0;
    auto* form = new TForm(nullptr);
    auto* panel = new TGroupBox(form);
    panel->SetParent(form);
    auto* a = new Probe(form, &freed);
    a->SetParent(panel);
    auto* b = new Probe(form, &freed);
    b->SetParent(form);
    a->SetName("LabelA");
    EXPECT_EQ(form->FindComponent("labela"), a);
    EXPECT_EQ(panel->ControlCount(), 1);
    delete a;
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(panel->ControlCount(), 0);
    EXPECT_EQ(form->FindComponent("LabelA"), nullptr);
    delete form;
    EXPECT_EQ(freed, 2);
}

// A data module owned by a form: found by its name, it owns non-visual components and frees them, the
// last first, with itself.
TEST(Components, ADataModuleOwnsNonVisualComponents) {
    struct TNoted : TTimer {
        TNoted(TComponent* owner, std::string* log, char mark) : TTimer(owner), Log(log), Mark(mark) {}
        ~TNoted() override { *Log += Mark; }
        std::string* Log;
        char Mark;
    };
    std::string freed;
    auto* form = new TForm(nullptr);
    auto* module = new TDataModule(form);
    module->SetName("DM_Base");
    new TNoted(module, &freed, 'a');
    auto* b = new TNoted(module, &freed, 'b');
    b->SetName("AutoSaveTimer");
    EXPECT_EQ(form->FindComponent("dm_base"), module);
    EXPECT_EQ(module->FindComponent("AutoSaveTimer"), b);
    EXPECT_EQ(module->ComponentCount(), 2);
    delete form;
    EXPECT_EQ(freed, "ba");
}

TEST(Components, FreeNotificationClearsReferences) {
    auto* form = new TForm(nullptr);
    auto* label = new TLabel(form);
    label->SetParent(form);
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    label->SetFocusControl(edit);
    form->SetActiveControl(edit);
    auto* menu = new TPopupMenu(form);
    label->SetPopupMenu(menu);
    delete edit;
    EXPECT_EQ(label->FocusControl(), nullptr);
    EXPECT_EQ(form->ActiveControl(), nullptr);
    delete menu;
    EXPECT_EQ(label->PopupMenu(), nullptr);
    delete form;
}

// A form whose own popup menu it also owns: the form's components, the menu among them, go before the
// form itself, which must not reach the menu afterwards. The same for a form owned by another form.
TEST(Components, AFormOutlivesThePopupMenuItOwns) {
    auto* main = new TForm(nullptr);
    auto* card = new TForm(main);
    card->SetPopupMenu(new TPopupMenu(card));
    main->SetPopupMenu(new TPopupMenu(main));
    auto* label = new TLabel(card);
    label->SetParent(card);
    label->SetPopupMenu(card->PopupMenu());
    delete main;
}

} // namespace
