/*
 * Builds the editor's menus without showing them, calls the matching apply functions with item
 * ids, and checks the undo history, the status line, the held names and the files on disk. The
 * preset, sound and sequence builders also fill a list of files, and ids from 1000 on are
 * positions in that list, so a menu has to be built again after files are added. Saving is tested
 * by direct calls and, in the last test, through the dialog itself. The product folder is deleted
 * before and after each test, so its files do not carry over.
 */
#include "EditorFixture.h"

#include "XmlFile.h"

#include <set>

using namespace zelvo::mordavel;
using zelvo::mordavel::ui::HistoryNames;

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    // A copy of what a menu item shows, kept by value because many menus here are temporaries that
    // are gone after the line that built them. itemsOf() fills the fields by position, so their
    // order must match its initialiser.
    struct Item
    {
        int id;
        juce::String text;
        bool ticked, enabled, header, sub;
    };

    /** A menu's items in order (sub-menus by their title only). */
    std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& i = it.getItem();
            items.push_back ({ i.itemID, i.text, i.isTicked, i.isEnabled, i.isSectionHeader, i.subMenu != nullptr });
        }
        return items;
    }

    const juce::PopupMenu* subMenu (const juce::PopupMenu& menu, const juce::String& title)
    {
        // Takes the first item with exactly this title. The result points into the menu and lives
        // only as long as it does: a temporary works where the sub-menu is read within the same
        // expression, otherwise the menu needs a name. Null means no such title, or an item
        // without a sub-menu.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == title)
                return it.getItem().subMenu.get();
        return nullptr;
    }

    class Menus : public EditorFixture
    {
    protected:
        void SetUp() override
        {
            // Comes before the editor is made, since a new editor reads the saved settings and
            // files from an earlier run would change how it starts.
            getUserProductFolder().deleteRecursively();
            EditorFixture::SetUp();
            proc.undoManager.clearUndoHistory();
        }
        void TearDown() override
        {
            // The editor closes before the folder goes, so a file it might write on closing is
            // deleted too.
            EditorFixture::TearDown();
            getUserProductFolder().deleteRecursively();
        }

        juce::String lastStep() const { return HistoryNames::labelOf (proc.undoManager.getUndoDescription()); }
        int stepCount() const { return proc.undoManager.getUndoDescriptions().size(); }
    };
} // namespace

TEST_F (Menus, PresetMenuHoldsTheFactorySectionsThenTheUsersPresets)
{
    std::vector<juce::File> files;
    auto items = itemsOf (editor->makePresetMenu (files));
    const auto& presets = getFactoryPresets();

    ASSERT_TRUE (items[0].header);
    EXPECT_EQ (items[0].text, "INIT");
    // Ids are one above the preset's index, since a dismissed menu gives 0: presets[0] is 1 and
    // presets[1] is 2.
    EXPECT_EQ (items[1].id, 1);
    EXPECT_EQ (items[1].text, presets[0].name);
    EXPECT_TRUE (items[1].ticked) << "preset 0 is held at start";
    EXPECT_EQ (items.back().text, "GLASS  (CALVIRA'S PRESETS)");
    EXPECT_TRUE (items.back().sub);
    EXPECT_TRUE (files.empty());

    // Every KNIFE preset once, in order, under its sections; a section word gets an S.
    int next = 1;
    // next counts the plain items of the top level; headers, sub-menus and ids of 0 are passed
    // over. Ids 1 to 111 must come without a gap, and the GLASS sub-menu then goes on with 112.
    for (const auto& item : items)
    {
        if (! item.header && ! item.sub && item.id > 0)
        {
            EXPECT_EQ (item.id, next++);
        }
    }
    EXPECT_EQ (next - 1, 111);
    EXPECT_TRUE (std::any_of (items.begin(), items.end(), [] (const Item& i) { return i.header && i.text == "HYPNOS"; }));

    // The GLASS sub-menu starts with its INIT section.
    const auto glass = itemsOf (*subMenu (editor->makePresetMenu (files), "GLASS  (CALVIRA'S PRESETS)"));
    EXPECT_EQ (glass[0].text, "INIT");
    EXPECT_EQ (glass[1].id, 112);

    // User presets, sorted, in MY PRESETS at the end.
    const auto folder = ZelvoMordavelProcessor::getUserPresetFolder();
    // Saved in another order than the menu shows. a1, A2, a10, b needs a sort that ignores case
    // and reads digits as numbers; by plain characters it would be A2, a1, a10, b.
    for (const char* name : { "b", "A2", "a10", "a1" })
        ASSERT_TRUE (editor->savePresetTo (folder.getChildFile (juce::String (name) + ".mordavel")));
    items = itemsOf (editor->makePresetMenu (files));
    EXPECT_EQ (items.back().text, "MY PRESETS");
    const auto mine = itemsOf (*subMenu (editor->makePresetMenu (files), "MY PRESETS"));
    ASSERT_EQ (mine.size(), 4u);
    EXPECT_EQ (mine[0].text, "a1");
    EXPECT_EQ (mine[1].text, "A2");
    EXPECT_EQ (mine[2].text, "a10");
    EXPECT_EQ (mine[3].text, "b");
    EXPECT_EQ (mine[0].id, 1000);
    // Ids and files run together: 1000 is files[0], so b, the fourth entry, has id 1003 and is
    // files[3].
    EXPECT_EQ (files[3].getFileName(), "b.mordavel");
}

