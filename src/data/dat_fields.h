#pragma once
// The data layer's own field classes: a colour, an image file kept in a folder beside the database, an
// index into a list of texts, a set of flags, a text with a pick list that learns new entries and lives in
// a file, a date that shows nothing when it is empty, a time of day or duration in minutes shown as hours
// and minutes, and duration and money columns that total themselves and keep a running balance per record.
// Table classes make them through the field factories (dat_factories.h); grids, edits, totals bars and
// reports then use the field's text, its totals and its balance text without knowing the class.
//
// The totalling fields implement the themed grid's TSumTotalField, and the enumeration and pick fields its
// TPickItemsField, so that the grids and combos below this layer find their totals and lists.

#include <functional>
#include <memory>
#include <vector>

#include "face/data_grid_seam.h"
#include "platform/dataset/db.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/colors.h"

class TBitmap;
class TControl;
class TImage;
class TImageList;

// ---------------------------------------------------------------------------------------------- colour

class TColorField : public TIntegerField {
public:
    explicit TColorField(TComponent* owner);
    TColor RAsColor() const { return static_cast<TColor>(AsInteger()); }
    void WAsColor(TColor color) { SetAsInteger(static_cast<Integer>(color)); }
};

// ----------------------------------------------------------------------------------------------- image

class TImageField;
using TOnCacheImage = std::function<void(TImageField* sender, const AnsiString& fname, AnsiString& cacheFileName)>;
using TOnMoveToServer =
    std::function<void(TImageField* sender, const AnsiString& cacheFileName, const AnsiString& fname)>;

// The value is the extension (without its dot) of an image file whose base name is Prefix and the text of
// FileNameField; the file lies in "Images" below the dataset's database folder.
class TImageField : public TStringField {
public:
    explicit TImageField(TComponent* owner);
    ~TImageField() override;

    TField* FileNameField() const { return fFileNameField; }
    void WFileNameField(TField* field);
    TField* ImgStampField() const { return fImgStampField; }
    void WImgStampField(TField* field);
    AnsiString Prefix;
    TOnCacheImage OnCacheImage;
    TOnMoveToServer OnMoveToServer;

    // "Images" below the dataset's database folder; empty when the dataset has none.
    AnsiString GetImagePath() const;
    // Prefix and the text of FileNameField; empty when that field is unset or its text empty.
    AnsiString GetFileNameOnly() const;
    // The full path of the image file; empty when the value or the base name is empty.
    AnsiString GetFileName() const;
    // Lets the user choose a picture, copies it beside the database under the record's name and stores its
    // extension (and time stamp) in the record; true when copied and the record could be edited.
    bool SelectImage();
    // When the shown image is out of date: shows the image file in the control and answers whether it could;
    // otherwise false.
    bool SetImageAfterPost(const AnsiString& unused, TImage* image, TColor color);
    // Marks the image file as still to travel to the other computers (archive attribute) or not.
    void NeedNetUpdate(bool needed);
    // Deletes the image file, then clears the value.
    void Clear() override;

    void Notification(TComponent* component, TOperation operation) override;

protected:
    void GetText(AnsiString& text, bool displayText) const override;
    void SetAsStringValue(const AnsiString& v) override;

private:
    TField* fFileNameField = nullptr;
    TField* fImgStampField = nullptr;
    bool fImageOutOfDate = true;
};

// ----------------------------------------------------------------------------------- enumerations and flags

// A small-integer field over a list of texts, left-aligned.
class JEnumBaseField : public TSmallintField, public TPickItemsField {
public:
    explicit JEnumBaseField(TComponent* owner);
    virtual TStrings& RItems() const = 0;
    virtual void WItems(const TStrings& items) { (void)items; }

    bool IsEnumeration() const override { return true; }
    TStrings* PickItems() const override { return &RItems(); }
};

// Owns its item list.
class JEnumField : public JEnumBaseField {
public:
    explicit JEnumField(TComponent* owner);
    ~JEnumField() override;
    TStrings& RItems() const override { return *fItems; }
    // Copies the items in; the display width becomes the longest item's length (0 for no items).
    void WItems(const TStrings& items) override;
    TStrings& Items() const { return *fItems; }
    void SetItems(const TStrings& items) { WItems(items); }

protected:
    virtual std::unique_ptr<TStrings> CreateItems() = 0;
    // Called by the constructors of the leaf classes (the list cannot be made in this constructor, where
    // CreateItems is not yet the leaf's).
    void MakeItems() { fItems = CreateItems(); }

private:
    std::unique_ptr<TStrings> fItems;
};

// The value is the index of one item (-1 for none). A text entered is taken only when it is an item.
class TEnumField : public JEnumField {
public:
    explicit TEnumField(TComponent* owner);

protected:
    void GetText(AnsiString& text, bool displayText) const override;
    void SetTextValue(const AnsiString& text) override;
    std::unique_ptr<TStrings> CreateItems() override;
};

