#pragma once
// The model behind the file list of the synchronisation window: for each of the diary's six update
// folders the sorted list of its update files, rescanned only when marked stale, driving a virtual list
// box through its item count. Sending, receiving, applying and moving files keep it up to date file by
// file while it exists.

#include <array>

#include "platform/rtl/classes.h"

class TCustomListBox;
class TComponent;

class TViDat : public TStringList {
public:
    // The six folders in this order.
    enum TFolder { vdInbox, vdInboxProcessed, vdInboxPending, vdOutbox, vdOutboxProcessed, vdOutboxPending };
    static constexpr int FolderCount = 6;

    // The entries of the open diary's folders, all stale; the change handler fires as they are added. The
    // list box's Tag is the index of the folder it shows.
    TViDat(TCustomListBox* listBox, TNotifyEvent onChange, TComponent* window);
    ~TViDat() override;

    // A sorted, case-insensitive list that accepts duplicates.
    static TStringList* NewFileList();
    TStringList* GetFileList(int index) const;
    // The n-th file name of an entry; empty when there is no such entry or file.
    AnsiString GetFileName(int index, int n) const;
    // The entry's folder followed by its n-th file name; empty when the entry does not exist.
    AnsiString GetFilePath(int index, int n) const;
    // Adds the file to the entry of its folder; the entry's index, -1 when the folder is none of the six.
    int AddFile(const AnsiString& path);
    void RemoveFile(const AnsiString& path);
    // Marks the entry stale and shows it.
    void Invalidate(int index);
    // Rescans a stale entry's ".tvnu" files, then gives the list box the entry's count.
    void ShowFolder(int index);
    bool Stale(int index) const { return index >= 0 && index < FolderCount && fStale[std::size_t(index)]; }

private:
    int EntryOfPath(const AnsiString& path) const;
    void SetShownCount(int index);
    TCustomListBox* fListBox;
    TComponent* fWindow;
    std::array<bool, FolderCount> fStale{};
};
