// The Network and Server menus: what the main window passes to the networking subsystem and what it
// does around the calls (the resynchronisation's checks and period, the Switchboard account, the mirror
// diary's restart, the reopening of the diary after the LAN settings).

#include "face/fcmenu.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "shell/diary_seam.h"
#include "shell/dlg_msgbox.h"
#include "shell/dlg_opendb.h"
#include "shell/dlg_period.h"
#include "shell/dm_seam.h"
#include "shell/main_form.h"
#include "shell/net_seam.h"
#include "shell/people_seam.h"
#include "shell/sesn_seam.h"

bool RestartRequested = false;

namespace {

// Instructor numbers from 4000 on belong to instructors with a Switchboard account.
constexpr int kFirstSwitchboardOvu = 4000;

const char* const kMirrorOnlyPage =
    "<H1>Resynchronise Diary</H1>This instructor has a local number and no Switchboard account, so the "
    "replication data cannot be delivered to the instructor's own computer.<p>It can be delivered to the "
    "computers that form the mirror diary of this diary.</p><H2>Please select one of the following:</H2><ul>"
    "<li><a href=\"#replicate\">Replicate to the mirror diary</a></li><li><a href=\"#Abort\">Cancel</a></li>"
    "</ul>";

} // namespace

TPeriod ThisYearPeriod() {
    Word y, m, d;
    DecodeDate(Date(), y, m, d);
    return TPeriod{EncodeDate(y, 1, 1), EncodeDate(Word(y + 1), 1, 1)};
}

void TFMain::TOPMENU_NetworkClick(TObject*) {
    MainMenu1->EnabMenuItems(TOPMENU_Network, "db", DmNeighbour().IsDiaryOpen());
}

void TFMain::MServer1Click(TObject*) {
    MainMenu1->EnabMenuItems(MServer1, "db", DmNeighbour().IsDiaryOpen());
}

void TFMain::Resynchronize1Click(TObject*) {
    const int ovu = PeopleNeighbour().CurrentOvuID();
    if (ovu >= kFirstSwitchboardOvu && !SesnNeighbour().OvuConnected()) {
        Exclaim("The instructor is not connected to the remote network.\rPlease go to Instructor Profile, click "
                "Switchboard and use appropriate option");
        return;
    }
    if (ovu < kFirstSwitchboardOvu && ShowHtmlMessage(kMirrorOnlyPage, 500, 360) != "#replicate") return;
    TPeriod period = ThisYearPeriod();
    // OK keeps the period, "All records" empties it (the whole range); anything else stops.
    const int answer = SelectPeriod(period, "", "", "All records");
    if (answer != 1 && answer != 5) return;
    AnsiString message;
    if (DmNeighbour().Resynchronise(period, message) < 0)
        Exclaim(message);
    else
        NetNeighbour().ShowWanup(3, 3);
}

void TFMain::ResynchroniseLesson1Click(TObject*) {
    TDiaryNeighbour& diary = DiaryNeighbour();
    TCell* cell = diary.RSelected();
    TLesson* lesson = cell ? diary.IfDblBookGetDblLesson(cell) : nullptr;
    if (lesson && SesnNeighbour().LocateSID(tbLsn, diary.LessonSID(lesson))) SesnNeighbour().ReplicateUI();
}

void TFMain::SetIOMA1Click(TObject*) {
    TNetNeighbour& net = NetNeighbour();
    if (!EditConnection(net.Connection(), true, 0,
                        [&net](TConnectionIOMA& account) { return net.TestSwitchboardAccount(account); }))
        return;
    if (Installation.Role == irInstructor) SesnNeighbour().SetOvuConnected();
}

void TFMain::RemoteNetConfig1Click(TObject*) {
    NetNeighbour().EditRemoteNetConfig();
    SBar->Invalidate();
}

void TFMain::ConfigureMOEL1Click(TObject*) {
    if (!NetNeighbour().ConfigureMirrorDiary()) return;
    NetNeighbour().ShowWanup(0, 3);
    RestartProgram();
}

void TFMain::RestartProgram() {
    RestartRequested = true;
    fClosing = false;
    Close();
    // A close that was refused (the user chose to synchronise first, a window still busy) leaves no
    // restart waiting for some later exit.
    if (!fClosing) RestartRequested = false;
}

void TFMain::Set_LAN1Click(TObject*) {
    TDmNeighbour& dm = DmNeighbour();
    AnsiString diary, pupil;
    int ovu = 0;
    if (dm.IsDiaryOpen()) {
        diary = SesnNeighbour().GetDiaryName();
        ovu = PeopleNeighbour().CurrentOvuID();
        pupil = SesnNeighbour().CurrentPupSID();
    }
    if (!NetNeighbour().EditLanSettings()) return;
    // The LAN icon follows the new setting.
    SBar->Invalidate();
    if (!SesnNeighbour().IsLocalSession()) return;
    bool opened;
    if (!diary.empty() && DirectoryExists(MakeDbName(diary)))
        opened = dm.ConnectAndOpenDiary("", MakeDbName(diary), pupil, ovu);
    else
        opened = dm.OpenDiaryFromFolder();
    // A failed reopen leaves no diary open rather than a half-open one.
    if (!opened) dm.CloseDiary();
}
