/*
 * Exercises MidiMap by feeding it hand-built MIDI blocks and then reading its link table, its
 * mailboxes, the parameters it moves and the XML it saves. A link is stored as target + 1 in the
 * slot for a channel and controller, with 0 meaning unused, so tests that write links directly
 * must add the 1 themselves. Learning, program changes and actions each leave one pending value
 * that a take call returns once, then -1. Most tests go through the fixture's send, which rebuilds
 * the block and runs handleBlock. The persistence tests read back through a second MidiMap, so
 * what they see can only have come from the tree or the disc.
 */
#include "ControlSetup.h"
#include "MidiMap.h"
#include "TestProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <pwd.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zelvo;
using mordavel::getParamSpec;
namespace param = mordavel::param;

namespace
{
    using Bytes = std::vector<juce::uint8>;

    // Channels count from 1 here but from 0 in the status byte's low four bits: channel 3 gives
    // 0xB0 + 3 - 1 = 0xB2. Channel must stay within 1 to 16, since 17 would spill over into 0xC0,
    // a program change.
    Bytes cc (int channel, int controller, int value)
    {
        return { static_cast<juce::uint8> (0xB0 + channel - 1), static_cast<juce::uint8> (controller),
                 static_cast<juce::uint8> (value) };
    }

    Bytes program (int channel, int number)
    {
        return { static_cast<juce::uint8> (0xC0 + channel - 1), static_cast<juce::uint8> (number) };
    }

    // Copies the bytes out, because the iterator's data pointer refers to the buffer's own memory.
    // Sample positions are dropped, so comparisons cover content and order but not timing.
    std::vector<Bytes> eventsOf (const juce::MidiBuffer& buffer)
    {
        std::vector<Bytes> events;
        for (const auto meta : buffer)
            events.emplace_back (meta.data, meta.data + meta.numBytes);
        return events;
    }

    // GoogleTest builds a new fixture for each test, so links and pending values never carry over.
    // The product folder on disc does outlive a test, which is why SetUp cleans it.
    class MidiMapTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            test::cleanProductFolder();
            MidiMap::prepareScratch (scratch);
        }

        /** One block holding the events, in order. */
        void send (const std::vector<Bytes>& events, int channel = 0, bool programChanges = true)
        {
            midi.clear();
            int position = 0;
            // Each event gets its own sample position, so the buffer keeps them in the order
            // given. Channel 0 means no channel filter.
            for (const auto& e : events)
                midi.addEvent (e.data(), static_cast<int> (e.size()), position++);
            map.handleBlock (midi, scratch, channel, programChanges);
        }

        float value (int index) const { return map.params[static_cast<size_t> (index)]->getValue(); }

        // Returns the raw stored number, so a caller compares with target + 1, or with 0 for an
        // unused slot.
        int link (int channel, int controller) const
        {
            return map.links[static_cast<size_t> (MidiMap::slotOf (channel, controller))].load();
        }

        test::TestProcessor proc;
        // Must stay declared after proc: members are built in declaration order and this
        // initialiser calls into proc. Destruction runs in reverse, so the map also goes first.
        MidiMap map { proc.allTargets() };
        juce::MidiBuffer midi, scratch;
    };
} // namespace

//==============================================================================
TEST_F (MidiMapTest, LearnedControllerMovesItsParameterFromTheNextChange)
{
    const float before = value (param::edge);
    map.startLearn (param::edge);
    send ({ cc (3, 7, 100) });

    EXPECT_EQ (link (3, 7), param::edge + 1);
    EXPECT_EQ (map.learnTarget.load(), -1);
    EXPECT_NEAR (value (param::edge), before, 1e-5f) << "the learning message itself moves nothing";

    // Taking the slot also clears it, which is why the second take further down gives -1.
    const int slot = map.takeLearnedSlot();
    EXPECT_EQ (slot, MidiMap::slotOf (3, 7));
    EXPECT_EQ (map.learnedReport (slot), "MIDI  |  EDGE  <  CC 7, CHANNEL 3");
    EXPECT_EQ (map.takeLearnedSlot(), -1) << "a learned slot is reported once";

    send ({ cc (3, 7, 127) });
    EXPECT_NEAR (value (param::edge), 1.0f, 1e-5f);
    send ({ cc (3, 7, 0) });
    EXPECT_NEAR (value (param::edge), 0.0f, 1e-5f);
    // The 7-bit value is divided by 127, not 128, so 127 reaches exactly 1.0 and 64 lands at about
    // 0.504, slightly above the middle.
    send ({ cc (3, 7, 64) });
    EXPECT_NEAR (value (param::edge), 64.0f / 127.0f, 1e-6f);
    send ({ cc (4, 7, 127) });
    EXPECT_NEAR (value (param::edge), 64.0f / 127.0f, 1e-6f) << "another channel is another slot";
}

