// The theme object: the built-in preset, the theme file, custom theme folders and the change broadcast.

#include "face_fixture.h"

#include "foundation/fn_settings.h"
#include "platform/vcl/resources.h"

// Round trip of the built-in preset: the text written from the loaded values has to equal the
// resource exactly, so a change in the writer's order, indentation or number format fails here
// just as a wrong value does.
TEST_F(FaceTest, DefaultPresetWritesBackItsOwnText) {
    const AnsiString resource = LoadResourceText("FACE_DEF_THEME");
    ASSERT_FALSE(resource.empty());
    EXPECT_EQ(ThemeID, tiDEF);
    EXPECT_EQ(THEME->xml_FromMemory(), resource);
}

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace {

// Makes a custom theme "name" in the program home through the new-folder hook, starting from Default.
bool MakeTheme(const AnsiString& name) {
    // The name is captured by value because the hook stays installed after this function has
    // returned. The hook extends the folder it is given in place, and its true result accepts that
    // folder.
    OnOpenNewDbFold = [name](AnsiString& folder, const AnsiString&, const AnsiString& caption,
                             const AnsiString& help) {
        EXPECT_EQ(caption, "Create new Theme");
        EXPECT_EQ(help, "Q_0400-Theme.htm");
        folder += "\\" + name;
        return true;
    };
    return THEME->NewTheme();
}

bool Contains(const std::vector<AnsiString>& texts, const std::string& part) {
    for (const AnsiString& t : texts)
        if (t.find(part) != AnsiString::npos) return true;
    return false;
}

} // namespace

TEST_F(FaceTest, CustomThemeIsSavedReloadedAndWellFormed) {
    ASSERT_TRUE(MakeTheme("Evening"));
    EXPECT_EQ(ThemeID, tiCUS);
    EXPECT_EQ(GetThemeName(), "Evening");
    for (const TBitmapMapRow& row : BitmapMap)
        EXPECT_TRUE(std::filesystem::exists(ThemeDir("Evening") + row.FileName)) << row.FileName;

    THEME->cFormBk = 0x00303030;
    THEME->Label1->Font()->SetColor(clMaroon);
    THEME->Title2->Brush()->SetGradDirection(gdRight);
    THEME->GroupBox->WCorners(4);
    ASSERT_TRUE(THEME->Save()); // a custom theme saves into its own folder without asking
    const AnsiString saved = THEME->xml_FromMemory();
    const std::string file = Read(ThemeDir("Evening") + "Theme.xml");
    EXPECT_EQ(file, saved);

    // Going back to the preset first wipes the four edits from memory; the equal text after
    // LoadCustom can then come from the file alone.
    THEME->ChangeTheme(tiDEF);
    EXPECT_EQ(THEME->cFormBk, TColor(0x00EEF5F7));
    ASSERT_TRUE(THEME->LoadCustom(tiCUS, "Evening"));
    EXPECT_EQ(THEME->xml_FromMemory(), saved);
    EXPECT_EQ(THEME->Label1->Font()->Color(), clMaroon);

    // Another XML reader accepts the file: one root with the general block and the 45 faces.
    xmlDocPtr doc = xmlReadMemory(file.data(), int(file.size()), "Theme.xml", nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    xmlNodePtr root = xmlDocGetRootElement(doc);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "Data");
    int blocks = 0;
    // Line breaks between the blocks are nodes too, so just the elements count: one general block
    // plus one for each of the FaceCount faces.
    for (xmlNodePtr n = root->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE) ++blocks;
    EXPECT_EQ(blocks, 1 + FaceCount);
    xmlFreeDoc(doc);
}

TEST_F(FaceTest, SavingAPresetAsksForAFolder) {
    int asked = 0;
    OnOpenNewDbFold = [&](AnsiString& folder, const AnsiString&, const AnsiString& caption, const AnsiString&) {
        ++asked;
        EXPECT_EQ(caption, "Save Theme");
        folder += "\\Copy";
        return true;
    };
    // The first Save runs with a preset loaded and so asks through the hook, which turns the theme
    // into the custom one "Copy". The second finds a custom theme and writes to its folder, so the
    // count of questions stays at 1.
    ASSERT_TRUE(THEME->Save());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ThemeID, tiCUS);
    EXPECT_EQ(CustomFold, "Copy");
    EXPECT_TRUE(std::filesystem::exists(ThemeDir("Copy") + "Theme.xml"));
    ASSERT_TRUE(THEME->Save());
    EXPECT_EQ(asked, 1);

    // Without the shell's dialog (or on cancel) nothing is saved.
    OnOpenNewDbFold = nullptr;
    THEME->ChangeTheme(tiDEF);
    EXPECT_FALSE(THEME->SaveAs());
}

