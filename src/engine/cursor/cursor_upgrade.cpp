// Tables of the older format versions 0 to 5: their headers, field definitions, records, index and BLOB
// files read and converted into the current format. Every length, count and offset of an old file is
// checked before it is used. Encrypted old tables are refused: the keys of the old scrambler are not known
// here. The converted files are made as a work table, repaired there (record count, BLOB signatures,
// every index) and then switched in whole, the old files kept under the upgrade extensions.

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/cursor_remote.h"
#include "engine/cursor/remote_requests.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/progress_steps.h"
#include "engine/storage/blob_format.h"
#include "engine/storage/crypto.h"
#include "engine/storage/engine_conversions.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/engine_numeric.h"
#include "engine/storage/field_helpers.h"
#include "engine/storage/index_format.h"
#include "engine/storage/os_layer.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

namespace old_format {

constexpr Integer HeaderSize = 127;
constexpr Integer RecordHeaderSize = 9;
constexpr Integer IndexPageSize = 4096;
constexpr Integer BlobHeaderSize = 512;
const char* const VersionText = "4.00";

template <class T>
T At(const Byte* bytes, Integer offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

Integer FieldDefinitionSize(Byte version) { return version < 3 ? 265 : 768; }
Integer IndexHeaderSize(Byte version) { return version < 3 ? 2560 : 4096; }

// A field as the old record holds it, and the current definition it becomes.
struct TField {
    TFieldDefinition Definition{};
    Word OldNumber = 0;
    Integer OldOffset = 0;
    Byte BcdDecimals = 0;
};

// Reads count bytes at offset; a file that ends before them is damaged.
void ReadWhole(TEngineFile& file, Int64 offset, Byte* buffer, Integer count, const std::function<void()>& damaged) {
    if (count > 0 && file.ReadFrom(offset, buffer, count, true) != count)
        damaged();
}

} // namespace old_format

void TDataCursor::ConvertOldDataHeader(const Byte* image, Integer length, TDataHeader& header) {
    using old_format::At;
    if (length < old_format::HeaderSize)
        RaiseError(VANTOR_BADSIGNATURE);
    const Byte version = image[8];
    const Integer blockSize = At<Integer>(image, 4);
    const Integer physical = At<Integer>(image, 13);
    const Integer nextFree = At<Integer>(image, 9);
    const Word recordSize = At<Word>(image, 21);
    const Word fieldCount = At<Word>(image, 23);
    const Word blobFields = At<Word>(image, 25);
    const Word primary = At<Word>(image, 103);
    const Word sub = At<Word>(image, 105);
    // A header that promises what no table of the format holds is damaged.
    if (physical < 1 || nextFree < 0 || nextFree >= physical || recordSize <= old_format::RecordHeaderSize ||
        fieldCount < 1 || fieldCount > MaxFieldCount || blobFields > fieldCount || blobFields > MaxBlobFieldCount ||
        (blobFields > 0 && (blockSize <= BlockHeaderSize || blockSize > MaxBlobBlockSize)) || image[35] > 50 ||
        image[87] > 15 || primary > 1023 || sub > 63)
        RaiseError(VANTOR_HEADERCORRUPT);
    if (image[86] != 0)
        RaiseError(VANTOR_OLDVERSION);
    header = TDataHeader{};
    header.UpdateStamp = At<Cardinal>(image, 0);
    header.Version = TableFormatVersion;
    const TMD5Digest& signature = Session().Engine().EngineSignatureDigest();
    std::memcpy(header.Signature, signature.data(), signature.size());
    header.NextFreeRecord = nextFree;
    header.PhysicalRecords = physical;
    header.LastRecordID = At<Integer>(image, 17);
    header.LastAutoIncID = header.LastRecordID;
    header.RecordSize = recordSize;
    header.FieldCount = fieldCount;
    header.BlobFieldCount = blobFields;
    header.BlobBlockSize = blockSize;
    header.LastBlobSignature = At<Integer>(image, 112);
    header.IndexPageSize = 4096;
    header.LastUpdated = At<double>(image, 27);
    SetShortText(header.Description, MaxDescriptionLength, GetShortText(image + 35, 50));
    header.LocaleID = OSLocaleID(OSLanguageID(Byte(primary), Byte(sub)), 0);
    header.UserMajorVersion = At<Word>(image, 107);
    header.UserMinorVersion = At<Word>(image, 109);
    (void)version;
}

// --- Old expression texts -------------------------------------------------------------------------------

void TDataCursor::ConvertExpressionToAnsi(const AnsiString& text, Byte dataType, AnsiString& result) {
    result = text;
    if (text.empty())
        return;
    if (dataType != ntDate && dataType != ntFloat && dataType != ntBCD && dataType != ntTime && dataType != ntTimeStamp)
        return;
    // The texts are read in the formats of the engine's present locale settings.
    TLocaleSettings locale;
    Session().Engine().GetLocaleSettings(locale);
    TFormatSettings fs;
    fs.DecimalSeparator = locale.DecimalSeparator;
    fs.ThousandSeparator = locale.ThousandSeparator;
    fs.DateSeparator = locale.DateSeparator;
    fs.TimeSeparator = locale.TimeSeparator;
    if (!locale.ShortDateFormat.empty())
        fs.ShortDateFormat = locale.ShortDateFormat;
    if (!locale.ShortTimeFormat.empty())
        fs.ShortTimeFormat = locale.ShortTimeFormat;
    if (!locale.LongTimeFormat.empty())
        fs.LongTimeFormat = locale.LongTimeFormat;
    if (!locale.TimeAMString.empty())
        fs.TimeAMString = locale.TimeAMString;
    if (!locale.TimePMString.empty())
        fs.TimePMString = locale.TimePMString;
    const AnsiString trimmed = Trim(text);
    auto is = [&](const char* keyword) { return SameText(trimmed, keyword); };
    TDateTime value = 0;
    switch (dataType) {
    case ntDate:
        if (is("DATE"))
            result = "CURRENT_DATE";
        else if (TryStrToDate(trimmed, value, fs))
            result = AnsiDateToStr(value);
        break;
    case ntFloat:
        result = AnsiFloatToStr(StrToFloat(trimmed, fs));
        break;
    case ntBCD:
        result = AnsiCurrToStr(StrToCurr(trimmed, fs));
        break;
    case ntTime:
        if (is("TIME"))
            result = "CURRENT_TIME";
        else if (TryStrToTime(trimmed, value, fs))
            result = AnsiTimeToStr(value, true);
        break;
    default: // timestamp
        if (is("NOW"))
            result = "CURRENT_TIMESTAMP";
        else if (is("DATE"))
            result = "CURRENT_DATE";
        else if (is("TIME"))
            result = "CURRENT_TIME";
        else if (TryStrToDateTime(trimmed, value, fs))
            result = AnsiDateTimeToStr(value, true);
        else if (TryStrToDate(trimmed, value, fs))
            result = AnsiDateToStr(value);
        else if (TryStrToTime(trimmed, value, fs))
            result = AnsiTimeToStr(value, true);
        break;
    }
}

// --- The upgrade ------------------------------------------------------------------------------------------

void TDataCursor::UpgradeTable(bool steppedProgressWanted, bool logWanted) {
    using old_format::At;
    if (fRemote) {
        CheckNotOpen();
        return TRemoteCursor::UpgradeTable(*this, steppedProgressWanted, logWanted);
    }
    CheckReadyForRewrite();
    struct TClearCallbacks {
        TDataCursor& Cursor;
        ~TClearCallbacks() {
            Cursor.fSteppedProgress = {};
            Cursor.fLog = {};
        }
    } clearCallbacks{*this};
    TDataEngine& engine = Session().Engine();
    const bool memory = fDatabase->GetInMemory();
    const AnsiString table = TableName();
    const AnsiString version = old_format::VersionText;
    fDatabase->RecoverDataTable(fTableName);
    auto damaged = [&] { RaiseError(VANTOR_HEADERCORRUPT); };

    TEngineFile data(&engine);
    data.FileName = fDatabase->Path() + fTableName + engine.TableDataExtension;
    data.InMemory = memory;
    data.ReadOnly = true;
    if (!data.Exists())
        RaiseError(VANTOR_OSENOENT);
    data.OpenFile();
    Byte image[old_format::HeaderSize] = {};
    const Integer got = data.ReadFrom(0, image, old_format::HeaderSize, true);
    const Byte oldVersion = got > 8 ? image[8] : 0xFF;
    if (oldVersion == TableFormatVersion) {
        DoLog(table + " is already at the highest table version of " + version + ", upgrade aborted");
        return;
    }
    if (oldVersion > TableFormatVersion && oldVersion != 0xFF) {
        DoLog(table + " is already at a higher table version then the current engine version, upgrade aborted");
        return;
    }
    if (got < old_format::HeaderSize)
        RaiseError(VANTOR_BADSIGNATURE);
    DoLog("Upgrade of table " + table + " to version " + version + " started at " + DateTimeToStr(Now()));
    TDataHeader header;
    ConvertOldDataHeader(image, got, header);

    const Integer oldRecordSize = At<Word>(image, 21);
    const Integer oldBlockSize = At<Integer>(image, 4);
    const Integer records = header.PhysicalRecords - 1;
    const Integer fieldCount = header.FieldCount;
    const Integer blobFieldCount = header.BlobFieldCount;
    const Integer definitionSize = old_format::FieldDefinitionSize(oldVersion);
    const Int64 recordsAt = old_format::HeaderSize + Int64(definitionSize) * fieldCount;
    if (data.GetSize() < recordsAt + Int64(records) * oldRecordSize)
        damaged();
    if (blobFieldCount > 0)
        header.BlobBlockSize = (oldBlockSize + 7) / 8 * 8;
    else
        header.BlobBlockSize = std::max<Integer>(MinBlobBlockSize, (oldBlockSize + 7) / 8 * 8);
    if (header.BlobBlockSize < MinBlobBlockSize || header.BlobBlockSize > MaxBlobBlockSize)
        header.BlobBlockSize = std::clamp<Integer>(header.BlobBlockSize, MinBlobBlockSize, MaxBlobBlockSize);
    if (oldVersion < 4)
        header.LastBlobSignature = blobFieldCount * records;

    // Field definitions, converted under the default locale settings of the table's locale.
    std::vector<Byte> definitions(std::size_t(definitionSize) * std::size_t(fieldCount));
    old_format::ReadWhole(data, old_format::HeaderSize, definitions.data(), Integer(definitions.size()), damaged);
    std::vector<old_format::TField> fields(static_cast<std::size_t>(fieldCount));
    {
        struct TLocaleSwap {
            TDataEngine& Engine;
            TLocaleSettings Saved;
            explicit TLocaleSwap(TDataEngine& engine, Cardinal locale) : Engine(engine) {
                Engine.LockLocaleSettings();
                Engine.GetLocaleSettings(Saved);
                TLocaleSettings settings;
                Engine.GetDefaultLocaleSettings(locale, settings);
                Engine.SetLocaleSettings(settings);
            }
            ~TLocaleSwap() {
                Engine.SetLocaleSettings(Saved);
                Engine.UnlockLocaleSettings();
            }
        } swap(engine, header.LocaleID);
        const AnsiString step = "Upgrading field definitions for " + table;
        TProgressSteps progress([&](Word percent) { DoSteppedProgress(step, percent); }, Session().GetProgressPercent());
        const bool wide = oldVersion >= 3;
        for (Integer i = 0; i < fieldCount; ++i) {
            const Byte* d = definitions.data() + std::size_t(i) * std::size_t(definitionSize);
            old_format::TField& field = fields[std::size_t(i)];
            TFieldDefinition& f = field.Definition;
            field.OldNumber = At<Word>(d, 0);
            AnsiString name = GetShortText(d + 2, 30);
            if (SameText(name, "RecordID") || SameText(name, "RecordHash")) {
                const AnsiString renamed = ("_" + name).substr(0, MaxFieldNameLength);
                DoLog("Field name '" + name + "' is a reserved field name and has been changed to '" + renamed + "'");
                name = renamed;
            }
            f.SetName(name);
            f.SetDescription(GetShortText(d + 33, 50));
            f.DataType = d[84];
            f.SubType = d[85];
            if (f.DataType == ntBlob && f.SubType != 0 && f.SubType != sbMemo && f.SubType != sbGraphic)
                f.SubType = 0;
            f.DeclaredSize = d[86];
            f.DeclaredDecimals = d[87];
            field.BcdDecimals = wide ? d[89] : d[87];
            field.OldOffset = wide ? At<Word>(d, 90) : At<Word>(d, 88);
            f.Required = wide ? d[92] : d[90];
            f.CharCase = oldVersion >= 4 ? d[93] : 0;
            const Integer texts = wide ? 94 : 92;
            AnsiString minimum = GetShortText(d + texts, 50), maximum = GetShortText(d + texts + 51, 50),
                       fallback = GetShortText(d + texts + 102, 50);
            if (oldVersion < 5) {
                ConvertExpressionToAnsi(AnsiString(minimum), f.DataType, minimum);
                ConvertExpressionToAnsi(AnsiString(maximum), f.DataType, maximum);
                ConvertExpressionToAnsi(AnsiString(fallback), f.DataType, fallback);
            }
            f.SetMinValueText(minimum);
            f.SetMaxValueText(maximum);
            f.SetDefaultValueText(fallback);
            f.CompressionLevel = 0;
            if (!IsKnownDataType(f.DataType) || !IsKnownSubType(f.DataType, f.SubType))
                damaged();
            progress.Done(i + 1, fieldCount);
        }
        progress.Finish();
    }
    std::vector<TFieldDefinition> layout;
    for (const auto& field : fields)
        layout.push_back(field.Definition);
    header.RecordSize = Word(LayoutFields(layout)); // numbers become positions
    std::map<Word, Word> positionOf;
    for (std::size_t p = 0; p < fields.size(); ++p) {
        fields[p].Definition = layout[p];
        positionOf.emplace(fields[p].OldNumber, Word(p + 1));
    }
    // Each old image must lie inside the old record, behind its header.
    auto oldImageSize = [&](const TFieldDefinition& f) -> Integer {
        if (f.DataType == ntInteger && f.SubType == sbAutoInc)
            return 4;
        if (f.DataType == ntBlob)
            return oldVersion < 4 ? 5 : oldVersion == 4 ? 9 : f.DataSize + 1;
        if (f.DataType == ntBCD && oldVersion < 5)
            return 9;
        return f.DataSize + 1;
    };
    for (const auto& field : fields)
        if (field.OldOffset < old_format::RecordHeaderSize ||
            field.OldOffset + oldImageSize(field.Definition) > oldRecordSize)
            damaged();
    header.RecordCount = 0;
    if (!ValidateDataStructure(header, layout.data(), -1, std::numeric_limits<Integer>::max()).empty())
        damaged();

    // The new files are a work table in the work database, repaired there before they replace the table.
    TDataDirectory* work = OpenRewriteDatabase();
    const detail::TWorkDatabase workDatabase{Session(), work, work != fDatabase};
    const AnsiString workName = TableFileRoot(work->GetTempDataTableName(), engine.TableDataExtension);
    const AnsiString workRoot = work->Path() + workName;
    const AnsiString extensions[3] = {engine.TableDataExtension, engine.TableIndexExtension, engine.TableBlobExtension};
    auto dropWork = [&] {
        for (const AnsiString& extension : extensions)
            if (engine.FileExists(workRoot + extension, memory))
                engine.DeleteFile(workRoot + extension, memory);
    };
    try {
        auto create = [&](TEngineFile& file, const AnsiString& extension) {
            file.FileName = workRoot + extension;
            file.InMemory = memory;
            file.CreateFile();
        };
        // Data file: header, definitions, records.
        {
            TEngineFile target(&engine);
            create(target, extensions[0]);
            target.Write(&header, DataHeaderSize);
            target.Write(layout.data(), Integer(layout.size()) * FieldDefinitionSize);
            DoLog("Field definitions of " + table + " upgraded to latest table version " + version);
            const AnsiString step = "Upgrading records for " + table;
            TProgressSteps progress([&](Word percent) { DoSteppedProgress(step, percent); },
                                    Session().GetProgressPercent());
            std::vector<Byte> old(static_cast<std::size_t>(oldRecordSize)), record(header.RecordSize), hashed(header.RecordSize);
            for (Integer n = 1; n <= records; ++n) {
                old_format::ReadWhole(data, recordsAt + Int64(n - 1) * oldRecordSize, old.data(), oldRecordSize, damaged);
                std::fill(record.begin(), record.end(), 0);
                std::fill(hashed.begin(), hashed.end(), 0);
                std::memcpy(record.data(), old.data(), old_format::RecordHeaderSize);
                std::memcpy(hashed.data(), old.data(), old_format::RecordHeaderSize);
                Integer k = 0;
                for (const auto& field : fields) {
                    const TFieldDefinition& f = field.Definition;
                    const Byte* from = old.data() + field.OldOffset;
                    Byte* into = record.data() + f.Offset;
                    if (f.DataType == ntBlob) {
                        ++k;
                        if (oldVersion >= 5) {
                            std::memcpy(into, from, std::size_t(f.DataSize) + 1);
                            continue;
                        }
                        const Integer position = At<Integer>(from, 1);
                        const Integer block =
                            position > 0 ? (position - old_format::BlobHeaderSize) / oldBlockSize + 1 : 0;
                        const Integer signature =
                            oldVersion < 4 ? (n - 1) * blobFieldCount + k : At<Integer>(from, 5);
                        into[0] = from[0];
                        std::memcpy(into + 1, &block, 4);
                        std::memcpy(into + 5, &signature, 4);
                        continue; // a BLOB stays zero in the hashed copy
                    }
                    if (f.DataType == ntInteger && f.SubType == sbAutoInc) {
                        into[0] = 1;
                        std::memcpy(into + 1, from, 4);
                    } else if (f.DataType == ntBCD && oldVersion < 5) {
                        into[0] = from[0];
                        const TBCD bcd = CurrToTBCD(field.BcdDecimals, CompToCurr(At<Int64>(from, 1)));
                        std::memcpy(into + 1, &bcd, std::min<std::size_t>(sizeof bcd, f.DataSize));
                    } else {
                        std::memcpy(into, from, std::size_t(f.DataSize) + 1);
                    }
                    std::memcpy(hashed.data() + f.Offset, into, std::size_t(f.DataSize) + 1);
                }
                const TMD5Digest hash = MD5Buffer(hashed.data() + RecordHeaderSize, record.size() - RecordHeaderSize);
                std::memcpy(record.data() + 9, hash.data(), hash.size());
                target.Write(record.data(), Integer(record.size()));
                progress.Done(n, records);
            }
            progress.Finish();
            target.Flush();
            target.CloseFile();
            DoLog(IntToStr(records) + " records of " + table + " upgraded to latest table version " + version);
        }

        // Index file: header and definitions; the repair builds every index.
        {
            TIndexHeader index{};
            std::vector<TIndexDefinition> slots(IndexSlotCount);
            index.Version = TableFormatVersion;
            const TMD5Digest& signature = engine.EngineSignatureDigest();
            std::memcpy(index.Signature, signature.data(), signature.size());
            index.NextPage = 1;
            slots[0] = MakeAutoPrimaryIndex();
            std::vector<Byte> pages; // the old full-text data pages, copied as they are
            TEngineFile source(&engine);
            source.FileName = fDatabase->Path() + fTableName + engine.TableIndexExtension;
            source.InMemory = memory;
            source.ReadOnly = true;
            if (source.Exists()) {
                source.OpenFile();
                const Integer size = old_format::IndexHeaderSize(oldVersion);
                std::vector<Byte> old(static_cast<std::size_t>(size));
                old_format::ReadWhole(source, 0, old.data(), size, damaged);
                index.UpdateStamp = At<Integer>(old.data(), 0);
                const Integer count = old[13];
                const bool wide = oldVersion >= 3;
                const Integer width = wide ? 120 : 76;
                if (count > MaxSecondaryIndexes || 14 + width * (count + 1) > (wide ? 3854 : size))
                    damaged();
                index.IndexCount = Byte(count);
                const AnsiString step = "Upgrading index definitions for " + table;
                TProgressSteps progress([&](Word percent) { DoSteppedProgress(step, percent); },
                                        Session().GetProgressPercent());
                auto keyFields = [&](TIndexDefinition& d, const Byte* numbers, Integer fieldCountAt) {
                    d.FieldCount = std::min<Byte>(Byte(fieldCountAt), 16);
                    for (Integer i = 0; i < 16; ++i) {
                        const Word number = At<Word>(numbers, i * 2);
                        if (number == 0)
                            break;
                        const auto at = positionOf.find(number);
                        if (at == positionOf.end())
                            damaged();
                        d.KeyFields[i] = at->second;
                    }
                };
                for (Integer slot = 0; slot <= count; ++slot) {
                    const Byte* o = old.data() + 14 + slot * width;
                    TIndexDefinition d{};
                    d.SetName(GetShortText(o, 30).substr(0, MaxFieldNameLength));
                    d.KeySize = wide ? At<Word>(o, 31) : o[31];
                    const Integer at = wide ? 33 : 32;
                    d.Descending = o[at];
                    d.CaseInsensitive = o[at + 1];
                    d.Unique = o[at + 2];
                    d.Compression = wide ? o[36] : Byte(icNone);
                    keyFields(d, o + (wide ? 54 : 36), wide ? o[37] : o[35]);
                    std::fill(std::begin(d.DescendingFields), std::end(d.DescendingFields), d.Descending);
                    if (slot == 0 && d.KeyFields[0] == 0)
                        d = MakeAutoPrimaryIndex();
                    slots[std::size_t(slot)] = d;
                    progress.Done(slot + 1, count + 1);
                }
                if (wide && old[3978] != 0)
                    slots[0] = MakeAutoPrimaryIndex();
                if (wide) {
                    TIndexDefinition text = MakeFullTextIndex();
                    if (oldVersion == 5) {
                        const Byte* o = old.data() + 3854;
                        keyFields(text, o + 54, o[37]);
                        text.FieldCount = Byte(CountKeyFields(text));
                        // The text parameters live in a chain of old pages from the data root.
                        Integer page = At<Integer>(o, 96);
                        const Int64 oldPages = (source.GetSize() - size) / old_format::IndexPageSize;
                        std::vector<Byte> buffer(old_format::IndexPageSize);
                        for (Integer copied = 0; page != 0; ++copied) {
                            if (page < 1 || page > oldPages || copied >= oldPages)
                                damaged();
                            old_format::ReadWhole(source, Int64(page) * old_format::IndexPageSize, buffer.data(),
                                                  old_format::IndexPageSize, damaged);
                            pages.insert(pages.end(), buffer.begin(), buffer.end());
                            page = At<Integer>(buffer.data(), 7);
                        }
                    }
                    slots[FullTextSlot] = text;
                }
                progress.Finish();
                source.CloseFile();
            }
            // The copied chain: old page i becomes page i, its link the next one.
            const Integer copiedPages = Integer(pages.size()) / old_format::IndexPageSize;
            for (Integer i = 1; i <= copiedPages; ++i) {
                const Integer next = i < copiedPages ? i + 1 : 0;
                std::memcpy(pages.data() + std::size_t(i - 1) * old_format::IndexPageSize + 7, &next, 4);
            }
            if (copiedPages > 0)
                index.DataRoots[FullTextSlot] = 1;
            index.NextPage = copiedPages + 1;
            // Key sizes as this engine computes them for the fields.
            std::vector<TIndexDefinition> check(slots.begin(), slots.begin() + index.IndexCount + 1);
            VerifyIndexInformation(header.IndexPageSize, layout, check);
            std::copy(check.begin(), check.end(), slots.begin());
            TEngineFile target(&engine);
            create(target, extensions[1]);
            target.Write(&index, IndexHeaderSize);
            target.Write(slots.data(), IndexSlotCount * IndexDefinitionSize);
            std::vector<Byte> page(std::size_t(header.IndexPageSize), 0);
            for (Integer i = 0; i < copiedPages; ++i) {
                std::fill(page.begin(), page.end(), 0);
                std::memcpy(page.data(), pages.data() + std::size_t(i) * old_format::IndexPageSize,
                            std::min<std::size_t>(page.size(), old_format::IndexPageSize));
                target.Write(page.data(), Integer(page.size()));
            }
            target.Flush();
            target.CloseFile();
            DoLog("Index definitions of " + table + " upgraded to latest table version " + version);
        }

        // BLOB file: header and blocks, positions turned into block numbers.
        if (blobFieldCount > 0) {
            TBlobHeader blob{};
            blob.Version = TableFormatVersion;
            const TMD5Digest& signature = engine.EngineSignatureDigest();
            std::memcpy(blob.Signature, signature.data(), signature.size());
            blob.PhysicalBlocks = 1;
            auto toBlock = [&](Integer value) {
                if (oldVersion >= 5 || value <= 0)
                    return value;
                return (value - old_format::BlobHeaderSize) / oldBlockSize + 1;
            };
            TEngineFile source(&engine);
            source.FileName = fDatabase->Path() + fTableName + engine.TableBlobExtension;
            source.InMemory = memory;
            source.ReadOnly = true;
            std::vector<Byte> blocks;
            Integer count = 0;
            if (source.Exists()) {
                source.OpenFile();
                Byte old[old_format::BlobHeaderSize];
                old_format::ReadWhole(source, 0, old, old_format::BlobHeaderSize, damaged);
                blob.UpdateStamp = At<Cardinal>(old, 0);
                blob.NextFreeBlock = toBlock(At<Integer>(old, 9));
                blob.PhysicalBlocks = std::max<Integer>(1, toBlock(At<Integer>(old, 13)));
                count = blob.PhysicalBlocks - 1;
                if (source.GetSize() < old_format::BlobHeaderSize + Int64(count) * oldBlockSize ||
                    blob.NextFreeBlock < 0 || blob.NextFreeBlock > count)
                    damaged();
                DoLog("BLOB header of " + table + " upgraded to latest table version " + version);
            }
            TEngineFile target(&engine);
            create(target, extensions[2]);
            target.Write(&blob, BlobHeaderSize);
            const AnsiString step = "Upgrading BLOB blocks for " + table;
            TProgressSteps progress([&](Word percent) { DoSteppedProgress(step, percent); },
                                    Session().GetProgressPercent());
            std::vector<Byte> block(std::size_t(header.BlobBlockSize));
            for (Integer n = 1; n <= count; ++n) {
                std::fill(block.begin(), block.end(), 0);
                old_format::ReadWhole(source, old_format::BlobHeaderSize + Int64(n - 1) * oldBlockSize, block.data(),
                                      oldBlockSize, damaged);
                TBlockHeader links;
                std::memcpy(&links, block.data(), BlockHeaderSize);
                links.PrevBlock = toBlock(links.PrevBlock);
                links.NextBlock = toBlock(links.NextBlock);
                std::memcpy(block.data(), &links, BlockHeaderSize);
                target.Write(block.data(), Integer(block.size()));
                progress.Done(n, count);
            }
            progress.Finish();
            target.Flush();
            target.CloseFile();
            if (source.Opened())
                source.CloseFile();
            DoLog(IntToStr(count) + " BLOB blocks of " + table + " upgraded to latest table version " + version);
        }
        data.CloseFile();

        // The repair sets the record count and the BLOB signatures and builds every index.
        {
            detail::TWorkCursor repair(*work);
            repair->SetTableName(workName);
            repair->SetErrorTableName(table);
            repair->Exclusive = true;
            repair->fSteppedProgress = fSteppedProgress;
            repair->fLog = fLog;
            repair->RepairTable(false, true, steppedProgressWanted, logWanted, true);
        }
    } catch (...) {
        if (data.Opened())
            data.CloseFile();
        dropWork();
        throw;
    }
    const AnsiString keep[3] = {engine.TableDataUpgradeExtension, engine.TableIndexUpgradeExtension,
                                engine.TableBlobUpgradeExtension};
    try {
        fDatabase->SwitchDataTable(fTableName, *work, workName, keep);
    } catch (...) {
        dropWork();
        throw;
    }
    DoLog("Upgrade of table " + table + " to version " + version + " completed at " + DateTimeToStr(Now()));
}
