// The pick popups: their item lines, the values their item names encode, and the functions that drop
// them under a control.

#include <cctype>
#include <memory>

#include "face/fcmenu.h"
#include "face/pops.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_popup.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"

// -------------------------------------------------------------------------------------- item lines

namespace {

// Reads an item line from left to right for ParsePickItemLine. fPos is not set back when a read
// fails, so the caller has to give up on the line then.
class TLineReader {
public:
    explicit TLineReader(const AnsiString& s) : fText(s) {}
    void SkipBlanks() {
        while (fPos < fText.size() && std::isspace(static_cast<unsigned char>(fText[fPos])))
            ++fPos;
    }
    bool AtEnd() {
        SkipBlanks();
        return fPos >= fText.size();
    }
    // A name: letters, digits and "_" (also ".", for dotted property names).
    AnsiString Word() {
        SkipBlanks();
        const std::size_t from = fPos;
        while (fPos < fText.size() &&
               (std::isalnum(static_cast<unsigned char>(fText[fPos])) || fText[fPos] == '_' || fText[fPos] == '.'))
            ++fPos;
        return fText.substr(from, fPos - from);
    }
    bool Take(char c) {
        SkipBlanks();
        if (fPos < fText.size() && fText[fPos] == c) {
            ++fPos;
            return true;
        }
        return false;
    }
    // A value: a quoted text ('' stands for one quote) or a name.
    bool Value(AnsiString& out) {
        // Two quotes with nothing between them are a valid empty text, so out can be empty with
        // true. A quoted text without its closing quote and a missing name give false.
        SkipBlanks();
        if (fPos < fText.size() && fText[fPos] == '\'') {
            out.clear();
            ++fPos;
            while (fPos < fText.size()) {
                if (fText[fPos] == '\'') {
                    if (fPos + 1 < fText.size() && fText[fPos + 1] == '\'') {
                        out += '\'';
                        fPos += 2;
                        continue;
                    }
                    ++fPos;
                    return true;
                }
                out += fText[fPos++];
            }
            return false;
        }
        out = Word();
        return !out.empty();
    }

private:
    AnsiString fText;
    std::size_t fPos = 0;
};

} // namespace

// Reads a line such as object S0715: TMenuItem Caption = '+ 15' Break = mbBarBreak end. Keywords
// match in upper or lower case, and properties other than Caption and Break are read and dropped.
// After false, item may be partly filled and must not be used.
bool ParsePickItemLine(const AnsiString& line, TPickItemLine& item) {
    TLineReader r(line);
    if (!SameText(r.Word(), "object")) return false;
    item = TPickItemLine{};
    item.Name = r.Word();
    if (item.Name.empty() || !r.Take(':')) return false;
    item.ClassName = r.Word();
    if (item.ClassName.empty()) return false;
    for (;;) {
        if (r.AtEnd()) return false;
        const AnsiString property = r.Word();
        if (property.empty()) return false;
        // Tested before "=" is asked for, as end carries no value. What follows on the line, such
        // as the CR that Build leaves there, is not looked at.
        if (SameText(property, "end")) return true;
        AnsiString value;
        if (!r.Take('=') || !r.Value(value)) return false;
        if (SameText(property, "Caption"))
            item.Caption = value;
        else if (SameText(property, "Break"))
            item.BarBreak = SameText(value, "mbBarBreak");
    }
}

