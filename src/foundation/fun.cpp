// UUIDs, desktop links, HTTP downloads, picture box fitting and the record lists.

#include "foundation/fun.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "foundation/filethumb.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_strlists.h"
#include "foundation/fn_system.h"
#include "foundation/fn_text.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/home.h"
#include "platform/rtl/sysutils.h"

// Makes random UUIDs, writes desktop entry links, fetches files over HTTP, fits picture boxes and
// keeps growable arrays of raw records. Both link creators look up a shell folder and reach
// CreateLink through LinkIn. DownloadFile shares one TDownload with two libcurl callbacks that run
// inside curl_easy_perform, then judges the outcome from what they left in it. TStructList leaves
// sorting and searching to a TQuick that calls back into its compare and exchange methods. The two
// integer lists override the comparisons and set SearchKey before each insertion or search,
// because a sorted slot is chosen before its record is filled.
AnsiString GetUUID() {
    std::random_device rd;
    unsigned char b[16];
    for (int i = 0; i < 16; i += 4) {
        const unsigned v = rd();
        std::memcpy(b + i, &v, 4);
    }
    // A drawn 0xE7 becomes 0x47, so the third group starts with 4. In b[8] a drawn 0xF3 becomes
    // 0xB3, so the fourth group starts with 8, 9, a or b.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    static const char* const hex = "0123456789abcdef";
    AnsiString s;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += hex[b[i] >> 4];
        s += hex[b[i] & 15];
    }
    return s;
}

// ---------------------------------------------------------------------------------------------------
// Links

