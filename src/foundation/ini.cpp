// The settings file object and its typed accessors.

#include "foundation/ini.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"

// Holds an ini file in memory and gives typed access to it, each type having one fixed text form.
// Writes and section erases set a changed flag; UpdateFile has WriteWhole replace the file on disk
// and clears the flag only when that succeeded. FlushSettings does this for the two shared objects
// below, and the destructor does it for whatever is still unsaved. Both pointers start null, so
// FlushSettings tests them before use.
TNetIniFile* Lif = nullptr;
TNetIniFile* Nif = nullptr;

namespace {

// The number between label and the next ';', or fallback when missing or not a number.
int LabelledInt(const AnsiString& text, const AnsiString& label, int fallback) {
    // Testing for the label first tells an absent label from one with bad text, though both end in
    // the fallback. With "L:10;R:x;" and fallback 5, "L:" gives 10, while "R:" and "T:" give 5.
    if (text.find(label) == AnsiString::npos) return fallback;
    return StrToIntDef(GetBetween(text, label, ";"), fallback);
}

} // namespace

TNetIniFile::TNetIniFile(const AnsiString& fileName) : TMemIniFile(fileName) {}

TNetIniFile::~TNetIniFile() {
    // A write that failed earlier left fChanged set, so it is tried once more here. Inside a
    // destructor the virtual call runs this class's UpdateFile, never an override in a derived
    // class.
    if (fChanged) UpdateFile();
}

void TNetIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) {
    TMemIniFile::WriteString(section, ident, value);
    // Set even when the new value equals the stored one; no comparison is made.
    fChanged = true;
}

void TNetIniFile::EraseSection(const AnsiString& section) {
    TMemIniFile::EraseSection(section);
    fChanged = true;
}

void TNetIniFile::UpdateFile() {
    const AnsiString folder = ExtractFilePath(FileName());
    // A bare file name has no folder part, so there is nothing to create.
    if (!folder.empty()) ForceDir(folder);
    try {
        WriteWhole();
        // Reached only when WriteWhole did not throw, so after a failure the data still counts as
        // unsaved.
        fChanged = false;
        fWriteFailed = false;
    } catch (const Exception& e) {
        // FlushSettings reads this flag to leave the file alone after a reported failure.
        fWriteFailed = true;
        ErrorMsg(FmtECode("INI-01", e.Message()));
    } catch (const std::exception& e) {
        fWriteFailed = true;
        ErrorMsg(FmtECode("INI-01", e.what()));
    }
}

void TNetIniFile::WriteWhole() {
    // The whole text goes to a new file beside the old one, reaches the disk, and then takes the old
    // one's name in one step: a program ended at any moment leaves the old file or the new one, never a
    // file cut short.
    TStringList list;
    GetStrings(list);
    const std::string text = list.Text();
    // The new file's name, the rename and the folder sync all derive from this one path. That
    // keeps both files in the same folder, which rename needs because it cannot cross file
    // systems.
    const std::string target = ToOSPath(FindFileCaseInsensitive(FileName()));
    // Named for this program and this write, so that two writers of one file never share a new file.
    static int writes = 0;
    // In process 812 the third write of "/a/local.ini" goes to "/a/local.ini.812.3.new". The
    // counter is shared by all objects of the class.
    const std::string fresh = target + "." + std::to_string(::getpid()) + "." + std::to_string(++writes) + ".new";
    // O_TRUNC empties a leftover of the same name, which an ended process with the same id could
    // have left behind.
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw Exception(SysErrorMessage(OSErrorFromErrno(errno)) + " " + FromOSPath(fresh));
    std::size_t done = 0;
    // One write may take fewer bytes than asked. If 4096 of 10000 are taken, the next call starts
    // at offset 4096 and asks for 5904.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A signal interrupted the call before anything was written, so the same piece is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved first because close and unlink may overwrite errno.
            const int err = errno;
            ::close(fd);
            ::unlink(fresh.c_str());
            throw Exception(SysErrorMessage(OSErrorFromErrno(err)) + " " + FileName());
        }
        done += std::size_t(n);
    }
    // The contents must be on disk before the rename; otherwise a power cut could leave the final
    // name pointing at an incomplete file.
    const bool synced = ::fsync(fd) == 0;
    const int syncErr = errno;
    ::close(fd);
    // The rename is not attempted after a failed sync, so the old file stays in place.
    if (!synced || ::rename(fresh.c_str(), target.c_str()) != 0) {
        // The error comes from whichever step failed: the sync's was saved before close, the
        // rename's is still in errno.
        const int err = synced ? errno : syncErr;
        ::unlink(fresh.c_str());
        throw Exception(SysErrorMessage(OSErrorFromErrno(err)) + " " + FileName());
    }
    // The new name reaches the disk with the folder's entry.
    const std::size_t slash = target.rfind('/');
    // The slash is kept so that a file in the root gives "/" and not an empty name.
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The file has already been replaced at this point, so a folder that cannot be opened is not
    // treated as a failed write.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void FlushSettings() {
    for (TNetIniFile* ini : {Lif, Nif})
        if (ini && ini->Changed() && !ini->WriteFailed()) ini->UpdateFile();
}