TEST_F (MidiMapTest, LearningATargetAgainMovesItToTheNewController)
{
    map.startLearn (param::bite);
    send ({ cc (1, 20, 5) });
    // A target learned this way has one slot at a time: linking bite to channel 2, CC 21 also has
    // to empty channel 1, CC 20, or both controllers would move it.
    map.startLearn (param::bite);
    send ({ cc (2, 21, 5) });

    EXPECT_EQ (link (1, 20), 0);
    EXPECT_EQ (link (2, 21), param::bite + 1);
    EXPECT_EQ (map.findSlot (param::bite), MidiMap::slotOf (2, 21));

    // Learning over a slot of another target replaces it.
    map.startLearn (param::sharp);
    // The slot can hold only one target, so storing sharp here leaves bite with no slot at all and
    // findSlot gives -1.
    send ({ cc (2, 21, 5) });
    EXPECT_EQ (link (2, 21), param::sharp + 1);
    EXPECT_EQ (map.findSlot (param::bite), -1);
}

TEST_F (MidiMapTest, PadAxesAndActionsCanBeLearned)
{
    map.startLearn (kFirstPadTarget + 2);
    // The first message is used up by the learn and moves nothing, so a second one is needed to
    // drive the axis to its top.
    send ({ cc (1, 1, 0) });
    send ({ cc (1, 1, 127) });
    EXPECT_FLOAT_EQ (proc.padParam (2)->getValue(), 1.0f);

    map.startLearn (kMidiActionBase + static_cast<int> (MidiAction::tide));
    // Value 0 is enough to learn an action, although firing one needs a rising edge. The tide
    // action has index 4, so the stored link is base + 4 + 1. Channel 16 with CC 127 is also the
    // last slot, which checks the upper end of the table.
    send ({ cc (16, 127, 0) });
    EXPECT_EQ (link (16, 127), kMidiActionBase + 5);
    EXPECT_EQ (map.learnedReport (map.takeLearnedSlot()), "MIDI  |  TIDE  <  CC 127, CHANNEL 16");
}

TEST_F (MidiMapTest, LearnOfATargetThatNamesNothingLinksNothing)
{
    // 5000 lies between the pad targets, which end at 339, and the actions, which start at 100000.
    // The next controller still ends the learn, so a bad request cannot stay armed and catch a
    // later message.
    map.startLearn (5000);
    send ({ cc (1, 1, 10) });
    EXPECT_TRUE (map.getLinks().empty());
    EXPECT_FALSE (map.isLearning());
    EXPECT_EQ (map.takeLearnedSlot(), -1);
}

//==============================================================================
TEST_F (MidiMapTest, ChannelFilterKeepsOneChannelAndSystemMessages)
{
    map.links[static_cast<size_t> (MidiMap::slotOf (5, 1))] = param::edge + 1;
    map.links[static_cast<size_t> (MidiMap::slotOf (6, 1))] = param::bite + 1;
    const float bite = value (param::bite);
    // Timing clock is a one-byte system message with no channel in it, so a channel filter has
    // nothing to compare and must let it through.
    const Bytes clock { 0xF8 };

    // Both controllers have links, so an unchanged bite shows that the filter applies to the map's
    // own reading as well as to the buffer passed on. The same goes for the program change on
    // channel 6, which must not reach the mailbox.
    send ({ cc (6, 1, 127), clock, cc (5, 1, 127), program (6, 3) }, 5);

    EXPECT_EQ (eventsOf (midi), (std::vector<Bytes> { clock, cc (5, 1, 127) }));
    EXPECT_NEAR (value (param::edge), 1.0f, 1e-5f);
    EXPECT_NEAR (value (param::bite), bite, 1e-5f);
    EXPECT_EQ (map.takeProgram(), -1);

    send ({ program (5, 9) }, 5);
    EXPECT_EQ (map.takeProgram(), 9);
}

