#pragma once

// Drives the built standalone application in a virtual X display through real
// window events (xdotool), and reads back what it shows (xwd screenshots).
// Every wait is bounded, and every process started here ends with the test:
// each runs in a process group of its own that is killed when its Process
// goes, and dies with the test process should that be killed first.

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace e2e
{

/** The process groups started so far (one per Process), for the harness's own test. */
inline std::vector<pid_t>& startedGroups()
{
    static std::vector<pid_t> groups;
    return groups;
}

/** A child process leading a process group of its own. Going, it kills that
    group (whatever the child started too); the child gets SIGKILL if the test
    process dies first. */
class Process
{
public:
    Process() = default;
    ~Process() { stop(); }

    Process (const Process&) = delete;
    Process& operator= (const Process&) = delete;

    /** Starts command (looked up in PATH); with captureOutput its standard
        output is kept for output(), otherwise it goes nowhere, as stderr does. */
    bool start (const juce::StringArray& command, bool captureOutput)
    {
        if (command.isEmpty() || pid > 0)
            return false;

        // Everything the child needs is made before the fork: after it only
        // async-signal-safe calls are allowed.
        std::vector<std::string> words;
        for (const auto& w : command)
            words.push_back (w.toStdString());
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back (w.data());
        argv.push_back (nullptr);

        int fds[2] { -1, -1 };
        if (captureOutput && ::pipe2 (fds, O_CLOEXEC) != 0)
            return false;

        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::setpgid (0, 0);
            ::prctl (PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit (127);
            const int null = ::open ("/dev/null", O_RDWR | O_CLOEXEC);
            ::dup2 (null, 0);
            ::dup2 (captureOutput ? fds[1] : null, 1);
            ::dup2 (null, 2);
            ::execvp (argv[0], argv.data());
            ::_exit (127);
        }
        if (captureOutput)
            ::close (fds[1]);
        if (child < 0)
        {
            if (captureOutput)
                ::close (fds[0]);
            return false;
        }
        ::setpgid (child, child); // as the child does: whichever runs first
        pid = child;
        readEnd = captureOutput ? fds[0] : -1;
        if (readEnd >= 0)
            ::fcntl (readEnd, F_SETFL, O_NONBLOCK);
        startedGroups().push_back (pid);
        return true;
    }

    /** True until the child has ended (it is reaped only by finish or stop). */
    bool isRunning() const
    {
        if (pid <= 0)
            return false;
        siginfo_t info {};
        return ::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }

    /** Waits up to timeoutMs for the child to end, reading its output the
        while, then ends whatever it left behind. Its exit code; -1 when it
        was killed at the timeout, ended by a signal or never started. */
    int finish (int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        const auto left = [deadline] { return (int) std::max (0.0, deadline - juce::Time::getMillisecondCounterHiRes()); };

        while (pid > 0 && isRunning())
        {
            if (left() == 0)
            {
                stop();
                return -1;
            }
            waitForOutput (std::min (left(), 20));
        }
        if (pid <= 0)
            return -1;

        // Ended but not yet reaped, so its group id stays its own: end what
        // it may have left running, then take the rest of the output.
        ::kill (-pid, SIGKILL);
        while (readEnd >= 0 && left() > 0)
            waitForOutput (std::min (left(), 20));
        int status = 0;
        ::waitpid (pid, &status, 0);
        pid = -1;
        closeReadEnd();
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    /** Kills the child's whole group and reaps the child. */
    void stop()
    {
        if (pid > 0)
        {
            ::kill (-pid, SIGKILL);
            ::kill (pid, SIGKILL); // should it not have its own group yet
            int status = 0;
            while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
            pid = -1;
        }
        closeReadEnd();
    }

    const std::string& output() const { return out; }
    pid_t id() const { return pid; }

private:
    void waitForOutput (int ms)
    {
        if (readEnd < 0)
        {
            ::poll (nullptr, 0, ms);
            return;
        }
        pollfd p { readEnd, POLLIN, 0 };
        if (::poll (&p, 1, ms) <= 0)
            return;
        char buffer[4096];
        const auto n = ::read (readEnd, buffer, sizeof buffer);
        if (n > 0)
            out.append (buffer, (size_t) n);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            closeReadEnd();
    }

    void closeReadEnd()
    {
        if (readEnd >= 0)
            ::close (readEnd);
        readEnd = -1;
    }

    pid_t pid = -1;
    int readEnd = -1;
    std::string out;
};

/** Runs a command to its end, for at most timeoutMs; its standard output, or
    nothing when it failed or took longer (it is killed then). */
inline std::optional<juce::String> run (const juce::StringArray& command, int timeoutMs = 20000)
{
    Process child;
    if (! child.start (command, true) || child.finish (timeoutMs) != 0)
        return std::nullopt;
    return juce::String::fromUTF8 (child.output().data(), (int) child.output().size());
}

/** A picture as RGB rows, from a PPM. */
struct Picture
{
    int width = 0, height = 0;
    juce::MemoryBlock rgb;

    juce::uint32 at (int x, int y) const
    {
        const auto* p = static_cast<const juce::uint8*> (rgb.getData()) + 3 * (y * width + x);
        return (juce::uint32) p[0] << 16 | (juce::uint32) p[1] << 8 | p[2];
    }

    /** How many pixels of region r differ by more than tolerance (in a
        channel) from those of r moved by offset, in this picture. Shading
        varies across a panel; lettering stands out. */
    int differencesWithin (juce::Rectangle<int> r, juce::Point<int> offset, int tolerance = 40) const
    {
        const auto channel = [] (juce::uint32 c, int shift) { return (int) ((c >> shift) & 0xff); };
        int n = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
            {
                const auto a = at (x, y), b = at (x + offset.x, y + offset.y);
                for (const int shift : { 0, 8, 16 })
                    if (std::abs (channel (a, shift) - channel (b, shift)) > tolerance)
                    {
                        ++n;
                        break;
                    }
            }
        return n;
    }

    /** How many pixels of the region differ from the same region of other
        by more than tolerance in a channel (0: any difference counts). */
    int differences (const Picture& other, juce::Rectangle<int> r, int tolerance = 0) const
    {
        const auto channel = [] (juce::uint32 c, int shift) { return (int) ((c >> shift) & 0xff); };
        int n = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
            {
                const auto a = at (x, y), b = other.at (x, y);
                for (const int shift : { 0, 8, 16 })
                    if (std::abs (channel (a, shift) - channel (b, shift)) > tolerance)
                    {
                        ++n;
                        break;
                    }
            }
        return n;
    }
};

/** A fresh folder under the test's HOME, for one run of the application. */
inline juce::File freshHome()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                      .getChildFile ("app-" + juce::Uuid().toString());
    folder.createDirectory();
    return folder;
}

/** An X display of its own and the application in it, with HOME in a fresh folder. */
class App
{
public:
    explicit App (juce::File homeFolder, juce::String screenSize = "1600x1200") : home (std::move (homeFolder))
    {
        for (int n = 0; n < 20 && xvfb == nullptr; ++n)
        {
            display = ":" + juce::String (100 + juce::Random::getSystemRandom().nextInt (800));
            auto x = std::make_unique<Process>();
            if (x->start (juce::StringArray { "Xvfb", display, "-screen", "0", screenSize + "x24", "-nolisten", "tcp" }, false))
            {
                juce::Thread::sleep (700);
                if (x->isRunning())
                    xvfb = std::move (x);
            }
        }
    }

    ~App()
    {
        quit();
        xvfb.reset();
    }

    bool hasDisplay() const { return xvfb != nullptr; }

    /** How long start() waits for the window to show. */
    int windowTimeoutMs = 20000;

    /** Starts the program (the application unless told otherwise) and waits
        for its window; false when it does not show within windowTimeoutMs. */
    bool start (juce::StringArray program = {})
    {
       #if defined(ZELVO_STANDALONE)
        if (program.isEmpty())
            program.add (ZELVO_STANDALONE);
       #endif
        const auto h = home.getFullPathName();
        program.insert (0, "DISPLAY=" + display);
        program.insert (0, "XDG_CACHE_HOME=" + h + "/.cache");
        program.insert (0, "XDG_DATA_HOME=" + h + "/.local/share");
        // Settings away from ~/.config: the application must follow the variable.
        program.insert (0, "XDG_CONFIG_HOME=" + configFolder().getFullPathName());
        program.insert (0, "HOME=" + h);
        // Its standard error goes nowhere: a sanitizer's report goes to a file, read when it ends.
        reportsFolder().createDirectory();
        for (const char* name : { "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS" })
        {
            const auto* set = std::getenv (name);
            program.insert (0, juce::String (name) + "=" + (set != nullptr ? juce::String (set) + ":" : juce::String())
                                   + "log_path=" + reportsFolder().getChildFile ("report").getFullPathName());
        }
        program.insert (0, "env");
        app = std::make_unique<Process>();
        if (! app->start (program, false))
            return false;

        const auto found = xdo ({ "search", "--sync", "--onlyvisible", "--name", "^ZELVO MORDAVEL$" }, windowTimeoutMs);
        if (! found.has_value())
            return false;
        window = found->upToFirstOccurrenceOf ("\n", false, false).trim();

        const auto geometry = xdo ({ "getwindowgeometry", "--shell", window });
        if (! geometry.has_value())
            return false;
        frame = shellGeometry (*geometry);
        juce::Thread::sleep (1500); // the first paints and the title's deciphering
        return true;
    }

    /** Closes the window with its close button, as a user would; the
        application saves its state. An application without a window, or one
        that does not end within 10 s, is killed. */
    bool quit()
    {
        if (app == nullptr || ! app->isRunning())
        {
            app.reset();
            failOnReports();
            return true;
        }
        if (window.isNotEmpty())
            click ({ frame.getRight() - 18, frame.getY() + 14 });
        const bool ended = window.isNotEmpty() && app->finish (10000) >= 0;
        app.reset();
        failOnReports();
        return ended;
    }

    /** Where a sanitizer in the application writes its reports. */
    juce::File reportsFolder() const { return home.getChildFile ("sanitizer-reports"); }

    /** The frame of a visible window whose name matches, waiting up to timeoutMs for it to show. */
    std::optional<juce::Rectangle<int>> windowNamed (const juce::String& pattern, int timeoutMs = 20000)
    {
        const auto found = xdo ({ "search", "--sync", "--onlyvisible", "--name", pattern }, timeoutMs);
        if (! found.has_value())
            return std::nullopt;
        const auto id = found->upToFirstOccurrenceOf ("\n", false, false).trim();
        const auto geometry = xdo ({ "getwindowgeometry", "--shell", id });
        if (! geometry.has_value())
            return std::nullopt;
        return shellGeometry (*geometry);
    }

    std::optional<juce::String> xdo (juce::StringArray args, int timeoutMs = 20000)
    {
        args.insert (0, "xdotool");
        args.insert (0, "DISPLAY=" + display);
        args.insert (0, "env");
        return run (args, timeoutMs);
    }

    /** XDG_CONFIG_HOME of the application: its settings and the editor's. */
    juce::File configFolder() const { return home.getChildFile ("xdg-config"); }

    /** Where the application keeps the user's files. */
    juce::File productFolder() const { return home.getChildFile ("Music/Halvenor/ZELVO MORDAVEL"); }

    /** The editor's top-left on the screen: below the window's border, title bar and notification bar. */
    juce::Point<int> editorOrigin() const { return frame.getPosition() + juce::Point<int> (1, 57); }

    /** A point of the editor's design space (at 100 %) on the screen. */
    juce::Point<int> screen (juce::Point<int> design) const { return editorOrigin() + design; }

    void move (juce::Point<int> p) { xdo ({ "mousemove", juce::String (p.x), juce::String (p.y) }); }

    void click (juce::Point<int> p, int button = 1)
    {
        move (p);
        juce::Thread::sleep (80);
        xdo ({ "click", juce::String (button) });
        juce::Thread::sleep (250);
    }

    void drag (juce::Point<int> from, juce::Point<int> to, int steps = 12)
    {
        move (from);
        juce::Thread::sleep (80);
        xdo ({ "mousedown", "1" });
        for (int i = 1; i <= steps; ++i)
        {
            move (from + (to - from) * i / steps);
            juce::Thread::sleep (30);
        }
        xdo ({ "mouseup", "1" });
        juce::Thread::sleep (250);
    }

    void keys (const juce::StringArray& names)
    {
        for (const auto& k : names)
        {
            xdo ({ "key", k });
            juce::Thread::sleep (120);
        }
    }

    void type (const juce::String& text)
    {
        xdo ({ "type", "--delay", "60", text });
        juce::Thread::sleep (200);
    }

    /** The whole screen now, as 8-bit RGB. */
    Picture capture()
    {
        Picture picture;
        const auto file = home.getChildFile ("shot.ppm");
        if (! run ({ "sh", "-c", "xwd -root -display " + display + " | xwdtopnm 2>/dev/null | pnmdepth 255 > "
                                     + file.getFullPathName().quoted() + " 2>/dev/null" }))
            return picture;

        juce::MemoryBlock data;
        file.loadFileAsData (data);
        const auto* bytes = static_cast<const char*> (data.getData());
        const auto size = data.getSize();

        // "P6", width, height, maximum, each after white space, then one white space and the samples.
        size_t at = 2;
        int fields[3] {};
        for (auto& field : fields)
        {
            while (at < size && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) bytes[at]))
                ++at;
            while (at < size && bytes[at] >= '0' && bytes[at] <= '9')
                field = field * 10 + (bytes[at++] - '0');
        }
        ++at;

        const auto needed = (size_t) (3 * fields[0] * fields[1]);
        if (fields[2] != 255 || at + needed > size)
            return picture;
        picture.width = fields[0];
        picture.height = fields[1];
        picture.rgb.append (bytes + at, needed);
        return picture;
    }

    /** The screen once region has stopped changing (animations, deciphering
        names): two captures 300 ms apart agree there, or 8 s have passed. */
    Picture settled (juce::Rectangle<int> region)
    {
        auto last = capture();
        for (int i = 0; i < 26; ++i)
        {
            juce::Thread::sleep (300);
            auto next = capture();
            if (next.width > 0 && last.width > 0 && next.differences (last, region) == 0)
                return next;
            last = std::move (next);
        }
        return last;
    }

    /** Waits up to timeoutMs for what to hold; a loaded machine is slow. */
    static bool waitFor (const std::function<bool()>& what, int timeoutMs = 8000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 100)
        {
            if (what())
                return true;
            juce::Thread::sleep (100);
        }
        return what();
    }

    /** Saves the screen as a PNG under ZELVO_E2E_SHOTS (when set), for a look by eye. */
    void keep (const juce::String& name)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("ZELVO_E2E_SHOTS", {});
        if (folder.isNotEmpty())
            run ({ "sh", "-c", "xwd -root -display " + display + " | xwdtopnm 2>/dev/null | pnmtopng > "
                                   + juce::File (folder).getChildFile (name + ".png").getFullPathName().quoted() });
    }

    juce::File home;
    juce::String display;
    juce::String window;
    juce::Rectangle<int> frame;

private:
    /** A sanitizer's report from the application fails the test, whatever it checks. */
    void failOnReports()
    {
        for (const auto& f : reportsFolder().findChildFiles (juce::File::findFiles, false))
        {
            ADD_FAILURE() << "the application's sanitizer reported:\n" << f.loadFileAsString();
            f.deleteFile();
        }
    }

    static juce::Rectangle<int> shellGeometry (const juce::String& text)
    {
        juce::StringPairArray values;
        for (const auto& line : juce::StringArray::fromLines (text))
            values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
        return { values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue() };
    }

    std::unique_ptr<Process> xvfb, app;
};

} // namespace e2e
