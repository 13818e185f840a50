#pragma once
// A desktop for the roads of a user: an X server of its own (Xvfb, 1600x1000 unless a road asks for
// another size) on a free display number,
// the openbox window manager on it, and the real program started on a home of its own. Everything the
// road does goes through real X input (xdotool's XTest keys and clicks); what it checks is what a user
// sees (window titles, places, screenshots of the root window) and what the program keeps (files).
// Every wait polls a state until a deadline, so a loaded machine only makes the road slower.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace desktop_test {

using Clock = std::chrono::steady_clock;

// Polls ready every 100 ms until it answers true or timeoutMs has passed; its last answer.
inline bool WaitFor(const std::function<bool()>& ready, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (ready()) return true;
        if (Clock::now() >= end) return ready();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Quotes a word for the shell.
inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A child process started with its own environment additions; ended (TERM, then KILL) when destroyed.
class TChild {
public:
    TChild() = default;
    TChild(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
           const std::string& log) {
        Start(argv, env, log);
    }
    ~TChild() { Stop(); }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    void Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& log) {
        fExit = -1;
        fPid = ::fork();
        if (fPid < 0) throw std::runtime_error("fork failed");
        if (fPid == 0) {
            ::setpgid(0, 0);
            for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
            if (FILE* f = std::fopen(log.c_str(), "a")) {
                ::dup2(fileno(f), 1);
                ::dup2(fileno(f), 2);
            }
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
    }
    pid_t Pid() const { return fPid; }
    // True while the process runs; records its exit code once it has ended.
    bool Running() {
        if (fPid <= 0) return false;
        int status = 0;
        const pid_t r = ::waitpid(fPid, &status, WNOHANG);
        if (r == 0) return true;
        fExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        fPid = -1;
        return false;
    }
    // Waits up to timeoutMs for the process to end by itself.
    bool WaitExit(int timeoutMs) {
        return WaitFor([this] { return !Running(); }, timeoutMs);
    }
    int ExitCode() const { return fExit; }
    void Stop() {
        if (!Running()) return;
        ::kill(fPid, SIGTERM);
        if (!WaitExit(5000)) {
            ::kill(fPid, SIGKILL);
            WaitExit(5000);
        }
    }

private:
    pid_t fPid = -1;
    int fExit = -1;
};

// A window as the X server places it: absolute place of its client area and its size.
struct TWindow {
    std::string id;
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;
    bool Valid() const { return !id.empty(); }
};

class TDesktop {
public:
    // Starts the X server on the first free display from the base (TARVELIX_DESKTOP_DISPLAY, else 830)
    // with a screen of width x height and the window manager on it; gallery is the folder that receives
    // the screenshots.
    explicit TDesktop(const std::string& gallery, int offset = 0, int width = 1600, int height = 1000)
        : fGallery(gallery), fWidth(width), fHeight(height) {
        std::filesystem::create_directories(gallery);
        const char* base = std::getenv("TARVELIX_DESKTOP_DISPLAY");
        int n = (base ? std::atoi(base) : 830) + offset * 4;
        for (int tries = 0; tries < 40 && fDisplay.empty(); ++tries, ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (std::filesystem::exists(lock) || std::filesystem::exists(socket)) continue;
            const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            fServer.Start({"Xvfb", ":" + std::to_string(n), "-screen", "0", screen, "-nolisten", "tcp",
                           "-noreset"},
                          {}, gallery + "/xvfb.log");
            const std::string display = ":" + std::to_string(n);
            if (WaitFor([&] { return !fServer.Running() || Shell("xdpyinfo -display " + display + " >/dev/null 2>&1") == 0; },
                        30000) &&
                fServer.Running())
                fDisplay = display;
            else
                fServer.Stop();
        }
        if (fDisplay.empty()) throw std::runtime_error("no free X display");
        fManager.Start({"openbox"}, {{"DISPLAY", fDisplay}}, gallery + "/openbox.log");
        // The window manager is up once it names itself on the root window.
        if (!WaitFor([this] { return Out("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; },
                     30000))
            throw std::runtime_error("openbox did not start");
    }
    ~TDesktop() {
        fManager.Stop();
        fServer.Stop();
    }

    const std::string& Display() const { return fDisplay; }
    const std::string& Gallery() const { return fGallery; }
    int Width() const { return fWidth; }
    int Height() const { return fHeight; }

    // Runs a command line on this display; its exit code.
    int Shell(const std::string& command) const {
        return std::system(("DISPLAY=" + fDisplay + " " + command).c_str());
    }
    // Runs a command line on this display; what it printed.
    std::string Out(const std::string& command) const {
        std::string out;
        if (FILE* p = ::popen(("DISPLAY=" + fDisplay + " " + command + " 2>/dev/null").c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            ::pclose(p);
        }
        return out;
    }

    // The visible windows whose title matches the pattern (an extended regular expression).
    std::vector<TWindow> Windows(const std::string& pattern) const {
        std::vector<TWindow> found;
        std::istringstream ids(Out("xdotool search --onlyvisible --name " + Quote(pattern)));
        std::string id;
        while (ids >> id) {
            TWindow w = Describe(id);
            if (w.Valid()) found.push_back(w);
        }
        return found;
    }
    // The window under that id with its absolute place (as xwininfo reports it).
    TWindow Describe(const std::string& id) const {
        TWindow w;
        const std::string info = Out("xwininfo -id " + id);
        std::smatch m;
        if (!std::regex_search(info, m, std::regex("Window id: \\S+ \"(.*)\""))) return w;
        w.id = id;
        w.title = m[1];
        Measure(w, info);
        return w;
    }
    // The newest visible window of the program whose title (as xdotool reads it, _NET_WM_NAME included)
    // matches, even one whose name xwininfo and a search by name do not see; an invalid window when none does.
    TWindow Named(const std::string& pattern) const {
        std::istringstream ids(Out("xdotool search --onlyvisible --class tarvelix"));
        const std::regex re(pattern);
        std::string id, last, title;
        while (ids >> id) {
            std::string name = Out("xdotool getwindowname " + id);
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
            if (std::regex_search(name, re)) last = id, title = name;
        }
        if (last.empty()) return TWindow{};
        const std::string info = Out("xwininfo -id " + last);
        TWindow w;
        w.id = last;
        w.title = title;
        Measure(w, info);
        return w;
    }
    // Waits for a visible window whose title matches; an invalid window when none came in time.
    TWindow WaitWindow(const std::string& pattern, int timeoutMs = 60000) const {
        TWindow found;
        WaitFor(
            [&] {
                auto all = Windows(pattern);
                if (all.empty()) return false;
                found = all.back();
                return true;
            },
            timeoutMs);
        return found;
    }
    // Waits until no visible window's title matches.
    bool WaitGone(const std::string& pattern, int timeoutMs = 60000) const {
        return WaitFor([&] { return Windows(pattern).empty(); }, timeoutMs);
    }
    // The title of the window that has the keyboard focus.
    std::string FocusTitle() const {
        std::string t = Out("xdotool getwindowfocus getwindowname");
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
        return t;
    }
    // Waits until the focused window's title matches.
    bool WaitFocus(const std::string& pattern, int timeoutMs = 60000) const {
        const std::regex re(pattern);
        return WaitFor([&] { return std::regex_search(FocusTitle(), re); }, timeoutMs);
    }

    // The title of the topmost managed window (the window manager's stacking list, bottom first).
    std::string TopTitle() const {
        std::smatch m;
        const std::string list = Out("xprop -root _NET_CLIENT_LIST_STACKING");
        if (!std::regex_search(list, m, std::regex("(0x[0-9a-f]+)\\s*$"))) return std::string();
        return Out("xdotool getwindowname " + std::string(m[1]));
    }
    // Waits until the topmost window's title matches.
    bool WaitTop(const std::string& pattern, int timeoutMs = 30000) const {
        const std::regex re(pattern);
        return WaitFor([&] { return std::regex_search(TopTitle(), re); }, timeoutMs);
    }

    // Real key presses (xdotool's names, as "alt+f", "Tab", "Return"), one after another.
    void Keys(const std::string& keys) const { Shell("xdotool key --delay 60 " + keys); }
    // Real typing of a text.
    void Type(const std::string& text) const { Shell("xdotool type --delay 40 " + Quote(text)); }
    // A real click (button 1) at a place of the screen; two when double.
    void Click(int x, int y, bool twice = false) const {
        Shell("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click " +
              (twice ? "--repeat 2 --delay 80 " : "") + "1");
    }
    // A click at a place inside a window's client area.
    void Click(const TWindow& w, int dx, int dy, bool twice = false) const { Click(w.x + dx, w.y + dy, twice); }
    // A real drag with button 1 from one place of the screen to another, as a person drags: the pointer
    // rests on the place before the press, the press is held a moment, the pointer moves in small steps
    // with a pause between them, and rests on the target before the release, so that a slow program sees
    // the press, the moves and the release where they were made.
    // With escape, Esc is pressed on the target while the button is still held, before the release.
    void Drag(int x1, int y1, int x2, int y2, bool escape = false) const {
        Shell("xdotool mousemove --sync " + std::to_string(x1) + " " + std::to_string(y1) +
              " sleep 0.3 mousedown 1 sleep 0.3");
        const int steps = 12;
        for (int i = 1; i <= steps; ++i)
            Shell("xdotool mousemove --sync " + std::to_string(x1 + (x2 - x1) * i / steps) + " " +
                  std::to_string(y1 + (y2 - y1) * i / steps) + " sleep 0.08");
        if (escape) Shell("xdotool sleep 0.4 key Escape");
        Shell("xdotool sleep 0.4 mouseup 1");
    }

    // A screenshot of the whole screen, saved in the gallery as name.png; its path.
    std::string Screenshot(const std::string& name) const {
        const std::string path = fGallery + "/" + name + ".png";
        Shell("import -window root " + Quote(path) + " >/dev/null 2>&1");
        return path;
    }

private:
    // The window's absolute place and size from what xwininfo printed about it.
    static void Measure(TWindow& w, const std::string& info) {
        auto number = [&](const char* label) {
            std::smatch v;
            return std::regex_search(info, v, std::regex(std::string(label) + ":\\s+(-?\\d+)")) ? std::stoi(v[1]) : 0;
        };
        w.x = number("Absolute upper-left X");
        w.y = number("Absolute upper-left Y");
        w.width = number("Width");
        w.height = number("Height");
    }

    std::string fGallery;
    int fWidth, fHeight;
    std::string fDisplay;
    TChild fServer;
    TChild fManager;
};

} // namespace desktop_test
