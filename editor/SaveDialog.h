#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zelvo::mordavel::ui
{

/** Where a name typed in a save dialog goes: one file inside the kind's own
    folder, or, when the name cannot be one, why not (file then empty). */
struct SaveTarget
{
    juce::File file;
    juce::String refusal; // capitals, for the dialog and the status line
};

/** The save dialog of one kind of user file (preset, sound, sequence): the
    files of the kind's folder, a box for the name, SAVE and CANCEL. It saves
    only into that folder and never leaves it: what is typed is a name, never
    a path (resolve makes it the file or refuses it), no folder is made and
    no other folder is shown. Clicking a listed file takes its name; a file
    that is there already is replaced only when ask says yes.

    Message thread only. Reads the kind's folder through the framework's
    directory list on a thread of its own; writes nothing itself: onSave does. */
class SaveDialog : public juce::Component,
                   private juce::FileBrowserListener
{
public:
    struct Setup
    {
        juce::File folder;
        juce::String extension; // without the dot
        juce::String listedIn;  // the menu that lists the kind, "MY PRESETS"
        juce::String proposed;  // the name the box starts with
        std::function<SaveTarget (const juce::String& typed)> resolve;
    };

    explicit SaveDialog (Setup);
    ~SaveDialog() override;

    /** SAVE, a Return in the box or a double-click on a file: the name typed
        resolved, asked about when its file is there, then handed to onSave;
        a refused name stays in the box with the reason below it. */
    void confirm();

    /** Writes the file (the dialog closes afterwards). */
    std::function<void (const juce::File&)> onSave;
    /** The reason a name was refused, for the status line. */
    std::function<void (const juce::String&)> onRefused;
    /** CANCEL or Escape. */
    std::function<void()> onCancel;
    /** Asks whether to replace a file that is there; empty: the framework's
        alert window. Tests answer it themselves. */
    std::function<void (const juce::String& question, std::function<void (bool)> answer)> ask;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int kWidth = 520;
    static constexpr int kHeight = 400;
    static constexpr int kMaxNameLength = 100;

    juce::TextEditor name;
    juce::TextButton saveButton { "SAVE" }, cancelButton { "CANCEL" };
    juce::String message; // why the last name was refused; empty when none was

private:
    void selectionChanged() override;
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override;
    void browserRootChanged (const juce::File&) override {}
    void takeName (const juce::File&);
    void refuse (const juce::String& reason);

    Setup setup;
    juce::TimeSliceThread thread { "Save dialog folder" };
    juce::WildcardFileFilter filter;
    juce::DirectoryContentsList contents;
    juce::FileListComponent files;
    juce::Rectangle<int> headerArea, messageArea, suffixArea;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SaveDialog)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveDialog)
};

/** The window a save dialog is shown in: the framework's dialog window with
    this window's look, closed by its close button as by CANCEL. */
class SaveWindow : public juce::DialogWindow
{
public:
    SaveWindow (const juce::String& title, std::unique_ptr<SaveDialog> dialog, juce::Component& centreAround);
    void closeButtonPressed() override;

    SaveDialog& dialog;
};

} // namespace zelvo::mordavel::ui
