// The preset menu, the arrows, SAVE, and the SOUND and SEQ half menus: loads
// and saves of whole presets, sounds and sequences.

#include "ZelvoMordavelEditor.h"

#include "Capitals.h"
#include "XmlFile.h"

using namespace zelvo::mordavel;
using zelvo::mordavel::ui::HistoryNames;

namespace
{
    // Menu ids share one number range: 1 to 999 for factory presets (index + 1), 1000 to 99999 for
    // files (1000 + index), and 100000 for the save item. A list that outgrew its range would run
    // into the next one.
    constexpr int kFirstFileId = 1000;
    constexpr int kSaveHalfId = 100000;
    constexpr int kMaxNameLength = ui::SaveDialog::kMaxNameLength; // what the dialog's box takes
    // Leaves room for the extension: the longest, with its dot, is the 14 bytes of
    // ".mordavelsound", which makes 214 at most.
    constexpr int kMaxNameBytes = 200;

    const char* const kPresetExtension = "mordavel";
    const char* const kSoundExtension = "mordavelsound";
    const char* const kSequenceExtension = "mordavelseq";

    /** Adds the factory presets to main and to the GLASS sub-menu, each run of
        a category under its header. */
    void addFactorySections (juce::PopupMenu& main, juce::PopupMenu& glass, const std::function<bool (int)>& ticked)
    {
        // One pass in list order, so a category gets a single header only if its presets stand
        // next to each other.
        const auto& presets = getFactoryPresets();
        juce::String previous;
        for (size_t i = 0; i < presets.size(); ++i)
        {
            const auto& preset = presets[i];
            auto& menu = preset.category.startsWith ("GLASS") ? glass : main;
            // The test for i == 0 gives the first preset a header even if its category is empty
            // and so equals the fresh previous.
            if (i == 0 || preset.category != previous)
                menu.addSectionHeader (sectionTitle (preset.category));
            previous = preset.category;
            // Index + 1, because a popup menu returns 0 when it is dismissed. ticked gets the
            // plain index.
            menu.addItem ((int) i + 1, preset.name, true, ticked ((int) i));
        }
    }

    /** What legalFileName keeps of a name, empty when nothing is left. */
    juce::String keptName (const juce::String& raw)
    {
        // Names come from outside (typed, or restored with a state). Only what
        // would change the path or what no common file system takes goes:
        // separators, the characters reserved on Windows, control characters,
        // leading dots (hidden files, ".."), trailing spaces and dots.
        static const juce::String reserved ("/\\:*?\"<>|");
        // Filter first, then trim, cut to length and trim again. For example "..a/b:c. " is
        // filtered to "..abc. " and tidied to "abc".
        juce::String kept;
        for (auto p = raw.getCharPointer(); ! p.isEmpty();)
        {
            // Whole code points: a letter such as U+043A must not pass for ':' (0x3A).
            const auto c = p.getAndAdvance();
            if (c < 0x20 || (c >= 0x7f && c < 0xa0) || reserved.containsChar (c))
                continue;
            kept += juce::String::charToString (c);
        }

        // Loops because dots and spaces can alternate: ". .x" becomes ".x" after the first round
        // and "x" after the second. Removing only one kind would leave the other at the edge.
        const auto tidy = [] (juce::String name) {
            name = name.trim();
            while (name.startsWithChar ('.'))
                name = name.substring (1).trimStart();
            while (name.endsWithChar ('.') || name.endsWithChar (' '))
                name = name.dropLastCharacters (1).trimEnd();
            return name;
        };

        // At most kMaxNameLength characters, and few enough bytes that the name
        // with its extension stays below the 255 bytes a file name may have.
        auto name = tidy (kept).substring (0, kMaxNameLength);
        // Characters of several bytes can pass the length limit and still be too many bytes: 51 of
        // four bytes each would take 204, so one goes. Dropping whole characters never splits a
        // UTF-8 sequence.
        while (name.getNumBytesAsUTF8() > (size_t) kMaxNameBytes)
            name = name.dropLastCharacters (1);
        // The cut may have left a space or a dot at the new end, so the name is tidied once more.
        return tidy (name);
    }
} // namespace

