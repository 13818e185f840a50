// Delimited text import and export of a table cursor. Both stream the file through one 64 KB window:
// the import tokenizes complete lines in place and carries the unfinished last line into the next
// window; the export collects many values before each write.

#include <algorithm>
#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/cursor_remote.h"
#include "engine/cursor/remote_requests.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/database_files.h"
#include "engine/cursor/progress_steps.h"
#include "engine/expr/exp_convert.h"
#include "engine/expr/import_parser.h"
#include "engine/storage/engine_conversions.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/server_types.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"

namespace {

constexpr Integer kWindow = 65536;
constexpr std::size_t kValueLimit = 512;
constexpr std::size_t kValueBuffer = 4097;

// The first carriage return followed by a line feed at or after from, before end.
bool HoldsLineEnd(const char* from, const char* end) {
    for (const char* p = from; p + 1 < end; ++p)
        if (p[0] == '\r' && p[1] == '\n')
            return true;
    return false;
}

// Converts one value between its stored and its text form by the field's type: strings stand as they
// are, dates and times go through the date and time formats, floats and BCD numbers through the decimal
// separator, every other type through the general conversion. False when the value does not convert.
template <class DateTime, class Number, class Other>
bool ConvertTextValue(Byte dataType, DateTime dateTime, Number number, Other other) {
    switch (dataType) {
    case ntString:
        return true;
    case ntDate:
    case ntTime:
    case ntTimeStamp:
        return dateTime();
    case ntFloat:
    case ntBCD:
        return number();
    default:
        return other();
    }
}

} // namespace

// The logical position of each listed field (0 for an empty slot).
std::vector<Integer> TDataCursor::TextFieldPositions(const std::vector<const TFieldDefinition*>& fields) const {
    std::vector<Integer> positions;
    for (const TFieldDefinition* field : fields) {
        Integer position = 0;
        if (field) {
            for (Integer p = 1; p <= FieldCount() && position == 0; ++p)
                if (SameText(fFields[std::size_t(p - 1)].Name(), field->Name()))
                    position = p;
            if (position == 0)
                RaiseError(VANTOR_OUTOFRANGE, field->Name());
        }
        positions.push_back(position);
    }
    return positions;
}

[[noreturn]] void TDataCursor::RaiseMessageError(Word code, const AnsiString& message, const AnsiString& field) const {
    Session().Engine().RaiseError(code, Session().GetRemoteLocation(), "", GetProperDataDirectoryName(),
                                  GetProperTableName(), field, "", message);
}

// --- Import -------------------------------------------------------------------------------------------