TEST_F (Menus, FactorySectionHeadersAreEnglishPlurals)
{
    // Headers of a menu and of its sub-menus, at any depth.
    std::function<void (const juce::PopupMenu&, juce::StringArray&)> headers = [&] (const juce::PopupMenu& m, juce::StringArray& out) {
        // headers calls itself for the sub-menus through the std::function it is stored in, which
        // is why that is captured by reference and has its type written out.
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        {
            if (it.getItem().isSectionHeader)
                out.add (it.getItem().text);
            if (it.getItem().subMenu != nullptr)
                headers (*it.getItem().subMenu, out);
        }
    };
    std::vector<juce::File> files;
    const struct { const char* menu; juce::PopupMenu built; } menus[] {
        { "preset", editor->makePresetMenu (files) },
        { "SOUND", editor->makeHalfMenu (false, files) },
        { "SEQ", editor->makeHalfMenu (true, files) },
    };
    for (const auto& m : menus)
    {
        juce::StringArray found;
        headers (m.built, found);
        for (const char* title : { "SPARKS", "CRUSHES", "HYPNOS", "VOICES", "INIT" })
            EXPECT_TRUE (found.contains (title)) << m.menu << " " << title;
        // What a bare S added to the section word would give: SPARKS already ends in one, and
        // CRUSH needs ES.
        for (const char* wrong : { "SPARKSS", "CRUSHS" })
            EXPECT_FALSE (found.contains (wrong)) << m.menu << " " << wrong;
    }
}

TEST_F (Menus, EachLoadIsOneNamedStep)
{
    std::vector<juce::File> files;
    editor->makePresetMenu (files);

    editor->applyPresetMenu (2, files);
    EXPECT_EQ (stepCount(), 1);
    EXPECT_EQ (lastStep(), "PRESET  " + getFactoryPresets()[1].name);
    EXPECT_EQ (editor->statusText, "PRESET  |  " + getFactoryPresets()[1].name.toUpperCase() + "  |  UNDO BRINGS BACK WHAT YOU HAD");

    // A user preset, a sound and a sequence from files.
    const auto folder = ZelvoMordavelProcessor::getUserPresetFolder();
    ASSERT_TRUE (editor->savePresetTo (folder.getChildFile ("Mine.mordavel")));
    // Moves away from the saved state, so that loading the file has something to change and the
    // name Mine cannot be left over from the save.
    proc.loadFactoryPreset (40);
    // Built again because Mine.mordavel was written after the list was last filled; only now is it
    // files[0] with id 1000.
    editor->makePresetMenu (files);
    editor->applyPresetMenu (1000, files);
    EXPECT_EQ (lastStep(), "PRESET  Mine");
    EXPECT_EQ (proc.getHeldNames().presetName, "Mine");
    EXPECT_EQ (proc.getHeldNames().factory, 0);

    ASSERT_TRUE (editor->saveHalfTo (ZelvoMordavelProcessor::getUserSoundFolder().getChildFile ("Grit.mordavelsound"), false));
    ASSERT_TRUE (editor->saveHalfTo (ZelvoMordavelProcessor::getUserSequenceFolder().getChildFile ("Stairs.mordavelseq"), true));
    proc.loadFactoryPreset (150);
    // Taken after the setup load, so the later sums count the four applies alone: two sounds, a
    // sequence from a file and one from a factory preset.
    const int before = stepCount();

    editor->makeHalfMenu (false, files);
    // A size of two also shows that the builder empties the list first, because it still held
    // Mine.mordavel from the preset menu.
    ASSERT_EQ (files.size(), 2u); // the sound file, then the preset file
    editor->applyHalfMenu (false, 1000, files);
    EXPECT_EQ (lastStep(), "SOUND  Grit");
    EXPECT_EQ (editor->statusText, "SOUND  |  GRIT  |  THE SEQUENCE STAYS  |  UNDO BRINGS BACK WHAT YOU HAD");
    editor->applyHalfMenu (false, 1001, files);
    EXPECT_EQ (lastStep(), "SOUND  Mine") << "a preset file lends its sound";

    editor->makeHalfMenu (true, files);
    editor->applyHalfMenu (true, 1000, files);
    EXPECT_EQ (lastStep(), "SEQUENCE  Stairs");
    editor->applyHalfMenu (true, 2, files);
    EXPECT_EQ (lastStep(), "SEQUENCE  " + getFactoryPresets()[1].name);
    EXPECT_EQ (stepCount(), before + 4);

    // Ids past the lists and a dismissed menu do nothing.
    for (const int id : { 0, -1, 999, 1002, 5000 })
        editor->applyHalfMenu (true, id, files);
    // 0 is what a dismissed menu gives, 999 lies between the factory ids and the files, and 1002
    // is one past the two files of the sequence list.
    EXPECT_EQ (stepCount(), before + 4);
}

