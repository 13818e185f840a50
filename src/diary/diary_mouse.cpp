// Mouse actions on the grid turned into booking requests to the host: selecting, opening a cell, booking
// a new lesson (also in series mode), the quick test pop-up, moving a booking by drag and drop, deleting
// a booking, and booking a pupil dropped from another window.

#include <cstdlib>
#include <memory>
#include <vector>

#include "diary/diary.h"
#include "diary/diarydef.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_system.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/menus.h"

namespace {

// How far the mouse moves from the press with the button held before a booking is dragged.
constexpr int kDragThreshold = 3;

// Sets the flag for the lifetime of the object and puts back what it found.
class TFlagHold {
public:
    explicit TFlagHold(bool& flag) : fFlag(flag), fWas(flag) { fFlag = true; }
    ~TFlagHold() { fFlag = fWas; }

private:
    bool& fFlag;
    bool fWas;
};

AnsiString LongDate(TDateTime date) {
    return FormatDateTime(FetchDateFormat(dfFull), date);
}

} // namespace

TDiaryMouse::TDiaryMouse(TComponent* owner) : TDiarySeriesBook(owner) {
    if (!PaintBox) return;
    PaintBox->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { PbMouseDown(s, b, sh, x, y); };
    PaintBox->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { PbMouseMove(s, sh, x, y); };
    PaintBox->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { PbMouseUp(s, b, sh, x, y); };
    PaintBox->OnDragOver = [this](TObject* s, TObject* src, int x, int y, TDragState st, bool& accept) {
        PbDragOver(s, src, x, y, st, accept);
    };
    PaintBox->OnDragDrop = [this](TObject* s, TObject* src, int x, int y) { PbDragDrop(s, src, x, y); };
    PaintBox->OnDblClick = [this](TObject* s) { PbDblClick(s); };
    PaintBox->OnStartDrag = [this](TObject* s) { PbStartDrag(s); };
    PaintBox->OnEndDrag = [this](TObject* s, TObject* target, int x, int y) { PbEndDrag(s, target, x, y); };
}

bool TDiaryMouse::CtrlHeld() {
    // The modifier keys of the click or key that asked for the booking.
    return (EventShiftState() & ssCtrl) != 0;
}

void TDiaryMouse::PlayResWav(const AnsiString& name) {
    if (!SoundsOn) return;
    if (PlaySoundHook && PlaySoundHook(name)) return;
    if (BeepHook) BeepHook();
}

void TDiaryMouse::DefaultDurations(int& duration1, int& duration2) {
    duration1 = 60;
    duration2 = 120;
    if (OnGetLsnDuration) OnGetLsnDuration(duration1, duration2);
}

TCustomForm* TDiaryMouse::SourceForm(TObject* source) {
    auto* control = dynamic_cast<TControl*>(source);
    return control ? control->GetParentForm() : nullptr;
}

// ---------------------------------------------------------------------------------------------- booking

bool TDiaryMouse::DoBookNew(TBooking& booking) {
    if (!OnBookNew || !OnBookNew(booking)) return false;
    LoadWeekData();
    SeriesBookingCounter(booking.Dura);
    PlayResWav("WAV_NEW");
    return true;
}

void TDiaryMouse::DoOpenCell(TCell* cell) {
    if (OnEditLesson) OnEditLesson(cell);
}

void TDiaryMouse::OpenCell() {
    TCell* cell = RSelected();
    if (!cell) return;
    if (cell->LessonsCount > 0) {
        DoOpenCell(cell);
        return;
    }
    int duration1 = 60, duration2 = 120;
    DefaultDurations(duration1, duration2);
    TBooking booking;
    booking.Clear();
    booking.LsnDate = cell->Date;
    booking.LsnTime = Word(cell->RTimeSlot());
    booking.Dura = Word(duration1);
    booking.PupSID = fSeriesKey;
    if (CtrlHeld()) {
        if (fSeriesKey == "D") {
            // One do-not-book period over the whole day as shown.
            booking.LsnTime = fCurStart;
            booking.Dura = RCurWkDuration();
        } else {
            booking.Dura = Word(duration2);
        }
    }
    DoBookNew(booking);
}

