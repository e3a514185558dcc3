// One sheet of every control per skin, compared with a stored picture made by
// this code. UPDATE_GOLDENS=1 writes the pictures anew instead of comparing.
#include "Golden.h"
#include "LookTestSupport.h"

#include <cstdlib>
#include <memory>
#include <vector>

using namespace looktest;
using zelvo::mordavel::LookAndFeel;

namespace
{
    // The snapshot is drawn at twice the sheet's size, so 560 by 380 becomes 1120 by 760 pixels. A
    // change here alters the size of both pictures, so they must be written anew.
    constexpr float goldenScale = 2.0f;

    /** Every kind of control the look draws, in every state that looks different. */
    class ControlSheet : public juce::Component
    {
    public:
        // Builds all controls once at fixed places and sends no notifications, so the sheet
        // depends on nothing but the look and the skin. The look is only borrowed and must outlive
        // the sheet.
        explicit ControlSheet (LookAndFeel& lookToUse) : look (lookToUse)
        {
            // Set on the sheet alone: the children have no look of their own and find this one
            // through their parent.
            setLookAndFeel (&look);
            setSize (560, 380);

            struct ButtonSpec
            {
                const char* text;
                const char* style;
                bool toggle;
                // Unset and false are separate cases: "ROLL ON" carries no "heard" property, while
                // "HEARD OFF" is the same toggled style with the property present and false.
                int heard; // -1 unset, 0 false, 1 true
                bool enabled;
            };
            const ButtonSpec buttons[] = {
                { "PILL", nullptr, false, -1, true }, { "PILL ON", "pill", true, -1, true },
                { "HEARD", "pill", false, 1, true },  { "ROLL", "roll", false, -1, true },
                { "ROLL ON", "roll", true, -1, true }, { "HEARD OFF", "roll", true, 0, true },
                { "LIGHT", "light", false, -1, true }, { "LIGHT ON", "light", true, -1, true },
                { "HEARD", "light", false, 1, true },  { "+", "icon", false, -1, true },
                { "Glass Cathedral", "preset", false, -1, true }, { "OFF", "pill", false, -1, false },
            };
            for (int i = 0; i < (int) std::size (buttons); ++i)
            {
                const auto& b = buttons[i];
                // The sheet holds buttons by pointer, so this reference and the child pointer kept
                // by JUCE stay valid when the vector grows.
                auto& button = *textButtons.emplace_back (std::make_unique<juce::TextButton> (b.text));
                // A null style leaves the property out altogether, which puts the look's fallback
                // style on the sheet too.
                if (b.style != nullptr)
                    button.getProperties().set ("style", b.style);
                button.setToggleState (b.toggle, juce::dontSendNotification);
                if (b.heard >= 0)
                    button.getProperties().set ("heard", b.heard == 1);
                button.setEnabled (b.enabled);
                // Six to a row: button 7 is column 1 of row 1, at x = 24 + 86 = 110 and y = 40 +
                // 32 = 72.
                button.setBounds (24 + (i % 6) * 86, 40 + (i / 6) * 32, 78, 22);
                addAndMakeVisible (button);
            }

            struct KnobSpec
            {
                const char* side;
                bool bipolar;
                double value, heard; // heard < -1: unset
                int size;
                bool enabled;
            };
            const KnobSpec knobs[] = {
                { nullptr, false, 0.3, -9.0, 48, true }, { "roll", false, 0.6, -9.0, 48, true },
                { "light", false, 0.8, -9.0, 48, true }, { nullptr, true, 0.5, -9.0, 56, true },
                { "roll", true, 0.3, 0.8, 56, true },     { nullptr, false, 0.3, 0.7, 56, true },
                { "light", false, 0.2, 0.9, 56, true },   { nullptr, false, 0.6, -9.0, 48, false },
            };
            for (int i = 0; i < (int) std::size (knobs); ++i)
            {
                const auto& k = knobs[i];
                auto& knob = *sliders.emplace_back (std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag,
                                                                                    juce::Slider::NoTextBox));
                // No interval is given, so values such as 0.3 are kept as they are and not snapped
                // to a step.
                knob.setRange (0.0, 1.0);
                knob.setValue (k.value, juce::dontSendNotification);
                if (k.side != nullptr)
                    knob.getProperties().set ("side", k.side);
                if (k.bipolar)
                    knob.getProperties().set ("bipolar", true);
                // The -9.0 in the table fails this test and leaves "heard" unset, so 0.0 stays
                // usable as a real heard value.
                if (k.heard > -1.0)
                    knob.getProperties().set ("heard", k.heard);
                knob.setEnabled (k.enabled);
                // The step of 64 leaves 8 pixels between knobs of the largest size, 56. The last
                // one starts at 24 + 7 * 64 = 472 and ends at 520, inside the panel.
                knob.setBounds (24 + i * 64, 116, k.size, k.size);
                addAndMakeVisible (knob);
            }

            auto& fader = *sliders.emplace_back (std::make_unique<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox));
            fader.setRange (0.0, 1.0);
            fader.setValue (0.4, juce::dontSendNotification);
            // Kept apart from the value of 0.4, so that the set and the heard position cannot
            // coincide in the picture.
            fader.getProperties().set ("heard", 0.65);
            fader.setBounds (30, 226, 30, 134);
            addAndMakeVisible (fader);

