// The options dialog and the small dialogs: application options, week days, the missing connection,
// the locked audit file, drive information, the brush pattern editor and the password dialogs.

#include "menu_fixture.h"

#include <filesystem>

#include "dialog_helpers.h"
#include "face/face_theme.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcctrl_lists.h"
#include "face/pops.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_install.h"
#include "foundation/fn_paths.h"
#include "foundation/glob.h"
#include "foundation/fn_settings.h"
#include "foundation/ini.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "shell/basewincpp.h"
#include "shell/dlg_diskinfo.h"
#include "shell/dlg_input.h"
#include "shell/dlg_options.h"
#include "shell/dlg_pattern.h"

// ----------------------------------------------------------------------------------------- options

TEST_F(ShellTest, OptionsOkWritesTheBitsTheWheelAndTheGap) {
    APLO = Audit | PlaySound;
    GridWheel = 3;
    UpgradeGap = ugWeek;
    // The answer is queued first and runs inside EditAplo, while the dialog is modal; a failed
    // ASSERT in it leaves only the lambda, not the test.
    AnswerNextModal([](TCustomForm* f) {
        auto* dlg = dynamic_cast<TFAplo*>(f);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(f->Caption(), "Application Options");
        EXPECT_TRUE(dlg->Check(Audit)->Selected());
        EXPECT_TRUE(dlg->Check(PlaySound)->Selected());
        EXPECT_FALSE(dlg->Check(VerboseStatus)->Selected());
        EXPECT_EQ(dlg->eGridWheel->Text(), "3");
        EXPECT_EQ(dlg->eUpgradeGap->ItemIndex(), int(ugWeek));
        EXPECT_FALSE(dlg->LabMaintenance->Visible());
        EXPECT_EQ(dlg->HelpTopic->Caption(), "Help on Options");
        // Click toggles a tick: Audit goes off, VerboseStatus and NoStartPage come on and
        // PlaySound stays, which gives the mask expected after EditAplo.
        dlg->Check(Audit)->Click();
        dlg->Check(VerboseStatus)->Click();
        dlg->Check(NoStartPage)->Click();
        dlg->eUpgradeGap->SetItemIndex(ugMonth);
        // More lines than the wheel may scroll are refused, and the window stays for a value in range.
        dlg->eGridWheel->SetText("250");
        // A refused OK leaves ModalResult at mrNone, so the same answer can correct the field and
        // press OK again.
        dlg->BtnOK->Click();
        EXPECT_EQ(f->ModalResult(), mrNone);
        EXPECT_EQ(ErrHint->HintText(), "Invalid value for the field Scroll grid by\rThe allowed range is 1 to 100");
        ErrHint->HideHint();
        dlg->eGridWheel->SetText("100");
        dlg->BtnOK->Click();
    });
    EXPECT_TRUE(EditAplo());
    EXPECT_EQ(APLO, DWord(PlaySound | VerboseStatus | NoStartPage));
    EXPECT_EQ(GridWheel, 100);
    EXPECT_EQ(UpgradeGap, ugMonth);
    EXPECT_EQ(Lif->rInt("user", "APLO", 0), int(PlaySound | VerboseStatus | NoStartPage));
    EXPECT_EQ(Lif->rInt("user", "GridWheel", 0), 100);
    EXPECT_EQ(Lif->rInt("user", "UpgradeGap", 0), int(ugMonth));
}

