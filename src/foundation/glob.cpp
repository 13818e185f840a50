// The installation's product constants and display choices.

#include "foundation/glob.h"

TGlobal Global;
