#pragma once
// Datasets without records: each keeps its fields' values as text in memory and converts them on every
// read and write, so data-aware controls and field classes can work on a single value (TFieldDataSet)
// or a short list of values (TStringsDataSet by line number, TNameValueDataSet by field name).
//
// Browsing finds no records; field values are read and written straight to the texts, in any state.

#include <functional>

#include "platform/dataset/db.h"
#include "platform/rtl/classes.h"

// Whether a small-integer field holds minutes of the day shown as hours text; the data layer installs
// it for its minutes field class.
extern std::function<bool(const TField* field)> IsMinutesField;

class TDataSetBase : public TDataSet {
public:
    explicit TDataSetBase(TComponent* owner = nullptr) : TDataSet(owner) {}
    ~TDataSetBase() override;

    bool GetFieldData(TField* field, void* buffer) override;
    using TDataSet::GetFieldData;
    // Announces the field's change unless calculated fields, a filter or new values are being worked.
    void SetFieldData(TField* field, const void* buffer) override;
    using TDataSet::SetFieldData;

protected:
    // The value of the field in the subclass's store.
    virtual bool ReadFieldData(TField* field, void* buffer) = 0;
    virtual void WriteFieldData(TField* field, const void* buffer) = 0;
    // Announces a change of one field / of every field (only while open).
    void FieldChanged(TField* field);
    void AllFieldsChanged();

    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) override;
    void InternalFirst() override {}
    void InternalLast() override {}
    void InternalSetToRecord(TRecordBuffer) override {}
    void InternalGotoBookmark(const void*) override {}
    void InternalAddRecord(const void*, bool) override {}
    void InternalInitRecord(TRecordBuffer) override {}
    void InternalDelete() override {}
    void InternalOpen() override;
    void InternalClose() override;
    // The field definitions are made from the field components.
    void InternalInitFieldDefs() override;
    void InternalHandleException() override;
    bool IsCursorOpen() const override { return true; }
    void GetBookmarkData(TRecordBuffer, void*) override {}
    void SetBookmarkData(TRecordBuffer, const void*) override {}
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer) override { return bfBOF; }
    void SetBookmarkFlag(TRecordBuffer, TBookmarkFlag) override {}
};

class TStringDataSetBase : public TDataSetBase {
public:
    using TDataSetBase::TDataSetBase;

    // The field's value buffer as text (an empty text for no value).
    AnsiString ConvertToData(TField* field, const void* buffer);
    // The text into the field's value buffer; false for no value.
    bool ConvertFromData(TField* field, const AnsiString& text, void* buffer);
};

// One text shared by every field (meant for one field).
class TFieldDataSet : public TStringDataSetBase {
public:
    using TStringDataSetBase::TStringDataSetBase;
    const AnsiString& RValue() const { return fValue; }
    void WValue(const AnsiString& text);

protected:
    bool ReadFieldData(TField* field, void* buffer) override;
    void WriteFieldData(TField* field, const void* buffer) override;

private:
    AnsiString fValue;
};

// Field number n lives on line n - 1.
class TStringsDataSet : public TStringDataSetBase {
public:
    using TStringDataSetBase::TStringDataSetBase;
    TStringList& RItems() { return fItems; }
    // One line per field, from the lines of the same position (an empty line where there are fewer).
    void WItems(const TStrings& lines);

protected:
    void InternalInitFieldDefs() override;
    bool ReadFieldData(TField* field, void* buffer) override;
    void WriteFieldData(TField* field, const void* buffer) override;

private:
    TStringList fItems;
};

// A field lives on the line "<field name>=<value>".
class TNameValueDataSet : public TStringDataSetBase {
public:
    using TStringDataSetBase::TStringDataSetBase;
    TStringList& RItems() { return fItems; }
    // A copy of the lines; none clears the list.
    void WItems(const TStrings* lines);

protected:
    bool ReadFieldData(TField* field, void* buffer) override;
    void WriteFieldData(TField* field, const void* buffer) override;

private:
    TStringList fItems;
};