TEST_F(FaceTest, DamagedCustomThemesLeaveTheThemeAsItWas) {
    ASSERT_TRUE(MakeTheme("Good"));
    const std::string good = ThemeDir("Good");
    std::filesystem::copy(good, ThemeDir("Combo"));
    std::filesystem::copy(good, ThemeDir("Find"));
    std::filesystem::copy(good, ThemeDir("NoSemicolon"));
    std::filesystem::create_directories(ThemeDir("Empty"));
    Write(ThemeDir("Empty") + "Theme.xml", "");
    Write(ThemeDir("Other") + "Theme.xml", "<html><body>not a theme</body></html>");
    {
        // 20 by 80 is a readable picture of the wrong width, which tests the size check; Find.bmp
        // below is not a picture at all.
        TBitmap wide(20, 80);
        wide.SaveToFile(ThemeDir("Combo") + "Combo.bmp");
    }
    Write(ThemeDir("Find") + "Find.bmp", "this is no picture");
    // Without the closing semicolon the value is not taken, so the load succeeds, says nothing and
    // leaves cFormBk as it was.
    Write(ThemeDir("NoSemicolon") + "Theme.xml", "<General>cFormBk:$00112233</General>");
    ASSERT_TRUE(THEME->LoadCustom(tiCUS, "Good"));

    struct Case {
        const char* folder;
        bool loads;
        std::string message; // shown in a box or the error report, naming the file
    };
    // "Missing" stands twice because its load must give both texts and a case holds just one. A
    // folder without a usable Theme.xml fails the load; a bad bitmap or an unfinished value lets
    // it succeed.
    const Case cases[] = {
        {"Missing", false, "FN-940"},
        {"Missing", false, "File 'Missing/Theme.xml' not found"},
        {"Empty", false, "Cannot load Theme file: " + home.Path() + "Themes/Empty/Theme.xml"},
        {"Other", false, "Cannot load Theme file: " + home.Path() + "Themes/Other/Theme.xml"},
        {"Combo", true,
         "Cannot load Bitmap file: " + home.Path() + "Themes/Combo/Combo.bmp. The size of bitmap must be 15 by 80"},
        {"Find", true, "Cannot load Bitmap file: " + home.Path() + "Themes/Find/Find.bmp"},
        {"NoSemicolon", true, ""},
    };
    std::vector<AnsiString> reports;
    OnMemoReport = [&](const AnsiString& caption, TStrings& lines) {
        EXPECT_EQ(caption, "Errors");
        for (int i = 0; i < lines.Count(); ++i)
            reports.push_back(lines[i]);
    };
    for (const Case& c : cases) {
        THEME->LoadCustom(tiCUS, "Good");
        const AnsiString before = THEME->xml_FromMemory();
        TBitmap combo, find;
        // Copies of the pixels are needed: a load may change the bitmaps the theme holds, and a
        // pointer kept from before could then be compared with itself.
        combo.Assign(*THEME->bkeCombo);
        find.Assign(*THEME->bkeFind);
        ClearTestAnswers();
        AnswerBoxes(IDOK, 5);
        reports.clear();
        EXPECT_EQ(THEME->LoadCustom(tiCUS, c.folder), c.loads) << c.folder;
        EXPECT_EQ(THEME->xml_FromMemory(), before) << c.folder;
        EXPECT_TRUE(THEME->bkeCombo->SameAs(combo)) << c.folder;
        EXPECT_TRUE(THEME->bkeFind->SameAs(find)) << c.folder;
        // A failed load speaks in a box, a bad bitmap goes to the error report, and the unfinished
        // value must cause neither.
        if (!c.loads) {
            EXPECT_EQ(CustomFold, "Good") << c.folder; // the folder that failed is not kept
            EXPECT_TRUE(Contains(Boxes(), c.message)) << c.folder << ": " << c.message;
        } else if (!c.message.empty()) {
            EXPECT_TRUE(Contains(reports, c.message)) << c.folder << ": " << c.message;
        } else {
            EXPECT_TRUE(reports.empty());
            EXPECT_TRUE(Boxes().empty());
        }
    }
}

