/*
 * Checks the pad's templates on their way between three places: the built-in list, the PAD child
 * of the processor's state tree, and the user's XML file. Applying a template writes its slots and
 * name into the tree, and saving reads the current slots back out and rewrites the file. Each test
 * starts from a cleaned product folder. The later tests damage, block or overfill the file to show
 * that a failed write changes neither the file nor the name of the applied template, and that bad
 * content does not reach the built-ins.
 */
#include "ControlSetup.h"
#include "PadEngine.h"
#include "TestProcessor.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zelvo;

namespace
{
    // Fills slot 0 of the mode's own list, c for corners and t for axes, and leaves the other
    // slots at their defaults.
    pad::Template named (const char* name, bool corners, const char* first)
    {
        pad::Template t;
        t.name = name;
        t.corners = corners;
        (corners ? t.c : t.t)[0] = first;
        // A corners template also gets one direction set, so a file written from it holds both a
        // true and a false flag.
        t.d[2] = corners;
        return t;
    }

    // Keeps the order and any duplicates, so comparing the result checks the places of the
    // templates as well as their names.
    juce::StringArray namesOf (const std::vector<pad::Template>& list)
    {
        juce::StringArray names;
        for (const auto& t : list)
            names.add (t.name);
        return names;
    }

    // No clock is replaced here, because these tests do not step the timer: applying, saving and
    // reading take effect at once.
    class PadTemplatesTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            test::cleanProductFolder();
            engine = std::make_unique<pad::Engine> (proc.apvts, mordavel::makePadSetup (proc.params));
            engine->stopTimer();
        }

        // A ValueTree is a handle to shared data, so the result shows later changes by the engine,
        // and a property set through it changes the engine's settings.
        juce::ValueTree padTree() const { return proc.apvts.state.getChildWithName ("PAD"); }

        /** The file's place is taken by a folder with something in it. */
        void blockTheFile() const
        {
            // Creating a file below the template file's path turns that path into a folder. As it
            // is not empty, it cannot simply be replaced by the file being written.
            ASSERT_TRUE (mordavel::getPadTemplatesFile().getChildFile ("keep").create());
        }

        test::TestProcessor proc;
        std::unique_ptr<pad::Engine> engine;
    };
} // namespace

//==============================================================================
TEST (PadTemplates, TwelveBuiltInsUseOnlyPadTargets)
{
    const auto builtIns = mordavel::builtInPadTemplates();
    // The order is part of the check: other tests pick built-ins by number, such as 9 for INTO THE
    // DARK.
    EXPECT_EQ (namesOf (builtIns),
               juce::StringArray ({ "THE EDGE", "SPIN AND SPARKS", "THE STRIKE", "THE FINE STONE", "THE PEDAL",
                                    "KEEP AND PRESS", "FOLLOW ME", "THE MOUTH", "WHITE HOT", "INTO THE DARK",
                                    "CHIPPED", "THE THROW" }));

    juce::StringArray targets;
    for (const int row : mordavel::padTargetRows())
        targets.add (mordavel::getParamSpec (row).id);
    ASSERT_EQ (targets.size(), 33);

    for (size_t i = 0; i < builtIns.size(); ++i)
    {
        const auto& t = builtIns[i];
        // The first eight work on the axes and the last four on the corners.
        EXPECT_EQ (t.corners, i >= 8) << t.name;
        for (const auto& id : t.corners ? t.c : t.t)
            EXPECT_TRUE (targets.contains (id)) << t.name << " " << id;
        // The list of the mode not in use must be empty, so that applying a template clears what
        // an earlier one left there.
        for (const auto& id : t.corners ? t.t : t.c)
            EXPECT_TRUE (id.isEmpty()) << t.name;
        EXPECT_FALSE (t.d[3]) << t.name;
    }

    const auto& chipped = builtIns[10];
    EXPECT_EQ (chipped.c, (std::array<juce::String, 4> { "crush", "jitter", "chance", "kick" }));
    // Direction 2 belongs to "chance", the one target that CHIPPED pushes down.
    EXPECT_EQ (chipped.d, (std::array<bool, 4> { false, false, true, false }));
    EXPECT_EQ (builtIns[3].t, (std::array<juce::String, 4> { "fineOffset", "fineSpread", "fine", "bite" }));
}

