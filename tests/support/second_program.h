#pragma once
// The second program of a multi-program test: this test program started again with one test to run, a
// scenario, a program home of its own and the shared diary folder, so that it begins with an engine of
// its own and shares no file or lock with the first. The two talk over a pair of pipes, a byte at a time.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace test_support {

struct TProgramChannel {
    int Read = -1;
    int Write = -1;
    void Send(char c) const { (void)!::write(Write, &c, 1); }
    char Receive() const {
        char c = 0;
        return ::read(Read, &c, 1) == 1 ? c : 0;
    }
    // Whether a byte (or the end) waits within the milliseconds.
    bool Waiting(int ms) const {
        pollfd p{Read, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    // A line of text without its line break.
    void SendLine(const std::string& line) const {
        for (char c : line) Send(c);
        Send('\n');
    }
    // The next line; what came before the end when the other side closed.
    std::string ReceiveLine() const {
        std::string line;
        for (char c = Receive(); c != '\n' && c != 0; c = Receive()) line += c;
        return line;
    }
};

// What the second program is told; null texts when this program is not a second program.
struct TChildSettings {
    const char* Scenario = std::getenv("TARVELIX_CHILD_SCENARIO");
    const char* Home = std::getenv("TARVELIX_CHILD_HOME");
    const char* Folder = std::getenv("TARVELIX_CHILD_FOLDER");
    int Database = Number("TARVELIX_CHILD_DB");
    TProgramChannel Parent{Number("TARVELIX_CHILD_READ"), Number("TARVELIX_CHILD_WRITE")};

private:
    static int Number(const char* name) {
        const char* text = std::getenv(name);
        return text ? std::atoi(text) : -1;
    }
};

class TSecondProgram {
public:
    // Starts the test named childTest ("Suite.Name") with the scenario, its own home, its database number
    // and the folder holding the diary.
    // A prepare step given runs in the new process before the program starts (it may put the process
    // into namespaces of its own); a prepare that fails ends the process with 96.
    TSecondProgram(const char* childTest, const std::string& scenario, const std::string& home, int database,
                   const std::string& folder, const std::function<bool()>& prepare = nullptr) {
        int toChild[2], toParent[2];
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) std::abort();
        fPid = ::fork();
        if (fPid == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            if (prepare && !prepare()) ::_exit(96);
            ::setenv("TARVELIX_CHILD_SCENARIO", scenario.c_str(), 1);
            ::setenv("TARVELIX_CHILD_HOME", home.c_str(), 1);
            ::setenv("TARVELIX_CHILD_DB", std::to_string(database).c_str(), 1);
            ::setenv("TARVELIX_CHILD_FOLDER", folder.c_str(), 1);
            ::setenv("TARVELIX_CHILD_READ", std::to_string(toChild[0]).c_str(), 1);
            ::setenv("TARVELIX_CHILD_WRITE", std::to_string(toParent[1]).c_str(), 1);
            const std::string filter = std::string("--gtest_filter=") + childTest;
            ::execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
            ::_exit(97);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        fChannel = {toParent[0], toChild[1]};
    }
    ~TSecondProgram() {
        ::close(fChannel.Read);
        ::close(fChannel.Write);
        if (!fWaited) Wait();
    }
    TSecondProgram(const TSecondProgram&) = delete;
    TSecondProgram& operator=(const TSecondProgram&) = delete;

    pid_t Pid() const { return fPid; }
    void Send(char c) const { fChannel.Send(c); }
    char Receive() const { return fChannel.Receive(); }
    const TProgramChannel& Channel() const { return fChannel; }
    // The program's exit code after it ended within the milliseconds; -1 when it had to be killed.
    int WaitOrKill(int ms) {
        for (int waited = 0; waited < ms; waited += 10) {
            int status = 0;
            if (::waitpid(fPid, &status, WNOHANG) == fPid) {
                fWaited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::usleep(10000);
        }
        ::kill(fPid, SIGKILL);
        Wait();
        return -1;
    }
    // Ends the program at once, as a power cut would (SIGKILL); its status as Wait gives it (-1).
    int Kill() {
        ::kill(fPid, SIGKILL);
        return Wait();
    }
    // The program's exit code, -1 when it did not exit.
    int Wait() {
        int status = 0;
        ::waitpid(fPid, &status, 0);
        fWaited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t fPid = -1;
    TProgramChannel fChannel;
    bool fWaited = false;
};

// Runs the second program's scenario and ends the process with its code: 98 for an exception, 90 when
// the scenario object could not even be made.
template <class TChild>
[[noreturn]] void ExitWithScenario() {
    int code = 90;
    {
        TChild child;
        try {
            code = child.Run();
        } catch (...) {
            code = 98;
        }
    }
    std::_Exit(code);
}

} // namespace test_support
