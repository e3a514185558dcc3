/*
 * Drives the panels that open over the editor's content and checks what opening or closing one
 * does to the others, to the key that shows it and to the stored settings. The tests call the
 * editor's toggles, key handler and timer directly; a null panel pointer means closed. Toggles and
 * Escape act within the call, while a close asked for by a panel's own callback waits for the
 * message loop, so those tests pump before they look. Stored choices outlive an editor, so the
 * settings file is deleted around each test.
 */
#include "EditorFixture.h"

using namespace zelvo::mordavel;
using zelvo::mordavel::ui::HistoryNames;

namespace
{
    // Registered during static initialisation, before the tests run. GoogleTest owns the object;
    // the variable exists only so that the call can stand at namespace scope.
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    class Overlays : public EditorFixture
    {
    protected:
        void SetUp() override
        {
            // Goes before the base set-up, so that nothing created there can read choices stored
            // by an earlier test.
            ZelvoMordavelEditor::settingsOptions().getDefaultFile().deleteFile();
            EditorFixture::SetUp();
        }
        void TearDown() override
        {
            EditorFixture::TearDown();
            // Goes last, so that a file written during the base teardown is deleted too.
            ZelvoMordavelEditor::settingsOptions().getDefaultFile().deleteFile();
        }
    };
} // namespace

TEST_F (Overlays, DocksCloseEachOtherAndKeepTheirChoices)
{
    editor->toggleResetPanel();
    ASSERT_NE (editor->resetPanel, nullptr);
    EXPECT_TRUE (editor->resetKey.getToggleState());
    // The bottom edge is fixed at 840 and the top follows from the height: a panel 300 high would
    // start at 540.
    EXPECT_EQ (editor->resetPanel->getBounds(), juce::Rectangle<int> (24, 840 - editor->resetPanel->heightFor (600), 600,
                                                                      editor->resetPanel->heightFor (600)));
    editor->resetPanel->pick ({ "MIXER", "SHORES" });
    // Copied now, because closing destroys the panel and the stored value is compared with it
    // afterwards.
    const auto resetState = editor->resetPanel->getState();

    // RANDOM closes RESET, which saves its choices first.
    editor->toggleRandomDock();
    EXPECT_EQ (editor->resetPanel, nullptr);
    EXPECT_FALSE (editor->resetKey.getToggleState());
    ASSERT_NE (editor->randomDock, nullptr);
    EXPECT_TRUE (editor->randomKey.getToggleState());
    EXPECT_EQ (editor->settings->getValue ("reset"), resetState);

    // HISTORY stands beside the docks.
    editor->toggleHistory();
    EXPECT_NE (editor->randomDock, nullptr);
    ASSERT_NE (editor->history, nullptr);
    // RESET ends at 24 + 600 = 624, so a left edge of 656 leaves 32 pixels between them.
    EXPECT_EQ (editor->history->getBounds(), juce::Rectangle<int> (656, 64, 320, 400));

    editor->randomDock->pick ({ "WHEEL", "LFO" });
    const auto randomState = editor->randomDock->getState();
    editor->toggleRandomDock();

    // A new window opens the docks as they were closed.
    editor.reset();
    // The old editor is destroyed first: assigning straight over it would construct the new one
    // while the old still lived.
    editor = std::make_unique<ZelvoMordavelEditor> (proc);
    editor->toggleRandomDock();
    EXPECT_EQ (editor->randomDock->getState(), randomState);
    // This closes RANDOM again, so its state has to be compared before this call.
    editor->toggleResetPanel();
    EXPECT_EQ (editor->resetPanel->getState(), resetState);
}

TEST_F (Overlays, EscapeClosesOneAtATimeInOrder)
{
    editor->toggleHistory();
    editor->toggleRandomDock();
    // Opened or started last does not matter here: the presses below end the learn, then the dock,
    // then the history, one each.
    proc.midiMap->startLearn (param::edge);

    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    EXPECT_TRUE (editor->keyPressed (escape));
    EXPECT_FALSE (proc.midiMap->isLearning());
    EXPECT_NE (editor->randomDock, nullptr) << "the learn goes first";

    editor->keyPressed (escape);
    EXPECT_EQ (editor->randomDock, nullptr);
    EXPECT_NE (editor->history, nullptr);
    editor->keyPressed (escape);
    EXPECT_EQ (editor->history, nullptr);

    editor->thanksPage.showOver (editor->content);
    EXPECT_TRUE (editor->thanksPage.isVisible());
    editor->keyPressed (escape);
    EXPECT_FALSE (editor->thanksPage.isVisible());
}

TEST_F (Overlays, ADockClosesItselfLaterThroughItsOwnButton)
{
    editor->toggleRandomDock();
    ASSERT_TRUE (editor->randomDock->onClose);
    editor->randomDock->onClose();
    // The callback runs inside the dock, so destroying the dock here would pull the running
    // function from under itself.
    EXPECT_NE (editor->randomDock, nullptr) << "not from inside its own handler";
    JuceEnvironment::pump (50);
    EXPECT_EQ (editor->randomDock, nullptr);
    EXPECT_FALSE (editor->randomKey.getToggleState());
}

