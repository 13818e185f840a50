// The desktop program.

#include "data/dat_fields.h"
#include "data/dm_data.h"
#include "diary/diary_neighbour.h"
#include "mail/exporthtml.h"
#include "money/invoice.h"
#include "net/net_modules.h"
#include "people/people_module.h"
#include "shell/main_form.h"

int main() {
    // The data layer's fields and helpers take their places in the seams of the layers below it, the main
    // data module in those of the shell and the diary tables, the networking modules (the LAN notices and
    // the record locks, made with the main data module) in those of the data layer and the shell, and the
    // diary grid and the pupils and instructors windows in the shell's.
    InstallDatNeighbours();
    InstallDataModules();
    InstallNetModules();
    // The week grid and its day header on the main window.
    InstallDiary();
    // The HTML template engine in the shell's export seam and the grids' HTML export.
    InstallExportHtml();
    // The invoices window in the shell's money seam.
    InstallMoney();
    // The pickers, the profiles, the new-person dialogs and the information cards.
    InstallPeople();
    const int result = TarvelixMain();
    DatShutdown();
    return result;
}
