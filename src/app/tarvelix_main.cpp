// The desktop program.

#include "data/dat_fields.h"
#include "data/dm_data.h"
#include "shell/main_form.h"

int main() {
    // The data layer's fields and helpers take their places in the seams of the layers below it, and the
    // main data module in those of the shell and the diary tables.
    InstallDatNeighbours();
    InstallDataModules();
    const int result = TarvelixMain();
    DatShutdown();
    return result;
}