AnsiString TNetIniFile::rStr(const AnsiString& section, const AnsiString& key, const AnsiString& def) const {
    return ReadString(section, key, def);
}
void TNetIniFile::wStr(const AnsiString& section, const AnsiString& key, const AnsiString& value) {
    WriteString(section, key, value);
}
void TNetIniFile::rwStr(bool read, const AnsiString& section, const AnsiString& key, AnsiString& var,
                        const AnsiString& def) {
    // One call serves loading and saving, so both directions use the same section and key. When
    // writing, def plays no part and var is left as it is.
    if (read)
        var = rStr(section, key, def);
    else
        wStr(section, key, var);
}

int TNetIniFile::rInt(const AnsiString& section, const AnsiString& key, int def) const {
    return ReadInteger(section, key, def);
}
void TNetIniFile::wInt(const AnsiString& section, const AnsiString& key, int value) {
    WriteInteger(section, key, value);
}
void TNetIniFile::rwInt(bool read, const AnsiString& section, const AnsiString& key, int& var, int def) {
    if (read)
        var = rInt(section, key, def);
    else
        wInt(section, key, var);
}

bool TNetIniFile::rBool(const AnsiString& section, const AnsiString& key, bool def) const {
    return ReadBool(section, key, def);
}
void TNetIniFile::wBool(const AnsiString& section, const AnsiString& key, bool value) {
    WriteBool(section, key, value);
}
void TNetIniFile::rwBool(bool read, const AnsiString& section, const AnsiString& key, bool& var, bool def) {
    if (read)
        var = rBool(section, key, def);
    else
        wBool(section, key, var);
}

double TNetIniFile::rFloat(const AnsiString& section, const AnsiString& key, double def) const {
    return ReadFloat(section, key, def);
}
void TNetIniFile::wFloat(const AnsiString& section, const AnsiString& key, double value) {
    WriteFloat(section, key, value);
}
void TNetIniFile::rwFloat(bool read, const AnsiString& section, const AnsiString& key, double& var,
                          double def) {
    if (read)
        var = rFloat(section, key, def);
    else
        wFloat(section, key, var);
}

Currency TNetIniFile::rMoney(const AnsiString& section, const AnsiString& key, Currency def) const {
    // The default passes through double as well, so a missing key takes the same path as a stored
    // value. A number that FromDouble rejects by throwing gives def.
    const double value = ReadFloat(section, key, def.ToDouble());
    try {
        return Currency::FromDouble(value);
    } catch (const Exception&) {
        return def;
    }
}
void TNetIniFile::wMoney(const AnsiString& section, const AnsiString& key, Currency value) {
    WriteFloat(section, key, value.ToDouble());
}
void TNetIniFile::rwMoney(bool read, const AnsiString& section, const AnsiString& key, Currency& var,
                          Currency def) {
    if (read)
        var = rMoney(section, key, def);
    else
        wMoney(section, key, var);
}

TColor TNetIniFile::rCol(const AnsiString& section, const AnsiString& key, TColor def) const {
    try {
        // The default is turned into text because ReadString needs a text fallback; a missing key
        // therefore converts back to def.
        return StringToColor(ReadString(section, key, ColorToString(def)));
    } catch (const Exception&) {
        return def;
    }
}
void TNetIniFile::wCol(const AnsiString& section, const AnsiString& key, TColor value) {
    WriteString(section, key, ColorToString(value));
}
void TNetIniFile::rwCol(bool read, const AnsiString& section, const AnsiString& key, TColor& var,
                        TColor def) {
    if (read)
        var = rCol(section, key, def);
    else
        wCol(section, key, var);
}

