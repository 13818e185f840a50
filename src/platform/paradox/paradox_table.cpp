#include "platform/paradox/paradox_table.h"

extern "C" {
#include <paradox.h>
}

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/rtl/ansi.h"
#include "platform/rtl/files.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

namespace {

// Days from 0001-01-01 (Paradox day 1) to 1899-12-30 (TDateTime 0).
constexpr double kParadoxDateDelta = 693594.0;

bool ReadWhole(const AnsiString& name, std::string& out) {
    std::ifstream in(ToOSPath(name), std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool AllZero(const unsigned char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// Paradox stores integers big-endian with the sign bit flipped, so that bytes sort as numbers.
Int64 DecodeInt(const unsigned char* p, int n) {
    std::uint64_t raw = 0;
    for (int i = 0; i < n; ++i) raw = (raw << 8) | p[i];
    const std::uint64_t sign = std::uint64_t(1) << (n * 8 - 1);
    raw ^= sign;
    if (raw & sign) raw |= ~((sign << 1) - 1);  // widen a negative value
    return static_cast<Int64>(raw);
}

// Doubles are big-endian; a positive value has its sign bit set, a negative one all bits inverted.
double DecodeDouble(const unsigned char* p) {
    std::uint64_t raw = 0;
    for (int i = 0; i < 8; ++i) raw = (raw << 8) | p[i];
    if (raw & (std::uint64_t(1) << 63))
        raw &= ~(std::uint64_t(1) << 63);
    else
        raw = ~raw;
    double d;
    std::memcpy(&d, &raw, sizeof d);
    return d;
}

TPxFieldType TypeOf(int pxType) {
    switch (pxType) {
    case pxfAlpha: return TPxFieldType::Alpha;
    case pxfDate: return TPxFieldType::Date;
    case pxfShort: return TPxFieldType::Short;
    case pxfLong: return TPxFieldType::Long;
    case pxfCurrency: return TPxFieldType::Currency;
    case pxfNumber: return TPxFieldType::Number;
    case pxfLogical: return TPxFieldType::Logical;
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb: return TPxFieldType::Memo;
    case pxfBLOb:
    case pxfOLE: return TPxFieldType::Blob;
    case pxfGraphic: return TPxFieldType::Graphic;
    case pxfTime: return TPxFieldType::Time;
    case pxfTimestamp: return TPxFieldType::Timestamp;
    case pxfAutoInc: return TPxFieldType::AutoInc;
    default: return TPxFieldType::Other;
    }
}

bool IsBlobType(TPxFieldType t) {
    return t == TPxFieldType::Memo || t == TPxFieldType::Blob || t == TPxFieldType::Graphic;
}

// pxlib reports problems through this handler; the last message becomes the open's error text.
void CollectError(pxdoc_t*, int, const char* msg, void* data) {
    if (data && msg) *static_cast<AnsiString*>(data) = msg;
}

// Graphic values may carry an 8-byte prefix before the picture itself; a value that starts with a
// picture's own signature is kept whole.
bool StartsAsPicture(const std::string& s, std::size_t at) {
    if (s.size() < at + 4) return false;
    const char* p = s.data() + at;
    return std::memcmp(p, "BM", 2) == 0 || std::memcmp(p, "\x89PNG", 4) == 0 || std::memcmp(p, "GIF8", 4) == 0 ||
           std::memcmp(p, "\xFF\xD8", 2) == 0;
}

// The header and the chain of data blocks checked against the file itself before pxlib reads it: with a
// damaged header pxlib may read for ever (an enciphered or looping chain of blocks) or far past the end of
// the file. Answers what is wrong, empty when the file holds together. Layout of the header: record size
// (word at 0), header size (word at 2), file type (byte at 4), block size in KB (byte at 5), record count
// (long at 6), blocks in the file (word at 12), first and last block (words at 14 and 16), field count
// (word at 33), first encryption key (long at 37), file version (byte at 57), from version 4 on a second
// key (long at 92); the field types and sizes follow at 88, or at 120 from version 4 on, then a pointer
// and one pointer per field name. Each data block starts
// with the next and the previous block's number and the size of its records less one record.
std::string CheckTableFile(const std::string& file) {
    const auto* p = reinterpret_cast<const unsigned char*>(file.data());
    const std::size_t size = file.size();
    if (size < 0x58) return "the file is shorter than a table header";
    const unsigned recordSize = Le16(p), headerSize = Le16(p + 2), fileType = p[4], kilobytes = p[5];
    const std::uint32_t recordCount = Le32(p + 6);
    const unsigned fileBlocks = Le16(p + 0x0C), firstBlock = Le16(p + 0x0E), lastBlock = Le16(p + 0x10);
    const unsigned fieldCount = Le16(p + 0x21);
    if (fileType != pxfFileTypIndexDB && fileType != pxfFileTypNonIndexDB) return "the file is not a table";
    if (kilobytes != 1 && kilobytes != 2 && kilobytes != 3 && kilobytes != 4 && kilobytes != 8 && kilobytes != 16 &&
        kilobytes != 32)
        return "the block size is not one a table has";
    const std::size_t blockSize = std::size_t(kilobytes) * 0x400;
    if (headerSize < 0x58 || headerSize > size) return "the header size does not fit the file";
    if (recordSize == 0 || recordSize > blockSize - 6) return "the record size does not fit a block";
    // A table that is not enciphered carries 0 or FF00FF00 in its first key and, from version 4 on, 0 in
    // its second.
    const std::uint32_t key = Le32(p + 0x25);
    const bool extended = p[0x39] >= 5;
    if ((key != 0 && key != 0xFF00FF00u) || (extended && (headerSize < 0x78 || Le32(p + 0x5C) != 0)))
        return "the table is enciphered";
    const std::size_t fieldInfo = extended ? 0x78 : 0x58;
    if (fieldCount == 0 || fieldCount > 255 || fieldCount > recordSize ||
        fieldInfo + std::size_t(fieldCount) * 6 + 4 > headerSize)
        return "the field list does not fit the header";
    std::size_t fieldBytes = 0;
    for (unsigned i = 0; i < fieldCount; ++i) {
        if (p[fieldInfo + 2 * i + 1] == 0) return "a field has no size";
        fieldBytes += p[fieldInfo + 2 * i + 1];
    }
    if (fieldBytes > recordSize) return "the fields do not fit the record";
    const std::size_t blocksInFile = (size - headerSize) / blockSize;
    if (fileBlocks > blocksInFile) return "the header counts more blocks than the file holds";
    if (firstBlock > fileBlocks || lastBlock > fileBlocks) return "a block number lies past the file's blocks";
    const std::size_t perBlock = (blockSize - 6) / recordSize;
    if (recordCount > std::size_t(fileBlocks) * perBlock) return "the header counts more records than the blocks hold";
    // Both ways along the chain: every number inside the file, no block met twice.
    for (const bool forward : {true, false}) {
        std::vector<bool> seen(std::size_t(fileBlocks) + 1, false);
        for (unsigned block = forward ? firstBlock : lastBlock; block != 0;) {
            if (block > fileBlocks || seen[block]) return "the chain of data blocks is broken";
            seen[block] = true;
            const unsigned char* head = p + headerSize + std::size_t(block - 1) * blockSize;
            const int addSize = static_cast<std::int16_t>(Le16(head + 4));
            if (addSize < -int(recordSize) || addSize % int(recordSize) != 0 ||
                (addSize >= 0 && std::size_t(addSize) + recordSize > blockSize - 6))
                return "a data block holds more than fits";
            block = Le16(head + (forward ? 0 : 2));
        }
    }
    return std::string();
}

}  // namespace

struct TParadoxTable::TValue {
    const TPxFieldDef* Def = nullptr;
    const unsigned char* Data = nullptr;
    bool Null = true;
};

TParadoxTable::TParadoxTable() = default;
TParadoxTable::~TParadoxTable() = default;

void TParadoxTable::Close() {
    fActive = false;
    fHeaderCount = 0;
    fRecordSize = 0;
    fFields.clear();
    fRows.clear();
    fData.clear();
    fBlobs.clear();
    fHasBlobFile = false;
    fCurrent = -1;
}

bool TParadoxTable::Open(const AnsiString& fileName) {
    Close();
    fLastError.clear();
    const AnsiString name = FindFileCaseInsensitive(fileName);
    if (!FileExists(name)) {
        fLastError = "Table does not exist: " + fileName;
        return false;
    }

    if (!ReadWhole(name, fData)) {
        fLastError = "Cannot read " + fileName;
        Close();
        return false;
    }
    const std::string fault = CheckTableFile(fData);
    if (!fault.empty()) {
        fLastError = "Table corruption detected in " + fileName + ": " + fault;
        Close();
        return false;
    }

    // Header and field list through pxlib.
    AnsiString pxError;
    pxdoc_t* px = PX_new3(CollectError, nullptr, nullptr, nullptr, &pxError);
    if (!px) {
        fLastError = "Out of memory";
        return false;
    }
    if (PX_open_file(px, ToOSPath(name).c_str()) < 0) {
        fLastError = "Not a readable Paradox table: " + fileName + (pxError.empty() ? "" : " (" + pxError + ")");
        PX_delete(px);
        return false;
    }
    const pxhead_t* head = px->px_head;
    const int fileType = head->px_filetype;
    const bool isTable = fileType == pxfFileTypIndexDB || fileType == pxfFileTypNonIndexDB;
    const int headerSize = head->px_headersize;
    const int blockSize = head->px_maxtablesize * 0x400;
    const unsigned firstBlock = head->px_firstblock;
    const unsigned fileBlocks = head->px_fileblocks;
    fHeaderCount = head->px_numrecords;
    fRecordSize = head->px_recordsize;
    int offset = 0;
    bool hasBlobs = false;
    const int numFields = PX_get_num_fields(px);
    for (int i = 0; i < numFields; ++i) {
        const pxfield_t* f = PX_get_field(px, i);
        if (!f) break;
        TPxFieldDef def;
        def.Name = f->px_fname ? f->px_fname : "";
        def.Type = TypeOf(static_cast<unsigned char>(f->px_ftype));
        def.Size = f->px_flen;
        def.Offset = offset;
        offset += f->px_flen;
        hasBlobs = hasBlobs || IsBlobType(def.Type);
        fFields.push_back(def);
    }
    PX_close(px);
    PX_delete(px);

    if (!isTable || fRecordSize <= 0 || blockSize <= 0 || headerSize <= 0 || offset > fRecordSize ||
        fHeaderCount < 0) {
        fLastError = "Not a readable Paradox table: " + fileName;
        Close();
        return false;
    }

    // Data blocks: each starts with the next and previous block numbers and the size of its records
    // less one record; blocks are numbered from 1 after the header. The chain is followed from the
    // first block, at most as many steps as the file has blocks, so a looping chain ends.
    const std::size_t blocksInFile =
        fData.size() > std::size_t(headerSize) ? (fData.size() - headerSize) / blockSize : 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(fData.data());
    unsigned block = firstBlock;
    std::size_t steps = 0;
    while (block != 0 && steps <= blocksInFile && steps <= fileBlocks + 1) {
        ++steps;
        if (block > blocksInFile) {
            fLastError = "Table corruption detected";
            Close();
            return false;
        }
        const std::size_t start = std::size_t(headerSize) + std::size_t(block - 1) * blockSize;
        const unsigned next = Le16(bytes + start);
        const int addSize = static_cast<std::int16_t>(Le16(bytes + start + 4));
        if (addSize >= 0) {
            const int count = addSize / fRecordSize + 1;
            if (6 + std::size_t(count) * fRecordSize > std::size_t(blockSize)) {
                fLastError = "Table corruption detected";
                Close();
                return false;
            }
            for (int r = 0; r < count; ++r) fRows.push_back(start + 6 + std::size_t(r) * fRecordSize);
        }
        block = next;
    }

    if (hasBlobs) {
        AnsiString mb = name;
        const AnsiString ext = ExtractFileExt(mb);
        mb = mb.substr(0, mb.size() - ext.size()) + ".MB";
        mb = FindFileCaseInsensitive(mb);
        fHasBlobFile = FileExists(mb) && ReadWhole(mb, fBlobs);
    }
    fActive = true;
    return true;
}

int TParadoxTable::FieldIndex(const AnsiString& name) const {
    for (std::size_t i = 0; i < fFields.size(); ++i)
        if (SameText(fFields[i].Name, name)) return static_cast<int>(i);
    return -1;
}

bool TParadoxTable::Go(int row) {
    if (!fActive || row < 0 || row >= RowCount()) return false;
    fCurrent = row;
    return true;
}

TParadoxTable::TValue TParadoxTable::Decode(const AnsiString& field) const {
    TValue v;
    const int i = FieldIndex(field);
    if (i < 0 || fCurrent < 0) return v;
    v.Def = &fFields[i];
    v.Data = reinterpret_cast<const unsigned char*>(fData.data()) + fRows[fCurrent] + v.Def->Offset;
    v.Null = AllZero(v.Data, v.Def->Size);
    return v;
}

// The last ten bytes of a memo or graphic field: the place in the ".MB" file (block offset with the
// entry index in its low byte), the length and a modification number. The bytes before them hold the
// start of the value, all of it when it is short enough.
std::string TParadoxTable::ReadBlob(const TPxFieldDef& def, const unsigned char* data) const {
    if (def.Size < 10) return std::string();
    const int inlineSize = def.Size - 10;
    const unsigned char* leader = data + inlineSize;
    const std::uint32_t place = Le32(leader);
    const std::uint32_t length = Le32(leader + 4);
    if (length == 0) return std::string();
    if (length <= std::uint32_t(inlineSize) && def.Type == TPxFieldType::Memo)
        return std::string(reinterpret_cast<const char*>(data), length);

    const AnsiString damaged = "Damaged memo of field " + def.Name;
    if (!fHasBlobFile) throw EParadoxError("Memo file missing for field " + def.Name);
    const unsigned char* mb = reinterpret_cast<const unsigned char*>(fBlobs.data());
    const std::size_t size = fBlobs.size();
    const std::size_t start = place & 0xFFFFFF00u;
    const unsigned index = place & 0xFFu;
    if (start == 0 || start + 12 > size) throw EParadoxError(damaged);
    std::size_t at;
    if (index == 0xFF) {
        // A block of its own: type 2, then the length at byte 3, the value from byte 9.
        if (mb[start] != 2 || Le32(mb + start + 3) != length) throw EParadoxError(damaged);
        at = start + 9;
    } else {
        // A shared block (type 3): five-byte entries from byte 12 give the value's place in 16-byte
        // steps and its length.
        const std::size_t entry = start + 12 + std::size_t(index) * 5;
        if (mb[start] != 3 || entry + 5 > size) throw EParadoxError(damaged);
        const std::uint32_t steps = mb[entry + 1];
        const std::uint32_t stored = steps == 0 ? 0 : (steps - 1) * 16 + mb[entry + 4];
        if (stored != length) throw EParadoxError(damaged);
        at = start + std::size_t(mb[entry]) * 16;
    }
    if (at + length > size || at + length < at) throw EParadoxError(damaged);
    std::string out(reinterpret_cast<const char*>(mb + at), length);
    if (def.Type == TPxFieldType::Graphic && !StartsAsPicture(out, 0) && StartsAsPicture(out, 8))
        out.erase(0, 8);
    return out;
}

bool TParadoxTable::IsNull(const AnsiString& field) const {
    const TValue v = Decode(field);
    if (v.Null || !v.Def) return true;
    if (IsBlobType(v.Def->Type)) return AsBytes(field).empty();
    return false;
}

AnsiString TParadoxTable::AsString(const AnsiString& field) const {
    const TValue v = Decode(field);
    if (v.Null) return AnsiString();
    switch (v.Def->Type) {
    case TPxFieldType::Alpha: {
        const void* end = std::memchr(v.Data, 0, v.Def->Size);
        const std::size_t n = end ? static_cast<const unsigned char*>(end) - v.Data : v.Def->Size;
        return AnsiString(reinterpret_cast<const char*>(v.Data), n);
    }
    case TPxFieldType::Memo:
    case TPxFieldType::Blob:
    case TPxFieldType::Graphic: return ReadBlob(*v.Def, v.Data);
    case TPxFieldType::Short:
    case TPxFieldType::Long:
    case TPxFieldType::AutoInc: return IntToStr(AsInteger(field));
    case TPxFieldType::Currency:
    case TPxFieldType::Number: return FloatToStr(AsFloat(field));
    case TPxFieldType::Logical: return AsBoolean(field) ? "True" : "False";
    case TPxFieldType::Date:
    case TPxFieldType::Time:
    case TPxFieldType::Timestamp: return DateTimeToStr(AsDateTime(field));
    default: return AnsiString();
    }
}

Int64 TParadoxTable::AsInteger(const AnsiString& field) const {
    const TValue v = Decode(field);
    if (v.Null) return 0;
    switch (v.Def->Type) {
    case TPxFieldType::Short:
    case TPxFieldType::Long:
    case TPxFieldType::AutoInc:
    case TPxFieldType::Date:
    case TPxFieldType::Time: return DecodeInt(v.Data, v.Def->Size > 8 ? 8 : v.Def->Size);
    case TPxFieldType::Currency:
    case TPxFieldType::Number: return static_cast<Int64>(std::llround(DecodeDouble(v.Data)));
    case TPxFieldType::Logical: return v.Data[0] == 0x81 ? 1 : 0;
    case TPxFieldType::Alpha: return StrToIntDef(AsString(field), 0);
    default: return 0;
    }
}

double TParadoxTable::AsFloat(const AnsiString& field) const {
    const TValue v = Decode(field);
    if (v.Null) return 0;
    if ((v.Def->Type == TPxFieldType::Currency || v.Def->Type == TPxFieldType::Number ||
         v.Def->Type == TPxFieldType::Timestamp) && v.Def->Size == 8)
        return DecodeDouble(v.Data);
    return static_cast<double>(AsInteger(field));
}

::Currency TParadoxTable::AsCurrency(const AnsiString& field) const {
    const double d = AsFloat(field);
    if (!std::isfinite(d)) return ::Currency();
    return ::Currency::FromDouble(d);
}

TDateTime TParadoxTable::AsDateTime(const AnsiString& field) const {
    const TValue v = Decode(field);
    if (v.Null) return 0;
    switch (v.Def->Type) {
    case TPxFieldType::Date: return static_cast<double>(DecodeInt(v.Data, 4)) - kParadoxDateDelta;
    case TPxFieldType::Time: return static_cast<double>(DecodeInt(v.Data, 4)) / 86400000.0;
    case TPxFieldType::Timestamp: return DecodeDouble(v.Data) / 86400000.0 - kParadoxDateDelta;
    default: return 0;
    }
}

bool TParadoxTable::AsBoolean(const AnsiString& field) const {
    const TValue v = Decode(field);
    if (v.Null) return false;
    if (v.Def->Type == TPxFieldType::Logical) return v.Data[0] == 0x81;
    return AsInteger(field) != 0;
}

std::string TParadoxTable::AsBytes(const AnsiString& field) const {
    const TValue v = Decode(field);
    if (v.Null) return std::string();
    if (IsBlobType(v.Def->Type)) return ReadBlob(*v.Def, v.Data);
    return std::string(reinterpret_cast<const char*>(v.Data), v.Def->Size);
}