TEST_F(FaceTest, FailedOpenKeepsTheCurrentCustomThemeForReloadAndSave) {
    ASSERT_TRUE(MakeTheme("Kept"));
    THEME->Label2->Font()->SetColor(clOlive);
    ASSERT_TRUE(THEME->Save());
    OnOpenDbFold = [](AnsiString& folder, const AnsiString& caption, const AnsiString& help) {
        EXPECT_EQ(caption, "Open Theme");
        EXPECT_EQ(help, "Q_0400-Theme.htm");
        folder += "\\Vanished";
        return true;
    };
    // The hook names a folder that does not exist, so the open fails after a choice was made.
    // CustomFold has to stay on the old name for Reload and Save below to work on "Kept".
    EXPECT_FALSE(THEME->OpenCustom());
    EXPECT_EQ(CustomFold, "Kept");
    EXPECT_EQ(ThemeID, tiCUS);
    const size_t boxes = Boxes().size();
    THEME->Reload(); // reloads "Kept" quietly
    EXPECT_EQ(Boxes().size(), boxes);
    EXPECT_EQ(THEME->Label2->Font()->Color(), clOlive);
    ASSERT_TRUE(THEME->Save());
    EXPECT_FALSE(std::filesystem::exists(ThemeDir("Vanished")));
}

TEST_F(FaceTest, OnlyATabsBlockChangesOnlyTheTabs) {
    const AnsiString before = THEME->xml_FromMemory();
    THEME->Load(tiDEF, "<Tabs>iEdgeWidth:3;</Tabs>");
    EXPECT_EQ(THEME->Tabs->EdgeWidth, 3);
    // Setting the width back to the preset's 9 undoes the single intended change; the text then
    // matches the old one just if the load left the general values and the other faces alone.
    THEME->Tabs->EdgeWidth = 9;
    EXPECT_EQ(THEME->xml_FromMemory(), before);
}

TEST_F(FaceTest, DeletingACustomThemeLoadsDefault) {
    ClearTestAnswers();
    AnswerNextMessageBox(IDOK); // "Cannot delete preset Theme"
    EXPECT_FALSE(THEME->Delete());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("Cannot delete preset Theme"), AnsiString::npos);

    ASSERT_TRUE(MakeTheme("Gone"));
    THEME->cFormBk = clPurple;
    ClearTestAnswers();
    AnswerNextMessageBox(IDNO);
    EXPECT_FALSE(THEME->Delete());
    EXPECT_TRUE(std::filesystem::exists(ThemeDir("Gone") + "Theme.xml"));

    TForm form(nullptr);
    form.SetColor(clRed);
    form.Show();
    ClearTestAnswers();
    AnswerNextMessageBox(IDYES);
    AnswerNextMessageBox(IDOK);
    EXPECT_TRUE(THEME->Delete());
    EXPECT_FALSE(std::filesystem::exists(ThemeDir("Gone")));
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_NE(Boxes()[1].find("The Theme has been removed from your computer"), AnsiString::npos);
    EXPECT_EQ(ThemeID, tiDEF);
    EXPECT_EQ(THEME->cFormBk, TColor(0x00EEF5F7));
    EXPECT_EQ(form.Color(), TColor(0x00EEF5F7)); // the change was broadcast
}

TEST_F(FaceTest, NamesAndStartTheme) {
    EXPECT_EQ(GetThemeName(tiDEF), "Default");
    EXPECT_EQ(GetThemeName(tiW98), "Classic");
    CustomFold = "Mine";
    EXPECT_EQ(GetThemeName(tiCUS), "Mine");
    EXPECT_EQ(GetThemesPath(), home.Path() + "Themes");
    EXPECT_EQ(THEME->GetFace("Link2"), THEME->Link2);
    // Face names are compared with their case, and an unknown name gives null.
    EXPECT_EQ(THEME->GetFace("link2"), nullptr);
    EXPECT_EQ(THEME->GetFace(J_Title1), THEME->Title1);
    // The start is always "Default", whatever was loaded before.
    THEME->ChangeTheme(tiW98);
    InitFace();
    EXPECT_EQ(ThemeID, tiDEF);
    EXPECT_EQ(THEME->xml_FromMemory(), LoadResourceText("FACE_DEF_THEME"));
}

TEST_F(FaceTest, ApplicationExceptionBoxEndsTheMessageWithAFullStop) {
    struct Case {
        const char* message;
        const char* shown;
    };
    // A full stop is added unless the message already ends with an end mark: "At 5" ends with a
    // digit and becomes "At 5.", while "Stop!" and "Done." stay as they are.
    const Case cases[] = {{"Disk full", "Disk full."}, {"Stop!", "Stop!"}, {"Done.", "Done."}, {"At 5", "At 5."}};
    for (const Case& c : cases) {
        ClearTestAnswers();
        AnswerNextMessageBox(IDOK);
        ASSERT_TRUE(bool(Application->OnException));
        Application->OnException(nullptr, Exception(c.message));
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0], c.shown);
    }
}

