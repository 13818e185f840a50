// The change stamp each diary remembers per record key, and the rule that picks one of two records of
// equal version the same way on every diary.

#include "data/netrec.h"

#include "foundation/cc.h"
#include "foundation/fn_files.h"
#include "foundation/fn_paths.h"
#include "platform/rtl/sysutils.h"

namespace Netrec {

namespace {

// Keeps one small text file per record key and decides from such stamps which of two competing
// changes stands. KeepRecordStamp writes a tab-separated line that ReadRecordStamp splits again,
// so both must agree on the field order. StampOf builds the same structure from a record, and
// IncomingWins, DeletionWins and OutlivesDeletion compare these structures without touching the
// disk.
AnsiString StampFile(const AnsiString& dbFolder, const AnsiString& key) {
    return NetPath(dbFolder) + "Versions/" + SafeNamePart(key, 80) + ".ver";
}

// "YYYY-MM-DD HH.NN.SS(counter)": the time part compares as text, the counter as a number.
int CompareStamps(const AnsiString& a, const AnsiString& b) {
    // For "10.00.00(9)" and "10.00.00(10)" the time parts tie, then 9 < 10 makes the second later;
    // compared as text, "9" would sort after "10". A stamp without "(" counts as counter 0.
    const std::size_t pa = a.find('('), pb = b.find('(');
    const AnsiString ta = a.substr(0, pa), tb = b.substr(0, pb);
    if (ta != tb) return ta < tb ? -1 : 1;
    auto counter = [](const AnsiString& s, std::size_t at) {
        if (at == AnsiString::npos) return 0;
        const std::size_t close = s.find(')', at);
        return StrToIntDef(s.substr(at + 1, close == AnsiString::npos ? AnsiString::npos : close - at - 1), 0);
    };
    const int ca = counter(a, pa), cb = counter(b, pb);
    return ca == cb ? 0 : (ca < cb ? -1 : 1);
}

} // namespace

bool KeepRecordStamp(const AnsiString& dbFolder, const AnsiString& key, const TRecordStamp& stamp) {
    // Having nothing to store counts as success, so false means only that the save failed.
    if (dbFolder.empty() || key.empty() || stamp.Stamp.empty()) return true;
    const AnsiString file = StampFile(dbFolder, key);
    AnsiString text = stamp.Stamp + "\t" + IntToStr(stamp.Installation) + "\t" + LowerCase(stamp.Account);
    if (stamp.Version > 0) text += "\t" + IntToStr(stamp.Version);
    // A stamp names a change record: under a hold it reaches the disk after the files written before it
    // (the change record among them), never without them.
    if (!SaveToFileExAfterHeld(file, text)) return false;
    if (OnStored) OnStored(file, text);
    return true;
}

bool ReadRecordStamp(const AnsiString& dbFolder, const AnsiString& key, TRecordStamp& stamp) {
    // Cleared before any check, so a failed read never leaves the caller's earlier values behind.
    stamp = TRecordStamp();
    AnsiString text;
    if (dbFolder.empty() || key.empty() || !LoadFromFileExIfExists(StampFile(dbFolder, key), text)) return false;
    const std::size_t first = text.find('\t');
    if (first == AnsiString::npos) return false;
    const std::size_t second = text.find('\t', first + 1);
    stamp.Stamp = text.substr(0, first);
    stamp.Installation = StrToIntDef(text.substr(first + 1, second == AnsiString::npos ? AnsiString::npos
                                                                                        : second - first - 1),
                                     0);
    if (second != AnsiString::npos) {
        const std::size_t third = text.find('\t', second + 1);
        stamp.Account = Trim(text.substr(second + 1, third == AnsiString::npos ? AnsiString::npos : third - second - 1));
        if (third != AnsiString::npos) stamp.Version = StrToIntDef(Trim(text.substr(third + 1)), 0);
    }
    return !stamp.Stamp.empty();
}

AnsiString StampAccount(const AnsiString& address) {
    return LowerCase(Trim(address.substr(0, address.find('@'))));
}

TRecordStamp StampOf(const TNetRecord& record) {
    TRecordStamp stamp;
    stamp.Stamp = record.TimeID;
    stamp.Installation = StrToIntDef(record.InstallationID, 0);
    stamp.Account = StampAccount(record.ReturnAddress);
    // Deleting at version 4 gives 5: in OutlivesDeletion a row at 4 falls, one at 6 survives, and
    // one at 5 is settled by the stamps.
    if (record.NetType == ntDelete) stamp.Version = record.Version + 1;
    return stamp;
}

// Ties fall through from stamp to school account, installation and account name, so the result
// does not depend on which record arrived first. The last test is strict: a record equal in all of
// these does not replace the held one.
bool IncomingWins(const TRecordStamp& incoming, const TRecordStamp* held) {
    if (!held || held->Stamp.empty()) return true;
    if (const int order = CompareStamps(incoming.Stamp, held->Stamp); order != 0) return order > 0;
    const bool schoolIn = Cc::GetImailType(incoming.Account) == itSchool;
    const bool schoolHeld = Cc::GetImailType(held->Account) == itSchool;
    if (schoolIn != schoolHeld) return schoolIn;
    if (incoming.Installation != held->Installation) return incoming.Installation > held->Installation;
    return LowerCase(incoming.Account) > LowerCase(held->Account);
}

bool OutlivesDeletion(int version, const TRecordStamp* change, const TRecordStamp& deletion) {
    if (deletion.Version > 0 && version != deletion.Version) return version > deletion.Version;
    // Without a known change stamp the deletion stands; on a complete tie the change survives.
    return change && !IncomingWins(deletion, change);
}

bool DeletionWins(const TRecordStamp& incoming, const TRecordStamp* held) {
    // Versions decide only when both sides carry one; otherwise the stamps do.
    if (held && incoming.Version > 0 && held->Version > 0 && incoming.Version != held->Version)
        return incoming.Version > held->Version;
    return IncomingWins(incoming, held);
}

} // namespace Netrec
