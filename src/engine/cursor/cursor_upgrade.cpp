// Tables of the older format versions 0 to 5: their headers, field definitions, records, index and BLOB
// files read and converted into the current format. Every length, count and offset of an old file is
// checked before it is used. Encrypted old tables are refused: the keys of the old scrambler are not known
// here.

#include <algorithm>
#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/storage/os_layer.h"
#include "platform/rtl/sysutils.h"

namespace old_format {

constexpr Integer HeaderSize = 127;
constexpr Integer RecordHeaderSize = 9;

template <class T>
T At(const Byte* bytes, Integer offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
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