namespace {

// Records the theme messages it receives.
template <class Base> class TRecording : public Base {
public:
    explicit TRecording(TComponent* owner) : Base(owner) {}
    std::vector<TMessage> Got;
    void Dispatch(TMessage& m) override {
        if (m.Msg == UM_THEMECHANGED) Got.push_back(m);
        Base::Dispatch(m);
    }
};

} // namespace

TEST_F(FaceTest, NeedUpdateConcernsAllFacesOrTheOneNamed) {
    struct Case {
        WPARAM w;
        LPARAM l;
        bool link1, link2;
    };
    // WParam 0 means the whole theme and 1 a single face named by LParam: the high word 0x004A is
    // the letter 'J' and the low word the number, 2 for Link1 and 3 for Link2. WParam 2 concerns
    // neither.
    const Case cases[] = {
        {0, 0, true, true}, {1, 0x004A0002, true, false}, {1, 0x004A0003, false, true}, {2, 0, false, false}};
    for (const Case& c : cases) {
        const TMessage m{UM_THEMECHANGED, c.w, c.l, 0};
        EXPECT_EQ(NeedUpdate(m, THEME->Link1), c.link1) << c.w << " " << c.l;
        EXPECT_EQ(NeedUpdate(m, THEME->Link2), c.link2) << c.w << " " << c.l;
    }
}

TEST_F(FaceTest, ThemeChangeReachesFormsAndControlsAsItsKindSays) {
    auto* form = new TRecording<TForm>(nullptr);
    form->SetColor(clRed);
    auto* panel = new TRecording<TCustomControl>(form);
    panel->SetParent(form);
    // This control and "foreign" below sit in the same panel and differ in their owner alone, so a
    // difference in the messages they get is due to the owner.
    auto* owned = new TRecording<TGraphicControl>(form);
    owned->SetParent(panel);
    // A control made at run time with another owner is not told of single-face changes.
    TComponent stranger(nullptr);
    auto* foreign = new TRecording<TGraphicControl>(&stranger);
    foreign->SetParent(panel);
    form->Show();

    ThemeChanged();
    EXPECT_EQ(form->Color(), TColor(0x00EEF5F7));
    ASSERT_EQ(form->Got.size(), 1u);
    EXPECT_EQ(form->Got[0].WParam, 0u);
    EXPECT_EQ(panel->Got.size(), 1u);
    EXPECT_EQ(owned->Got.size(), 1u);
    EXPECT_EQ(foreign->Got.size(), 1u);

    THEME->GroupBox->WCorners(7);
    // A single-face change adds a message for the panel and for the control owned by the form; the
    // form itself and "foreign" stay at one.
    ASSERT_EQ(owned->Got.size(), 2u);
    EXPECT_EQ(owned->Got[1].WParam, 1u);
    EXPECT_EQ(owned->Got[1].LParam, LPARAM(0x00490000 | I_GroupBox)); // 'I' in the high word
    EXPECT_EQ(panel->Got.size(), 2u);
    EXPECT_EQ(foreign->Got.size(), 1u);
    EXPECT_EQ(form->Got.size(), 1u);

    // Loading a theme tells nothing by itself; its callers broadcast.
    THEME->ChangeTheme(tiDEF);
    EXPECT_EQ(owned->Got.size(), 2u);
    // This control goes first, while its parent panel still exists; the form then takes the panel
    // and the control it owns with it.
    delete foreign;
    delete form;
}

TEST_F(FaceTest, LoadingShowsOnlyErrorsOfItsOwn) {
    // An error text left over from earlier is planted here; a load that showed whatever it found
    // in LastJixError would put up a box.
    LastJixError = "Error: 0001\rA failure of some earlier operation";
    THEME->ChangeTheme(tiDEF);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(FaceTest, AFailedSaveIsToldAndReported) {
    ASSERT_TRUE(MakeTheme("Blocked"));
    // A folder where the theme file should be: the file cannot be written.
    std::filesystem::remove(ThemeDir("Blocked") + "Theme.xml");
    std::filesystem::create_directories(ThemeDir("Blocked") + "Theme.xml");
    const Word timeout = SesnConfig.FileTimeout;
    // The shorter timeout keeps the failing save from waiting long. The setting is shared, so it
    // is put back before the checks.
    SesnConfig.FileTimeout = 50;
    ClearTestAnswers();
    AnswerBoxes(IDOK, 3);
    EXPECT_FALSE(THEME->Save());
    SesnConfig.FileTimeout = timeout;
    EXPECT_EQ(Boxes().size(), 1u);
}
