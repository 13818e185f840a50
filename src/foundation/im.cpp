// The message catalogue, the default filters and the information pages.

#include "foundation/im.h"

#include "foundation/fn_files.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "foundation/glob.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"

// Registers the catalogue texts at start-up, writes the default filter files from one packed
// string and builds the HTML pages that ask for confirmation. The string separates entries by '/',
// a file name from its settings by '|' and the settings by '#', so none of these can occur inside
// a value. Each info_ function assembles a page and passes it to ShowPage, which displays it
// through a hook and turns the clicked link into true or false. The three hooks start empty and
// are tested before they are called.
const char* const _SFilters =
    "Active.ifilter|OvuWZ=#OvuWD=0#OvuMC=0#Ovu=OvuActive=1/"
    "Active.pfilter|Alloc=0#PupPC=#PupMC=0#Pup=Status=0/"
    "Automatic.ifilter|OvuWZ=#OvuWD=0#OvuMC=4#Ovu=/"
    "Automatic.pfilter|Alloc=0#PupPC=#PupMC=4#Pup=/"
    "Cancelled.lfilter|ADLK=0#ADL=Status=1/"
    "Failed.pfilter|Alloc=0#PupPC=#PupMC=0#Pup=Status=4/"
    "Instructor allocated pupils only.pfilter|Alloc=1#PupPC=#PupMC=0#Pup=AllocOVU=0/"
    "Manual.ifilter|OvuWZ=#OvuWD=0#OvuMC=2#Ovu=/"
    "Manual.pfilter|Alloc=0#PupPC=#PupMC=2#Pup=/"
    "Novice.lfilter|ADLK=0#ADL=Course='Novice'/"
    "Novice.pfilter|Alloc=0#PupPC=#PupMC=0#Pup=Course='Novice'/"
    "Partly Trained.lfilter|ADLK=0#ADL=Course='Partly Trained'/"
    "Partly Trained.pfilter|Alloc=0#PupPC=#PupMC=0#Pup=Course='Partly Trained'/"
    "Pass Plus.ifilter|OvuWZ=#OvuWD=0#OvuMC=64#Ovu=/"
    "Pass Plus.lfilter|ADLK=0#ADL=Course='Pass Plus'/"
    "Pass Plus.pfilter|Alloc=0#PupPC=#PupMC=0#Pup=Course='Pass Plus'/"
    "Passed.pfilter|Alloc=0#PupPC=#PupMC=0#Pup=Status=3/"
    "PDI.ifilter|OvuWZ=#OvuWD=0#OvuMC=0#Ovu=Grade='PDI'/"
    "Tests.lfilter|ADLK=1#ADL=/"
    "Waiting list.pfilter|Pup=(AllocOVU=NULL or AllocOVU=0)#Alloc=0#PupPC=#PupMC=0/"
    "Working on Saturdays and Sundays.ifilter|OvuWZ=#OvuWD=96#OvuMC=0#Ovu=";

namespace {
// The catalogue's texts are kept under their numbers from the start.
const bool kCatalogueNumbered = [] {
    // The lambda runs while kCatalogueNumbered is initialised, normally before main, and the bool
    // exists only to trigger it. AddResString therefore has to work without any set-up done by
    // main. A new text needs its own pair here to be found by number.
    const std::pair<int, const char*> texts[] = {
        {id_ConfirmDel, _ConfirmDel},   {id_DeleteDb, _DeleteDb},       {id_DSAMarks, _DSAMarks},
        {id_MotoCatList, _MotoCatList}, {id_trlab, _trlab},             {id_trval, _trval},
        {id_PayMethods, _PayMethods},   {id_PayKind, _PayKind},         {id_PickExp, _PickExp},
        {id_PickFra, _PickFra},         {id_PickDnbToDo, _PickDnbToDo}, {id_CarModels, _CarModels},
        {id_CarColors, _CarColors},     {id_Mrs, _Mrs},
    };
    for (const auto& [id, text] : texts) AddResString(id, text);
    return true;
}();
} // namespace

std::function<AnsiString(const AnsiString& html, int width, int height)> OnShowHtmlMessage;
std::function<void(const AnsiString& url)> OnOpenWebLink;
std::function<bool()> OnIsSchoolInstallation;

