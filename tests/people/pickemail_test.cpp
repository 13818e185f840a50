// The e-mail recipients picker on a real diary: including and excluding addresses, the saved mailing
// lists as another program reads them, the address typed for a row without one, the refused list names
// and the confirmations.

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "face/fcctrl_buttons.h"
#include "face/fcctrl_lists.h"
#include "face/fcgrid.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_mailfiles.h"
#include "foundation/fn_paths.h"
#include "people/people_fixture.h"
#include "people/pickemail.h"
#include "shell/dlg_input.h"

namespace people_test {
namespace {

// The operating system's form of a stored path.
std::string OsPath(const AnsiString& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

class PickEmail : public TPeopleTest {
protected:
    // Anna and Cara with addresses, Ben without; the diary open.
    void MakePupils() {
        OpenDiaryWithBob();
        anna = AddPupil("Anna", "Smith", "anna@example.org");
        ben = AddPupil("Ben", "Jones", "");
        cara = AddPupil("Cara", "O'Neill", "cara@example.org");
    }
    AnsiString AddPupil(const char* name1, const char* name2, const char* email) {
        const AnsiString key = TbPup->AddPupil(name1, name2);
        if (*email) {
            TbPup->SelectPupil(key);
            EXPECT_TRUE(TbPup->Edit(true));
            TbPup->Email->SetAsString(email);
            EXPECT_TRUE(TbPup->Post(true));
        }
        return key;
    }
    // Runs the picker with the action inside it; the call's answer.
    bool RunPicker(TMailList& list, const AnsiString& pupil, std::function<void(TFPickEmail*)> action) {
        AnswerNextModal([action](TCustomForm* form) {
            auto* picker = dynamic_cast<TFPickEmail*>(form);
            ASSERT_NE(picker, nullptr) << form->Name();
            action(picker);
            if (picker->ModalResult() == mrNone) picker->SetModalResult(mrCancel);
        });
        return PeopleNeighbour().PickEmailRecipients(list, pupil);
    }
    // The next input dialog answers the text with OK.
    static void TypeNext(const AnsiString& text) {
        AnswerNextModal([text](TCustomForm* form) {
            auto* input = dynamic_cast<TFInput*>(form);
            ASSERT_NE(input, nullptr) << form->Name();
            input->Edit1->SetText(text);
            input->SetModalResult(mrOk);
        });
    }
    static void Locate(TFPickEmail* picker, const AnsiString& key) {
        ASSERT_TRUE(picker->ListDataSet()->Locate("SID", Variant(key), TLocateOptions()));
    }
    static std::string ReadFile(const AnsiString& path) {
        std::ifstream in(OsPath(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Every line of the list file as Python's e-mail address parser reads it: "name|address" lines.
    std::string ParseWithPython(const AnsiString& path) {
        const std::string script = home.Path() + "parse_lst.py";
        std::ofstream(script) << "import sys, email.utils\n"
                                 "for line in open(sys.argv[1], encoding='cp1252').read().splitlines():\n"
                                 "    name, addr = email.utils.parseaddr(line)\n"
                                 "    print(name + '|' + addr)\n";
        std::FILE* pipe = popen(("python3 '" + script + "' '" + OsPath(path) + "'").c_str(), "r");
        if (!pipe) return "<no python>";
        std::string out;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
        return out;
    }
    AnsiString anna, ben, cara;
};

TEST_F(PickEmail, IncludingSavingAndTheListFileAsAnotherProgramReadsIt) {
    MakePupils();
    // A list named "Default" exists; the caller's unnamed list is saved beside it.
    ForceDir(PathMailingList());
    std::ofstream(OsPath(PathMailingList() + "Default.lst")) << "keep@example.org\r\n";
    TMailList list;
    list.Add("first@example.org");
    bool savedFlagAfterTwice = true;
    int countAfterTwice = 0, selected = -1;
    ASSERT_TRUE(RunPicker(list, anna, [&](TFPickEmail* picker) {
        EXPECT_EQ(picker->Caption(), "Mailing list");
        EXPECT_EQ(picker->MList->Count(), 1) << "the caller's list is shown, not the saved one";
        EXPECT_FALSE(picker->bMailListSave->Enabled());
        // The same row twice: one entry, selected; the second time changes nothing.
        Locate(picker, anna);
        picker->aInsExecute(picker);
        picker->MList->SetItemIndex(0);
        picker->aInsExecute(picker);
        countAfterTwice = list.Count();
        selected = picker->MList->ItemIndex();
        savedFlagAfterTwice = picker->bMailListSave->Enabled();
        // Include All adds the rows with an address only.
        picker->IncAllClick(picker);
        EXPECT_EQ(picker->MList->Count(), 3);
        Shoot(picker, "people_pick_email");
        // Exclude Selected on the last entry selects the new last one.
        picker->MList->SetItemIndex(2);
        picker->aDelExecute(picker);
        EXPECT_EQ(picker->MList->ItemIndex(), 1);
        picker->IncAllClick(picker);
        picker->MailingList_SaveClick(picker);
        EXPECT_FALSE(picker->bMailListSave->Enabled());
        EXPECT_EQ(picker->BtnMailLists->Caption(), "Mailing List: Default 2");
        picker->BtnOK->Click();
    }));
    EXPECT_EQ(countAfterTwice, 2);
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(savedFlagAfterTwice);
    EXPECT_EQ(list.FileName, "Default 2.lst");
    EXPECT_EQ(ReadFile(PathMailingList() + "Default.lst"), "keep@example.org\r\n") << "Default left as it was";
    EXPECT_EQ(ParseWithPython(PathMailingList() + "Default 2.lst"),
              "|first@example.org\nAnna Smith|anna@example.org\nCara O'Neill|cara@example.org\n");
    EXPECT_EQ(ReadLocalIni("FPickEmail", "MList"), "Default 2.lst");

    // The next picker with an empty list opens the list used last.
    TMailList next;
    EXPECT_FALSE(RunPicker(next, "", [](TFPickEmail* picker) {
        EXPECT_EQ(picker->BtnMailLists->Caption(), "Mailing List: Default 2");
        picker->ExlAllClick(picker);
        EXPECT_TRUE(picker->bMailListSave->Enabled());
    }));
    EXPECT_EQ(next.Count(), 0) << "Cancel leaves the caller's list as it was edited";
    EXPECT_EQ(next.FileName, "Default 2.lst");
}

TEST_F(PickEmail, ADoubleClickOnARowWithoutAddressAsksAndStoresIt) {
    MakePupils();
    TMailList list;
    list.Add("other@example.org");
    list.FileName = "Team.lst";
    ASSERT_TRUE(RunPicker(list, ben, [&](TFPickEmail* picker) {
        // Cancelled: nothing happens.
        AnswerNextModalWith(mrCancel);
        picker->GridDblClickEmail(picker);
        EXPECT_EQ(picker->ModalResult(), mrNone);
        TypeNext("ben@example.org");
        picker->GridDblClickEmail(picker);
    }));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], "\"Ben Jones\" <ben@example.org>");
    EXPECT_TRUE(list.FileName.empty()) << "a single address is no saved list";
    ASSERT_TRUE(TbPup->LocateSID(ben));
    EXPECT_EQ(TbPup->Email->AsString(), "ben@example.org");
    EXPECT_EQ(TbPup->CurrentPupSID(), ben);
}

TEST_F(PickEmail, InstructorsTheirAddressesAndTypedAddresses) {
    MakePupils();
    TMailList list;
    list.Add("x@example.org");
    ASSERT_TRUE(RunPicker(list, "", [&](TFPickEmail* picker) {
        picker->RadioOvu->Click();
        ASSERT_TRUE(picker->InstructorMode());
        ASSERT_TRUE(picker->ListDataSet()->Locate("OvuID", Variant(7), TLocateOptions()));
        TypeNext("bob@example.org");
        picker->aInsExecute(picker);
        // A typed address; typing it again selects the entry.
        TypeNext("typed@example.org");
        picker->bAddClick(picker);
        TypeNext("x@example.org");
        picker->bAddClick(picker);
        EXPECT_EQ(picker->MList->ItemIndex(), 0);
        picker->RadioPup->Click();
        EXPECT_FALSE(picker->InstructorMode());
        picker->BtnOK->Click();
    }));
    EXPECT_EQ(list.Text(), "x@example.org\r\n\"Bob Baker\" <bob@example.org>\r\ntyped@example.org\r\n");
    ASSERT_TRUE(TbOvu->LocateOvuID(7));
    EXPECT_EQ(TbOvu->Email->AsString(), "bob@example.org");
}

TEST_F(PickEmail, AListChosenFromTheDropDownIsLoaded) {
    MakePupils();
    ForceDir(PathMailingList());
    std::ofstream(OsPath(PathMailingList() + "Crew.lst")) << "crew@example.org\r\n";
    std::ofstream(OsPath(PathMailingList() + "Tom & Ann.lst")) << "tom@example.org\r\nann@example.org\r\n";
    struct TCase {
        const char* name;
        int count;
        const char* first;
    } cases[] = {{"Tom & Ann", 2, "tom@example.org"}, {"Crew", 1, "crew@example.org"}};
    TMailList list;
    list.Add("typed@example.org");
    EXPECT_FALSE(RunPicker(list, "", [&](TFPickEmail* picker) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.name);
            // The user clicks the "Mailing List:" button and picks the name from the menu it drops.
            AnswerNextPopup(c.name);
            SimulateClick(picker->BtnMailLists, 4, picker->BtnMailLists->Height() / 2);
            ProcessPendingEvents();
            EXPECT_EQ(picker->BtnMailLists->Caption(), AnsiString("Mailing List: ") + c.name);
            ASSERT_EQ(picker->MList->Count(), c.count);
            EXPECT_EQ(list[0], c.first);
            EXPECT_FALSE(picker->bMailListSave->Enabled()) << "a list just loaded is not modified";
        }
    }));
    EXPECT_EQ(list.FileName, "Crew.lst");
}

TEST_F(PickEmail, ListFilesNewDuplicateDeleteAndTheRefusals) {
    MakePupils();
    Boxes.Shown.clear();
    TMailList list;
    list.Add("a@example.org");
    EXPECT_FALSE(RunPicker(list, "", [&](TFPickEmail* picker) {
        // Duplicate of a list never saved.
        picker->MailingList_DupClick(picker);
        // New: a name that would leave the folder or is not a plain name is refused.
        for (const char* bad : {"../up", "a/b", "a\\b", "c:x", "..", "tab\there"}) {
            TypeNext(bad);
            picker->MailingList_NewClick(picker);
        }
        EXPECT_EQ(picker->MList->Count(), 1) << "a refused name clears nothing";
        TypeNext("Team");
        picker->MailingList_NewClick(picker);
        EXPECT_EQ(picker->MList->Count(), 0);
    }));
    AnsiString why;
    EXPECT_TRUE(ValidMailListName("Team 2025.v2", why));
    TStringList files;
    ScanFiles(files, PathMailingList(), "lst");
    EXPECT_EQ(files.Text(), "Team.lst\r\n") << "no file outside the folder or with an odd name";
    ASSERT_GE(Boxes.Shown.size(), 7u);
    EXPECT_EQ(Boxes.Shown[0], "Mailing List is not loaded yet");
    for (int i = 1; i <= 6; ++i) EXPECT_NE(Boxes.Shown[i].find("cannot hold"), AnsiString::npos) << Boxes.Shown[i];

    // The same name again, a duplicate under a new name, an empty list refused, then the deletion.
    Boxes.Shown.clear();
    TMailList team;
    EXPECT_FALSE(RunPicker(team, "", [&](TFPickEmail* picker) {
        EXPECT_EQ(picker->BtnMailLists->Caption(), "Mailing List: Team");
        picker->BtnOK->Click();
        EXPECT_EQ(picker->ModalResult(), mrNone) << "an empty list is not confirmed";
        TypeNext("b@example.org");
        picker->bAddClick(picker);
        TypeNext("Team");
        picker->MailingList_DupClick(picker);
        TypeNext("Crew");
        picker->MailingList_DupClick(picker);
        EXPECT_EQ(picker->BtnMailLists->Caption(), "Mailing List: Crew");
        TStringList names;
        picker->MailListNames(names);
        EXPECT_EQ(names.Text(), "Crew\r\nTeam\r\n");
        picker->BtnMailListsMenuItemClick("Team");
        EXPECT_EQ(picker->MList->Count(), 0);
        Boxes.Answers.push_back(true);
        picker->MailingList_DelClick(picker);
        EXPECT_EQ(picker->BtnMailLists->Caption(), "Mailing List: ");
    }));
    ASSERT_GE(Boxes.Shown.size(), 3u);
    EXPECT_EQ(Boxes.Shown[0], "Mailing List is empty");
    EXPECT_EQ(Boxes.Shown[1], "Mailing List with the same name already exists");
    EXPECT_FALSE(FileExists(PathMailingList() + "Team.lst"));
    EXPECT_EQ(ReadFile(PathMailingList() + "Crew.lst"), "b@example.org\r\n");
}

} // namespace
} // namespace people_test
