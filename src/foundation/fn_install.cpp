// The installation settings with their defaults until the shell loads them.

#include "foundation/fn_install.h"

TInstallSettings Installation;
