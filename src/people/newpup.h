#pragma once
// The new-pupil dialog ("New Pupil"): a search of all pupils first, so that an existing pupil is found
// before a duplicate is typed, and a simple input page of first and last name. It ends with a new pupil
// (OK) or the pupil found (Yes); InsertNewPupil then opens that pupil's profile.

#include <memory>

#include "people/people_util.h"
#include "shell/baseprint.h"

class TDlgBar;
class TfcButton;
class TfcDbGrid;
class TfcDbText;
class TfcEdit;
class TfcLabel;
class TfcLink;
class TfcParagraph;
class TfcRadio;
class TFolio;
class TImage;
class TLeafMenu;

class TFNewPup : public TFBasePrint {
public:
    explicit TFNewPup(TComponent* owner);
    ~TFNewPup() override;

    AnsiString ReportFileName() override;
    void ResetReport() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    Byte AlphaFilterTest() override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;

    void Sort1Click(TObject* sender);
    // The search's tips in the information hint.
    void ActiveImage1Click(TObject* sender);
    void Folio1AfterPageChange(int newPage);
    void GridDataSetScrolled(TObject* sender);
    void NewPupBtnClick(TObject* sender);
    void BtnOKClick(TObject* sender);
    void NewPupBtn2Click(TObject* sender);
    void SetNameColumns();
    // Called before every page change and at creation.
    void ArrangePage(int page);
    // The grid column that shows the first name (1 in the last-name-first order, else 0).
    int FirstNameColumn() const;

    TDlgBar* Head1 = nullptr;
    TFolio* Folio1 = nullptr;
    TfcLabel* Label1 = nullptr;
    TfcEdit* Locator = nullptr;
    TfcDbGrid* Grid = nullptr;
    TImage* ProfileImage = nullptr;
    TfcLink* ActiveImage1 = nullptr;
    TfcLabel* SortL = nullptr;
    TfcRadio* Sort1 = nullptr;
    TfcRadio* Sort2 = nullptr;
    TfcButton* NewPupBtn = nullptr;
    TfcButton* BtnOK = nullptr;
    TfcButton* CancelBtn = nullptr;
    // The side menu of the search: "Help" (the help link and the maker's pages) and "Contact Info" (the
    // current pupil's address and phones), which is the page shown.
    TLeafMenu* InternalLinks = nullptr;
    TfcLink* HelpTopic = nullptr;
    TfcLink* web1 = nullptr; // "Support"
    TfcLink* web2 = nullptr; // "Search Web"
    TfcLink* web3 = nullptr; // "Tarvelix News"
    TfcLink* web4 = nullptr; // "Free Downloads"
    TfcLink* web5 = nullptr; // the maker's online diary log-in
    TfcLink* web6 = nullptr; // "Upgrades"
    TfcEdit* eName1 = nullptr;
    TfcEdit* eName2 = nullptr;
    TfcParagraph* fcParagraph1 = nullptr;
    TfcButton* NewPupBtn2 = nullptr;
    TfcButton* CancelBtn2 = nullptr;
    // "Help on new pupil" on the Simple Input page.
    TfcLink* fcLink7 = nullptr;
    // The maker's pages beside the simple input: Support, Search Web, News, Downloads, Upgrades, Login.
    TfcLink* fcLink1 = nullptr;
    TfcLink* fcLink2 = nullptr;
    TfcLink* fcLink3 = nullptr;
    TfcLink* fcLink4 = nullptr;
    TfcLink* fcLink5 = nullptr;
    TfcLink* fcLink6 = nullptr;

    // The pupil the dialog ends with.
    AnsiString PupSID;

private:
    void Bind(bool on);
    int fImageWidth = 204;
    std::unique_ptr<people_detail::TRowWatch> fRowWatch;
};

// Adds a pupil (or finds one) through the dialog and opens the profile on it; true unless cancelled.
bool InsertNewPupil();