namespace {

// Writes an item in the form ParsePickItemLine reads. The caption goes in unchanged, so it must
// hold no single quote, which the parser would take for the end of the text.
AnsiString Line(const AnsiString& name, const AnsiString& cls, const AnsiString& caption, bool barBreak) {
    AnsiString s = "object " + name + ": " + cls + " Caption = '" + caption + "'";
    if (barBreak) s += " Break = mbBarBreak";
    return s + " end\r\n";
}

AnsiString Two(int v) {
    return Format("%.2d", {v});
}

// "07:00" to "18:00", then three columns of the quarter hours.
const AnsiString& TimeItems() {
    // Built on the first call and kept for later popups. The name carries the value: hour 7 and q
    // 1 give S0715, which TTimePopup turns into 435 minutes. The bar break at 7 starts a new
    // column, so + 15 stands beside its full hour.
    static const AnsiString text = [] {
        AnsiString s;
        const char* quarters[] = {"", "+ 15", "+ 30", "+ 45"};
        for (int q = 0; q < 4; ++q)
            for (int h = 7; h <= 18; ++h)
                s += Line("S" + Two(h) + Two(q * 15), "TMenuItem", q == 0 ? Two(h) + ":00" : quarters[q],
                          q > 0 && h == 7);
        return s;
    }();
    return text;
}

const AnsiString& DurationItems() {
    // Both columns have thirteen lines, so + 30 stands beside its full hour: nine items, a
    // separator and three long durations. The separators have names that encode no number, as
    // Build takes no value from them.
    static const AnsiString text = [] {
        AnsiString s;
        for (int h = 1; h <= 9; ++h)
            s += Line("D" + Two(h) + "00", "TMenuItem", Two(h) + ":00", false);
        s += Line("DN1", "TMenuItem", "-", false);
        for (int h : {10, 14, 18})
            s += Line("D" + Two(h) + "00", "TMenuItem", Two(h) + ":00", false);
        for (int h = 1; h <= 9; ++h)
            s += Line("D" + Two(h) + "30", "TMenuItem", "+ 30", h == 1);
        s += Line("DN2", "TMenuItem", "-", false);
        for (int h : {12, 16, 20})
            s += Line("D" + Two(h) + "00", "TMenuItem", Two(h) + ":00", false);
        return s;
    }();
    return text;
}

const AnsiString& NumberItems() {
    // Four columns of ten, broken at 11, 21 and 31. Renumber relies on there being no separators,
    // since it numbers the items by position.
    static const AnsiString text = [] {
        AnsiString s;
        for (int i = 1; i <= 40; ++i)
            s += Line("N" + Two(i), "TMenuItem", IntToStr(i), i == 11 || i == 21 || i == 31);
        return s;
    }();
    return text;
}

const AnsiString& MoneyItems() {
    // The four digits in the name are hundredths of the currency unit: M1550 is 15.50. The pound
    // sign marks the place where TMoneyPopup::DoCaption puts the currency string.
    static const AnsiString text = [] {
        AnsiString s;
        for (int h = 15; h <= 30; ++h)
            s += Line("M" + Two(h) + "00", "TMenuItem", "\xA3" + IntToStr(h) + ".00", false);
        for (int h = 15; h <= 30; ++h)
            s += Line("M" + Two(h) + "50", "TMenuItem", "+ .50", h == 15);
        for (int h = 15; h <= 30; ++h)
            s += Line("M" + Two(h) + "99", "TMenuItem", "+ .99", h == 15);
        return s;
    }();
    return text;
}

// Names the items P01, P02 and so on by their place in the list, separators included.
// DatePopupResult and PeriodPopupResult choose by these numbers, so a caption added or moved needs
// the same change in their cases.
AnsiString ThemedItems(std::initializer_list<const char*> captions) {
    AnsiString s;
    int i = 0;
    for (const char* caption : captions)
        s += Line("P" + Two(++i), "TfcMenuItem", caption, false);
    return s;
}

const AnsiString& DateItems() {
    static const AnsiString text =
        ThemedItems({"Yesterday", "Today", "Tomorrow", "-", "Previous Week", "Next Week", "-", "Previous Month",
                     "Next Month", "-", "Previous Year", "Next Year", "-", "Clear"});
    return text;
}

const AnsiString& PeriodItems() {
    static const AnsiString text = ThemedItems({"Yesterday", "Today", "Tomorrow", "-", "Previous Week", "This Week",
                                                "Next Week", "-", "Previous Month", "This Month", "Next Month", "-",
                                                "Previous Year", "This Year", "Next Year", "-", "Clear"});
    return text;
}

// Characters from..to (counted from 1) of the name as a number; 0 when they are not one.
int NameNumber(const AnsiString& name, int from, int to) {
    return StrToIntDef(Copy(name, from, to - from + 1), 0);
}

} // namespace

// -------------------------------------------------------------------------------------- TPickPopup

TPickPopup::TPickPopup(TComponent* owner, const AnsiString& itemText) : TPopupMenu(owner), fItemText(itemText) {}

