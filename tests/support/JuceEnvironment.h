#pragma once

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <memory>

namespace juce
{
    // JUCE's own message loop step on Linux (the public loop needs modal loops).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

/** A message manager for the whole test binary (timers, listeners, async
    calls). No window is made, so no display is needed. */
class JuceEnvironment : public testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

    /** Runs the message loop for a while: timers and async calls arrive. */
    static void pump (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    /** Delivers every message waiting now, and those they post in turn. */
    static void deliverPending()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
