// The RANDOM dock, the RESET panel, the HISTORY list and the thank-you page:
// opened and closed from the header, each other and Escape.

#include "ZelvoMordavelEditor.h"

using namespace zelvo::mordavel;

namespace
{
    const juce::Identifier kNamesOwnSteps ("namesOwnSteps");
} // namespace

// Both functions run on a later message pass, and isOpen is asked again there. If two requests are
// queued for one overlay, the first closes it and the second finds it gone, so toggle cannot open
// it again. The SafePointer covers an editor deleted in between.
void ZelvoMordavelEditor::closeLater (std::function<bool (ZelvoMordavelEditor&)> isOpen,
                                      std::function<void (ZelvoMordavelEditor&)> toggle)
{
    // An overlay asks from inside its own handler: it must not be destroyed there.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ZelvoMordavelEditor> (this), isOpen, toggle] {
        if (safe != nullptr && isOpen (*safe))
            toggle (*safe);
    });
}

// dock refers to the editor's own member, so reset() also makes the toggles see it as closed. The
// state has to be read before that, and goes under the same key that openDock() reads.
void ZelvoMordavelEditor::closeDock (std::unique_ptr<ui::RandomDock>& dock, const char* key, juce::Button& dockKey)
{
    settings->setValue (key, dock->getState());
    settings->saveIfNeeded();
    dock.reset();
    dockKey.setToggleState (false, juce::dontSendNotification);
}

// Takes ownership and fills slot first, because layoutOverlays() places only the panels whose
// member is set. The focus comes last, once the panel is visible inside content.
void ZelvoMordavelEditor::openDock (std::unique_ptr<ui::RandomDock> dock, std::unique_ptr<ui::RandomDock>& slot,
                                    const char* key, juce::Button& dockKey)
{
    slot = std::move (dock);
    slot->setState (settings->getValue (key));
    slot->say = statusSink();
    slot->getProperties().set (kNamesOwnSteps, true);
    content.addAndMakeVisible (*slot);
    dockKey.setToggleState (true, juce::dontSendNotification);
    layoutContent();
    slot->grabKeyboardFocus();
}

// RANDOM, RESET and the pad exclude each other, while HISTORY may stay open beside any of them.
// Each neighbour is toggled only when it is open, so that call takes its closing branch and cannot
// come back here.
void ZelvoMordavelEditor::toggleRandomDock()
{
    if (randomDock != nullptr)
    {
        closeDock (randomDock, "random", randomKey);
        return;
    }

    if (resetPanel != nullptr)
        toggleResetPanel();
    closePad();

    auto dock = ui::makeRandomDock (proc);
    dock->onClose = [this] {
        closeLater ([] (auto& e) { return e.randomDock != nullptr; }, [] (auto& e) { e.toggleRandomDock(); });
    };
    openDock (std::move (dock), randomDock, "random", randomKey);
}

// Mirrors toggleRandomDock() with its own slot and settings key, so the two panels remember their
// choices separately.
void ZelvoMordavelEditor::toggleResetPanel()
{
    if (resetPanel != nullptr)
    {
        closeDock (resetPanel, "reset", resetKey);
        return;
    }

    if (randomDock != nullptr)
        toggleRandomDock();
    closePad();

    auto panel = ui::makeResetPanel (proc, [this] { vaiven.repaint(); });
    panel->onClose = [this] {
        closeLater ([] (auto& e) { return e.resetPanel != nullptr; }, [] (auto& e) { e.toggleResetPanel(); });
    };
    openDock (std::move (panel), resetPanel, "reset", resetKey);
}

// Leaves the other overlays alone, stores no state and does not take the keyboard focus.
void ZelvoMordavelEditor::toggleHistory()
{
    if (history != nullptr)
    {
        history.reset();
        historyKey.setToggleState (false, juce::dontSendNotification);
        return;
    }

    history = std::make_unique<ui::HistoryPanel> (proc);
    history->onClose = [this] {
        closeLater ([] (auto& e) { return e.history != nullptr; }, [] (auto& e) { e.toggleHistory(); });
    };
    history->say = statusSink();
    content.addAndMakeVisible (*history);
    historyKey.setToggleState (true, juce::dontSendNotification);
    layoutContent();
}

// Closes at most one overlay per call, in this order, and returns false when none was open. The
// toggles run at once, without closeLater(), so the caller must not be inside a handler of the
// overlay that closes.
bool ZelvoMordavelEditor::closeAnOverlay()
{
    if (randomDock != nullptr)
        toggleRandomDock();
    else if (resetPanel != nullptr)
        toggleResetPanel();
    else if (padOpen())
        closePad();
    else if (history != nullptr)
        toggleHistory();
    else if (thanksPage.isVisible())
    {
        thanksPage.stopTimer();
        thanksPage.setVisible (false);
    }
    else
        return false;
    return true;
}

void ZelvoMordavelEditor::layoutOverlays()
{
    for (auto* dock : { randomDock.get(), resetPanel.get() })
        if (dock != nullptr)
        {
            // The bottom edge stays at 840 whatever the height: a dock 200 high starts at y 640.
            const int height = dock->heightFor (600);
            dock->setBounds (24, 840 - height, 600, height);
            dock->toFront (false);
        }
    if (history != nullptr)
    {
        // Starts 32 to the right of a dock, which ends at x 624, and ends at y 464, above the
        // pad's top at 540.
        history->setBounds (656, 64, 320, 400);
        history->toFront (false);
    }
    if (zelvoPad != nullptr)
    {
        zelvoPad->setBounds (150, 540, 700, 300);
        zelvoPad->toFront (false);
    }
}

//==============================================================================
void ZelvoMordavelEditor::toggleZelvoPad()
{
    if (zelvoPad != nullptr)
    {
        zelvoPad.reset(); // a drag under way ends with its panel
        padKey.setToggleState (false, juce::dontSendNotification);
        return;
    }

    if (randomDock != nullptr)
        toggleRandomDock();
    if (resetPanel != nullptr)
        toggleResetPanel();

    // The palette is read once, here, so a later skin change needs reopenPad().
    zelvoPad = std::make_unique<zelvo::pad::Panel> (*proc.pad, ui::makePadStyle (getPalette (currentSkin())),
                                                    ui::makePadLearn (proc, statusSink()), statusSink());
    zelvoPad->onClose = [this] {
        closeLater ([] (auto& e) { return e.zelvoPad != nullptr; }, [] (auto& e) { e.toggleZelvoPad(); });
    };
    content.addAndMakeVisible (*zelvoPad);
    padKey.setToggleState (true, juce::dontSendNotification);
    layoutContent();
    zelvoPad->grabKeyboardFocus();
}

bool ZelvoMordavelEditor::padOpen() const
{
    return zelvoPad != nullptr;
}

void ZelvoMordavelEditor::closePad()
{
    if (zelvoPad != nullptr)
        toggleZelvoPad();
}

void ZelvoMordavelEditor::reopenPad()
{
    // The panel takes its colours when it opens.
    if (zelvoPad != nullptr)
    {
        // The first call destroys the panel and the second builds a new one with the current skin,
        // so the skin must be set before. A closed pad stays closed.
        toggleZelvoPad();
        toggleZelvoPad();
    }
}