// The value is a set of bits, bit i standing for item i (so at most 16 items).
class TFlagsField : public JEnumField {
public:
    explicit TFlagsField(TComponent* owner);
    ~TFlagsField() override;

    bool IsFlag(int index) const;
    // The texts of the set items in item order, joined with the separator.
    AnsiString FlagsString(const AnsiString& separator) const;
    int RFlagsCount() const;
    // A new flagged list of the set items' texts (owned by the field until the next request).
    TStrings* RFlaggedList();
    bool HoldsOneItem() const override { return false; }
    // As RFlaggedList, each entry carrying a copy of the image of the same index as a bitmap (owned by the
    // field), or none when the image list is unset or has no such image.
    TStrings* GetFlaggedList(TImageList* images);
    void FreeFlaggedList();

protected:
    void GetText(AnsiString& text, bool displayText) const override;
    // Sets the bit of each item whose text equals one of the comma-separated, trimmed entries.
    void SetTextValue(const AnsiString& text) override;
    std::unique_ptr<TStrings> CreateItems() override;

private:
    std::unique_ptr<TStringList> fFlagged;
    std::vector<std::unique_ptr<TBitmap>> fFlaggedBitmaps;
};

// --------------------------------------------------------------------------------------------- pick lists

// The sorted mark of a pick list, kept in "sorted-picks.ini" [PickSort] in the program home.
bool IsPickSorted(const AnsiString& pickListName);
void SetPickSorted(const AnsiString& pickListName, bool sorted);
// The process-wide item list of a pick list, loaded on first use from "<name>.lst" in the pick-lists
// folder, or from the defaults (split at ';') when there is no file.
TStringList* GetPickItems(const AnsiString& pickListName, const AnsiString& defaultItems);
// Start-up of the module's pick lists: with the user option "Reset Pickup lists on startup" on, deletes
// every pick-list file and switches the option off. It runs by itself before the first list is read, once
// per run; shut-down frees every cached list and ends the run.
void DatStartup();
void DatShutdown();

// A text field with a shared list of texts that learns typed entries.
class TPickField : public TStringField, public TPickItemsField {
public:
    explicit TPickField(TComponent* owner);

    // Whether typed texts may join the list (the factory sets it).
    bool AllowLearn = true;
    // The pick list's name; the field name serves when it is empty.
    AnsiString PickListName;

    AnsiString RPickListName() const;
    TStringList* RItems() const;
    AnsiString RFileName() const;
    void SaveList();
    bool CanItemsFromDisk() const;
    // The list editor over the shared list; on OK writes the file and stores the sorted choice.
    void EditItems();

    bool IsEnumeration() const override { return false; }
    // A value is one text of the list (or a new one typed): a grid cell over the field offers the list.
    bool HoldsOneItem() const override { return true; }
    TStrings* PickItems() const override { return RItems(); }

protected:
    void SetTextValue(const AnsiString& text) override;
};

// ------------------------------------------------------------------------------------------------- dates

// A date field whose text is empty for an empty date; a typed text that is not a date in the calendar's
// range is refused with its reason (an EDatabaseError) and the value stays.
class TDateExField : public TDateField {
public:
    explicit TDateExField(TComponent* owner);

protected:
    void GetText(AnsiString& text, bool displayText) const override;
    void SetAsStringValue(const AnsiString& v) override;
    void SetTextValue(const AnsiString& text) override { SetAsStringValue(text); }
};

// ------------------------------------------------------------------------------------------ minutes

// Minutes shown as hours and minutes (0 shows nothing); assigned values must lie in MinValue..MaxValue, or
// 0..1439 when both are 0. Typed text is read by the rule of the time and duration edits.
class THMTimeField : public TSmallintField {
public:
    explicit THMTimeField(TComponent* owner);
    void SetMask();

protected:
    void GetText(AnsiString& text, bool displayText) const override;
    void SetTextValue(const AnsiString& text) override;
    void SetAsIntegerValue(Integer v) override;
    void SetAsLargeIntValue(Int64 v) override;
    void SetAsStringValue(const AnsiString& v) override;
    void SetAsFloatValue(double v) override;
    void SetVarValue(const Variant& v) override;
};

// ------------------------------------------------------------------------------------- totals and balances

// What the totals of minutes and of money share: the switch, the three events and the control that shows
// the total. The field classes forward to it with themselves as the sender.
class TSumFieldParts : public TSumTotalField {
public:
    bool EnabledTotal = true;
    TFieldNotifyEvent BeforeSum, OnSum, AfterSum;
    TControl* SumControl() const { return fSumControl; }

protected:
    void SetSumControl(TComponent* self, TControl* control);
    void ForgetSumControl(TComponent* component);
    void FireBeforeSum(TField* self) {
        if (BeforeSum) BeforeSum(self);
    }
    // The total into the control, then AfterSum.
    void FinishSum(TField* self);
    void ShowSum();

private:
    TControl* fSumControl = nullptr;
};

