#pragma once
// The exception in which every expression error reaches its caller is the engine's own error class.

#include "engine/storage/engine_errors.h"
