// The diary the walks over every window open their windows on: an instructor, a pupil with an address,
// two lessons this week (the first one selected) and a cash invoice.
#pragma once

#include "app/program_modules.h"
#include "data/dm_tabfun.h"
#include "diary/diary.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/testing.h"
#include "shell/dlg_msgbox.h"
#include "shell/dlg_opendb.h"
#include "shell/main_form.h"

namespace walk_diary {

inline TDateTime Day(int day) {
    return EncodeDate(2025, 3, Word(day));
}

// The start of a walk's program run: the clock at 09:00 on 14 March 2025, the program's modules, and the
// first start's new diary named "My Diary", every other question of the start answered with its first
// button and any other window cancelled.
inline void StartWalkProgram() {
    const TDateTime now = EncodeDateTime(2025, 3, 14, 9, 0, 0, 0);
    SetClock([now] { return now; });
    InstallProgramModules();
    AnswerEveryModal([](TCustomForm* form) {
        if (auto* dialog = dynamic_cast<TFOpenDbNew*>(form)) {
            dialog->eLocator->SetText("My Diary");
            if (dialog->CheckName()) dialog->SetModalResult(mrOk);
            return;
        }
        form->SetModalResult(dynamic_cast<TFMsg*>(form) ? mrOk : mrCancel);
    });
}

inline void PrepareDiary() {
    TbOvu->Edit(true);
    TbOvu->Name1->SetAsString("Bob");
    TbOvu->Name2->SetAsString("Baker");
    TbOvu->Post(true);
    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    TbPup->LocateSID(amy);
    TbPup->Edit(true);
    TbPup->Addr->SetAsString("12 Mill Lane");
    TbPup->Post(true);
    TbPup->SelectPupil(amy);
    for (int day : {12, 13}) {
        TBooking b;
        b.OvuID = TbOvu->OvuID->AsInteger();
        b.PupSID = amy;
        b.LsnDate = Day(day);
        b.LsnTime = 600;
        b.Dura = 60;
        TbLsn->BookLesson(b);
    }
    TbInv->CreateCashInvoice(amy, 60, Day(12), Currency(30), Currency(30), false);
    if (auto* grid = dynamic_cast<TDiary*>(FMain->Diary)) {
        grid->ResetDate(Day(12));
        grid->SetVertScrollPos(0);
        grid->LoadWeekData();
        grid->MoveSelected((600 - grid->CurStart()) / grid->TimeInterval(), 0);
    }
    ProcessPendingEvents();
}

} // namespace walk_diary
