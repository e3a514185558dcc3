/*
 * Offers the files of one folder and a name box, and turns the chosen name into a file for the
 * owner to write. The save button, Return and a double-click all end in confirm(), which resolves
 * the text, refuses it or asks before replacing, then calls onSave. Nothing here closes the
 * dialog: the callbacks leave that to the owner.
 */
#include "SaveDialog.h"

#include "Capitals.h"
#include "LookAndFeel.h"
#include "Palette.h"

namespace zelvo::mordavel::ui
{

// Members are built in the order the class declares them, not the order here: setup must come
// before filter, which reads the extension from it ("abc" gives "*.abc"), and thread and filter
// before contents, which keeps using both.
SaveDialog::SaveDialog (Setup setupToUse)
    : setup (std::move (setupToUse)),
      filter ("*." + setup.extension, {}, setup.extension),
      contents (&filter, thread),
      files (contents)
{
    const auto& p = getPalette (currentSkin());

    // The list reads the folder in slices on this thread, so no file would show without it
    // running.
    thread.startThread (juce::Thread::Priority::low);
    // Only the kind's own folder, and no folders inside it: nothing to open.
    contents.setDirectory (setup.folder, false, true);
    files.addListener (this);
    files.setColour (juce::ListBox::backgroundColourId, p.well);
    files.setColour (juce::ListBox::outlineColourId, p.rule);
    files.setColour (juce::DirectoryContentsDisplayComponent::textColourId, p.text);
    files.setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, p.text.withAlpha ((juce::uint8) 0xd9));
    files.setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, p.well);
    files.setOutlineThickness (1);
    addAndMakeVisible (files);

    name.setMultiLine (false);
    name.setInputRestrictions (kMaxNameLength);
    name.setFont (LookAndFeel::font (16.0f));
    name.setIndents (6, 5);
    name.setSelectAllWhenFocused (true);
    name.setText (setup.proposed, false);
    name.onReturnKey = [this] { confirm(); };
    name.onEscapeKey = [this] {
        if (onCancel)
            onCancel();
    };
    // Any edit makes the shown reason out of date. Picking a listed file counts as one, because
    // takeName() sends the change message.
    name.onTextChange = [this] {
        if (message.isNotEmpty())
        {
            message.clear();
            repaint (messageArea);
        }
    };
    addAndMakeVisible (name);

    saveButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] {
        if (onCancel)
            onCancel();
    };
    addAndMakeVisible (saveButton);
    addAndMakeVisible (cancelButton);

    setSize (kWidth, kHeight);
}

SaveDialog::~SaveDialog()
{
    // Both steps come before the members go: no selection callback may reach a half-destroyed
    // dialog, and the folder scan gets up to two seconds to stop.
    files.removeListener (this);
    thread.stopThread (2000);
}

//==============================================================================
void SaveDialog::confirm()
{
    // Without a resolve function the target is empty, so the name is refused with the general text
    // below.
    const auto target = setup.resolve ? setup.resolve (name.getText()) : SaveTarget {};
    // The parent must be the folder itself: for folder /a, a target of /a/b/x is refused even if
    // resolve returned it.
    if (target.file == juce::File() || target.file.getParentDirectory() != setup.folder)
    {
        refuse (target.refusal.isNotEmpty() ? target.refusal : juce::String ("TYPE A NAME FOR THE FILE"));
        return;
    }

    // The answer may come after the dialog is gone, hence the weak reference and the file held by
    // value. A no does nothing, so the typed name stays.
    auto save = [safe = juce::WeakReference<SaveDialog> (this), file = target.file] (bool yes) {
        if (yes && safe != nullptr && safe->onSave)
            safe->onSave (file);
    };
    if (! target.file.existsAsFile())
        return save (true);

    const auto question = setup.listedIn + " ALREADY HOLDS " + capitals::upper (target.file.getFileName()) + ". REPLACE IT?";
    if (ask)
        return ask (question, std::move (save));
    // Returns at once; the callback runs when the alert closes, with 0 for KEEP IT.
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "REPLACE?", question, "REPLACE", "KEEP IT", this,
                                        juce::ModalCallbackFunction::create ([save] (int result) { save (result != 0); }));
}

void SaveDialog::refuse (const juce::String& reason)
{
    message = reason;
    repaint (messageArea);
    name.grabKeyboardFocus();
    if (onRefused)
        onRefused (reason);
}

void SaveDialog::takeName (const juce::File& file)
{
    // An empty selection yields a file that does not exist, which leaves the typed name alone. The
    // extension is dropped because it is painted beside the box.
    if (file.existsAsFile())
        name.setText (file.getFileNameWithoutExtension(), true);
}

void SaveDialog::selectionChanged()
{
    takeName (files.getSelectedFile (0));
}

void SaveDialog::fileDoubleClicked (const juce::File& file)
{
    takeName (file);
    // Goes through the box instead of saving directly, so resolve and the replace question still
    // apply.
    confirm();
}

//==============================================================================
void SaveDialog::paint (juce::Graphics& g)
{
    const auto& p = getPalette (currentSkin());
    g.fillAll (p.panel);

    auto header = headerArea;
    g.setColour (p.text);
    g.setFont (LookAndFeel::font (17.0f));
    g.drawText ("SAVE IN  " + setup.listedIn, header.removeFromTop (24), juce::Justification::centredLeft, true);
    g.setColour (p.dim);
    g.setFont (LookAndFeel::font (12.0f));
    g.drawText (setup.folder.getFullPathName(), header, juce::Justification::centredLeft, true);

    g.setFont (LookAndFeel::font (16.0f));
    g.drawText ("." + setup.extension, suffixArea, juce::Justification::centredLeft, true);

    if (message.isNotEmpty())
    {
        g.setColour (p.warning);
        g.setFont (LookAndFeel::font (14.0f));
        g.drawText (message, messageArea, juce::Justification::centredLeft, true);
    }
}

void SaveDialog::resized()
{
    // At 520 x 400 the margins leave 488 x 368; the fixed rows and gaps take 150 of the height,
    // and the list gets the remaining 218.
    auto r = getLocalBounds().reduced (16);
    headerArea = r.removeFromTop (40);
    r.removeFromTop (8);

    auto buttons = r.removeFromBottom (30);
    cancelButton.setBounds (buttons.removeFromRight (110));
    buttons.removeFromRight (8);
    saveButton.setBounds (buttons.removeFromRight (110));
    r.removeFromBottom (6);
    messageArea = r.removeFromBottom (22);
    r.removeFromBottom (4);

    auto row = r.removeFromBottom (30);
    // At the normal width a third of the row is 162, so the cap of 150 applies and the name box
    // gets 338.
    suffixArea = row.removeFromRight (juce::jmin (150, row.getWidth() / 3));
    suffixArea.removeFromLeft (6);
    name.setBounds (row);
    r.removeFromBottom (10);

    files.setBounds (r);
}

//==============================================================================
SaveWindow::SaveWindow (const juce::String& title, std::unique_ptr<SaveDialog> d, juce::Component& centreAround)
    : juce::DialogWindow (title, getPalette (currentSkin()).panel, true, true), dialog (*d)
{
    setUsingNativeTitleBar (false);
    // The window owns the dialog from here, which keeps the dialog reference valid. It also takes
    // its size from the content, so centring has to follow.
    setContentOwned (d.release(), true);
    setResizable (false, false);
    centreAroundComponent (&centreAround, getWidth(), getHeight());
}

void SaveWindow::closeButtonPressed()
{
    if (dialog.onCancel)
        dialog.onCancel();
}

} // namespace zelvo::mordavel::ui
