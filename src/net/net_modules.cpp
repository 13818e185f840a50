/*
 * Connects the data layer and the shell to the networking modules through two adapter objects.
 * Calls arrive at the adapters and are passed on to the global LAN and WAN objects or to free
 * functions that open windows or handle accounts. LAN and WAN exist only between CreateModules and
 * FreeModules, so the forwarding methods test the pointer at the moment of the call; without the
 * module a call does nothing, gives a fixed answer or falls back to the base class.
 * InstallNetModules puts both adapters in place.
 */
#include "net/net_modules.h"

#include "data/dm_diary.h"
#include "data/dm_tables.h"
#include "data/net_seam.h"
#include "engine/access/vantor_table.h"
#include "net/connectlan.h"
#include "net/connectmoel.h"
#include "net/diary_changes.h"
#include "net/dm_lan.h"
#include "net/dm_wan.h"
#include "net/localnet.h"
#include "net/invitation.h"
#include "net/net_pochta.h"
#include "net/remotenetconfig.h"
#include "net/wanup.h"
#include "foundation/fn_install.h"
#include "platform/rtl/sysutils.h"
#include "net/ned.h"
#include "net/openserver.h"
#include "shell/net_seam.h"

namespace {

// The data layer's view: notices go to the LAN module, locks and the maintenance gate to the lock module.
// Audit and change records keep the data layer's own forms.
class TNetModules : public TNedAnswers<TDataNetNeighbour> {
public:
    // The new objects are not kept here; the data module is passed as their owner, and the other
    // methods reach them through the globals WAN and LAN.
    void CreateModules(TComponent* dataModule) override {
        new TWAN(dataModule);
        new TLAN(dataModule);
    }
    void FreeModules() override {
        // Freed in the reverse order of their making, LAN before WAN.
        delete LAN;
        delete WAN;
    }

    // Notices have no result, so without the LAN module they are simply dropped.
    void NotifyLessonsChanged(char tableLetter, TDateTime date) override {
        if (LAN) LAN->NotifyLessonsChanged(tableLetter, date);
    }
    void NotifyTableChanged(char tableLetter, const AnsiString& text) override {
        if (LAN) LAN->NotifyTableChanged(tableLetter, text);
    }
    void NotifyDiaryClosed() override {
        if (LAN) LAN->NotifyDiaryClosed();
    }
    void NotifyRatesChanged() override {
        if (LAN) LAN->NotifyRatesChanged();
    }
    void NotifySubjectsChanged() override {
        if (LAN) LAN->NotifySubjectsChanged();
    }
    void NotifyTestCentresChanged() override {
        if (LAN) LAN->NotifyTestCentresChanged();
    }

