#pragma once
// The week grid's content: one cell per day and time slot (TCell), a week of rows of cells (TMatrix), and
// the tiles of the double-booking chooser (TPaintBoxDblBook). A booking sits in the cell of its start
// slot; the cells below that it covers point back to it; two or more bookings in one cell make a double
// booking, kept as a list of copies, active bookings first.

#include <array>
#include <memory>
#include <vector>

#include "data/dm_lesson.h"
#include "platform/vcl/controls.h"

class TCustomForm;
class TDiaryDraw;
class TDiaryMatrix;

class TCell {
public:
    TCell();
    ~TCell();
    TCell(const TCell&) = delete;
    TCell& operator=(const TCell&) = delete;

    // Copies of the bookings of a double-booked cell (item text from MakeDblBookStr, object an owned
    // TLesson); null until a second booking arrives.
    TStringList* DoubleBookings() const { return fDouble.get(); }
    TDiaryMatrix* Owner = nullptr;
    int Row = 0;
    int Column = 0;
    TDateTime Date = 0;
    // Bookings loaded into this cell: 0 empty, 1 one booking, 2 or more double-booked.
    int LessonsCount = 0;
    // The cell of the booking that covers this one; null when this cell starts its own content.
    TCell* MergedTo = nullptr;
    // The first booking loaded into the cell.
    TLesson Lesson;

    void Clear();
    // The start minute of the cell's row (0 without an owner).
    int RTimeSlot() const;
    // Puts a booking into the cell (or into the booking covering it); the lessons count of the cell that
    // took it.
    int Load(const TLesson& lesson);
    // Marks the cells below that the booking covers.
    void MergeCells();
    TCell* MergedToCell() { return MergedTo ? MergedTo : this; }
    void DoubleBooking(const TLesson& lesson);
    void InsertDoubleBooking(const TLesson& lesson);
    void ClearDoubleBooking();
    AnsiString MakeDblBookStr(const TLesson& lesson) const;
    // Pupils of the cell's lesson (0 for an empty cell and for the "<No Pupil>" item).
    int RPupilsCount() const;
    AnsiString GetFirstPupFromGroup() const;
    // The cell's booking; of a double booking the one the user picks (null when cancelled); null for an
    // empty cell.
    TLesson* IfDblBookGetDblLesson();
    // The double-booking chooser; the booking picked, or null.
    TLesson* DropDblBook(TControl* alignControl);
    // One pupil of the cell's lesson through the diary's pop-up request: the key (empty when none).
    AnsiString DropPupGroup(TControl* alignControl, AnsiString& name);
    // Picks a booking, then a pupil of it: the pupil key (empty when none), the booking's key and the
    // pupil's name.
    AnsiString ExtractPupFromGroup(AnsiString& lessonSID, AnsiString& name);
    AnsiString ExtractPupFromGroup(AnsiString& lessonSID);
    AnsiString ExtractPupFromGroup();
    // The cell's rectangle in the grid.
    TRect GetCoord() const;
    // Places a window by the cell: centred on it, or beside it.
    void AlignForm(TCustomForm* form, bool centred) const;
    // The booking the cell paints: the first of its double bookings when it has them, else its own.
    const TLesson& ShownLesson() const;

private:
    std::unique_ptr<TStringList> fDouble;
};

// The rows of the displayed week, each seven cells.
class TMatrix {
public:
    explicit TMatrix(TDiaryMatrix* diary);
    ~TMatrix();
    void Clear();
    void ClearWeek();
    void ClearRow(std::array<TCell, 7>& row, int index);
    int RRows() const { return int(fRows.size()); }
    int RLastRow() const { return RRows() - 1; }
    TCell* CELL(int row, int column) { return &(*fRows.at(size_t(row)))[size_t(column)]; }
    std::unique_ptr<std::array<TCell, 7>> AllocWeekTimeArray();
    void ReInitWeekRows();
    // Widen or narrow the displayed period to start and end (minutes); trimming keeps 4 rows at least.
    void GrowWeek(int start, int end);
    void TrimWeek(int start, int end);
    // The cell holding the booking (also inside a double booking); null when it is not shown.
    TCell* FindCell(const AnsiString& lessonSID);

private:
    TDiaryMatrix* fDiary;
    std::vector<std::unique_ptr<std::array<TCell, 7>>> fRows;
};

// One tile of the double-booking chooser: paints its booking as the grid does; a click picks it.
class TPaintBoxDblBook : public TCustomControl {
public:
    TPaintBoxDblBook(TComponent* owner, TDiaryDraw* diary, TLesson* lesson);
    TDiaryDraw* Diary;
    TLesson* Lesson;
    // Picks this tile's booking and closes the chooser.
    void Click() override;
    // The chooser's keys, seen before its tiles: Esc closes it with Cancel.
    static void FormOnKeyDown(TCustomForm* window, Word& key);

protected:
    void Paint() override;
};