// For names that need an answer without asking the user. saveTarget() calls keptName() itself, so
// that an empty typed name is refused there and not saved as "Untitled".
juce::String ZelvoMordavelEditor::legalFileName (const juce::String& raw)
{
    const auto name = keptName (raw);
    return name.isNotEmpty() ? name : juce::String ("Untitled");
}

// Returns either a file and no reason, or no file and the reason to show. It touches no editor
// state, so the dialog's check can call it without holding the editor.
ui::SaveTarget ZelvoMordavelEditor::saveTarget (const juce::File& folder, const juce::String& typed, const char* extension)
{
    auto name = typed.trim();
    // Checked before keptName(), which would silently turn "a/b" into "ab".
    if (name.containsAnyOf ("/\\"))
        return { {}, "A NAME, NOT A PATH: IT CANNOT HOLD / OR \\" };

    const auto dotted = juce::String (".") + extension;
    // A typed "Bell.mordavel" must not end up with the extension twice. This comes before the
    // empty check, so that ".mordavel" alone leaves nothing and is refused.
    if (name.endsWithIgnoreCase (dotted))
        name = name.dropLastCharacters (dotted.length());

    const auto kept = keptName (name);
    if (kept.isEmpty())
        return { {}, "TYPE A NAME FOR THE FILE" };
    return { zelvo::fileInFolder (folder, kept + dotted), {} };
}

//==============================================================================
juce::PopupMenu ZelvoMordavelEditor::makePresetMenu (std::vector<juce::File>& files) const
{
    // Fills files in the order of the menu's items: the item with id 1000 + j stands for files[j].
    // applyPresetMenu() must be given this same list.
    const auto held = proc.getHeldNames();
    const int program = held.factory;

    juce::PopupMenu main, glass;
    // The index alone is not enough: savePresetTo() changes the held name but not the factory
    // index, and after that the factory preset should no longer be ticked.
    addFactorySections (main, glass, [&] (int i) {
        return i == program && getFactoryPresets()[(size_t) i].name == held.presetName;
    });
    main.addSeparator();
    main.addSubMenu ("GLASS  (CALVIRA'S PRESETS)", glass);

    files = zelvo::listUserFiles (ZelvoMordavelProcessor::getUserPresetFolder(), kPresetExtension);
    if (! files.empty())
    {
        juce::PopupMenu mine;
        for (size_t j = 0; j < files.size(); ++j)
            mine.addItem (kFirstFileId + (int) j, files[j].getFileNameWithoutExtension());
        main.addSubMenu ("MY PRESETS", mine);
    }
    return main;
}

// Undoes the numbering of makePresetMenu(): id 1 loads factory preset 0, id 1002 loads files[2].
// An id below 1 is a dismissed menu, and ids beyond either list are ignored.
void ZelvoMordavelEditor::applyPresetMenu (int id, const std::vector<juce::File>& files)
{
    if (id < 1)
        return;

    if (id < kFirstFileId)
    {
        if (id - 1 >= (int) getFactoryPresets().size())
            return;
        proc.loadFactoryPreset (id - 1);
        // The name is read back after the load, so the line shows what is now held.
        say ("PRESET  |  " + zelvo::capitals::upper (proc.getHeldNames().presetName) + "  |  UNDO BRINGS BACK WHAT YOU HAD");
        return;
    }

    const auto j = (size_t) (id - kFirstFileId);
    if (j >= files.size())
        return;

    // The processor's load keeps FRENO, TEMPO, MIX LOCK, the VAIVÉN controls
    // and a locked mixer, files one step and reports (also when unreadable).
    proc.loadUserPreset (files[j]);
}

void ZelvoMordavelEditor::showPresetMenu()
{
    // The menu returns before the user chooses, so the list lives in a shared pointer that the
    // callback keeps. The choice is then looked up in the listing the menu was built from, even if
    // the folder has changed since.
    auto files = std::make_shared<std::vector<juce::File>>();
    makePresetMenu (*files).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetButton),
                                           [safe = juce::Component::SafePointer<ZelvoMordavelEditor> (this), files] (int id) {
                                               if (safe != nullptr)
                                                   safe->applyPresetMenu (id, *files);
                                           });
}

