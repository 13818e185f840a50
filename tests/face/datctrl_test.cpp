// Data-aware checks, radio groups and texts over a client dataset, the data-source functions, and the
// button navigator: its enabling by state, its actions, the delete question and the repeat.

#include "face_fixture.h"
#include "records.h"
#include "stage.h"

#include "face/datctrl.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcedit_db.h"
#include "face/fcgrid.h"
#include "platform/vcl/extctrls.h"

namespace {

// A bit-set field shown by a master (bit 0) and slaves for bits 1 and 3, all on one stage.
struct Chain {
    TPupils pupils;
    TStage stage{nullptr};
    TfcDbMasterCheck* master;
    TfcDbSlaveCheck *bit1, *bit3;
    Chain() {
        master = stage.Put<TfcDbMasterCheck>(10, 10, 120, 20, "Motorway");
        bit1 = stage.Put<TfcDbSlaveCheck>(10, 40, 120, 20, "Night");
        bit3 = stage.Put<TfcDbSlaveCheck>(10, 70, 120, 20, "Manual");
        bit1->SetBitNumber(1);
        bit3->SetBitNumber(3);
        for (auto* s : {bit1, bit3})
            s->SetMasterCheck(master);
        master->SetNextCheck(bit1);
        bit1->SetNextCheck(bit3);
        master->SetDataSource(pupils.src);
        master->SetDataField("Flags");
        stage.Show();
    }
    int Flags() const { return pupils.F("Flags")->AsInteger(); }
    std::vector<bool> Shown() const { return {master->Selected(), bit1->Selected(), bit3->Selected()}; }
};

} // namespace

TEST_F(FaceTest, MasterCheckChainShowsAndWritesItsBits) {
    Chain c;
    // Ann's flags are 9: bits 0 and 3.
    EXPECT_EQ(c.Shown(), (std::vector<bool>{true, false, true}));
    SimulateClick(c.bit1, 5, 5);
    EXPECT_EQ(c.Flags(), 11);
    EXPECT_EQ(c.Shown(), (std::vector<bool>{true, true, true}));
    SimulateClick(c.master, 5, 5);
    EXPECT_EQ(c.Flags(), 10);
    c.pupils.ds->Cancel();

    struct Case {
        int stored;
        std::vector<bool> shown;
        int written; // a pending write of the chain as shown keeps the bits no check stands for
    };
    const Case cases[] = {
        {0, {false, false, false}, 0},
        {2, {false, true, false}, 2},
        {0x100 | 8, {false, false, true}, 0x108},
        {-1, {true, true, true}, -1},
        {16 | 4, {false, false, false}, 20},
    };
    for (const Case& k : cases) {
        c.pupils.ds->Edit();
        c.pupils.F("Flags")->SetAsInteger(k.stored);
        EXPECT_EQ(c.Shown(), k.shown) << k.stored;
        c.master->DataLink()->Modified();
        c.pupils.ds->Post();
        EXPECT_EQ(c.Flags(), k.written) << k.stored;
    }
    EXPECT_EQ(c.master->ChainMask(), 0b1011u);

    // A slave without master ignores clicks; a null field shows nothing checked.
    int clicks = 0;
    c.bit3->OnClick = [&](TObject*) { ++clicks; };
    c.bit3->SetMasterCheck(nullptr);
    const int before = c.Flags();
    SimulateClick(c.bit3, 5, 5);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(c.Flags(), before);
    c.pupils.ds->Edit();
    c.pupils.F("Flags")->Clear();
    EXPECT_EQ(c.Shown(), (std::vector<bool>{false, false, false}));
    c.pupils.ds->Cancel();
}

