#pragma once
// Test support for the table file tests: a temporary folder, an initialised engine, and real child
// processes that report back through pipes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/storage/data_engine.h"
#include "support/temp_folder.h"

namespace table_test {

using TTempFolder = test_support::TTempFolder;

// An engine initialised for the test with short lock waits, so that refused locks give up quickly.
class TEngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fEngine = std::make_unique<TDataEngine>();
        fEngine->TableReadLockRetryCount = 20;
        fEngine->TableWriteLockRetryCount = 20;
        fEngine->TableTransLockRetryCount = 20;
        fEngine->TableReadLockWaitTime = 1;
        fEngine->TableWriteLockWaitTime = 1;
        fEngine->TableTransLockWaitTime = 1;
        fEngine->Initialize("vantor.lck");
    }
    void TearDown() override {
        fEngine->Reset();
        fEngine.reset();
    }
    TDataEngine& Engine() { return *fEngine; }

    std::unique_ptr<TDataEngine> fEngine;
    TTempFolder fFolder;
};

// A one-byte message channel between a parent and a child process.
class TChannel {
public:
    TChannel() {
        if (::pipe(fFds) != 0) std::abort();
    }
    ~TChannel() {
        ::close(fFds[0]);
        ::close(fFds[1]);
    }
    void Send(char c) { (void)!::write(fFds[1], &c, 1); }
    char Receive() {
        char c = 0;
        return ::read(fFds[0], &c, 1) == 1 ? c : 0;
    }

private:
    int fFds[2];
};

// Runs body in a forked child; its result (0..255) becomes the exit code. Exceptions give 250.
inline pid_t StartChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child opens its own files: the parent's shared file objects (and with them the parent's
        // byte-range locks) must not be reused here.
        if (TDataEngine* engine = DataEngine()) {
            engine->LockPhysicalFileList();
            engine->FreePhysicalFiles();
            engine->UnlockPhysicalFileList();
        }
        int code = 250;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    return pid;
}

inline int WaitChild(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// The engine error code of what body raises; 0 when it raises nothing, -1 for another exception.
inline int ErrorCodeOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const EVANTOREngineError& e) {
        return e.ErrorCode();
    } catch (...) {
        return -1;
    }
    return 0;
}

} // namespace table_test
