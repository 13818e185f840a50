#pragma once
// Which of the engine foundation's helper groups this tree holds.

#if __has_include("engine/storage/engine_numeric.h")
#include "engine/storage/engine_numeric.h"
#define TARVELIX_EXPR_HAVE_NUMERIC 1
#else
#define TARVELIX_EXPR_HAVE_NUMERIC 0
#endif

#if __has_include("engine/storage/engine_conversions.h")
#include "engine/storage/engine_conversions.h"
#define TARVELIX_EXPR_HAVE_CONVERSIONS 1
#else
#define TARVELIX_EXPR_HAVE_CONVERSIONS 0
#endif

#if __has_include("engine/storage/engine_text.h")
#include "engine/storage/engine_text.h"
#define TARVELIX_EXPR_HAVE_TEXT 1
#else
#define TARVELIX_EXPR_HAVE_TEXT 0
#endif

#if !TARVELIX_EXPR_HAVE_TEXT
#include "platform/rtl/types.h"
namespace detail {
// The file name without directory and, when it has that extension, without the extension.
AnsiString StripFilePathAndExtension(const AnsiString& path, const AnsiString& extension);
} // namespace detail
#endif