TEST_F (PadTemplatesTest, ApplyingWritesModeTargetsDirectionsAndName)
{
    const auto builtIns = mordavel::builtInPadTemplates();

    engine->applyTemplate (builtIns[9], false); // INTO THE DARK
    // Fetched once and read again after the second template, which works because the handle
    // follows the live tree.
    auto pad = padTree();
    EXPECT_TRUE (static_cast<bool> (pad["corners"]));
    const char* corners[] = { "edge", "highCut", "bite", "keep" };
    const bool down[] = { true, true, false, false };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (pad["c" + juce::String (k)].toString(), corners[k]);
        EXPECT_EQ (static_cast<bool> (pad["d" + juce::String (k)]), down[k]);
        // The axis slots held THE EDGE's targets from the start, so empty text shows that applying
        // cleared them.
        EXPECT_EQ (pad["t" + juce::String (k)].toString(), "");
    }
    EXPECT_EQ (engine->templateName(), "INTO THE DARK");
    // In corners mode target() answers with the corner slots.
    EXPECT_EQ (engine->target (1), engine->cornerTarget (1));

    engine->applyTemplate (builtIns[0], false); // THE EDGE
    const char* axes[] = { "edge", "bite", "sharp", "range" };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (pad["t" + juce::String (k)].toString(), axes[k]);
        EXPECT_EQ (pad["c" + juce::String (k)].toString(), "");
        // The second template has no directions set, so the two left true by the first must be
        // written back to false and not just skipped.
        EXPECT_FALSE (static_cast<bool> (pad["d" + juce::String (k)]));
    }
    EXPECT_FALSE (engine->isCorners());
    EXPECT_EQ (engine->templateName(), "THE EDGE");
}

TEST_F (PadTemplatesTest, ApplyingLeavesTheOtherSettingsAndDropsTheTouch)
{
    engine->set ("hold", true);
    engine->set ("shape", 3);
    // Written past the engine and without an undo manager; isOn() below still sees it because the
    // tree holds the setting.
    padTree().setProperty ("on", false, nullptr);
    engine->beginTouch();
    ASSERT_TRUE (engine->touching);

    // A template covers the mode, slots, directions and name. Hold, the drive's shape and the on
    // switch are not part of it and must survive.
    engine->applyTemplate (mordavel::builtInPadTemplates()[8], true);
    EXPECT_FALSE (engine->touching);
    EXPECT_TRUE (engine->isHold());
    EXPECT_EQ (engine->driveShape(), 3);
    EXPECT_FALSE (engine->isOn());
}

TEST_F (PadTemplatesTest, UndoableApplyIsUndoneWholeAndTheOtherIsNotRecorded)
{
    // With an empty history, canUndo() below speaks for this one call.
    proc.undoManager.clearUndoHistory();
    engine->applyTemplate (mordavel::builtInPadTemplates()[11], false);
    EXPECT_FALSE (proc.undoManager.canUndo());

    // A real copy is needed: the handle itself would change along with the tree and compare equal
    // whatever the undo did.
    const auto before = padTree().createCopy();
    // Applying changes many properties, and all of them must fall into this one step, so that a
    // single undo restores the whole pad and its name.
    proc.undoManager.beginNewTransaction ("PAD");
    engine->applyTemplate (mordavel::builtInPadTemplates()[1], true);
    ASSERT_TRUE (proc.undoManager.undo());
    EXPECT_TRUE (padTree().isEquivalentTo (before));
    EXPECT_EQ (engine->templateName(), "THE THROW");
}

//==============================================================================
TEST_F (PadTemplatesTest, FileLivesInTheProductFolderUnderTheTemporaryHome)
{
    const auto file = juce::File (engine->setup.templatesFile);
    // The path lies under the test's own home folder, so saving here does not touch the user's
    // templates.
    EXPECT_EQ (file, test::testHome().getChildFile ("Music/Halvenor/ZELVO MORDAVEL/Pad Templates.xml"));

    ASSERT_TRUE (engine->saveUserTemplate ("mine"));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.isAChildOf (test::testHome()));
}

