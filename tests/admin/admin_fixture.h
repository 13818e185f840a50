#pragma once
// A diary "Ann" with a few lessons, an invoice and memos, its audit trail on, and the backup window's
// helpers: the rows of the nine diary tables of the open diary, the folders of the data folder, and the
// window driven as the user drives it.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "../data/diary_rows.h"
#include "../data/lessons_fixture.h"
#include "admin/backup.h"
#include "data/dm_data.h"
#include "data/dm_session.h"
#include "data/dm_tables.h"
#include "data/netrec_copy.h"
#include "face/fcctrl_labels.h"
#include "engine/access/vantor_table.h"
#include "face/fcctrl_buttons.h"
#include "face/fcedit.h"
#include "foundation/fn_folders.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "platform/rtl/files.h"
#include "shell/dlg_status.h"

namespace admin_test {

namespace fs = std::filesystem;

inline std::string Os(const AnsiString& path) {
    return std::string(StringReplace(path, "\\", "/", rfReplaceAll));
}

// The folder names directly in a folder, sorted.
inline std::vector<std::string> Folders(const AnsiString& folder) {
    std::vector<std::string> names;
    if (!fs::is_directory(Os(folder))) return names;
    for (const auto& e : fs::directory_iterator(Os(folder)))
        if (e.is_directory()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
inline std::vector<std::string> Files(const AnsiString& folder) {
    std::vector<std::string> names;
    if (!fs::is_directory(Os(folder))) return names;
    for (const auto& e : fs::directory_iterator(Os(folder)))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class TAdminTest : public data_test::TLessonsTest {
protected:
    void SetUp() override {
        TLessonsTest::SetUp();
        SetAPLO(Audit, true);
        // Two weeks of lessons, a memo with line breaks of both kinds and a pound sign, an invoice.
        Lessons.push_back(Book(Amy, 600, 60, kMonday));
        Lessons.push_back(Book(Ben, 720, 90, kMonday + 1));
        Lessons.push_back(Book(Amy, 540, 120, kMonday + 7));
        AddInvoice(Amy, 1, kMonday, Currency(30));
        AddMemo(kMonday, "Call back\r\nabout the test\nfee \xA3" "30");
    }
    void TearDown() override {
        SetAPLO(Audit, false);
        TLessonsTest::TearDown();
    }

    static void AddMemo(TDateTime date, const AnsiString& text) {
        AnsiString key;
        ASSERT_NE(TbMem->AppendWithID(key, true), 0) << LastJixError;
        TbMem->MemDate->SetAsDateTime(date);
        TbMem->MemoField->SetAsString(text);
        ASSERT_TRUE(TbMem->Post(true)) << LastJixError;
    }

    // Every row of the nine tables of the connected diary, in sorted order.
    static std::vector<std::string> DiaryRows(bool recordForm = false) { return data_test::DiaryRows(recordForm); }

    // The window with its parent folders in the test's home.
    std::unique_ptr<TFBackup> Window() {
        auto form = std::make_unique<TFBackup>(Main);
        return form;
    }
    static void RtComBack_On(TFBackup& form) {
        form.BkComBack->SetSelected(true);
        form.RtComBack->SetSelected(true);
    }
    // Backup (page 0) or snapshot (page 1) of the open diary; the copy's folder.
    AnsiString MakeCopy(TFBackup& form, int page) {
        form.bBackFilesClick(page == 0 ? static_cast<TObject*>(form.bBackFiles) : form.bMakeSnap);
        return form.DestPath;
    }
    // Restores the copy on the page, answering No to the re-audit question; the restored diary's name
    // (the open diary's afterwards).
    AnsiString Restore(TFBackup& form, int page, const AnsiString& copy, bool reaudit = false) {
        form.TakeRestoreFrom(page, copy);
        Boxes.Answers = {true, reaudit};
        form.bRestoreFilesClick(page == 0 ? static_cast<TObject*>(form.bRestoreFiles)
                                : page == 1 ? form.bRestoreSnap : form.bRestoreAudit);
        Boxes.Answers.clear();
        return SESN->GetDiaryName();
    }
    static std::vector<std::string> StatusFile(const AnsiString& folder) {
        std::vector<std::string> lines;
        std::ifstream in(Os(AddSlash(folder) + "BackupStatus.txt"));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    static bool HasLine(const std::vector<std::string>& lines, const std::string& start) {
        for (const std::string& l : lines)
            if (l.rfind(start, 0) == 0) return true;
        return false;
    }

    std::vector<AnsiString> Lessons;
};

} // namespace admin_test
