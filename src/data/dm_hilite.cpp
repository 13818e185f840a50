// The diary's course highlights and test centres.

#include "data/dm_hilite.h"

#include "data/dm_lesson.h"
#include "platform/dataset/db.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/graphics.h"

// ---------------------------------------------------------------------------------------------- THilite

THilite::THilite(const AnsiString& abbreviation, TColor background, TColor text)
    : Abbreviation(abbreviation), Background(background), Text(text) {}

THilite::THilite(TField* iconField) {
    LoadIcon(iconField);
}

THilite::~THilite() = default;

// The old icon goes first, so a null field, a field that is no blob or an unreadable picture
// leaves no icon rather than a stale one.
void THilite::LoadIcon(TField* iconField) {
    FreeIcon();
    auto* blob = dynamic_cast<TBlobField*>(iconField);
    if (!blob || blob->IsNull()) return;
    auto icon = std::make_unique<TBitmap>();
    if (icon->LoadFromBytes(blob->BlobData()) && !icon->Empty()) {
        icon->SetTransparent(true);
        fIcon = std::move(icon);
    }
}

void THilite::FreeIcon() {
    fIcon.reset();
}

// ---------------------------------------------------------------------------------------------- THiliteList

THiliteList::THiliteList() : fDefault(std::make_unique<THilite>(AnsiString(), TColor(0x00E0E0E0), clBlack)) {
    // Find relies on the sorted order, and a new course can shift the positions of those after it.
    SetSorted(true);
    SetDuplicates(dupIgnore);
}

THiliteList::~THiliteList() {
    THiliteList::Clear();
}

// The highlights are deleted before the base class drops its entries, as their pointers would be
// lost afterwards.
void THiliteList::Clear() {
    for (int i = 0; i < Count(); ++i)
        delete Objects(i);
    TStringList::Clear();
}

// Takes ownership either way: a course already listed keeps its first highlight and the new object
// is deleted at once.
void THiliteList::AddHilite(const AnsiString& course, THilite* hilite) {
    int index = 0;
    if (Find(course, index)) {
        delete hilite;
        return;
    }
    AddObject(course, hilite);
}

THilite* THiliteList::FindHilite(const AnsiString& course) const {
    int index = 0;
    return Find(course, index) ? static_cast<THilite*>(Objects(index)) : nullptr;
}

// HiliteIdx is a position, so it must be assigned again after the list changes. An index of -1 or
// past the end gives the default highlight, which the list goes on owning.
THilite* THiliteList::HiliteOfLesson(const TLesson& lesson) const {
    if (lesson.HiliteIdx >= 0 && lesson.HiliteIdx < Count()) return static_cast<THilite*>(Objects(lesson.HiliteIdx));
    return fDefault.get();
}

void THiliteList::AssignHilite(TLesson& lesson) const {
    int index = -1;
    const auto indexOf = [this](const AnsiString& key) {
        int at = 0;
        return Find(key, at) ? at : -1;
    };
    switch (lesson.LsnKind) {
    case LsnKindDNB: index = indexOf("DNB"); break;
    case LsnKindTest: index = indexOf("TEST"); break;
    // The "Default" entry serves only lessons without a course; a course that is not listed gives
    // -1.
    case LsnKindLesson: index = indexOf(lesson.Course.empty() ? AnsiString("Default") : lesson.Course); break;
    default: break;
    }
    lesson.HiliteIdx = index;
}

// ---------------------------------------------------------------------------------------------- test centres

namespace {

// The number, or -1 when the text is none.
int PartNumber(const AnsiString& text) {
    const AnsiString t = Trim(text);
    if (t.empty()) return -1;
    for (char c : t)
        if (c < '0' || c > '9') return -1;
    return t.size() > 4 ? -1 : StrToIntDef(t, -1);
}

} // namespace

// Returns minutes since midnight, or -1 for anything else: "9:30" gives 9 * 60 + 30 = 570, while
// "24:00" and "9:30:15" give -1. A colon is tried before the system's own separator.
int TestTimeMinutes(const AnsiString& text) {
    std::size_t at = text.find(':');
    if (at == AnsiString::npos) at = text.find(FormatSettings().TimeSeparator);
    if (at == AnsiString::npos) return -1;
    const int hours = PartNumber(text.substr(0, at));
    const int minutes = PartNumber(text.substr(at + 1));
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return -1;
    return hours * 60 + minutes;
}

TTestCentreList::~TTestCentreList() {
    TTestCentreList::Clear();
}

// Each entry owns the list of times that AddCentre made for it.
void TTestCentreList::Clear() {
    for (int i = 0; i < Count(); ++i)
        delete Objects(i);
    TStringList::Clear();
}

void TTestCentreList::AddCentre(const AnsiString& name, const AnsiString& times) {
    auto* list = new TStringList();
    TStringList lines;
    lines.SetText(times);
    for (int i = 0; i < lines.Count(); ++i) {
        const int minutes = TestTimeMinutes(lines[i]);
        // Lines that are no time are dropped and the others brought to one form: "9:30" becomes
        // 570 and is stored as "09:30".
        if (minutes >= 0) list->Add(Format("%.02d:%.02d", {minutes / 60, minutes % 60}));
    }
    AddObject(name, list);
}
