/*
 * Checks what the processor saves and restores: the state block a host keeps, preset files on
 * disk, and the values a host hears around program changes and restores. The block is a magic
 * number, a length, XML text and a closing zero; small helpers build one from text, cut the text
 * out again and feed a block back in. The State tests compare processors or their state texts
 * before and after a restore, with damaged and out-of-range input among the cases. UserFiles works
 * through files in the user preset folder, and HostPrograms attaches a listener to follow what a
 * plug-in wrapper would be told.
 */
#include "ZelvoMordavelProcessor.h"

#include "JuceEnvironment.h"
#include "XmlFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <limits>

using namespace zelvo::mordavel;

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    /** The host's binary form around an XML text. */
    juce::MemoryBlock blob (const std::string& text, int lengthField = -1)
    {
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeInt (0x21324356);
        // Lets a test give a false length: -1 writes the true size, while 0 or more goes in as it
        // is.
        out.writeInt (lengthField >= 0 ? lengthField : (int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        return b;
    }

    std::string stateText (ZelvoMordavelProcessor& p)
    {
        juce::MemoryBlock b;
        p.getStateInformation (b);
        // Skips the eight header bytes and leaves off the closing zero, nine bytes in all that are
        // not text.
        return std::string (static_cast<const char*> (b.getData()) + 8, b.getSize() - 9);
    }

    void restore (ZelvoMordavelProcessor& p, const juce::MemoryBlock& b)
    {
        p.setStateInformation (b.getData(), (int) b.getSize());
    }

    float plain (const ZelvoMordavelProcessor& p, int index)
    {
        // The plain value from the parameter's atomic, not the 0 to 1 position that getValue
        // returns.
        return p.rawValues[(size_t) index]->load();
    }

    /** A processor with something set everywhere the state reaches. */
    void fillEverything (ZelvoMordavelProcessor& p)
    {
        // Loading the preset sets knobs and names, so it has to come before the tweaks it would
        // otherwise overwrite.
        p.loadFactoryPreset (55);
        p.heldNames.soundName = "GRIT";
        p.heldNames.sequenceName = "STAIRS";
        p.params[param::edge]->setValueNotifyingHost (0.731f);
        p.params[(size_t) laneStep (Lane::shape, 9)]->setValueNotifyingHost (p.params[(size_t) laneStep (Lane::shape, 9)]->convertTo0to1 (7.0f));
        p.apvts.getParameter ("padZ")->setValueNotifyingHost (0.25f);
        p.pad->set ("corners", true);
        p.pad->set ("size", 0.45);
        p.pad->set ("c2", "width");

        p.midiChannel = 7;
        p.programChange = false;
        p.thru = true;
        p.outChannel = 12;
        // A link is stored as its target plus one, and getLinks hands back the target itself, so
        // edge + 1 here reads back as edge.
        p.midiMap->links[(size_t) zelvo::MidiMap::slotOf (2, 7)] = param::edge + 1;
        // The highest MIDI channel with the highest controller number, so the far end of the table
        // is saved too. The target is an action and not a parameter.
        p.midiMap->links[(size_t) zelvo::MidiMap::slotOf (16, 127)] = zelvo::kMidiActionBase + 4 + 1;

        ZelvoMordavelProcessor::Shores shores;
        shores[1] = ZelvoMordavelProcessor::Shore { "FIRST", getFactoryPresets()[12].values };
        auto odd = getFactoryPresets()[150].values;
        // Has more digits than a rounded knob value, which puts the precision of the shore text to
        // the test.
        odd[param::edge] = 1234.5678f;
        // The double space shows whether the name passes through the XML attribute unchanged.
        shores[6] = ZelvoMordavelProcessor::Shore { "SIXTH  SHORE", odd };
        p.putShores (shores);
    }

    void expectSameSound (const ZelvoMordavelProcessor& a, const ZelvoMordavelProcessor& b)
    {
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_FLOAT_EQ (plain (a, i), plain (b, i)) << getParamSpec (i).id;
        EXPECT_TRUE (a.heldNames == b.heldNames);
    }
} // namespace

TEST (State, RoundTripsEverythingBetweenTwoProcessors)
{
    ZelvoMordavelProcessor a;
    fillEverything (a);
    juce::MemoryBlock saved;
    a.getStateInformation (saved);

    ZelvoMordavelProcessor b;
    // Another preset first, so a value that the restore failed to write would show up as a
    // difference.
    b.loadFactoryPreset (3);
    restore (b, saved);

    expectSameSound (a, b);
    EXPECT_EQ (b.heldNames.presetName, getFactoryPresets()[55].name);
    EXPECT_EQ (b.heldNames.factory, 55);
    EXPECT_EQ (b.heldNames.soundName, "GRIT");
    EXPECT_FLOAT_EQ (b.apvts.getParameter ("padZ")->getValue(), 0.25f);
    EXPECT_TRUE (b.pad->isCorners());
    EXPECT_FLOAT_EQ (b.pad->driveSize(), 0.45f);
    EXPECT_EQ (b.pad->cornerTarget (2), a.pad->cornerTarget (2));

    EXPECT_EQ (b.midiChannel.load(), 7);
    EXPECT_FALSE (b.programChange.load());
    EXPECT_TRUE (b.thru.load());
    EXPECT_EQ (b.outChannel.load(), 12);
    const auto links = b.midiMap->getLinks();
    ASSERT_EQ (links.size(), 2u);
    EXPECT_EQ (links[0].channel, 2);
    EXPECT_EQ (links[0].cc, 7);
    EXPECT_EQ (links[0].target, param::edge);
    EXPECT_EQ (links[1].target, zelvo::kMidiActionBase + 4);

    ASSERT_TRUE (b.shores[1].has_value());
    ASSERT_TRUE (b.shores[6].has_value());
    EXPECT_FALSE (b.shores[2].has_value());
    EXPECT_EQ (b.shores[6]->name, "SIXTH  SHORE");
    for (int i = 0; i < kNumParams; ++i)
    {
        // A shore's text leaves out freno and the rows from vaivenOn to mixLock, so these come
        // back as defaults whatever the stored shore held.
        const bool kept = i == param::freno || (i >= param::vaivenOn && i <= param::mixLock);
        const float expected = kept ? getParamSpec (i).def : a.shores[6]->values[(size_t) i];
        // The tolerance follows the size of the value: the edge of 1234.5678 may be off by about
        // 0.012, a value of 0 only by 0.000001.
        EXPECT_NEAR (b.shores[6]->values[(size_t) i], expected, std::abs (expected) * 1e-5f + 1e-6f) << getParamSpec (i).id;
    }

    // A restore leaves no history and no roll memory.
    EXPECT_FALSE (b.undoManager.canUndo());
    EXPECT_FALSE (b.beforeRollValues.has_value());
    EXPECT_FALSE (b.dockSnapshots.has_value());
}

TEST (State, SavingRightAfterRestoringGivesTheSameBytes)
{
    ZelvoMordavelProcessor a;
    fillEverything (a);
    juce::MemoryBlock first;
    a.getStateInformation (first);

    ZelvoMordavelProcessor b;
    restore (b, first);
    juce::MemoryBlock second;
    b.getStateInformation (second);
    // Comparing bytes and not values shows that turning numbers into text and back does not drift,
    // and that order and attributes stay the same.
    EXPECT_EQ (first, second);

    // This time the processor already holds the very state it is given, so a restore in which no
    // value moves must save the same text as well.
    restore (b, second);
    juce::MemoryBlock third;
    b.getStateInformation (third);
    EXPECT_EQ (second, third);
}

TEST (State, BinaryFormAndShoreText)
{
    ZelvoMordavelProcessor p;
    ZelvoMordavelProcessor::Shores shores;
    shores[3] = ZelvoMordavelProcessor::Shore { "DEFAULTS", getDefaultValues() };
    p.putShores (shores);

    juce::MemoryBlock b;
    p.getStateInformation (b);
    // Eight header bytes and the closing zero make nine, so anything larger holds some text. The
    // lines below index into the block and rely on this.
    ASSERT_GT (b.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (b.getData()), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (b.getData(), 4)), (juce::uint32) b.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (b.getData())[b.getSize() - 1], 0);

    const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (b.getData()) + 8, (int) b.getSize() - 9));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ZELVO_MORDAVEL");
    EXPECT_EQ (xml->getStringAttribute ("version"), "0.5.0");
    EXPECT_EQ (xml->getAttributeName (0), "presetName");
    const auto* vaiven = xml->getChildByName ("VAIVEN");
    ASSERT_NE (vaiven, nullptr);
    const auto* shore = vaiven->getChildByName ("SHORE");
    ASSERT_NE (shore, nullptr);
    EXPECT_EQ (shore->getIntAttribute ("index"), 3);
    const auto text = shore->getStringAttribute ("values");
    // Numbers are written in short form, 4 and not 4.0, and the rows keep a fixed order.
    EXPECT_TRUE (text.startsWith ("rate=4 direction=0 swing=0 glide=0.1 edge=1800 range=3 bite=0.5 sharp=0.55 stone=0 edgeLength=16"));
    // One id=value pair for each stored row. That is fewer than the 340 PARAM elements of a full
    // state, since rows such as freno and tempo are left out.
    EXPECT_EQ (juce::StringArray::fromTokens (text, " ", {}).size(), 323);
    EXPECT_FALSE (text.contains ("freno="));
    EXPECT_FALSE (text.contains ("tempo="));

    // No shore: an empty VAIVEN element.
    ZelvoMordavelProcessor empty;
    const auto emptyText = stateText (empty);
    EXPECT_NE (emptyText.find ("<VAIVEN/>"), std::string::npos);
}

