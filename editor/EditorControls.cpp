// The header, the control helpers, the 75 parameter controls and the engine pair.

#include "ZelvoMordavelEditor.h"

using namespace zelvo::mordavel;
using zelvo::mordavel::ui::HistoryNames;

namespace
{
    // The right-click code in EditorMouse.cpp finds a control's parameter by reading midiTarget
    // back from the component, so that name has to stay the same in both places.
    const juce::Identifier kMidiTarget ("midiTarget"), kStyle ("style"), kSide ("side"), kBipolar ("bipolar");

    // The range covers both ends and relies on the order of the parameter indices: one placed
    // between vaivenOn and vaivenPadY is left out of the heard lists too.
    bool neverHeard (int index) noexcept
    {
        // The VAIVÉN group, TEMPO and the VAIVÉN pad show their own values only.
        return index >= param::vaivenOn && index <= param::vaivenPadY;
    }
} // namespace

void ZelvoMordavelEditor::buildHeader()
{
    prevButton.getProperties().set (kStyle, "icon");
    // An action is stored as kMidiActionBase plus its number, in the same property that holds a
    // plain parameter index on the controls built further down. One right-click path can then
    // serve both.
    prevButton.getProperties().set (kMidiTarget, zelvo::kMidiActionBase + (int) zelvo::MidiAction::previousPreset);
    prevButton.setTooltip (texts::prevTip);
    nextButton.getProperties().set (kStyle, "icon");
    nextButton.getProperties().set (kMidiTarget, zelvo::kMidiActionBase + (int) zelvo::MidiAction::nextPreset);
    nextButton.setTooltip (texts::nextTip);
    presetButton.getProperties().set (kStyle, "preset");
    presetButton.setTooltip (texts::presetTip);
    saveButton.setTooltip (texts::saveTip);
    soundButton.setTooltip (texts::soundTip);
    seqButton.setTooltip (texts::seqTip);
    randomKey.getProperties().set (kMidiTarget, zelvo::kMidiActionBase + (int) zelvo::MidiAction::random);
    midiKey.setTooltip (texts::midiTip);
    skinButton.setTooltip (texts::skinTip);

    prevButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (1); };
    presetButton.onClick = [this] { showPresetMenu(); };
    saveButton.onClick = [this] { savePreset(); };
    // The flag picks the half of the preset that the menu is for: false from the SOUND button,
    // true from the SEQ button.
    soundButton.onClick = [this] { showHalfMenu (false); };
    seqButton.onClick = [this] { showHalfMenu (true); };
    midiKey.onClick = [this] { showMidiLinks(); };
    skinButton.onClick = [this] { showViewMenu(); };
    randomKey.onClick = [this] { toggleRandomDock(); };
    resetKey.onClick = [this] { toggleResetPanel(); };
    historyKey.onClick = [this] { toggleHistory(); };
    padKey.onClick = [this] { toggleZelvoPad(); };
    undoKey.onClick = [this] { undoOrRedo (false); };
    redoKey.onClick = [this] { undoOrRedo (true); };

    thanksSpot.onClick = [this] { thanksPage.showOver (content); };
    content.addAndMakeVisible (thanksSpot);

    // These come after thanksSpot among the children of the content, so they stand in front of it
    // and take the press wherever the two overlap.
    for (auto* c : std::initializer_list<juce::Component*> { &prevButton, &nextButton, &presetButton, &saveButton,
                                                             &soundButton, &seqButton, &midiKey, &randomKey, &undoKey,
                                                             &redoKey, &historyKey, &resetKey, &padKey, &skinButton })
        content.addAndMakeVisible (c);
}

//==============================================================================
void ZelvoMordavelEditor::attachCommon (juce::Component& c, int index)
{
    // The index is stored as given, while the helpers that call this clamp it for their spec
    // lookup. The bounds test below keeps an index outside the parameters from writing past
    // controlOf.
    c.getProperties().set (kMidiTarget, index);
    content.addAndMakeVisible (c);
    if (index >= 0 && index < kNumParams)
        controlOf[(size_t) index] = &c;
}

// Fills the box, ties it to its parameter and registers it. The items have to go in before the
// attachment is made, because the attachment selects the current choice at once and works out the
// item from the number of items present.
void ZelvoMordavelEditor::choice (juce::ComboBox& box, int index, const juce::String& tooltip)
{
    // The clamp keeps the lookup inside the table: an index of -1 would take the spec of parameter
    // 0.
    const auto& info = getParamSpec (juce::jlimit (0, kNumParams - 1, index));
    // Item ids start at 1 because a JUCE combo box uses id 0 for "nothing selected". showEngine
    // counts the same way when it renames the STONE items.
    for (int k = 0; k < info.choices.size(); ++k)
        box.addItem (info.choices[k], k + 1);
    box.setTooltip (tooltip);
    comboAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (proc.apvts, info.id, box));
    attachCommon (box, index);
    if (! neverHeard (index))
        heardCombos.push_back ({ &box, index });
}