TEST_F (Menus, HalfMenusOfferTheirFilesAndTheSaveItem)
{
    const auto presetFolder = ZelvoMordavelProcessor::getUserPresetFolder();
    ASSERT_TRUE (editor->savePresetTo (presetFolder.getChildFile ("P.mordavel")));
    std::vector<juce::File> files;
    const auto menu = editor->makeHalfMenu (false, files);
    const auto items = itemsOf (menu);

    EXPECT_EQ (items[0].text, "SOUNDS  (THE EDGE AND ITS MODULES; THE SEQUENCE STAYS)");
    EXPECT_EQ (subMenu (menu, "MY SOUNDS"), nullptr);
    const auto* fromPresets = subMenu (menu, "FROM MY PRESETS (THEIR SOUND)");
    ASSERT_NE (fromPresets, nullptr);
    // File ids do not depend on the group: with no sound files the preset file comes first and
    // gets 1000, while in the test above it followed a sound file and had 1001.
    EXPECT_EQ (itemsOf (*fromPresets)[0].id, 1000);
    EXPECT_EQ (items.back().text, "SAVE THIS SOUND ...");
    EXPECT_NE (subMenu (menu, "GLASS  (CALVIRA'S)"), nullptr);

    // The second factory preset's item applies its sound; it opens no dialog.
    editor->applyHalfMenu (false, 2, files);
    EXPECT_EQ (proc.getHeldNames().soundName, getFactoryPresets()[1].name);
    EXPECT_EQ (editor->chooser, nullptr);
}

TEST_F (Menus, SavedPresetFormatAndRoundTrip)
{
    proc.loadFactoryPreset (33);
    // A value set by hand on top of the preset, so the file must carry the parameters themselves
    // and not just say which preset they came from.
    proc.params[param::edge]->setValueNotifyingHost (0.4321f);
    const auto file = ZelvoMordavelProcessor::getUserPresetFolder().getChildFile ("Dark.mordavel");
    ASSERT_TRUE (editor->savePresetTo (file));
    EXPECT_EQ (proc.getHeldNames().presetName, "Dark");
    EXPECT_EQ (editor->statusText, "SAVED  |  DARK.MORDAVEL  |  MY PRESETS");

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (text.contains ("\r\n"));
    const auto xml = zelvo::readXmlFile (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("ZELVO_MORDAVEL"));
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Dark");
    EXPECT_EQ (xml->getStringAttribute ("version"), "0.5.0");
    EXPECT_FALSE (xml->hasAttribute ("holds"));
    EXPECT_EQ (xml->getNumChildElements(), 341); // 340 parameters and the pad
    EXPECT_NE (xml->getChildByName ("PAD"), nullptr);
    for (const char* absent : { "MIDI_MAP", "MIDI_SETTINGS", "VAIVEN" })
        EXPECT_EQ (xml->getChildByName (absent), nullptr) << absent;

    const auto values = proc.filePresetValues (file);
    ASSERT_TRUE (values.has_value());
    // Compared without a tolerance, so the numbers written as text have to read back as the very
    // same floats.
    EXPECT_EQ (*values, proc.currentValues());

    // A sound file marks what it holds; the held names stay.
    const auto sound = ZelvoMordavelProcessor::getUserSoundFolder().getChildFile ("Grit.mordavelsound");
    ASSERT_TRUE (editor->saveHalfTo (sound, false));
    EXPECT_EQ (zelvo::readXmlFile (sound)->getStringAttribute ("holds"), "SOUND");
    EXPECT_EQ (proc.getHeldNames().soundName, "");
}

