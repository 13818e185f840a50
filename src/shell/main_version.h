#pragma once
// The version of this build, shown on the start page and in the About box.

#include "platform/rtl/types.h"

AnsiString ProgramVersion();