// Wraps at both ends and walks the factory presets only. C++ keeps the sign in delta % n, hence
// the added n: with 40 presets, -1 from program 0 gives (-1 + 40 + 0) % 40 = 39, and +1 from 39
// gives 80 % 40 = 0. The factory list must not be empty, or this divides by zero.
void ZelvoMordavelEditor::stepPreset (int delta)
{
    const int n = (int) getFactoryPresets().size();
    proc.loadFactoryPreset (((delta % n) + n + proc.getCurrentProgram()) % n);
    say ("PRESET  |  " + zelvo::capitals::upper (proc.getHeldNames().presetName) + "  |  UNDO BRINGS BACK WHAT YOU HAD");
}

//==============================================================================
ZelvoMordavelEditor::SaveKind ZelvoMordavelEditor::presetKind()
{
    return { "Save these settings", ZelvoMordavelProcessor::getUserPresetFolder(), kPresetExtension, "MY PRESETS",
             proc.getHeldNames().presetName, [this] (const juce::File& file) { return savePresetTo (file); } };
}

// Proposes the name of the half itself, or the preset's name when no separate sound or sequence is
// held. half refers into the local copy held, and its text is copied into the result before that
// copy goes.
ZelvoMordavelEditor::SaveKind ZelvoMordavelEditor::halfKind (bool sequence)
{
    const auto held = proc.getHeldNames();
    const auto& half = sequence ? held.sequenceName : held.soundName;
    return { sequence ? "Save this sequence" : "Save this sound",
             sequence ? ZelvoMordavelProcessor::getUserSequenceFolder() : ZelvoMordavelProcessor::getUserSoundFolder(),
             sequence ? kSequenceExtension : kSoundExtension,
             sequence ? "MY SEQUENCES" : "MY SOUNDS",
             half.isNotEmpty() ? half : held.presetName,
             [this, sequence] (const juce::File& file) { return saveHalfTo (file, sequence); } };
}

// kind is often a temporary, as in savePreset(), and the callbacks outlive it. They therefore take
// copies of the folder, the extension and the write function.
std::unique_ptr<ui::SaveDialog> ZelvoMordavelEditor::makeSaveDialog (const SaveKind& kind)
{
    // The folder is made before the dialog opens, so a first save has a place to go.
    kind.folder.createDirectory();
    ui::SaveDialog::Setup setup { kind.folder, kind.extension, kind.listedIn, legalFileName (kind.proposed),
                                  [folder = kind.folder, extension = kind.extension] (const juce::String& typed) {
                                      return saveTarget (folder, typed, extension);
                                  } };
    auto dialog = std::make_unique<ui::SaveDialog> (std::move (setup));

    const juce::Component::SafePointer<ZelvoMordavelEditor> safe (this);
    // write captures the plain editor pointer, so safe has to be tested before it is called. The
    // window closes whatever write returns; savePresetTo() and saveHalfTo() report both outcomes
    // in the status line.
    dialog->onSave = [safe, write = kind.write] (const juce::File& file) {
        if (safe == nullptr)
            return;
        write (file);
        safe->closeSaveWindow();
    };
    dialog->onRefused = [safe] (const juce::String& reason) {
        if (safe != nullptr)
            safe->say ("SAVE  |  NOT SAVED  |  " + reason);
    };
    dialog->onCancel = [safe] {
        if (safe != nullptr)
            safe->closeSaveWindow();
    };
    return dialog;
}

void ZelvoMordavelEditor::openSaveDialog (const SaveKind& kind)
{
    // A save dialog of its own rather than the framework's file browser: that
    // one takes a typed path for a place to go and makes folders, while a
    // save here only ever names a file in the kind's own folder.
    chooser = std::make_unique<ui::SaveWindow> (kind.title, makeSaveDialog (kind), *this);
    chooser->setVisible (true);
    // The last argument tells the framework not to delete the window when its modal state ends,
    // because chooser owns it.
    chooser->enterModalState (true, nullptr, false);
    chooser->toFront (true);
    // The window takes the keys once the display has shown it: typing goes
    // straight into the name.
    juce::Timer::callAfterDelay (100, [window = juce::Component::SafePointer<ui::SaveWindow> (chooser.get())] {
        if (window != nullptr)
            window->dialog.name.grabKeyboardFocus();
    });
}

