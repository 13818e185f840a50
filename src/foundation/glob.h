#pragma once
// Product constants, the display choices of this installation and the enumerations and records that
// many parts of the program share.

#include <array>
#include <functional>

#include "platform/rtl/types.h"

class TObject;

enum TDayOfWeek : Byte {
    dwMonday,
    dwTuesday,
    dwWednesday,
    dwThursday,
    dwFriday,
    dwSaturday,
    dwSunday,
    dwLocaleDefault
};
enum TJAlignment : Byte { jaLeft, jaRight, jaCenter, jaJustify };
enum TCurrSym : Byte { csWinDef, csDollar, csEuro, csPound, csYen, csGeneric };
enum TCurrExport : Byte { cexDefault, cexISO_4217, cexNone };
enum TWinOrDiaDateFmt : Byte { wodfWindows, wodfDiary };
enum TSDateOrder : Byte { sdoDD_MM_YYYY, sdoMM_DD_YYYY, sdoYYYY_MM_DD };
enum TLDateOrder : Byte { ldoDD_MMMM_YYYY, ldoMMMM_DD_YYYY };
enum TDateFormat : Byte { dfLittle, dfSmall, dfMedium, dfFull };
enum TRepairType : Byte {
    repairNone,
    repairNoTable,
    repairBlob,
    repairIndex,
    convertDiary14,
    convertDiary,
    convertDiaries
};
enum TPupDragOp : Byte { pdoCancel, pdoAsGroup, pdoMakeDiff };
enum TLineStyle : Byte {
    lnSolid,
    lnDash,
    lnDot,
    lnDashDot,
    lnDashDotDot,
    exDash,
    exDot,
    exDashDot,
    exDashDotDot,
    lnEtched,
    lnClear
};
enum TExportImport : Byte { eximExport, eximImport };
enum TThemePrint : Byte { pThemeNone, pTheme1, pTheme2, pTheme3 };

// The day count of 1 January of year 1: the value that stands for "no date".
constexpr TDateTime NullDate = -693594.0;

// A date period: start and end date-times.
struct TPeriod {
    TDateTime Start = 0;
    TDateTime End = 0;
};

struct TMargin {
    Integer Left = 0;
    Integer Right = 0;
    Integer Top = 0;
    Integer Bottom = 0;
};

// Calendars ask for the bold days of a month through this event: bit i of the mask is day i + 1.
using TOnGetDayState = std::function<void(TObject* sender, const TPeriod& period, DWord& dayMask)>;

struct TGlobal {
    AnsiString ProductCaption = "Tarvelix.NET";
    AnsiString WebHost;      // the maker's web site host, for "#www" links
    AnsiString SupportEmail; // the maker's support address
    AnsiString SchoolName;
    AnsiString UserName1; // the installation's owner
    AnsiString UserName2;
    AnsiString ShortDateFmt; // the diary's short and long date formats
    AnsiString LongDateFmt;
    Byte FirstDayOfWeek = dwLocaleDefault;
    Byte CurrSym = csWinDef;
    Byte CurrExport = cexDefault;
    Byte WODF = wodfDiary;
    Byte SDateOrder = sdoDD_MM_YYYY;
    Byte LDateOrder = ldoDD_MMMM_YYYY;
    Byte ThemePrint = pTheme1;
    // The four display date formats, by TDateFormat.
    std::array<AnsiString, 4> DateFormats;
};

extern TGlobal Global;

// Writes the print theme choice to network.ini and flushes it; answers true.
bool SaveCurrentTheme();
