/*
 * Drives the processor's MIDI handling in its two halves. A message first goes through
 * processBlock, where a learned link moves its parameter at once; runMidi then does the
 * message-thread work, such as saving new links, changing presets, running actions and sending
 * status lines. A test of a link therefore calls startLearn, passes one controller message through
 * a block and calls runMidi before it relies on the link. The processors share a product folder on
 * disk, which is deleted around the tests so that one test's map file does not reach the next.
 */
#include "ZelvoMordavelProcessor.h"

#include "FileAccess.h"
#include "JuceEnvironment.h"

#include <gtest/gtest.h>

using namespace zelvo::mordavel;

namespace
{
    // GoogleTest takes ownership of the environment. The variable is there so that registration
    // happens during static initialisation, before the tests run.
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    class ProcessorMidi : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Comes before any block is processed, with the same block size of 256 that block()
            // uses.
            p.prepareToPlay (48000.0, 256);
            p.onStatus = [this] (const juce::String& line) { lines.add (line); };
        }

        // The product folder lives under the test's temporary HOME.
        void TearDown() override { getUserProductFolder().deleteRecursively(); }

        // Runs one silent block with the given messages and expects the processor to have emptied
        // the MIDI buffer. Effects that belong to the message thread wait for a separate runMidi
        // call.
        void block (std::initializer_list<juce::MidiMessage> messages)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            buffer.clear();
            juce::MidiBuffer midi;
            int position = 0;
            // Rising sample positions keep the messages in list order, which matters where the
            // last one wins or where a 0 comes before a press.
            for (const auto& m : messages)
                midi.addEvent (m, position++);
            p.processBlock (buffer, midi);
            EXPECT_TRUE (midi.isEmpty());
        }

        // Parameters store 0 to 1; this converts the value back to the parameter's own units, such
        // as Hz.
        float plain (int index) const
        {
            auto* param = p.params[(size_t) index];
            return param->convertFrom0to1 (param->getValue());
        }

        // Links a controller on channel 1 to an action. The learning message carries 0, so the
        // first high value sent afterwards is a rise and counts as a press.
        void learnAction (zelvo::MidiAction action, int cc)
        {
            p.midiMap->startLearn (zelvo::kMidiActionBase + (int) action);
            block ({ juce::MidiMessage::controllerEvent (1, cc, 0) });
            p.runMidi();
        }

        ZelvoMordavelProcessor p;
        juce::StringArray lines;
    };
} // namespace

TEST_F (ProcessorMidi, LearningLinksAndTheNextChangeMovesTheParameter)
{
    p.midiMap->startLearn (param::edge);
    block ({ juce::MidiMessage::controllerEvent (2, 7, 100) });
    EXPECT_NEAR (plain (param::edge), 1800.0f, 0.01f); // the learning message moves nothing

    p.runMidi();
    // The line arrives with runMidi, not with the block, and the map file is written by then too.
    ASSERT_EQ (lines.size(), 1);
    EXPECT_EQ (lines[0], "MIDI  |  EDGE  <  CC 7, CHANNEL 2");
    EXPECT_TRUE (p.midiMap->defaultFile().existsAsFile());

    // The controller's ends map to the ends of EDGE's range: 127 gives 12000 Hz and 0 gives 60 Hz.
    block ({ juce::MidiMessage::controllerEvent (2, 7, 127) });
    EXPECT_FLOAT_EQ (plain (param::edge), 12000.0f);
    block ({ juce::MidiMessage::controllerEvent (2, 7, 0) });
    EXPECT_FLOAT_EQ (plain (param::edge), 60.0f);
}

