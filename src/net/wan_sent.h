#pragma once
// The Outbox files of updates already sent, deleted away from the requests.
//
// Deleting a file whose blocks have reached the disk makes the caller wait while the file system frees them
// (a third of a millisecond on a disk mounted with discard, as long as a whole request to a nearby
// Switchboard), where renaming it costs a tenth of that. So a sent file is renamed into a hidden folder of
// the Outbox at the moment it used to be deleted, and a worker thread deletes the files held there while the
// next updates go out; Finish waits for it. A file renamed aside counts as sent exactly as a deleted one did:
// the Outbox is read without its subfolders, so a held file is never sent again, and a session cut short
// leaves its held files to the next one, which deletes them first.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/rtl/sysutils.h"

class TSentFiles {
public:
    // The hidden folder of the Outbox where sent files wait to be deleted.
    static constexpr const char* HoldingFolder = ".sent";

    // Deletes what an earlier session left in the outbox's holding folder.
    explicit TSentFiles(const AnsiString& outbox);
    // Waits for the worker.
    ~TSentFiles();
    TSentFiles(const TSentFiles&) = delete;
    TSentFiles& operator=(const TSentFiles&) = delete;

    // Renames the sent file into the holding folder and hands it to the worker; false when it could not be
    // renamed, which leaves the file where it was.
    bool Put(const AnsiString& path);
    // Waits until every file handed over has been deleted.
    void Finish();

private:
    void Hand(std::string osPath);
    void Work();

    std::string fFolder; // the holding folder's system path, empty when it could not be made
    std::mutex fMutex;
    std::condition_variable fWake;
    std::deque<std::string> fQueue;
    std::thread fWorker;
    bool fStop = false;
};
