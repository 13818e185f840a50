#pragma once
// The Outgoing Mail Manager: the stored e-mails of the Drafts and Sent folders listed with their date,
// recipients and subject, previewed, opened in the composer, deleted, and new ones started.

#include <vector>

#include "shell/basewincpp.h"

class TButton;
class TfcLink;
class TLabel;
class TMemo;
class TStatusBar;
class TStringGrid;

// The text of the e-mail block of a stored e-mail, without markup, one paragraph a line.
AnsiString ExtractPreviewText(const AnsiString& html);
// The Sent column of a stored e-mail's file name "yyyy-mm-dd hh.nn~…": the medium date and the time,
// or "Date Error".
AnsiString MailFileDateText(const AnsiString& fileName);

class TFMailFolders : public TFBaseWinCpp {
public:
    explicit TFMailFolders(TComponent* owner);
    ~TFMailFolders() override;

    struct TItem {
        AnsiString FileName;
        bool Read = false;
        AnsiString ListName, Recipients, Subject, Preview;
    };

    void ShowFolder();
    void SortList();
    // The column becomes the sort column and the direction flips.
    void ColumnClick(int column);
    void OpenSelected();
    void DeleteSelected();
    void NewMail();
    void ShowPreview();
    AnsiString CurrentFolder() const;
    int SortColumn() const { return fSortColumn; }
    bool Descending() const { return fDescending; }
    const std::vector<TItem>& Items() const { return fItems; }

    bool ShowingSent = false;
    // The help link heading the column of the maker's pages.
    TfcLink* HelpTopic = nullptr;
    TButton *Drafts = nullptr, *Sent = nullptr, *NewMailLink = nullptr, *Open = nullptr, *Delete = nullptr,
            *Storage = nullptr;
    TLabel* GridTitle = nullptr;
    TStringGrid* LV = nullptr;
    TMemo* ePreview = nullptr;
    TStatusBar* SBar = nullptr;

private:
    TItem& Data(int index);
    AnsiString RecipientText(int index);
    void FillRows();
    int SelectedIndex() const;
    std::vector<TItem> fItems;
    int fSortColumn = 0;
    bool fDescending = false;
    int fShownRow = -1;
};

void ShowMailFolders();