TEST (State, LimitsWhatItRestores)
{
    const auto state = [] (const std::string& rootAttributes, const std::string& children) {
        return blob ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ZELVO_MORDAVEL " + rootAttributes + ">" + children + "</ZELVO_MORDAVEL>");
    };

    // The input channel is held to 0 to 16 and the output channel to 1 to 16: -3 becomes 0, 99
    // becomes 16, and nan falls to the bottom while 1e300 goes to the top.
    const struct { const char* settings; int channel, outChannel; } midiCases[] = {
        { "channel=\"-3\" outChannel=\"0\"", 0, 1 },
        { "channel=\"20\" outChannel=\"99\"", 16, 16 },
        { "channel=\"nan\" outChannel=\"1e300\"", 0, 16 },
        { "channel=\"5\" outChannel=\"1\"", 5, 1 },
    };
    for (const auto& c : midiCases)
    {
        ZelvoMordavelProcessor p;
        restore (p, state ("", std::string ("<MIDI_SETTINGS ") + c.settings + "/>"));
        EXPECT_EQ (p.midiChannel.load(), c.channel) << c.settings;
        EXPECT_EQ (p.outChannel.load(), c.outChannel) << c.settings;
    }

    {
        ZelvoMordavelProcessor p;
        p.midiChannel = 9;
        p.programChange = false;
        // Settings that the state does not mention are not left alone: the channel 9 set above
        // goes back to 0 and program changes are switched on again.
        restore (p, state ("", ""));
        EXPECT_EQ (p.midiChannel.load(), 0);
        EXPECT_TRUE (p.programChange.load());
        EXPECT_FALSE (p.thru.load());
        EXPECT_EQ (p.outChannel.load(), 1);
    }

    // The preset number is held to 0 to 205: 500 ends at 205, while -2 and nan end at 0.
    const std::pair<const char*, int> factoryCases[] = { { "500", 205 }, { "-2", 0 }, { "nan", 0 }, { "12", 12 } };
    for (const auto& [text, expected] : factoryCases)
    {
        ZelvoMordavelProcessor p;
        restore (p, state (std::string ("factory=\"") + text + "\"", ""));
        EXPECT_EQ (p.heldNames.factory, expected) << text;
        EXPECT_EQ (p.getCurrentProgram(), expected);
    }

    ZelvoMordavelProcessor p;
    restore (p, state ("", "<VAIVEN>"
                           "<SHORE index=\"0\" name=\"ZERO\" values=\"edge=100\"/>"
                           "<SHORE index=\"8\" name=\"EIGHT\" values=\"edge=100\"/>"
                           "<SHORE index=\"2\" name=\"LIMITS\" values=\"edge=99999 nothing=3 bite stone=1.6 range=nan mix=-inf\"/>"
                           "<OTHER index=\"4\"/>"
                           "</VAIVEN>"));
    // Slot 0 is not restored even from well-formed text, and an element that is not a SHORE is
    // passed over although it has an index.
    EXPECT_FALSE (p.shores[0].has_value());
    EXPECT_FALSE (p.shores[4].has_value());
    ASSERT_TRUE (p.shores[2].has_value());
    const auto& v = p.shores[2]->values;
    // The unknown id nothing is skipped without stopping the rest. edge=99999 is cut to its top of
    // 12000, bite without an equals sign reads as 0, and mix=-inf ends at the bottom of its range.
    EXPECT_EQ (v[param::edge], 12000.0f);
    EXPECT_EQ (v[param::bite], 0.0f);
    EXPECT_EQ (v[param::stone], 2.0f);                         // whole, within range
    EXPECT_EQ (v[param::range], 0.0f);                         // not a number reads as 0
    EXPECT_EQ (v[param::mix], 0.0f);
    for (float x : v)
        EXPECT_TRUE (std::isfinite (x));
}

