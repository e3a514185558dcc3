/*
 * Checks that the table of control rows, the editor's widgets and the processor's parameters agree
 * with each other. The first two tests only read the built editor: properties, tooltips, captions
 * and child order, with the parameter index as the key that joins a row to its widget. The later
 * tests act on widgets, the undo manager or the parameters and read the result back from the other
 * side. Notifications are sent synchronously, the message loop is pumped and the timer callback is
 * called by hand, so results can be read straight after each action. GoogleTest builds a new
 * fixture object for each test, so none needs another to run first.
 */
#include "EditorFixture.h"
#include "MouseSupport.h"

#include <set>

using namespace zelvo::mordavel;
using zelvo::mordavel::ui::HistoryNames;

namespace
{
    // Registered during static initialisation, before the tests run. GoogleTest takes ownership of
    // the environment and deletes it, so nothing here may.
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    // A property that was never set reads as a void var, which turns into empty text, so a missing
    // property fails against any non-empty expectation instead of crashing.
    juce::String prop (const juce::Component* c, const char* name)
    {
        return c->getProperties()[name].toString();
    }

    // A template because it serves the combo, slider and button lists alike. Both the pointer and
    // the index must match in the same entry: the right control filed under another parameter's
    // index does not count.
    template <typename List>
    bool listed (const List& list, const juce::Component* c, int index)
    {
        return std::any_of (list.begin(), list.end(), [&] (const auto& e) { return e.control == c && e.index == index; });
    }
} // namespace