void SaveDefaultFilters() {
    const AnsiString folder = PathFilters();
    // An existing folder is left alone, even an empty one, so filters the user has deleted or
    // changed do not come back.
    if (DirectoryExists(folder)) return;
    ForceDirectory(folder);
    AnsiString rest = _SFilters;
    while (!rest.empty()) {
        // The last entry has no '/' behind it, so the loop relies on GetBefore returning the whole
        // rest and GetAfter returning an empty string when the separator is absent.
        const AnsiString entry = GetBefore(rest, '/');
        rest = GetAfter(rest, '/');
        AnsiString text = "[DMF]\r\n";
        AnsiString pairs = GetAfter(entry, '|');
        while (!pairs.empty()) {
            // Each setting gets its own line: "Alloc=0#PupPC=#PupMC=0#Pup=Status=4" becomes four
            // lines under [DMF], the last being "Pup=Status=4".
            text += GetBefore(pairs, '#') + "\r\n";
            pairs = GetAfter(pairs, '#');
        }
        // The name is appended directly, so PathFilters has to return a path that ends with its
        // delimiter.
        SaveToFileEx(folder + GetBefore(entry, '|'), text);
    }
}

AnsiString RemoteLock(int count) {
    return "The record is locked by a remote user.\r" + IntToStr(count) +
           (count == 1 ? " data update is waiting." : " data updates are waiting.") +
           "\rClick OK to update the record now.";
}

namespace {

constexpr int kPageWidth = 740;
constexpr int kPageHeight = 563;

AnsiString ConfirmBlock(const AnsiString& caption) {
    return "<p><H1>Confirm the operation</H1><div style=\"padding-left:20px;\"><a href=\"#OK\">" + caption +
           "</a><br><a href=\"#Abort\">Cancel</a></div>";
}

// Shows the page and answers whether the confirmation link was clicked; "#www" opens the maker's site.
bool ShowPage(const AnsiString& html) {
    // With no hook set nothing can be confirmed, so the caller gets the same answer as for Cancel.
    if (!OnShowHtmlMessage) return false;
    const AnsiString answer = OnShowHtmlMessage(html, kPageWidth, kPageHeight);
    // Opening the site does not confirm anything: the answer is still "#www", so the function
    // returns false.
    if (answer == "#www" && OnOpenWebLink) OnOpenWebLink("http://" + Global.WebHost);
    return answer == "#OK";
}

AnsiString Blanked(const AnsiString& caption) {
    return StringReplace(caption, "|", " ", rfReplaceAll);
}

bool IsSchool() {
    return OnIsSchoolInstallation && OnIsSchoolInstallation();
}

} // namespace

bool info_Clear_ruvo(const AnsiString& caption) {
    const AnsiString c = Blanked(caption);
    return ShowPage(
        "<H1>" + c + "</H1>" +
        "<p>This operation clears a full online diary service account. Unless the diary uses "
        "\"Mode 3 - Live data over Internet\", receive all outstanding diary updates first.</p>"
        "<H2>Performed Operations</H2><ul>"
        "<li>All diary updates are cleared from the update box.</li>"
        "<li>Everything is removed from the online diary service, which is left blank and ready for use.</li>"
        "<li>No records are deleted from this diary.</li>"
        "<li>Passwords are not reset.</li></ul>" +
        ConfirmBlock(c));
}

bool info_Welcome_Instructor(const AnsiString& caption, const AnsiString& account) {
    const AnsiString c = Blanked(caption);
    // The page only asks; the listed operations are left to the caller. Outside a school
    // installation it carries no confirmation block, so it offers no "#OK" link and serves as
    // information only.
    return ShowPage(
        "<H1>" + c + "</H1>" + "<b>This operation can be executed by driving schools only</b>" +
        "<H2>Performed Operations</H2><ul>"
        "<li>The password is reset and all diary updates are cleared.</li>"
        "<li>The online diary service is emptied.</li>"
        "<li>No records are deleted.</li>"
        "<li>A welcome e-mail explains the program to the instructor.</li>"
        "<li>The Switchboard is activated and both diaries are synchronised.</li></ul>"
        "<H2>Please note:</H2><p>The instructor who uses the program must first install it from the "
        "allocated "
        "account " +
        account +
        " and then choose \"Receive digital invitation from a driving school\", or else use the online "
        "diary service only.</p>" +
        (IsSchool() ? ConfirmBlock(c) : AnsiString()));
}

bool info_Receive_invitation(const AnsiString& caption) {
    const AnsiString c = Blanked(caption);
    return ShowPage("<H1>" + c + "</H1>" + "<b>This operation can be executed by instructor only</b>" +
                    "<p>The digital invitation from a driving school enables synchronisation between the two "
                    "diaries and lets the instructor manage payments and accounts.</p>"
                    "<p><a href=\"#www\">" +
                    Global.WebHost + "</a></p>" + (IsSchool() ? AnsiString() : ConfirmBlock(c)));
}