TEST (State, HostileInputsChangeNothingOrDefaultSanely)
{
    ZelvoMordavelProcessor reference;
    fillEverything (reference);
    juce::MemoryBlock good;
    reference.getStateInformation (good);
    const std::string goodText (static_cast<const char*> (good.getData()) + 8, good.getSize() - 9);

    // Each level of nesting costs a recursive parser stack space, so 100 000 levels could end the
    // process. The text has to be refused without following it down.
    std::string nested = "<ZELVO_MORDAVEL>";
    for (int i = 0; i < 100000; ++i)
        nested += "<A>";
    for (int i = 0; i < 100000; ++i)
        nested += "</A>";
    nested += "</ZELVO_MORDAVEL>";

    // The header is kept, so its length field now claims more bytes than are left, and the XML
    // breaks off in the middle.
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    juce::MemoryBlock eightBytes (good.getData(), 8);
    auto otherMagic = good;
    static_cast<char*> (otherMagic.getData())[0] = 'X';

    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
        // When false, the comparison of state texts is skipped and only the check for finite
        // values applies.
        bool changesNothing;
    };

    // A length past the end is the one case allowed to change the state, because the text behind
    // it is complete. In the size limit case the name alone is kMaxXmlBytes long, so the tags
    // around it push the text over the limit.
    const Case cases[] = {
        { "truncated blob", truncated, true },
        { "eight bytes", eightBytes, true },
        { "another magic", otherMagic, true },
        { "length zero", blob (goodText, 0), true },
        { "length past the end", blob (goodText, 0x7fffffff), false },
        { "wrong root", blob ("<SOMETHING_ELSE presetName=\"X\"><MIDI_SETTINGS channel=\"3\"/></SOMETHING_ELSE>"), true },
        { "DOCTYPE SYSTEM", blob ("<!DOCTYPE ZELVO_MORDAVEL SYSTEM \"/etc/passwd\"><ZELVO_MORDAVEL presetName=\"&x;\"/>"), true },
        { "ENTITY", blob ("<?xml version=\"1.0\"?><!DOCTYPE z [<!ENTITY a \"aaaaaaaa\">]><ZELVO_MORDAVEL presetName=\"&a;\"/>"), true },
        { "100 000 nested elements", blob (nested), true },
        { "not XML", blob ("ZELVO_MORDAVEL"), true },
        { "over the size limit", blob ("<ZELVO_MORDAVEL presetName=\"" + std::string ((size_t) zelvo::kMaxXmlBytes, 'x') + "\"/>"), true },
    };

    for (const auto& c : cases)
    {
        ZelvoMordavelProcessor p;
        // The good state goes in first, so a refused block is tested on a processor far from its
        // defaults, where falling back to defaults would show as a change.
        restore (p, good);
        const auto before = stateText (p);
        restore (p, c.data);
        if (c.changesNothing)
        {
            EXPECT_EQ (stateText (p), before) << c.what;
        }
        for (int i = 0; i < kNumParams; ++i)
            ASSERT_TRUE (std::isfinite (plain (p, i))) << c.what;
    }
}

