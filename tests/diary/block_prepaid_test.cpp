// The block booking preview prices each row on its own date: a prepaid invoice pays the rows dated on or
// after its own date, in date order, against what the rows before have already been planned to use.

#include <string>
#include <vector>

#include "data/dat_sum.h"
#include "data/dm_diary.h"
#include "diary/blockbookpreview.h"
#include "foundation/fn_money.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/format.h"
#include "real_diary_fixture.h"

namespace diary_test {
namespace {

TDateTime Day(int day) { return EncodeDate(2025, 3, Word(day)); }

class BlockPrepaid : public TRealDiaryTest {
protected:
    void SetUp() override {
        TRealDiaryTest::SetUp();
        amy = OpenDiaryWithBob();
        ASSERT_TRUE(TbPup->LocateSID(amy));
        ASSERT_TRUE(TbPup->Edit(true));
        TbPup->MRate->SetAsCurrency(Currency(30));
        TbPup->WRate->SetAsCurrency(Currency(30));
        ASSERT_TRUE(TbPup->Post(true)) << LastJixError;
    }
    AnsiString AddPrepaid(TDateTime date, int amount) {
        AnsiString key;
        EXPECT_NE(TbInv->AppendWithID(key, true), 0) << LastJixError;
        TbInv->PupSID->SetAsString(amy);
        TbInv->DateField->SetAsDateTime(date);
        TbInv->PayKind->SetAsInteger(1);
        TbInv->Amount->SetAsCurrency(Currency(amount));
        TbInv->Rate->SetAsCurrency(Currency(20));
        TbInv->AllocOVU->SetAsInteger(7);
        EXPECT_TRUE(TbInv->Post(true)) << LastJixError;
        return key;
    }
    // Monday 10 March onwards, Mondays, Wednesdays and Fridays at 10:00 for an hour.
    TBooking Request(int count) const {
        TBooking r;
        r.Clear();
        r.OvuID = 7;
        r.PupSID = amy;
        r.LsnDate = Day(10);
        r.LsnTime = 600;
        r.Dura = 60;
        r.Count = Word(count);
        r.WeekDays = 0x01 | 0x04 | 0x10;
        return r;
    }
    AnsiString amy;
};

TEST_F(BlockPrepaid, EachRowIsPaidByTheInvoicesOfItsOwnDate) {
    struct TCase {
        const char* name;
        std::vector<std::pair<int, int>> invoices; // day of March, amount
        std::vector<std::string> rows;             // payment, charge and the invoice (by its position)
        int before, after;
    };
    const TCase cases[] = {
        {"an invoice before the block pays every row", {{3, 100}}, {"Prepaid 20 #0", "Prepaid 20 #0", "Prepaid 20 #0"}, 100, 40},
        {"an invoice within the block pays from its date on",
         {{12, 300}},
         {"Cash 30 -", "Prepaid 20 #0", "Prepaid 20 #0"},
         300,
         260},
        {"an invoice after the block pays nothing", {{20, 300}}, {"Cash 30 -", "Cash 30 -", "Cash 30 -"}, 0, 0},
        {"the earlier invoice runs out before the later one starts",
         {{3, 20}, {14, 100}},
         {"Prepaid 20 #0", "Cash 30 -", "Prepaid 20 #1"},
         120,
         80},
    };
    for (const TCase& c : cases) {
        std::vector<AnsiString> keys;
        for (const auto& [day, amount] : c.invoices) keys.push_back(AddPrepaid(Day(day), amount));
        TFBlockBookPreview p(nullptr, Request(3));
        std::vector<std::string> rows;
        for (p.LoT->First(); !p.LoT->Eof(); p.LoT->Next()) {
            std::string payer = "-";
            for (size_t i = 0; i < keys.size(); ++i)
                if (p.PPInvSID->AsString() == keys[i]) payer = "#" + std::to_string(i);
            rows.push_back(std::string(p.PayKind->DisplayText()) + " " + std::string(CurrToStr(p.Charge->AsCurrency())) +
                           " " + payer);
        }
        EXPECT_EQ(rows, c.rows) << c.name;
        EXPECT_EQ(p.LabCreditBefore->Caption(), ValToMoney(Currency(c.before))) << c.name;
        EXPECT_EQ(p.LabCreditAfter->Caption(), ValToMoney(Currency(c.after))) << c.name;
        // The next case starts without these invoices.
        for (const AnsiString& key : keys)
            if (TbInv->LocateSID(key)) TbInv->DataSet()->Delete();
    }
}

} // namespace
} // namespace diary_test