TEST_F(FaceTest, NextCheckRefusesEveryLoop) {
    Chain c;
    const size_t boxes = Boxes().size();
    struct Case {
        JChainCheck *from, *to;
    };
    // Itself, and a longer loop (bit 3 back to the master or to bit 1).
    for (const Case& k : {Case{c.master, c.master}, Case{c.bit3, c.master}, Case{c.bit3, c.bit1}}) {
        JChainCheck* was = k.from->NextCheck();
        k.from->SetNextCheck(k.to);
        EXPECT_EQ(k.from->NextCheck(), was);
    }
    ASSERT_EQ(Boxes().size(), boxes + 3);
    EXPECT_NE(Boxes().back().find("Cannot assign NextCheck to itself"), AnsiString::npos);
    EXPECT_EQ(c.master->Chain().size(), 3u);
    // A freed check leaves the chain.
    delete c.bit3;
    EXPECT_EQ(c.bit1->NextCheck(), nullptr);
    EXPECT_EQ(c.master->ChainMask(), 0b11u);
}

TEST_F(FaceTest, BooleanCheckFollowsItsFieldAndRefusesWhenReadOnly) {
    TPupils pupils;
    TStage stage(nullptr);
    auto* paid = stage.Put<TfcDbCheck>(10, 10, 120, 20, "Paid");
    paid->SetDataSource(pupils.src);
    paid->SetDataField("Paid");
    stage.Show();
    EXPECT_TRUE(paid->Selected());
    int clicks = 0;
    paid->OnClick = [&](TObject*) { ++clicks; };
    SimulateClick(paid, 5, 5);
    EXPECT_FALSE(pupils.F("Paid")->AsBoolean());
    EXPECT_FALSE(paid->Selected());
    EXPECT_EQ(clicks, 1);
    pupils.F("Paid")->Clear();
    EXPECT_FALSE(paid->Selected());
    pupils.ds->Post();
    pupils.ds->SetReadOnly(true);
    SimulateClick(paid, 5, 5);
    EXPECT_FALSE(paid->Selected());
    EXPECT_TRUE(pupils.F("Paid")->IsNull());
    EXPECT_EQ(clicks, 1);
    // Esc shows the field again after a change that was not written.
    pupils.ds->SetReadOnly(false);
    pupils.ds->Edit();
    paid->SetFocus();
    paid->SetSelected(true);
    SimulateKey(paid, VK_ESCAPE);
    EXPECT_FALSE(paid->Selected());
}

TEST_F(FaceTest, RadioMasterSelectsByValueAndKeepsUnknownValues) {
    TPupils pupils;
    TStage stage(nullptr);
    auto* master = stage.Put<TfcDbRadioMaster>(10, 10, 120, 20, "Car");
    auto* bike = stage.Put<TfcDbRadioSlave>(10, 40, 120, 20, "Motorbike");
    auto* lorry = stage.Put<TfcDbRadioSlave>(10, 70, 120, 20, "Lorry");
    std::vector<TfcRadio*> group{master, bike, lorry};
    for (int i = 0; i < 3; ++i) {
        group[size_t(i)]->SetRadioGroup(2);
        group[size_t(i)]->WRadioIndex(i);
    }
    bike->SetRadioMaster(master);
    lorry->SetRadioMaster(master);
    master->SetDataSource(pupils.src);
    master->SetDataField("Kind");
    stage.Show();
    auto shown = [&] {
        return std::vector<bool>{master->Selected(), bike->Selected(), lorry->Selected()};
    };
    // Ann's kind is 1, Bob's 7 (no button stands for it).
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, false}));
    pupils.ds->Next();
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false}));
    pupils.ds->Edit();
    master->DataLink()->Modified();
    pupils.ds->Post();
    EXPECT_EQ(pupils.F("Kind")->AsInteger(), 7);
    // The user's choice is written, by a slave or by the master itself.
    SimulateClick(lorry, 5, 5);
    EXPECT_EQ(pupils.F("Kind")->AsInteger(), 2);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
    SimulateClick(master, 5, 5);
    EXPECT_EQ(pupils.F("Kind")->AsInteger(), 0);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
    pupils.ds->Post();
    // A slave without master does nothing.
    lorry->SetRadioMaster(nullptr);
    SimulateClick(lorry, 5, 5);
    EXPECT_EQ(pupils.F("Kind")->AsInteger(), 0);
    EXPECT_FALSE(lorry->Selected());
}