TEST (State, KeepsOnlyWhatTheFormatHolds)
{
    ZelvoMordavelProcessor reference;
    fillEverything (reference);
    auto text = stateText (reference);

    // Strangers everywhere: root attributes, unknown children, unknown
    // attributes on known children, a PARAM of no parameter, a second PARAM
    // and a second PAD, a child where none belongs.
    const auto rootEnd = text.find ('>', text.find ("<ZELVO_MORDAVEL"));
    text.insert (rootEnd, " stranger=\"1\" other=\"2\"");
    // The insert pushed the closing bracket further on, so it is searched for again from its old
    // place. What goes in behind it comes before the saved children.
    const auto firstChild = text.find ('>', rootEnd) + 1;
    text.insert (firstChild, "<UNKNOWN a=\"1\"><PARAM id=\"edge\" value=\"100\"/></UNKNOWN>"
                             "<PARAM id=\"nothing\" value=\"3\"/>"
                             "<PARAM id=\"bite\" value=\"0.9\" extra=\"x\"><CHILD/></PARAM>"
                             "<PAD on=\"0\" alien=\"1\"/>");
    const auto end = text.rfind ("</ZELVO_MORDAVEL>");
    // These come after the saved elements, so the text now holds three bite values, 0.9, the saved
    // one and 0.1, and three PAD elements as well.
    text.insert (end, "<PARAM id=\"bite\" value=\"0.1\"/><PAD on=\"1\"/><TRAILER/>");

    ZelvoMordavelProcessor p;
    restore (p, blob (text));
    const auto saved = stateText (p);

    for (const char* gone : { "stranger", "other=", "UNKNOWN", "nothing", "extra", "CHILD", "alien", "TRAILER" })
        EXPECT_EQ (saved.find (gone), std::string::npos) << gone;

    // The first of two counts.
    EXPECT_NEAR (plain (p, param::bite), 0.9f, 1e-6f);
    EXPECT_FALSE (p.pad->isOn());
    const auto count = [&saved] (const std::string& what) {
        size_t n = 0;
        for (auto at = saved.find (what); at != std::string::npos; at = saved.find (what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ (count ("<PAD "), 1u);
    EXPECT_EQ (count ("id=\"bite\""), 1u);
    // One for each parameter: the extra elements neither add one nor push one out.
    EXPECT_EQ (count ("<PARAM "), 340u);

    // Everything ours survives.
    ZelvoMordavelProcessor clean;
    restore (clean, blob (stateText (reference)));
    expectSameSound (clean, reference);
    // saved differs from reference in bite and in the pad's switch, so only the MIDI settings, the
    // links and the shores are compared here.
    ZelvoMordavelProcessor q;
    restore (q, blob (saved));
    EXPECT_EQ (q.midiChannel.load(), reference.midiChannel.load());
    EXPECT_EQ (q.midiMap->getLinks().size(), reference.midiMap->getLinks().size());
    EXPECT_TRUE (q.shores[6].has_value());
    EXPECT_FALSE (q.pad->isOn());
}

TEST (State, RefusesRepeatedAttributesAndReferencesToNonCharacters)
{
    // XML allows an attribute name only once per element and no reference to character 0, to half
    // a surrogate pair such as D800, or beyond 10FFFF. A lenient parser might let some of these
    // pass, so each text must be refused whole and not just lose the odd attribute.
    const char* texts[] = {
        "<ZELVO_MORDAVEL presetName=\"SHOWN\" presetName=\"SAVED\"/>",
        "<ZELVO_MORDAVEL><PARAM id=\"edge\" value=\"100\" value=\"200\"/></ZELVO_MORDAVEL>",
        "<ZELVO_MORDAVEL presetName=\"A&#0;B\"/>",
        "<ZELVO_MORDAVEL presetName=\"&#xD800;\"/>",
        "<ZELVO_MORDAVEL presetName=\"&#x110000;\"/>",
    };

    for (const auto* text : texts)
    {
        ZelvoMordavelProcessor p;
        p.loadFactoryPreset (3);
        const auto before = stateText (p);
        restore (p, blob (text));
        EXPECT_EQ (stateText (p), before) << text;
    }
}

TEST (State, SwitchesAndChoicesReadBackInRange)
{
    // A host may set anything between the steps, or no number at all.
    const float odd[] = { 0.3f, 0.83f, 1.0e30f, -1.0e30f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity() };

    ZelvoMordavelProcessor p;
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& info = getParamSpec (i);
        auto* param = p.params[(size_t) i];
        for (const float v : odd)
        {
            param->setValueNotifyingHost (v);
            const float back = param->getValue();
            // Both comparisons are false for a NaN, so this one line also shows that no such value
            // was kept.
            ASSERT_TRUE (back >= 0.0f && back <= 1.0f) << info.id << " " << v;
            const float value = param->convertFrom0to1 (back);
            // The atomic must agree with the position the host reads back. If only one of them
            // snapped to a step, 0.3 on a switch would sound one way and be shown another.
            EXPECT_EQ (plain (p, i), value) << info.id;
            if (info.kind != ParamKind::real)
            {
                EXPECT_EQ (value, std::round (value)) << info.id << " " << v;
            }
            if (std::isnan (v))
            {
                // A NaN goes to the default, while the infinite and huge values need only end
                // inside the range.
                EXPECT_EQ (back, param->getDefaultValue()) << info.id;
            }
        }
    }

    // Saved with a switch between its steps, changed, restored: the restored
    // position is what the parameter reports.
    for (const int row : { param::fineOn, param::sparksOn, param::stone, param::engine, param::rate })
    {
        auto* param = p.params[(size_t) row];
        for (const float v : { 0.3f, 0.83f })
        {
            param->setValueNotifyingHost (v);
            // The position after snapping, which for a switch is not the v that was sent.
            const float saved = param->getValue();
            juce::MemoryBlock state;
            p.getStateInformation (state);

            // Moves the parameter away before the restore; a switch saved at 0 goes to 1.
            param->setValueNotifyingHost (1.0f - saved);
            restore (p, state);
            EXPECT_EQ (param->getValue(), saved) << getParamSpec (row).id << " " << v;

            // Restoring the very position it already holds leaves it there too.
            param->setValueNotifyingHost (v);
            restore (p, state);
            EXPECT_EQ (param->getValue(), saved) << getParamSpec (row).id << " " << v;
        }
    }
}

TEST (State, NonFiniteAndHugeValuesTakeDefaultsOrLimits)
{
    ZelvoMordavelProcessor p;
    // The version 9.9.9 does not keep the state from being read.
    restore (p, blob ("<ZELVO_MORDAVEL version=\"9.9.9\" presetName=\"ODD\">"
                      "<PARAM id=\"edge\" value=\"nan\"/>"
                      "<PARAM id=\"bite\" value=\"inf\"/>"
                      "<PARAM id=\"range\" value=\"1e300\"/>"
                      "<PARAM id=\"mix\" value=\"-1e300\"/>"
                      "<PARAM id=\"rate\" value=\"7.6\"/>"
                      "<PARAM id=\"shift\" value=\"-inf\"/>"
                      "<PARAM id=\"padX\" value=\"nan\"/>"
                      "<PARAM id=\"output\" value=\"garbage\"/>"
                      "<PAD size=\"nan\" rate=\"1e300\" shape=\"-7\"/>"
                      "</ZELVO_MORDAVEL>"));

    EXPECT_EQ (p.heldNames.presetName, "ODD");
    // In a PARAM element nan and inf take the row's default, here 1800 for edge and 0.5 for bite.
    // In the text of a shore nan reads as 0 instead.
    EXPECT_NEAR (plain (p, param::edge), 1800.0f, 0.01f);
    EXPECT_NEAR (plain (p, param::bite), 0.5f, 1e-6f);
    // A finite value is cut or rounded and not replaced: 1e300 becomes the top of the range,
    // -1e300 the bottom, and a rate of 7.6 becomes 8.
    EXPECT_EQ (plain (p, param::range), 6.0f);
    EXPECT_EQ (plain (p, param::mix), 0.0f);
    EXPECT_EQ (plain (p, param::rate), 8.0f);
    EXPECT_EQ (plain (p, param::shift), 0.0f);
    EXPECT_NEAR (plain (p, param::output), 0.0f, 1e-5f);
    EXPECT_TRUE (std::isfinite (p.apvts.getParameter ("padX")->getValue()));
    EXPECT_TRUE (std::isfinite (p.pad->driveSize()));
    EXPECT_GE (p.pad->driveRate(), 0);
    EXPECT_LE (p.pad->driveShape(), 5);
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_TRUE (std::isfinite (plain (p, i))) << getParamSpec (i).id;
}

//==============================================================================
class UserFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        folder.createDirectory();
        // Collects the status lines, so a test can read what the user would be told.
        p.onStatus = [this] (const juce::String& line) { lines.add (line); };
    }

    // Removes the folder itself with all it holds, so each test starts from an empty one that
    // SetUp creates again.
    void TearDown() override { folder.deleteRecursively(); }

    // Writes the current sound as a preset file. The name goes both into the tree and into the
    // file name, and holds is written only when given, so a file without that attribute can be
    // made too.
    juce::File save (const juce::String& name, const juce::String& holds = {})
    {
        auto tree = p.makeStateTree();
        tree.setProperty ("presetName", name, nullptr);
        if (holds.isNotEmpty())
            tree.setProperty ("holds", holds, nullptr);
        const auto file = folder.getChildFile (name + ".mordavel");
        file.replaceWithText (tree.createXml()->toString());
        return file;
    }

    juce::File folder = ZelvoMordavelProcessor::getUserPresetFolder();
    ZelvoMordavelProcessor p;
    juce::StringArray lines;
};