bool TDiaryMouse::DoBookDrop(TCell* cell, TBooking& booking) {
    if (!cell) return false;
    if (cell->LessonsCount > 0) {
        TPupDragOp op = pdoCancel;
        if (OnPupilDragOpt) OnPupilDragOpt(op);
        if (op == pdoCancel) return false;
        if (op == pdoAsGroup) {
            TLesson* lesson = cell->IfDblBookGetDblLesson();
            if (!lesson || !OnAddPupToGroup) return false;
            booking.LsnDate = lesson->LsnDate;
            booking.LsnTime = Word(lesson->LsnTime.Minutes());
            booking.Dura = Word(lesson->Dura.Minutes());
            booking.Course = lesson->Course;
            const AnsiString key = lesson->LsnSID;
            if (!OnAddPupToGroup(key, booking)) return false;
            LoadWeekData();
            return true;
        }
    }
    booking.LsnDate = cell->Date;
    booking.LsnTime = Word(cell->RTimeSlot());
    if (booking.Dura == 0) {
        int duration1 = 60, duration2 = 120;
        DefaultDurations(duration1, duration2);
        booking.Dura = Word(CtrlHeld() ? duration2 : duration1);
    }
    return DoBookNew(booking);
}

void TDiaryMouse::QuickNewTestPopup(const AnsiString& pupSID, const AnsiString& pupName, TControl* alignControl) {
    AnsiString key = pupSID, name = pupName;
    if (key.empty() && OnQuickTest) OnQuickTest(key, name);
    TStringList items;
    items.Add(Format(rsBookTestOn, {"-^", FormatDateTime(FetchDateFormat(dfSmall), GetDate())}));
    if (!name.empty()) items.Add(Format(rsBookTestFor, {"-^", name}));
    // Each centre opens its test times as a submenu: one pop-up, a centre and its time in one choice.
    std::vector<std::unique_ptr<TStringList>> times;
    for (int i = 0; i < fCentres.Count(); ++i) {
        times.push_back(std::make_unique<TStringList>());
        TestCentreTimes(fCentres.Name(i), *times.back());
        items.AddObject(fCentres.Name(i), times.back().get());
    }
    if (!PopupQuickTest) return;
    PopupQuickTest(&items, alignControl, [this](TMenuItem* item, const AnsiString& pupil) { DoBookTest(item, pupil); },
                   key);
}

void TDiaryMouse::DoBookTest(TMenuItem* item, const AnsiString& pupSID) {
    // Only a time under a centre books: a title line or a centre itself is no choice.
    TMenuItem* centre = item ? item->Parent() : nullptr;
    if (!centre || !centre->Parent()) return;
    const int testTime = TestTimeMinutes(StripHotkey(item->Caption()));
    if (testTime <= 0) return;
    TBooking booking;
    booking.Clear();
    booking.PupSID = pupSID;
    booking.LsnDate = GetDate();
    booking.TestTime = Word(testTime);
    booking.TestCentre = StripHotkey(centre->Caption());
    DoBookNew(booking);
}

void TDiaryMouse::DoLessonMoved() {
    if (!OnMoveLesson) return;
    if (fDropDate == fDragDate && fDropTime == fDragTime) return;
    if (IsLessonOverlap(fDragLsnSID, fDropDate, fDropTime, fDragDura, true)) return;
    const AnsiString text = Format(rsMoveLesson, {LongDate(fDragDate), THMTime(fDragTime).GetText(),
                                                  LongDate(fDropDate), THMTime(fDropTime).GetText()});
    if (!Ask(text)) return;
    if (!OnMoveLesson(fDragLsnSID, fDropDate, fDropTime)) return;
    LoadWeekData();
    if (TCell* cell = GetCell(fDropDate, fDropTime))
        MoveSelected(cell->Row, cell->Column);
    else
        MoveSelected(0, 0);
    PlayResWav("WAV_DONE");
}

bool TDiaryMouse::DeleteLesson() {
    if (!OnDeleteLesson) return false;
    TCell* cell = RSelected();
    TLesson* lesson = cell ? cell->IfDblBookGetDblLesson() : nullptr;
    if (!lesson) return false;
    const AnsiString key = lesson->LsnSID;
    if (!Ask(Format(rsDeleteLesson, {LongDate(lesson->LsnDate), lesson->LsnTime.GetText()}))) return false;
    if (!OnDeleteLesson(key)) return false;
    LoadWeekData();
    PlayResWav("WAV_DELETE");
    return true;
}

// ---------------------------------------------------------------------------------------------- mouse

