/*
 * Stores rows as an id plus raw field bytes and serves them to TDataSet through buffers laid out
 * as field slots, then calculated-field bytes, then a trailer with the row id and bookmark flag.
 * fCursor is the position that GetRecord moves and that the insert, delete and bookmark hooks
 * share. Bookmarks hold the row id, not the index, so they outlast insertions and deletions of
 * other rows. Rows given to AddRow wait in fPending until InternalOpen has worked out the slot
 * offsets and record size, which the buffer and field methods rely on.
 */
#pragma once
// A small dataset over an array of rows, used to drive the framework the way a concrete dataset
// does: it implements the record-buffer hooks and nothing else.

#include <cstring>
#include <string>
#include <vector>

#include "platform/dataset/db.h"

class TArrayDataSet : public TDataSet {
public:
    using TDataSet::TDataSet;
    // Closes here, while the overrides still exist: a virtual call made from the base destructor
    // would no longer reach InternalClose of this class.
    ~TArrayDataSet() override {
        Destroying();
        Close();
    }

    // Adds a row directly (no events), values in field-definition order.
    void AddRow(const std::vector<Variant>& values) { fPending.push_back(values); }
    int RowCount() const { return static_cast<int>(fRows.size()); }
    // Counts calls of the hooks, for tests that check which hook ran.
    std::vector<std::string> Calls;
    bool ReadOnlyData = false;
    // A read of the next record that reaches the row of this index raises instead (-1: none does).
    int FailNextAtRow = -1;

    using TDataSet::ActiveBuffer;
    using TDataSet::BufferRecordCount;
    using TDataSet::CalcFieldsSize;

protected:
    // The id comes from fNextId, which only counts up, so a deleted row's id is not given to a
    // later one. The data is fRecordSize bytes, without calculated fields or trailer.
    struct Row {
        int id;
        std::vector<Byte> data;
    };
    struct Info {
        std::int32_t id;
        std::int32_t flag;
    };

    // The trailer is rounded up to its alignment after the field and calculated-field bytes.
    size_t InfoOffset() const {
        // With 10 field bytes, 3 calculated bytes and an alignment of 4, (13 + 3) / 4 * 4 puts the
        // trailer at 16. InfoOf casts to Info*, so an unrounded offset would give a misaligned
        // access.
        return (static_cast<size_t>(fRecordSize + CalcFieldsSize()) + alignof(Info) - 1) / alignof(Info) *
               alignof(Info);
    }
    Info* InfoOf(TRecordBuffer b) const { return reinterpret_cast<Info*>(b + InfoOffset()); }
    int IndexOfId(int id) const {
        for (size_t i = 0; i < fRows.size(); ++i)
            if (fRows[i].id == id) return static_cast<int>(i);
        return -1;
    }

    TRecordBuffer AllocRecordBuffer() override {
        // The size depends on the record layout, so the offsets must be settled before buffers are
        // allocated. Zeroing leaves id 0, which matches no row because ids start at 1.
        size_t n = InfoOffset() + sizeof(Info);
        auto* b = new Byte[n];
        std::memset(b, 0, n);
        return b;
    }
    void FreeRecordBuffer(TRecordBuffer& b) override {
        delete[] b;
        b = nullptr;
    }
    Word GetRecordSize() const override { return static_cast<Word>(fRecordSize); }

    bool Accept(TRecordBuffer b) {
        if (!FilterActive()) return true;
        return RunFilterRecordEvent(b);
    }

    // Copies only the field bytes and stamps the trailer. The calculated bytes keep their old
    // content until GetRecord calls GetCalcFields.
    void Fill(TRecordBuffer b, int index) {
        std::memcpy(b, fRows[static_cast<size_t>(index)].data.data(), static_cast<size_t>(fRecordSize));
        InfoOf(b)->id = fRows[static_cast<size_t>(index)].id;
        InfoOf(b)->flag = bfCurrent;
    }

    // The cursor runs from -1 (before the first row) to the row count (past the last). Next and
    // prior skip rows the filter rejects and stop at either end, while gmCurrent reports grError
    // for a rejected row because it may not move.
    TGetResult GetRecord(TRecordBuffer b, TGetMode mode, bool) override {
        int n = static_cast<int>(fRows.size());
        switch (mode) {
        case gmCurrent:
            if (fCursor < 0 || fCursor >= n) return grError;
            Fill(b, fCursor);
            if (!Accept(b)) return grError;
            break;
        case gmNext:
            for (;;) {
                if (fCursor < n) ++fCursor;
                if (fCursor >= n) return grEOF;
                // Steps back before raising, so the cursor stays on the row before the failing
                // one: with FailNextAtRow 2 and the cursor on 1, it goes to 2, returns to 1 and
                // raises. A retry meets the same row again.
                if (fCursor == FailNextAtRow) {
                    --fCursor;
                    DatabaseError("read failed");
                }
                Fill(b, fCursor);
                if (Accept(b)) break;
            }
            break;
        case gmPrior:
            for (;;) {
                if (fCursor >= 0) --fCursor;
                if (fCursor < 0) return grBOF;
                Fill(b, fCursor);
                if (Accept(b)) break;
            }
            break;
        }
        GetCalcFields(b);
        return grOK;
    }