TDateTime TNetIniFile::rDate(const AnsiString& section, const AnsiString& key, TDateTime def) const {
    // Zero doubles as the mark for a missing or unreadable number.
    const int day = ReadInteger(section, key, 0);
    return day == 0 ? def : static_cast<TDateTime>(day);
}
void TNetIniFile::wDate(const AnsiString& section, const AnsiString& key, TDateTime value) {
    // The time of day is dropped: 45000.75 is stored as 45000.
    WriteInteger(section, key, static_cast<int>(std::trunc(value)));
}
void TNetIniFile::rwDate(bool read, const AnsiString& section, const AnsiString& key, TDateTime& var,
                         TDateTime def) {
    if (read)
        var = rDate(section, key, def);
    else
        wDate(section, key, var);
}

SmallInt TNetIniFile::rHM(const AnsiString& section, const AnsiString& key, SmallInt def) const {
    // Clamping comes before the narrowing to 16 bits, so a stored 70000 reads as 1439 and does not
    // wrap to 4464. The default is clamped too: -1 comes back as 0.
    return static_cast<SmallInt>(std::clamp(ReadInteger(section, key, def), 0, 1439));
}
void TNetIniFile::wHM(const AnsiString& section, const AnsiString& key, SmallInt value) {
    WriteInteger(section, key, value);
}
void TNetIniFile::rwHM(bool read, const AnsiString& section, const AnsiString& key, SmallInt& var,
                       SmallInt def) {
    if (read)
        var = rHM(section, key, def);
    else
        wHM(section, key, var);
}

TPeriod TNetIniFile::rPeriod(const AnsiString& section, const AnsiString& key, const TPeriod& def) const {
    const AnsiString text = ReadString(section, key, AnsiString());
    // A part that is not a number becomes 0, and one zero rejects both parts, so a stored start is
    // never paired with the default's end.
    const int start = StrToIntDef(GetBefore(text, '/'), 0);
    const int end = StrToIntDef(GetAfter(text, '/'), 0);
    if (start == 0 || end == 0) return def;
    return {static_cast<TDateTime>(start), static_cast<TDateTime>(end)};
}
void TNetIniFile::wPeriod(const AnsiString& section, const AnsiString& key, const TPeriod& value) {
    // Both ends lose their time of day: 45000.9 and 45030.2 are stored as "45000/45030".
    WriteString(section, key,
                IntToStr(static_cast<int>(std::trunc(value.Start))) + "/" +
                    IntToStr(static_cast<int>(std::trunc(value.End))));
}
void TNetIniFile::rwPeriod(bool read, const AnsiString& section, const AnsiString& key, TPeriod& var,
                           const TPeriod& def) {
    if (read)
        var = rPeriod(section, key, def);
    else
        wPeriod(section, key, var);
}

TMargin TNetIniFile::rMarg(const AnsiString& section, const AnsiString& key, const TMargin& def) const {
    const AnsiString text = ReadString(section, key, AnsiString());
    // Each side falls back on its own. With defaults 1, 2, 3, 4 for left, right, top and bottom,
    // "L:10;R:x;T:5;" gives 10, 2, 5, 4.
    return {LabelledInt(text, "L:", def.Left), LabelledInt(text, "R:", def.Right),
            LabelledInt(text, "T:", def.Top), LabelledInt(text, "B:", def.Bottom)};
}
void TNetIniFile::wMarg(const AnsiString& section, const AnsiString& key, const TMargin& value) {
    WriteString(section, key,
                "L:" + IntToStr(value.Left) + ";R:" + IntToStr(value.Right) + ";T:" + IntToStr(value.Top) +
                    ";B:" + IntToStr(value.Bottom) + ";");
}

void TNetIniFile::rSL(const AnsiString& section, TStrings& list) const {
    TStringList lines;
    // Lines come back in the order the section holds them; the number in the key is not looked at.
    ReadSectionValues(section, lines);
    detail::WithinUpdate(list, [&] {
        list.Clear();
        for (int i = 0; i < lines.Count(); ++i)
            list.Add(GetAfter(lines[i], '='));
    });
}
void TNetIniFile::wSL(const AnsiString& section, const TStrings& list) {
    // Keys beyond the new count would otherwise read back as lines.
    EraseSection(section);
    // Numbering starts at 0 without gaps. An empty list leaves the section erased.
    for (int i = 0; i < list.Count(); ++i)
        WriteString(section, IntToStr(i), list[i]);
}
void TNetIniFile::rwSL(bool read, const AnsiString& section, const AnsiString&, TStrings& list) {
    if (read)
        rSL(section, list);
    else
        wSL(section, list);
}
