/*
 * Turns sets of filter conditions into dataset filter expressions and keeps them in ini files. A
 * derived GetWhere empties the string list, adds one line for each condition in force and lets the
 * base join the lines with " AND ". Load and Save first let SetFileName work out the path, then
 * read or write the fields under matching keys. In the invoice filter the setters keep conditions
 * that exclude each other from being set together, while the presets and the amount left
 * conditions stay out of the expression and are left to the caller.
 */
#include "money/invfilter.h"

#include <algorithm>
#include <cstdlib>

#include "data/dm_data.h"
#include "data/filt.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "foundation/ini.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

namespace {

// Load and Save share this section name; another name would make existing files load as defaults.
const AnsiString Section = "F";

// An empty list gives an empty string, and the separator goes before each part but the first.
AnsiString Join(const std::vector<AnsiString>& parts, const AnsiString& sep) {
    AnsiString s;
    for (size_t i = 0; i < parts.size(); ++i) s += (i ? sep : AnsiString()) + parts[i];
    return s;
}

// The equality, or the lower and upper bounds as one range line; nothing when no value is above 0.
template <class T, class F>
void AddBounds(TStrings& lines, const AnsiString& field, T eq, T gt, T lt, F text) {
    // An equality above zero wins and the bounds are ignored. Hours with eq 60 gives "Hours=60";
    // with gt 60 and lt 120 it gives "(Hours>60 and Hours<120)". Both bounds are strict.
    const T zero{};
    if (eq > zero) {
        lines.Add(field + "=" + text(eq));
        return;
    }
    // A bound that is not above zero becomes an empty string, so with a single bound set, lower +
    // upper below is just that bound.
    const AnsiString lower = gt > zero ? field + ">" + text(gt) : AnsiString();
    const AnsiString upper = lt > zero ? field + "<" + text(lt) : AnsiString();
    if (!lower.empty() && !upper.empty())
        lines.Add("(" + lower + " and " + upper + ")");
    else if (!lower.empty() || !upper.empty())
        lines.Add(lower + upper);
}

// The period condition in the form of the open diary's database; none for a null period.
void AddPeriod(TStrings& lines, const AnsiString& field, const TPeriod& period) {
    if (IsPeriodNull(period)) return;
    const AnsiString condition = filt::FormatPeriodFilter(TDM_Base::GetDatabaseType(), field, period);
    if (!condition.empty()) lines.Add(condition);
}

} // namespace

// Example: Owner's card becomes 'Owner''s card'. An undoubled quote would end the value early and
// break the expression.
AnsiString FilterQuote(const AnsiString& text) { return "'" + StringReplace(text, "'", "''", rfReplaceAll) + "'"; }

AnsiString FilterMoney(Currency value) {
    // Two decimals, more only where the value has them, so that an equality still matches it exactly.
    const std::int64_t raw = value.Raw();
    // Negating the smallest 64-bit value directly would overflow. Adding 1 first and giving it
    // back in unsigned arithmetic avoids that: -5 becomes -(-4) = 4, then 5.
    const std::uint64_t whole = raw < 0 ? std::uint64_t(-(raw + 1)) + 1 : std::uint64_t(raw);
    AnsiString s = (raw < 0 ? "-" : "") + std::to_string(whole / Currency::kScale);
    // The padding to four digits keeps the place of the decimals: 0.05 leaves 500, written "0500"
    // and trimmed to "05". Without it the result would read 0.50. A value of 0.1234 keeps its four
    // digits.
    AnsiString fraction = Format("%.4d", {int(whole % Currency::kScale)});
    while (fraction.size() > 2 && fraction.back() == '0') fraction.pop_back();
    return s + "." + fraction;
}

// ---- TFilterBase ----------------------------------------------------------------------------------------

AnsiString TFilterBase::GetWhere() {
    // Joins whatever lines the list holds now; the derived classes fill the list and then call
    // this.
    AnsiString where;
    for (int i = 0; i < Count(); ++i) where += (i ? " AND " : "") + Strings(i);
    return where;
}

AnsiString TFilterBase::GetFolder() const {
    // The folder is made on every call, so listing the saved filters or working out a file name
    // creates it too.
    const AnsiString folder = AddSlash(PathConfig) + GetCaption();
    ForceDir(folder);
    return folder;
}

