#include "shell/main_version.h"

#ifndef TARVELIX_VERSION
#define TARVELIX_VERSION "4.0"
#endif

AnsiString ProgramVersion() {
    return TARVELIX_VERSION;
}
