// The desktop program.

#include "data/dat_fields.h"
#include "shell/main_form.h"

int main() {
    // The data layer's fields and helpers take their places in the seams of the layers below it.
    InstallDatNeighbours();
    const int result = TarvelixMain();
    DatShutdown();
    return result;
}