// Turns the item text into menu items. The derived constructors call it, because a call from the
// base constructor would not reach the derived versions of CreateItem, DoCaption and
// GetValueFromName. A line that does not parse is passed over without an error.
void TPickPopup::Build() {
    AnsiString rest = fItemText;
    while (!rest.empty()) {
        std::size_t eol = rest.find('\n');
        AnsiString line = rest.substr(0, eol);
        rest.erase(0, eol == AnsiString::npos ? rest.size() : eol + 1);
        TPickItemLine parsed;
        if (!ParsePickItemLine(line, parsed)) continue;
        TMenuItem* item = CreateItem();
        item->SetName(parsed.Name);
        item->SetCaption(parsed.Caption);
        if (parsed.BarBreak) item->SetBreak(mbBarBreak);
        // A separator is known by its caption, so this comes before DoCaption can change the text.
        // It gets neither value nor click handler.
        if (!item->IsLine()) {
            AnsiString caption;
            DoCaption(item->Caption(), caption);
            item->SetCaption(caption);
            item->SetTag(GetValueFromName(parsed.Name));
            // The handler holds a bare pointer to the popup, so the item must not outlive it;
            // CreateItem makes the popup its owner.
            item->OnClick = [this](TObject* sender) { MenuItemClick(sender); };
        }
        Items()->Add(item);
    }
}

TMenuItem* TPickPopup::CreateItem() {
    return new TMenuItem(this);
}

void TPickPopup::MenuItemClick(TObject* sender) {
    if (auto* item = dynamic_cast<TMenuItem*>(sender)) {
        fValue = int(item->Tag());
        fPicked = true;
    }
}

void TPickPopup::DoCaption(const AnsiString& caption, AnsiString& out) {
    out = caption;
}

void TPickPopup::DropUnder(TControl* control, TPopupAlignment alignment) {
    SetAlignment(alignment);
    if (control && control->Parent()) {
        ::Popup(this, control);
    } else {
        const TPoint at = Mouse->CursorPos();
        // PopupDropped names this popup while it is open at the mouse. The destructor puts the
        // earlier value back, also when an exception leaves the block, so nested popups restore
        // the outer one.
        struct TDropped {
            explicit TDropped(TPopupMenu* p) : before(PopupDropped) { PopupDropped = p; }
            ~TDropped() { PopupDropped = before; }
            TPopupMenu* before;
        } dropped(this);
        TPopupMenu::Popup(at.X, at.Y);
    }
    // A click may still be waiting as a message when the menu closes. Handling the queue here lets
    // MenuItemClick store the result before the caller reads it and destroys the popup.
    if (Application) Application->ProcessMessages();
}

// ------------------------------------------------------------------------------------ the popups

TTimePopup::TTimePopup(TComponent* owner) : TTimePopup(owner, TimeItems()) {}

// Also builds the duration list. Build runs while the object is still a TTimePopup, so both lists
// are decoded by TTimePopup::GetValueFromName.
TTimePopup::TTimePopup(TComponent* owner, const AnsiString& itemText) : TPickPopup(owner, itemText) {
    Build();
}

int TTimePopup::GetValueFromName(const AnsiString& name) {
    // Hours and minutes follow the leading letter: D0130 gives 1 * 60 + 30 = 90.
    return NameNumber(name, 2, 3) * 60 + NameNumber(name, 4, 5);
}

TDurationPopup::TDurationPopup(TComponent* owner) : TTimePopup(owner, DurationItems()) {}

TNumPopup::TNumPopup(TComponent* owner) : TPickPopup(owner, NumberItems()) {
    Build();
}

int TNumPopup::GetValueFromName(const AnsiString& name) {
    return NameNumber(name, 2, 3);
}

// Replaces the values and captions that Build took from the names. With first 2004 the forty items
// run from 2004 to 2043.
void TNumPopup::Renumber(int first) {
    for (int i = 0; i < Items()->Count(); ++i) {
        TMenuItem* item = Items()->Items(i);
        item->SetTag(first + i);
        item->SetCaption(IntToStr(first + i));
    }
}

TMoneyPopup::TMoneyPopup(TComponent* owner) : TPickPopup(owner, MoneyItems()) {
    Build();
}

int TMoneyPopup::GetValueFromName(const AnsiString& name) {
    return NameNumber(name, 2, 5);
}

// Called from Build, so the currency string is the one in force when the popup is made. Captions
// without a pound sign, such as + .50, stay unchanged.
void TMoneyPopup::DoCaption(const AnsiString& caption, AnsiString& out) {
    out = caption;
    const std::size_t pound = out.find('\xA3');
    if (pound != AnsiString::npos) out.replace(pound, 1, FormatSettings().CurrencyString);
}

