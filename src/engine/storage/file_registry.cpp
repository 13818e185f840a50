// The engine's registries of open files: one base-file object per file name and process, physical or
// in memory, sorted by name and guarded by the registry's lock.

#include <algorithm>

#include "engine/storage/base_file.h"
#include "engine/storage/data_engine.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/files.h"

namespace {

// Cuts after the last backslash, slash or colon, so "C:\data\a.dat" gives "a.dat"; a name with
// none of the three comes back whole.
AnsiString WithoutFolder(const AnsiString& name) {
    std::size_t p = name.find_last_of("\\/:");
    return p == AnsiString::npos ? name : name.substr(p + 1);
}

TBaseFile* NewFile(TDataEngine* engine, bool inMemory) {
    if (inMemory) return new TMemoryFile(engine);
    return new TPhysicalFile(engine);
}

} // namespace

// Binary search in a list that must be sorted by CompareFileNames. The index is set on a miss too:
// it is then the place where the name has to be inserted to keep the order, which CreateFile,
// OpenFile and RenameFile use. The caller holds the list's section, and the index holds good only
// until the list changes.
bool TDataEngine::FindFile(const AnsiString& name, bool inMemory, Integer& index) const {
    const std::vector<TBaseFile*>& list = inMemory ? fMemoryFiles : fPhysicalFiles;
    auto it =
        std::lower_bound(list.begin(), list.end(), name, [](const TBaseFile* file, const AnsiString& n) {
            return CompareFileNames(*file, n) < 0;
        });
    index = Integer(it - list.begin());
    return it != list.end() && CompareFileNames(**it, name) == 0;
}

bool TDataEngine::FileExists(const AnsiString& name, bool inMemory, bool) {
    std::lock_guard<TOSCriticalSection> guard(FileListSection(inMemory));
    Integer index;
    // A registered name counts as existing without asking the disk. A memory file lives in the
    // registry alone, so for it a miss here is the final answer.
    if (FindFile(name, inMemory, index)) return true;
    return !inMemory && OSFileExists(name);
}

void TDataEngine::GetFileNames(bool inMemory, const AnsiString& pattern, bool withExtension, TStrings& list) {
    if (!inMemory) {
        OSListFiles(list, pattern, withExtension);
        return;
    }
    list.Clear();
    std::lock_guard<TOSCriticalSection> guard(fMemorySection);
    // The pattern is matched against the full name, folder included; only the listed name loses
    // its folder.
    for (TBaseFile* file : fMemoryFiles) {
        if (!MatchesMask(file->Name(), pattern)) continue;
        AnsiString name = WithoutFolder(file->Name());
        if (!withExtension) {
            // Only the last dot counts: "a.b.dat" is listed as "a.b".
            std::size_t dot = name.rfind('.');
            if (dot != AnsiString::npos) name.erase(dot);
        }
        list.Add(name);
    }
}

AnsiString TDataEngine::GetTempFileName(const AnsiString& directory, const AnsiString& extension,
                                        bool inMemory, bool flag) {
    // Candidate names are tested against the registry as well as the disk. Nothing is registered
    // here, so the name is taken only once CreateFile is called with it.
    return OSTempFileName(directory, extension,
                          [&](const AnsiString& name) { return FileExists(name, inMemory, flag); });
}

// Creates a file for exclusive use, and returns error codes as negative numbers. A closed object
// of the same name is used again instead of adding a second one, which keeps one object per name.
Integer TDataEngine::CreateFile(const AnsiString& name, bool inMemory, TBaseFile*& file, bool temporary,
                                bool hidden) {
    std::lock_guard<TOSCriticalSection> guard(FileListSection(inMemory));
    std::vector<TBaseFile*>& list = FileList(inMemory);
    file = nullptr;
    Integer index;
    if (FindFile(name, inMemory, index)) {
        TBaseFile* existing = list[std::size_t(index)];
        if (existing->IsOpen()) return -VANTOR_OSEACCES;
        existing->Exclusive = true;
        existing->Temporary = temporary;
        existing->Hidden = hidden;
        existing->ReadOnly = false;
        file = existing;
        return existing->CreateNew();
    }
    TBaseFile* created = NewFile(this, inMemory);
    created->SetName(name);
    created->Exclusive = true;
    created->Temporary = temporary;
    created->Hidden = hidden;
    Integer result = created->CreateNew();
    // The object has not entered the list yet, so it can simply be deleted, and file stays null.
    if (result < 0) {
        delete created;
        return result;
    }
    // The index from FindFile is still right because the section has been held since the search.
    list.insert(list.begin() + index, created);
    file = created;
    return result;
}

