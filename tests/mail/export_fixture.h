/*
 * Lets export tests check what an export writes without producing a file. The recording writers
 * copy each call into plain records owned by the test fixture, so the results stay readable after
 * the export has destroyed its writer. A test calls RecordWriters before exporting and then reads
 * Sheet, Doc and Opened; without that call the export keeps its own writers, while openings are
 * still only recorded.
 */
#pragma once
// Office export tests: recording writers in place of the file writers, the desktop's opener recorded,
// and small report texts built with the report text builder.

#include <map>
#include <memory>
#include <vector>

#include "foundation/fn_system.h"
#include "mail/dm_mso.h"
#include "mail_fixture.h"
#include "platform/office/office.h"
#include "shell/prnstr.h"

struct TSheetRecord {
    AnsiString SheetName;
    std::vector<TOfficeCellFormat> Formats;
    int FormatCalls = 0;
    struct TCell {
        AnsiString Text;
        int Format;
        bool IsNumber = false;
        double Number = 0;
    };
    std::map<std::pair<int, int>, TCell> Cells; // (row, column) from 0
    std::map<int, double> Heights;
    std::map<int, double> Widths;
    bool Saved = false;

    // Turns a spreadsheet address into the zero-based key: "C3" splits into "C" and "3", giving
    // column 2 and row 2. The address needs letters followed by digits. The pointer refers into
    // Cells, so it ends when the record is reset.
    const TCell* At(const AnsiString& address) const {
        size_t digits = address.find_first_of("0123456789");
        const int column = Office::ColumnIndex(address.substr(0, digits));
        const int row = std::stoi(address.substr(digits)) - 1;
        auto it = Cells.find({row, column});
        return it == Cells.end() ? nullptr : &it->second;
    }
    AnsiString TextAt(const AnsiString& address) const {
        const TCell* c = At(address);
        return c ? c->Text : AnsiString("<none>");
    }
    // Only for a cell already written, as the result of At is used unchecked.
    const TOfficeCellFormat& FormatAt(const AnsiString& address) const { return Formats.at(At(address)->Format); }
};

class TRecordingSheet : public TSheetWriter {
public:
    explicit TRecordingSheet(TSheetRecord& r) : fR(r) {}
    void SetSheetName(const AnsiString& name) override { fR.SheetName = Office::ValidSheetName(name); }
    // Keeps duplicates, so FormatCalls shows whether the exporter reuses its formats.
    int AddFormat(const TOfficeCellFormat& f) override {
        ++fR.FormatCalls;
        fR.Formats.push_back(f);
        return int(fR.Formats.size()) - 1;
    }
    void WriteText(int row, int column, const AnsiString& text, int format) override {
        fR.Cells[{row, column}] = {text, format};
    }
    void WriteNumber(int row, int column, double value, int format) override {
        fR.Cells[{row, column}] = {AnsiString(), format, true, value};
    }
    void SetRowHeight(int row, double points) override { fR.Heights[row] = points; }
    void SetColumnWidth(int column, double characters) override { fR.Widths[column] = characters; }
    bool Save(const AnsiString&, AnsiString&) override { return fR.Saved = true; }

private:
    TSheetRecord& fR;
};

struct TDocRecord {
    TPageSetup Page;
    TDocProofing Proofing = dpDefault;
    std::vector<std::pair<AnsiString, TParaFormat>> Paras;
    bool Saved = false;
};

class TRecordingDoc : public TDocWriter {
public:
    explicit TRecordingDoc(TDocRecord& r) : fR(r) {}
    void SetPage(const TPageSetup& page) override { fR.Page = page; }
    void SetProofing(TDocProofing proofing) override { fR.Proofing = proofing; }
    void AddParagraph(const AnsiString& text, const TParaFormat& f) override { fR.Paras.push_back({text, f}); }
    bool Save(const AnsiString&, AnsiString&) override { return fR.Saved = true; }

private:
    TDocRecord& fR;
};

class ExportTest : public MailTest {
protected:
    void SetUp() override {
        MailTest::SetUp();
        Global.ProductCaption = "Tarvelix";
        ShellOpenHook = [this](const AnsiString& verb, const AnsiString& target) {
            Opened.push_back(verb + " " + target);
            return 0;
        };
    }
    // The maker and opener hooks capture this fixture, so they must be cleared before it is
    // destroyed.
    void TearDown() override {
        SheetWriterMaker = nullptr;
        DocWriterMaker = nullptr;
        TEasyWord::MeasureHook = nullptr;
        ShellOpenHook = nullptr;
        MailTest::TearDown();
    }
    // Every writer made here fills the same record, so a test exporting twice resets Sheet in
    // between.
    void RecordWriters() {
        SheetWriterMaker = [this] { return std::make_unique<TRecordingSheet>(Sheet); };
        DocWriterMaker = [this] { return std::make_unique<TRecordingDoc>(Doc); };
    }
    std::unique_ptr<TExpoGroup> Group(TExpoTo kind = extoExcel) {
        return std::make_unique<TExpoGroup>("FInvoices_List", nullptr, kind, false);
    }

    TSheetRecord Sheet;
    TDocRecord Doc;
    std::vector<AnsiString> Opened;
};
