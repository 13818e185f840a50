/*
 * Moves sent files aside by renaming them and deletes them on a background thread. Put renames and
 * Hand queues the path, starting the worker when none is running; Work takes paths from the front
 * until it is stopped and the queue is empty. fMutex guards the queue and the stop flag. After
 * Finish has joined the worker, a further Put starts a new one.
 */
#include "net/wan_sent.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/rtl/files.h"

TSentFiles::TSentFiles(const AnsiString& outbox) {
    const std::string folder = ToOSPath(FindFileCaseInsensitive(IncludeTrailingPathDelimiter(outbox) + HoldingFolder));
    // A folder that already exists is fine; after another failure fFolder stays empty and Put
    // returns false.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return;
    fFolder = folder;
    std::vector<std::string> left;
    if (DIR* dir = ::opendir(fFolder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") left.push_back(fFolder + "/" + name);
        }
        ::closedir(dir);
    }
    // Queued once the directory is closed, so the worker does not delete entries while readdir is
    // walking them.
    for (std::string& path : left) Hand(std::move(path));
}

TSentFiles::~TSentFiles() {
    Finish();
}

bool TSentFiles::Put(const AnsiString& path) {
    if (fFolder.empty()) return false;
    const std::string from = ToOSPath(FindFileCaseInsensitive(path));
    const std::size_t slash = from.find_last_of('/');
    std::string to = fFolder + "/" + (slash == std::string::npos ? from : from.substr(slash + 1));
    // A file of the same name left there by an earlier session was sent as well: it is replaced.
    if (std::rename(from.c_str(), to.c_str()) != 0) return false;
    Hand(std::move(to));
    return true;
}

void TSentFiles::Hand(std::string osPath) {
    std::lock_guard<std::mutex> hold(fMutex);
    fQueue.push_back(std::move(osPath));
    if (!fWorker.joinable()) {
        fStop = false;
        fWorker = std::thread([this] { Work(); });
    }
    fWake.notify_one();
}

void TSentFiles::Work() {
    std::unique_lock<std::mutex> hold(fMutex);
    for (;;) {
        fWake.wait(hold, [this] { return fStop || !fQueue.empty(); });
        if (fQueue.empty()) return; // stopped with nothing left
        const std::string path = std::move(fQueue.front());
        fQueue.pop_front();
        // The lock is released during the deletion, so Put does not wait for the disk.
        hold.unlock();
        ::unlink(path.c_str());
        hold.lock();
    }
}

void TSentFiles::Finish() {
    {
        std::lock_guard<std::mutex> hold(fMutex);
        if (!fWorker.joinable()) return;
        fStop = true;
    }
    fWake.notify_one();
    // Joined outside the lock, because Work needs the mutex to finish.
    fWorker.join();
}