TEST_F (EditorFixture, EveryInventoryRowIsItsControl)
{
    const auto& rows = controlRows();
    int counts[4] {};
    // Child positions in table order, tested for sorting after the loop. A control that is not a
    // direct child of the content gives -1, which breaks the order unless it comes before every
    // other position.
    std::vector<int> order;

    for (const auto& row : rows)
    {
        const auto& info = getParamSpec (row.index);
        auto* c = editor->control (row.index);
        // An assertion, not an expectation: the lines below dereference the control, so the test
        // has to stop here when there is none.
        ASSERT_NE (c, nullptr) << info.id;
        ++counts[(int) row.kind];
        order.push_back (editor->content.getIndexOfChildComponent (c));

        EXPECT_EQ ((int) c->getProperties()["midiTarget"], row.index) << info.id;
        // The two pad axes are the only controls allowed to be hidden. isVisible reads the
        // component's own flag, not whether its parents are showing.
        EXPECT_TRUE (c->isVisible() || row.index == param::vaivenPadX || row.index == param::vaivenPadY) << info.id;

        // A sideways cast: Component itself is no tooltip client, so this works only if the
        // concrete widget class inherits from both.
        auto* tip = dynamic_cast<juce::SettableTooltipClient*> (c);
        ASSERT_NE (tip, nullptr);
        EXPECT_EQ (tip->getTooltip(), juce::String::fromUTF8 (row.tooltip)) << info.id;

        // False for the parameters from vaivenOn to vaivenPadY, both ends included. Those are
        // expected to be absent from the heard lists, with faders as the one exception below.
        const bool heardMark = row.index < param::vaivenOn || row.index > param::vaivenPadY;
        const bool hasCaption = std::any_of (editor->captions.begin(), editor->captions.end(),
                                             [&] (const auto& e) { return e.first == c && e.second == row.text; });

        switch (row.kind)
        {
            case ControlKind::choice:
            {
                auto* box = dynamic_cast<juce::ComboBox*> (c);
                ASSERT_NE (box, nullptr) << info.id;
                ASSERT_EQ (box->getNumItems(), info.choices.size()) << info.id;
                // The stone box is left out because its words change with the engine, which the
                // engine tests cover. Its number of items is still checked above.
                for (int k = 0; row.index != param::stone && k < info.choices.size(); ++k)
                    EXPECT_EQ (box->getItemText (k), info.choices[k]);
                EXPECT_EQ (listed (editor->heardCombos, c, row.index), heardMark) << info.id;
                break;
            }
            case ControlKind::knob:
            case ControlKind::fader:
            {
                auto* s = dynamic_cast<juce::Slider*> (c);
                ASSERT_NE (s, nullptr) << info.id;
                const bool padAxis = row.index == param::vaivenPadX || row.index == param::vaivenPadY;
                // The row's kind alone does not settle the style: PAD X and PAD Y are knobs in the
                // table but linear sliders in the window, one for each direction.
                const auto style = row.kind == ControlKind::fader || row.index == param::vaivenPadY ? juce::Slider::LinearVertical
                                   : row.index == param::vaivenPadX                                 ? juce::Slider::LinearHorizontal
                                                                                                    : juce::Slider::RotaryHorizontalVerticalDrag;
                EXPECT_EQ (s->getSliderStyle(), style) << info.id;
                EXPECT_EQ (s->getTextBoxPosition(), juce::Slider::NoTextBox);
                if (row.kind == ControlKind::knob)
                {
                    EXPECT_EQ (prop (c, "side"), row.look) << info.id;
                }
                EXPECT_EQ (hasCaption, ! padAxis) << info.id;
                // A fader must be listed even when its index lies in the range that heardMark
                // excludes.
                EXPECT_EQ (listed (editor->heardSliders, c, row.index), heardMark || row.kind == ControlKind::fader) << info.id;
                EXPECT_TRUE (s->isDoubleClickReturnEnabled());
                EXPECT_FLOAT_EQ ((float) s->getDoubleClickReturnValue(), info.def) << info.id;
                break;
            }
            case ControlKind::toggle:
            {
                auto* b = dynamic_cast<juce::TextButton*> (c);
                ASSERT_NE (b, nullptr) << info.id;
                EXPECT_EQ (b->getButtonText(), juce::String::fromUTF8 (row.text)) << info.id;
                EXPECT_EQ (prop (c, "style"), row.look) << info.id;
                EXPECT_TRUE (b->getClickingTogglesState());
                EXPECT_EQ (listed (editor->heardButtons, c, row.index), heardMark) << info.id;
                break;
            }
        }
    }

    // The four counts add up to 75 rows. Adding or removing a row, or changing its kind, means
    // updating these numbers, and the caption count below if a knob or fader is involved.
    EXPECT_EQ (counts[(int) ControlKind::choice], 20);
    EXPECT_EQ (counts[(int) ControlKind::knob], 37);
    EXPECT_EQ (counts[(int) ControlKind::fader], 2);
    EXPECT_EQ (counts[(int) ControlKind::toggle], 16);
    EXPECT_TRUE (std::is_sorted (order.begin(), order.end())) << "controls join the content in table order";

    // A few rows by name, from what the window shows.
    EXPECT_EQ ((int) editor->control (param::mix)->getProperties()["midiTarget"], 297);
    // The loop has shown that each target equals its parameter index, so 334 here also pins
    // lfoBase (2) to 330. A shift in the parameter numbering shows up in this literal, while the
    // loop would still pass.
    EXPECT_EQ ((int) editor->control (param::lfoBase (2) + 4)->getProperties()["midiTarget"], 334);
    EXPECT_EQ (dynamic_cast<juce::TextButton*> (editor->control (param::mixLock))->getButtonText(), "LOCK");
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE ((bool) editor->control (param::lfoBase (n) + 4)->getProperties()["bipolar"]);
    EXPECT_EQ (editor->captions.size(), 37u); // every knob but PAD X and PAD Y, and both faders
}

