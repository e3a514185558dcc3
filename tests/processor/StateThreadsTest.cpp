// Saving and restoring the state on two host threads while a third edits the
// sound as the message thread would. Run under a sanitizer build as well.

#include "ZelvoMordavelProcessor.h"

#include "JuceEnvironment.h"
#include "XmlFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace zelvo::mordavel;
using zelvo::mordavel::ui::HistoryNames;

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    /** A state with names, shores, a pad set-up and links: everything a save reads. */
    juce::MemoryBlock stateOf (int preset, const char* shoreName)
    {
        ZelvoMordavelProcessor p;
        p.loadFactoryPreset (preset);
        p.heldNames.soundName = shoreName;
        p.pad->set ("corners", preset % 2 == 0);
        ZelvoMordavelProcessor::Shores shores;
        shores[1] = ZelvoMordavelProcessor::Shore { shoreName, getFactoryPresets()[(size_t) preset + 1].values };
        shores[4] = ZelvoMordavelProcessor::Shore { "FOURTH", getFactoryPresets()[(size_t) preset + 2].values };
        p.putShores (shores);
        p.midiMap->links[(size_t) zelvo::MidiMap::slotOf (1 + preset % 16, 7)] = param::edge + 1;
        juce::MemoryBlock b;
        p.getStateInformation (b);
        return b;
    }

    bool isWholeState (const juce::MemoryBlock& b)
    {
        if (b.getSize() < 9)
            return false;
        const auto xml = zelvo::parseXmlSafely (static_cast<const char*> (b.getData()) + 8, b.getSize() - 9);
        return xml != nullptr && xml->hasTagName ("ZELVO_MORDAVEL") && xml->getChildByName ("VAIVEN") != nullptr
            && xml->getNumChildElements() >= 340;
    }
} // namespace

TEST (StateThreads, SaveAndRestoreOnTwoThreadsWhileAThirdEdits)
{
    // Restores save the MIDI map: keep it out of the other tests' way.
    getUserProductFolder().deleteRecursively();
    const std::vector<juce::MemoryBlock> states { stateOf (3, "ALPHA"), stateOf (120, "BETA  SHORE"), stateOf (40, "GAMMA") };

    ZelvoMordavelProcessor p;
    std::atomic<bool> editing { true };
    std::atomic<int> saves { 0 }, restores { 0 }, broken { 0 };

    std::thread saver ([&] {
        while (editing.load())
        {
            juce::MemoryBlock b;
            p.getStateInformation (b);
            if (! isWholeState (b))
                ++broken;
            ++saves;
        }
    });

    std::thread restorer ([&] {
        for (size_t i = 0; editing.load(); ++i)
        {
            const auto& b = states[i % states.size()];
            p.setStateInformation (b.getData(), (int) b.getSize());
            ++restores;
        }
    });

    // The message thread's edits of everything the state holds.
    ZelvoMordavelProcessor::Shores shores;
    for (int round = 0; round < 60; ++round)
    {
        p.loadFactoryPreset ((round * 37) % 206);
        shores[(size_t) (1 + round % 7)] = ZelvoMordavelProcessor::Shore { "S" + juce::String (round), p.currentValues() };
        p.changeShores (shores, "VAIVEN  SHORE");
        p.pad->set ("hold", round % 2 == 0);
        p.pad->applyTemplate (p.pad->setup.builtIns[(size_t) round % 12], true);
        p.roll ({ "WHEEL", "STEPS" }, 0.5f);
        p.toggleOriginal();
        p.applyReset ({ "FOLLOW", "SHORES" });
        {
            const juce::ScopedLock lock (p.stateLock);
            p.undoManager.undo();
            p.heldNames.sequenceName = "SEQ " + juce::String (round);
        }
        EXPECT_FALSE (p.getHeldNames().presetName.isEmpty());
        EXPECT_LE (p.getShores().size(), 8u);
    }

    editing = false;
    saver.join();
    restorer.join();

    EXPECT_EQ (broken.load(), 0);
    EXPECT_GT (saves.load(), 0);
    EXPECT_GT (restores.load(), 0);

    // Whatever came last, the processor still saves and restores whole.
    juce::MemoryBlock last;
    p.getStateInformation (last);
    EXPECT_TRUE (isWholeState (last));
    ZelvoMordavelProcessor q;
    q.setStateInformation (last.getData(), (int) last.getSize());
    juce::MemoryBlock again;
    q.getStateInformation (again);
    EXPECT_EQ (last, again);
    getUserProductFolder().deleteRecursively();
}
