#include "app/program_modules.h"

#include "admin/admin_module.h"
#include "diary/diary_neighbour.h"
#include "mail/exporthtml.h"
#include "mail/mail_module.h"
#include "money/invoice.h"
#include "money/reports.h"
#include "net/net_modules.h"
#include "people/people_module.h"

void InstallProgramModules() {
    // The networking modules (the LAN notices and the record locks, made with the main data module) in
    // the seams of the data layer and the shell.
    InstallNetModules();
    // The week grid and its day header on the main window.
    InstallDiary();
    // The HTML template engine in the shell's export seam and the grids' HTML export.
    InstallExportHtml();
    // The e-mail composer and the mail folders in the shell's mail seam.
    InstallMail();
    // The invoices window in the shell's money seam.
    InstallMoney();
    // The finance report windows in the shell's reports seam.
    InstallReports();
    // The pickers, the profiles, the new-person dialogs and the information cards.
    InstallPeople();
    // The backup, audit and record extraction windows in the shell's admin seam.
    InstallAdmin();
}