    // Without the lock module the base class decides, and the same holds for the other lock and
    // unlock calls below. Only the queries about a lock have fixed answers: not locked, and an
    // empty holder.
    bool LockRecord(const AnsiString& key, TTableBase* table, bool show) override {
        return WAN ? WAN->LockRecord(key, table, show) : TDataNetNeighbour::LockRecord(key, table, show);
    }
    bool LockRecordGroup(TStrings& keys, TTableBase* table) override {
        return WAN ? WAN->LockRecordGroup(keys, table) : TDataNetNeighbour::LockRecordGroup(keys, table);
    }
    bool LockLessonGroup(TStrings& keys, TTableBase* groups) override {
        return WAN ? WAN->LockLessonGroup(keys, groups) : TDataNetNeighbour::LockLessonGroup(keys, groups);
    }
    bool UnlockRecord(const AnsiString& key) override {
        return WAN ? WAN->UnlockRecord(key) : TDataNetNeighbour::UnlockRecord(key);
    }
    bool UnlockRecordList(TStrings& keys) override {
        return WAN ? WAN->UnlockRecordList(keys) : TDataNetNeighbour::UnlockRecordList(keys);
    }
    bool IsRecordLocked(const AnsiString& key) override { return WAN && WAN->IsRecordLocked(key); }
    AnsiString RecordHolder(const AnsiString& key) override { return WAN ? WAN->RecordHolder(key) : AnsiString(); }
    void HoldForEdit(const AnsiString& key) override {
        if (WAN) WAN->HoldForEdit(key);
    }
    void ReleaseEdit(const AnsiString& key) override {
        if (WAN) WAN->ReleaseEdit(key);
    }
    bool BeginExclusive(TExclusiveKind kind, const AnsiString& tableName) override {
        return WAN ? WAN->BeginExclusive(kind, tableName) : TDataNetNeighbour::BeginExclusive(kind, tableName);
    }
    // The lock module and the data layer exchange the kind as a plain number, hence the cast here
    // and the Byte in SetBusy; the numeric values of TExclusiveKind must therefore suit both
    // sides.
    TExclusiveKind ExclusiveKind() override {
        return WAN ? TExclusiveKind(WAN->ExclusiveKind()) : TDataNetNeighbour::ExclusiveKind();
    }
    void SetBusy(TExclusiveKind kind) override {
        if (WAN)
            WAN->SetBusy(Byte(kind));
        else
            TDataNetNeighbour::SetBusy(kind);
    }
    void EndExclusive() override {
        if (WAN)
            WAN->EndExclusive();
        else
            TDataNetNeighbour::EndExclusive();
    }
    // False without the lock module, unlike OpenLockTable, which then answers true: with no module
    // there is no lock table to open, and that must not count as a failure.
    bool OpenSyncTables() override { return WAN && WAN->OpenSyncTables(); }
    void CloseSyncTables() override {
        if (WAN) WAN->CloseSyncTables();
    }
    int RenumberIds(int oldNumber, int newNumber, const AnsiString& newKey) override {
        if (!WAN) return TDataNetNeighbour::RenumberIds(oldNumber, newNumber, newKey);
        // Lends the data layer's OnAfterRenumber to the lock module for this one call. With no
        // handler set the answer is true, and a table that is not a BTbOvu reaches the handler as
        // null.
        WAN->OnRenumberInstructor = [this](TTableBase* instructors, int previous) {
            return !OnAfterRenumber || OnAfterRenumber(dynamic_cast<BTbOvu*>(instructors), previous);
        };
        // A local copy, because newKey is const; whatever the call does to the key stays here and
        // does not reach the caller.
        AnsiString key = newKey;
        const int result = WAN->RenumberIds(oldNumber, newNumber, key);
        // Taken off again so that the hook, which holds this object, serves no later renumbering.
        WAN->OnRenumberInstructor = nullptr;
        return result;
    }
    bool OpenLockTable() override { return !WAN || WAN->OpenLockTable(); }
    void CloseLockTable() override {
        if (WAN) WAN->CloseLockTable();
    }