TEST_F (UserFiles, MakeStateTreeCarriesNamesAndParametersOnly)
{
    const auto tree = p.makeStateTree();
    EXPECT_TRUE (tree.hasType ("ZELVO_MORDAVEL"));
    EXPECT_EQ (tree.getPropertyName (0).toString(), "presetName");
    EXPECT_EQ (tree["version"].toString(), "0.5.0");
    // A preset leaves out the MIDI links and the shores, which getStateInformation does save.
    EXPECT_FALSE (tree.getChildWithName ("MIDI_MAP").isValid());
    EXPECT_FALSE (tree.getChildWithName ("VAIVEN").isValid());
    EXPECT_TRUE (tree.getChildWithName ("PAD").isValid());
    int params = 0;
    for (const auto& child : tree)
        params += child.hasType ("PARAM") ? 1 : 0;
    EXPECT_EQ (params, 340);
}

TEST_F (UserFiles, FilePresetValuesReadsOurFilesOnly)
{
    p.loadFactoryPreset (20);
    const auto file = save ("TWENTY", "SOUND");
    const auto values = p.filePresetValues (file);
    ASSERT_TRUE (values.has_value());
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_NEAR ((*values)[(size_t) i], plain (p, i), 1e-3f) << getParamSpec (i).id;

    const auto other = folder.getChildFile ("other.mordavel");
    other.replaceWithText ("<SOMETHING><PARAM id=\"edge\" value=\"100\"/></SOMETHING>");
    EXPECT_FALSE (p.filePresetValues (other).has_value());
    EXPECT_FALSE (p.filePresetValues (folder.getChildFile ("absent.mordavel")).has_value());

    const auto odd = folder.getChildFile ("odd.mordavel");
    // Four cases in one file: a value that is no number, one past the range, an id on an element
    // that is not a PARAM, and padX next to the ordinary rows.
    odd.replaceWithText ("<ZELVO_MORDAVEL><PARAM id=\"edge\" value=\"nan\"/><PARAM id=\"rate\" value=\"99\"/>"
                         "<X id=\"mix\" value=\"0.25\"/><PARAM id=\"padX\" value=\"0.1\"/></ZELVO_MORDAVEL>");
    const auto oddValues = p.filePresetValues (odd);
    ASSERT_TRUE (oddValues.has_value());
    // nan takes the default and 99 is cut to the top of 12.
    EXPECT_EQ ((*oddValues)[param::edge], 1800.0f);
    EXPECT_EQ ((*oddValues)[param::rate], 12.0f);
    // The tag of the child is not looked at, so the mix on the X element counts, although the tag
    // of the root must be the right one.
    EXPECT_EQ ((*oddValues)[param::mix], 0.25f);
}