TEST_F (ProcessorMidi, ChannelFilterAndProgramChangeSwitch)
{
    p.midiMap->startLearn (param::mix);
    block ({ juce::MidiMessage::controllerEvent (6, 1, 10) });
    p.runMidi();

    // The link is on channel 6, so with the filter at 5 its message is dropped and MIX stays at 1.
    // With the filter at 0 the same message gets through and brings MIX to 0.
    p.midiChannel = 5;
    block ({ juce::MidiMessage::controllerEvent (6, 1, 0) });
    EXPECT_FLOAT_EQ (plain (param::mix), 1.0f);

    p.midiChannel = 0;
    block ({ juce::MidiMessage::controllerEvent (6, 1, 0) });
    EXPECT_FLOAT_EQ (plain (param::mix), 0.0f);

    p.programChange = false;
    block ({ juce::MidiMessage::programChange (1, 3) });
    // Removes the line left by the learn, so an empty list shows that the ignored program change
    // reported nothing.
    lines.clear();
    p.runMidi();
    EXPECT_EQ (p.heldNames.factory, 0);
    EXPECT_TRUE (lines.isEmpty());

    p.programChange = true;
    block ({ juce::MidiMessage::programChange (1, 3) });
    p.runMidi();
    EXPECT_EQ (p.heldNames.factory, 3);
    ASSERT_EQ (lines.size(), 1);
    EXPECT_EQ (lines[0], "MIDI  |  PROGRAM 3  |  " + getFactoryPresets()[3].name.toUpperCase());
}

TEST_F (ProcessorMidi, ProgramChangesReachTheFirst128PresetsAndTheLastOfABlockWins)
{
    // Both changes arrive before runMidi, which loads just the later one. MIDI program numbers end
    // at 127, so presets 128 to 205 are out of their reach.
    block ({ juce::MidiMessage::programChange (1, 9), juce::MidiMessage::programChange (1, 127) });
    p.runMidi();
    EXPECT_EQ (p.heldNames.factory, 127);

    block ({ juce::MidiMessage::programChange (1, 0) });
    p.runMidi();
    EXPECT_EQ (p.heldNames.factory, 0);
    EXPECT_EQ (lines.strings.getLast(), "MIDI  |  PROGRAM 0  |  INIT");
}

TEST_F (ProcessorMidi, NextAndPreviousWrap)
{
    learnAction (zelvo::MidiAction::previousPreset, 20);
    learnAction (zelvo::MidiAction::nextPreset, 21);
    lines.clear();

    // Preset 0 is loaded at the start, so one step back wraps to 205, the last of the 206 presets;
    // the next step forward wraps to 0 again.
    block ({ juce::MidiMessage::controllerEvent (1, 20, 127) });
    p.runMidi();
    EXPECT_EQ (p.heldNames.factory, 205);
    EXPECT_EQ (lines.strings.getLast(), "MIDI  |  " + getFactoryPresets()[205].name.toUpperCase());

    block ({ juce::MidiMessage::controllerEvent (1, 21, 127) });
    p.runMidi();
    EXPECT_EQ (p.heldNames.factory, 0);
    EXPECT_EQ (lines.strings.getLast(), "MIDI  |  INIT");

    // Controller 21 was left at 127. The 0 releases it, and the rise to 100 is one new press,
    // taking the preset from 0 to 1.
    block ({ juce::MidiMessage::controllerEvent (1, 21, 0), juce::MidiMessage::controllerEvent (1, 21, 100) });
    p.runMidi();
    EXPECT_EQ (p.heldNames.factory, 1);
}