TEST_F (Menus, SaveNamesFromOutsideBecomeLegalFileNames)
{
    const auto folder = ZelvoMordavelProcessor::getUserPresetFolder();
    // Each pair is what is typed and the file expected. Two limits show in the long names: 300
    // letters x are cut to 100, and 90 letters of three bytes each to 66, which is 198 bytes where
    // one more would make 201. A name with nothing left becomes Untitled. Dots and spaces go from
    // both ends, but dots inside stay, as in v1.2.
    const struct { juce::String typed, file; } cases[] {
        { "Dark", "Dark.mordavel" },
        { "v1.2", "v1.2.mordavel" },
        { "a/b\\c:d", "abcd.mordavel" },
        { "../../etc/passwd", "etcpasswd.mordavel" },
        { "what?*\"<>|", "what.mordavel" },
        { "tab\there\r\nnew\x7f", "tabherenew.mordavel" },
        { "..", "Untitled.mordavel" },
        { "...hidden", "hidden.mordavel" },
        { " . .hidden", "hidden.mordavel" },
        { "trailing. . .", "trailing.mordavel" },
        { "  spaced  ", "spaced.mordavel" },
        { "", "Untitled.mordavel" },
        { juce::String::repeatedString ("x", 300), juce::String::repeatedString ("x", 100) + ".mordavel" },
        // Ordinary punctuation and every script stay as typed.
        { "Rock, Paper; Scissors #2", "Rock, Paper; Scissors #2.mordavel" },
        { "50% @home ^_^ & (live) [mix] {x} ~ ' ! = + $", "50% @home ^_^ & (live) [mix] {x} ~ ' ! = + $.mordavel" },
        { juce::CharPointer_UTF8 ("\xc5\x81\xc3\xb3" "d\xc5\xba"), juce::CharPointer_UTF8 ("\xc5\x81\xc3\xb3" "d\xc5\xba.mordavel") },
        { juce::CharPointer_UTF8 ("\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1, \xd0\x96\xd1\x83\xd0\xba; \xe6\x97\xa5\xe6\x9c\xac"),
          juce::CharPointer_UTF8 ("\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1, \xd0\x96\xd1\x83\xd0\xba; \xe6\x97\xa5\xe6\x9c\xac.mordavel") },
        // Letters whose low byte is a reserved character (U+013A, U+012F, U+212A).
        { juce::CharPointer_UTF8 ("\xc4\xba\xc4\xaf\xe2\x84\xaa"), juce::CharPointer_UTF8 ("\xc4\xba\xc4\xaf\xe2\x84\xaa.mordavel") },
        // Long names in a wide script are cut by their bytes, whole letters kept.
        { juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe6\x97\xa5"), 90),
          juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe6\x97\xa5"), 66) + ".mordavel" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (ZelvoMordavelEditor::legalFileName (c.typed) + ".mordavel", c.file) << c.typed;
        if (c.typed.containsChar ('/'))
            continue; // from a dialog that is a path, not a name
        ASSERT_TRUE (editor->savePresetTo (folder.getChildFile (c.typed + ".mordavel"))) << c.typed;
        EXPECT_TRUE (folder.getChildFile (c.file).existsAsFile()) << c.typed;
        if (c.typed.isNotEmpty()) // ".mordavel" from a dialog is a name of its own
        {
            EXPECT_EQ (proc.getHeldNames().presetName + ".mordavel", c.file) << c.typed;
        }
    }
    // Nothing was written outside the folder.
    EXPECT_FALSE (folder.getParentDirectory().getChildFile ("Untitled.mordavel").exists());
}

TEST_F (Menus, AFailedSaveSaysSoAndKeepsTheName)
{
    const auto blocked = ZelvoMordavelProcessor::getUserPresetFolder().getChildFile ("Blocked.mordavel");
    ASSERT_TRUE (blocked.getChildFile ("keep").create()); // a folder where the file would go
    const auto before = proc.getHeldNames().presetName;
    EXPECT_FALSE (editor->savePresetTo (blocked));
    // The held name may change only once the file is written; otherwise the window would name a
    // preset that is not on the disk.
    EXPECT_EQ (proc.getHeldNames().presetName, before);
    EXPECT_EQ (editor->statusText, "SAVE  |  BLOCKED.MORDAVEL  |  NOT SAVED: THE FILE CANNOT BE WRITTEN");
}

TEST_F (Menus, ArrowsWrapAroundTheFactoryList)
{
    const int n = (int) getFactoryPresets().size();
    // Starting from 0, a step of -1 has to give n - 1. The remainder operator alone gives -1 there
    // in C++.
    editor->stepPreset (-1);
    EXPECT_EQ (proc.getCurrentProgram(), n - 1);
    editor->stepPreset (1);
    EXPECT_EQ (proc.getCurrentProgram(), 0);
    editor->stepPreset (1);
    EXPECT_EQ (proc.getCurrentProgram(), 1);
}

TEST_F (Menus, MidiLinksMenu)
{
    auto items = itemsOf (editor->makeMidiLinksMenu());
    EXPECT_EQ (items[1].text, "Nothing learned yet");
    const auto forget = std::find_if (items.begin(), items.end(), [] (const Item& i) { return i.id == 1; });
    ASSERT_NE (forget, items.end());
    EXPECT_FALSE (forget->enabled);

    // Fifty links, written straight into the table. Entry 0 is listed as CC 0 on channel 1, and
    // the 1 stored in it as RATE.
    for (int k = 0; k < 50; ++k)
        proc.midiMap->links[(size_t) k] = 1 + k;
    proc.midiMap->startLearn (param::edge);
    items = itemsOf (editor->makeMidiLinksMenu());
    EXPECT_EQ (items[1].text, "CC 0  ch 1   >   RATE");
    // Item 0 is not a link, so 48 links fill items 1 to 48 and this line counts the remaining 50 -
    // 48 = 2.
    EXPECT_EQ (items[49].text, "... and 2 more");
    EXPECT_TRUE (std::any_of (items.begin(), items.end(), [] (const Item& i) { return i.id == 2 && i.text == "CANCEL MIDI LEARN"; }));
    EXPECT_TRUE (std::any_of (items.begin(), items.end(), [] (const Item& i) { return i.id == 1063 && ! i.enabled; })) << "no standalone here";

    editor->applyMidiLinksMenu (1000);
    EXPECT_EQ (editor->statusText, "MIDI  |  CHANNEL OMNI  |  PROGRAM CHANGE ON");
    editor->applyMidiLinksMenu (1005);
    editor->applyMidiLinksMenu (1020);
    EXPECT_EQ (proc.midiChannel.load(), 5);
    EXPECT_FALSE (proc.programChange.load());
    EXPECT_EQ (editor->statusText, "MIDI  |  CHANNEL 5  |  PROGRAM CHANGE OFF");

    editor->applyMidiLinksMenu (2);
    EXPECT_FALSE (proc.midiMap->isLearning());
    editor->applyMidiLinksMenu (1);
    EXPECT_TRUE (proc.midiMap->getLinks().empty());
    EXPECT_EQ (editor->statusText, "MIDI LEARN  |  ALL LINKS FORGOTTEN");
    EXPECT_TRUE (proc.midiMap->defaultFile().existsAsFile());

    // A map that cannot be written says so.
    proc.midiMap->defaultFile().deleteFile();
    // A folder in the file's place makes the write fail. The message still says that the links are
    // forgotten and adds that this was not saved.
    ASSERT_TRUE (proc.midiMap->defaultFile().getChildFile ("keep").create());
    editor->applyMidiLinksMenu (1);
    EXPECT_EQ (editor->statusText, "MIDI LEARN  |  ALL LINKS FORGOTTEN  |  NOT SAVED: MIDI MAP.XML CANNOT BE WRITTEN");
}

TEST_F (Menus, ViewMenuAndSettings)
{
    const auto settingsFile = ZelvoMordavelEditor::settingsOptions().getDefaultFile();
    editor->setSize (1000, 864);
    auto items = itemsOf (editor->makeViewMenu());
    const auto ticked = [&items] (int id) {
        return std::any_of (items.begin(), items.end(), [id] (const Item& i) { return i.id == id && i.ticked; });
    };
    EXPECT_TRUE (ticked (1));
    EXPECT_TRUE (ticked (12)); // 100 %
    EXPECT_TRUE (ticked (40));
    EXPECT_TRUE (ticked (43));

    // The tick allows for a width close to the listed size: 1012 is 1.2 % over 1000 and still
    // counts as 100 %, while 1025 is 2.5 % over and matches no size.
    editor->setSize (1012, 874);
    items = itemsOf (editor->makeViewMenu());
    EXPECT_TRUE (ticked (12));
    editor->setSize (1025, 886);
    items = itemsOf (editor->makeViewMenu());
    EXPECT_FALSE (std::any_of (items.begin(), items.end(), [] (const Item& i) { return i.id >= 10 && i.id < 20 && i.ticked; }));

    editor->applyViewMenu (2);
    EXPECT_EQ (currentSkin(), (int) Skin::zelvo);
    editor->applyViewMenu (14);
    EXPECT_EQ (editor->getWidth(), 1300);
    // After 42 enabled() is false and item 43 is greyed out; 40 makes it true again, and 43 then
    // flips it off.
    editor->applyViewMenu (42);
    EXPECT_FALSE (zelvo::descifre::enabled());
    items = itemsOf (editor->makeViewMenu());
    EXPECT_FALSE (std::find_if (items.begin(), items.end(), [] (const Item& i) { return i.id == 43; })->enabled);
    editor->applyViewMenu (40);
    EXPECT_TRUE (zelvo::descifre::enabled());
    editor->applyViewMenu (43);
    EXPECT_FALSE (zelvo::descifre::enabled());

    // Written at once, read by the next window.
    ASSERT_TRUE (settingsFile.existsAsFile());
    // Closed before the next one is made, because the assignment below would otherwise build the
    // new editor while the old one still lived.
    editor.reset();
    editor = std::make_unique<ZelvoMordavelEditor> (proc);
    EXPECT_EQ (currentSkin(), (int) Skin::zelvo);
    EXPECT_EQ (editor->getWidth(), 1300);
    EXPECT_FALSE (zelvo::descifre::enabled());
    EXPECT_TRUE (ZelvoMordavelEditor::fontLicenceText().contains ("SIL Open Font License"));

    // The skin and enabled() are read through free functions and not from the editor, so they
    // would outlast this test. 1 selects the first skin again and 43 flips enabled() back.
    editor->applyViewMenu (1);
    editor->applyViewMenu (43);
    settingsFile.deleteFile();
}

TEST_F (Menus, KeepTakesTheSoundingBlend)
{
    using namespace param;
    ZelvoMordavelProcessor::Shores shores;
    auto b = proc.currentValues();
    b[edge] = 3000.0f;
    b[stone] = 2.0f;
    // Only shore B is filled, and two of its values are set apart from the knobs: EDGE to see a
    // continuous blend, STONE to see a discrete choice.
    shores[1] = ZelvoMordavelProcessor::Shore { "B", b };
    proc.putShores (shores);

    editor->keep();
    EXPECT_EQ (editor->statusText, juce::String::fromUTF8 ("VAIV\xc3\x89N IS OFF  |  NOTHING TO KEEP"));

    proc.params[vaivenOn]->setValueNotifyingHost (1.0f);
    proc.lastProcessMs = juce::Time::getMillisecondCounter(); // audio comes: the ferry's position sounds
    proc.ferry.posOut.store (0.5f); // two shores: halfway from the knobs to B
    // Read before keep() overwrites the knobs, since the expected blend starts from them.
    const auto knobs = proc.currentValues();
    editor->keep();
    EXPECT_EQ (HistoryNames::labelOf (proc.undoManager.getUndoDescription()), juce::String::fromUTF8 ("VAIV\xc3\x89N  KEEP"));
    auto* p = proc.params[edge];
    // The blend works on normalised values: half of the knob's plus half of B's. Mixing the plain
    // values would give another result on a range that is not linear.
    EXPECT_NEAR (p->getValue(), 0.5f * (p->convertTo0to1 (knobs[edge]) + p->convertTo0to1 (3000.0f)), 1e-5f);
    EXPECT_EQ (plain (stone), 2.0f) << "t = 0.5 is not below 0.5";
    EXPECT_EQ (plain (vaivenOn), 1.0f) << "the ferry itself is not carried";

    // On the pad's centre every weight is a quarter and discrete rows keep the knobs.
    proc.undoManager.undo();
    proc.params[vaivenPad]->setValueNotifyingHost (1.0f);
    proc.ferry.xyOut[0].store (0.5f);
    proc.ferry.xyOut[1].store (0.5f);
    proc.lastProcessMs = juce::Time::getMillisecondCounter();
    // Works out the blend without applying it, so p->getValue() below is still the knob's own
    // value.
    const auto blend = editor->keepBlend();
    ASSERT_TRUE (blend.has_value());
    EXPECT_EQ ((*blend)[stone], plain (stone));
    // At the centre the four corners weigh 0.25 each. Only one of them is B, and the other three
    // count as the knobs, hence 0.75 and 0.25.
    EXPECT_NEAR (p->convertTo0to1 ((*blend)[edge]), 0.75f * p->getValue() + 0.25f * p->convertTo0to1 (3000.0f), 1e-5f);

    // Without audio the ferry stands where the strip shows it: the hand-set point,
    // and on the route the hand-set position.
    proc.lastProcessMs = juce::Time::getMillisecondCounter() - 1000;
    // A last block 1000 ms ago counts as no audio, so the ferry's stored positions of 0.5 no
    // longer decide and these parameters do. The point (1, 0) is corner X, where B has the whole
    // weight.
    proc.params[vaivenPadX]->setValueNotifyingHost (1.0f);
    proc.params[vaivenPadY]->setValueNotifyingHost (0.0f);
    const auto onX = editor->keepBlend();
    ASSERT_TRUE (onX.has_value());
    EXPECT_EQ ((*onX)[stone], 2.0f) << "corner X is shore B";
    EXPECT_NEAR (p->convertTo0to1 ((*onX)[edge]), p->convertTo0to1 (3000.0f), 1e-5f);

    proc.params[vaivenPad]->setValueNotifyingHost (0.0f);
    proc.params[vaivenPos]->setValueNotifyingHost (0.25f);
    const auto quarter = editor->keepBlend();
    ASSERT_TRUE (quarter.has_value());
    // Position 0.25 on the route between two shores leaves three quarters to the knobs: the same
    // shares as at the pad's centre, but reached by another path.
    EXPECT_NEAR (p->convertTo0to1 ((*quarter)[edge]), 0.75f * p->getValue() + 0.25f * p->convertTo0to1 (3000.0f), 1e-5f);
}

TEST_F (Menus, ForeignNamesComeOutInCapitalsWhereverTheWindowWritesCapitals)
{
    // The literals hold UTF-8 bytes, while String's plain char constructor expects ASCII, so the
    // encoding has to be named.
    const auto u = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };
    // The last pair grows from six letters to seven, so the capitals cannot be made letter for
    // letter.
    const struct { juce::String name, capitals; } cases[] {
        { u ("\xd0\x96\xd1\x83\xd0\xba"), u ("\xd0\x96\xd0\xa3\xd0\x9a") },                                       // Cyrillic
        { u ("\xc5\x82\xc3\xb3" "d\xc5\xba"), u ("\xc5\x81\xc3\x93" "D\xc5\xb9") },                                 // Polish
        { u ("\xce\xb1\xcf\x86\xce\xae"), u ("\xce\x91\xce\xa6\xce\x89") },                                        // Greek
        { u ("\xd5\xb0\xd5\xa1\xd5\xb5"), u ("\xd5\x80\xd4\xb1\xd5\x85") },                                        // Armenian
        { u ("Stra\xc3\x9f" "e"), "STRASSE" },                                                                     // German sharp s
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.capitals);
        // The status line, saving and loading.
        const auto preset = ZelvoMordavelProcessor::getUserPresetFolder().getChildFile (c.name + ".mordavel");
        ASSERT_TRUE (editor->savePresetTo (preset));
        EXPECT_EQ (editor->statusText, "SAVED  |  " + c.capitals + ".MORDAVEL  |  MY PRESETS");
        proc.loadFactoryPreset (1);
        ASSERT_TRUE (proc.loadUserPreset (preset));
        EXPECT_EQ (editor->statusText, "PRESET  |  " + c.capitals);

        const auto sound = ZelvoMordavelProcessor::getUserSoundFolder().getChildFile (c.name + ".mordavelsound");
        ASSERT_TRUE (editor->saveHalfTo (sound, false));
        EXPECT_EQ (editor->statusText, "SAVED  |  " + c.capitals + ".MORDAVELSOUND  |  MY SOUNDS");
        editor->applyHalfMenu (false, 1000, { sound });
        EXPECT_EQ (editor->statusText, "SOUND  |  " + c.capitals + "  |  THE SEQUENCE STAYS  |  UNDO BRINGS BACK WHAT YOU HAD");

        // The history.
        zelvo::mordavel::ui::HistoryPanel history (proc);
        history.reload();
        EXPECT_EQ (history.rowAt (0).label, "SOUND  " + c.capitals);
        // Saving the sound between the two loads adds no row, so the preset stands directly below
        // the sound.
        EXPECT_EQ (history.rowAt (1).label, "PRESET  " + c.capitals);

        // A menu: the shore menu names the knobs now by the preset they came from.
        const auto menu = itemsOf (zelvo::mordavel::ui::makeShoreMenu (proc, 1, false, {}));
        EXPECT_TRUE (std::any_of (menu.begin(), menu.end(), [&] (const Item& i) { return i.text == "THE KNOBS NOW  (" + c.capitals + ")"; }));
    }
}