TThemedPickPopup::TThemedPickPopup(TComponent* owner, const AnsiString& itemText) : TPickPopup(owner, itemText) {
    SetOwnerDraw(true);
}

TMenuItem* TThemedPickPopup::CreateItem() {
    return new TfcMenuItem(this);
}

int TThemedPickPopup::GetValueFromName(const AnsiString& name) {
    return NameNumber(name, 2, 3);
}

TDatePopup::TDatePopup(TComponent* owner, TDateTime date) : TThemedPickPopup(owner, DateItems()), fDate(date) {
    Build();
}

// The tag is an item number, not a result, so DatePopupResult works out the date from it and from
// fDate. Picked has to be asked for a choice, since Clear is one too and gives EmptyDate.
void TDatePopup::MenuItemClick(TObject* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item) return;
    fDate = DatePopupResult(int(item->Tag()), fDate);
    fValue = 1;
    fPicked = true;
}

TPeriodPopup::TPeriodPopup(TComponent* owner) : TThemedPickPopup(owner, PeriodItems()) {
    Build();
}

void TPeriodPopup::MenuItemClick(TObject* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item) return;
    fPeriod = PeriodPopupResult(int(item->Tag()));
    fValue = 1;
    fPicked = true;
}

// ------------------------------------------------------------------------------------ results

TDateTime DatePopupResult(int item, TDateTime date) {
    const TDateTime today = Date();
    // The numbers are places in DateItems, where 4, 7, 10 and 13 are separators. Items 1 to 3
    // count from today, whereas 5 to 12 step from the given date: Next Week on 10 May gives 17 May
    // whatever today is.
    switch (item) {
    case 1:
        return today - 1;
    case 2:
        return today;
    case 3:
        return today + 1;
    case 5:
        return date - 7;
    case 6:
        return date + 7;
    case 8:
        // IncMonth keeps within the length of the month: one month before 31 March is the last day
        // of February.
        return IncMonth(date, -1);
    case 9:
        return IncMonth(date, 1);
    case 11:
        return IncMonth(date, -12);
    case 12:
        return IncMonth(date, 12);
    case 14:
        return EmptyDate;
    default:
        return date;
    }
}

namespace {
// The last millisecond of the day.
TDateTime DayEnd(TDateTime day) {
    return day + EncodeTime(23, 59, 59, 999);
}

TPeriod WeekPeriod(TDateTime day) {
    // GetWeekDay has to count from 0 at Monday here, so that a Wednesday, 2, goes back two days.
    // The day must carry no time, which would shift both ends.
    const TDateTime monday = day - GetWeekDay(day);
    return TPeriod{monday, DayEnd(monday + 6)};
}

TPeriod MonthPeriod(TDateTime day) {
    Word y, m, d;
    DecodeDate(day, y, m, d);
    return TPeriod{EncodeDate(y, m, 1), DayEnd(EncodeDate(y, m, DaysInAMonth(y, m)))};
}

TPeriod YearPeriod(TDateTime day) {
    Word y, m, d;
    DecodeDate(day, y, m, d);
    return TPeriod{EncodeDate(y, 1, 1), DayEnd(EncodeDate(y, 12, 31))};
}
} // namespace

TPeriod PeriodPopupResult(int item) {
    const TDateTime today = Date();
    // The numbers are places in PeriodItems. The middle item of a group, 2, 6, 10 or 14, is the
    // current period, and the distance from it is the step: Previous Week, 5, gives -1 and Next
    // Week, 7, gives 1.
    switch (item) {
    case 1:
    case 2:
    case 3: {
        // Single days start and end at midnight of that day.
        const TDateTime day = today + (item - 2);
        return TPeriod{day, day};
    }
    case 5:
    case 6:
    case 7:
        return WeekPeriod(today + (item - 6) * 7);
    case 9:
    case 10:
    case 11:
        return MonthPeriod(IncMonth(today, item - 10));
    case 13:
    case 14:
    case 15:
        return YearPeriod(IncMonth(today, (item - 14) * 12));
    case 17:
        return TPeriod{EmptyDate, EmptyDate};
    default:
        return TPeriod{};
    }
}

// ------------------------------------------------------------------------------------ functions

