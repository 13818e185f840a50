#pragma once
// The diary's course highlights and test centres, as the common tables fill them: each course has a
// highlight (name, colours, icon, subjects) under its code, the course list shows course codes with their
// icons, and the test-centre list gives each centre's test start times.

#include <memory>

#include "platform/rtl/classes.h"
#include "platform/rtl/colors.h"
#include "platform/rtl/types.h"

class TBitmap;
class TField;
class TLesson;

// The highlight of one course: the name shown in a booking's head band, the body's colours, an icon
// drawn transparent in the head band, and the course's subjects.
class THilite : public TObject {
public:
    // A course without icon or subjects.
    THilite(const AnsiString& abbreviation, TColor background, TColor text);
    // The icon from a graphic field (none when the field is null or holds no picture).
    explicit THilite(TField* iconField);
    ~THilite() override;

    // Loads the icon from a graphic field; none when the field is null or holds no picture.
    void LoadIcon(TField* iconField);
    void FreeIcon();

    AnsiString Abbreviation; // the name shown for the course
    TColor Background = 0;
    TColor Text = 0;
    TStringList Subjects;
    // Null when the course has no icon.
    TBitmap* Icon() const { return fIcon.get(); }

private:
    std::unique_ptr<TBitmap> fIcon;
};

// Course codes, sorted and compared without letter case, each owning its highlight. The codes "DNB",
// "TEST" and "Default" are the highlights of do-not-book periods, tests and lessons without a course.
// A default entry (no name, grey body, black text) paints what has no entry.
class THiliteList : public TStringList {
public:
    THiliteList();
    ~THiliteList() override;
    // Frees the highlights (the default entry stays).
    void Clear() override;
    // Adds the course with its highlight, which the list then owns; a course already listed keeps its
    // entry and the new highlight is freed.
    void AddHilite(const AnsiString& course, THilite* hilite);
    // The highlight of the course, or null.
    THilite* FindHilite(const AnsiString& course) const;
    // The entry at the lesson's HiliteIdx when that is a valid index, else the default entry.
    THilite* HiliteOfLesson(const TLesson& lesson) const;
    // Sets the lesson's HiliteIdx by its kind and course (-1 when it has no entry).
    void AssignHilite(TLesson& lesson) const;
    THilite* DefaultHilite() const { return fDefault.get(); }

private:
    std::unique_ptr<THilite> fDefault;
};

// Test centres in the order added, each owning the list of its test start times ("09:30" lines).
class TTestCentreList : public TStringList {
public:
    ~TTestCentreList() override;
    void Clear() override;
    // Adds the centre with the times of the text (one a line): a line is kept when it reads as hours 0..23
    // and minutes 0..59 around ":" or the locale's time separator, and is stored as "hh:mm".
    void AddCentre(const AnsiString& name, const AnsiString& times);
    AnsiString Name(int index) const { return Strings(index); }
    // The centre's times; never null for a listed centre.
    TStringList* Times(int index) const { return static_cast<TStringList*>(Objects(index)); }
    // The centre's times as text, one a line.
    AnsiString TestTimes(int index) const { return Times(index)->Text(); }
};

// Minutes of a test time text with ":" or the locale's time separator between hours and minutes; -1 when
// either part is no number in range.
int TestTimeMinutes(const AnsiString& text);
