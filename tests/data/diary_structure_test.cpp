// Every diary table created on a fresh diary has the structure the program defines: the fields in order
// with their kind, size, limits, label and items, and the indexes with their fields and options, as the
// engine reports them from the table files.

#include <memory>

#include "diary_fixture.h"
#include "engine/access/vantor_defs.h"

namespace data_test {
namespace {

// A field as "name kind[size] label[ [min..max]][ {items}]"; kinds: s string, h small integer,
// i integer, d date, t date-time, b boolean, c money, m memo.
AnsiString KindOf(const TVANTORFieldDef& def) {
    // Only strings carry a size in the text, so a string field of 29 characters gives "s29" while
    // an integer is plain "i". A changed string length therefore shows up as a changed kind.
    switch (def.DataType()) {
    case ftString: return "s" + IntToStr(def.Size());
    case ftSmallint: return "h";
    case ftInteger: return "i";
    case ftDate: return "d";
    case ftDateTime: return "t";
    case ftBoolean: return "b";
    case ftCurrency: return "c";
    case ftMemo: return "m";
    // A kind without a letter becomes "?" and its number. No expected line holds such a text, so
    // the comparison fails and its message shows which kind turned up.
    default: return "?" + IntToStr(int(def.DataType()));
    }
}

// Joins two sources: name and kind come from the definition read from the table files, while
// label, limits and items come from the program's field object. Without a field object the label
// is "?" and the casts below give null, so no limits or items follow.
AnsiString Describe(const TVANTORFieldDef& def, TField* field) {
    AnsiString text = def.Name() + " " + KindOf(def) + " '" + (field ? field->DisplayLabel() : "?") + "'";
    // Two zeros count as no limits, and one bound other than zero is enough to print both: 0 and
    // 1425 give " [0..1425]", while 0 and 0 add nothing. A field really limited to 0..0 could not
    // be told from one without limits.
    if (auto* f = dynamic_cast<TIntegerField*>(field); f && (f->MinValue() || f->MaxValue()))
        text += " [" + IntToStr(f->MinValue()) + ".." + IntToStr(f->MaxValue()) + "]";
    // The same rule for the money fields, whose bounds are floating-point. Int64 cuts off the
    // fraction, so a bound of 9999.99 would read as 9999; the comparison sees whole units only.
    if (auto* f = dynamic_cast<TFloatField*>(field); f && (f->MinValue() != 0 || f->MaxValue() != 0))
        text += " [" + IntToStr(Int64(f->MinValue())) + ".." + IntToStr(Int64(f->MaxValue())) + "]";
    // The separator depends on the position, not on the text before it, so an empty first item
    // stays visible: the DSAMark list begins with "{;1 - Introduced". The items stand in the
    // field's own order, and swapping two of them fails the test.
    if (auto* f = dynamic_cast<JEnumField*>(field)) {
        AnsiString items;
        for (int i = 0; i < f->Items().Count(); ++i) items += (i ? ";" : "") + f->Items()[i];
        text += " {" + items + "}";
    }
    return text;
}

// The options are added in the fixed order of these tests, each with a blank before it, so the
// text does not depend on how the set is kept. An index without options ends after its fields, as
// "IndexSID=SID" does; a primary one starts with "=".
AnsiString DescribeIndex(const TVANTORIndexDef& def) {
    AnsiString options;
    const TIndexOptions o = def.Options();
    if (o.Contains(ixPrimary)) options += " primary";
    if (o.Contains(ixUnique)) options += " unique";
    if (o.Contains(ixCaseInsensitive)) options += " nocase";
    if (o.Contains(ixDescending)) options += " descending";
    // The engine keeps the primary index in its first slot, where a name is not always stored: the primary
    // index is known by its place.
    return (o.Contains(ixPrimary) ? AnsiString() : def.Name()) + "=" + def.Fields() + options;
}

// Table is borrowed from the open diary and not freed here. Both lists are in the order in which
// the engine reports the definitions, since they are compared element by element.
struct TExpected {
    TTableBase* Table;
    std::vector<AnsiString> Fields;
    std::vector<AnsiString> Indexes;
};

// Adds nothing to the fixture but a suite name of its own.
class Structure : public TDiaryTest {};

// Changing a table's definition means changing its lines here as well: a new field goes in at its
// place in the table, not at the end of the list.
TEST_F(Structure, EveryDiaryTableAsDefined) {
    // Shared by the MotoCat fields of the instructors and the pupils, so the two tables have to
    // offer the same categories.
    const AnsiString categories = "{Theory;Manual;Automatic;Motorcycle;HGV;PCV;Pass Plus}";
    // Built inside the test because it copies the table pointers, which have to point to the open
    // tables by then. A blank at the start of a label, as in ' Counter', belongs to the label and
    // must be kept. Note that IndexSID runs on OvuID in the instructors' table and on SID in the
    // other tables that have it; the memo and schedule tables have no such index.
    const std::vector<TExpected> expected = {
        {TbOvu,
         {"Name1 s20 'First Name'", "Name2 s20 'Last Name'", "OvuID i 'Instructor No.'", "OdiID i ' OdiID'",
          "SID s29 'Record ID'", "Counter i ' Counter'", "VER i 'Record Version'", "Mrs s4 'Person Title'",
          "TelH s40 '[Contact] Phone'", "TelM s40 '[Contact] Mobile'", "Fax s40 '[Contact] Fax'",
          "Email s40 '[Contact] E-mail'", "Addr s80 '[Address] Address'", "Street s37 '[Address] Street'",
          "Town s30 '[Address] Town'", "County s30 '[Address] County/State'", "PoCo s10 '[Address] Postcode'",
          "Grade s8 'Grade'", "MotoCat h 'Category' " + categories, "OvuActive b 'Active'",
          "StaDate d 'Diary started on'", "FinDate d 'Diary ended on'", "ReqHours h 'Requested Hours' [0..168]",
          "WkDays h 'Working Days' {Mon;Tue;Wed;Thu;Fri;Sat;Sun}", "WkHoursSta h 'Start time' [0..1425]",
          "WkHoursEnd h 'Finish time' [15..1439]", "WkPoCo s512 'Operating Postcode'",
          "DrvLic s20 'Driving Licence'", "LicEx d 'Driving licence expiry date'",
          "LicCat s53 'Licence Categories'",
          "LicEnt h 'Licence Entitlement' {A1;A;B1;B;C1;C;D1;D;B+E;C1+E;C+E;D1+E;D+E}",
          "CkTest d 'Last check test date'", "PPdt d 'Pass Plus registration date'",
          "DsaNo i 'OVU registration No.'", "OvuSince d 'OVU since'", "CarModel s20 '[Car] Model'",
          "CarColor s10 '[Car] Color'", "CarReg s12 '[Car] Reg'", "Imgd4 t ' Image Stamp'",
          "ImgCard4 t ' Vehicle image Stamp'", "Img s4 ' Image filename'", "ImgCar s4 ' Vehicle image filename'",
          "Con b 'Connected'", "Memo m 'Comments'"},
         {"=Name1;Name2;OvuID primary unique nocase", "IndexName2=Name2;Name1;OvuID nocase",
          "IndexSID=OvuID"}},
        {TbPup,
         {"Name1 s20 'First Name'", "Name2 s20 'Last Name'", "SID s29 'Pupil ID'", "Counter i ' Counter'",
          "VER i 'Record Version'", "AllocOVU i 'Allocated instructor'", "Mrs s4 'Person Title'",
          "EnqDate d 'Enquiry Date'",
          "Status h 'Status' {Active;Not Active;Completed;Passed;Failed;Dropped out}",
          "MotoCat h 'Category' " + categories, "Course s50 'Course'", "MRate c '[Rates] Midweek Rate' [0..9999]",
          "WRate c '[Rates] Weekend Rate' [0..9999]", "ARate c '[Rates] Pass Plus Midweek Rate' [0..9999]",
          "BRate c '[Rates] Pass Plus Weekend Rate' [0..9999]", "TelH s40 '[Contact] Home'",
          "TelW s40 '[Contact] Work'", "TelM s40 '[Contact] Mobile'", "TelO s40 '[Contact] Other'",
          "Fax s40 '[Contact] Fax'", "Email s40 '[Contact] E-mail'", "Addr s80 '[Address] Address'",
          "Street s37 '[Address] Street'", "Town s30 '[Address] Town'", "County s30 '[Address] County/State'",
          "PoCo s10 '[Address] Postcode'", "PoCoPk s10 'Pickup Postcode'", "PickAddr s100 'Pickup Address'",
          "Avail h 'Availability' {Mon;Tue;Wed;Thu;Fri;Sat;Sun;Morning;Early Afternoon;Mid Afternoon;Evening}",
          "DrvNum s20 'Driver Number'", "TheoFail s40 '[Theory Test] Failed'",
          "TheoCert s20 '[Theory Test] Certificate Number'", "TheoPass d '[Theory Test] Passed Date'",
          "TheoExp d '[Theory Test] Expiry Date'", "PracFail s40 '[Practical Test] Failed'",
          "PracAppl s20 '[Practical Test] Application Number'", "PracPass d '[Practical Test] Passed Date'",
          "Imgd4 t ' Image Stamp'", "Img s4 ' Image file name'", "HAU s30 'How did you hear about us?'",
          "Memo m 'Comments'"},
         {"=Name1;Name2;SID primary unique nocase", "IndexName2=Name2;Name1;SID nocase",
          "IndexSID=SID"}},
        {TbLsn,
         {"OvuID i ' Instructor No.'", "LsnDate d 'Date'", "LsnTime h 'Time' [0..1425]", "SID s29 ' Lesson ID'",
          "Counter i ' Counter'", "VER i 'Record Version'", "TestTime h 'Test Time' [0..1425]",
          "Dura h 'Duration' [15..1425]", "LsnKind h 'Booking Type' {Lesson;Test;DNB}",
          "Flags h ' Flags' {Locked;Need Update;Online Update;Lock Connection}",
          "Status h 'Status' {Booked;Cancelled}", "Course s50 'Course'", "Subject s120 'Subject'",
          "Memo m 'Instructor's Comments'"},
         {"=OvuID;LsnDate;LsnTime;SID primary unique", "IndexSID=SID"}},
        {TbGrp,
         {"LsnSID s29 ' Lesson ID'", "Order h ' Order'", "SID s29 ' Record ID'", "Counter i ' Counter'",
          "VER i 'Record Version'", "PupSID s29 'Pupil ID'", "InvSID s29 'Invoice No.'",
          "CbSID s29 'Chargeback ID'",
          "PayKind h 'Payment Kind' {Cash;Prepaid;Prepaid/Holding;Top-up;Refund}",
          "Charge c 'Charge' [0..9999]", "IFee c 'Paid' [0..9999]", "IFeeDate d 'Date'",
          "SPaidOut c 'Released payment' [0..9999]", "SPaidOutDate d 'Date'", "LsnDate d ' Date'",
          "LsnTime h ' Time'", "LsnDura h ' Duration' [0..32760]", "LsnOvuID i ' Instructor No.'",
          "DSAMark h 'DSA Mark' {;1 - Introduced;2 - Under full instruction;3 - Prompted;4 - Seldom prompted;"
          "5 - Independent;Failed;Passed}",
          "PupProg m 'Pupil's Progress'"},
         {"=LsnSID;Order;SID primary unique", "PupIndex=PupSID;LsnDate;LsnTime nocase",
          "InvIndex=InvSID;LsnDate;LsnTime nocase", "IndexSID=SID",
          "OvuIndex=LsnOvuID;LsnDate;LsnTime"}},
        {TbInv,
         {"PupSID s29 'Pupil ID'", "InvDate d 'Date'", "SID s29 'Invoice ID'", "Counter i ' Counter'",
          "VER i 'Record Version'", "AllocOVU i 'Payment to instructor'",
          "PayKind h 'Invoice Type' {Cash;Prepaid;Prepaid/Holding;Top-up;Refund}",
          "PayMethod s20 'Payment Method'", "Hours h 'Hours' [0..32760]", "Rate c 'Rate' [0..9999]",
          "Amount c 'Amount Due' [-2000000000..2000000000]", "Paid h 'Status' {Unpaid;Paid;Void}",
          "PaidDate d 'Paid Date'", "TransNum s40 'Transaction No.'",
          "RfndA c 'Refund Amount' [-2000000000..2000000000]", "RfndL s29 'Refund Link'", "Memo m 'Comments'"},
         {"=PupSID;InvDate;SID primary unique", "AllIndex=InvDate nocase", "IndexSID=SID"}},
        {TbMem,
         {"MemDate d 'Date'", "SID s29 ' Memo ID'", "Counter i ' Counter'", "VER i 'Record Version'",
          "Reminder h 'Reminder'", "Memo m 'Memo'"},
         {"=MemDate;SID primary unique"}},
        {TbFra,
         {"OvuID i 'Instructor No.'", "FraDate d 'Date'", "ScheduleName s50 'Schedule Name'",
          "SID s29 'Franchise ID'", "Counter i ' Counter'", "VER i 'Record Version'", "Payment s50 'Payment'",
          "PayMethod s20 'Payment Method'", "Amount c 'Amount' [0..2000000000]", "Comment s30 'Comment'"},
         {"=OvuID;FraDate;ScheduleName;SID primary unique", "IndexSID=SID"}},
        {TbExp,
         {"ExpDate d 'Date'", "ScheduleName s50 'Schedule Name'", "SID s29 'Expense ID'", "Counter i ' Counter'",
          "VER i 'Record Version'", "Expense s84 'Expense'", "Amount c 'Amount' [0..2000000000]",
          "CbSID s29 ' Chargeback ID'"},
         {"=ExpDate;ScheduleName;SID primary unique", "IndexSID=SID"}},
        {TbSch,
         {"StaDate d 'Start Date'", "SID s29 'Schedule ID'", "Counter i ' Counter'", "VER i 'Record Version'",
          "DateTill d 'Run until'", "DateTillEnab b 'Run until enabled'", "ScheduleName s50 'Schedule Name'",
          "ScheduleDisab b 'Schedule Disabled'", "Interval h 'Interval' {Daily;Weekly;Monthly}",
          "WeekDays h 'Week Days'", "Amount c 'Amount' [0..2000000000]", "PayMethod s20 'Payment Method'",
          "Account h 'Account' {Franchise;Expenses}", "PayerID i 'Payer ID'", "PayerName s41 'Payer Name'",
          "LastJobDate d 'Last Job Date'"},
         {"=StaDate;SID primary unique"}},
    };
    // The checks in this loop are expectations, so a difference in one table does not keep the
    // later ones from being compared.
    for (const TExpected& e : expected) {
        // What the engine reports from the table's files, read by a table component of its own.
        TVANTORTable reader(nullptr);
        // Session, database and table name have to be set before the two Update calls, which use
        // them to find the table whose definitions they read.
        reader.SetSessionName(SESN->GetSessionName());
        reader.SetDatabaseName(SESN->GetDatabaseName());
        reader.SetTableName(e.Table->TableName());
        reader.FieldDefs().Update();
        reader.IndexDefs().Update();
        std::vector<AnsiString> fields, indexes;
        for (int i = 0; i < reader.FieldDefs().Count(); ++i) {
            const TVANTORFieldDef& def = *reader.FieldDefs()[i];
            // The field is looked up by the name found in the file. A column the program's dataset
            // lacks is still listed, with "?" for its label, instead of stopping the test; a field
            // that exists only in the dataset does not appear at all.
            fields.push_back(Describe(def, e.Table->DataSet()->FindField(def.Name())));
        }
        // Taken in the engine's order, where the primary index has the first slot; that is why
        // each expected list starts with the line that has no name.
        for (int i = 0; i < reader.IndexDefs().Count(); ++i) indexes.push_back(DescribeIndex(*reader.IndexDefs()[i]));
        // Comparing whole lists checks number, order and text at once: a missing field, two
        // swapped fields or "s20" grown to "s21" each fail. The table's name is added because the
        // lists alone do not say which table they describe.
        EXPECT_EQ(fields, e.Fields) << e.Table->TableName();
        EXPECT_EQ(indexes, e.Indexes) << e.Table->TableName();
    }
}

} // namespace
} // namespace data_test