void TFilterBase::ListSaved(TStrings& list) const {
    std::vector<AnsiString> names = ListFolder(GetFolder(), "*.ini");
    // Compared without regard to case, so capital and small initials mix in one alphabetical
    // order.
    std::sort(names.begin(), names.end(), [](const AnsiString& a, const AnsiString& b) {
        return AnsiCompareText(a, b) < 0;
    });
    // The extension is checked again because a Windows wildcard can let through names with a
    // longer extension.
    for (const AnsiString& name : names)
        if (LowerCase(ExtractFileExt(name)) == ".ini") list.Add(RemoveFileExt(name));
}

void TFilterBase::SetFileName(const AnsiString& name) {
    // Any folder in the name is dropped, so filters are read from and written to the kind's own
    // folder.
    const AnsiString file = ExtractFile(name);
    if (file.empty()) {
        // The working name "_" has no ".ini" extension, so ListSaved does not offer it.
        Name.clear();
        FileName = GetFolder() + "/_";
        return;
    }
    // "Unpaid" and "Unpaid.ini" both give the name "Unpaid" and the same file.
    Name = file.find('.') == AnsiString::npos ? file : RemoveFileExt(file);
    FileName = GetFolder() + "/" + Name + ".ini";
}

// ---- TInvFilter -----------------------------------------------------------------------------------------

TInvFilter::TInvFilter() {
    // Pointers to this object's own fields, in the index order that SetValue switches on; change
    // both together. Because they point into the object, it has to stay where it was built.
    ValueRefs = {&HoursEq,     &HoursGt,     &HoursLt,     &RateEq,       &RateGt,       &RateLt,
                 &AmountDueEq, &AmountDueGt, &AmountDueLt, &AmountLeftEq, &AmountLeftGt, &AmountLeftLt};
    Load("");
}

AnsiString TInvFilter::GetWhere() {
    // The list is rebuilt on every call, otherwise the conditions of the previous call would be
    // added again.
    Clear();
    std::vector<AnsiString> kinds;
    const AnsiString eq = Include ? "=" : "<>";
    // Kind 0 also covers rows without a kind, so excluding it has to exclude both 0 and null.
    if (Cash) kinds.push_back(Include ? "(PayKind=0 or PayKind=NULL)" : "(PayKind<>0 and PayKind<>NULL)");
    const bool others[] = {Prepaid, Holding, Topup, Refund};
    // The position in the array plus 1 is the stored kind: Prepaid 1, Holding 2, Topup 3, Refund
    // 4.
    for (int k = 0; k < 4; ++k)
        if (others[k]) kinds.push_back("PayKind" + eq + IntToStr(k + 1));
    // Included kinds are alternatives, excluded ones must all be absent. Cash and Refund give
    // "((PayKind=0 or PayKind=NULL) or PayKind=4)", or, excluded, "((PayKind<>0 and PayKind<>NULL)
    // and PayKind<>4)".
    if (!kinds.empty()) Add("(" + Join(kinds, Include ? " or " : " and ") + ")");
    if (!PupilSID.empty()) Add("PupSID=" + FilterQuote(PupilSID));
    if (OvuNo > 0) Add("AllocOVU=" + IntToStr(OvuNo));
    AddPeriod(*this, "InvDate", InvPeriod);
    AddPeriod(*this, "PaidDate", PaidPeriod);
    // An empty status counts as unpaid. State 3 falls through both branches and adds nothing.
    if (PaidState == 0)
        Add("(Paid=NULL or Paid=0)");
    else if (PaidState == 1 || PaidState == 2)
        Add("Paid=" + IntToStr(int(PaidState)));
    if (!PayMethod.empty()) Add(PayMethod == "[Null Value]" ? AnsiString("PayMethod=NULL") : "PayMethod=" + FilterQuote(PayMethod));
    AddBounds(*this, "Hours", HoursEq, HoursGt, HoursLt, [](SmallInt v) { return IntToStr(int(v)); });
    AddBounds(*this, "Rate", RateEq, RateGt, RateLt, FilterMoney);
    AddBounds(*this, "Amount", AmountDueEq, AmountDueGt, AmountDueLt, FilterMoney);
    // The amount left conditions and the two presets add no line of their own. They depend on an
    // invoice's lessons, so the invoices window tests them record by record.
    return TFilterBase::GetWhere();
}

