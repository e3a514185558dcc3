// The window-test harness itself: a window that never shows, or a command
// that never ends, costs the test its timeout and no more, and leaves no
// process running behind it.

#include "XHarness.h"

#include <algorithm>
#include <vector>

namespace
{
    double now()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    /** Process groups started since `from` that still have a process
        running in them (a zombie waiting for the system to reap it is not),
        after a moment for the kills to land. */
    std::vector<pid_t> groupsLeft (size_t from)
    {
        const std::vector<pid_t> started (e2e::startedGroups().begin() + (std::ptrdiff_t) from, e2e::startedGroups().end());
        std::vector<pid_t> left;
        for (int tries = 0; tries < 50; ++tries)
        {
            left.clear();
            for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
            {
                // "pid (name) state ppid pgrp ...": the name may hold anything but the last ')'.
                const auto stat = entry.getChildFile ("stat").loadFileAsString();
                const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
                if (fields.size() < 4 || fields[0] == "Z")
                    continue;
                const auto group = (pid_t) fields[2].getIntValue();
                if (std::find (started.begin(), started.end(), group) != started.end()
                    && std::find (left.begin(), left.end(), group) == left.end())
                    left.push_back (group);
            }
            if (left.empty())
                break;
            juce::Thread::sleep (100);
        }
        return left;
    }
} // namespace

TEST (Harness, ACommandThatNeverEndsIsKilledAtItsTimeout)
{
    const auto before = e2e::startedGroups().size();

    // A command that hangs, and one more it left running in the background.
    const auto started = now();
    EXPECT_FALSE (e2e::run ({ "sh", "-c", "sleep 600 & exec sleep 600" }, 500).has_value());
    EXPECT_LT (now() - started, 500 + 3000);

    EXPECT_EQ (e2e::run ({ "sh", "-c", "echo shown; sleep 600 &" }, 5000), juce::String ("shown\n"))
        << "its output is read; what it left behind does not hold the wait";
    EXPECT_FALSE (e2e::run ({ "sh", "-c", "exit 3" }).has_value());
    EXPECT_FALSE (e2e::run ({ "no-such-program-here" }).has_value());

    EXPECT_EQ (groupsLeft (before), std::vector<pid_t> {});
}

TEST (Harness, AWindowThatNeverShowsEndsWithinItsTimeout)
{
    const auto before = e2e::startedGroups().size();
    {
        e2e::App app (e2e::freshHome());
        ASSERT_TRUE (app.hasDisplay());

        // xdotool search --sync waits for ever on its own.
        auto started = now();
        EXPECT_FALSE (app.windowNamed ("^NO SUCH WINDOW$", 1000).has_value());
        EXPECT_LT (now() - started, 1000 + 3000);

        // A program that runs but shows no window.
        app.windowTimeoutMs = 1500;
        started = now();
        EXPECT_FALSE (app.start ({ "sleep", "600" }));
        EXPECT_LT (now() - started, 1500 + 3000);

        started = now();
        EXPECT_FALSE (app.quit()) << "it had to be killed";
        EXPECT_LT (now() - started, 3000);
    }
    // The display, the program and every xdotool are gone.
    EXPECT_GE (e2e::startedGroups().size() - before, 4u);
    EXPECT_EQ (groupsLeft (before), std::vector<pid_t> {});
}
