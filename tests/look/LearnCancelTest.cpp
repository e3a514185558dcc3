// Every way of cancelling a waiting MIDI learn ends it and words it the same:
// "MIDI LEARN  |  CANCELLED" (the editor's Escape calls cancelMidiLearn too).
#include "MidiLearnMenu.h"

#include "ZelvoMordavelProcessor.h"

#include "JuceEnvironment.h"

#include <gtest/gtest.h>

using namespace zelvo::mordavel::ui;

TEST (LearnCancel, EveryCancelReadsTheSame)
{
    ZelvoMordavelProcessor proc;
    const std::vector<int> targets { 4, 9 };

    struct Case
    {
        const char* how;
        std::function<void (const StatusSink&)> cancel;
    };
    const Case cases[] = {
        { "one-target menu", [&] (const StatusSink& s) { applyMidiMenu (proc, 4, "EDGE", cancelItem, s); } },
        { "list menu", [&] (const StatusSink& s) { applyMidiMenuFor (proc, targets, cancelItem, s); } },
        { "direct", [&] (const StatusSink& s) { cancelMidiLearn (proc, s); } },
    };

    for (const auto& c : cases)
    {
        proc.midiMap->startLearn (9);
        ASSERT_TRUE (proc.midiMap->isLearning());
        juce::StringArray said;
        c.cancel ([&said] (const juce::String& s) { said.add (s); });
        EXPECT_FALSE (proc.midiMap->isLearning()) << c.how;
        EXPECT_EQ (said, juce::StringArray { "MIDI LEARN  |  CANCELLED" }) << c.how;
        EXPECT_EQ (said[0], kLearnCancelled) << c.how;

        // No sink, no learn waiting: still quiet and safe.
        c.cancel ({});
        EXPECT_FALSE (proc.midiMap->isLearning()) << c.how;
    }

    // The menus offer the cancel only while a learn waits.
    const auto hasCancel = [] (const juce::PopupMenu& menu)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == cancelItem)
                return true;
        return false;
    };
    EXPECT_FALSE (hasCancel (makeMidiMenu (proc, 4)));
    proc.midiMap->startLearn (4);
    EXPECT_TRUE (hasCancel (makeMidiMenu (proc, 4)));
    EXPECT_TRUE (hasCancel (makeMidiMenuFor (proc, targets, "THE WHEEL")));
    cancelMidiLearn (proc, {});
}