// The readOnly argument works both ways: it carries the caller's wish in, and after success the
// value the file ended up with. Both flags keep the caller's values when opening fails.
Integer TDataEngine::OpenFile(const AnsiString& name, bool inMemory, TBaseFile*& file,
                              bool& readOnlyAttribute, bool& readOnly, bool exclusive, bool temporary,
                              bool hidden) {
    std::lock_guard<TOSCriticalSection> guard(FileListSection(inMemory));
    std::vector<TBaseFile*>& list = FileList(inMemory);
    file = nullptr;
    Integer index;
    Integer result;
    if (FindFile(name, inMemory, index)) {
        TBaseFile* existing = list[std::size_t(index)];
        // A registered but closed object, such as a memory file between two uses, takes its modes
        // from this opening.
        if (!existing->IsOpen()) {
            existing->Exclusive = exclusive;
            existing->Temporary = temporary;
            existing->Hidden = hidden;
            existing->ReadOnly = readOnly;
        } else {
            // Sharing needs both sides to agree: an exclusive holder shuts out newcomers, and a
            // newcomer that wants exclusive use is refused while anyone has the file open.
            if (existing->Exclusive || exclusive) return -VANTOR_OSEACCES;
            existing->ReadOnly = readOnly;
        }
        result = existing->Open();
        file = existing;
    } else {
        // A memory file has no disk copy to load, so it must have been created before it can be
        // opened.
        if (inMemory) return -VANTOR_OSENOENT;
        TBaseFile* opened = NewFile(this, false);
        opened->SetName(name);
        opened->Exclusive = exclusive;
        opened->Temporary = temporary;
        opened->Hidden = hidden;
        opened->ReadOnly = readOnly;
        result = opened->Open();
        if (result < 0) {
            delete opened;
            return result;
        }
        list.insert(list.begin() + index, opened);
        file = opened;
    }
    if (result >= 0) {
        readOnlyAttribute = file->ReadOnlyAttribute;
        readOnly = file->ReadOnly;
    }
    return result;
}

Integer TDataEngine::CloseFile(TBaseFile* file, bool inMemory, Integer handle) {
    std::lock_guard<TOSCriticalSection> guard(FileListSection(inMemory));
    std::vector<TBaseFile*>& list = FileList(inMemory);
    // Searching by pointer turns away a file that has already left the registry before anything in
    // it is touched.
    auto it = std::find(list.begin(), list.end(), file);
    if (it == list.end() || !file->IsOpen()) return -VANTOR_OSENOENT;
    file->Close(handle);
    // Other openings of the same file remain, so the object must stay alive for them.
    if (file->IsOpen()) return 0;
    if (file->Temporary) {
        file->Delete();
    } else if (inMemory) {
        return 0; // a memory file keeps its content while closed
    }
    // Reached by physical files and by temporary files of either kind. The entry goes before the
    // object, so that the list holds no dangling pointer.
    list.erase(it);
    delete file;
    return 0;
}

Integer TDataEngine::RenameFile(const AnsiString& oldName, bool inMemory, const AnsiString& newName) {
    std::lock_guard<TOSCriticalSection> guard(FileListSection(inMemory));
    std::vector<TBaseFile*>& list = FileList(inMemory);
    Integer index;
    // Closed memory files keep their names too, so a name can be taken although nobody has the
    // file open. Only the registry is asked here; what the disk holds is left to Rename.
    if (FindFile(newName, inMemory, index)) return -VANTOR_OSEACCES;
    if (FindFile(oldName, inMemory, index)) {
        TBaseFile* file = list[std::size_t(index)];
        if (file->IsOpen()) return -VANTOR_OSEACCES;
        Integer result = file->Rename(newName);
        if (result == 0) {
            // The file has to move to its new place in the order. The search comes after the
            // removal because taking the entry out shifts those behind it: renaming "a" to "d" in
            // a, b, c leaves b, c and gives index 2.
            list.erase(list.begin() + index);
            FindFile(newName, inMemory, index);
            list.insert(list.begin() + index, file);
        }
        return result;
    }
    if (inMemory) return -VANTOR_OSENOENT;
    // A physical file nobody has registered needs an object only for the length of this call; it
    // does not enter the list.
    TPhysicalFile transient(this);
    transient.SetName(oldName);
    return transient.Rename(newName);
}

Integer TDataEngine::DeleteFile(const AnsiString& name, bool inMemory) {
    std::lock_guard<TOSCriticalSection> guard(FileListSection(inMemory));
    std::vector<TBaseFile*>& list = FileList(inMemory);
    Integer index;
    if (FindFile(name, inMemory, index)) {
        TBaseFile* file = list[std::size_t(index)];
        // An open file is still pointed to by its users, so neither the content nor the object may
        // go.
        if (file->IsOpen()) return -VANTOR_OSEACCES;
        Integer result = file->Delete();
        // The entry and the object are dropped whatever Delete returned; the caller learns the
        // outcome from the result.
        list.erase(list.begin() + index);
        delete file;
        return result;
    }
    if (inMemory) return -VANTOR_OSENOENT;
    TPhysicalFile transient(this);
    transient.SetName(name);
    return transient.Delete();
}