Integer TDataCursor::ImportTable(const AnsiString& fileName, char delimiter,
                                 const std::vector<const TFieldDefinition*>& fields, const AnsiString& dateFormat,
                                 const AnsiString& timeFormat, char decimalSeparator, bool firstLineHasNames,
                                 bool progressWanted) {
    CheckOpen();
    if (fRemote) {
        TRemoteCursor::TextFile(*this, REQUEST_IMPORTTABLE, fileName, delimiter, fields, dateFormat, timeFormat,
                                decimalSeparator, firstLineHasNames, progressWanted);
        return 0;
    }
    RefuseFileOfDatabase(*fDatabase, fileName);
    TImportParser parser(this);
    parser.Delimiter = delimiter;
    parser.ErrorCode = VANTOR_IMPORTERROR;
    parser.DatabaseName = GetProperDataDirectoryName();
    parser.ErrorTableName = GetProperTableName();
    parser.ContextName = "import data";
    if (fields.size() > MaxFieldCount)
        parser.InvalidError("Invalid number of fields");
    std::vector<Integer> slots = firstLineHasNames ? std::vector<Integer>() : TextFieldPositions(fields);

    TEngineFile file(&Session().Engine());
    file.FileName = fileName;
    file.Exclusive = true;
    file.ReadOnly = true;
    file.OpenFile();
    const Int64 size = file.GetSize();
    std::vector<char> window(std::size_t(kWindow) + 1, 0);
    std::vector<Byte> record(std::size_t(fRecordSize), 0);
    std::vector<Byte> value(std::max<std::size_t>(kValueBuffer, std::size_t(fRecordSize) + 1), 0);
    InitRecord(record.data());
    TProgressSteps progress([this](Word percent) { DoProgress(percent); }, Session().GetProgressPercent());

    Integer appended = 0, column = 0, fileLine = 1;
    Int64 bytesRead = 0;
    bool lineHasContent = false, firstLine = true, endOfFile = false, finished = false;
    Integer carry = 0, held = 0; // the unfinished line's start, the bytes the window holds

    auto putValue = [&](Integer position) {
        const TFieldDefinition& field = GetFieldDefinitionByPos(position);
        const AnsiString text = parser.TokenAsString();
        std::fill(value.begin(), value.end(), 0);
        if (field.DataType == ntBlob) {
            PutField(position, record.data(), nullptr);
            return;
        }
        std::memcpy(value.data(), text.data(), std::min(text.size(), kValueLimit));
        const bool ok = ConvertTextValue(
            field.DataType,
            [&] { return ConvertFormatToDateTime(value.data(), field.DataType, dateFormat, timeFormat); },
            [&] {
                return ConvertFormatToNumber(value.data(), field.DataType, field.DataDecimals, decimalSeparator);
            },
            [&] {
                return ConvertExpression(ntString, Integer(text.size()), 0, field.DataType, field.DataSize,
                                         field.DataDecimals, value.data());
            });
        if (!ok)
            parser.InvalidExpressionError();
        PutField(position, record.data(), value.data());
    };
    auto endLine = [&] {
        if (lineHasContent) {
            if (!(firstLine && firstLineHasNames)) {
                AppendRecord(record.data(), true, true, false, false, false);
                ++appended;
            }
        } else if (firstLine && firstLineHasNames) {
            parser.InvalidError("No fields specified");
        }
        firstLine = false;
        InitRecord(record.data());
        column = 0;
        lineHasContent = false;
    };

    try {
        while (!finished) {
            // The window: the unfinished line moved to its start, the rest read from the file.
            const Integer kept = carry == 0 ? 0 : held - carry;
            if (kept > 0)
                std::memmove(window.data(), window.data() + carry, std::size_t(kept));
            std::fill(window.begin() + kept, window.end(), 0);
            const Integer wanted = kWindow - kept;
            const Integer got = file.Read(window.data() + kept, wanted, true);
            endOfFile = got < wanted;
            bytesRead += got;
            held = kept + got;
            carry = 0;
            parser.SetExpression(window.data());
            parser.Line = fileLine;
            if (firstLine && slots.empty() && !firstLineHasNames)
                parser.InvalidError("No fields specified");
            parser.NextToken();
            bool windowDone = false;
            while (!windowDone) {
                const Byte kind = parser.TokenKind;
                if (kind == '\r') {
                    if (parser.NextToken() != '\n')
                        parser.ExpectedTokenError('\n');
                    endLine();
                    parser.IncLine();
                    ++fileLine;
                    const char* after = parser.ScanPos;
                    if (endOfFile || HoldsLineEnd(after, window.data() + held)) {
                        parser.NextToken();
                    } else {
                        carry = Integer(after - window.data());
                        windowDone = true;
                    }
                } else if (kind == itEnd) {
                    // Before the end of the file (a line longer than the window), or a zero byte in it.
                    if (!endOfFile || parser.ScanPos != window.data() + held)
                        parser.InvalidExpressionError();
                    if (lineHasContent && !(firstLine && firstLineHasNames)) {
                        AppendRecord(record.data(), true, true, false, false, false);
                        ++appended;
                    }
                    windowDone = finished = true;
                } else if (kind == Byte(delimiter)) {
                    lineHasContent = true;
                    ++column;
                    parser.NextToken();
                } else if (kind == itValue || kind == itSingleQuoted || kind == itDoubleQuoted) {
                    if (firstLine && firstLineHasNames) {
                        // 9985 for a name the table lacks.
                        const std::vector<const TFieldDefinition*> named{
                            &GetFieldDefinitionByName(parser.TokenAsString())};
                        if (std::size_t(column) >= slots.size())
                            slots.resize(std::size_t(column) + 1, 0);
                        slots[std::size_t(column)] = TextFieldPositions(named)[0];
                        lineHasContent = true;
                    } else {
                        if (std::size_t(column) >= slots.size())
                            parser.InvalidError("Invalid number of fields");
                        if (const Integer position = slots[std::size_t(column)]) {
                            lineHasContent = true;
                            putValue(position);
                        }
                    }
                    parser.NextToken();
                } else {
                    // A line feed that no carriage return announced.
                    parser.InvalidExpressionError();
                }
            }
            progress.Done(bytesRead, size);
        }
    } catch (...) {
        ForceRefresh();
        throw;
    }
    progress.Finish();
    ForceRefresh();
    return appended;
}

// --- Export -------------------------------------------------------------------------------------------