TEST_F (Overlays, RollsOriginalAndAMidiRandomRequest)
{
    // With an empty history, the single step counted after the roll can only be the roll's own.
    proc.undoManager.clearUndoHistory();
    editor->toggleRandomDock();
    // Valid only until the dock is toggled shut below; the dock that opens later is another
    // object.
    auto& dock = *editor->randomDock;
    dock.pick ({ "WHEEL", "STEPS" });
    const auto before = proc.currentValues();

    dock.roll();
    ASSERT_EQ (proc.undoManager.getUndoDescriptions().size(), 1);
    EXPECT_TRUE (HistoryNames::labelOf (proc.undoManager.getUndoDescription()).startsWith ("RANDOM  WHEEL STEPS  ("));
    EXPECT_NE (proc.currentValues(), before);

    // ORIGINAL and back, one step each.
    ASSERT_TRUE (dock.onOriginal);
    dock.onOriginal();
    EXPECT_EQ (proc.currentValues(), before);
    EXPECT_EQ (HistoryNames::labelOf (proc.undoManager.getUndoDescription()), "ORIGINAL");
    dock.onOriginal();
    EXPECT_EQ (HistoryNames::labelOf (proc.undoManager.getUndoDescription()), "BACK TO RANDOM");

    // A learned RANDOM action with the dock closed: it opens and rolls in the same tick.
    editor->toggleRandomDock();
    // Counted rather than assumed, so the check below measures just what the tick adds: one step
    // for the roll and none for opening the dock.
    const int steps = proc.undoManager.getUndoDescriptions().size();
    proc.randomRequested = true;
    editor->timerCallback();
    EXPECT_FALSE (proc.randomRequested);
    ASSERT_NE (editor->randomDock, nullptr);
    EXPECT_EQ (proc.undoManager.getUndoDescriptions().size(), steps + 1);
}

TEST_F (Overlays, PressesInADockOpenNoStepOfTheEditors)
{
    editor->toggleResetPanel();
    proc.undoManager.clearUndoHistory();
    auto& panel = *editor->resetPanel;
    // Both the event's component and its original component are the panel, as when a press on a
    // child reaches the editor as a listener.
    const auto down = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {},
                                        juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &panel, &panel,
                                        juce::Time::getCurrentTime(), { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 1, false);
    const int count = editor->gestureCount;
    editor->mouseDown (down);
    EXPECT_EQ (editor->gestureCount, count);
}

TEST_F (Overlays, PadOverlayOpensClosesAndTakesTheDocksAway)
{
    editor->padKey.triggerClick();
    // A triggered click is posted as a message, so the pad is not there until the loop has run.
    JuceEnvironment::pump (20);
    ASSERT_NE (editor->zelvoPad, nullptr);
    EXPECT_TRUE (editor->padKey.getToggleState());
    EXPECT_EQ (editor->zelvoPad->getBounds(), juce::Rectangle<int> (150, 540, 700, 300));
    // JUCE paints children in order, so the last child lies in front of its siblings.
    EXPECT_EQ (editor->content.getChildren().getLast(), editor->zelvoPad.get());

    // The RANDOM dock takes the pad away; the pad takes the dock away, storing its choices.
    editor->toggleRandomDock();
    EXPECT_EQ (editor->zelvoPad, nullptr);
    EXPECT_FALSE (editor->padKey.getToggleState());
    editor->randomDock->pick ({ "LFO" });
    editor->toggleZelvoPad();
    EXPECT_EQ (editor->randomDock, nullptr);
    // The whole string is compared, so this also fixes the stored format, with the picked name in
    // the middle field.
    EXPECT_EQ (editor->settings->getValue ("random"), "60|LFO|0");

    // A skin change leaves it open, rebuilt in the new colours.
    EXPECT_EQ (editor->zelvoPad->style.background, getPalette (Skin::space).background);
    // Replaces the pad object, so it is reached through the editor each time and no reference is
    // kept across the change.
    editor->applySkin (Skin::zelvo);
    ASSERT_NE (editor->zelvoPad, nullptr);
    EXPECT_EQ (editor->zelvoPad->style.background, getPalette (Skin::zelvo).background);
    editor->applySkin (Skin::space);

    // CLOSE and Escape at once: closed once.
    editor->zelvoPad->onClose();
    // The pad still exists here because the first request is only queued. If each request simply
    // toggled, the second would open the pad again.
    editor->zelvoPad->onClose();
    JuceEnvironment::pump (50);
    EXPECT_EQ (editor->zelvoPad, nullptr);
    EXPECT_FALSE (editor->padKey.getToggleState());

    // The history neither closes it nor is closed by it.
    editor->toggleHistory();
    editor->toggleZelvoPad();
    EXPECT_NE (editor->history, nullptr);
    EXPECT_NE (editor->zelvoPad, nullptr);
}

TEST_F (Overlays, AMenuGivesTheKeyboardBackToTheEditorNotToAPanel)
{
    // A panel that took the focus would take Escape before the editor's own
    // order (a waiting learn first).
    editor->toggleRandomDock();
    editor->toggleHistory();
    juce::Component alone;
    // Pairs a menu's owner with the component that should get the focus. A chip deep in the dock
    // still leads to the editor, while a component with no editor above it, or none at all, gives
    // null.
    const struct { juce::Component* menuOf; juce::Component* home; } cases[] {
        { editor->control (param::edge), editor.get() },
        { editor->randomDock->chips.front().get(), editor.get() },
        { editor->history.get(), editor.get() },
        { editor.get(), editor.get() },
        { &alone, nullptr },
        { nullptr, nullptr },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LookAndFeel::focusHomeOf (c.menuOf), c.home) << (c.menuOf != nullptr ? c.menuOf->getName() : "none");
}