namespace {

bool LinkIn(const AnsiString& folder, const AnsiString& target, const AnsiString& name) {
    if (folder.empty() || !ForceDirectories(folder)) return false;
    return CreateLink(target, IncludeTrailingPathDelimiter(folder) + name + ".desktop");
}

// Desktop entry values escape the backslash and line breaks.
AnsiString EntryValue(const AnsiString& s) {
    AnsiString out;
    for (char c : s) {
        // Escaping keeps a value on its single line of the entry. A CR LF pair ends up as one "\n"
        // escape, because the CR is dropped without a replacement.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

} // namespace

bool CreateStartMenuLink(const AnsiString& target, const AnsiString& folder, const AnsiString& name) {
    const AnsiString programs = ReadReg(HKEY_CURRENT_USER, ShellFoldersKey, "Programs");
    // Checked here because LinkIn sees only the joined path, which a non-empty folder would keep
    // non-empty even without a "Programs" setting.
    if (programs.empty()) return false;
    return LinkIn(IncludeTrailingPathDelimiter(programs) + folder, target, name);
}

bool CreateDesktopLink(const AnsiString& target, const AnsiString& name) {
    return LinkIn(ReadReg(HKEY_CURRENT_USER, ShellFoldersKey, "Desktop"), target, name);
}

bool CreateLink(const AnsiString& target, const AnsiString& linkFile) {
    if (target.empty() || linkFile.empty()) return false;
    const std::string osTarget = ToOSPath(target);
    struct stat st {};
    // Only a regular file with the owner's execute bit is started as a program; a document, a
    // folder or a target that does not exist becomes an address link.
    const bool program = stat(osTarget.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
    const AnsiString name = ChangeFileExt(ExtractFile(StringReplace(linkFile, "/", "\\", rfReplaceAll)), "");
    AnsiString entry = "[Desktop Entry]\n";
    entry += "Version=1.0\n";
    entry += "Name=" + EntryValue(name) + "\n";
    entry += "Comment=" + EntryValue(Format("Shortcut to %s", {ExtractPath(target)})) + "\n";
    if (program) {
        entry += "Type=Application\n";
        entry += "Exec=\"" + EntryValue(FromOSPath(osTarget)) + "\"\n";
    } else {
        entry += "Type=Link\n";
        AnsiString url;
        for (const char c : AnsiToUtf8(FromOSPath(osTarget)))
            url += c == '/' ? AnsiString("/") : UrlEncode(AnsiString(1, c));
        entry += "URL=file://" + url + "\n";
    }
    const std::string osLink = ToOSPath(linkFile);
    std::FILE* f = std::fopen(osLink.c_str(), "wb");
    if (!f) return false;
    const std::string utf8 = AnsiToUtf8(entry);
    const bool ok = std::fwrite(utf8.data(), 1, utf8.size(), f) == utf8.size();
    // fclose stands first in the test so that the file is closed after a short write too. Its own
    // result counts because buffered bytes may be written only at this point.
    if (std::fclose(f) != 0 || !ok) return false;
    chmod(osLink.c_str(), 0755); // desktops open only trusted, executable entries
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Download

namespace {

// State of one transfer, held on DownloadFile's stack and passed to both callbacks as their user
// pointer. A callback can only tell libcurl to stop, so the flags record why, and DownloadFile
// chooses its message from them.
struct TDownload {
    AnsiString fileName;
    TDownloadBar* bar = nullptr;
    bool* cancel = nullptr;
    CURL* curl = nullptr;
    std::FILE* out = nullptr;
    bool started = false;
    bool cannotOpen = false;
    bool cancelled = false;
    bool httpError = false;
    Int64 expected = 0;
    Int64 received = 0;
};

// Opens the output file and resets the bar once the final response's body starts.
bool Begin(TDownload& d) {
    if (d.started) return d.out != nullptr;
    d.started = true;
    long status = 0;
    curl_easy_getinfo(d.curl, CURLINFO_RESPONSE_CODE, &status);
    // An error page is not the wanted file. Leaving before fopen also keeps an existing file of
    // that name from being emptied.
    if (status >= 400) {
        d.httpError = true;
        return false;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(d.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    d.expected = length > 0 ? static_cast<Int64>(length) : 0;
    if (d.bar) {
        d.bar->SetPosition(0);
        d.bar->SetMax(d.expected);
    }
    d.out = std::fopen(ToOSPath(d.fileName).c_str(), "wb");
    if (!d.out) d.cannotOpen = true;
    return d.out != nullptr;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& d = *static_cast<TDownload*>(user);
    const size_t n = size * count;
    // Returning 0 for a block of data makes libcurl end the transfer with a write error; the other
    // early exits rely on this too.
    if (!Begin(d)) return 0;
    ProcessMessages();
    if (d.cancel && *d.cancel) {
        d.cancelled = true;
        return 0;
    }
    if (std::fwrite(data, 1, n, d.out) != n) return 0;
    d.received += static_cast<Int64>(n);
    if (d.bar) d.bar->SetPosition(d.received);
    return n;
}

// Lets a cancel set by another handler stop a transfer that is waiting for data.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& d = *static_cast<TDownload*>(user);
    ProcessMessages();
    if (d.cancel && *d.cancel) {
        d.cancelled = true;
        return 1;
    }
    return 0;
}

} // namespace

bool DownloadFile(const AnsiString& url, const AnsiString& fileName, TDownloadBar* bar, bool& cancel) {
    if (IsAddressWithoutHost(url)) {
        ErrorMsg("The file cannot be downloaded: its web address is not set on this installation (the address "
                 "has no host name).");
        return false;
    }
    // The static runs curl_global_init once, at the first download that gets this far; if it
    // fails, later calls end with the same message.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CURL* curl = initialised ? curl_easy_init() : nullptr;
    if (!curl) {
        ErrorMsg("Cannot start the Internet session");
        return false;
    }
    TDownload d;
    d.fileName = fileName;
    d.bar = bar;
    d.cancel = &cancel;
    d.curl = curl;

    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: */*");
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    const std::string agent = ExtractFileName(ProgramFileName());
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 60L);
    // A stalled server ends the transfer after a minute without data.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &d);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &d);
    // Without this libcurl does not call the progress callback, and a cancel would be noticed only
    // when data comes in.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode rc = curl_easy_perform(curl);
    // An empty body never calls the body handler; the file is still made.
    if (rc == CURLE_OK) Begin(d);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    bool ok = rc == CURLE_OK && d.out && !d.httpError;
    if (d.out) {
        if (std::fflush(d.out) != 0) ok = false;
        if (std::fclose(d.out) != 0) ok = false;
    }
    // Tested before the other outcomes because a cancel also makes rc an error, which would
    // otherwise bring up a failure message.
    if (d.cancelled) return false;
    if (d.cannotOpen) {
        Warning("Cannot open output file");
        return false;
    }
    // With 1000 bytes announced and 600 received, the download fails even if libcurl reported
    // success.
    if (ok && d.expected > 0 && d.received < d.expected) ok = false;
    if (ok) return true;

    // Whatever arrived is not the whole file: nothing is left that could pass for it.
    if (d.out) DeleteFile(fileName);
    AnsiString reason;
    // The HTTP status goes first: refusing an error body makes rc a write error, and that text
    // would hide a 404.
    if (d.httpError || (rc == CURLE_OK && status >= 400))
        reason = "HTTP error " + IntToStr(static_cast<Int64>(status));
    else if (rc != CURLE_OK)
        reason = *errorText ? AnsiString(errorText) : AnsiString(curl_easy_strerror(rc));
    else
        reason = Format("Only %d of %d bytes were received", {d.received, d.expected});
    ErrorMsg(FmtECode("FN-1600", "Download failed: " + reason + "\r\r" + url));
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Picture box

bool FitImage(const AnsiString& fileName, int& boxWidth, int& boxHeight, int size) {
    Word w = 0, h = 0;
    bool ok = false;
    try {
        ok = GetImageSize(fileName, w, h) && w > 0 && h > 0;
    } catch (const Exception&) {
        ok = false;
    }
    const bool landscape = ok ? h < w : true;
    // Long side over short side, so never below 1: 600 by 800 and 800 by 600 both give 1.33. The
    // orientation is passed separately, through the starting values of pw and ph.
    const double ratio = ok ? static_cast<double>(w > h ? w : h) / (w > h ? h : w) : 1.5;
    if ((boxHeight < boxWidth) != landscape) std::swap(boxWidth, boxHeight);
    int pw = landscape ? 2 : 1;
    int ph = landscape ? 1 : 2;
    FitRect(pw, ph, size, size, 0, ratio, false);
    boxWidth = pw;
    boxHeight = ph;
    return ok;
}

// ---------------------------------------------------------------------------------------------------
// Record lists

TStructList::TStructList(TCompareFind compareFind, TCompareSort compareSort)
    : fCompareFind(std::move(compareFind)), fCompareSort(std::move(compareSort)) {
    // The lambdas call virtual methods when a sort or search runs, so they reach a derived class's
    // overrides although they are made in the base constructor. They capture this, which ties
    // fQuick to one list object.
    fQuick = std::make_unique<TQuick>([this](TObject*, int a, int b) { return DoCompareSort(a, b); }, this,
                                      [this](TObject*, int a, int b) { DoExchange(a, b); }, this,
                                      [this](TObject*, int i) { return DoCompareFind(i); }, this);
}

TStructList::~TStructList() {
    WCapacity(0);
}

// The pointer goes stale once the array is reallocated, and an insertion, deletion or sort can put
// another record in its place.
void* TStructList::RItems(int index) const {
    if (fItemSize == 0 || index < 0 || index >= fCount) return nullptr;
    return fItems.get() + static_cast<std::size_t>(index) * fItemSize;
}

void TStructList::WItemSize(int size) {
    if (size < 0) size = 0;
    if (size == fItemSize) return;
    fItems.reset();
    fCapacity = 0;
    fCount = 0;
    fItemSize = size;
}

void TStructList::WCapacity(int capacity) {
    if (capacity == fCapacity) return;
    if (fItemSize > 0 && capacity > 0) {
        // Records are copied as plain bytes and no constructor or destructor runs for them, so
        // they must not own anything that needs releasing. Shrinking 10 records to a capacity of 6
        // keeps the first 6.
        std::unique_ptr<char[]> items(new char[static_cast<std::size_t>(capacity) * fItemSize]);
        const int keep = fCount < capacity ? fCount : capacity;
        if (keep > 0) std::memcpy(items.get(), fItems.get(), static_cast<std::size_t>(keep) * fItemSize);
        fItems = std::move(items);
        fCapacity = capacity;
        fCount = keep;
    } else {
        fItems.reset();
        fCapacity = 0;
        fCount = 0;
    }
}

void TStructList::WCount(int count) {
    if (count >= 0 && count < fCount) fCount = count;
}

void TStructList::Grow() {
    if (fCount == fCapacity) WCapacity(fCapacity + fGrowBy);
}

void* TStructList::InsertElement(int index) {
    if (fItemSize == 0 || index < 0) return nullptr;
    // Must come before any slot address is taken, because growing replaces the array.
    Grow();
    if (index < fCount) {
        char* at = fItems.get() + static_cast<std::size_t>(index) * fItemSize;
        // With 3 records and index 1, two records move from slot 1 to slot 2; the ranges overlap,
        // hence memmove. The opened slot holds leftover bytes until the caller fills it.
        std::memmove(at + fItemSize, at, static_cast<std::size_t>(fCount - index) * fItemSize);
    } else {
        index = fCount;
    }
    ++fCount;
    return fItems.get() + static_cast<std::size_t>(index) * fItemSize;
}

void* TStructList::Add() {
    return fSorted ? InsertSorted() : InsertElement(fCount);
}

void* TStructList::Insert(int index) {
    return fSorted ? InsertSorted() : InsertElement(index);
}

void* TStructList::InsertSorted() {
    int index = 0;
    // The place follows from the search key, not from the new record, so the key must be set
    // beforehand and the caller must then store that same key. With duplicates allowed, the new
    // record takes the slot of the equal one found and pushes it back.
    if (Find(index) && NoDuplicates) return nullptr;
    return InsertElement(index);
}

void TStructList::Delete(int index) {
    if (fCount == 0 || fItemSize == 0) return;
    if (index == fCount - 1) {
        --fCount;
    } else if (index >= 0 && index < fCount - 1) {
        char* at = fItems.get() + static_cast<std::size_t>(index) * fItemSize;
        // Deleting index 1 of 5 moves the 3 records behind it forward. The last record needs only
        // the lower count, and an index outside the list changes nothing.
        std::memmove(at, at + fItemSize, static_cast<std::size_t>(fCount - index - 1) * fItemSize);
        --fCount;
    }
}

void TStructList::WSorted(bool sorted) {
    if (sorted == fSorted) return;
    fSorted = sorted;
    // Switching the mode on has to order the records at once, since later insertions find their
    // place by bisection.
    Sort();
}

void TStructList::Sort() {
    if (fCount <= 1 || fItemSize == 0) return;
    fExchange.reset(new char[static_cast<std::size_t>(fItemSize)]);
    fQuick->Sort(0, fCount - 1);
    fExchange.reset();
}

void* TStructList::Find() {
    int index = 0;
    return Find(index);
}

void* TStructList::Find(int& index) {
    // An empty list leaves 0 as the insertion place. The bisection needs the records in comparison
    // order, whether or not the sorted flag is set.
    index = 0;
    if (fCount == 0 || fItemSize == 0) return nullptr;
    return fQuick->Find(fCount, index) ? RItems(index) : nullptr;
}

int TStructList::DoCompareFind(int index) {
    // Without a callback each probed record counts as equal, so a list that is searched needs the
    // callback or an override.
    return fCompareFind ? fCompareFind(this, RItems(index)) : 0;
}

int TStructList::DoCompareSort(int a, int b) {
    return fCompareSort ? fCompareSort(this, RItems(a), RItems(b)) : 0;
}

void TStructList::DoExchange(int a, int b) {
    char* pa = static_cast<char*>(RItems(a));
    char* pb = static_cast<char*>(RItems(b));
    if (!pa || !pb || pa == pb) return;
    const std::size_t n = static_cast<std::size_t>(fItemSize);
    if (fExchange) {
        std::memcpy(fExchange.get(), pa, n);
        std::memcpy(pa, pb, n);
        std::memcpy(pb, fExchange.get(), n);
    } else {
        std::unique_ptr<char[]> tmp(new char[n]);
        std::memcpy(tmp.get(), pa, n);
        std::memcpy(pa, pb, n);
        std::memcpy(pb, tmp.get(), n);
    }
}

namespace {

int Compare(Integer a, Integer b) {
    // Compared rather than subtracted, because the difference of 2000000000 and -2000000000 does
    // not fit in 32 bits.
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

TTwinIntsList::TTwinIntsList() {
    WItemSize(sizeof(TTwinInts));
}

TTwinInts* TTwinIntsList::AddItem(Integer key, Integer twin) {
    SearchKey = key;
    auto* r = static_cast<TTwinInts*>(Add());
    if (r) *r = {key, twin};
    return r;
}

TTwinInts* TTwinIntsList::InsertItem(int index, Integer key, Integer twin) {
    SearchKey = key;
    auto* r = static_cast<TTwinInts*>(Insert(index));
    if (r) *r = {key, twin};
    return r;
}

TTwinInts* TTwinIntsList::FindItem(Integer key) {
    int index = 0;
    return FindItem(key, index);
}

TTwinInts* TTwinIntsList::FindItem(Integer key, int& index) {
    SearchKey = key;
    return static_cast<TTwinInts*>(Find(index));
}

int TTwinIntsList::DoCompareFind(int index) {
    // The probed record is the left side: key 5 against a search key of 8 gives -1, which marks
    // the record as smaller. Swapping the sides would send the search the wrong way.
    return Compare(RTwin(index)->Key, SearchKey);
}
int TTwinIntsList::DoCompareSort(int a, int b) {
    // Must order by the same field as DoCompareFind, or the bisection would miss records that are
    // in the list.
    return Compare(RTwin(a)->Key, RTwin(b)->Key);
}

TTriIntsList::TTriIntsList() {
    WItemSize(sizeof(TTriInts));
}

TTriInts* TTriIntsList::AddItem(Integer key, Integer second, Integer third) {
    SearchKey = key;
    auto* r = static_cast<TTriInts*>(Add());
    if (r) *r = {key, second, third};
    return r;
}

TTriInts* TTriIntsList::InsertItem(int index, Integer key, Integer second, Integer third) {
    SearchKey = key;
    auto* r = static_cast<TTriInts*>(Insert(index));
    // In a sorted list index is not used and key alone decides the place. Null here means that a
    // duplicate key was refused.
    if (r) *r = {key, second, third};
    return r;
}

TTriInts* TTriIntsList::FindItem(Integer key) {
    int index = 0;
    return FindItem(key, index);
}

TTriInts* TTriIntsList::FindItem(Integer key, int& index) {
    SearchKey = key;
    return static_cast<TTriInts*>(Find(index));
}

int TTriIntsList::DoCompareFind(int index) {
    return Compare(RThree(index)->Key, SearchKey);
}
int TTriIntsList::DoCompareSort(int a, int b) {
    return Compare(RThree(a)->Key, RThree(b)->Key);
}
