// The road of a user setting the default rates in the program started through its entry with main()'s
// installs: Settings > "Lesson duration and default rates" changes the first lesson duration, adds a
// manual postcode rate, prints the report to a PDF that is read back, and closes; the new values are
// stored and the rate lists in memory hold them. The run is a child process that writes what it saw.

#include <cstdlib>
#include <string>

#include "app/program_modules.h"
#include "money_road.h"
#include "../data/road_fixture.h"
#include "../shell/outside_tools.h"
#include "data/dat.h"
#include "data/dm_common.h"
#include "face/fcctrl_buttons.h"
#include "money/defaultrates.h"
#include "money/defaultratesprnopt.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/stdctrls.h"
#include "support/temp_folder.h"

namespace money_test {
namespace {

void Drive(TRoad& road, const std::string& home) {
    AnswerNextModal([&road, home](TCustomForm* form) {
        auto* w = dynamic_cast<TFDefaultRates*>(form);
        road.Note("rates window: " + std::string(w ? w->Caption() : form->Name()));
        if (!w) {
            form->SetModalResult(mrCancel);
            return;
        }
        road.Picture("road-default-rates-duration", w);
        // The first lesson duration set to an hour and a half and saved.
        w->TbInmemDef->Edit();
        w->TbInmemDef->FieldByName("Lsn1Duration")->SetAsInteger(90);
        w->DefSave->Click();
        road.Note("stored duration: " + std::to_string(TbDef->ReadInteger("Lsn1Duration", 0)));

        // The manual page: a postcode row added with its midweek lesson rate.
        w->SetPage(TFDefaultRates::pgManual);
        w->ManuNavAdd->Click();
        TbManu->Postcode->SetAsString("ab12");
        TbManu->Rates[rkLesnMidweek]->SetAsString("31.50");
        road.Note(std::string("saved: ") + (w->SaveAll() ? "yes" : "no"));
        road.Picture("road-default-rates-manual", w);

        // Printed to a PDF: the print dialog, then the sections (all four).
        Printer()->SetOutputFileName(home + "rates.pdf");
        AnswerNextModal([](TCustomForm* f) {
            if (auto* rb = dynamic_cast<TRadioButton*>(f->FindComponent("RbPrinter"))) rb->SetChecked(true);
            if (auto* ok = dynamic_cast<TButton*>(f->FindComponent("BtnOK"))) ok->Click();
        });
        AnswerNextModal([&road](TCustomForm* f) {
            auto* o = dynamic_cast<TFDefaultRatesPrnOpt*>(f);
            road.Note("options: " + std::string(f->Caption()));
            road.Picture("road-default-rates-options", f);
            if (o) o->OKClick();
            else f->SetModalResult(mrCancel);
        });
        w->OnePrintClick(nullptr);
        Printer()->SetOutputFileName("");
        w->CancelBtn->Click();
    });
    road.Click("Set_DefaultRates1");
    road.Note("after closing: " + std::to_string(TbDef->Lsn1Duration) + " " +
              std::string(RatesManu->IndexOfName("AB12") >= 0 ? RatesManu->Values("AB12") : AnsiString("none")));
}

TEST(RatesRoadProgram, Runs) {
    TRoad road;
    RunMoneyRoadProgram(road, [&road](const std::string& home) { Drive(road, home); });
}

TEST(RatesRoad, SettingsDefaultRatesEditsPrintsAndStores) {
    test_support::TTempFolder folder{"tarvelix-rates-road"};
    const std::string home = folder.Path();
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    const auto [ok, all] = LaunchAndReadRoad("RatesRoadProgram.Runs", home);
    EXPECT_TRUE(ok) << all;
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(has("diary open: yes")) << all;
    EXPECT_TRUE(has("rates window: Default Rates")) << all;
    EXPECT_TRUE(has("stored duration: 90")) << all;
    EXPECT_TRUE(has("saved: yes")) << all;
    EXPECT_TRUE(has("options: Print Option")) << all;
    EXPECT_NE(all.find("after closing: 90 31.50("), std::string::npos) << all;
    EXPECT_TRUE(all.find("unanswered") == std::string::npos) << all;

    const std::string pdf = RunTool("pdftotext -layout '" + home + "rates.pdf' -");
    for (const char* part : {"Lesson duration and default rates", "Default Duration", "Lesson Duration 1:", "01:30",
                             "Discount List (Prepaid)", "Rates by Postcode (Manual)", "Lesson Rates", "AB12", "31.50",
                             "(DEFAULT)", "Rates by Postcode (Automatic)"})
        EXPECT_NE(pdf.find(part), std::string::npos) << part << "\n" << pdf;
}

} // namespace
} // namespace money_test
