#pragma once
// The Switchboard accounts of a school's instructors.

#include "platform/rtl/types.h"

// The Switchboard account of instructor ovuID in the school of a school's account (office or instructor):
// the school part, "_" and the number, padded with zeros to the width of the office suffix. Empty for an
// account outside a school and for a temporary number, which has no account.
AnsiString SchoolInstructorAccount(const AnsiString& account, int ovuID);