TEST_F (ProcessorMidi, ActionStatusLines)
{
    learnAction (zelvo::MidiAction::freno, 30);
    learnAction (zelvo::MidiAction::tide, 31);
    learnAction (zelvo::MidiAction::random, 32);
    EXPECT_EQ (lines[0], "MIDI  |  FRENO  <  CC 30, CHANNEL 1");
    EXPECT_EQ (lines[1], "MIDI  |  TIDE  <  CC 31, CHANNEL 1");
    EXPECT_EQ (lines[2], "MIDI  |  RANDOM  <  CC 32, CHANNEL 1");
    lines.clear();

    // The order matters: FRENO and TIDE are toggles, so the second press of a controller undoes
    // the first and gives the other text.
    const struct { int cc; const char* line; } cases[] = {
        { 30, "MIDI  |  FRENO  |  EVERYTHING HOLDS STILL" },
        { 30, "MIDI  |  FRENO LET GO  |  THE STEPS MOVE AGAIN" },
        { 31, "MIDI  |  TIDE ON" },
        { 31, "MIDI  |  TIDE OFF" },
    };

    for (const auto& c : cases)
    {
        // The leading 0 releases a controller that an earlier case left at 127; without it the
        // second press would be no rise.
        block ({ juce::MidiMessage::controllerEvent (1, c.cc, 0), juce::MidiMessage::controllerEvent (1, c.cc, 127) });
        p.runMidi();
        ASSERT_FALSE (lines.isEmpty());
        EXPECT_EQ (lines.strings.getLast(), c.line);
    }

    // FRENO is a named step of its own; TIDE joins the open one.
    EXPECT_EQ (zelvo::mordavel::ui::HistoryNames::labelOf (p.undoManager.getUndoDescription()), "FRENO  OFF");

    lines.clear();
    block ({ juce::MidiMessage::controllerEvent (1, 32, 0), juce::MidiMessage::controllerEvent (1, 32, 127) });
    p.runMidi();
    // RANDOM just leaves a request flag here, so runMidi has no result to report yet.
    EXPECT_TRUE (p.randomRequested);
    EXPECT_TRUE (lines.isEmpty());
}

TEST_F (ProcessorMidi, ReportsGoNowhereWithoutAnEditor)
{
    // With no callback set, the action still has to switch FRENO on, and its report has to be
    // skipped.
    p.onStatus = nullptr;
    learnAction (zelvo::MidiAction::freno, 40);
    block ({ juce::MidiMessage::controllerEvent (1, 40, 127) });
    p.runMidi();
    EXPECT_EQ (plain (param::freno), 1.0f);
}

TEST_F (ProcessorMidi, TargetTexts)
{
    // The pad axes follow the 336 other parameters, so 338 is the third axis, Z. Actions are
    // numbered far above the parameters; 100004 is the last one, and numbers outside both groups
    // give an empty text.
    EXPECT_EQ (p.describeMidiTarget (338), "WXYZ Z");
    EXPECT_EQ (p.describeMidiTarget (100004), "TIDE");
    EXPECT_EQ (p.describeMidiTarget (100005), "");
    EXPECT_EQ (p.describeMidiTarget (-1), "");
    EXPECT_EQ (p.describeMidiTarget (4), "EDGE");
    EXPECT_EQ (ZelvoMordavelProcessor::getMidiActionName (1), "NEXT PRESET");
}

TEST (ProcessorMidiStart, NoMapFileMeansNoLinksAndNoFile)
{
    // Has to come before the processor is built, so that it starts without a map file.
    getUserProductFolder().deleteRecursively();
    ZelvoMordavelProcessor p;
    EXPECT_TRUE (p.midiMap->getLinks().empty());
    EXPECT_FALSE (p.midiMap->defaultFile().exists());
    EXPECT_EQ (p.midiMap->params.size(), 340u);
    EXPECT_EQ (p.midiMap->params[336]->getParameterID(), "padX");
}

namespace
{
    /** Learns BITE from controller 9 on channel 1 and runs the message-thread
        half; returns the status lines it gave. */
    juce::StringArray learnBiteOnController9 (ZelvoMordavelProcessor& p)
    {
        juce::StringArray lines;
        p.onStatus = [&lines] (const juce::String& line) { lines.add (line); };
        p.prepareToPlay (48000.0, 64);

        p.midiMap->startLearn (param::bite);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 9, 5), 0);
        p.processBlock (buffer, midi);
        p.runMidi();
        // The callback holds a reference to the local list, so it must be cleared before this
        // function returns.
        p.onStatus = nullptr;
        return lines;
    }
} // namespace

