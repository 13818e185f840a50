// Delimited-text import and export of the cursor dataset: the field list becomes the cursor's field
// definitions, progress goes to the dataset's events, and an open dataset follows the cursor afterwards.

#include "engine/access/vantor_dataset.h"
#include "engine/storage/engine_errors.h"

namespace {

// The engine's transfer error (import or export) naming the table, before anything is done.
[[noreturn]] void RaiseTransferError(TDataCursor& cursor, Word code, const AnsiString& message) {
    Engine()->Core().RaiseError(code, "", "", cursor.GetProperDataDirectoryName(), cursor.GetProperTableName(), "",
                                "", message);
}

// A field list longer than the engine's definition array is refused before anything is built.
void CheckFieldListSize(TDataCursor& cursor, Word code, const TStrings* names) {
    if (names && names->Count() > MaxFieldCount)
        RaiseTransferError(cursor, code, "Invalid number of fields");
}

} // namespace

void TVANTORDataSet::FollowCursorOperation(bool resync) {
    if (!Active()) return;
    CursorPosChanged();
    UpdateCursorPos();
    if (resync) Resync({});
}

void TVANTORDataSet::ImportData(TDataCursor& cursor, const AnsiString& fileName, char delimiter, bool readHeaders,
                                const TStrings* fieldNames, const AnsiString& dateFormat,
                                const AnsiString& timeFormat, char decimalSeparator) {
    if (Active()) CheckBrowseMode();
    CheckFieldListSize(cursor, VANTOR_IMPORTERROR, fieldNames);
    std::vector<const TFieldDefinition*> fields;
    if (!readHeaders) {
        if (!fieldNames) {
            for (Integer position = 1; position <= cursor.FieldCount(); ++position)
                fields.push_back(&cursor.GetFieldDefinitionByPos(position));
        } else {
            // A name the table lacks leaves its column without a field.
            for (int i = 0; i < fieldNames->Count(); ++i)
                fields.push_back(cursor.FieldExists(fieldNames->Strings(i))
                                     ? &cursor.GetFieldDefinitionByName(fieldNames->Strings(i))
                                     : nullptr);
        }
    }
    try {
        TRelayScope relays(*this, cursor);
        relays.Progress(OnImportProgress);
        cursor.ImportTable(fileName, delimiter, fields, dateFormat, timeFormat, decimalSeparator, readHeaders,
                           bool(OnImportProgress));
    } catch (...) {
        FollowCursorOperation(true);
        throw;
    }
    FollowCursorOperation(true);
}

void TVANTORDataSet::ExportData(TDataCursor& cursor, const AnsiString& fileName, char delimiter, bool writeHeaders,
                                const TStrings* fieldNames, const AnsiString& dateFormat,
                                const AnsiString& timeFormat, char decimalSeparator) {
    if (Active()) CheckBrowseMode();
    CheckFieldListSize(cursor, VANTOR_EXPORTERROR, fieldNames);
    std::vector<const TFieldDefinition*> fields;
    if (!fieldNames) {
        for (Integer position = 1; position <= cursor.FieldCount(); ++position)
            fields.push_back(&cursor.GetFieldDefinitionByPos(position));
    } else {
        // Every name must be a field of the table (9985), before the file is made.
        for (int i = 0; i < fieldNames->Count(); ++i)
            fields.push_back(&cursor.GetFieldDefinitionByName(fieldNames->Strings(i)));
    }
    try {
        TRelayScope relays(*this, cursor);
        relays.Progress(OnExportProgress);
        cursor.ExportTable(fileName, delimiter, fields, dateFormat, timeFormat, decimalSeparator, writeHeaders,
                           bool(OnExportProgress));
    } catch (...) {
        FollowCursorOperation(false);
        throw;
    }
    FollowCursorOperation(false);
}

void TVANTORDataSet::ImportTable(const AnsiString& fileName, char delimiter, bool readHeaders,
                                 const TStrings* fieldNames, const AnsiString& dateFormat,
                                 const AnsiString& timeFormat, char decimalSeparator) {
    CheckActive();
    ImportData(*fHandle, fileName, delimiter, readHeaders, fieldNames, dateFormat, timeFormat, decimalSeparator);
}

void TVANTORDataSet::ExportTable(const AnsiString& fileName, char delimiter, bool readHeaders,
                                 const TStrings* fieldNames, const AnsiString& dateFormat,
                                 const AnsiString& timeFormat, char decimalSeparator) {
    CheckActive();
    ExportData(*fHandle, fileName, delimiter, readHeaders, fieldNames, dateFormat, timeFormat, decimalSeparator);
}
