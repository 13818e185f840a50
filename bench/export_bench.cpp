// Office export benchmark: a report of 20,000 rows of 8 cells written through the program's spreadsheet
// and word-processor export, and in the same run the same cells (same fonts, the rule rows' fills) and
// the same paragraphs (same fonts, tab stops and double strike-through) through openpyxl and python-docx.
// Prints each side's fastest time of a few rounds and the ratio program / Python (below 1 the program is
// faster). The Python times include starting the interpreter and importing the library.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/glob.h"
#include "mail/dm_mso.h"
#include "shell/prnstr.h"

namespace {

// With every tenth row a rule row, this gives 18,000 text rows and 2,000 rule rows. The script
// receives both constants as arguments, so a change here reaches both sides.
constexpr int Rows = 20000;
constexpr int Cells = 8;

// Rows are numbered from 1 and the r % 10 test repeats the one in main, so the two must change
// together. The raw string keeps \t as two characters for Python to interpret. Each branch imports
// only its own library, so a run does not pay for loading the other.
const char* const PythonSide = R"PY(
import sys, time
kind, path, rows, cells = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
if kind == "xlsx":
    import openpyxl
    from openpyxl.styles import Font, PatternFill, Alignment
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Bench report"
    text = Font(name="Arial", size=10, color="000000")
    band = PatternFill("solid", fgColor="808080")
    top = Alignment(vertical="top", horizontal="left")
    for r in range(1, rows + 1):
        rule = r % 10 == 0
        for c in range(1, cells + 1):
            cell = ws.cell(row=r, column=c, value="" if rule else f"r{r}c{c} text")
            cell.font = text
            cell.alignment = top
            if rule:
                cell.fill = band
        ws.row_dimensions[r].height = 2 if rule else 16
    wb.save(path)
else:
    import docx
    from docx.shared import Pt, RGBColor
    from docx.oxml.ns import qn
    from docx.oxml import OxmlElement
    d = docx.Document()
    for r in range(1, rows + 1):
        rule = r % 10 == 0
        p = d.add_paragraph()
        for c in range(cells):
            p.paragraph_format.tab_stops.add_tab_stop(Pt(60 * (c + 1)))
        run = p.add_run("\t" * (cells + 1) if rule else "\t".join(f"r{r}c{c} text" for c in range(1, cells + 1)))
        run.font.name = "Arial"
        run.font.size = Pt(10)
        run.font.color.rgb = RGBColor(0, 0, 0)
        if rule:
            run._r.get_or_add_rPr().append(OxmlElement("w:dstrike"))
    d.save(path)
)PY";

// The steady clock never runs backwards, so a change of the system time cannot distort a
// measurement.
double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Keeps the minimum, as other load on the machine can only lengthen a round: 1.4, 1.2 and 1.3 s
// give 1.2. With zero or negative rounds the work never runs and 1e9 comes back.
double Best(int rounds, const std::function<void()>& work) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) best = std::min(best, Seconds(work));
    return best;
}

} // namespace

int main() {
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "tarvelix-export-bench";
    // Clears what an interrupted earlier run may have left, so each run starts with an empty
    // directory.
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    // Both variables are set before InitUtilities so that start-up code can see them, and the
    // final 1 replaces any inherited value. Qt's offscreen platform needs no display.
    setenv("TARVELIX_HOME", home.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    InitUtilities(false);
    Global.ProductCaption = "Tarvelix";
    // The replacement ignores both strings and returns 0, so a call through this hook opens
    // nothing.
    ShellOpenHook = [](const AnsiString&, const AnsiString&) { return 0; };
    const int rounds = std::getenv("BENCH_ROUNDS") ? std::atoi(std::getenv("BENCH_ROUNDS")) : 3;

    TExpoGroup group("FBench", nullptr, extoExcel, false);
    TStringList head;
    // The rows are built once, outside the timed calls, and both exports read the same list. The
    // Python times do include building the cells.
    TPrintStrings rows(&group);
    for (int r = 1; r <= Rows; ++r) {
        if (r % 10 == 0) {
            rows.AddIndexed("", expoiGridLnTop);
            continue;
        }
        AnsiString line;
        // A tab goes before every cell but the first, so row 1 starts "r1c1 text", tab, "r1c2
        // text" and holds seven tabs.
        for (int c = 1; c <= Cells; ++c) line += (c > 1 ? "\t" : "") + AnsiString("r") + std::to_string(r) + "c" + std::to_string(c) + " text";
        rows.AddIndexed(line, expoiGridText);
    }
    TMSO module(nullptr);
    const double excel = Best(rounds, [&] { module.ExportToExcel(head, rows, &group); });
    const double word = Best(rounds, [&] { module.ExportToWord(head, rows, &group); });

    const std::filesystem::path script = home / "python_side.py";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python reads it.
    std::ofstream(script) << PythonSide;
    auto python = [&](const char* kind) {
        // Debian's interpreter, which has the two packages.
        const std::string py = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        // The order must match sys.argv in the script: kind, output path, rows, cells. The kind
        // doubles as the file extension, giving py.xlsx or py.docx, and the single quotes keep a
        // path with spaces in one argument.
        const std::string cmd = py + " '" + script.string() + "' " + kind + " '" + (home / "py.").string() + kind +
                                "' " + std::to_string(Rows) + " " + std::to_string(Cells);
        return Best(rounds, [&] {
            if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "python side failed: %s\n", kind);
        });
    };
    const double openpyxl = python("xlsx");
    const double pydocx = python("docx");

    std::printf("%d rows x %d cells, fastest of %d rounds\n", Rows, Cells, rounds);
    std::printf("spreadsheet:     program %.3f s  openpyxl    %.3f s  ratio %.2f\n", excel, openpyxl, excel / openpyxl);
    std::printf("word processor:  program %.3f s  python-docx %.3f s  ratio %.2f\n", word, pydocx, word / pydocx);
    DoneUtilities();
    // Removed only after DoneUtilities, since TARVELIX_HOME points at this directory.
    std::filesystem::remove_all(home);
    return 0;
}