TEST_F (PadTemplatesTest, SavedTemplateHoldsTheCurrentSetUp)
{
    engine->applyTemplate (mordavel::builtInPadTemplates()[10], false); // CHIPPED
    // Changes made after applying must be saved too, even an axis target that has no effect while
    // the pad is in corners mode.
    engine->set ("t1", "mix");
    engine->set ("d3", true);

    // The name is trimmed and put in capitals before it is stored, so "  my pad " becomes "MY
    // PAD".
    ASSERT_TRUE (engine->saveUserTemplate ("  my pad "));
    EXPECT_EQ (engine->templateName(), "MY PAD");

    const auto list = engine->userTemplates();
    ASSERT_EQ (list.size(), 1u);
    auto expected = mordavel::builtInPadTemplates()[10];
    expected.name = "MY PAD";
    expected.t[1] = "mix";
    expected.d[3] = true;
    EXPECT_TRUE (list[0] == expected);

    // Applying it elsewhere brings the same set-up back.
    engine->applyTemplate (mordavel::builtInPadTemplates()[0], false);
    engine->applyTemplate (list[0], true);
    EXPECT_TRUE (engine->currentTemplate ("MY PAD") == expected);
}

TEST_F (PadTemplatesTest, SavingAnExistingNameReplacesItAndMovesItLast)
{
    ASSERT_TRUE (engine->writeUserTemplates ({ named ("A", false, "edge"), named ("B", true, "bite"), named ("C", false, "mix") }));
    engine->applyTemplate (mordavel::builtInPadTemplates()[2], false);

    // "a" becomes "A" and so meets the stored name. The old entry is removed and the new one added
    // at the end.
    ASSERT_TRUE (engine->saveUserTemplate ("a"));
    const auto list = engine->userTemplates();
    EXPECT_EQ (namesOf (list), juce::StringArray ({ "B", "C", "A" }));
    // "pulseDepth" is the first target of THE STRIKE, the applied template, where the old A had
    // "edge". The content was replaced and not just moved.
    EXPECT_EQ (list.back().t[0], "pulseDepth");

    EXPECT_FALSE (engine->saveUserTemplate ("   ")) << "an empty name saves nothing";
    EXPECT_EQ (engine->userTemplates().size(), 3u);
}

TEST_F (PadTemplatesTest, RenameKeepsThePlaceAndReplacesTheNewName)
{
    ASSERT_TRUE (engine->writeUserTemplates ({ named ("A", false, "edge"), named ("B", true, "bite"), named ("C", false, "mix") }));
    // The pad now carries the name A, so the rename has an applied name to update.
    engine->applyTemplate (engine->userTemplates()[0], false);

    ASSERT_TRUE (engine->renameUserTemplate ("A", " first "));
    auto list = engine->userTemplates();
    EXPECT_EQ (namesOf (list), juce::StringArray ({ "FIRST", "B", "C" }));
    EXPECT_EQ (list[0].t[0], "edge");
    EXPECT_EQ (engine->templateName(), "FIRST") << "the applied template follows its new name";

    // Renaming C to an existing name removes the old B, and C keeps its own place and content
    // under that name, hence "mix" below.
    ASSERT_TRUE (engine->renameUserTemplate ("C", "b"));
    list = engine->userTemplates();
    EXPECT_EQ (namesOf (list), juce::StringArray ({ "FIRST", "B" }));
    EXPECT_EQ (list[1].t[0], "mix");
    // C was not the applied template, so its rename leaves the pad's name alone.
    EXPECT_EQ (engine->templateName(), "FIRST");

    // An unknown old name and a blank new one both fail, and the list stays as it was.
    EXPECT_FALSE (engine->renameUserTemplate ("NOT THERE", "X"));
    EXPECT_FALSE (engine->renameUserTemplate ("B", "  "));
    EXPECT_EQ (namesOf (engine->userTemplates()), juce::StringArray ({ "FIRST", "B" }));
}

TEST_F (PadTemplatesTest, DeleteRemovesEveryTemplateOfThatName)
{
    // The writer accepts two templates of the same name, so a file can hold duplicates and a
    // delete has to remove them all.
    ASSERT_TRUE (engine->writeUserTemplates ({ named ("A", false, "edge"), named ("B", true, "bite"), named ("A", false, "mix") }));
    ASSERT_TRUE (engine->deleteUserTemplate ("A"));
    EXPECT_EQ (namesOf (engine->userTemplates()), juce::StringArray ({ "B" }));
    ASSERT_TRUE (engine->deleteUserTemplate ("B"));
    EXPECT_TRUE (engine->userTemplates().empty());
    // Deleting the last template writes an empty list and does not remove the file.
    EXPECT_TRUE (mordavel::getPadTemplatesFile().existsAsFile());
}

