/*
 * Checks what the editor shows when its timer ticks: the status line, warnings, marks for sounding
 * values, scopes, lights, preset title and tooltip window. The tests write parameters, published
 * values or time stamps directly, then call timerCallback() by hand, so the outcome does not hang
 * on waiting. Data runs from the processor's public state through the tick into the editor's
 * fields, component properties and button states. Order matters: a value written into the editor's
 * own copy lasts only until the next tick, and a published value counts only while its time stamp
 * is fresh.
 */
#include "EditorFixture.h"

using namespace zelvo::mordavel;

namespace
{
    // Being a namespace-scope constant, this registers the environment during static
    // initialisation, before the tests run. GoogleTest takes ownership of the object, so nothing
    // here may delete it.
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    // Takes the value in the parameter's own units, such as a choice index or 0/1 for a switch,
    // and converts it because setValueNotifyingHost() expects 0 to 1.
    void set (ZelvoMordavelProcessor& p, int index, float value)
    {
        p.params[(size_t) index]->setValueNotifyingHost (p.params[(size_t) index]->convertTo0to1 (value));
    }
} // namespace

TEST_F (EditorFixture, StatusLineExpiresButNotWhileALearnWaits)
{
    editor->say ("HELLO");
    editor->timerCallback();
    EXPECT_EQ (editor->statusText, "HELLO");

    proc.midiMap->startLearn (param::edge);
    // Moves the message's time stamp six seconds back instead of sleeping. The waiting learn alone
    // keeps the text up, so once it is cancelled the same stamp lets the next tick clear it.
    editor->statusMs -= 6000;
    editor->timerCallback();
    EXPECT_EQ (editor->statusText, "HELLO");
    EXPECT_TRUE (editor->midiKey.getToggleState());

    proc.midiMap->cancelLearn();
    editor->timerCallback();
    EXPECT_TRUE (editor->statusText.isEmpty());
    EXPECT_FALSE (editor->midiKey.getToggleState());
}

TEST_F (EditorFixture, WarningRulesInOrder)
{
    using namespace param;
    EXPECT_EQ (editor->chooseWarning(), "NO SOUND IN YET  |  PUT MORDAVEL ON A TRACK THAT PLAYS");
    feed();
    EXPECT_EQ (editor->chooseWarning(), "");

    // Each row gives parameter values in their own units, the freeze amount and the expected text,
    // where an empty text means no warning. LFO indices count from zero, so lfoBase (1) is the LFO
    // the text calls 2.
    const struct { std::vector<std::pair<int, float>> values; float freeze; const char* text; } cases[] {
        { { { mix, 0.0f }, { dryOn, 1.0f } }, 0.0f, "MIX 0  |  ONLY THE DRY IS HEARD" },
        { { { mix, 0.0f }, { dryOn, 0.0f } }, 0.0f, "MIX 0, DRY OFF  |  NOTHING IS HEARD" },
        { { { coarse, 0.0f }, { fineOn, 0.0f } }, 0.0f, "COARSE AND FINE ARE DOWN  |  ONLY WHAT KEEP HOLDS IS HEARD" },
        { { { coarse, 0.0f }, { fineOn, 1.0f }, { fine, 0.5f } }, 0.0f, "" },
        { { { engine, 1.0f } }, 1.0f, "ESPEJO  |  THE GLASS HOLDS STILL; PRESS IT (OR ESC) TO LET IT GO" },
        { { { engine, 0.0f } }, 1.0f, "FRENO  |  EVERYTHING HOLDS STILL; PRESS IT (OR ESC) TO LET IT GO" },
        { { { strikeOn, 1.0f }, { pulseDepth, 1.0f }, { pulseLength, 0.05f } }, 0.0f, "STRIKE  |  CHOP FULL, LENGTH SHORT: ONLY CLICKS GET THROUGH" },
        { { { vaivenOn, 1.0f } }, 0.0f, "VAIV\xc3\x89N ON, NO SHORES YET  |  CLICK B TO TAKE A PRESET" },
        { { { lfoBase (1), 1.0f }, { lfoBase (1) + 3, 5.0f }, { voiceOn, 0.0f } }, 0.0f, "LFO 2 MOVES MOUTH  |  VOICE IS OFF, SO NOTHING IS HEARD" },
        { { { lfoBase (0), 1.0f }, { lfoBase (0) + 3, 21.0f } }, 0.0f, "" }, // a MIXER target never warns
    };

    for (const auto& c : cases)
    {
        // Rows list only what they change, so the values are put back after each one; otherwise a
        // warning from an earlier row could hide a later one.
        const auto saved = proc.currentValues();
        for (const auto& [index, value] : c.values)
            set (proc, index, value);
        // This goes into the editor's copy and not the processor, so chooseWarning() has to be
        // asked before any tick.
        editor->snapshot.freeze = c.freeze;
        // VAIVÉN holds a two-byte UTF-8 letter, which the plain const char* constructor of
        // juce::String is not meant for.
        EXPECT_EQ (editor->chooseWarning(), juce::String::fromUTF8 (c.text)) << c.text;

        editor->timerCallback(); // the tick copies the display block again
        for (int i = 0; i < kNumParams; ++i)
            set (proc, i, saved[(size_t) i]);
    }
}

