// The desktop program.

#include "app/program_modules.h"
#include "data/dat_fields.h"
#include "data/dm_data.h"
#include "shell/main_form.h"

int main() {
    // The data layer's fields and helpers take their places in the seams of the layers below it, the main
    // data module in those of the shell and the diary tables, then the modules above the data layer.
    InstallDatNeighbours();
    InstallDataModules();
    InstallProgramModules();
    const int result = TarvelixMain();
    DatShutdown();
    return result;
}