TEST_F (PadTemplatesTest, FailedWritesReportFailureAndChangeNothing)
{
    engine->applyTemplate (mordavel::builtInPadTemplates()[4], false);
    blockTheFile();

    EXPECT_FALSE (engine->writeUserTemplates ({ named ("A", false, "edge") }));
    EXPECT_FALSE (engine->saveUserTemplate ("MINE"));
    // The name may go into the state only after the write has succeeded, or the pad would show a
    // template that is not in the file.
    EXPECT_EQ (engine->templateName(), "THE PEDAL") << "a failed save does not name the pad";
    EXPECT_FALSE (engine->deleteUserTemplate ("THE PEDAL"));

    // The product folder's place taken by a file.
    test::cleanProductFolder();
    // With a plain file where the folder should be, the template file has no folder to be written
    // into.
    ASSERT_TRUE (mordavel::getUserProductFolder().replaceWithText ("not a folder"));
    EXPECT_FALSE (engine->saveUserTemplate ("MINE"));
}

TEST_F (PadTemplatesTest, ShortWritesFailAndKeepTheOldFile)
{
    ASSERT_TRUE (engine->writeUserTemplates ({ named ("A", false, "edge"), named ("B", false, "bite") }));
    const auto file = mordavel::getPadTemplatesFile();
    const auto before = file.loadFileAsString();
    engine->applyTemplate (engine->userTemplates()[0], false);

    // With a cap of 0 not one byte can be written. With 100 bytes the write starts and then breaks
    // off, which would leave a cut file if the old one were overwritten in place.
    for (const rlim_t cap : { rlim_t (0), rlim_t (100) })
    {
        SCOPED_TRACE (static_cast<int> (cap));
        {
            // The inner scope ends the limit before the file and the name are checked.
            test::FileSizeLimit limit (cap);
            EXPECT_FALSE (engine->renameUserTemplate ("A", "RENAMED"));
            EXPECT_FALSE (engine->saveUserTemplate ("NEW"));
            EXPECT_FALSE (engine->deleteUserTemplate ("B"));
        }
        EXPECT_EQ (file.loadFileAsString(), before);
        // A was applied and its rename failed, so the name must not have moved on to "RENAMED",
        // nor to "NEW" from the failed save.
        EXPECT_EQ (engine->templateName(), "A");
    }
}

//==============================================================================
TEST_F (PadTemplatesTest, FileFormatAndTolerantReading)
{
    ASSERT_TRUE (engine->writeUserTemplates ({ named ("ONE", true, "bite") }));
    const auto xml = juce::parseXML (mordavel::getPadTemplatesFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PADTEMPLATES"));
    const auto* e = xml->getFirstChildElement();
    ASSERT_NE (e, nullptr);
    EXPECT_TRUE (e->hasTagName ("TEMPLATE"));
    // The name and mode come first, then target, corner and direction for each slot: 2 + 4 * 3 =
    // 14 attributes. The order is checked too, so the files keep one fixed layout.
    const juce::StringArray order { "name", "corners", "t0", "c0", "d0", "t1", "c1", "d1",
                                    "t2", "c2", "d2", "t3", "c3", "d3" };
    ASSERT_EQ (e->getNumAttributes(), order.size());
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (e->getAttributeName (i), order[i]);
    EXPECT_EQ (e->getStringAttribute ("corners"), "1");
    EXPECT_EQ (e->getStringAttribute ("d2"), "1");
    EXPECT_EQ (e->getStringAttribute ("d0"), "0");

    // Other tags, missing attributes and "yes" for true.
    ASSERT_TRUE (mordavel::getPadTemplatesFile().replaceWithText (
        "<OTHER><X name=\"LOOSE\" corners=\"true\" c1=\"mix\" d2=\"yes\"/><Y/></OTHER>"));
    // Tag names are not checked on reading, so both children count as templates. Y has no
    // attributes and must equal a default one.
    const auto list = engine->userTemplates();
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0].name, "LOOSE");
    EXPECT_TRUE (list[0].corners);
    EXPECT_EQ (list[0].c[1], "mix");
    EXPECT_TRUE (list[0].d[2]);
    EXPECT_FALSE (list[0].d[0]);
    EXPECT_TRUE (list[1] == pad::Template());

    // An empty list still gives a root element, so the file stays readable as XML.
    ASSERT_TRUE (engine->writeUserTemplates ({}));
    EXPECT_TRUE (engine->userTemplates().empty());
    const auto empty = juce::parseXML (mordavel::getPadTemplatesFile());
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (empty->getNumChildElements(), 0);
}

