#pragma once
// The diary's course highlights and test centres, as the common tables fill them: each course has a
// highlight (abbreviation, colours, icon, subjects) under its name, the course list shows course names
// with their icons, and the test-centre list gives each centre's test start times.

#include <memory>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/colors.h"
#include "platform/rtl/types.h"

class TBitmap;
class TField;

// The highlight of one course.
class THilite : public TObject {
public:
    // A course without icon or subjects.
    THilite(const AnsiString& abbreviation, TColor background, TColor text);
    // The icon from a graphic field (none when the field is null or holds no picture).
    explicit THilite(TField* iconField);
    ~THilite() override;

    AnsiString Abbreviation;
    TColor Background = 0;
    TColor Text = 0;
    TStringList Subjects;
    // Null when the course has no icon.
    TBitmap* Icon() const { return fIcon.get(); }

private:
    std::unique_ptr<TBitmap> fIcon;
};

// Course names, sorted and compared without letter case, each owning its highlight.
class THiliteList : public TStringList {
public:
    THiliteList();
    ~THiliteList() override;
    // Frees the highlights.
    void Clear() override;
    // Adds the course with its highlight, which the list then owns; a course already listed keeps its
    // entry and the new highlight is freed.
    void AddHilite(const AnsiString& course, THilite* hilite);
    // The highlight of the course, or null.
    THilite* FindHilite(const AnsiString& course) const;
};

// Test centres in the order added, each with its test start times as lines ("08:20" ...).
class TTestCentreList {
public:
    void Clear() { fItems.clear(); }
    void Add(const AnsiString& name, const AnsiString& testTimes) { fItems.push_back({name, testTimes}); }
    int Count() const { return static_cast<int>(fItems.size()); }
    const AnsiString& Name(int index) const { return fItems.at(index).first; }
    const AnsiString& TestTimes(int index) const { return fItems.at(index).second; }
    // The index of the centre of that name (letter case ignored), or -1.
    int IndexOf(const AnsiString& name) const;

private:
    std::vector<std::pair<AnsiString, AnsiString>> fItems;
};