TEST_F (MidiMapTest, ProgramChangeSwitchDropsProgramChangesOnEveryChannel)
{
    for (int channel : { 1, 7, 16 })
    {
        // With the switch off, a program change is removed from the buffer and also kept out of
        // the mailbox. The controller beside it must survive, even though no channel filter is
        // set.
        send ({ program (channel, 4), cc (channel, 9, 3) }, 0, false);
        EXPECT_EQ (eventsOf (midi), (std::vector<Bytes> { cc (channel, 9, 3) }));
        EXPECT_EQ (map.takeProgram(), -1);
    }

    send ({ program (7, 4), program (7, 11) }, 0, true);
    EXPECT_EQ (eventsOf (midi).size(), 2u) << "without a filter the buffer stays as it was";
    EXPECT_EQ (map.takeProgram(), 11) << "the last program change of a block wins";
    EXPECT_EQ (map.takeProgram(), -1);
}

TEST_F (MidiMapTest, FilterKeepsEachBufferOnItsOwnMemory)
{
    // Give the host's buffer room of its own, then check that neither buffer
    // ends up on the other's memory or on new memory.
    midi.ensureSize (4096);
    std::vector<Bytes> events;
    // Channels alternate 1, 2, 1, 2, so filtering for channel 2 keeps 32 of the 64 events.
    for (int i = 0; i < 64; ++i)
        events.push_back (cc (1 + i % 2, i, i));

    midi.clear();
    for (size_t i = 0; i < events.size(); ++i)
        midi.addEvent (events[i].data(), 3, static_cast<int> (i));
    // The addresses are taken after filling, so growth while adding events cannot affect the
    // result. Comparing them detects a swap of the two buffers as well as a new allocation; either
    // would leave the host's buffer on different memory.
    const auto* hostMemory = midi.data.begin();
    const auto* scratchMemory = scratch.data.begin();

    map.handleBlock (midi, scratch, 2, true);

    EXPECT_EQ (midi.data.begin(), hostMemory);
    EXPECT_EQ (scratch.data.begin(), scratchMemory);
    EXPECT_EQ (eventsOf (midi).size(), 32u);
    EXPECT_TRUE (scratch.isEmpty());
}

TEST_F (MidiMapTest, OverfullScratchStillFiltersWhatIsRead)
{
    // Both links use CC 5 and differ only in channel, so a message read from the wrong channel
    // would show up as a change in bite.
    map.links[static_cast<size_t> (MidiMap::slotOf (2, 5))] = param::edge + 1;
    map.links[static_cast<size_t> (MidiMap::slotOf (1, 5))] = param::bite + 1;
    const float bite = value (param::bite);

    // More passing bytes than the scratch buffer holds: the events then stay
    // in the host's buffer, but the other channel is still ignored.
    const int count = MidiMap::kScratchBytes / 8 + 10;
    int lastValue = 0;
    midi.clear();
    for (int i = 0; i < count; ++i)
    {
        const int channel = i % 10 == 0 ? 1 : 2;
        // Values run from 1 to 120, within the 7-bit range. Only those on channel 2 are
        // remembered, because the last of them decides where edge must end up.
        const int v = 1 + i % 120;
        const auto e = cc (channel, 5, v);
        midi.addEvent (e.data(), 3, i);
        if (channel == 2)
            lastValue = v;
    }
    map.handleBlock (midi, scratch, 2, true);

    EXPECT_NEAR (value (param::bite), bite, 1e-5f);
    EXPECT_NEAR (value (param::edge), static_cast<float> (lastValue) / 127.0f, 1e-5f);
}

TEST_F (MidiMapTest, IncompleteEventsAreNeverRead)
{
    map.startLearn (param::edge);
    // A controller change needs three bytes and a program change two, so each of these lacks its
    // last data byte. The armed learn must wait for a complete message.
    const Bytes shortCc { 0xB0, 7 };
    const Bytes shortProgram { 0xC0 };
    const Bytes noStatus { 0x07, 0x40 };
    send ({ shortCc, shortProgram, noStatus });

    EXPECT_TRUE (map.isLearning());
    EXPECT_TRUE (map.getLinks().empty());
    EXPECT_EQ (map.takeProgram(), -1);

    // Channel 1 is the channel the short controller change names, so it is its length that gets it
    // dropped, not the channel filter.
    send ({ shortCc, shortProgram }, 1, false);
    EXPECT_TRUE (eventsOf (midi).empty()) << "a filtered block keeps complete messages only";
    EXPECT_TRUE (map.isLearning());
}