void TInvFilter::Load(const AnsiString& name) {
    SetFileName(name);
    // The working file is never written: loading the empty name gives every default.
    TNetIniFile ini(name.empty() ? AnsiString() : FileName);
    Include = ini.rBool(Section, "iki", true);
    Cash = ini.rBool(Section, "ik1", false);
    Prepaid = ini.rBool(Section, "ik2", false);
    Holding = ini.rBool(Section, "ik3", false);
    Topup = ini.rBool(Section, "ik4", false);
    Refund = ini.rBool(Section, "ik5", false);
    PupilSID = ini.rStr(Section, "PUP", "");
    OvuNo = ini.rInt(Section, "OVU", 0);
    InvPeriod = ini.rPeriod(Section, "dPeriod", TPeriod{});
    PaidPeriod = ini.rPeriod(Section, "pPeriod", TPeriod{});
    // A value outside the range is pulled to the nearest end: 7 becomes 3 (any), -1 becomes 0
    // (unpaid).
    PaidState = Byte(std::clamp(ini.rInt(Section, "paid", 3), 0, 3));
    PayMethod = ini.rStr(Section, "method", "");
    HoursEq = SmallInt(ini.rInt(Section, "HE", 0));
    HoursGt = SmallInt(ini.rInt(Section, "HG", 0));
    HoursLt = SmallInt(ini.rInt(Section, "HL", 0));
    RateEq = ini.rMoney(Section, "RE", Currency());
    RateGt = ini.rMoney(Section, "RG", Currency());
    RateLt = ini.rMoney(Section, "RL", Currency());
    AmountDueEq = ini.rMoney(Section, "AE", Currency());
    AmountDueGt = ini.rMoney(Section, "AG", Currency());
    AmountDueLt = ini.rMoney(Section, "AL", Currency());
    AmountLeftNegative = ini.rBool(Section, "LN", false);
    AmountLeftZero = ini.rBool(Section, "LZ", false);
    AmountLeftEq = ini.rMoney(Section, "LE", Currency());
    AmountLeftGt = ini.rMoney(Section, "LG", Currency());
    AmountLeftLt = ini.rMoney(Section, "LL", Currency());
    UnpaidLessons = ini.rBool(Section, "un", false);
    PendingPayments = ini.rBool(Section, "pe", false);
}

// Writes the same keys with the same types as Load reads. A key changed on one side alone would
// make Load fall back to its default without any message.
void TInvFilter::Save(const AnsiString& name) {
    SetFileName(name);
    TNetIniFile ini(FileName);
    ini.wBool(Section, "iki", Include);
    ini.wBool(Section, "ik1", Cash);
    ini.wBool(Section, "ik2", Prepaid);
    ini.wBool(Section, "ik3", Holding);
    ini.wBool(Section, "ik4", Topup);
    ini.wBool(Section, "ik5", Refund);
    ini.wStr(Section, "PUP", PupilSID);
    ini.wInt(Section, "OVU", OvuNo);
    ini.wPeriod(Section, "dPeriod", InvPeriod);
    ini.wPeriod(Section, "pPeriod", PaidPeriod);
    ini.wInt(Section, "paid", PaidState);
    ini.wStr(Section, "method", PayMethod);
    ini.wInt(Section, "HE", HoursEq);
    ini.wInt(Section, "HG", HoursGt);
    ini.wInt(Section, "HL", HoursLt);
    ini.wMoney(Section, "RE", RateEq);
    ini.wMoney(Section, "RG", RateGt);
    ini.wMoney(Section, "RL", RateLt);
    ini.wMoney(Section, "AE", AmountDueEq);
    ini.wMoney(Section, "AG", AmountDueGt);
    ini.wMoney(Section, "AL", AmountDueLt);
    ini.wBool(Section, "LN", AmountLeftNegative);
    ini.wBool(Section, "LZ", AmountLeftZero);
    ini.wMoney(Section, "LE", AmountLeftEq);
    ini.wMoney(Section, "LG", AmountLeftGt);
    ini.wMoney(Section, "LL", AmountLeftLt);
    ini.wBool(Section, "un", UnpaidLessons);
    ini.wBool(Section, "pe", PendingPayments);
}