            auto& plainFader = *sliders.emplace_back (std::make_unique<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox));
            plainFader.setRange (0.0, 1.0);
            plainFader.setValue (0.75, juce::dontSendNotification);
            plainFader.setBounds (70, 226, 30, 134);
            addAndMakeVisible (plainFader);

            auto& bar = *sliders.emplace_back (std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox));
            // The range crosses zero and no "bipolar" property is set, unlike on the knobs. The
            // next bar runs from 0 to 1, so the range is what sets the two apart.
            bar.setRange (-1.0, 1.0);
            bar.setValue (0.5, juce::dontSendNotification);
            bar.setBounds (120, 210, 180, 20);
            addAndMakeVisible (bar);

            auto& unipolarBar = *sliders.emplace_back (std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox));
            unipolarBar.setRange (0.0, 1.0);
            unipolarBar.setValue (0.3, juce::dontSendNotification);
            unipolarBar.setBounds (120, 240, 180, 20);
            addAndMakeVisible (unipolarBar);

            // A preset name half way through deciphering: marks, digits, katakana.
            auto& deciphering = *textButtons.emplace_back (std::make_unique<juce::TextButton> (
                juce::String (juce::CharPointer_UTF8 ("Gl\xe3\x82\xa2s\xc2\xb0 C4\xe3\x83\x88h\xc3\x98" "dral"))));
            // The literal above is split before "dral" because d is a hex digit and would
            // otherwise be read as part of the \x98 escape.
            deciphering.getProperties().set ("style", "preset");
            deciphering.setBounds (340, 228, 190, 24);
            addAndMakeVisible (deciphering);

            for (int i = 0; i < 2; ++i)
            {
                auto& box = *combos.emplace_back (std::make_unique<juce::ComboBox>());
                box.addItem ("KNIFE", 1);
                box.addItem ("GLASS", 2);
                // The first box shows GLASS without "heard", the second KNIFE with it. Ids start
                // at 1 because a ComboBox uses 0 for no selection.
                box.setSelectedId (2 - i, juce::dontSendNotification);
                if (i == 1)
                    box.getProperties().set ("heard", true);
                box.setBounds (120, 280 + i * 32, 150, 24);
                addAndMakeVisible (box);
            }
        }

        // Lets go of the look while the children still exist. JUCE asserts when a LookAndFeel is
        // destroyed while a component still uses it.
        ~ControlSheet() override { setLookAndFeel (nullptr); }

        void paint (juce::Graphics& g) override
        {
            // The palette is looked up at paint time, so the skin must be chosen before the
            // snapshot is taken.
            g.fillAll (zelvo::mordavel::getPalette (zelvo::mordavel::currentSkin()).background);
            // The three panels cover a number with a title, a title alone and a number alone, with
            // the last argument both true and false.
            LookAndFeel::drawPanel (g, { 10.0f, 10.0f, 540.0f, 180.0f }, "01  THE GLASS", true);
            LookAndFeel::drawPanel (g, { 10.0f, 194.0f, 300.0f, 176.0f }, "THE MIXER", false);
            LookAndFeel::drawPanel (g, { 314.0f, 194.0f, 236.0f, 70.0f }, "07", true);
        }

        // Runs after the children have painted, so the tooltip lies on top of them. It is drawn by
        // hand because a real tooltip has a window of its own, outside this snapshot.
        void paintOverChildren (juce::Graphics& g) override
        {
            const juce::String tip (juce::CharPointer_UTF8 ("Where the blade bites  \xc2\xb7  drag, or double-click for the default"));
            // The anchor is 20 pixels from the right edge, so the picture also records how the
            // look places a long tip that has no room on that side.
            const auto bounds = look.getTooltipBounds (tip, { 540, 300 }, getLocalBounds());
            juce::Graphics::ScopedSaveState saved (g);
            // drawTooltip gets only a width and a height and draws from the origin, so the origin
            // is moved to the tip's corner. The saved state puts it back afterwards.
            g.setOrigin (bounds.getPosition());
            look.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
        }

    private:
        LookAndFeel& look;
        // These vectors own the controls; addAndMakeVisible only links them to the sheet.
        std::vector<std::unique_ptr<juce::TextButton>> textButtons;
        std::vector<std::unique_ptr<juce::Slider>> sliders;
        std::vector<std::unique_ptr<juce::ComboBox>> combos;
    };

    juce::File goldenFile (const juce::String& name)
    {
        // The macro must expand to an absolute path, as juce::File does not accept relative ones.
        return juce::File (ZELVO_LOOK_GOLDENS).getChildFile (name + ".png");
    }
} // namespace

class Golden : public LookTest, public testing::WithParamInterface<Skin>
{
};

TEST_P (Golden, ControlSheet)
{
    useSkin (GetParam());
    ControlSheet sheet (*look);
    // A snapshot's pixel format depends on whether the component is opaque. Converting to ARGB
    // gives the comparison one fixed format.
    const auto image = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, goldenScale)
                           .convertedToFormat (juce::Image::ARGB);
    // Every skin except space gets the name "zelvo", so a further skin in the list below needs a
    // name of its own or it would share that picture.
    golden::expectMatches (image, goldenFile ("controls-" + juce::String (GetParam() == Skin::space ? "noche" : "zelvo")));
}

INSTANTIATE_TEST_SUITE_P (BothSkins, Golden, testing::Values (Skin::zelvo, Skin::space), skinName);