namespace {
// Takes the popup over and hands it back, so a caller can read the result in the same statement,
// at whose end an unsaved popup is destroyed.
template <class P> std::unique_ptr<P> Dropped(std::unique_ptr<P> popup, TControl* control, TPopupAlignment alignment) {
    popup->DropUnder(control, alignment);
    return popup;
}

// The popup of forty numbers from first, dropped; whether an item was chosen and its value.
bool PickNumber(TControl* control, int first, TPopupAlignment alignment, int& value) {
    auto popup = std::make_unique<TNumPopup>(nullptr);
    popup->Renumber(first);
    popup->DropUnder(control, alignment);
    value = popup->Value();
    return popup->Picked();
}

int CurrentYear() {
    Word y, m, d;
    DecodeDate(Date(), y, m, d);
    return y;
}
} // namespace

int PopupTime(TControl* control, TPopupAlignment alignment) {
    // SPopupTime takes 0 as no choice, which no item can give: the list starts at 07:00, 420
    // minutes.
    return Dropped(std::make_unique<TTimePopup>(nullptr), control, alignment)->Value();
}

int PopupDuration(TControl* control, TPopupAlignment alignment) {
    return Dropped(std::make_unique<TDurationPopup>(nullptr), control, alignment)->Value();
}

int PopupNumbers(TControl* control, int first, int, TPopupAlignment alignment) {
    int value = 0;
    PickNumber(control, first, alignment, value);
    return value;
}

int PopupYear(TControl* control, TPopupAlignment alignment) {
    int value = 0;
    // Starting 20 years back puts the current year at item 21, the top of the third column.
    PickNumber(control, CurrentYear() - 20, alignment, value);
    return value;
}

Currency PopupMoney(TControl* control, TPopupAlignment alignment) {
    const int hundredths = Dropped(std::make_unique<TMoneyPopup>(nullptr), control, alignment)->Value();
    // Whole numbers keep the amount exact: with a scale of 10000, 1599 hundredths become 159900,
    // which is 15.99.
    return Currency::FromRaw(std::int64_t(hundredths) * (Currency::kScale / 100));
}

bool PopupDate(TControl* control, TDateTime& date, TPopupAlignment alignment) {
    auto popup = Dropped(std::make_unique<TDatePopup>(nullptr, date), control, alignment);
    if (!popup->Picked()) return false;
    date = popup->Date();
    return true;
}

// The popup has no owner, so the caller must delete it, as PopupPeriod does through unique_ptr. It
// is not dropped yet.
TPeriodPopup* CreatePopupPeriod(TControl* control, TPopupAlignment alignment) {
    auto* popup = new TPeriodPopup(nullptr);
    popup->SetAlignment(alignment);
    popup->SetPopupComponent(control);
    return popup;
}

bool PopupPeriod(TControl* control, TPeriod& period, TPopupAlignment alignment) {
    std::unique_ptr<TPeriodPopup> popup(CreatePopupPeriod(control, alignment));
    popup->DropUnder(control, alignment);
    if (!popup->Picked()) return false;
    period = popup->Period();
    return true;
}

bool SPopupTime(TControl* control, TPopupAlignment alignment, AnsiString& text) {
    const int v = PopupTime(control, alignment);
    text = v ? MinutesToHours(v) : AnsiString();
    return v != 0;
}

bool SPopupDuration(TControl* control, TPopupAlignment alignment, AnsiString& text) {
    const int v = PopupDuration(control, alignment);
    text = v ? MinutesToHours(v) : AnsiString();
    return v != 0;
}

bool SPopupNumbers(TControl* control, int first, int, AnsiString& text, TPopupAlignment alignment) {
    // A chosen item is told apart from its value, so a list from 0 can give "0".
    int value = 0;
    const bool picked = PickNumber(control, first, alignment, value);
    text = picked ? IntToStr(value) : AnsiString();
    return picked;
}

bool SPopupYear(TControl* control, TPopupAlignment alignment, AnsiString& text) {
    int value = 0;
    const bool picked = PickNumber(control, CurrentYear() - 20, alignment, value);
    text = picked ? IntToStr(value) : AnsiString();
    return picked;
}

bool SPopupMoney(TControl* control, TPopupAlignment alignment, AnsiString& text) {
    // Zero can stand for no choice because the lowest amount in the list is 15.00.
    const Currency v = PopupMoney(control, alignment);
    text = v != Currency() ? CurrToStr(v) : AnsiString();
    return v != Currency();
}