// Sets up a rotary slider. There is no text box, so the value is read in the popup bubble, shown
// while dragging and on hover. The attachment supplies the parameter's range and its current
// value.
void ZelvoMordavelEditor::knob (juce::Slider& s, int index, const juce::String& caption, const juce::String& tooltip,
                                const juce::String& side)
{
    const auto& info = getParamSpec (juce::jlimit (0, kNumParams - 1, index));
    s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Inside the window: a bubble of its own would stand in a black box without a compositor.
    s.setPopupDisplayEnabled (true, true, this, 2000);
    s.setTooltip (tooltip);
    s.getProperties().set (kSide, side);
    sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (proc.apvts, info.id, s));
    // A double-click, or a single click with Alt held, goes back to info.def, given here in the
    // parameter's own units and not as 0 to 1.
    s.setDoubleClickReturnValue (true, info.def, juce::ModifierKeys::altModifier);
    attachCommon (s, index);
    if (! neverHeard (index))
        heardSliders.push_back ({ &s, index });
    // An empty caption adds no entry. The entry points at the slider, which therefore has to
    // outlive the captions list's use of it.
    if (caption.isNotEmpty())
        captions.emplace_back (&s, caption);
}

void ZelvoMordavelEditor::toggle (juce::Button& button, int index, const juce::String& tooltip, const juce::String& style)
{
    const auto& info = getParamSpec (juce::jlimit (0, kNumParams - 1, index));
    // The button has to flip its own state on a click, since the attachment reads that state to
    // set the parameter. The engine keys in buildControls do the opposite, as they have no
    // attachment.
    button.setClickingTogglesState (true);
    button.getProperties().set (kStyle, style);
    button.setTooltip (tooltip);
    buttonAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (proc.apvts, info.id, button));
    attachCommon (button, index);
    if (! neverHeard (index))
        heardButtons.push_back ({ &button, index });
}

void ZelvoMordavelEditor::fader (juce::Slider& s, int index, const juce::String& caption, const juce::String& tooltip)
{
    const auto& info = getParamSpec (juce::jlimit (0, kNumParams - 1, index));
    s.setSliderStyle (juce::Slider::LinearVertical);
    s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Inside the window: a bubble of its own would stand in a black box without a compositor.
    s.setPopupDisplayEnabled (true, true, this, 2000);
    s.setTooltip (tooltip);
    sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (proc.apvts, info.id, s));
    s.setDoubleClickReturnValue (true, info.def, juce::ModifierKeys::altModifier);
    attachCommon (s, index);
    // Faders go on the heard list without asking neverHeard, and their caption is added even when
    // empty. A fader row inside the VAIVÉN range would need the test that knob() makes.
    heardSliders.push_back ({ &s, index });
    captions.emplace_back (&s, caption);
}

//==============================================================================
void ZelvoMordavelEditor::buildControl (const ControlRow& row)
{
    // Each kind creates its control first and then hands it to the matching helper. The texts go
    // through fromUTF8 because a plain char pointer given to juce::String is taken as ASCII.
    switch (row.kind)
    {
        case ControlKind::choice:
            // The vector owns the box on the heap. The attachment, the heard list and the lambda
            // below point at the box itself, so their pointers stay good when the vector grows and
            // moves its entries.
            choiceBoxes.push_back (std::make_unique<ui::ChoiceBox>());
            choice (*choiceBoxes.back(), row.index, juce::String::fromUTF8 (row.tooltip));
            // A combo box gets its value from a popup list and not from the press on the box, so
            // the undo step is named when the choice arrives.
            choiceBoxes.back()->onChosen = [this, box = choiceBoxes.back().get()] { changeEnded (*box); };
            break;
        case ControlKind::knob:
            sliders.push_back (std::make_unique<Learnable<juce::Slider>>());
            knob (*sliders.back(), row.index, juce::String::fromUTF8 (row.text), juce::String::fromUTF8 (row.tooltip), row.look);
            break;
        case ControlKind::fader:
            sliders.push_back (std::make_unique<Learnable<juce::Slider>>());
            fader (*sliders.back(), row.index, juce::String::fromUTF8 (row.text), juce::String::fromUTF8 (row.tooltip));
            break;
        case ControlKind::toggle:
            switchButtons.push_back (std::make_unique<Learnable<juce::TextButton>> (juce::String::fromUTF8 (row.text)));
            toggle (*switchButtons.back(), row.index, juce::String::fromUTF8 (row.tooltip), row.look);
            break;
    }
}