TEST_F (UserFiles, LoadingIsOneNamedStepAndFailuresAreReported)
{
    p.loadFactoryPreset (30);
    const auto file = save ("MINE");
    // Moves away from preset 30 and empties the history, so the values checked below can only come
    // from the file and the load is the only step to undo.
    p.loadFactoryPreset (0);
    p.undoManager.clearUndoHistory();
    lines.clear();

    ASSERT_TRUE (p.loadUserPreset (file));
    EXPECT_EQ (p.heldNames.presetName, "MINE");
    // The file was saved while preset 30 was loaded, yet the number does not become 30.
    EXPECT_EQ (p.heldNames.factory, 0);
    EXPECT_EQ (lines.strings.getLast(), "PRESET  |  MINE");
    EXPECT_EQ (zelvo::mordavel::ui::HistoryNames::labelOf (p.undoManager.getUndoDescription()), "PRESET  MINE");
    EXPECT_NEAR (plain (p, param::edge), getFactoryPresets()[30].values[param::edge], 0.01f);
    p.undoManager.undo();
    // The names belong to the undo step like the knob values do, so INIT returns together with its
    // sound.
    EXPECT_EQ (p.heldNames.presetName, "INIT");
    EXPECT_FALSE (p.undoManager.canUndo());

    const auto broken = folder.getChildFile ("BROKEN.mordavelsound");
    // Breaks off inside a tag, so the file exists but cannot be parsed.
    broken.replaceWithText ("<ZELVO_MORDAVEL><PARAM");
    const auto before = stateText (p);
    EXPECT_FALSE (p.loadUserSound (broken));
    EXPECT_FALSE (p.loadUserSequence (broken));
    EXPECT_FALSE (p.loadUserPreset (broken));
    EXPECT_EQ (stateText (p), before);
    ASSERT_GE (lines.size(), 3);
    // Counted from the end, because other lines may have been collected before the three failures.
    // Each names the file without its extension.
    EXPECT_EQ (lines[lines.size() - 3], "SOUND  |  BROKEN  |  CANNOT BE READ");
    EXPECT_EQ (lines[lines.size() - 2], "SEQUENCE  |  BROKEN  |  CANNOT BE READ");
    EXPECT_EQ (lines[lines.size() - 1], "PRESET  |  BROKEN  |  CANNOT BE READ");

    // A full preset file serves as a sound and as a sequence too, and each load sets only its own
    // name here.
    ASSERT_TRUE (p.loadUserSound (file));
    EXPECT_EQ (p.heldNames.soundName, "MINE");
    ASSERT_TRUE (p.loadUserSequence (file));
    EXPECT_EQ (p.heldNames.sequenceName, "MINE");
}

