#pragma once
// The program fixture with the main data module made as the program makes it: its neighbours installed
// (InstallDataModules), owned by a main window of its own that holds a recording diary grid, the two bar
// icons, the pupil icon and the two bar edits, and records the diary notices and requests it is sent.

#include <memory>
#include <string>
#include <vector>

#include "data/dm_common.h"
#include "data/dm_data.h"
#include "data/dm_filter.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "data/druid.h"
#include "face/fcctrl_lists.h"
#include "face/fcedit.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/messages.h"
#include "platform/vcl/testing.h"
#include "program_fixture.h"
#include "shell/dlg_opendb.h"
#include "shell/sesn_seam.h"
#include "test_diary.h"

namespace data_test {

// A diary grid that is a control of the main window, as the real one is.
class TGridPanel : public TPanel, public TTestDiary {
public:
    explicit TGridPanel(TComponent* owner) : TPanel(owner) {}
};

class TMainDouble : public TForm {
public:
    TMainDouble() : TForm(Application) {
        SetName("FMainDouble");
        Grid = new TGridPanel(this);
        Grid->SetName("Diary");
        Grid->SetParent(this);
        for (const char* name : {"OvuActv", "OvuConn", "PupIcon"}) {
            auto* image = new TImage(this);
            image->SetName(name);
            image->SetParent(this);
        }
        OvuCombo = new TfcEditEllipsis(this);
        OvuCombo->SetName("OvuCombo");
        OvuCombo->SetParent(this);
        PupCombo = new TfcEditEllipsis(this);
        PupCombo->SetName("PupCombo");
        PupCombo->SetParent(this);
    }
    void Dispatch(TMessage& m) override {
        if (m.Msg == UM_DIARYNOTICE) {
            Notices += std::to_string(m.WParam);
            return;
        }
        if (m.Msg == UM_MAINREQUEST) {
            Requests.push_back(int(m.WParam));
            return;
        }
        if (m.Msg == WM_CLOSE) {
            ++Closes;
            return;
        }
        TForm::Dispatch(m);
    }
    TImage* Icon(const char* name) const { return dynamic_cast<TImage*>(FindComponent(name)); }

    TGridPanel* Grid;
    TfcEditEllipsis* OvuCombo;
    TfcEditEllipsis* PupCombo;
    // The diary notices received, one digit each.
    std::string Notices;
    std::vector<int> Requests;
    // The close requests it was sent.
    int Closes = 0;
};

class TDmTest : public TDataTest {
protected:
    void SetUp() override {
        TDataTest::SetUp();
        StartDataModule();
    }
    void TearDown() override {
        delete Main;
        ClearTestAnswers();
        InstallDmNeighbour(nullptr);
        InstallSesnNeighbour(nullptr);
        CommonPause = [](DWord ms) { Sleep(ms); };
        TDataTest::TearDown();
    }

    // A new diary of that name below the data folder, opened; the common tables' question answered.
    bool NewDiary(const AnsiString& name) {
        Boxes.Answers.push_back(true);
        return DM->CreateAndOpenDiary(MakeDbName(name));
    }
    // The next modal form is the open-diary dialog: the diary is chosen (none: cancelled).
    static void ChooseDiary(const AnsiString& name) {
        AnswerNextModal([name](TCustomForm* form) {
            auto* dialog = dynamic_cast<TFOpenDb*>(form);
            if (!dialog || name.empty()) {
                form->SetModalResult(mrCancel);
                return;
            }
            dialog->LB->SetItemIndex(dialog->LB->Items()->IndexOf(name));
            dialog->SetModalResult(dialog->LB->ItemIndex() >= 0 ? mrOk : mrCancel);
        });
    }
    // The next modal form is the new-name dialog: the name is typed and accepted when it may be.
    static void TypeName(const AnsiString& name) {
        AnswerNextModal([name](TCustomForm* form) {
            auto* dialog = dynamic_cast<TFOpenDbNew*>(form);
            if (!dialog) {
                form->SetModalResult(mrCancel);
                return;
            }
            dialog->eLocator->SetText(name);
            dialog->SetModalResult(dialog->CheckName() ? mrOk : mrCancel);
        });
    }
    // Posts a row of the Instructors table.
    static void AddInstructorRow(int number, const AnsiString& first, const AnsiString& last) {
        ASSERT_TRUE(TbOvu->AppendNew(true)) << LastJixError;
        TbOvu->OvuID->SetAsInteger(number);
        TbOvu->Name1->SetAsString(first);
        TbOvu->Name2->SetAsString(last);
        ASSERT_TRUE(TbOvu->Post(true)) << LastJixError;
    }

    // A new diary "Ann" with the instructor 7 Bob Baker and the pupils Amy Pond and Ben Bell, Bob and Amy
    // current; Amy's key.
    AnsiString DiaryWithBobAndAmy() {
        EXPECT_TRUE(NewDiary("Ann"));
        AddInstructorRow(7, "Bob", "Baker");
        const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
        TbPup->AddPupil("Ben", "Bell");
        TbOvu->SelectInstructor(7);
        TbPup->SelectPupil(amy);
        return amy;
    }

    // The main data module as the program makes it, owned by a new main window.
    void StartDataModule() {
        // The module makes the session and key service of its own.
        delete SESN;
        SESN = nullptr;
        InstallDataModules();
        // The common tables' import lines need not stay readable here.
        CommonPause = [](DWord) {};
        Main = new TMainDouble();
        new TDM(Main);
    }

    TMainDouble* Main = nullptr;
};

} // namespace data_test