// Clears the whole group of five, since at most one amount left condition is in force; the setters
// call this before they store their value.
void TInvFilter::ClearAmountLeft() {
    AmountLeftNegative = AmountLeftZero = false;
    AmountLeftEq = AmountLeftGt = AmountLeftLt = Currency();
}

// The presets dictate the kinds, so a change of Include or of a kind by hand ends the preset.
void TInvFilter::SetInclude(bool v) { Include = v, ClearPresets(); }
void TInvFilter::SetCash(bool v) { Cash = v, ClearPresets(); }
void TInvFilter::SetPrepaid(bool v) { Prepaid = v, ClearPresets(); }
void TInvFilter::SetHolding(bool v) { Holding = v, ClearPresets(); }
void TInvFilter::SetTopup(bool v) { Topup = v, ClearPresets(); }
void TInvFilter::SetRefund(bool v) { Refund = v, ClearPresets(); }
// An equality clears both bounds, while a bound clears the equality and leaves the other bound
// alone, so that > and < can form a range. Rate and amount due follow the same rule.
void TInvFilter::SetHoursEq(SmallInt v) { HoursEq = v, HoursGt = HoursLt = 0; }
void TInvFilter::SetHoursGt(SmallInt v) { HoursGt = v, HoursEq = 0; }
void TInvFilter::SetHoursLt(SmallInt v) { HoursLt = v, HoursEq = 0; }
void TInvFilter::SetRateEq(Currency v) { RateEq = v, RateGt = RateLt = Currency(); }
void TInvFilter::SetRateGt(Currency v) { RateGt = v, RateEq = Currency(); }
void TInvFilter::SetRateLt(Currency v) { RateLt = v, RateEq = Currency(); }
void TInvFilter::SetAmountDueEq(Currency v) { AmountDueEq = v, AmountDueGt = AmountDueLt = Currency(); }
void TInvFilter::SetAmountDueGt(Currency v) { AmountDueGt = v, AmountDueEq = Currency(); }
void TInvFilter::SetAmountDueLt(Currency v) { AmountDueLt = v, AmountDueEq = Currency(); }

void TInvFilter::SetAmountLeftNegative(bool v) {
    ClearPresets();
    ClearAmountLeft();
    AmountLeftNegative = v;
}
void TInvFilter::SetAmountLeftZero(bool v) {
    ClearPresets();
    ClearAmountLeft();
    AmountLeftZero = v;
}
// Unlike hours, rate and amount due, a lower and an upper bound cannot be combined here: each
// setter of this group clears the others.
void TInvFilter::SetAmountLeftEq(Currency v) {
    ClearPresets();
    ClearAmountLeft();
    AmountLeftEq = v;
}
void TInvFilter::SetAmountLeftGt(Currency v) {
    ClearPresets();
    ClearAmountLeft();
    AmountLeftGt = v;
}
void TInvFilter::SetAmountLeftLt(Currency v) {
    ClearPresets();
    ClearAmountLeft();
    AmountLeftLt = v;
}

// The kinds are assigned directly, because their setters call ClearPresets and would switch off
// the flag just stored. Switching the preset off leaves the kinds as they are.
void TInvFilter::SetUnpaidLessons(bool v) {
    UnpaidLessons = v;
    PendingPayments = false;
    ClearAmountLeft();
    if (v) {
        Include = Cash = Prepaid = Topup = true;
        Holding = Refund = false;
    }
}

// The counterpart of SetUnpaidLessons: the two presets exclude each other, and this one narrows
// the kinds to Holding.
void TInvFilter::SetPendingPayments(bool v) {
    PendingPayments = v;
    UnpaidLessons = false;
    ClearAmountLeft();
    if (v) {
        Include = Holding = true;
        Cash = Prepaid = Topup = Refund = false;
    }
}