TEST_F(ShellTest, OptionsNameTheSchoolInTheInstallationSettings) {
    Installation.SchoolName = "Old Name";
    // The helper returns before the dialog opens, so the queued lambda copies typed and ok;
    // references to them would dangle by then.
    auto answer = [](const char* typed, bool ok) {
        AnswerNextModal([=](TCustomForm* f) {
            auto* dlg = dynamic_cast<TFAplo*>(f);
            ASSERT_NE(dlg, nullptr);
            dlg->eSchoolName->SetText(typed);
            (ok ? dlg->BtnOK : dlg->BtnCancel)->Click();
        });
    };
    // The typed name has blanks at both ends, and OK trims them before the name reaches
    // Installation, Global and install.ini.
    answer("  Ashford Driving School ", true);
    EXPECT_TRUE(EditAplo());
    EXPECT_EQ(Installation.SchoolName, "Ashford Driving School");
    EXPECT_EQ(Global.SchoolName, "Ashford Driving School");
    EXPECT_EQ(TNetIniFile(MeFname("install.ini")).rStr("install", "SchoolName", ""), "Ashford Driving School");
    // Read back as the next start reads it; Cancel keeps the name.
    Installation.SchoolName.clear();
    LoadInstallSettings();
    EXPECT_EQ(Installation.SchoolName, "Ashford Driving School");
    answer("Another", false);
    EXPECT_FALSE(EditAplo());
    EXPECT_EQ(Installation.SchoolName, "Ashford Driving School");
    EXPECT_EQ(TNetIniFile(MeFname("install.ini")).rStr("install", "SchoolName", ""), "Ashford Driving School");
    Installation.SchoolName.clear();
    Global.SchoolName.clear();
}

TEST_F(ShellTest, OptionsMessageBoxesTakeEffectAtOnceAndCancelPutsThemBack) {
    APLO = Audit;
    InitMsgBoxPtr(); // the themed boxes in force
    ASSERT_TRUE(OnInform != nullptr);
    // Filled by reference from inside the dialog, because the state it records lasts only until
    // Cancel undoes it.
    bool systemDuring = false;
    AnswerNextModal([&](TCustomForm* f) {
        auto* dlg = dynamic_cast<TFAplo*>(f);
        dlg->Check(UseWinMessageBox)->Click();
        // A null OnInform means that system boxes are used. It is read before OK or Cancel, so the
        // tick has to work while the dialog is still open.
        systemDuring = OnInform == nullptr && GetAPLO(UseWinMessageBox);
        // "Use Windows Button" rebuilds OK and Cancel.
        dlg->Check(UseWinButton)->Click();
        // The buttons are read through dlg again after the click, since a pointer taken before the
        // rebuild might no longer be valid.
        EXPECT_TRUE(dlg->BtnOK->WindowsButton());
        EXPECT_TRUE(dlg->BtnCancel->WindowsButton());
        dlg->BtnCancel->Click();
    });
    // The sample box opens during the dialog, so its IDOK has to be queued before EditAplo starts.
    AnswerBoxes(IDOK, 1);
    EXPECT_FALSE(EditAplo());
    EXPECT_TRUE(systemDuring);
    EXPECT_TRUE(BoxShown("Sample Message Box")) << "the sample shows as a system box";
    EXPECT_EQ(APLO, DWord(Audit));
    EXPECT_TRUE(OnInform != nullptr) << "Cancel restores the themed boxes";
    ClearMsgBoxPtr();
}

TEST_F(ShellTest, OptionsNeedAnAdministrator) {
    // With FreeAccess off and the level at operator, EditAplo answers with a message box and false
    // instead of opening the dialog, so only a box answer is queued.
    DbUsers->FreeAccess = false;
    DbUsers->CurrentLevel = ulOperator;
    AnswerBoxes(IDOK, 1);
    EXPECT_FALSE(EditAplo());
    EXPECT_EQ(PendingModalAnswers(), 0);
    EXPECT_TRUE(BoxShown("Access Denied"));
    DbUsers->FreeAccess = true;
}