TEST_F (EditorFixture, HeaderKeysCarryTheirTargetsAndTips)
{
    // The default of -1 stands for a key without the property, which is what the group of keys
    // below is expected to give.
    const auto target = [] (const juce::Component& c) { return c.getProperties().getWithDefault ("midiTarget", -1); };
    EXPECT_EQ ((int) target (editor->prevButton), 100002);
    EXPECT_EQ ((int) target (editor->nextButton), 100001);
    EXPECT_EQ ((int) target (editor->randomKey), 100000);
    // Both engine keys carry the same index, since the pair stands for one parameter.
    EXPECT_EQ ((int) target (editor->knifeButton), param::engine);
    EXPECT_EQ ((int) target (editor->glassButton), param::engine);
    for (const juce::Component* c : std::initializer_list<const juce::Component*> { &editor->undoKey, &editor->redoKey,
                                                                                     &editor->historyKey, &editor->resetKey,
                                                                                     &editor->padKey, &editor->midiKey,
                                                                                     &editor->saveButton, &editor->keepButton })
        EXPECT_EQ ((int) target (*c), -1);

    EXPECT_EQ (prop (&editor->prevButton, "style"), "icon");
    EXPECT_EQ (prop (&editor->presetButton, "style"), "preset");
    EXPECT_EQ (editor->undoKey.getTooltip(), "UNDO (ctrl-Z)");
    EXPECT_EQ (editor->midiKey.getTooltip(), texts::midiTip);
    EXPECT_EQ (editor->midiKey.getName(), "MIDI");
    EXPECT_EQ (editor->randomKey.getTooltip(), texts::randomTip);

    // The content's children, header first, in this order.
    const auto& kids = editor->content.getChildren();
    const juce::Component* header[] { &editor->prevButton, &editor->nextButton, &editor->presetButton, &editor->saveButton,
                                      &editor->soundButton, &editor->seqButton, &editor->midiKey, &editor->randomKey,
                                      &editor->undoKey, &editor->redoKey, &editor->historyKey, &editor->resetKey,
                                      &editor->padKey, &editor->skinButton };
    // indexOf gives -1 for a component that is not a child. Starting at -1 with a strict
    // comparison makes even a missing first key fail, as -1 is not greater than -1.
    int last = -1;
    for (auto* c : header)
    {
        const int at = kids.indexOf (const_cast<juce::Component*> (c));
        EXPECT_GT (at, last);
        last = at;
    }
}