//==============================================================================
namespace
{
    /** Hears what a format wrapper hears: each host parameter's reported value. */
    struct HostEar : juce::AudioProcessorListener
    {
        // Adds itself here and removes itself in the destructor through the stored reference, so
        // it must be destroyed before the processor. The tests declare it after the processor for
        // that reason.
        explicit HostEar (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~HostEar() override { processor.removeListener (this); }

        // Keeps only the latest value for each index, so the size of heard counts the parameters
        // that were told and not the calls.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { heard[index] = value; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        juce::AudioProcessor& processor;
        std::map<int, float> heard;
    };

    std::unique_ptr<ZelvoMordavelProcessor> processorAs (juce::AudioProcessor::WrapperType type)
    {
        // JUCE hands this type to the next processor constructed, so it is set just before.
        // Putting it back to undefined afterwards keeps later processors from taking it over.
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto p = std::make_unique<ZelvoMordavelProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }

    // Runs one silent stereo block, which gives the processor its chance to tell the host what a
    // restore left waiting.
    void runBlock (ZelvoMordavelProcessor& p)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    }

    /** A factory preset whose BITE is not 0.9, with the saved state of it tweaked to 0.9. */
    constexpr int kProgram = 5;
    juce::MemoryBlock tweakedProgramState()
    {
        ZelvoMordavelProcessor p;
        p.loadFactoryPreset (kProgram);
        // The tests tell preset and state apart by BITE alone, so the preset must lie clearly away
        // from 0.9. EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_GT (std::abs (plain (p, param::bite) - 0.9f), 0.1f);
        p.params[param::bite]->setValueNotifyingHost (0.9f);
        juce::MemoryBlock b;
        p.getStateInformation (b);
        return b;
    }
} // namespace

