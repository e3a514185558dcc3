// The 33 ms tick, the status line, the warning line and the "heard" marks.

#include "ZelvoMordavelEditor.h"

#include "Capitals.h"
#include "Lfo.h"
#include "Sounding.h"

#include <cmath>

using namespace zelvo::mordavel;

namespace
{
    const juce::Identifier kHeard ("heard"), kShown ("shown");

    constexpr juce::uint32 kStatusMs = 5001;
    const juce::Rectangle<int> kStatusArea { 200, 48, 600, 15 };
    /** Sets or removes a control's "heard" mark when one of the two is
        missing; true when it changed something. */
    template <typename Value>
    bool markHeard (juce::Component& c, const std::optional<Value>& wanted)
    {
        auto& props = c.getProperties();
        if (wanted.has_value() == props.contains (kHeard))
            return false;
        if (wanted.has_value())
            props.set (kHeard, *wanted);
        else
            props.remove (kHeard);
        c.repaint();
        return true;
    }
} // namespace

void ZelvoMordavelEditor::say (const juce::String& text)
{
    statusText = text;
    statusMs = juce::Time::getMillisecondCounter();
    repaintContent (kStatusArea);
}

zelvo::mordavel::ui::StatusSink ZelvoMordavelEditor::statusSink()
{
    return [safe = juce::Component::SafePointer<ZelvoMordavelEditor> (this)] (const juce::String& text) {
        if (safe != nullptr)
            safe->say (text);
    };
}

