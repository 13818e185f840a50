/*
 * Reads the version from the version information of the running program's file.
 */
#include "shell/main_version.h"

#include "foundation/cc.h"

AnsiString ProgramVersion() {
    return TAppVerInfo(RunningProgramFile()).FileVersion;
}