TEST_F(FaceTest, DataTextsShowTheFieldOrTheirName) {
    TPupils pupils;
    TStage stage(nullptr);
    auto* text = stage.Put<TfcDbText>(10, 10, 120, 20);
    text->SetName("PupilName");
    text->SetDataSource(pupils.src);
    text->SetDataField("First");
    stage.Show();
    EXPECT_EQ(text->Caption(), "Ann");
    pupils.ds->Next();
    EXPECT_EQ(text->Caption(), "Bob");
    text->SetDataField("");
    EXPECT_EQ(text->Caption(), "");
    text->SetDesigning(true);
    text->SetLoading(true);
    text->Loaded();
    EXPECT_EQ(text->Caption(), "PupilName");
}

TEST_F(FaceTest, DataSourcesGoToTheControlsThatCanUseThem) {
    TPupils pupils, other;
    TStage stage(nullptr);
    auto* name = stage.Put<TfcDbEdit>(10, 10, 120, 22);
    name->SetDataField("First;Surname");
    auto* missing = stage.Put<TfcDbEdit>(10, 40, 120, 22);
    missing->SetDataField("NoSuchField");
    auto* check = stage.Put<TfcDbCheck>(10, 70, 120, 20);
    check->SetDataField("Paid");
    auto* radio = stage.Put<TfcDbRadioMaster>(10, 100, 120, 20);
    radio->SetDataField("Kind");
    auto* text = stage.Put<TfcDbText>(10, 130, 120, 20);
    text->SetDataField("Surname");
    auto* bound = stage.Put<TfcDbText>(10, 160, 120, 20);
    bound->SetDataSource(other.src);
    bound->SetDataField("First");
    auto* navig = new TDbNavig(&stage);
    auto* plain = stage.Put<TfcLabel>(10, 190, 120, 20);
    (void)plain;

    SetDataSourceToOwner(&stage, pupils.src);
    for (TDataSourceTaker* t : std::initializer_list<TDataSourceTaker*>{check, radio, text, navig})
        EXPECT_EQ(t->TakerDataSource(), pupils.src);
    EXPECT_EQ(name->DataSource(), pupils.src);
    EXPECT_EQ(missing->DataSource(), nullptr);
    EXPECT_EQ(bound->DataSource(), other.src);
    EXPECT_EQ(text->Caption(), "Baker");
    EXPECT_TRUE(check->Selected());

    RemoveDataSourceFromOwner(&stage, other.src);
    EXPECT_EQ(bound->DataSource(), nullptr);
    EXPECT_EQ(check->DataSource(), pupils.src);
    RemoveDataSourceFromOwner(&stage, nullptr);
    EXPECT_EQ(name->DataSource(), nullptr);
    for (TDataSourceTaker* t : std::initializer_list<TDataSourceTaker*>{check, radio, text, navig})
        EXPECT_EQ(t->TakerDataSource(), nullptr);
    // A freed source leaves its controls.
    check->SetDataSource(other.src);
    delete other.src;
    other.src = nullptr;
    EXPECT_EQ(check->DataSource(), nullptr);
}

// A themed data grid takes the source whatever fields its dataset has, unless it shows another already,
// and shows the source's records.
TEST_F(FaceTest, DataSourcesGoToTheDataGridsThatHaveNone) {
    TPupils pupils, other;
    TStage stage(nullptr);
    auto* grid = stage.Put<TfcDbGrid>(10, 10, 280, 100);
    auto* bound = stage.Put<TfcDbGrid>(10, 120, 280, 60);
    bound->SetDataSource(other.src);
    SetDataSourceToOwner(&stage, pupils.src);
    EXPECT_EQ(grid->DataSource(), pupils.src);
    EXPECT_EQ(bound->DataSource(), other.src);
    stage.Show();
    grid->SetSelectedField(pupils.F("Surname"));
    EXPECT_EQ(grid->GetSelectedField(), pupils.F("Surname"));
    EXPECT_EQ(grid->RSelectedColumn()->GetFieldText(), "Baker");
    RemoveDataSourceFromOwner(&stage, other.src);
    EXPECT_EQ(grid->DataSource(), pupils.src);
    EXPECT_EQ(bound->DataSource(), nullptr);
    RemoveDataSourceFromOwner(&stage, nullptr);
    EXPECT_EQ(grid->DataSource(), nullptr);
}