    void SendUpdateFile(const AnsiString& path) override {
        if (WAN) WAN->SendUpdateFile(path);
    }
    // The default rates window's "Update Diary Exchange" publishes through the Switchboard client.
    bool UploadDefaultRates() override {
        if (!WAN) return TDataNetNeighbour::UploadDefaultRates();
        return WAN->PublishDefaultRates();
    }
    // The lock module takes the number as text, so 12 goes on as "12"; without the module nothing
    // waits and the answer is 0.
    int CheckImailWaits(int ovuID, char lockKind) override {
        return WAN ? WAN->CheckImailWaits(IntToStr(ovuID), lockKind) : 0;
    }
    int SWB_GetDummy(int number, const AnsiString& account) override {
        if (!WAN) return TDataNetNeighbour::SWB_GetDummy(number, account);
        // POCHTA2 is given POCHTA's connection before each request, so that the request runs on
        // the settings POCHTA has at that moment.
        WAN->POCHTA2->WConnection(WAN->POCHTA->Connection());
        return WAN->POCHTA2->SWB_GetDummy(number, account);
    }
    // An installation that names no Switchboard keeps the one-computer number; one that does asks it.
    int RequestDatabaseNumber(AnsiString& reply) override {
        if (!WAN || Installation.SwitchboardHost.empty()) return TDataNetNeighbour::RequestDatabaseNumber(reply);
        WAN->POCHTA2->WConnection(WAN->POCHTA->Connection());
        const int number = WAN->POCHTA2->SWB_GetLicID(Installation.UserAccount);
        // Read straight after the request, since the text belongs to the last reply; it is handed
        // out whatever the number is.
        reply = WAN->POCHTA2->ReplyText();
        return number;
    }
};

// The shell's view: the log-on notices, the LAN queue, the messages window, the LAN settings and the
// received changes.
class TShellNet : public TLogonAnswers<TNetNeighbour> {
public:
    void NotifyLogOff() override {
        if (LAN) LAN->NotifyLogOff();
    }
    void NotifyLogOn() override {
        if (LAN) LAN->NotifyLogOn();
    }
    // The data layer's adapter has the same notice, and both end in the same LAN method.
    void NotifyDiaryClosed() override {
        if (LAN) LAN->NotifyDiaryClosed();
    }
    void DrainLanQueue() override {
        if (LAN) LAN->DrainLanQueue();
    }
    // The leading "::" is needed here and in the methods of the same kind below: without it the
    // name would find this member first and the call would run into itself.
    void ShowLocalNet(const AnsiString& message) override { ::ShowLocalNet(message); }
    bool EditLanSettings() override { return ::EditLanSettings(); }
    void ShowWanup(int page, int action) override { ::ShowWanup(page, action); }
    void EditRemoteNetConfig() override { ::EditRemoteNetConfig(); }
    bool ConfigureMirrorDiary() override { return ::ConfigureMirrorDiary(); }
    void ShowDiaryChanges(const AnsiString& logName) override { ::ShowDiaryChangesWindow(logName); }

    bool IsWanActive() override { return WAN && WAN->IsWanActive(); }
    // Any mode other than 0 counts as true; 7 is the answer when there is no WAN module.
    int CheckForUpgrade(int mode) override { return WAN ? WAN->CheckForUpgrade(mode != 0) : 7; }
    void ReceiveUpdates() override {
        if (WAN) WAN->ReceiveUpdates();
    }
    bool HasUnsentUpdates() override { return WAN && WAN->HasUnsentUpdates(); }
    // The shell's form without arguments always asks with the number "0" and the kind '$', while
    // the data layer's form passes its own.
    int CheckImailWaits() override { return WAN ? WAN->CheckImailWaits("0", '$') : 0; }
    // Hands out a reference to POCHTA's own connection, not a copy, so it must not be kept beyond
    // the life of the WAN module.
    TConnectionIOMA& Connection() override { return WAN ? WAN->POCHTA->Connection() : TNetNeighbour::Connection(); }
    bool TestSwitchboardAccount(TConnectionIOMA& account) override { return WAN && WAN->OnTestAccount(account); }
    bool SendInvitation(int ovuID, const AnsiString& fullName, const AnsiString& mail,
                        const AnsiString& newPassword) override {
        return ::SendInvitation(ovuID, fullName, mail, newPassword);
    }
    bool ReceiveInvitation(int ownNumber) override { return ::ReceiveInvitation(ownNumber); }
    bool ResetSwitchboardAccount(const AnsiString& account, const AnsiString& password, const AnsiString& newPassword,
                                 const AnsiString& firstName, const AnsiString& lastName) override {
        return ::ResetSwitchboardAccount(account, password, newPassword, firstName, lastName);
    }
    // Only switches the mode on; nothing in this adapter switches it off again.
    void SetInviteMode() override {
        if (WAN && WAN->POCHTA) WAN->POCHTA->FInviteMode = true;
    }
};

} // namespace

void InstallNetModules() {
    // Static, because only their addresses are handed over and the objects must outlive this call.
    // A second call would install the same two objects again.
    static TNetModules data;
    static TShellNet shell;
    InstallDataNetNeighbour(&data);
    InstallNetNeighbour(&shell);
}
