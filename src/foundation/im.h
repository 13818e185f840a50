#pragma once
// Texts shared by the windows of many parts (the message catalogue), the default list filters, the
// remote-lock question and the information pages of the instructor profile's online-account commands.
//
// Catalogue texts follow the message conventions: a heading before character 1, a leading '~' for
// attention, "\r" for new lines, "%s"/"%d" for arguments; pick lists are joined by ';'.

#include <functional>

#include "platform/rtl/types.h"

inline constexpr const char* _ConfirmDel = "~Please Confirm Deletion";
inline constexpr const char* _DeleteDb =
    "~Are you sure you want to delete current Diary?\rAll data in it will be lost!";
inline constexpr const char* _PayMethods = "Cash;Cheque;Credit Card;Debit Card;PayPal;Voucher;Other";
inline constexpr const char* _PayKind = "Cash;Prepaid;Prepaid/Holding;Top-up;Refund";
inline constexpr const char* _PickExp = "Petrol;Franchise;Insurance;Road Tax;MOT";
inline constexpr const char* _PickFra = "Franchise";
inline constexpr const char* _PickDnbToDo = "Birthday;Party";
inline constexpr const char* _CarModels =
    "Ford;Nissan;Peugeot;Renault;Rover;Skoda;Toyota;Vauxhall;Volkswagen;Citroen";
inline constexpr const char* _CarColors = "Black;Blue;Green;Maroon;Navy;Red;Silver;White;Yellow";
inline constexpr const char* _Mrs = "Mr;Mrs;Ms;Miss";
inline constexpr const char* _MotoCatList = "Theory;Manual;Automatic;Motorcycle;HGV;PCV;Pass Plus";
inline constexpr const char* _DSAMarks = ";1 - Introduced;2 - Under full instruction;3 - Prompted;4 - Seldom "
                                         "prompted;5 - Independent;Failed;Passed";
inline constexpr const char* _OvuIsActive = "Instructor is active";
inline constexpr const char* _OvuNotActive = "Instructor is not active";
inline constexpr const char* _OvuIsConnected = "Instructor is connected";
inline constexpr const char* _OvuDisconnected = "Instructor is disconnected";
// Formatted with the last temporary instructor number.
inline constexpr const char* _TempOvuIdsUsedUp =
    "The first %d numbers are reserved for instructors who do not use Ruvo.\rAll of these temporary "
    "instructor numbers are used up in this diary.\rTo add more instructors, please reset the temporary ID "
    "counter first.";
inline constexpr const char* _trlab = "<tr><td><i>";
inline constexpr const char* _trval = "</i></td><td>%s</td></tr>";
// The catalogue's block of the program's numbered strings (FmtRcStr, LoadResString): each text under its
// place in the catalogue's order from the block's first number.
enum TImStringId : int {
    ImStringBase = 4096,
    id_ConfirmDel = ImStringBase + 6,
    id_DeleteDb = ImStringBase + 7,
    id_DSAMarks = ImStringBase + 8,
    id_MotoCatList = ImStringBase + 9,
    id_trlab = ImStringBase + 27,
    id_trval = ImStringBase + 28,
    id_PayMethods = ImStringBase + 56,
    id_PayKind = ImStringBase + 57,
    id_PickExp = ImStringBase + 58,
    id_PickFra = ImStringBase + 59,
    id_PickDnbToDo = ImStringBase + 60,
    id_CarModels = ImStringBase + 61,
    id_CarColors = ImStringBase + 62,
    id_Mrs = ImStringBase + 63,
};

// The default list filters: entries joined by '/', each a file name, '|' and key=value pairs joined by '#'.
extern const char* const _SFilters;

// When the filters folder does not exist: creates it and writes the default filter files.
void SaveDefaultFilters();

// "The record is locked by a remote user.\r%d data update(s) ... waiting.\rClick OK to update the record
// now."
AnsiString RemoteLock(int count);

// The information pages show through the HTML choice box of the shell (page, width, height -> the "#"
// answer, "#Abort" when closed) and open the maker's site through the browser link of the help unit;
// both are installed by those units. The school role is the installation's.
extern std::function<AnsiString(const AnsiString& html, int width, int height)> OnShowHtmlMessage;
extern std::function<void(const AnsiString& url)> OnOpenWebLink;
extern std::function<bool()> OnIsSchoolInstallation;

bool info_Clear_ruvo(const AnsiString& caption);
bool info_Welcome_Instructor(const AnsiString& caption, const AnsiString& account);
bool info_Receive_invitation(const AnsiString& caption);