TEST_F(MenuTest, SameWindowOptionClosesTheOpenListsAndSoundFollows) {
    MakeMain();
    // After the menu command this window may already be freed, so it is only compared as an
    // address and not dereferenced.
    auto* list = new TFBaseWinCpp(Application, 0);
    list->Show();
    APLO = Audit;
    AnswerNextModal([](TCustomForm* f) {
        auto* dlg = dynamic_cast<TFAplo*>(f);
        dlg->Check(ListsSameWin)->Click();
        dlg->Check(PlaySound)->Click();
        dlg->BtnOK->Click();
    });
    // Starts false, so a true at the end can only come from the chosen PlaySound bit being applied
    // to the grid.
    grid.sound = false;
    Choose("Set_ApplOptions1");
    // Closing a window is finished by queued events, so they have to run before Screen is
    // searched.
    ProcessPendingEvents();
    bool stillOpen = false;
    for (int i = 0; i < Screen->FormCount(); ++i) stillOpen = stillOpen || Screen->Forms(i) == list;
    EXPECT_FALSE(stillOpen);
    EXPECT_TRUE(grid.sound);
}

// -------------------------------------------------------------------------------------- week days

TEST_F(ShellTest, WeekDaysAsABitSet) {
    TPanel anchor(nullptr);
    // Bit n stands for Days[n]: 0x41 has bits 0 and 6, so the first and the last box open ticked.
    Byte days = 0x41;
    TColor colour = 0;
    AnswerNextModal([&](TCustomForm* f) {
        auto* dlg = dynamic_cast<TFWeekDays*>(f);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(f->Caption(), "Week days");
        std::vector<bool> ticked;
        for (TfcCheck* d : dlg->Days) ticked.push_back(d->Selected());
        EXPECT_EQ(ticked, (std::vector<bool>{true, false, false, false, false, false, true}));
        colour = f->Color();
        // Day 2 comes on (0x04) and day 6 goes off (0x40), which turns 0x41 into 0x05.
        dlg->Days[2]->Click();
        dlg->Days[6]->Click();
        f->SetModalResult(mrOk);
    });
    EXPECT_TRUE(GetWeekDays(&anchor, days, faAsPopup));
    EXPECT_EQ(days, 0x05);
    EXPECT_EQ(colour, THEME->MenuItem->Brush()->Color());
    // Cancel keeps the set; a dialog placement takes the form colour.
    AnswerNextModal([&](TCustomForm* f) {
        colour = f->Color();
        // Unticking day 0 would make the set 0x04; the 0x05 found afterwards shows that Cancel
        // dropped the click.
        dynamic_cast<TFWeekDays*>(f)->Days[0]->Click();
        f->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(GetWeekDays(&anchor, days, faAsDialog));
    EXPECT_EQ(days, 0x05);
    EXPECT_EQ(colour, THEME->cFormBk);
}

// -------------------------------------------------------------------------- connection, locked file

TEST_F(ShellTest, NoConnectionAnswers) {
    // The tick counts only together with OK: it turns ancOk into ancDoNotAsk, while Cancel gives
    // ancCancel even with the box ticked.
    struct TCase {
        TModalResult result;
        bool tick;
        TAskNoConn answer;
    } cases[] = {{mrOk, false, ancOk}, {mrOk, true, ancDoNotAsk}, {mrCancel, true, ancCancel}};
    for (const TCase& c : cases) {
        // Emptied on each turn, so the comparison below also proves that one call plays exactly
        // one warning sound.
        sounds.clear();
        AnswerNextModal([&c](TCustomForm* f) {
            auto* dlg = dynamic_cast<TFNoConn*>(f);
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(f->Caption(), "Telephone Connection");
            EXPECT_EQ(dlg->Head1->Caption(), "Connection to telephone line cannot be detected");
            if (c.tick) dlg->cbDoNotAsk->Click();
            f->SetModalResult(c.result);
        });
        EXPECT_EQ(AskNoConnection(), c.answer);
        EXPECT_EQ(sounds, (std::vector<AnsiString>{ResWavName(wavWARNING)}));
    }
}

// The number returned tells how the dialog was left. Esc gives 2 like BtnIgnore, and as that
// button is not marked Cancel, the result cannot come from the button's own Esc handling.
TEST_F(ShellTest, LockedAuditFileAnswersAndEscGivesIgnore) {
    struct TCase {
        const char* button; // "" : Esc
        int result;
    } cases[] = {{"BtnTryAgain", 4}, {"BtnSave", 6}, {"BtnIgnore", 2}, {"", 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.result);
        AnswerNextModal([&c](TCustomForm* f) {
            auto* dlg = dynamic_cast<TFLockedAudiFile*>(f);
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(f->Caption(), "Locked File");
            EXPECT_EQ(dlg->LabFile->Caption(), "audit.dat");
            EXPECT_EQ(dlg->Memo1->Lines()->Strings(1), "errno 11");
            EXPECT_TRUE(dlg->BtnTryAgain->Default());
            EXPECT_FALSE(dlg->BtnIgnore->Cancel()) << "Ignore is not bound to Esc";
            if (*c.button)
                Part<TfcButton>(f, c.button)->Click();
            else
                SimulateKey(dlg, VK_ESCAPE);
        });
        EXPECT_EQ(ShowLockedAudiFile("audit.dat", "errno 11", "C:\\Audit\\audit.dat"), c.result);
    }
}

// -------------------------------------------------------------------------------------- disk info

TEST_F(ShellTest, DiskInfoListsTheVolumesOfTheMountTable) {
    const std::string usb = home.Path() + "/usb", share = home.Path() + "/net";
    std::filesystem::create_directories(usb);
    std::filesystem::create_directories(share);
    const std::string table = home.Path() + "/mounts";
    // The proc line gets neither a row nor a letter, so the other three become C for the root, D
    // for the vfat volume and E for the share.
    Write(table, "/dev/sda1 / ext4 rw 0 0\nproc /proc proc rw 0 0\n/dev/sdb1 " + usb +
                     " vfat rw 0 0\nserver:/share " + share + " nfs rw 0 0\n");
    // MountTableFile is global. It is put back right after DiskInfo, ahead of the first ASSERT
    // outside the dialog, so a failing check there cannot leave the test's table in force.
    const AnsiString saved = MountTableFile;
    MountTableFile = table;
    std::vector<AnsiString> rows;
    AnsiString detailsE, typeE, explored;
    int selected = -1, percentC = -1;
    opened.clear();
    AnswerNextModal([&](TCustomForm* f) {
        auto* dlg = dynamic_cast<TFDiskInfo*>(f);
        ASSERT_NE(dlg, nullptr);
        EXPECT_FALSE(dlg->BtnOK->Visible());
        EXPECT_EQ(dlg->BtnCancel->Caption(), "E&xit");
        for (int i = 0; i < dlg->LB->Items()->Count(); ++i) rows.push_back(dlg->LB->Items()->Strings(i));
        selected = dlg->LB->ItemIndex();
        dlg->LB->SetItemIndex(2);
        // The handler is called by hand after ItemIndex is set, so the details are brought to row
        // E as a click would do.
        dlg->LB->OnClick(dlg->LB);
        detailsE = dlg->Value("Drive:")->Caption();
        typeE = dlg->Value("Type:")->Caption();
        dlg->ExplorerClick();
        // Refresh drops the choice of E and goes back to the first row, so the checks after it are
        // about C.
        dlg->RefreshClick();
        EXPECT_EQ(dlg->Drive(), 'C');
        EXPECT_EQ(dlg->LB->ItemIndex(), 0);
        EXPECT_EQ(dlg->Value("Drive:")->Caption(), "C:");
        EXPECT_EQ(dlg->Value("Preserves the case of filenames:")->Caption(), "Yes");
        percentC = dlg->UsedPercent();
        EXPECT_FALSE(dlg->LabRequired->Visible());
        SimulateKey(dlg, VK_ESCAPE);
    });
    // A small letter is accepted: 'd' selects row D, which is index 1.
    DiskInfo('d');
    MountTableFile = saved;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "C=Fixed /");
    EXPECT_EQ(rows[1].substr(0, 2), "D=");
    EXPECT_EQ(rows[2], "E=Network " + share + "/");
    EXPECT_EQ(selected, 1) << "the row of the drive asked for";
    EXPECT_EQ(detailsE, "E:");
    EXPECT_EQ(typeE, "Network");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find(share), AnsiString::npos);
    // The root volume is the machine's own, so its fill level can only be checked as a range.
    EXPECT_GE(percentC, 1);
    EXPECT_LE(percentC, 100);
}