void ZelvoMordavelEditor::closeSaveWindow()
{
    // Not from inside the dialog's own button or key handler: on the next pass.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ZelvoMordavelEditor> (this)] {
        if (safe != nullptr)
            safe->chooser.reset();
    });
}

void ZelvoMordavelEditor::savePreset()
{
    openSaveDialog (presetKind());
}

// Puts the new name in place before the state is built, then writes the file, and takes the name
// back if the write fails. The file is written outside the lock, so a slow disk does not hold up
// others waiting for stateLock.
bool ZelvoMordavelEditor::savePresetTo (const juce::File& chosen)
{
    // The name is made legal again here, so this also holds for a caller that did not go through
    // saveTarget().
    const auto file = zelvo::fileInFolder (chosen.getParentDirectory(), legalFileName (chosen.getFileNameWithoutExtension()) + "." + kPresetExtension);
    const auto name = file.getFileNameWithoutExtension();

    std::unique_ptr<juce::XmlElement> xml;
    ZelvoMordavelProcessor::Held before;
    {
        // One lock spans the copy, the rename and the building of the tree, so nobody else who
        // takes it can change the names in between.
        const juce::ScopedLock lock (proc.stateLock);
        before = proc.heldNames;
        proc.heldNames.presetName = name;
        xml = proc.makeStateTree().createXml();
    }

    if (xml != nullptr && zelvo::writeXmlFile (*xml, file))
    {
        say ("SAVED  |  " + zelvo::capitals::upper (file.getFileName()) + "  |  MY PRESETS");
        return true;
    }

    // Not saved: the name the preset is held under stays what it was.
    {
        // The lock was free during the write, so another name may have been set meanwhile. Only a
        // name that is still the one set above is put back, and the other held names are left as
        // they are.
        const juce::ScopedLock lock (proc.stateLock);
        if (proc.heldNames.presetName == name)
            proc.heldNames.presetName = before.presetName;
    }
    say ("SAVE  |  " + zelvo::capitals::upper (file.getFileName()) + "  |  NOT SAVED: THE FILE CANNOT BE WRITTEN");
    return false;
}

//==============================================================================
juce::PopupMenu ZelvoMordavelEditor::makeHalfMenu (bool sequence, std::vector<juce::File>& files) const
{
    // Lists factory presets, saved halves and whole user presets, since a half can be taken from
    // any of them. files is filled to match the ids, as in makePresetMenu().
    const auto held = proc.getHeldNames();
    const auto& heldHalf = sequence ? held.sequenceName : held.soundName;

    juce::PopupMenu main, glass;
    main.addSectionHeader (sequence ? "SEQUENCES  (THE STEPS, RATE, DIRECTION, SWING, GLIDE, THE PEDAL; THE SOUND STAYS)"
                                    : "SOUNDS  (THE EDGE AND ITS MODULES; THE SEQUENCE STAYS)");
    // The name alone decides the tick here, without the factory index.
    addFactorySections (main, glass, [&] (int i) { return getFactoryPresets()[(size_t) i].name == heldHalf; });
    main.addSubMenu ("GLASS  (CALVIRA'S)", glass);

    const auto halves = zelvo::listUserFiles (sequence ? ZelvoMordavelProcessor::getUserSequenceFolder() : ZelvoMordavelProcessor::getUserSoundFolder(),
                                   sequence ? kSequenceExtension : kSoundExtension);
    const auto presets = zelvo::listUserFiles (ZelvoMordavelProcessor::getUserPresetFolder(), kPresetExtension);
    // Halves first, then presets, in one list. With 3 halves and 2 presets the ids are 1000 to
    // 1002 and 1003 to 1004, and files[3] is the first preset.
    files = halves;
    files.insert (files.end(), presets.begin(), presets.end());

    if (! halves.empty())
    {
        juce::PopupMenu mine;
        for (size_t j = 0; j < halves.size(); ++j)
            mine.addItem (kFirstFileId + (int) j, halves[j].getFileNameWithoutExtension());
        main.addSubMenu (sequence ? "MY SEQUENCES" : "MY SOUNDS", mine);
    }
    if (! presets.empty())
    {
        juce::PopupMenu mine;
        // Offset by the number of halves, to match the joined list. Without it, these items would
        // load the halves.
        for (size_t j = 0; j < presets.size(); ++j)
            mine.addItem (kFirstFileId + (int) (halves.size() + j), presets[j].getFileNameWithoutExtension());
        main.addSubMenu (sequence ? "FROM MY PRESETS (THEIR SEQUENCE)" : "FROM MY PRESETS (THEIR SOUND)", mine);
    }

    main.addSeparator();
    main.addItem (kSaveHalfId, sequence ? "SAVE THIS SEQUENCE ..." : "SAVE THIS SOUND ...");
    return main;
}

