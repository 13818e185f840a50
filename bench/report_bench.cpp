// The report engine at two sizes: pagination of 10,000 and 100,000 body lines (a tenth of them long
// enough to wrap, a form feed every 50 lines) into monospace pages of 88 characters by 58 lines, and the
// listing of 10,000 and 100,000 client-dataset records through the report text builder's FmtRecord, one
// name/value line per field. Each step prints its fastest round and its time per 1,000 lines; the
// target is the same cost per line at both sizes.

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "foundation/fn_settings.h"
#include "foundation/glob.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "shell/monoprint.h"
#include "shell/prnstr.h"

namespace {

int Rounds() {
    const char* r = std::getenv("BENCH_ROUNDS");
    return r ? std::max(1, std::atoi(r)) : 3;
}

// The fastest of the rounds, in milliseconds; prepare runs before each round outside the time.
double Fastest(const std::function<void()>& prepare, const std::function<void()>& run) {
    double best = 1e30;
    for (int r = 0; r < Rounds(); ++r) {
        prepare();
        const auto t0 = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// Body lines as report windows write them: grid rows, every tenth one a long note that wraps, and a
// form feed after every 50 lines.
std::unique_ptr<TStringList> Body(int lines, TExpoGroup& group) {
    auto body = std::make_unique<TStringList>();
    for (int i = 1; i <= lines; ++i) {
        if (i % 50 == 0) {
            body->Add("\f");
            continue;
        }
        if (i % 10 == 0)
            body->AddObject(Format("Note %d: the pupil drove to the test centre and back, practised the "
                                   "reverse park twice, then the emergency stop on the quiet road by the school",
                                   {i}),
                            group.rExpos(expoiText));
        else
            body->AddObject(Format("%.2d/03/2026 | Pupil %-8d | Lesson  | %3d | %8.2f", {i % 28 + 1, i, 60, 35.5}),
                            group.rExpos(expoiGridText));
    }
    return body;
}

// A client dataset of pupils with the fields a record listing writes.
std::unique_ptr<TClientDataSet> Pupils(int records) {
    auto ds = std::make_unique<TClientDataSet>(nullptr);
    struct TDef {
        const char* name;
        TFieldType type;
        int size;
    } defs[] = {{"Name", ftString, 30}, {"Town", ftString, 30}, {"Phone", ftString, 20},
                {"Born", ftDate, 0},    {"Paid", ftBoolean, 0}, {"Fee", ftCurrency, 0}};
    for (const TDef& d : defs) ds->FieldDefs().Add(d.name, d.type, d.size);
    ds->CreateDataSet();
    ds->FieldByName("Born")->SetDisplayLabel("Date of birth");
    ds->DisableControls();
    for (int i = 0; i < records; ++i) {
        ds->Append();
        ds->FieldByName("Name")->SetAsString(Format("Pupil %d", {i}));
        ds->FieldByName("Town")->SetAsString(i % 2 ? "Ashford" : "Bexley");
        ds->FieldByName("Phone")->SetAsString(Format("01632 %.6d", {i}));
        ds->FieldByName("Born")->SetAsDateTime(EncodeDate(1990 + i % 20, 1 + i % 12, 1 + i % 28));
        ds->FieldByName("Paid")->SetAsBoolean(i % 3 == 0);
        ds->FieldByName("Fee")->SetAsFloat(30 + i % 7);
        ds->Post();
    }
    ds->EnableControls();
    return ds;
}

// Every record's name=value lines through FmtRecord, as a record listing writes them; the lines written.
int ListRecords(TClientDataSet& ds, TPrintStrings& text) {
    TStringList lines;
    ds.DisableControls();
    for (ds.First(); !ds.Eof(); ds.Next()) {
        lines.Clear();
        for (int f = 0; f < ds.FieldCount(); ++f) {
            TField* field = ds.Fields(f);
            AnsiString value = field->AsString();
            if (field->DataType() == ftDate) value = FormatDateTime("yyyy-mm-dd", field->AsDateTime());
            else if (field->DataType() == ftBoolean) value = AnsiString(1, field->AsBoolean() ? '1' : '0');
            AnsiString line = field->FieldName();
            line += '=';
            line += value;
            lines.Add(line);
        }
        text.FmtRecord(&ds, lines, nullptr, ' ');
        text.Add("\f");
    }
    ds.EnableControls();
    return text.Count();
}

void Report(const char* step, int size, int lines, double ms) {
    std::printf("%-26s %7d   %9d lines   %9.1f ms   %7.3f ms per 1,000 lines\n", step, size, lines, ms,
                ms * 1000.0 / lines);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TARVELIX_HOME", "/tmp/tarvelix-report-bench", 1);
    QApplication app(argc, argv);
    FormatSettings() = TFormatSettings::EnglishGB();
    InitUtilities(false);
    Global.WebHost.clear();

    std::printf("Report engine, fastest of %d rounds\n\n", Rounds());
    std::printf("%-26s %7s   %15s   %12s   %s\n", "step", "size", "output", "time", "cost");
    double perLine[2][2] = {};
    const int sizes[] = {10000, 100000};
    for (int s = 0; s < 2; ++s) {
        TExpoGroup group("Bench", nullptr, extoPrint, false);
        auto body = Body(sizes[s], group);
        TStringList head;
        head.AddObject("Lesson list", group.rExpos(expoiTitle));
        head.AddObject("Safe Hands Driving School", group.rExpos(expoiSubtitle));
        int pages = 0;
        const double ms = Fastest([] {},
                                  [&] {
                                      TJob job(88, 58, &group);
                                      job.MakePage(head, *body, true);
                                      pages = job.Count();
                                  });
        Report(Format("MakePage (%d pages)", {pages}).c_str(), sizes[s], sizes[s], ms);
        perLine[0][s] = ms / sizes[s];
    }
    for (int s = 0; s < 2; ++s) {
        const int records = sizes[s];
        auto ds = Pupils(records);
        int lines = 0;
        TPrintStrings text;
        const double ms = Fastest([&] { text.Clear(); }, [&] { lines = ListRecords(*ds, text); });
        Report("FmtRecord (records)", records, lines, ms);
        perLine[1][s] = ms / lines;
    }
    std::printf("\nCost per line at 100,000 over the cost at 10,000 (target 1.0):\n");
    std::printf("  pagination %.2f   record listing %.2f\n", perLine[0][1] / perLine[0][0], perLine[1][1] / perLine[1][0]);
    DoneUtilities();
    return 0;
}