namespace {

// A navigator over the pupils with a tool button for each action.
struct Navigator {
    TPupils pupils;
    TStage stage{nullptr};
    TDbNavig* navig;
    std::array<TfcToolBtn*, NavigBtnCount> buttons{};
    Navigator() {
        navig = new TDbNavig(&stage);
        for (int k = 0; k < NavigBtnCount; ++k) {
            buttons[size_t(k)] = stage.Put<TfcToolBtn>(10 + 30 * k, 10, 26, 26);
            navig->SetButton(TNavigBtn(k), buttons[size_t(k)]);
        }
        navig->SetDataSource(pupils.src);
        stage.Show();
    }
    std::string Enabled() const {
        std::string s;
        for (auto* b : buttons)
            s += b->Enabled() ? '1' : '0';
        return s;
    }
    int Id() const { return pupils.F("ID")->AsInteger(); }
};

} // namespace

TEST_F(FaceTest, NavigatorEnablesItsButtonsByTheDatasetState) {
    Navigator n;
    // first prior next last new refresh edit save undo delete
    EXPECT_EQ(n.Enabled(), "0011110001"); // browsing the first record
    n.pupils.ds->Next();
    EXPECT_EQ(n.Enabled(), "1111110001");
    n.pupils.ds->Edit();
    EXPECT_EQ(n.Enabled(), "1111111111");
    n.pupils.ds->Cancel();
    n.pupils.ds->Last();
    EXPECT_EQ(n.Enabled(), "1100110001");
    n.navig->SetEnabled(false);
    EXPECT_EQ(n.Enabled(), "0000000000");
    n.navig->SetEnabled(true);
    EXPECT_EQ(n.Enabled(), "1100110001");
    n.pupils.ds->SetReadOnly(true);
    n.pupils.ds->First();
    EXPECT_EQ(n.Enabled(), "0011000000");
    n.pupils.ds->SetReadOnly(false);
    n.pupils.ds->EmptyDataSet();
    EXPECT_EQ(n.Enabled(), "0000110000");
    n.pupils.ds->Close();
    EXPECT_EQ(n.Enabled(), "0000000000");
}