void ZelvoMordavelEditor::applyHalfMenu (bool sequence, int id, const std::vector<juce::File>& files)
{
    if (id < 1)
        return;
    // Has to come before the file branch, where 100000 would be taken for file index 99000.
    if (id == kSaveHalfId)
    {
        saveHalf (sequence);
        return;
    }

    if (id < kFirstFileId)
    {
        const auto& presets = getFactoryPresets();
        if (id - 1 >= (int) presets.size())
            return;
        const auto& preset = presets[(size_t) id - 1];
        // A factory preset holds both halves; the call decides which one is taken from its values,
        // and the preset's name becomes the name of that half.
        if (sequence)
            proc.applySequence (preset.values, preset.name);
        else
            proc.applySound (preset.values, preset.name);
    }
    else
    {
        const auto j = (size_t) (id - kFirstFileId);
        if (j >= files.size())
            return;
        // Files one step named after the file, or reports that it cannot be read.
        if (! (sequence ? proc.loadUserSequence (files[j]) : proc.loadUserSound (files[j])))
            return;
    }

    // Reached only after a successful change, so this line does not cover the report of a failed
    // load. The names are fetched again because the change has just set them.
    const auto held = proc.getHeldNames();
    say (zelvo::capitals::upper (sequence ? "SEQUENCE  |  " + held.sequenceName + "  |  THE SOUND STAYS"
                                   : "SOUND  |  " + held.soundName + "  |  THE SEQUENCE STAYS")
         + "  |  UNDO BRINGS BACK WHAT YOU HAD");
}

// Keeps the list alive for the callback as showPresetMenu() does, and carries sequence along so
// the choice is applied to the half the menu was built for.
void ZelvoMordavelEditor::showHalfMenu (bool sequence)
{
    auto files = std::make_shared<std::vector<juce::File>>();
    makeHalfMenu (sequence, *files).showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (sequence ? &seqButton : &soundButton),
        [safe = juce::Component::SafePointer<ZelvoMordavelEditor> (this), files, sequence] (int id) {
            if (safe != nullptr)
                safe->applyHalfMenu (sequence, id, *files);
        });
}

void ZelvoMordavelEditor::saveHalf (bool sequence)
{
    openSaveDialog (halfKind (sequence));
}

// Writes the whole state and marks in "holds" which half is meant. The name goes only into the
// tree and not into the processor's held names, so a failed write has nothing to take back, unlike
// in savePresetTo().
bool ZelvoMordavelEditor::saveHalfTo (const juce::File& chosen, bool sequence)
{
    const auto* extension = sequence ? kSequenceExtension : kSoundExtension;
    const auto file = zelvo::fileInFolder (chosen.getParentDirectory(), legalFileName (chosen.getFileNameWithoutExtension()) + "." + extension);

    auto tree = proc.makeStateTree();
    // The null argument means that no undo manager records these edits, so a save adds no undo
    // step.
    tree.setProperty ("presetName", file.getFileNameWithoutExtension(), nullptr);
    tree.setProperty ("holds", sequence ? "SEQUENCE" : "SOUND", nullptr);
    const auto xml = tree.createXml();

    if (xml != nullptr && zelvo::writeXmlFile (*xml, file))
    {
        say ("SAVED  |  " + zelvo::capitals::upper (file.getFileName()) + (sequence ? "  |  MY SEQUENCES" : "  |  MY SOUNDS"));
        return true;
    }
    say ("SAVE  |  " + zelvo::capitals::upper (file.getFileName()) + "  |  NOT SAVED: THE FILE CANNOT BE WRITTEN");
    return false;
}
