#pragma once
// What the themed grids and pickers need of the data layer and of the export unit, which lie above them:
// the totalling fields, the data layer's post/edit/range helpers and the HTML table export. The upper
// layers fill these at start-up; until then the plain dataset operations stand in, and the export
// produces nothing.

#include <functional>

#include "platform/rtl/sysutils.h"

class TDataSet;
class TField;
class TStrings;

// A totalling field of the data layer (hours under time columns, money under amount columns). The data
// layer's TSumHMTimeField and TSumMoneyField (and their balance subclasses) implement it next to TField;
// the grid finds it with a cast of the bound field.
class TSumTotalField {
public:
    enum TSumKind { skHMTime, skMoney };
    virtual ~TSumTotalField() = default;
    virtual TSumKind SumKind() const = 0;
    // The total as text: hours for time fields, money for money fields.
    virtual AnsiString GetSumStr() const = 0;
};

// An enumeration or pick field of the data layer: its own list of items for the combos. Enumeration
// fields are chosen from the list only (a combo on one has no caret).
class TPickItemsField {
public:
    virtual ~TPickItemsField() = default;
    virtual bool IsEnumeration() const = 0;
    // Whether a value is one item of the list (a set of flags is not): a grid cell over such a field
    // offers the list to pick from.
    virtual bool HoldsOneItem() const { return IsEnumeration(); }
    virtual TStrings* PickItems() const = 0;
};

// The data layer's helpers. Empty: Post posts a dataset in edit or insert state, Edit puts it into edit
// state (true when it is editing afterwards), SetRange applies a range on the current index from start to
// end when the dataset keeps one (nothing otherwise), CancelRange cancels it.
extern std::function<void(TDataSet* ds)> DatPostHook;
extern std::function<bool(TDataSet* ds)> DatEditHook;
extern std::function<void(TDataSet* ds, const AnsiString& start, const AnsiString& end)> DatSetRangeHook;
extern std::function<void(TDataSet* ds)> DatCancelRangeHook;
void DatPost(TDataSet* ds);
bool DatEdit(TDataSet* ds);
void DatSetRange(TDataSet* ds, const AnsiString& start, const AnsiString& end);
void DatCancelRange(TDataSet* ds);

// The export unit's fill of an HTML template (in html) with the records of a dataset. Empty: the text
// stays as it is and false is answered.
// OnAskVisibleHook is set by the caller for the duration of one export; the exporter asks it per field.
extern std::function<bool(TDataSet* ds, AnsiString& html)> TableToHTMLHook;
extern std::function<bool(TField* field)> OnAskVisibleHook;
