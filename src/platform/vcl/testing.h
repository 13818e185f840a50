#pragma once
// Test seams of the UI layer: answers for the next modal form, message box or popup menu, simulated
// input, and pictures of controls. Used by the tests of every folder that shows windows.

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/forms.h"

class TCustomEdit;

// Queues an action run once the next form shown modally is showing (inside its modal loop).
void AnswerNextModal(std::function<void(TCustomForm* Form)> action);
// Queues a modal result for the next form shown modally.
void AnswerNextModalWith(TModalResult result);
int PendingModalAnswers();
// Queues the button id (IDOK, IDYES ...) the next message box returns without showing.
void AnswerNextMessageBox(int id);
int PendingMessageBoxAnswers();
// Texts of the message boxes answered from the queue, oldest first.
const std::vector<AnsiString>& AnsweredMessageBoxes();
// Queues the caption of the item the next popup menu chooses ("" dismisses it).
void AnswerNextPopup(const AnsiString& caption);
// Queues a choice made by a function while the next popup menu is open: it may act as the user would
// meanwhile and answers the item chosen (null dismisses the menu). For menus whose captions repeat.
class TMenuItem;
class TPopupMenu;
void AnswerNextPopupWith(std::function<TMenuItem*(TPopupMenu* Menu)> choose);
// Stands for a menu whose line of that item is highlighted at that place of the screen, as the menus of
// the bar report it (null and an empty place: no menu open).
void SetHighlightedMenuLine(TMenuItem* item, const TRect& line);
// Queues an action run instead of the next common dialog (open, save, colour, font, print); its result
// is what Execute returns. The action may set the dialog's file name, colour or font first.
class TCommonDialog;
void AnswerNextDialog(std::function<bool(TCommonDialog* Dialog)> action);
// Queues an action run inside the next file dialog (open or save) once it really shows, its list, side
// panel and signals alive; the action's result accepts (true) or cancels the dialog.
void AnswerNextShownDialog(std::function<bool(TCommonDialog* Dialog)> action);
// Makes the file the current one of the file dialog showing now, as a click on it in the list does
// (the dialog moves to the file's folder first); false when no file dialog shows.
bool SelectInFileDialog(const AnsiString& fileName);
// Queues the folder the next folder chooser returns ("" cancels it).
void AnswerNextFolder(const AnsiString& folder);
// The action run for every form shown modally while nothing is queued for it (null: none). While one is
// set, common dialogs, folder choosers, system message boxes and popup menus with nothing queued are
// cancelled instead of shown, so that a test walking through many windows never waits on one.
void AnswerEveryModal(std::function<void(TCustomForm* Form)> action);
// Drops every queued answer and record.
void ClearTestAnswers();
// Takes icons from the named theme in that folder only (a folder of themes, each with its index.theme),
// so that tests see the icons they made; an empty folder goes back to the desktop's theme.
void UseIconTheme(const AnsiString& folder, const AnsiString& themeName);