void TInvFilter::SetValue(int index, Currency value) {
    // Hours arrive as a Currency holding minutes. They are cut to whole minutes and to the
    // SmallInt range, so -5 becomes 0 and 40000 becomes 32767 instead of wrapping round.
    const auto minutes = [value] { return SmallInt(std::clamp<std::int64_t>(value.Trunc(), 0, 32767)); };
    switch (index) {
    case 0: SetHoursEq(minutes()); break;
    case 1: SetHoursGt(minutes()); break;
    case 2: SetHoursLt(minutes()); break;
    case 3: SetRateEq(value); break;
    case 4: SetRateGt(value); break;
    case 5: SetRateLt(value); break;
    case 6: SetAmountDueEq(value); break;
    case 7: SetAmountDueGt(value); break;
    case 8: SetAmountDueLt(value); break;
    case 9: SetAmountLeftEq(value); break;
    case 10: SetAmountLeftGt(value); break;
    case 11: SetAmountLeftLt(value); break;
    default: break;
    }
}

// Uses the same "above zero" test as AddBounds, so a rate counts as set exactly when it yields a
// condition.
bool TInvFilter::HasRate() const {
    const Currency zero;
    return RateEq > zero || RateGt > zero || RateLt > zero;
}
bool TInvFilter::HasAmountDue() const {
    const Currency zero;
    return AmountDueEq > zero || AmountDueGt > zero || AmountDueLt > zero;
}
// Zero and negative amounts cannot be expressed by the three values, where 0 means unset; that is
// why they have flags of their own.
bool TInvFilter::HasAmountLeft() const {
    const Currency zero;
    return AmountLeftNegative || AmountLeftZero || AmountLeftEq > zero || AmountLeftGt > zero || AmountLeftLt > zero;
}

// ---- TCashFlowFilter ------------------------------------------------------------------------------------

TCashFlowFilter::TCashFlowFilter() { Load(""); }

AnsiString TCashFlowFilter::GetWhere() {
    Clear();
    std::vector<AnsiString> kinds;
    // Each set bit gives its own power of two as the kind: Kinds = 5 has bits 0 and 2 and gives
    // "(PayKind=1 or PayKind=4)".
    for (int bit = 0; bit <= 10; ++bit)
        if (Kinds & (1u << bit)) kinds.push_back(AnsiString("PayKind") + (Include ? "=" : "<>") + IntToStr(1 << bit));
    if (!kinds.empty()) Add("(" + Join(kinds, Include ? " or " : " and ") + ")");
    // The trailing asterisk makes it a prefix search: "12" is written as '12*'.
    if (!InvNumber.empty()) Add("InvNumber=" + FilterQuote(InvNumber + "*"));
    AddPeriod(*this, "FlowDate", Period);
    if (OvuNo != 0) Add("OvuID=" + IntToStr(OvuNo));
    if (!PupilSID.empty()) Add("PupSID=" + FilterQuote(PupilSID));
    if (!Description.empty()) Add("Description=" + FilterQuote(Description));
    return TFilterBase::GetWhere();
}

void TCashFlowFilter::Load(const AnsiString& name) {
    SetFileName(name);
    TNetIniFile ini(name.empty() ? AnsiString() : FileName);
    InvNumber = ini.rStr(Section, "invno", "");
    Include = ini.rBool(Section, "iki", true);
    // Stored as a signed int; the eleven bits in use fit without touching the sign.
    Kinds = Cardinal(ini.rInt(Section, "pkind", 0));
    Period = ini.rPeriod(Section, "Period", TPeriod{});
    OvuNo = ini.rInt(Section, "OVU", 0);
    PupilSID = ini.rStr(Section, "PUP", "");
    Description = ini.rStr(Section, "Descript", "");
}

void TCashFlowFilter::Save(const AnsiString& name) {
    SetFileName(name);
    TNetIniFile ini(FileName);
    ini.wStr(Section, "invno", InvNumber);
    ini.wBool(Section, "iki", Include);
    ini.wInt(Section, "pkind", int(Kinds));
    ini.wPeriod(Section, "Period", Period);
    ini.wInt(Section, "OVU", OvuNo);
    ini.wStr(Section, "PUP", PupilSID);
    ini.wStr(Section, "Descript", Description);
}
