// The diary's course highlights and test centres.

#include "data/dm_hilite.h"

#include "platform/dataset/db.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/graphics.h"

THilite::THilite(const AnsiString& abbreviation, TColor background, TColor text)
    : Abbreviation(abbreviation), Background(background), Text(text) {}

THilite::THilite(TField* iconField) {
    auto* blob = dynamic_cast<TBlobField*>(iconField);
    if (!blob || blob->IsNull()) return;
    auto icon = std::make_unique<TBitmap>();
    if (icon->LoadFromBytes(blob->BlobData()) && !icon->Empty()) fIcon = std::move(icon);
}

THilite::~THilite() = default;

THiliteList::THiliteList() {
    SetSorted(true);
    SetDuplicates(dupIgnore);
}

THiliteList::~THiliteList() {
    THiliteList::Clear();
}

void THiliteList::Clear() {
    for (int i = 0; i < Count(); ++i)
        delete Objects(i);
    TStringList::Clear();
}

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

int TTestCentreList::IndexOf(const AnsiString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(fItems[i].first, name)) return i;
    return -1;
}