    // Parks before row 0, not on it, so that the following gmNext delivers the first row;
    // InternalLast mirrors this for gmPrior.
    void InternalFirst() override { fCursor = -1; }
    void InternalLast() override { fCursor = static_cast<int>(fRows.size()); }
    void InternalSetToRecord(TRecordBuffer b) override {
        int i = IndexOfId(InfoOf(b)->id);
        if (i >= 0) fCursor = i;
    }
    void InternalGotoBookmark(const void* bm) override {
        std::int32_t id;
        std::memcpy(&id, bm, 4);
        int i = IndexOfId(id);
        if (i < 0) DatabaseError(SRecordNotFound, this);
        fCursor = i;
    }
    void InternalInitRecord(TRecordBuffer b) override { std::memset(b, 0, static_cast<size_t>(fRecordSize)); }
    void ClearCalcFields(TRecordBuffer b) override {
        std::memset(b + fRecordSize, 0, static_cast<size_t>(CalcFieldsSize()));
    }
    // An insert puts the new row at the cursor's index and pushes the old one behind it, so the
    // cursor then stands on the new row without being changed.
    void InternalAddRecord(const void* buffer, bool append) override {
        Row r{fNextId++, std::vector<Byte>(static_cast<const Byte*>(buffer),
                                           static_cast<const Byte*>(buffer) + fRecordSize)};
        if (append || fCursor < 0 || fCursor >= static_cast<int>(fRows.size())) {
            fRows.push_back(r);
            fCursor = static_cast<int>(fRows.size()) - 1;
        } else {
            fRows.insert(fRows.begin() + fCursor, r);
        }
    }
    void InternalEdit() override {
        Calls.push_back("InternalEdit");
        // Keeps the bytes from before the edit; GetActiveRecBuf hands them out in state
        // dsOldValue.
        fOld.assign(ActiveBuffer(), ActiveBuffer() + fRecordSize);
    }
    void InternalPost() override {
        TDataSet::InternalPost();
        Calls.push_back("InternalPost");
        TRecordBuffer b = ActiveBuffer();
        if (State() == dsEdit) {
            int i = IndexOfId(InfoOf(b)->id);
            std::memcpy(fRows[static_cast<size_t>(i)].data.data(), b, static_cast<size_t>(fRecordSize));
            return;
        }
        // Insert before the record whose bookmark the new buffer carries, or append at the end.
        Row r{fNextId++, std::vector<Byte>(b, b + fRecordSize)};
        // With ids 1, 2, 3 and a buffer flagged bfInserted that carries id 2, pos becomes 1 and
        // the order is 1, 4, 2, 3. Another flag or an unknown id leaves pos at the end.
        int pos = static_cast<int>(fRows.size());
        if (InfoOf(b)->flag == bfInserted) {
            int i = IndexOfId(InfoOf(b)->id);
            if (i >= 0) pos = i;
        }
        fRows.insert(fRows.begin() + pos, r);
        fCursor = pos;
    }
    void InternalCancel() override { Calls.push_back("InternalCancel"); }
    void InternalDelete() override {
        Calls.push_back("InternalDelete");
        if (fCursor >= 0 && fCursor < static_cast<int>(fRows.size())) fRows.erase(fRows.begin() + fCursor);
    }
    // The layout must be complete before pending rows are stored, since SetFieldData looks up
    // fOffsets. Rows already in fRows stay there across a close and a new open.
    void InternalOpen() override {
        Calls.push_back("InternalOpen");
        fOpen = true;
        FieldDefs().Update();
        if (DefaultFields()) CreateFields();
        BindFields(true);
        fOffsets.clear();
        fRecordSize = 0;
        for (int i = 0; i < FieldDefs().Count(); ++i) {
            TFieldDef* d = FieldDefs()[i];
            fOffsets.push_back(fRecordSize);
            // Each slot takes one byte more than the field's own buffer: sizes 4 and 11 give
            // offsets 0 and 5 and a record of 17 bytes.
            fRecordSize += 1 + FieldBufferSize(d->DataType(), d->Size());
        }
        fBookmarkSize = 4;
        fCursor = -1;
        fOpen = true;
        // Rows given before opening are stored through the fields' own conversions.
        for (auto& values : fPending) {
            Row r{fNextId++, std::vector<Byte>(static_cast<size_t>(fRecordSize), 0)};
            fRows.push_back(r);
            // Taken afresh after each push_back, because growth of the vector may move the rows.
            // While it is set, field writes in state dsNewValue land in this row; an empty value
            // leaves its slot zeroed.
            fStaging = &fRows.back();
            TDataSetState saved = SetTempState(dsNewValue);
            for (size_t f = 0; f < values.size(); ++f)
                if (!values[f].IsEmpty()) Fields(static_cast<int>(f))->SetValue(values[f]);
            RestoreState(saved);
            fStaging = nullptr;
        }
        fPending.clear();
    }
    void InternalClose() override {
        Calls.push_back("InternalClose");
        BindFields(false);
        if (DefaultFields()) DestroyFields();
        fOpen = false;
    }
    void InternalInitFieldDefs() override {}
    bool IsCursorOpen() const override { return fOpen; }
    void GetBookmarkData(TRecordBuffer b, void* data) override { std::memcpy(data, &InfoOf(b)->id, 4); }
    void SetBookmarkData(TRecordBuffer b, const void* data) override { std::memcpy(&InfoOf(b)->id, data, 4); }
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer b) override {
        return static_cast<TBookmarkFlag>(InfoOf(b)->flag);
    }
    void SetBookmarkFlag(TRecordBuffer b, TBookmarkFlag f) override { InfoOf(b)->flag = f; }
    bool GetCanModify() const override { return !ReadOnlyData; }
    int GetRecordCount() const override {
        if (!FilterActive()) return static_cast<int>(fRows.size());
        return -1;
    }
    int GetRecNo() const override {
        TRecordBuffer b;
        if (!GetActiveRecBuf(b)) return 0;
        return IndexOfId(InfoOf(b)->id) + 1;
    }

