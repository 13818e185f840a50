#pragma once
// Reads the next item of a message into dest, which holds room bytes, and returns the item's length; an
// item longer than its room, or past the end of the message, raises.

#include <functional>

#include "platform/rtl/types.h"

using TUnpackItem = std::function<Integer(void* dest, Integer room)>;
