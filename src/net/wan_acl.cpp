// Routing of sent updates and admission of received ones.

#include "net/wan_acl.h"

#include "data/dat.h"
#include "data/dat_fields.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "foundation/cc.h"
#include "foundation/filethumb.h"
#include "foundation/fn_files.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "net/dm_wan.h"
#include "net/net_message.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "shell/dlg_status.h"

// A school installation is settled by its role alone; elsewhere the type of the Switchboard
// account tells a school's instructor from an independent one.
TWanRole WanRole() {
    if (Installation.Role == irSchool) return wrSchool;
    return Cc::GetImailType(Installation.UserAccount) == itInstructor ? wrSchoolInstructor : wrIndependent;
}

TBaseAccessList::TBaseAccessList(int waiting) {
    if (waiting > 0) WnStat_Add(Format("Waiting: %d", {waiting}), true);
}

TBaseAccessList::~TBaseAccessList() {
    CloseInstructors();
}

bool TBaseAccessList::OpenInstructors() {
    // The clone stays open between updates, so later calls return at once.
    if (fInstructors) return true;
    fInstructors = TbOvu ? Dat::CloneTable(TbOvu->DataSet()) : nullptr;
    try {
        if (fInstructors) fInstructors->Open();
    } catch (const std::exception& e) {
        LastJixError = e.what();
    }
    // A missing source table, an exception and a quiet failure to open all end here. The unusable
    // clone is dropped so that the next call tries again.
    if (!fInstructors || !fInstructors->Active()) {
        CloseInstructors();
        if (WAN) WAN->LogError("ACL-200", LastJixError);
        return false;
    }
    // FindInstructor passes a bare number, so the index chosen here decides what that number is
    // matched with.
    Dat::SetIndexName(fInstructors, "IndexSID");
    return true;
}

void TBaseAccessList::CloseInstructors() {
    delete fInstructors;
    // OpenInstructors takes a non-null pointer for an open table, and the destructor calls this
    // method again, so the pointer must not outlive the table.
    fInstructors = nullptr;
}

bool TBaseAccessList::FindInstructor(int ovuID) {
    return Dat::FindKey(fInstructors, {Variant(ovuID)});
}

// The message is kept by reference and must outlive this list.
TSendAccessList::TSendAccessList(int waiting, const AnsiString& ownAccount, TEmailBody& message)
    : TBaseAccessList(waiting), fOwnAccount(ownAccount), fMessage(message) {}