// ----------------------------------------------------------------------------------- brush pattern

TEST_F(ShellTest, BrushPatternPaintsCellsAndWritesItsText) {
    TFaceSet* face = THEME->Box1;
    face->Brush()->WPattern("");
    AnsiString pattern = "unchanged";
    AnswerNextModal([](TCustomForm* f) {
        auto* dlg = dynamic_cast<TFEditBrushPattern*>(f);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->LabPos->Caption(), "X: 0, Y: 0");
        EXPECT_EQ(dlg->Cell(3, 3), clWhite) << "no pattern: white cells";
        // A TColor holds blue, green and red from the high byte down, while the pattern text
        // writes red first: 0x00336699 becomes 996633 and 0x00010203 becomes 030201.
        dlg->ColorLeft->Brush()->SetColor(0x00336699);  // red 99, green 66, blue 33
        dlg->ColorRight->Brush()->SetColor(0x00010203);
        // A left drag over the first row's first two cells, a right click on the last cell.
        SimulateMouseDown(dlg->Grid, 5, 5);
        // Cells are 24 pixels wide: x 5 falls in column 0 and x 30 in column 1, both in row 0.
        SimulateMouseMove(dlg->Grid, 30, 5, ssLeft);
        SimulateMouseUp(dlg->Grid, 30, 5);
        // 8 * 24 - 2 is 190, and 190 / 24 gives 7, the last column and row; the position label
        // counts from 1 and shows 8.
        SimulateClick(dlg->Grid, 8 * 24 - 2, 8 * 24 - 2, mbRight);
        EXPECT_EQ(dlg->Cell(0, 0), TColor(0x00336699));
        EXPECT_EQ(dlg->Cell(1, 0), TColor(0x00336699));
        EXPECT_EQ(dlg->Cell(2, 0), clWhite);
        EXPECT_EQ(dlg->Cell(7, 7), TColor(0x00010203));
        EXPECT_EQ(dlg->LabPos->Caption(), "X: 8, Y: 8");
        f->SetModalResult(mrOk);
    });
    EXPECT_TRUE(EditBrushPattern(face, pattern));
    // Cells are written row by row: two painted ones, 61 white ones for i from 2 to 62 and the
    // last, 64 in all, each followed by a comma.
    std::string expected = "996633,996633,";
    for (int i = 2; i < 63; ++i) expected += "FFFFFF,";
    expected += "030201,";
    EXPECT_EQ(pattern, expected);

    // A pattern of one colour: 64 times the same six digits and a comma.
    AnswerNextModal([](TCustomForm* f) {
        auto* dlg = dynamic_cast<TFEditBrushPattern*>(f);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) dlg->SetCell(c, r, 0x00A0B0C0);
        f->SetModalResult(mrOk);
    });
    EXPECT_TRUE(EditBrushPattern(face, pattern));
    std::string one;
    for (int i = 0; i < 64; ++i) one += "C0B0A0,";
    EXPECT_EQ(pattern, one);
    // The text read back gives the same cells.
    face->Brush()->WPattern(pattern);
    AnswerNextModal([](TCustomForm* f) {
        EXPECT_EQ(dynamic_cast<TFEditBrushPattern*>(f)->Cell(5, 2), TColor(0x00A0B0C0));
        // BtnClear alone ends the dialog: no ModalResult is set here, yet EditBrushPattern returns
        // true with an empty text.
        dynamic_cast<TFEditBrushPattern*>(f)->BtnClear->Click();
    });
    EXPECT_TRUE(EditBrushPattern(face, pattern));
    EXPECT_EQ(pattern, "");
    AnswerNextModalWith(mrCancel);
    pattern = "kept";
    EXPECT_FALSE(EditBrushPattern(face, pattern));
    EXPECT_EQ(pattern, "kept");
    face->Brush()->WPattern("");
}