TEST (ProcessorFiles, AnUnreadableMapOrTemplateFileIsKeptBeforeItIsReplaced)
{
    const auto folder = getUserProductFolder();
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    // The map breaks off inside a tag, and the template file carries a DOCTYPE that names another
    // file. Both can be read from disk but are not accepted as content.
    folder.getChildFile ("MIDI Map.xml").replaceWithText ("<MIDI_MAP><LINK channel=\"1\"");
    getPadTemplatesFile().replaceWithText ("<!DOCTYPE x SYSTEM \"/etc/passwd\"><PADTEMPLATES/>");

    ZelvoMordavelProcessor p;
    EXPECT_TRUE (p.midiMap->getLinks().empty());
    // Learning a link saves the map, and that save is the moment when the old file has to be set
    // aside.
    const auto lines = learnBiteOnController9 (p);

    ASSERT_EQ (lines.size(), 1);
    EXPECT_EQ (lines[0], "MIDI  |  BITE  <  CC 9, CHANNEL 1  |  UNREADABLE MAP KEPT AS MIDI Map.xml.bak");
    EXPECT_EQ (folder.getChildFile ("MIDI Map.xml.bak").loadFileAsString(), "<MIDI_MAP><LINK channel=\"1\"");

    // The template file goes through the same steps on its own save, which leaves the path of the
    // copy in keptCopy.
    EXPECT_TRUE (p.pad->saveUserTemplate ("MINE"));
    EXPECT_EQ (p.pad->keptCopy.getFileName(), "Pad Templates.xml.bak");
    EXPECT_TRUE (p.pad->keptCopy.loadFileAsString().startsWith ("<!DOCTYPE"));
    folder.deleteRecursively();
}

TEST (ProcessorFiles, AMapOrTemplateFileThatCannotBeReadIsNeverReplaced)
{
    const ObeyFilePermissions obey;
    const auto folder = getUserProductFolder();
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    const auto map = folder.getChildFile ("MIDI Map.xml");
    const auto templates = getPadTemplatesFile();
    const juce::String mapText ("<MIDI_MAP><LINK channel=\"2\" cc=\"3\" param=\"edge\"/></MIDI_MAP>");
    const juce::String templatesText ("<PADTEMPLATES><TEMPLATE name=\"OLD\"/></PADTEMPLATES>");
    ObeyFilePermissions::writeUnreadable (map, mapText);
    ObeyFilePermissions::writeUnreadable (templates, templatesText);
    // If the file were readable after all, the checks below would test an ordinary load, so the
    // test stops here.
    ASSERT_FALSE (ObeyFilePermissions::canRead (map));

    ZelvoMordavelProcessor p;
    // The learn still works for the session; the status line says why it is not kept.
    const auto lines = learnBiteOnController9 (p);

    ASSERT_EQ (lines.size(), 1);
    // Text that cannot be read cannot be copied to a backup either, so the old file stays and the
    // new link lives in memory alone.
    EXPECT_EQ (lines[0], "MIDI  |  BITE  <  CC 9, CHANNEL 1  |  NOT SAVED: MIDI MAP.XML CANNOT BE READ");
    EXPECT_EQ (p.midiMap->findSlot (param::bite), zelvo::MidiMap::slotOf (1, 9));
    // Forgetting the link would also need the map to be saved, so it reports false here.
    EXPECT_FALSE (p.midiMap->forgetTarget (param::bite));

    EXPECT_FALSE (p.pad->saveUserTemplate ("MINE"));

    ::chmod (map.getFullPathName().toRawUTF8(), 0600);
    ::chmod (templates.getFullPathName().toRawUTF8(), 0600);
    // Read back once the permissions are restored: both files still hold the text written above,
    // so neither save touched them.
    EXPECT_EQ (map.loadFileAsString(), mapText);
    EXPECT_EQ (templates.loadFileAsString(), templatesText);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.bak").size(), 0);
    folder.deleteRecursively();
}