TEST_F (PadTemplatesTest, BadFilesLeaveTheBuiltInsAsTheyAre)
{
    const auto builtIns = mordavel::builtInPadTemplates();
    const auto file = mordavel::getPadTemplatesFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    // In turn: XML that breaks off, text that is not XML, an empty file, and valid XML that
    // borrows a built-in's name and names a parameter that does not exist.
    const char* const contents[] = {
        "<PADTEMPLATES><TEMPLATE name=\"broken\"",
        "not xml at all",
        "",
        "<PADTEMPLATES><TEMPLATE name=\"THE EDGE\" corners=\"1\" c0=\"mix\" t0=\"noSuchParam\"/></PADTEMPLATES>",
    };

    for (const auto* text : contents)
    {
        ASSERT_TRUE (file.replaceWithText (text));
        const auto user = engine->userTemplates();
        // The first three give no template and the last gives one.
        EXPECT_TRUE (user.size() <= 1u);

        ASSERT_EQ (engine->setup.builtIns.size(), builtIns.size());
        for (size_t i = 0; i < builtIns.size(); ++i)
            EXPECT_TRUE (engine->setup.builtIns[i] == builtIns[i]) << builtIns[i].name;

        engine->applyTemplate (engine->setup.builtIns[0], false);
        EXPECT_EQ (engine->axisTarget (0), 2) << "THE EDGE still drives EDGE"; // "edge" is the third target
    }

    // A user template naming no target leaves the slot empty.
    engine->applyTemplate (engine->userTemplates()[0], false);
    EXPECT_EQ (engine->axisTarget (0), -1);
    EXPECT_EQ (engine->cornerTarget (0), 21); // "mix"
}

TEST_F (PadTemplatesTest, AFileOverTheBoundIsReadUpToItAndKeptWholeBeforeAWrite)
{
    const int total = pad::kMaxTemplates + 250;
    std::vector<pad::Template> many;
    // The temporary string lives until the end of this statement, long enough for the template to
    // take its name from the pointer.
    for (int i = 0; i < total; ++i)
        many.push_back (named (("T" + juce::String (i)).toRawUTF8(), false, "edge"));
    // Writing has no bound of its own here; the limit applies when the file is read.
    ASSERT_TRUE (pad::writeTemplates (mordavel::getPadTemplatesFile(), many));

    // Starts at a value that no count can have, so the 250 below must have been written by the
    // reader.
    int dropped = -1;
    const auto read = pad::readTemplates (mordavel::getPadTemplatesFile(), &dropped);
    ASSERT_EQ ((int) read.size(), pad::kMaxTemplates);
    EXPECT_EQ (dropped, 250);
    EXPECT_EQ (read.front().name, "T0");
    EXPECT_EQ (read.back().name, "T" + juce::String (pad::kMaxTemplates - 1));

    // The engine says so on the status line.
    juce::StringArray lines;
    // The report callback goes into the setup before the engine is built from it. The first engine
    // still exists while the second is constructed, because the assignment comes last.
    auto setup = mordavel::makePadSetup (proc.params);
    setup.report = [&lines] (const juce::String& line) { lines.add (line); };
    engine = std::make_unique<pad::Engine> (proc.apvts, setup);
    engine->stopTimer();
    EXPECT_EQ ((int) engine->userTemplates().size(), pad::kMaxTemplates);
    // One read of the overfull file gives one line, with the number kept and the number left out.
    ASSERT_EQ (lines.size(), 1);
    EXPECT_EQ (lines[0], "PAD TEMPLATES  |  ONLY THE FIRST 1000 READ  |  250 LEFT IN THE FILE");

    // A save would cut the file short: the whole file is kept first.
    ASSERT_TRUE (engine->saveUserTemplate ("MINE"));
    // keptCopy names the copy the engine made before saving, and stays an empty File if none was
    // made.
    ASSERT_NE (engine->keptCopy, juce::File());
    // The bound applies to the copy as well, so its full length shows as 1000 read plus 250
    // dropped.
    EXPECT_EQ ((int) pad::readTemplates (engine->keptCopy).size(), pad::kMaxTemplates);
    int keptDropped = 0;
    pad::readTemplates (engine->keptCopy, &keptDropped);
    EXPECT_EQ (keptDropped, 250);

    const auto now = pad::readTemplates (mordavel::getPadTemplatesFile());
    EXPECT_EQ ((int) now.size(), pad::kMaxTemplates);
    EXPECT_EQ (now[0].name, "T0");
}