// The text of one value for its line: empty for NULL and BLOB values; strings in double quotes with their
// double quotes doubled; other values in double quotes only when they hold the delimiter or a quote, so
// that the import reads them back as one value. A value holding a line end cannot be written.
AnsiString TDataCursor::ExportValueText(Integer position, const Byte* record, char delimiter,
                                        const AnsiString& dateFormat, const AnsiString& timeFormat,
                                        char decimalSeparator) {
    const TFieldDefinition& field = GetFieldDefinitionByPos(position);
    std::vector<Byte> value(std::max<std::size_t>(kValueBuffer, std::size_t(field.DataSize) + 1), 0);
    if (field.DataType == ntBlob || !GetField(position, record, value.data()))
        return AnsiString();
    const bool ok = ConvertTextValue(
        field.DataType, [&] { return ConvertDateTimeToFormat(value.data(), field.DataType, dateFormat, timeFormat); },
        [&] { return ConvertNumberToFormat(value.data(), field.DataType, decimalSeparator); },
        [&] {
            return ConvertExpression(field.DataType, field.DataSize, field.DataDecimals, ntString,
                                     Integer(kValueBuffer) - 1, 0, value.data());
        });
    const AnsiString text(reinterpret_cast<const char*>(value.data()),
                          strnlen(reinterpret_cast<const char*>(value.data()), value.size() - 1));
    if (!ok || text.find_first_of("\r\n") != AnsiString::npos)
        RaiseMessageError(VANTOR_EXPORTERROR, "Error exporting data value", field.Name());
    if (field.DataType != ntString && text.find_first_of(AnsiString(1, delimiter) + "\"'") == AnsiString::npos)
        return text;
    AnsiString quoted = "\"";
    for (char c : text) {
        quoted.push_back(c);
        if (c == '"')
            quoted.push_back(c);
    }
    return quoted + "\"";
}

Integer TDataCursor::ExportTable(const AnsiString& fileName, char delimiter,
                                 const std::vector<const TFieldDefinition*>& fields, const AnsiString& dateFormat,
                                 const AnsiString& timeFormat, char decimalSeparator, bool writeNames,
                                 bool progressWanted) {
    CheckOpen();
    if (fRemote) {
        TRemoteCursor::TextFile(*this, REQUEST_EXPORTTABLE, fileName, delimiter, fields, dateFormat, timeFormat,
                                decimalSeparator, writeNames, progressWanted);
        return 0;
    }
    RefuseFileOfDatabase(*fDatabase, fileName);
    // On a database server an export replaces a file that is already there only for a user who may delete
    // in the database: replacing a file deletes what it held (a picture, a journal, the changes waiting to
    // be sent, an earlier export), and a user who may only read makes new files only.
    if (Session().GetIsServer() && FileExists(FindFileCaseInsensitive(fileName)))
        Session().DoCheckRights(*fDatabase, drDelete);
    if (fields.empty())
        RaiseMessageError(VANTOR_EXPORTERROR, "No fields specified for export data");
    const std::vector<Integer> positions = TextFieldPositions(fields);
    if (std::find(positions.begin(), positions.end(), 0) != positions.end())
        RaiseMessageError(VANTOR_EXPORTERROR, "No fields specified for export data");

    TEngineFile file(&Session().Engine());
    file.FileName = fileName;
    file.Exclusive = true;
    file.CreateFile();
    AnsiString out;
    out.reserve(std::size_t(kWindow) + 1);
    auto emit = [&](const AnsiString& piece) {
        if (out.size() + piece.size() >= std::size_t(kWindow)) {
            file.Write(out.data(), Integer(out.size()));
            out.clear();
        }
        out += piece;
    };
    auto ending = [&](std::size_t i) { return i + 1 < positions.size() ? AnsiString(1, delimiter) : AnsiString("\r\n"); };
    TProgressSteps progress([this](Word percent) { DoProgress(percent); }, Session().GetProgressPercent());
    if (writeNames)
        for (std::size_t i = 0; i < positions.size(); ++i)
            emit(GetFieldDefinitionByPos(positions[i]).Name() + ending(i));
    SetToBegin();
    const Integer count = GetRecordCount();
    std::vector<Byte> record(std::size_t(fRecordSize), 0);
    Integer written = 0;
    while (GetNextRecord(record.data()) == ResultOK) {
        for (std::size_t i = 0; i < positions.size(); ++i)
            emit(ExportValueText(positions[i], record.data(), delimiter, dateFormat, timeFormat, decimalSeparator) +
                 ending(i));
        ++written;
        if (count > 0)
            progress.Done(written, count);
    }
    if (!out.empty())
        file.Write(out.data(), Integer(out.size()));
    progress.Finish();
    file.CloseFile();
    return written;
}
