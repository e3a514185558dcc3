// The window-test harness itself: a window that never shows, or a command
// that never ends, costs the test its timeout and no more, and leaves no
// process running behind it.

#include "XHarness.h"

#include <signal.h>

namespace
{
    double now()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    /** Process groups started since `from` that still have a process in them,
        after a moment for the system to reap what was orphaned. */
    std::vector<pid_t> groupsLeft (size_t from)
    {
        std::vector<pid_t> left;
        for (int tries = 0; tries < 20; ++tries)
        {
            left.clear();
            for (size_t i = from; i < e2e::startedGroups().size(); ++i)
                if (::kill (-e2e::startedGroups()[i], 0) == 0)
                    left.push_back (e2e::startedGroups()[i]);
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