void TDiaryMouse::PbMouseDown(TObject*, TMouseButton button, TShiftState shift, int x, int y) {
    fLastMouse = TPoint{x, y};
    // A drag takes the booking pressed on, wherever the mouse goes before the drag begins.
    fPressed = button == mbLeft && !(shift & ssDouble);
    fPress = TPoint{x, y};
    if (!(shift & ssDouble))
        if (TCell* cell = XYtoCell(x, y)) MoveSelected(cell->Row, cell->Column);
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TDiaryMouse::PbDblClick(TObject*) {
    if (XYtoCell(fLastMouse.X, fLastMouse.Y)) OpenCell();
}

void TDiaryMouse::PbMouseMove(TObject*, TShiftState shift, int x, int y) {
    fLastMouse = TPoint{x, y};
    if (!(shift & ssLeft)) fPressed = false;
    if (!fPressed || RSeriesBookingMode() || !PaintBox || PaintBox->Dragging() || Dropping) return;
    // The drag begins once the mouse is 3 pixels from where the button went down, with the booking of
    // the cell pressed on: the cells passed over meanwhile (a quick or diagonal move, or moves a busy
    // program received as one) take no part.
    if (std::abs(x - fPress.X) < kDragThreshold && std::abs(y - fPress.Y) < kDragThreshold) return;
    fPressed = false;
    TCell* cell = XYtoCell(fPress.X, fPress.Y);
    if (!cell) return;
    cell = cell->MergedToCell();
    if (cell->LessonsCount == 0) return;
    fDragLsnSID = cell->Lesson.LsnSID;
    fDragDura = cell->Lesson.Dura.Minutes();
    fDragDate = cell->Lesson.LsnDate;
    fDragTime = cell->Lesson.LsnTime.Minutes();
    // Started at once, the drag is over the cell under the mouse now.
    PaintBox->BeginDrag(true);
}

void TDiaryMouse::PbMouseUp(TObject*, TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) fPressed = false;
    if (button != mbRight) {
        if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
        return;
    }
    TCell* cell = RSelected();
    if (shift & ssCtrl) {
        AnsiString key, lessonSID, name;
        if (cell && cell->RPupilsCount() > 0) key = cell->ExtractPupFromGroup(lessonSID, name);
        QuickNewTestPopup(key, name, nullptr);
        return;
    }
    if (!cell) return;
    if (cell->LessonsCount == 0) {
        if (OnWantEmptyCellPopup) OnWantEmptyCellPopup(x, y);
    } else if (cell->LessonsCount == 1) {
        if (OnWantLessonPopup) OnWantLessonPopup(x, y, &cell->Lesson);
    } else if (OnWantLessonPopup) {
        OnWantLessonPopup(x, y, nullptr);
    }
}

void TDiaryMouse::PbDragOver(TObject*, TObject* source, int x, int y, TDragState, bool& accept) {
    accept = false;
    TCell* cell = XYtoCell(x, y);
    if (!cell) return;
    if (source == PaintBox) {
        accept = cell->LessonsCount == 0 && cell->MergedTo == nullptr;
        return;
    }
    TCustomForm* form = SourceForm(source);
    if (!form) return;
    accept = form->Perform(UM_DIARYDRAG, 1, cell->MergedToCell()->LessonsCount) != 0;
}

void TDiaryMouse::PbDragDrop(TObject*, TObject* source, int x, int y) {
    TFlagHold dropping(Dropping);
    TCell* cell = XYtoCell(x, y);
    if (!cell) return;
    if (source == PaintBox) {
        fDropDate = cell->Date;
        fDropTime = cell->RTimeSlot();
        DoLessonMoved();
        return;
    }
    TCell* target = cell->MergedToCell();
    const TDateTime date = target->Date;
    const int time = target->RTimeSlot();
    TBooking booking;
    booking.Clear();
    TCustomForm* form = SourceForm(source);
    if (form) form->Perform(UM_DIARYDRAG, 2, LPARAM(&booking));
    if (DoBookDrop(target, booking) && form) form->Perform(UM_DIARYDRAG, 3, LPARAM(&booking));
    // The week may have been reloaded: the target is found again by its date and time.
    if (TCell* again = GetCell(date, time)) MoveSelected(again->Row, again->Column);
}

void TDiaryMouse::PbStartDrag(TObject*) {
    if (OnStartDrag) OnStartDrag(this);
}

void TDiaryMouse::PbEndDrag(TObject*, TObject* target, int x, int y) {
    if (OnEndDrag) OnEndDrag(this, target, x, y);
}