void ZelvoMordavelEditor::timerCallback()
{
    const double nowHiRes = juce::Time::getMillisecondCounterHiRes();
    const auto held = proc.getHeldNames();

    // 1. The preset title deciphers when the name changes.
    if (held.presetName != shownPresetName)
    {
        shownPresetName = held.presetName;
        presetTitle.set (shownPresetName, nowHiRes);
    }
    if (const auto shown = presetTitle.shown (nowHiRes); presetButton.getButtonText() != shown)
        presetButton.setButtonText (shown);

    // 2. The product title while it deciphers, and once more when it settles.
    const bool titleMoving = productTitle.deciphering (nowHiRes);
    if (titleMoving || titleWasMoving)
        repaintContent ({ 20, 8, 360, 40 });
    titleWasMoving = titleMoving;

    // 3. SOUND and SEQ light while a sound or a sequence is held.
    {
        const auto& s = held.soundName;
        const auto& q = held.sequenceName;
        if (soundButton.getToggleState() != s.isNotEmpty() || seqButton.getToggleState() != q.isNotEmpty()
            || soundButton.getProperties()[kShown].toString() != s || seqButton.getProperties()[kShown].toString() != q)
        {
            soundButton.setToggleState (s.isNotEmpty(), juce::dontSendNotification);
            seqButton.setToggleState (q.isNotEmpty(), juce::dontSendNotification);
            soundButton.getProperties().set (kShown, s);
            seqButton.getProperties().set (kShown, q);
            presetButton.setTooltip ("PRESET  " + held.presetName + (s.isNotEmpty() ? "  + SOUND " + s : juce::String())
                                     + (q.isNotEmpty() ? "  + SEQ " + q : juce::String()) + ". One undo step");
        }
    }

    // 4. The dock's ORIGINAL key follows the processor's roll memory.
    if (randomDock != nullptr)
        ui::followRollMemory (*randomDock, proc);

    // 5. A learned RANDOM action rolls with the dock's choices, opening it first.
    if (std::exchange (proc.randomRequested, false))
    {
        if (randomDock == nullptr)
            toggleRandomDock();
        if (randomDock != nullptr)
            randomDock->roll();
    }

    // 6. The MIDI key shows a learn that waits.
    const bool learning = proc.midiMap->isLearning();
    midiKey.setToggleState (learning, juce::dontSendNotification);

    // 7. The engine's wording.
    if ((int) plain (param::engine) != shownEngine)
        showEngine();

    // 8. The engine's display block, copied whole under its lock; while no
    //    audio comes, one made from the values instead, so the lanes and the
    //    cut follow every edit.
    const float freezeBefore = snapshot.freeze;
    {
        const Engine::DisplayLock::ScopedLockType lock (proc.engineA.lock);
        snapshot = proc.engineA.view;
    }
    if (stillDisplay.cover (snapshot, proc, juce::Time::getMillisecondCounter()))
        wheel.repaint (wheel.sceneArea()); // the lanes repaint themselves when they moved

    // 9. The lanes follow the playing steps; the scene paces its frames.
    wheel.advance (snapshot);
    wheel.anima.advance (snapshot);

    // 10. The ferry moves (the strip repaints when what it shows moved).
    vaiven.follow();

    // 11. The VAIVÉN pad mode moves controls.
    if ((plain (param::vaivenPad) > 0.5f) != shownPad)
    {
        layoutContent();
        repaintContent (moduleAreas[8]);
    }

    // 12. The header dims and the frame shows while FRENO holds.
    if (std::abs (freezeBefore - snapshot.freeze) > 0.001f)
    {
        repaintContent ({ 20, 10, 360, 36 });
        if (auto* f = control (param::freno))
            repaintContent (f->getBounds().expanded (6));
    }

    // 13. The warning line.
    if (auto warning = chooseWarning(); warning != warningText)
    {
        warningText = warning;
        const auto& a0 = moduleAreas[0];
        repaintContent ({ a0.getX(), a0.getY(), a0.getWidth(), 30 });
    }

    // 14. What sounds, where it differs from the controls.
    updateHeard (juce::Time::getMillisecondCounter());

    // 15. The LFO scopes, each repainted when its trace moved.
    for (size_t n = 0; n < lfoScopes.size(); ++n)
        if (lfoScopes[n] != nullptr)
        {
            lfoScopes[n]->feed (proc.lfoOutputs[n].load (std::memory_order_relaxed));
        }

    // 16. The module lights.
    {
        using namespace param;
        const auto on = [this] (int index) { return plain (index) > 0.5f; };
        const std::array<bool, 9> lights { on (followOn), on (fineOn), on (voiceOn), on (pedalOn), on (sparksOn),
                                           on (strikeOn), on (vaivenOn), on (freno),
                                           on (lfoBase (0)) || on (lfoBase (1)) || on (lfoBase (2)) };
        if (lights != moduleLights)
        {
            moduleLights = lights;
            content.repaint();
        }
    }

    // 17. The tooltips go once the pointer has left (not from inside its own exit).
    if (! pointerInside)
        tooltips.reset();

    // 18. The status line expires, but not while a learn waits.
    if (statusText.isNotEmpty() && ! learning && juce::Time::getMillisecondCounter() - statusMs >= kStatusMs)
    {
        statusText.clear();
        repaintContent (kStatusArea);
    }
}

