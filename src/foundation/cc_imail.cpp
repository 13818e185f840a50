#include "foundation/cc.h"

TImailType Cc::GetImailType(const AnsiString& account) {
    if (account.empty()) return itUnknown;
    const size_t sep = account.find('_');
    const AnsiString suffix = sep == AnsiString::npos ? AnsiString() : account.substr(sep + 1);
    if (suffix.empty()) return itFree;
    return suffix.find_first_not_of('0') == AnsiString::npos ? itSchool : itInstructor;
}