TEST_F (EditorFixture, EveryControlMovesItsParameter)
{
    // What a host's wrapper listens to.
    struct HostEar : juce::AudioProcessorListener
    {
        // A set, so a parameter that notifies several times still counts as 1: the check below
        // asks whether the host heard of it, not how often.
        std::set<int> heard;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { heard.insert (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;
    proc.addListener (&host);

    for (const auto& row : controlRows())
    {
        auto* c = editor->control (row.index);
        auto* p = proc.params[(size_t) row.index];
        const float before = p->getValue();

        // The target is 37 % of the range, or 87 % when the parameter starts below 0.1, so that it
        // differs from the old value. On a range of 0 to 100, a start of 0.05 gives 87 and a start
        // of 0.5 gives 37. The synchronous notification lets the parameter be read right after the
        // call.
        if (auto* s = dynamic_cast<juce::Slider*> (c))
            s->setValue (s->getMinimum() + 0.37 * (s->getMaximum() - s->getMinimum()) + (before < 0.1f ? 0.5 : 0.0) * (s->getMaximum() - s->getMinimum()),
                         juce::sendNotificationSync);
        else if (auto* b = dynamic_cast<juce::Button*> (c))
            b->setToggleState (! b->getToggleState(), juce::sendNotificationSync);
        else if (auto* box = dynamic_cast<juce::ComboBox*> (c))
            box->setSelectedItemIndex (box->getSelectedItemIndex() == 0 ? 1 : 0, juce::sendNotificationSync);

        EXPECT_NE (p->getValue(), before) << getParamSpec (row.index).id;
        EXPECT_EQ (host.heard.count (row.index), 1u) << getParamSpec (row.index).id;
    }
    // The listener is a local object, so it has to be taken off before it goes out of scope, or
    // the processor would keep a dangling pointer.
    proc.removeListener (&host);
}

TEST_F (EditorFixture, EnginePairIsOneStepAndSwapsTheWords)
{
    auto* stone = dynamic_cast<juce::ComboBox*> (editor->control (param::stone));
    auto* freno = dynamic_cast<juce::Button*> (editor->control (param::freno));
    auto* sharp = editor->slider (param::sharp);

    // Empties the history so that canUndo below speaks only for the click that follows.
    proc.undoManager.clearUndoHistory();
    editor->knifeButton.triggerClick();
    // triggerClick only posts a message, so the click has not happened until the message loop has
    // run.
    JuceEnvironment::pump (10);
    EXPECT_FALSE (proc.undoManager.canUndo()) << "the engine in use makes no step";
    EXPECT_TRUE (editor->knifeButton.getToggleState());

    editor->chooseEngine (1);
    ASSERT_TRUE (proc.undoManager.canUndo());
    EXPECT_EQ (HistoryNames::labelOf (proc.undoManager.getUndoDescription()), "ENGINE  GLASS");
    EXPECT_EQ (plain (param::engine), 1.0f);
    EXPECT_TRUE (editor->glassButton.getToggleState());
    EXPECT_FALSE (editor->knifeButton.getToggleState());
    EXPECT_EQ (stone->getItemText (2), "SCREAM");
    EXPECT_EQ (stone->getText(), "12 dB");
    EXPECT_EQ (freno->getButtonText(), "ESPEJO");
    EXPECT_FALSE (sharp->isEnabled());
    EXPECT_EQ (editor->slider (param::spin)->getTooltip(), texts::spinTip[1]);

    // Undo brings KNIFE's words back on the next tick.
    proc.undoManager.undo();
    // Called by hand in place of waiting for the timer: the undo changes the parameter, and the
    // tick brings the widgets in line with it.
    editor->timerCallback();
    EXPECT_EQ (plain (param::engine), 0.0f);
    EXPECT_EQ (stone->getItemText (2), "WHISTLE");
    EXPECT_EQ (freno->getButtonText(), "FRENO");
    EXPECT_TRUE (sharp->isEnabled());
}

TEST_F (EditorFixture, OpeningOnGlassShowsTheGlassWords)
{
    // The old editor goes first, so the parameters change while no editor is listening. The new
    // one must then take its words from the current state as it is built, not from a change
    // notification.
    editor.reset();
    // setValueNotifyingHost takes a normalised value, so 1.0 selects the last choice.
    proc.params[param::stone]->setValueNotifyingHost (1.0f);
    proc.params[param::engine]->setValueNotifyingHost (1.0f);
    editor = std::make_unique<ZelvoMordavelEditor> (proc);
    auto* stone = dynamic_cast<juce::ComboBox*> (editor->control (param::stone));
    EXPECT_EQ (stone->getText(), "SCREAM");
    EXPECT_EQ (stone->getTooltip(), texts::stoneTip[1]);
    EXPECT_EQ (dynamic_cast<juce::Button*> (editor->control (param::freno))->getButtonText(), "ESPEJO");
    EXPECT_FALSE (editor->slider (param::sharp)->isEnabled());
}

TEST_F (EditorFixture, RightButtonLeavesLearnableControlsAlone)
{
    auto* edge = editor->slider (param::edge);
    edge->setPopupDisplayEnabled (false, false, nullptr); // the value bubble is a window of its own
    auto* freno = dynamic_cast<juce::Button*> (editor->control (param::freno));
    const float start = plain (param::edge);
    const juce::Point<float> centre (23.0f, 23.0f);

    // The same upward drag is repeated with the left button further down, where it must raise the
    // value. That shows the gesture does move this knob, so an unchanged value here is due to the
    // button.
    mouse::drag (*edge, centre, centre + juce::Point<float> (0.0f, -40.0f), mouse::right());
    EXPECT_EQ (plain (param::edge), start) << "right drag";

    mouse::click (*edge, centre, mouse::right());
    edge->mouseDoubleClick (mouse::event (*edge, centre, mouse::right(), centre, 2));
    EXPECT_EQ (plain (param::edge), start) << "right click and double-click";

    mouse::click (*freno, { 10.0f, 10.0f }, mouse::right());
    // Widget and parameter are checked separately, as either could change without the other.
    EXPECT_FALSE (freno->getToggleState());
    EXPECT_EQ (plain (param::freno), 0.0f);

    // The left button is the control's own.
    mouse::drag (*edge, centre, centre + juce::Point<float> (0.0f, -40.0f), mouse::left());
    EXPECT_GT (plain (param::edge), start);
    // The left drag has just moved the knob, so this double-click has a change to undo. The
    // comparison allows half a unit around the default.
    edge->mouseDoubleClick (mouse::event (*edge, centre, mouse::left(), centre, 2));
    EXPECT_NEAR (plain (param::edge), getParamSpec (param::edge).def, 0.5f);

    mouse::click (*freno, { 10.0f, 10.0f }, mouse::left());
    EXPECT_EQ (plain (param::freno), 1.0f);
}
