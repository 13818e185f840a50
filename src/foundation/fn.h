#pragma once
// The utilities unit as one include: text, message boxes and error texts, numbers and money, dates,
// folders and path builders, start-up settings, shared files and string lists.

#include "foundation/fn_dates.h"
#include "foundation/fn_files.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_money.h"
#include "foundation/fn_numbers.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_random.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_strlists.h"
#include "foundation/fn_text.h"
#include "foundation/glob.h"
#include "foundation/ini.h"