// A picture of the control as it shows now (children included).
std::unique_ptr<TBitmap> GrabControl(TControl* control);
// The control as its window shows it now, not painted afresh: what the paints so far left on the screen.
std::unique_ptr<TBitmap> GrabShownControl(TControl* control);
// A line of text a control drew on its own canvas while it painted, in the coordinates of the surface it
// paints (its client area): the text as drawn (accelerator marks taken out, "..." added where shortened),
// the box the drawing rules gave it (its advance across, the font's height), the box of its letters
// (which may stand out of the first by a glyph's overhang), and the part of the surface where the drawing
// could show (the surface less every clip the drawing had).
struct TDrawnLine {
    TControl* Control = nullptr;
    AnsiString Text;
    TRect Box;
    TRect Ink;
    TRect Visible;
    bool Elided = false;
};
// Records every line of text that controls draw on their own canvases while they paint, until called
// with null. Pictures drawn away from a control's canvas (bitmaps, printers) are not recorded.
void RecordDrawnText(std::vector<TDrawnLine>* into);
// Records, for every form's window as it is first put on the screen, the form whose window it then
// belongs to (the one the window manager keeps it above; nullptr when none). nullptr stops recording.
void RecordWindowOwners(std::vector<std::pair<TCustomForm*, TCustomForm*>>* into);
// Marks the control and every control inside it for a full repaint, so that the next picture paints
// (and records) everything.
void InvalidateAll(TControl* control);
// Faults of the texts the platform's own widgets draw inside the control (not those of its children):
// a page tab or a list column title narrower than its text. Each fault as "what: measure".
std::vector<AnsiString> NativeTextFaults(TControl* control);
// Faults of the text an edit box shows while it is not being typed in: a text wider than the part of the
// box where text shows, so that the box shows only its end. Each fault as "what: measure".
std::vector<AnsiString> EditTextFaults(TControl* control);
// Faults of a combo box's items: each item that is wider than the part of the box where the chosen item
// shows (so that the box would show it cut once chosen). Each fault as "what: measure".
std::vector<AnsiString> ComboTextFaults(TControl* control);
// Key press and release sent to the focused control of the form (or the control itself) through the
// event system, so dialog keys, previews and accelerators run as for a user.
void SimulateKey(TWinControl* target, Word key, TShiftState shift = 0);
// The press alone, and the release alone, of a key held meanwhile (Ctrl held over several actions).
void SimulateKeyDown(TWinControl* target, Word key, TShiftState shift = 0);
void SimulateKeyUp(TWinControl* target, Word key, TShiftState shift = 0);
// Types text character by character into the focused control.
void SimulateText(TWinControl* target, const AnsiString& text);
// Mouse press and release at a client point of the control.
void SimulateClick(TControl* control, int x, int y, TMouseButton button = mbLeft, TShiftState shift = 0);
void SimulateDblClick(TControl* control, int x, int y, TShiftState shift = 0);
// The press and the release alone (a press held while the mouse moves, a release elsewhere).
void SimulateMouseDown(TControl* control, int x, int y, TMouseButton button = mbLeft, TShiftState shift = 0);
void SimulateMouseUp(TControl* control, int x, int y, TMouseButton button = mbLeft, TShiftState shift = 0);
// A right click as the window system gives it here: the press, then the context-menu request to the
// widget under the mouse, then the release.
void SimulateRightClick(TControl* control, int x, int y, TShiftState shift = 0);
// Closes a popup window left open (a widget's own context menu, say); whether one was open.
bool CloseOpenPopup();
// The screen rectangle of the popup window open now (a dropped menu, say); empty when none is open.
TRect OpenPopupRect();
// The close request the window manager sends when the user clicks a window's close box or presses
// Alt+F4 on it; and whether the window's title bar offers a close box at all.
void SimulateCloseBox(TCustomForm* form);
bool HasCloseBox(TCustomForm* form);
// A mouse move; held names the buttons held down meanwhile (ssLeft, ssRight, ssMiddle).
void SimulateMouseMove(TControl* control, int x, int y, TShiftState held = 0);
// The mouse moved over the control's outer widget (its frame, around the surface the others aim at), at
// a place of that widget.
void SimulateMouseMoveOnFrame(TControl* control, int x, int y);
// Turns the mouse wheel over a point of the control by delta (120 a notch; positive away from the user).
void SimulateWheel(TControl* control, int x, int y, int delta, TShiftState shift = 0);
// The cursor a running drag shows now (crDefault while no drag runs).
TCursor DragCursorShown();
// Handles every pending event, posted message and zero timer.
void ProcessPendingEvents();
// The text a memo's or edit's window holds at this moment, lines parted by '\n'; lines the memo still
// keeps back for its window are not in it.
AnsiString WindowText(TCustomEdit* edit);
// How many times Beep ran since the program started (tests compare the count before and after).
int BeepsHeard();