public:
    // Orders by the rows' present positions, not by id: in the order 1, 4, 2, 3 the bookmark of 4
    // comes before that of 2.
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override {
        if (a.empty() || b.empty()) return TDataSet::CompareBookmarks(a, b);
        std::int32_t x, y;
        std::memcpy(&x, a.data(), 4);
        std::memcpy(&y, b.data(), 4);
        int ix = IndexOfId(x), iy = IndexOfId(y);
        return ix < iy ? -1 : ix > iy ? 1 : 0;
    }
    bool BookmarkValid(const TBookmark& bm) override {
        if (bm.size() != 4) return false;
        std::int32_t id;
        std::memcpy(&id, bm.data(), 4);
        return IndexOfId(id) >= 0;
    }

protected:
    // Redirects field access by state: to the row being loaded, to the copy made by InternalEdit,
    // or otherwise to the buffer the base class chooses.
    bool GetActiveRecBuf(TRecordBuffer& b) const override {
        if (State() == dsNewValue && fStaging) {
            b = const_cast<Byte*>(fStaging->data.data());
            return true;
        }
        if (State() == dsOldValue) {
            if (fOld.empty()) return TDataSet::GetActiveRecBuf(b);
            b = const_cast<Byte*>(fOld.data());
            return true;
        }
        return TDataSet::GetActiveRecBuf(b);
    }

    bool GetFieldData(TField* field, void* buffer) override {
        TRecordBuffer b;
        if (!GetActiveRecBuf(b)) return false;
        if (field->FieldNo() > 0) {
            return ReadFieldSlot(b + fOffsets[static_cast<size_t>(field->FieldNo() - 1)], field, buffer);
        }
        // A row being loaded has no calculated bytes behind its fields, so reading them here would
        // run past its data.
        if (State() == dsNewValue) return false;
        return ReadCalcField(b + fRecordSize, field, buffer);
    }

    void SetFieldData(TField* field, const void* buffer) override {
        TRecordBuffer b;
        if (!GetActiveRecBuf(b)) DatabaseError(SNotEditing, this);
        CheckFieldWrite(field);
        if (field->FieldNo() > 0) {
            // Validation comes before the write, so a refused value leaves the slot as it was.
            field->Validate(buffer);
            WriteFieldSlot(b + fOffsets[static_cast<size_t>(field->FieldNo() - 1)], field, buffer);
        } else {
            WriteCalcField(b + fRecordSize, field, buffer);
        }
        if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
            DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
    }

private:
    std::vector<Row> fRows;
    std::vector<std::vector<Variant>> fPending;
    std::vector<int> fOffsets;
    std::vector<Byte> fOld;
    Row* fStaging = nullptr;
    int fRecordSize = 0;
    int fNextId = 1;
    int fCursor = -1;
    bool fOpen = false;
};