// A host that restores the state and then its program parameter (the program
// the state holds) must not get the preset over the state.
TEST (HostPrograms, TheProgramAfterARestoreKeepsTheState)
{
    const auto saved = tweakedProgramState();
    ZelvoMordavelProcessor p;
    restore (p, saved);
    ASSERT_EQ (p.getCurrentProgram(), kProgram);
    // The program asked for is the one already held, so the call must do nothing. Loading the
    // preset would move BITE off 0.9 and leave a step to undo.
    p.setCurrentProgram (kProgram);
    EXPECT_NEAR (plain (p, param::bite), 0.9f, 1e-6f);
    EXPECT_FALSE (p.undoManager.canUndo());
}

// A VST3 host that sets the program before the state (as a session reopens)
// hears every restored value from the next block, after the preset's values
// that the wrapper still holds; a restore without a program change before it,
// or a program change already carried by a block, adds nothing to that block.
TEST (HostPrograms, Vst3HearsTheRestoredValuesAfterAProgramChange)
{
    const auto saved = tweakedProgramState();
    auto p = processorAs (juce::AudioProcessor::wrapperType_VST3);
    p->prepareToPlay (48000.0, 64);
    // Attached after prepareToPlay, so nothing told during preparation is counted.
    HostEar ear (*p);

    p->setCurrentProgram (kProgram);
    ASSERT_EQ (ear.heard.count (param::bite), 1u);
    EXPECT_GT (std::abs (ear.heard[param::bite] - 0.9f), 0.1f) << "the preset's BITE is told first";

    restore (*p, saved);
    // Cleared after the restore, so what follows was told by the block and not by the restore
    // itself.
    ear.heard.clear();
    runBlock (*p);
    // Every parameter is told again, those that did not move included, because the wrapper may
    // still hold the preset's value for any of them.
    EXPECT_EQ ((int) ear.heard.size(), p->getParameters().size());
    EXPECT_NEAR (ear.heard[param::bite], 0.9f, 1e-6f);

    ear.heard.clear();
    runBlock (*p);
    // No program change has come since the last block, so this restore has nothing to repeat.
    restore (*p, saved);
    ear.heard.clear();
    runBlock (*p);
    EXPECT_TRUE (ear.heard.empty());

    p->setCurrentProgram (kProgram + 1);
    // This block carries the program change, so by the time of the restore it is no longer
    // waiting.
    runBlock (*p);
    restore (*p, saved);
    ear.heard.clear();
    runBlock (*p);
    EXPECT_TRUE (ear.heard.empty());
}

// An LV2 host hears a value only when it moves: it is told every value when
// the plug-in is prepared, after a program change and after a restore.
TEST (HostPrograms, Lv2HearsEveryValue)
{
    const auto saved = tweakedProgramState();
    auto p = processorAs (juce::AudioProcessor::wrapperType_LV2);
    const int count = p->getParameters().size();
    HostEar ear (*p);

    struct Case { const char* what; std::function<void()> act; };
    // The order matters, as the cases run on one processor: the program change moves BITE away
    // from the saved state, and the restore comes last, so the final check finds 0.9.
    const std::vector<Case> cases {
        { "prepare", [&] { p->prepareToPlay (48000.0, 512); } },
        { "program", [&] { p->setCurrentProgram (kProgram + 1); } },
        { "restore", [&] { restore (*p, saved); } },
    };
    for (const auto& c : cases)
    {
        ear.heard.clear();
        c.act();
        // A full count means that values which did not move were told as well.
        EXPECT_EQ ((int) ear.heard.size(), count) << c.what;
        for (const auto& [index, value] : ear.heard)
            EXPECT_FLOAT_EQ (value, p->getParameters()[index]->getValue()) << c.what << " " << index;
    }
    EXPECT_NEAR (ear.heard[param::bite], 0.9f, 1e-6f);

    // Other wrappers hear only what moves.
    auto standalone = processorAs (juce::AudioProcessor::wrapperType_Standalone);
    HostEar quiet (*standalone);
    standalone->prepareToPlay (48000.0, 512);
    restore (*standalone, saved);
    // Fewer than all, since the saved state leaves some parameters where a new processor already
    // has them.
    EXPECT_LT ((int) quiet.heard.size(), count);
}