// Builds the rows in table order and, right after certain rows, the extra components that belong
// beside them. The order matters beyond looks: collectModule walks the children of the content in
// this order.
void ZelvoMordavelEditor::buildControls()
{
    for (const auto& row : controlRows())
    {
        buildControl (row);

        if (row.index == param::freno)
        {
            // The engine pair follows FRENO.
            for (auto* b : { &knifeButton, &glassButton })
            {
                const int engine = b == &glassButton ? 1 : 0;
                // A click must not light the key by itself. chooseEngine writes the parameter and
                // showEngine then lights the key that matches it, so the pair cannot show both
                // keys lit.
                b->setClickingTogglesState (false);
                b->setTooltip (engine == 1 ? texts::glassTip : texts::knifeTip);
                b->onClick = [this, engine] { chooseEngine (engine); };
                // Both keys carry the same target, so a right-click on either one reaches the
                // engine parameter. collectModule drops the second as a duplicate.
                b->getProperties().set (kMidiTarget, param::engine);
                content.addAndMakeVisible (b);
            }
        }
        else if (row.index == param::vaivenPadX || row.index == param::vaivenPadY)
        {
            // The two pad values are drawn along their axes, X across and Y upwards, in place of
            // the style their row gave them a moment ago.
            slider (row.index)->setSliderStyle (row.index == param::vaivenPadX ? juce::Slider::LinearHorizontal
                                                                               : juce::Slider::LinearVertical);
        }
        else if (row.index == param::vaivenPos)
        {
            keepButton.getProperties().set (kStyle, "pill");
            keepButton.setTooltip (texts::keepTip);
            keepButton.onClick = [this] { keep(); };
            content.addAndMakeVisible (keepButton);
            // The strip reports through the same status sink that the MIDI menus use.
            vaiven.say = statusSink();
            content.addAndMakeVisible (vaiven);
        }
        else if (row.index >= param::lfo1On && (row.index - param::lfo1On) % 5 == 4)
        {
            // The LFO parameters lie in blocks of five from lfo1On, and the test above picks the
            // last of a block. Offset 4 gives n = 0, offset 9 gives n = 1 and offset 14 gives n =
            // 2.
            const int n = (row.index - param::lfo1On) / 5;
            slider (row.index)->getProperties().set (kBipolar, true);
            lfoScopes[(size_t) n] = std::make_unique<ui::LfoScope> (proc, n);
            content.addAndMakeVisible (*lfoScopes[(size_t) n]);
        }
    }
}

//==============================================================================
void ZelvoMordavelEditor::chooseEngine (int engine)
{
    // Clicking the engine already in use writes nothing and leaves no undo step, but showEngine
    // still runs and sets the keys again.
    const int current = (int) proc.rawValues[param::engine]->load();
    if (engine != current)
    {
        const juce::ScopedLock lock (proc.stateLock);
        // The transaction gets its name at the start, so nameGesture, which skips a named one,
        // leaves this label alone when the mouse is released.
        proc.undoManager.beginNewTransaction (HistoryNames::name (engine > 0 ? "ENGINE  GLASS" : "ENGINE  KNIFE"));
        auto* p = proc.params[param::engine];
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (engine > 0 ? 1.0f : 0.0f));
        p->endChangeGesture();
        // Files the change in the tree while this transaction is current. Left to the state's own
        // timer, it could land in a later undo step.
        proc.flushParametersToTree();
    }
    showEngine();
}

void ZelvoMordavelEditor::showEngine()
{
    const int engine = (int) proc.rawValues[param::engine]->load();
    shownEngine = engine;
    // The text tables have two entries, so the engine value is reduced to 0 or 1 before it is used
    // as an index. Anything other than 1 shows the KNIFE face.
    const int face = engine == 1 ? 1 : 0;

    // Set without notification, because a click message from here would run onClick and so come
    // back through chooseEngine.
    knifeButton.setToggleState (face == 0, juce::dontSendNotification);
    glassButton.setToggleState (face == 1, juce::dontSendNotification);

    if (auto* box = dynamic_cast<juce::ComboBox*> (control (param::stone)))
    {
        for (int k = 0; k < 3; ++k)
            box->changeItemText (k + 1, texts::stoneItems[face][k]);
        // Renaming an item does not touch the text shown in the closed box. Selecting the current
        // item again writes the new name there, and without notification the parameter is left as
        // it is.
        const int stone = juce::jlimit (0, 2, (int) proc.rawValues[param::stone]->load());
        box->setSelectedItemIndex (stone, juce::dontSendNotification);
        box->setTooltip (texts::stoneTip[face]);
    }

    if (auto* freno = dynamic_cast<juce::Button*> (control (param::freno)))
    {
        if (freno->getButtonText() != texts::frenoText[face])
            freno->setButtonText (texts::frenoText[face]);
        freno->setTooltip (texts::frenoTip[face]);
    }

    if (auto* sharp = slider (param::sharp))
    {
        sharp->setTooltip (texts::sharpTip[face]);
        // SHARP can be moved with KNIFE only; under GLASS the slider is greyed out but keeps its
        // value.
        sharp->setEnabled (face == 0);
    }
    if (auto* spin = slider (param::spin))
        spin->setTooltip (texts::spinTip[face]);

    // Area 0 is the module titled THE GLASS in moduleZones, so just that part of the content is
    // drawn again.
    repaintContent (moduleAreas[0]);
}
