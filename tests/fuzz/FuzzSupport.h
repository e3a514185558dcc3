#pragma once

// Shared by the fuzz targets: a temporary HOME (the targets write the MIDI
// map and template files), a message manager, and a scratch file for inputs.

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace juce
{
    // JUCE's own message loop step on Linux (the public loop needs modal loops).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace fuzzing
{
    inline void setUp()
    {
        static bool done = false;
        if (done)
            return;
        done = true;

        std::string home = "/tmp/zelvo-fuzz-XXXXXX";
        if (::mkdtemp (home.data()) == nullptr)
            std::abort();
        ::setenv ("HOME", home.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);

        // Never torn down: JUCE's own statics may be gone by the time exit
        // handlers would run its destructor.
        static auto* juce = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (juce);
    }

    /** What a host's message loop does between one input and the next: every
        message posted is delivered (or dropped, its receiver gone) and freed.
        Undelivered, they pile up in JUCE's queue for as long as the target runs. */
    inline void deliverMessages()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    /** The input as a file (file readers take files). */
    inline juce::File asFile (const uint8_t* data, size_t size, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithData (data, size);
        return file;
    }
} // namespace fuzzing