TEST_F (EditorFixture, HeardMarksFollowWhatSoundsWhileFresh)
{
    using namespace param;
    proc.prepareToPlay (48000.0, 256);

    // An LFO on EDGE moves what sounds away from the knob.
    set (proc, lfoBase (0), 1.0f);
    set (proc, lfoBase (0) + 1, 2.0f);  // a square: far from the knob at once
    set (proc, lfoBase (0) + 4, 1.0f);
    feed();
    editor->timerCallback();

    auto* edgeKnob = editor->slider (edge);
    ASSERT_TRUE (edgeKnob->getProperties().contains ("heard"));
    const double heard = edgeKnob->getProperties()["heard"];
    const auto* p = proc.params[param::edge];
    // The live value is in the parameter's units while the mark is stored as 0 to 1, hence the
    // conversion before comparing.
    EXPECT_NEAR (heard, p->convertTo0to1 (proc.liveValues[param::edge].load()), 1e-6);
    EXPECT_FALSE (editor->slider (bite)->getProperties().contains ("heard"));

    // A VAIVÉN control never shows it, whatever sounds.
    EXPECT_FALSE (editor->slider (vaivenPos)->getProperties().contains ("heard"));

    // Old published values count for nothing: the marks go.
    proc.lastProcessMs = juce::Time::getMillisecondCounter() - 1000;
    editor->timerCallback();
    EXPECT_FALSE (edgeKnob->getProperties().contains ("heard"));
}

TEST_F (EditorFixture, ChoiceBoxesShowTheSoundingChoice)
{
    using namespace param;
    proc.prepareToPlay (48000.0, 256);
    feed();
    auto* rateBox = dynamic_cast<juce::ComboBox*> (editor->control (rate));
    const auto own = rateBox->getText();

    // A sounding value other than the box's own, freshly published.
    proc.liveValues[rate].store (proc.rawValues[rate]->load() + 2.0f);
    proc.lastProcessMs = juce::Time::getMillisecondCounter();
    editor->timerCallback();
    // A missing property reads as a void var, which converts to false, so the later check holds
    // whether the tick clears the mark or removes it.
    EXPECT_TRUE ((bool) rateBox->getProperties()["heard"]);
    // The raw value is the choice's index held as a float, so adding 2 to the live one must show
    // the entry two places further down the list.
    EXPECT_EQ (rateBox->getText(), getParamSpec (rate).choices[(int) proc.rawValues[rate]->load() + 2]);
    EXPECT_EQ (proc.rawValues[rate]->load(), (float) getParamSpec (rate).def) << "the box's own value stays";

    // The time stamp is left as it was: the mark goes because both values agree again, not because
    // they are old.
    proc.liveValues[rate].store (proc.rawValues[rate]->load());
    editor->timerCallback();
    EXPECT_FALSE ((bool) rateBox->getProperties()["heard"]);
    EXPECT_EQ (rateBox->getText(), own);
}