TEST_F(FaceTest, NavigatorRunsActionsAsksBeforeDeletingAndHonoursVetoes) {
    Navigator n;
    std::vector<TControl*> after;
    n.navig->AfterAct = [&](TObject* b) { after.push_back(static_cast<TControl*>(b)); };
    SimulateClick(n.buttons[nbLast], 5, 5);
    EXPECT_EQ(n.Id(), 3);
    SimulateClick(n.buttons[nbPrior], 5, 5);
    EXPECT_EQ(n.Id(), 2);
    // The edit button is enabled only while editing, so the record enters editing by its action alone.
    EXPECT_FALSE(n.buttons[nbEdit]->Enabled());
    n.navig->BtnClick(n.buttons[nbEdit]);
    EXPECT_EQ(n.pupils.ds->State(), dsEdit);
    SimulateClick(n.buttons[nbEdit], 5, 5);
    EXPECT_EQ(n.pupils.ds->State(), dsEdit);
    n.pupils.F("First")->SetAsString("Robert");
    SimulateClick(n.buttons[nbPost], 5, 5);
    EXPECT_EQ(n.pupils.F("First")->AsString(), "Robert");
    SimulateClick(n.buttons[nbInsert], 5, 5);
    EXPECT_EQ(n.pupils.ds->State(), dsInsert);
    SimulateClick(n.buttons[nbCancel], 5, 5);
    EXPECT_EQ(n.pupils.ds->RecordCount(), 3);
    EXPECT_EQ(after.size(), 7u);
    EXPECT_EQ(after.front(), n.buttons[nbLast]);

    // A veto stops the action and AfterAct.
    n.navig->BeforeAct = [](TControl*, bool& allow) { allow = false; };
    SimulateClick(n.buttons[nbFirst], 5, 5);
    EXPECT_NE(n.Id(), 1);
    EXPECT_EQ(after.size(), 7u);
    n.navig->BeforeAct = nullptr;

    // The delete question: its answer, or BeforeDelete's own decision without asking.
    struct Case {
        int action;   // what BeforeDelete sets (2 asks)
        int answer;   // the answer to "Delete record?"
        bool deleted;
        bool asked;
    };
    const Case cases[] = {{2, IDCANCEL, false, true}, {1, IDOK, false, false}, {0, IDCANCEL, true, false},
                          {2, IDOK, true, true}};
    for (const Case& k : cases) {
        n.navig->BeforeDelete = [&](TControl*, int& action) { action = k.action; };
        ClearTestAnswers();
        AnswerNextMessageBox(k.answer);
        const size_t boxes = Boxes().size(), acts = after.size();
        const int count = n.pupils.ds->RecordCount();
        SimulateClick(n.buttons[nbDelete], 5, 5);
        EXPECT_EQ(n.pupils.ds->RecordCount(), k.deleted ? count - 1 : count) << k.action;
        ASSERT_EQ(Boxes().size(), boxes + (k.asked ? 1 : 0)) << k.action;
        if (k.asked) {
            EXPECT_NE(Boxes().back().find("Delete record?"), AnsiString::npos);
        }
        EXPECT_EQ(after.size(), acts + 1);
    }
    ClearTestAnswers();
    AnswerBoxes(IDOK, 20);
}

TEST_F(FaceTest, NavigatorRepeatsPriorAndNextWhileHeld) {
    Navigator n;
    n.navig->SetUseTimer(true);
    // A first press and release makes the repeat timer. Its handler is then wrapped so that only this
    // test's ticks repeat: on a slow machine the real timer would otherwise fire by itself while the
    // simulated events are handled, and the steps below would count one move too many.
    SimulateMouseDown(n.buttons[nbNext], 5, 5);
    SimulateMouseUp(n.buttons[nbNext], 5, 5);
    n.pupils.ds->First();
    TTimer* timer = n.navig->RepeatTimer();
    ASSERT_NE(timer, nullptr);
    const TNotifyEvent repeat = timer->OnTimer();
    bool byTest = false;
    timer->SetOnTimer([&](TObject* sender) {
        if (byTest) repeat(sender);
    });
    auto tick = [&] {
        byTest = true;
        timer->OnTimer()(timer);
        byTest = false;
    };
    SimulateMouseDown(n.buttons[nbNext], 5, 5);
    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 400u);
    EXPECT_EQ(n.Id(), 1);
    tick();
    EXPECT_EQ(timer->Interval(), 100u);
    EXPECT_EQ(n.Id(), 2);
    tick();
    EXPECT_EQ(n.Id(), 3);
    // The release stops the repeat; the button's own click follows.
    n.pupils.ds->First();
    SimulateMouseUp(n.buttons[nbNext], 5, 5);
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(n.navig->Pressed(), nullptr);
    // Other buttons, and navigators without the timer, do not repeat.
    SimulateMouseDown(n.buttons[nbLast], 5, 5);
    EXPECT_FALSE(timer->Enabled());
    SimulateMouseUp(n.buttons[nbLast], 5, 5);
    n.navig->SetUseTimer(false);
    SimulateMouseDown(n.buttons[nbPrior], 5, 5);
    EXPECT_FALSE(timer->Enabled());
    SimulateMouseUp(n.buttons[nbPrior], 5, 5);
    // A freed button leaves the navigator.
    delete n.buttons[nbDelete];
    EXPECT_EQ(n.navig->BtnDelete(), nullptr);
}