//==============================================================================
TEST_F (MidiMapTest, SwitchesAndTwoStepParametersToggleOnRisingEdges)
{
    struct Step
    {
        int value;
        float expected;
    };
    // The first message at 64 or more after start counts as rising.
    const Step steps[] = { { 100, 1.0f }, { 127, 1.0f }, { 64, 1.0f }, { 63, 1.0f }, { 64, 0.0f },
                           { 0, 0.0f },   { 63, 0.0f },  { 64, 1.0f }, { 90, 1.0f } };

    for (const int target : { static_cast<int> (param::freno), static_cast<int> (param::engine) })
    {
        map.links[static_cast<size_t> (MidiMap::slotOf (1, 30))] = target + 1;
        // Both targets use the same slot, and the first run ends with 90. Without this reset the
        // second run's opening 100 would not count as rising, and every expected value after it
        // would be inverted.
        map.lastCcValues.fill (0);
        map.params[static_cast<size_t> (target)]->setValueNotifyingHost (0.0f);

        for (const auto& s : steps)
        {
            send ({ cc (1, 30, s.value) });
            EXPECT_NEAR (value (target), s.expected, 1e-5f) << getParamSpec (target).id << " at " << s.value;
        }
    }
}

TEST_F (MidiMapTest, ActionsGoToTheMailboxOnRisingEdges)
{
    // The extra 1 is the link table's offset, not part of the action's index.
    map.links[static_cast<size_t> (MidiMap::slotOf (1, 40))] = kMidiActionBase + 1 + static_cast<int> (MidiAction::nextPreset);
    map.links[static_cast<size_t> (MidiMap::slotOf (1, 41))] = kMidiActionBase + 1 + static_cast<int> (MidiAction::freno);

    send ({ cc (1, 40, 30) });
    EXPECT_EQ (map.takeAction(), -1);
    // 30 to 70 crosses 64 and posts the action; 70 to 90 stays above it and posts nothing.
    send ({ cc (1, 40, 70), cc (1, 40, 90) });
    EXPECT_EQ (map.takeAction(), static_cast<int> (MidiAction::nextPreset));
    EXPECT_EQ (map.takeAction(), -1);

    // CC 40 has to drop to 0 before it can rise again. The mailbox holds a single action, so freno
    // from CC 41 overwrites nextPreset within the same block.
    send ({ cc (1, 40, 0), cc (1, 40, 127), cc (1, 41, 127) });
    EXPECT_EQ (map.takeAction(), static_cast<int> (MidiAction::freno)) << "a later rising edge replaces the first";
}