TEST_F (EditorFixture, LfoScopesAndModuleLightsFollowTheTick)
{
    proc.lfoOutputs[1].store (0.75f);
    editor->timerCallback();
    const auto& scope = *editor->lfoScopes[1];
    // head is the slot to be written next in a ring of 60, so the newest sample lies one behind
    // it. Adding 59 avoids a negative index: head 0 gives 59, head 1 gives 0.
    EXPECT_EQ (scope.history[(size_t) ((scope.head + 59) % 60)], 0.75f);

    EXPECT_FALSE (editor->moduleLights[0]);
    set (proc, param::followOn, 1.0f);
    editor->timerCallback();
    EXPECT_TRUE (editor->moduleLights[0]);
}

TEST_F (EditorFixture, SoundAndSequenceNamesLightTheirButtons)
{
    {
        // The names are changed under stateLock, and the inner block releases it before the tick
        // runs.
        const juce::ScopedLock lock (proc.stateLock);
        proc.heldNames.soundName = "GRIT";
    }
    editor->timerCallback();
    EXPECT_TRUE (editor->soundButton.getToggleState());
    EXPECT_FALSE (editor->seqButton.getToggleState());
    EXPECT_EQ (editor->presetButton.getTooltip(), "PRESET  INIT  + SOUND GRIT. One undo step");
}

TEST_F (EditorFixture, PresetTitleDeciphersWhenTheNameChanges)
{
    proc.loadFactoryPreset (5);
    editor->timerCallback();
    const auto name = getFactoryPresets()[5].name;
    EXPECT_EQ (editor->shownPresetName, name);
    // The scrambled title can be expected only where the effect is enabled; shownPresetName takes
    // the new name at once either way.
    if (zelvo::descifre::enabled())
    {
        EXPECT_NE (editor->presetButton.getButtonText(), name);
    }
    // Ends the effect by hand, with an end time long past and no cells left, so one more tick must
    // write the plain name.
    editor->presetTitle.endMs = 0.0;
    editor->presetTitle.cells.clear();
    editor->timerCallback();
    EXPECT_EQ (editor->presetButton.getButtonText(), name);
}

TEST_F (EditorFixture, TooltipsLiveOnlyWhileThePointerIsOverTheWindow)
{
    // Counts direct children of the editor only, which is where the tooltip window has to sit.
    const auto tips = [this] {
        int n = 0;
        for (auto* c : editor->getChildren())
            n += dynamic_cast<juce::TooltipWindow*> (c) != nullptr ? 1 : 0;
        return n;
    };
    auto& key = editor->undoKey;
    const auto at = [&key] {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &key, &key,
                                 juce::Time::getCurrentTime(), { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 0, false);
    };
    EXPECT_EQ (tips(), 0) << "none before the pointer comes";

    // The editor hears its own events twice: one window all the same.
    editor->mouseEnter (at());
    editor->mouseEnter (at());
    editor->timerCallback();
    EXPECT_EQ (tips(), 1);

    // Showing from the start (a hidden one waits its delay before the first
    // tip), no window of its own, above everything else in the editor.
    auto* window = editor->tooltips.get();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_FALSE (window->isOnDesktop());
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_EQ (editor->getChildren().getLast(), window);

    // Out of the window, the source names nothing under the pointer.
    editor->mouseExit (at());
    EXPECT_EQ (tips(), 1) << "not from inside the exit";
    editor->timerCallback();
    EXPECT_EQ (tips(), 0);

    editor->mouseEnter (at());
    // No tick has run since the pointer returned, so mouseEnter() itself must create the window,
    // while removal waits for the timer.
    EXPECT_EQ (tips(), 1) << "back again";
}