//==============================================================================
juce::String ZelvoMordavelEditor::chooseWarning() const
{
    using namespace param;
    const auto v = [this] (int index) { return plain (index); };

    if (! proc.inputSeen.load())
        return "NO SOUND IN YET  |  PUT MORDAVEL ON A TRACK THAT PLAYS";
    if (v (mix) < 0.01f && v (dryOn) > 0.5f)
        return "MIX 0  |  ONLY THE DRY IS HEARD";
    if (v (mix) < 0.01f)
        return "MIX 0, DRY OFF  |  NOTHING IS HEARD";
    if (v (coarse) < 0.01f && (v (fineOn) < 0.5f || v (fine) < 0.01f))
        return "COARSE AND FINE ARE DOWN  |  ONLY WHAT KEEP HOLDS IS HEARD";
    if (snapshot.freeze > 0.5f)
        return v (engine) >= 0.5f ? "ESPEJO  |  THE GLASS HOLDS STILL; PRESS IT (OR ESC) TO LET IT GO"
                                  : "FRENO  |  EVERYTHING HOLDS STILL; PRESS IT (OR ESC) TO LET IT GO";
    if (v (strikeOn) > 0.5f && v (pulseDepth) > 0.99f && v (pulseLength) < 0.08f)
        return "STRIKE  |  CHOP FULL, LENGTH SHORT: ONLY CLICKS GET THROUGH";
    if (v (vaivenOn) > 0.5f)
    {
        const auto shores = proc.getShores();
        if (std::none_of (shores.begin() + 1, shores.end(), [] (const auto& s) { return s.has_value(); }))
            return juce::CharPointer_UTF8 ("VAIV\xc3\x89N ON, NO SHORES YET  |  CLICK B TO TAKE A PRESET");
    }

    static const std::pair<const char*, int> modules[] {
        { "FOLLOW", followOn }, { "FINE", fineOn }, { "VOICE", voiceOn },
        { "PEDAL", pedalOn }, { "SPARKS", sparksOn }, { "STRIKE", strikeOn },
    };
    for (int n = 0; n < 3; ++n)
    {
        if (v (lfoBase (n)) < 0.5f)
            continue;
        const int t = juce::jlimit (0, (int) kLfoTargets.size() - 1, (int) v (lfoBase (n) + 3));
        const int p = kLfoTargets[(size_t) t].index;
        const auto word = partOf (p);
        for (const auto& [name, on] : modules)
            if (word == name && v (on) < 0.5f)
                return "LFO " + juce::String (n + 1) + " MOVES " + zelvo::capitals::upper (getParamSpec (p).name) + "  |  " + word
                       + " IS OFF, SO NOTHING IS HEARD";
    }
    return {};
}

void ZelvoMordavelEditor::updateHeard (juce::uint32 now)
{
    const bool fresh = ui::soundingIsFresh (proc, now);
    const auto live = [this] (int index) { return proc.liveValues[(size_t) index].load (std::memory_order_relaxed); };

    for (const auto& [s, index] : heardSliders)
    {
        auto* p = proc.params[(size_t) index];
        std::optional<double> wanted;
        if (fresh)
        {
            const double sounding = p->convertTo0to1 (live (index));
            if (std::abs (sounding - (double) p->getValue()) > 0.004)
                wanted = sounding;
        }

        // A mark that moves by a hair is left where it is: no repaint every tick.
        if (! markHeard (*s, wanted) && wanted.has_value() && std::abs ((double) s->getProperties()[kHeard] - *wanted) > 0.0015)
        {
            s->getProperties().set (kHeard, *wanted);
            s->repaint();
        }
    }

    for (const auto& [b, index] : heardButtons)
    {
        std::optional<bool> wanted;
        const bool liveOn = live (index) >= 0.5f;
        if (fresh && liveOn != (plain (index) >= 0.5f))
            wanted = liveOn;

        markHeard (*b, wanted);
    }

    const bool glass = plain (param::engine) >= 0.5f;
    for (const auto& [box, index] : heardCombos)
    {
        const int own = juce::roundToInt (plain (index));
        const int sounding = juce::roundToInt (live (index));
        const bool differs = fresh && own != sounding;

        juce::StringArray choices = getParamSpec (index).choices;
        if (index == param::stone && glass)
            choices = { texts::stoneItems[1][0], texts::stoneItems[1][1], texts::stoneItems[1][2] };
        const auto shown = choices[differs ? sounding : own];

        juce::Label* label = nullptr;
        for (auto* child : box->getChildren())
            if ((label = dynamic_cast<juce::Label*> (child)) != nullptr)
                break;
        if (label == nullptr)
            continue;

        if ((bool) box->getProperties().getWithDefault (kHeard, false) != differs || label->getText() != shown)
        {
            box->getProperties().set (kHeard, differs);
            label->setText (shown, juce::dontSendNotification);
            box->repaint();
        }
    }
}
