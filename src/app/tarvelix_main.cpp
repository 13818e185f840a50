// The desktop program.

#include "data/dat_fields.h"
#include "data/dm_common.h"
#include "shell/main_form.h"

int main() {
    // The data layer's fields and helpers take their places in the seams of the layers below it.
    InstallDatNeighbours();
    // Bookings and profiles ask the common tables for rates, discounts and postcodes.
    static TCommonDataDm commonTables;
    InstallDataDmNeighbour(&commonTables);
    const int result = TarvelixMain();
    DatShutdown();
    return result;
}