TEST_F (MidiMapTest, ALearnRequestStoredDuringALearnIsNeverLost)
{
    // The editor arms two targets in quick succession while the audio thread
    // keeps reading controllers: the second request must always end linked.
    std::atomic<bool> stop { false };
    // The thread has its own block and scratch buffers and shares only the map with the test,
    // because the fixture's buffers are not made for use from two threads. Controllers cycle
    // through 0 to 99, so a learn can land on a different slot each time.
    std::thread audio ([this, &stop] {
        juce::MidiBuffer block, spare;
        MidiMap::prepareScratch (spare);
        block.ensureSize (64);
        int n = 0;
        while (! stop.load())
        {
            block.clear();
            const auto e = cc (1, n++ % 100, 1);
            block.addEvent (e.data(), 3, 0);
            map.handleBlock (block, spare, 0, true);
        }
    });

    int lost = 0;
    for (int round = 0; round < 3000 && lost == 0; ++round)
    {
        // Links are cleared before arming; otherwise a link to bite left from the previous round
        // would satisfy the wait and hide a lost request.
        for (auto& slot : map.links)
            slot = 0;

        map.startLearn (param::edge);
        // The audio thread may already have taken the edge request by now, or this call may
        // replace it. Both are fine, so only bite is checked.
        map.startLearn (param::bite);

        // The link is written just after the request is taken, so give it a
        // moment; a lost request never shows up.
        const auto deadline = juce::Time::getMillisecondCounter() + 1000;
        while ((map.isLearning() || map.findSlot (param::bite) < 0) && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        if (map.findSlot (param::bite) < 0)
            ++lost;
    }

    // The thread must be joined before stop and the thread object go out of scope. Use no ASSERT
    // between its start and this point: an early return would destroy a joinable std::thread,
    // which ends the program.
    stop = true;
    audio.join();
    EXPECT_EQ (lost, 0);
}

//==============================================================================
TEST_F (MidiMapTest, ForgettingATargetLeavesOtherLinksAlone)
{
    const int edgeSlot = MidiMap::slotOf (1, 1);
    map.links[static_cast<size_t> (edgeSlot)] = param::edge + 1;
    map.links[static_cast<size_t> (MidiMap::slotOf (2, 2))] = param::edge + 1;
    map.links[static_cast<size_t> (MidiMap::slotOf (3, 3))] = param::bite + 1;

    // Two slots hold edge, and one call has to clear both, leaving only bite.
    EXPECT_TRUE (map.forgetTarget (param::edge));
    ASSERT_EQ (map.getLinks().size(), 1u);
    EXPECT_EQ (map.getLinks()[0].target, static_cast<int> (param::bite));

    MidiMap reread (proc.allTargets());
    EXPECT_TRUE (reread.loadDefault());
    EXPECT_EQ (reread.getLinks().size(), 1u) << "forgetting saves the map";

    EXPECT_TRUE (map.forgetAll());
    EXPECT_TRUE (map.getLinks().empty());
}

//==============================================================================
TEST_F (MidiMapTest, TreeHoldsOneLinkPerUsedSlotInSlotOrder)
{
    // Links are written with the highest slot first, so the order of the children below has to
    // come from the slots and not from the order of insertion.
    map.links[static_cast<size_t> (MidiMap::slotOf (16, 127))] = kMidiActionBase + 1 + 4;
    map.links[static_cast<size_t> (MidiMap::slotOf (2, 7))] = param::edge + 1;
    map.links[static_cast<size_t> (MidiMap::slotOf (2, 8))] = kFirstPadTarget + 3 + 1;

    const auto tree = map.toTree();
    ASSERT_TRUE (tree.hasType ("MIDI_MAP"));
    ASSERT_EQ (tree.getNumChildren(), 3);

    const auto first = tree.getChild (0);
    EXPECT_TRUE (first.hasType ("LINK"));
    EXPECT_EQ (first.getPropertyName (0).toString(), "channel");
    EXPECT_EQ (first.getPropertyName (1).toString(), "cc");
    EXPECT_EQ (first.getPropertyName (2).toString(), "param");
    EXPECT_EQ (static_cast<int> (first["channel"]), 2);
    EXPECT_EQ (static_cast<int> (first["cc"]), 7);
    EXPECT_EQ (first["param"].toString(), "edge");
    EXPECT_EQ (tree.getChild (1)["param"].toString(), "padW");
    // An action is saved as its index without the base, under a property of its own, so the file
    // does not depend on the value of kMidiActionBase.
    EXPECT_EQ (static_cast<int> (tree.getChild (2)["action"]), 4);
    EXPECT_FALSE (tree.getChild (2).hasProperty ("param"));

    MidiMap copy (proc.allTargets());
    copy.fromTree (tree, false);
    const auto links = copy.getLinks();
    ASSERT_EQ (links.size(), 3u);
    EXPECT_EQ (links[0].channel, 2);
    EXPECT_EQ (links[0].cc, 7);
    EXPECT_EQ (links[0].target, static_cast<int> (param::edge));
    EXPECT_EQ (links[1].target, kFirstPadTarget + 3);
    EXPECT_EQ (links[2].target, kMidiActionBase + 4);
}

TEST_F (MidiMapTest, FromTreeSkipsEntriesOutOfRange)
{
    struct Entry
    {
        const char* channel;
        const char* cc;
        const char* param;
        const char* action;
        int expectedSlot; // -1: skipped
    };
    // Values are given as text, the form they have when read from XML. A missing channel counts as
    // 1 and a missing controller as 0, but an entry with neither param nor action is skipped.
    // Action 4 is the last valid one. 4294967297 is 2^32 + 1, which would wrap to the valid action
    // 1 if cut to 32 bits, so the range has to be checked before narrowing.
    const Entry entries[] = {
        { "2", "7", "edge", nullptr, MidiMap::slotOf (2, 7) },
        { nullptr, nullptr, "bite", nullptr, MidiMap::slotOf (1, 0) },
        { "16", "127", nullptr, "4", MidiMap::slotOf (16, 127) },
        { "3", "3", nullptr, "0", MidiMap::slotOf (3, 3) },
        { "0", "7", "sharp", nullptr, -1 },
        { "17", "7", "sharp", nullptr, -1 },
        { "1", "128", "sharp", nullptr, -1 },
        { "1", "-1", "sharp", nullptr, -1 },
        { "1", "9", nullptr, "5", -1 },
        { "1", "9", nullptr, "-1", -1 },
        { "1", "9", "noSuchParam", nullptr, -1 },
        { "1", "9", nullptr, nullptr, -1 },
        { "1e300", "9", "sharp", nullptr, -1 },
        { "1", "99999999999999999999", "sharp", nullptr, -1 },
        { "1", "9", nullptr, "4294967297", -1 },
    };

    // This link is absent from the expected slots, so the test also checks that fromTree replaces
    // the whole map and does not merge into it.
    map.links[static_cast<size_t> (MidiMap::slotOf (9, 9))] = 1;
    juce::ValueTree tree ("MIDI_MAP");
    for (const auto& e : entries)
    {
        juce::ValueTree child ("LINK");
        if (e.channel != nullptr) child.setProperty ("channel", e.channel, nullptr);
        if (e.cc != nullptr) child.setProperty ("cc", e.cc, nullptr);
        if (e.param != nullptr) child.setProperty ("param", e.param, nullptr);
        if (e.action != nullptr) child.setProperty ("action", e.action, nullptr);
        tree.appendChild (child, nullptr);
    }
    map.fromTree (tree, false);

    std::vector<int> expected;
    for (const auto& e : entries)
        if (e.expectedSlot >= 0)
            expected.push_back (e.expectedSlot);
    // getLinks returns links in slot order while the entries are not listed that way: channel 1,
    // CC 0 comes second in the table but has the lowest slot.
    std::sort (expected.begin(), expected.end());

    std::vector<int> slots;
    for (const auto& l : map.getLinks())
        slots.push_back (MidiMap::slotOf (l.channel, l.cc));
    EXPECT_EQ (slots, expected);
    EXPECT_FALSE (map.defaultFile().exists()) << "fromTree without save writes nothing";
}

TEST_F (MidiMapTest, TreeOfAnotherTypeChangesNothing)
{
    map.links[static_cast<size_t> (MidiMap::slotOf (1, 1))] = 5;
    juce::ValueTree settings ("MIDI_SETTINGS");
    settings.appendChild (juce::ValueTree ("LINK"), nullptr);
    // The type has to be checked before the old links are cleared. Saving is requested in both
    // calls, so a missing file shows that a rejected tree stops the save too.
    map.fromTree (settings, true);
    map.fromTree (juce::ValueTree(), true);
    EXPECT_EQ (map.getLinks().size(), 1u);
    EXPECT_FALSE (map.defaultFile().exists());
}

//==============================================================================
TEST_F (MidiMapTest, FileLivesUnderTheTemporaryHomeAndRoundTrips)
{
    const auto home = test::testHome();
    ASSERT_TRUE (home.isDirectory());
    // The user database gives the account's real home whatever the environment says. The assertion
    // ends the test before it saves anything if the two match.
    if (const auto* pw = getpwuid (getuid()))
    {
        ASSERT_NE (home.getFullPathName(), juce::String (pw->pw_dir)) << "tests must not run in the real home";
    }

    const auto file = map.defaultFile();
    EXPECT_EQ (file, home.getChildFile ("Music/Halvenor/ZELVO MORDAVEL/MIDI Map.xml"));
    EXPECT_EQ (file.getParentDirectory(), mordavel::getUserProductFolder());

    map.links[static_cast<size_t> (MidiMap::slotOf (2, 7))] = param::edge + 1;
    map.links[static_cast<size_t> (MidiMap::slotOf (4, 0))] = kMidiActionBase + 1 + 2;
    ASSERT_TRUE (map.saveDefault());
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml"));

    MidiMap reread (proc.allTargets());
    EXPECT_TRUE (reread.loadDefault());
    const auto links = reread.getLinks();
    ASSERT_EQ (links.size(), 2u);
    EXPECT_EQ (links[0].target, static_cast<int> (param::edge));
    EXPECT_EQ (links[1].target, kMidiActionBase + 2);

    // fromTree with save rewrites the file.
    juce::ValueTree empty ("MIDI_MAP");
    reread.fromTree (empty, true);
    MidiMap third (proc.allTargets());
    EXPECT_TRUE (third.loadDefault());
    EXPECT_TRUE (third.getLinks().empty());
}

TEST_F (MidiMapTest, MissingOrBrokenFileLeavesTheMapEmpty)
{
    EXPECT_FALSE (map.loadDefault());
    EXPECT_FALSE (map.defaultFile().exists());

    ASSERT_TRUE (map.defaultFile().getParentDirectory().createDirectory());
    // The text breaks off inside a tag, so it does not parse as XML, and the load must fail
    // without leaving a partial link.
    ASSERT_TRUE (map.defaultFile().replaceWithText ("<MIDI_MAP><LINK channel=\"1\""));
    EXPECT_FALSE (map.loadDefault());
    EXPECT_TRUE (map.getLinks().empty());
}

TEST_F (MidiMapTest, FailedWritesReportFailure)
{
    map.links[static_cast<size_t> (MidiMap::slotOf (1, 1))] = param::edge + 1;

    // The file's place is taken by a folder with something in it.
    const auto file = map.defaultFile();
    // Creating the child turns the map file's own path into a folder that is not empty, so a write
    // cannot simply replace it. Both forget calls save afterwards and return false when that save
    // fails.
    ASSERT_TRUE (file.getChildFile ("keep").create());
    EXPECT_FALSE (map.saveDefault());
    EXPECT_FALSE (map.forgetTarget (param::edge));
    EXPECT_FALSE (map.forgetAll());
    EXPECT_TRUE (file.isDirectory());

    // The product folder's place is taken by a file.
    test::cleanProductFolder();
    ASSERT_TRUE (mordavel::getUserProductFolder().replaceWithText ("not a folder"));
    EXPECT_FALSE (map.saveDefault());
}

TEST_F (MidiMapTest, ShortWriteFailsAndKeepsTheOldFile)
{
    map.links[static_cast<size_t> (MidiMap::slotOf (1, 1))] = param::edge + 1;
    ASSERT_TRUE (map.saveDefault());
    const auto before = map.defaultFile().loadFileAsString();

    map.links[static_cast<size_t> (MidiMap::slotOf (2, 2))] = param::bite + 1;
    {
        // The inner block ends the limit's lifetime before the file is read back. The old text,
        // with its single link, must still be there, so a failed save may not truncate the
        // existing file.
        test::FileSizeLimit limit (64); // shorter than the map's text
        EXPECT_FALSE (map.saveDefault());
    }
    EXPECT_EQ (map.defaultFile().loadFileAsString(), before);
}

//==============================================================================
TEST (MidiTargets, Descriptions)
{
    // Targets are written as plain numbers so that a shift in the numbering fails here. The cases
    // sit on the edges of each range: 335 is followed by the pad axes up to 339, 340 and 99999
    // fall in the gap, and 100000 to 100004 are the actions.
    const struct
    {
        int target;
        const char* text;
    } cases[] = {
        { 4, "EDGE" },         { 0, "RATE" },        { 335, "ENGINE" },           { 308, "VAIVÉN" },
        { 336, "WXYZ X" },     { 338, "WXYZ Z" },    { 339, "WXYZ W" },           { 100000, "RANDOM" },
        { 100001, "NEXT PRESET" }, { 100002, "PREVIOUS PRESET" }, { 100003, "FRENO" }, { 100004, "TIDE" },
        { 100005, "" },        { -1, "" },           { 340, "" },                 { 99999, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MidiMap::describeMidiTarget (c.target), juce::String::fromUTF8 (c.text)) << c.target;

    // Action indexes run from 0 to 4, so these two lie just outside either end.
    EXPECT_STREQ (MidiMap::getMidiActionName (5), "");
    EXPECT_STREQ (MidiMap::getMidiActionName (-1), "");
}
