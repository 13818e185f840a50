// The neighbours' stand-ins and the installed objects.

#include "foundation/glob.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "shell/admin_seam.h"
#include "shell/diary_seam.h"
#include "shell/dm_seam.h"
#include "shell/mail_seam.h"
#include "shell/money_seam.h"
#include "shell/net_seam.h"
#include "shell/people_seam.h"
#include "shell/reports_seam.h"
#include "shell/sesn_seam.h"

namespace {

// One installed object of a neighbour, or its stand-in.
template <class T> struct TSlot {
    T standIn;
    T* installed = nullptr;
    // The choice is made anew on each call. A reference kept from before an Install call still
    // names the former object, so fetch the neighbour where it is used.
    T& Get() { return installed ? *installed : standIn; }
};

template <class T> TSlot<T>& Slot() {
    // A function-local static is built on the first call, so a neighbour can be asked for or
    // installed during another source file's static initialisation. Each neighbour type gets a
    // slot of its own.
    static TSlot<T> slot;
    return slot;
}

TPanel* EmptyPanel(TWinControl* parent, const char* name) {
    auto* p = new TPanel(parent);
    p->SetName(name);
    p->SetParent(parent);
    // Comes after SetName because a VCL control whose caption still equals its name takes the new
    // name as its caption; set earlier, the panel would show "Header" or "Diary".
    p->SetCaption("");
    p->SetBevelOuter(bvNone);
    p->SetParentColor(true);
    return p;
}

} // namespace

void TDmNeighbour::UpdateCaption(TCustomForm* mainForm) {
    if (mainForm) mainForm->SetCaption(Global.ProductCaption + " - Diary is closed");
}

TControl* TDiaryNeighbour::CreateHeader(TWinControl* parent) {
    return EmptyPanel(parent, "Header");
}

TControl* TDiaryNeighbour::CreateGrid(TWinControl* parent) {
    return EmptyPanel(parent, "Diary");
}

// ---- Menus and grid events ----

TDateTime TDiaryNeighbour::GetDate() {
    return Date();
}

// ----

TSesnNeighbour& SesnNeighbour() { return Slot<TSesnNeighbour>().Get(); }
void InstallSesnNeighbour(TSesnNeighbour* n) { Slot<TSesnNeighbour>().installed = n; }
TDmNeighbour& DmNeighbour() { return Slot<TDmNeighbour>().Get(); }
void InstallDmNeighbour(TDmNeighbour* n) { Slot<TDmNeighbour>().installed = n; }
TDiaryNeighbour& DiaryNeighbour() { return Slot<TDiaryNeighbour>().Get(); }
void InstallDiaryNeighbour(TDiaryNeighbour* n) { Slot<TDiaryNeighbour>().installed = n; }

// Splits the text into lines and hands over exactly five. Two lines arrive as those two and three
// blanks; a sixth line and those after it are dropped.
bool AskAcceptOverlapText(const AnsiString& text) {
    TStringList lines;
    lines.SetText(text);
    while (lines.Count() < 5) lines.Add("");
    return DiaryNeighbour().AskAcceptOverlap(lines.Strings(0), lines.Strings(1), lines.Strings(2), lines.Strings(3),
                                             lines.Strings(4));
}
TPeopleNeighbour& PeopleNeighbour() { return Slot<TPeopleNeighbour>().Get(); }
void InstallPeopleNeighbour(TPeopleNeighbour* n) { Slot<TPeopleNeighbour>().installed = n; }
TMoneyNeighbour& MoneyNeighbour() { return Slot<TMoneyNeighbour>().Get(); }
void InstallMoneyNeighbour(TMoneyNeighbour* n) { Slot<TMoneyNeighbour>().installed = n; }
TReportsNeighbour& ReportsNeighbour() { return Slot<TReportsNeighbour>().Get(); }
void InstallReportsNeighbour(TReportsNeighbour* n) { Slot<TReportsNeighbour>().installed = n; }
TMailNeighbour& MailNeighbour() { return Slot<TMailNeighbour>().Get(); }
void InstallMailNeighbour(TMailNeighbour* n) { Slot<TMailNeighbour>().installed = n; }
TNetNeighbour& NetNeighbour() { return Slot<TNetNeighbour>().Get(); }
void InstallNetNeighbour(TNetNeighbour* n) { Slot<TNetNeighbour>().installed = n; }
TAdminNeighbour& AdminNeighbour() { return Slot<TAdminNeighbour>().Get(); }
void InstallAdminNeighbour(TAdminNeighbour* n) { Slot<TAdminNeighbour>().installed = n; }

// ---- Record windows: the data layer's dataset helpers and the HTML export's cancel hook ----------------

#include "foundation/fn_messages.h"
#include "platform/dataset/db.h"
#include "shell/dat_seam.h"
#include "shell/export_seam.h"

namespace Exporthtml {
// Both hooks start empty, and calling an empty std::function throws std::bad_function_call, so a
// caller has to test them first.
std::function<bool()> OnAskCancel;
std::function<bool(TField* field, AnsiString& value)> OnAskLookup;
}

bool TDatNeighbour::Post(TDataSet* dataSet) {
    // Nothing being edited counts as success, so callers may post without checking the state; a
    // null dataset also gives true.
    if (!IsEdit(dataSet)) return true;
    try {
        dataSet->Post();
        return true;
    } catch (const Exception& e) {
        // The failure is only recorded here, not shown as in DeleteRecord: the caller sees false
        // and decides how to put the question that this text words.
        LastJixError = e.Message() + "\r\rClick OK to try again\rIf you click Cancel then any changes to the "
                                     "record will be lost";
        return false;
    }
}

bool TDatNeighbour::Cancel(TDataSet* dataSet) {
    // Unlike Post, this answers false when there was nothing to do: true means that an edit or
    // insert was really dropped.
    if (!IsEdit(dataSet)) return false;
    dataSet->Cancel();
    return true;
}

bool TDatNeighbour::IsEdit(TDataSet* dataSet) {
    // The null test comes first, which is what lets Post and Cancel take a null dataset. Only
    // dsEdit and dsInsert count as editing.
    return dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
}

void TDatNeighbour::DeleteRecord(TDataSet* dataSet) {
    try {
        // There is no IsEdit guard here, so the dataset must not be null. The method returns
        // nothing; a failure reaches the user through ErrorMsg and stays in LastJixError.
        dataSet->Delete();
    } catch (const Exception& e) {
        LastJixError = FmtECode("DAT-2405", e.Message());
        ErrorMsg(LastJixError);
    }
}

TDatNeighbour& DatNeighbour() { return Slot<TDatNeighbour>().Get(); }
void InstallDatNeighbour(TDatNeighbour* n) { Slot<TDatNeighbour>().installed = n; }
