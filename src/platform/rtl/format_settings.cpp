/*
 * Builds the process-wide settings on first use; callers share one mutable instance.
 */
#include "platform/rtl/format_settings.h"

TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}
