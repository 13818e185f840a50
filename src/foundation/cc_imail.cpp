/*
 * Sorts Switchboard account names and builds mail addresses from them. The first "_" divides an
 * account into school part and suffix. Calc_SchoolImail lower-cases the name and takes the office
 * account from Calc_SCH_account, and both address builders end with the domain from
 * SwitchboardDomain. That domain is read from the global Installation on each call, so
 * SwitchboardHost has to be set before addresses are built.
 */
#include "foundation/cc.h"

TImailType Cc::GetImailType(const AnsiString& account) {
    if (account.empty()) return itUnknown;
    const size_t sep = account.find('_');
    const AnsiString suffix = sep == AnsiString::npos ? AnsiString() : account.substr(sep + 1);
    if (suffix.empty()) return itFree;
    return suffix.find_first_not_of('0') == AnsiString::npos ? itSchool : itInstructor;
}

#include "foundation/fn_install.h"
#include "platform/rtl/sysutils.h"

namespace {

// The text before the first "_" and the length of the text after it.
void SplitAccount(const AnsiString& account, AnsiString& school, std::size_t& suffixLength) {
    const std::size_t sep = account.find('_');
    school = sep == AnsiString::npos ? account : account.substr(0, sep);
    suffixLength = sep == AnsiString::npos ? 0 : account.size() - sep - 1;
}

} // namespace

AnsiString Cc::SwitchboardDomain() {
    const AnsiString& host = Installation.SwitchboardHost;
    const std::size_t www = host.find("www.");
    return www == AnsiString::npos ? AnsiString() : host.substr(www + 4);
}

AnsiString Cc::Calc_Imail(const AnsiString& account) {
    return LowerCase(account) + "@switch+" + SwitchboardDomain();
}

AnsiString Cc::Calc_SCH_account(const AnsiString& account) {
    AnsiString school;
    std::size_t n = 0;
    SplitAccount(account, school, n);
    // Ab_012 gives Ab_000, and Ab without a suffix gives Ab_ with no zeros.
    return school + "_" + AnsiString(n, '0');
}

AnsiString Cc::Calc_SchoolImail(const AnsiString& account) {
    return Calc_SCH_account(LowerCase(account)) + "@switch+" + SwitchboardDomain();
}

bool Cc::IsValidImail(const AnsiString& account, const AnsiString& address) {
    const std::size_t sep = address.find('_');
    const std::size_t at = sep == AnsiString::npos ? AnsiString::npos : address.find('@', sep + 1);
    // Without an "@" the suffix runs to the end of the address.
    const std::size_t suffixEnd = at == AnsiString::npos ? address.size() : at;
    if (sep == AnsiString::npos || suffixEnd == sep + 1) return true;
    return address.substr(0, address.find('@')) == LowerCase(account);
}
