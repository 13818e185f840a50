/*
 * Checks the British defaults the number formatting tests build on: day-first dates, pound sign,
 * decimal point, Sunday first.
 */
#include <gtest/gtest.h>

#include "platform/rtl/format_settings.h"

TEST(FormatSettings, StartsBritish) {
    TFormatSettings fs = TFormatSettings::EnglishGB();
    EXPECT_EQ(fs.ShortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(fs.CurrencyString, "\xA3");
    EXPECT_EQ(fs.DecimalSeparator, '.');
    EXPECT_EQ(fs.LongDayNames[0], "Sunday");
}