// A column total of minutes.
class TSumHMTimeField : public THMTimeField, public TSumFieldParts {
public:
    explicit TSumHMTimeField(TComponent* owner);

    Integer Sum() const { return fSum; }
    void WSum(Integer value) { fSum = value; }
    void WSumControl(TControl* control) { SetSumControl(this, control); }

    virtual void ClearSum() { fSum = 0; }
    virtual void DoBeforeSum() { FireBeforeSum(this); }
    virtual void Accumulate();
    // Adds one record's value (a balance field stores its running balance under the record number).
    virtual void AccumulateValue(Integer value, int recordNumber) {
        (void)recordNumber;
        fSum += value;
    }
    void DoAfterSum() { FinishSum(this); }
    void SetSumControlText() { ShowSum(); }

    TSumKind SumKind() const override { return skHMTime; }
    AnsiString GetSumStr() const override;
    void Notification(TComponent* component, TOperation operation) override;

protected:
    Integer fSum = 0;
};

// A column total of money, each value rounded to two decimals before it is added.
class TSumMoneyField : public TCurrencyField, public TSumFieldParts {
public:
    explicit TSumMoneyField(TComponent* owner);

    ::Currency Sum() const { return fSum; }
    void WSum(::Currency value) { fSum = value; }
    void WSumControl(TControl* control) { SetSumControl(this, control); }

    virtual void ClearSum() { fSum = ::Currency(); }
    virtual void DoBeforeSum() { FireBeforeSum(this); }
    virtual void Accumulate();
    // Adds one record's value: rounded to whole pennies (half to even) for the total; a balance field adds
    // it unrounded and stores its running balance under the record number.
    virtual void AccumulateValue(::Currency value, int recordNumber);
    void DoAfterSum() { FinishSum(this); }
    void SetSumControlText() { ShowSum(); }

    TSumKind SumKind() const override { return skMoney; }
    AnsiString GetSumStr() const override;
    void Notification(TComponent* component, TOperation operation) override;

protected:
    ::Currency fSum;
};

using EvOnBalanceInt = std::function<void(TField* sender, Integer& balance)>;
using EvOnBalanceExt = std::function<void(TField* sender, ::Currency& balance)>;

// A running balance of minutes per record, besides the column total.
class TBalanceHMTimeField : public TSumHMTimeField {
public:
    explicit TBalanceHMTimeField(TComponent* owner);

    EvOnBalanceInt OnBalance;
    // The running balance at the current record as time text; empty outside the last calculation.
    AnsiString GetBalanceText() const;

    void ClearSum() override;
    void DoBeforeSum() override;
    void Accumulate() override;
    void AccumulateValue(Integer value, int recordNumber) override;

private:
    void StoreBalance(int recordNumber);
    int fCapacity = 1;
    int fRecordCount = 0;
    Integer fBalance = 0;
    std::vector<Integer> fBalances = std::vector<Integer>(1);
};

// A running balance of money per record (values unrounded), besides the column total.
class TBalanceMoneyField : public TSumMoneyField {
public:
    explicit TBalanceMoneyField(TComponent* owner);

    EvOnBalanceExt OnBalance;
    // A field of the same dataset whose value at each record comes off the running balance after the
    // record's own value (none: nothing does); unlike OnBalance, the totals pass can read it from the
    // stored record without standing on it.
    TField* LessField = nullptr;
    // The running balance at the current record as money text; empty outside the last calculation.
    AnsiString GetBalanceText() const;

    void ClearSum() override;
    void DoBeforeSum() override;
    void Accumulate() override;
    void AccumulateValue(::Currency value, int recordNumber) override;
    // Adds one record's value with the value of LessField at that record.
    void AccumulateValue(::Currency value, ::Currency less, int recordNumber);

private:
    void StoreBalance(int recordNumber);
    int fCapacity = 1;
    int fRecordCount = 0;
    ::Currency fBalance;
    std::vector<::Currency> fBalances = std::vector<::Currency>(1);
};

// The totalling fields of one dataset of one kind (not owned).
template <class F> class TSumFieldList {
public:
    int Count() const { return int(fItems.size()); }
    F* GetItem(int index) const { return fItems[std::size_t(index)]; }
    void SetItem(int index, F* field) { fItems[std::size_t(index)] = field; }
    void Add(F* field) { fItems.push_back(field); }
    void Clear() { fItems.clear(); }

private:
    std::vector<F*> fItems;
};
using TSumHMTimeFields = TSumFieldList<TSumHMTimeField>;
using TSumMoneyFields = TSumFieldList<TSumMoneyField>;

// Fills the seams below this layer: the themed controls' date and minutes fields, the grids' post, edit and
// range helpers, and the report builder's texts of enumeration, flags and minutes values.
void InstallDatNeighbours();