namespace
{
    /** Every file and folder under root, by path. */
    std::set<juce::String> everythingUnder (const juce::File& root)
    {
        // A snapshot of paths: taken before and after an action, the difference is what it made.
        // Folders count too, so one created on the way would show up.
        std::set<juce::String> paths;
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
            paths.insert (entry.getFile().getFullPathName());
        return paths;
    }
} // namespace

TEST_F (Menus, ANameTypedInASaveDialogIsOneFileInItsKindsFolderOrRefused)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto wide = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe6\x97\xa5"), 100); // 300 bytes
    const auto refusedPath = juce::String ("SAVE  |  NOT SAVED  |  A NAME, NOT A PATH: IT CANNOT HOLD / OR \\");
    const auto refusedEmpty = juce::String ("SAVE  |  NOT SAVED  |  TYPE A NAME FOR THE FILE");

    struct Kind
    {
        ZelvoMordavelEditor::SaveKind kind;
        juce::String extension;
        std::function<std::vector<juce::File>()> listed; // what the kind's menu lists
    };
    // Each listed() builds its menu again and returns the new list, so a file just saved is looked
    // for in what the menu would show now.
    const Kind kinds[] {
        { editor->presetKind(), "mordavel", [this] { std::vector<juce::File> f; editor->makePresetMenu (f); return f; } },
        { editor->halfKind (false), "mordavelsound", [this] { std::vector<juce::File> f; editor->makeHalfMenu (false, f); return f; } },
        { editor->halfKind (true), "mordavelseq", [this] { std::vector<juce::File> f; editor->makeHalfMenu (true, f); return f; } },
    };
    for (const auto& k : kinds)
    {
        SCOPED_TRACE (k.extension);
        const auto dialog = editor->makeSaveDialog (k.kind);
        dialog->setBounds (0, 0, ui::SaveDialog::kWidth, ui::SaveDialog::kHeight);
        juce::String asked;
        bool replace = false;
        // Takes the place of the question on screen: it notes the text and answers at once with
        // the current value of replace, which the last loop below changes.
        dialog->ask = [&] (const juce::String& question, std::function<void (bool)> answer) {
            asked = question;
            answer (replace);
        };
        const auto folder = k.kind.folder;
        const auto upperExt = "." + k.extension.toUpperCase();

        // What is typed, and the one file it becomes in the folder ("" when refused, with that status).
        const struct { juce::String typed, file, status; } cases[] {
            { "../x", "", refusedPath },
            { "a/b", "", refusedPath },
            { "/etc/x", "", refusedPath },
            { "~/x", "", refusedPath },
            { "..\\x", "", refusedPath },
            { "../../etc/passwd", "", refusedPath },
            { "..", "", refusedEmpty },
            { "   ", "", refusedEmpty },
            { "~x", "~x", "SAVED  |  ~X" + upperExt },
            { "~root", "~root", "SAVED  |  ~ROOT" + upperExt },
            { juce::String::repeatedString ("x", 300), juce::String::repeatedString ("x", 100),
              "SAVED  |  " + juce::String::repeatedString ("X", 100) + upperExt },
            { wide, wide.substring (0, 66), "SAVED  |  " + wide.substring (0, 66) + upperExt },
            { "Dark." + k.extension, "Dark", "SAVED  |  DARK" + upperExt },
        };
        // A slash or backslash gets the text refused outright, while a tilde without one is an
        // ordinary letter. legalFileName() turns two dots into Untitled, but the dialog refuses
        // them. An extension that was typed is not added twice.
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.typed);
            const auto before = everythingUnder (home);
            // Wipes the message of the case before, so a status that was not renewed cannot pass.
            editor->say ("-");
            dialog->name.setText ({}, false);
            dialog->name.insertTextAtCaret (c.typed); // typed, or pasted
            dialog->name.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            JuceEnvironment::pump (30);

            auto made = everythingUnder (home);
            for (const auto& path : before)
                made.erase (path);
            if (c.file.isEmpty())
            {
                // The message, and with it the dereference, is evaluated only when the check
                // fails, that is when the set has an element.
                EXPECT_TRUE (made.empty()) << "made " << *made.begin();
                EXPECT_EQ (editor->statusText, c.status);
                EXPECT_EQ ("SAVE  |  NOT SAVED  |  " + dialog->message, c.status) << "the dialog shows why too";
                continue;
            }
            const auto file = folder.getChildFile ("./" + c.file + "." + k.extension); // "./": "~x" is no home folder
            // The kind's folder has to be there before the save, because creating it would add a
            // second path.
            ASSERT_EQ (made.size(), 1u) << "made " << (made.empty() ? juce::String() : *made.begin());
            EXPECT_EQ (*made.begin(), file.getFullPathName());
            EXPECT_TRUE (editor->statusText.startsWith (c.status)) << editor->statusText;
            EXPECT_TRUE (editor->statusText.endsWith (k.kind.listedIn)) << editor->statusText;
            const auto listed = k.listed();
            EXPECT_NE (std::find (listed.begin(), listed.end(), file), listed.end()) << "not listed in " << k.kind.listedIn;
        }

        // A name that is there already is replaced only when the answer says so.
        const auto dark = folder.getChildFile ("Dark." + k.extension);
        ASSERT_TRUE (dark.replaceWithText ("mine"));
        // No comes first: after yes the text mine is gone, and a kept file could not be told from
        // a replaced one.
        for (const bool answer : { false, true })
        {
            replace = answer;
            asked.clear();
            dialog->name.setText ("Dark", false);
            dialog->saveButton.onClick();
            EXPECT_EQ (asked, k.kind.listedIn + " ALREADY HOLDS DARK" + upperExt + ". REPLACE IT?");
            EXPECT_EQ (dark.loadFileAsString() == "mine", ! answer);
        }
    }
}