// Reads one Outbox file, checks its header, finds the owner instructor and names the accounts by
// role. The result true with both accounts empty is possible, for example for an inactive
// instructor, so the caller has to look at the accounts and at Withheld too.
bool TSendAccessList::RouteUpdate(const AnsiString& path) {
    // Everything the caller reads is reset first, so an early return leaves nothing of the
    // previous update behind.
    Record.Clear();
    Pictures.Clear();
    FirstAccount.clear();
    SecondAccount.clear();
    Withheld = false;
    if (!LoadFromFileExIfExists(path, Text)) {
        WAN->LogError("ACL-300", LastJixError + "\nfile: " + path);
        return false;
    }
    if (!Record.ReadNetHeader(Text)) {
        WAN->LogError("ACL-301", Record.GetNetErrorStr());
        return false;
    }
    const char letter = Record.TableLetter;
    // Decided before the instructors are opened: a withheld update needs no owner to be found.
    if ((letter == 'F' || letter == 'E') && GetINOP(BlockFranchiseExpences)) {
        Withheld = true;
        WAN->LogWarning("ACL-350", Format("%s data is not transferred (Remote Network Configuration)",
                                          {AnsiString(letter == 'F' ? "Franchise" : "Expenses")}));
        return true;
    }
    if (!OpenInstructors()) return false;
    const int owner = Record.OwnerNo;
    if (!FindInstructor(owner)) {
        // An update of an instructor no longer in the diary has nowhere to go: it is removed.
        WAN->DeleteUpdateFile(path);
        WAN->LogError("ACL-310", Format("Cannot locate instructor No. %d. Update is removed", {owner}));
        return false;
    }
    const AnsiString instructorAccount = TbOvu->GetInstructorAccount(owner);
    // Numbers 1 to 2000 pass without an account of their own. Owner 4005 with no account stops
    // here with ACL-311, while owner 150 goes on to the test for being active.
    if ((owner < 1 || owner > 2000) && instructorAccount.empty()) {
        WAN->LogWarning("ACL-311", Format("Instructor No. %d has no Switchboard account", {owner}));
    } else if (!fInstructors->FieldByName("OvuActive")->AsBoolean()) {
        WAN->LogWarning("ACL-312", Format("Skipped non-active instructor No. %d", {owner}));
    } else {
        switch (WanRole()) {
        case wrIndependent:
            SecondAccount = fOwnAccount;
            break;
        case wrSchool:
            // The school's own account is named in every case; the instructor's is added when the
            // instructor is connected, has a number from 4000 up and the table is neither E nor F.
            // A P update of connected owner 4005 gets both accounts, one of owner 1500 the first
            // alone.
            FirstAccount = fOwnAccount;
            if (!fInstructors->FieldByName("Con")->AsBoolean())
                WAN->LogWarning("ACL-340", Format("Disconnected instructor No. %d", {owner}));
            else if (owner < 4000)
                WAN->LogWarning("ACL-341", Format("Instructor No. %d has no diary of its own to send to", {owner}));
            else if (letter == 'E')
                WAN->LogWarning("ACL-342", Format("Expenses data cannot be sent to instructor No. %d", {owner}));
            else if (letter == 'F')
                WAN->LogWarning("ACL-343", Format("Franchise data cannot be sent to instructor No. %d", {owner}));
            else
                SecondAccount = instructorAccount;
            break;
        case wrSchoolInstructor:
            if (letter == 'E')
                WAN->LogWarning("ACL-332", "Expenses data cannot be sent to driving school");
            else if (letter == 'F')
                WAN->LogWarning("ACL-333", "Franchise data cannot be sent to driving school");
            else
                FirstAccount = Cc::Calc_SchoolImail(Installation.UserAccount);
            // Expenses and franchise data still go to the instructor's own account; just the
            // school's is left out.
            SecondAccount = fOwnAccount;
            break;
        }
    }
    if (letter == 'T') {
        // The cast gives null when the field is absent or is no image field, and AttachImage
        // ignores null.
        AttachImage(dynamic_cast<TImageField*>(fInstructors->FindField("Img")));
        AttachImage(dynamic_cast<TImageField*>(fInstructors->FindField("ImgCar")));
    } else if (letter == 'P' && TbPup) {
        // Only the header was read above: the pupil's key is in the row's values.
        TNetRecord whole;
        if (whole.ReadNetString(Text) && TbPup->LocateSID(whole.SID))
            AttachImage(dynamic_cast<TImageField*>(TbPup->DataSet()->FindField("Img")));
    }
    fMessage.wBmpFnames(Pictures);
    return true;
}

// Adds the field's picture when the settings allow pictures, its size can be read, its archive
// attribute is set and it is a .jpg of at most 500 by 500. A 640 by 480 .jpg is refused with
// ACL-370 because of its width.
void TSendAccessList::AttachImage(TImageField* field) {
    if (!field || !GetINOP(TransferPic)) return;
    const AnsiString file = field->GetFileName();
    Word width = 0, height = 0;
    if (file.empty() || !GetImageSize(file, width, height)) return;
    const Integer attr = FileGetAttr(file);
    // A file whose attributes cannot be read, or without the archive attribute, is passed over
    // without a warning.
    if (attr < 0 || !(attr & faArchive)) return;
    if (width <= 500 && height <= 500 && SameText(ExtractFileExt(file), ".jpg"))
        Pictures.Add(file);
    else
        WAN->LogWarning("ACL-370", "The image is too large or of an incorrect format - unable to transmit");
}

TRecvAccessList::TRecvAccessList(int waiting, const AnsiString& ownAccount, const AnsiString& diaryFolder)
    : TBaseAccessList(waiting), InboxFolder(NetPath_Inbox(diaryFolder)), fOwnAccount(ownAccount) {}

// Checks one received text and works out its Inbox path; nothing is written here. Path stays empty
// on refusal.
bool TRecvAccessList::AcceptIncoming(const AnsiString& text) {
    Record.Clear();
    Path.clear();
    Text = TrimBtmCR(text);
    const bool read = Record.ReadNetString(Text);
    // The footer is tested before the read result, so a text without one is reported as ACL-400
    // whatever else failed to read.
    if (!Record.HasFooter) {
        WAN->LogError("ACL-400", "Invalid diary update");
        return false;
    }
    if (!read) {
        WAN->LogError("ACL-401", Record.GetNetErrorStr());
        return false;
    }
    if (Record.Kind <= 3) {
        WAN->LogError("ACL-402", "Invalid diary update");
        return false;
    }
    // Case and surrounding blanks are ignored when the sender is compared with the own account.
    if (SameText(Trim(Record.ReturnAddress), Trim(fOwnAccount))) {
        WAN->LogError("ACL-403", "Bounced update data. This means that another computer uses the same account");
        return false;
    }
    Path = IncludeTrailingPathDelimiter(InboxFolder) + Record.FmtIncomingNetFname(Record.ReturnAddress);
    return true;
}