// ---------------------------------------------------------------------------------------- passwords

TEST_F(ShellTest, InputPasswordRequiresOne) {
    AnsiString password = "old";
    AnswerNextModal([](TCustomForm* f) {
        auto* dlg = dynamic_cast<TFInputPassword*>(f);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(f->Caption(), "Password");
        EXPECT_NE(dlg->ePassword->PasswordChar(), 0);
        // The old password is not offered in the field, so an OK pressed at once is refused as
        // empty.
        dlg->BtnOK->Click();
        EXPECT_EQ(f->ModalResult(), mrNone) << "kept open";
        dlg->ePassword->SetText("s3cret");
        dlg->BtnOK->Click();
    });
    EXPECT_TRUE(InputPassword(password));
    EXPECT_EQ(password, "s3cret");
    EXPECT_EQ(Boxes(), (std::vector<AnsiString>{"Password required"}));
    AnswerNextModalWith(mrCancel);
    EXPECT_FALSE(InputPassword(password));
    EXPECT_EQ(password, "s3cret");
}

TEST_F(ShellTest, ResetPasswordNeedsSixCharactersAndGeneratesEight) {
    AnsiString school, fresh;
    AnswerNextModal([](TCustomForm* f) {
        auto* dlg = dynamic_cast<TFResetPassword*>(f);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->LabSchool->Caption(), "Password for   lee_school");
        EXPECT_EQ(dlg->LabNew->Caption(), "New password for   lee_ann");
        EXPECT_FALSE(dlg->cbShow->Selected());
        EXPECT_NE(dlg->eNew->PasswordChar(), 0);
        // Both needed; then at least six characters.
        dlg->BtnOK->Click();
        dlg->eSchool->SetText("school1");
        dlg->eNew->SetText("abcde");
        dlg->BtnOK->Click();
        EXPECT_EQ(f->ModalResult(), mrNone);
        dlg->eNew->SetText("abcdef");
        dlg->BtnOK->Click();
    });
    EXPECT_TRUE(ResetPassword(school, fresh, "lee_school", "lee_ann"));
    EXPECT_EQ(school, "school1");
    EXPECT_EQ(fresh, "abcdef");
    EXPECT_EQ(Boxes(), (std::vector<AnsiString>{"Password required", "New password must be at least 6 characters"}));

    // "Generate Password": eight characters of the unmistakable alphabet, shown in clear, remembered.
    AnswerNextModal([](TCustomForm* f) {
        auto* dlg = dynamic_cast<TFResetPassword*>(f);
        dlg->eSchool->SetText("school1");
        dlg->BtnGenerate->Click();
        EXPECT_TRUE(dlg->cbShow->Selected());
        EXPECT_EQ(dlg->eNew->PasswordChar(), 0);
        dlg->BtnOK->Click();
    });
    EXPECT_TRUE(ResetPassword(school, fresh, "lee_school", "lee_ann"));
    // Checked before the alphabet, because find_first_not_of gives npos for an empty string too.
    ASSERT_EQ(fresh.size(), 8u);
    EXPECT_EQ(fresh.find_first_not_of("23456789qwertyuiopasdfghjkzxcvbnmQWERTYUPASDFGHJKLZXCVBNM"), AnsiString::npos);
    EXPECT_TRUE(Lif->rBool("resetpsw", "show", false));
}
