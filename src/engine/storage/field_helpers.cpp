#include "engine/storage/field_helpers.h"

#include <cstdlib>

#include "engine/storage/engine_conversions.h"
#include "engine/storage/engine_numeric.h"
#include "platform/rtl/sysutils.h"

namespace {

enum : Byte {
    ftString = 1,
    ftDate = 2,
    ftBlob = 3,
    ftBoolean = 4,
    ftSmallInt = 5,
    ftInteger = 6,
    ftFloat = 7,
    ftBCD = 8,
    ftBytes = 9,
    ftTime = 10,
    ftTimeStamp = 11,
    ftWord = 12,
    ftVarBytes = 15,
    ftLargeInt = 18,
};
constexpr Byte kWideSubType = 32;
constexpr Byte kGuidSubType = 50;

} // namespace

Integer PhysicalFieldSize(Byte dataType, Byte subType, Integer declaredSize) {
    switch (dataType) {
    case ftString:
        return subType == kWideSubType ? 2 * declaredSize + 1 : declaredSize + 1;
    case ftDate:
    case ftInteger:
    case ftTime:
        return 4;
    case ftBlob:
    case ftFloat:
    case ftTimeStamp:
    case ftLargeInt:
        return 8;
    case ftBoolean:
    case ftSmallInt:
    case ftWord:
        return 2;
    case ftBCD:
        return 34;
    default:
        return declaredSize;
    }
}

Integer GetDefaultDataSize(Byte dataType, Byte subType) {
    switch (dataType) {
    case ftString:
        return subType == kWideSubType ? 256 : subType == kGuidSubType ? 39 : 513;
    case ftBlob:
    case ftBytes:
    case ftVarBytes:
        return 513;
    case ftDate:
    case ftInteger:
    case ftTime:
        return 4;
    case ftBoolean:
    case ftSmallInt:
    case ftWord:
        return 2;
    case ftFloat:
    case ftTimeStamp:
    case ftLargeInt:
        return 8;
    case ftBCD:
        return 34;
    default:
        return 0;
    }
}

bool VerifyBasicExpression(const AnsiString& text, Byte dataType) {
    if (text.empty()) return true;
    auto is = [&](const char* keyword) { return SameText(text, keyword); };
    switch (dataType) {
    case ftString:
    case ftBytes:
    case ftVarBytes:
        return true;
    case ftBlob:
        return false;
    case ftDate:
        return is("CURRENT_DATE") || IsADate(text);
    case ftTime:
        return is("CURRENT_TIME") || IsATime(text);
    case ftTimeStamp:
        return is("CURRENT_TIMESTAMP") || is("CURRENT_DATE") || is("CURRENT_TIME") || IsADate(text) ||
               IsADateTime(text) || IsATime(text);
    case ftBoolean:
        return IsABoolean(text);
    case ftSmallInt:
        return IsASmallInt(text);
    case ftInteger:
        return IsAnInteger(text);
    case ftFloat:
        return IsAFloat(text);
    case ftBCD:
        return IsABCD(text);
    case ftWord:
        return IsAWord(text);
    case ftLargeInt:
        return IsALargeInt(text);
    default:
        return true;
    }
}

void DeAllocMem(void*& block) {
    void* freeing = block;
    block = nullptr;
    std::free(freeing);
}
