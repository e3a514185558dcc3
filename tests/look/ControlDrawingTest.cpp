/*
 * Checks how the plugin's controls are painted by calling the LookAndFeel drawing methods straight
 * into images and comparing single pixels, or counts of pixels, with colours worked out from the
 * palette. A case sets up a JUCE component with bounds, toggle state, enabled state and the named
 * properties "side", "bipolar", "heard" or "style", draws it through a fixture helper, and probes
 * points chosen to hit one part of the drawing. Expected colours are built by stacking translucent
 * palette colours in the order they are painted, so a change to alpha or layering shows up as a
 * mismatch. The suite runs once for each skin.
 */
#include "Descifre.h"
#include "Legible.h"
#include "LookTestSupport.h"

#include <cmath>
#include <optional>

using namespace looktest;
using zelvo::legible::reach;
using zelvo::mordavel::LookAndFeel;

namespace
{
    using juce::uint8;

    // Replaces the colour's own alpha rather than multiplying it: 0xcc gives 204/255 = 0.8
    // whatever c had before. The cast picks the 0 to 255 overload of withAlpha, not the one that
    // takes a float from 0 to 1.
    juce::Colour alpha (juce::Colour c, int a) { return c.withAlpha ((uint8) a); }

    /** A rotary slider as the editor makes knobs. */
    struct Knob
    {
        // The bounds must be set here, because the radii and the image size below are derived from
        // the slider's width.
        explicit Knob (int size)
        {
            slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            slider.setBounds (0, 0, size, size);
        }

        // Angles follow JUCE's rotary convention: 0 points up and they grow clockwise, hence sine
        // for x and minus cosine for y, which runs downwards. On a 49 unit knob the centre is
        // 24.5, so a quarter turn at radius 10 gives (34.5, 24.5).
        juce::Point<float> at (float angle, float radius) const
        {
            const float c = (float) slider.getWidth() / 2.0f;
            return { c + radius * std::sin (angle), c - radius * std::cos (angle) };
        }

        // Radius left after a margin of 2 units on both sides: 22 for size 48 and 22.5 for size
        // 49. The probe radii in the tests are offsets from this, so they move with the knob size.
        float outer() const { return ((float) slider.getWidth() - 4.0f) / 2.0f; }
        float start() const { return slider.getRotaryParameters().startAngleRadians; }
        float end() const { return slider.getRotaryParameters().endAngleRadians; }

        juce::Slider slider;
    };
} // namespace

// The palette depends on the skin, so tests read it in their bodies, after SetUp has chosen the
// skin, and not from static tables.
class Controls : public LookTest, public testing::WithParamInterface<Skin>
{
protected:
    void SetUp() override
    {
        LookTest::SetUp();
        useSkin (GetParam());
    }

    juce::Colour bg() const { return palette().background; }

    // The position is the 0 to 1 fraction handed straight to the drawing method; the slider's own
    // value is not set. The slider is passed along for its properties and enabled state.
    juce::Image drawKnob (Knob& knob, float position)
    {
        const int size = knob.slider.getWidth();
        return render (size, size, bg(), [&] (juce::Graphics& g) {
            look->drawRotarySlider (g, 0, 0, size, size, position, knob.start(), knob.end(), knob.slider);
        });
    }

    /** Lit ticks, counted as runs of the accent along the arc between the
        tick ends (unlit ticks stop short of it). */
    int litTicks (const juce::Image& image, const Knob& knob, juce::Colour accent)
    {
        // At this radius lit ticks must be separated by background, since two touching ticks would
        // be counted as one run. On a 49 unit knob it is 22.5 - 4.75 = 17.75.
        const float radius = knob.outer() - 4.75f;
        const auto lit = over (bg(), accent);
        int runs = 0;
        bool inRun = false;
        // The 4001 samples include both ends of the arc, so a tick sitting on the start or end
        // angle is seen. The steps are far smaller than a pixel, so a tick cannot fall between two
        // samples.
        for (int i = 0; i <= 4000; ++i)
        {
            const float a = knob.start() + (knob.end() - knob.start()) * (float) i / 4000.0f;
            const auto p = knob.at (a, radius);
            // The tolerance leaves room for antialiased edges without accepting the plain
            // background.
            const bool on = near (probe (image, p.x, p.y), lit, 6);
            // Counts the change from unlit to lit, so a tick met by many samples adds one, and a
            // tick still lit at the last sample has already been counted.
            runs += on && ! inRun ? 1 : 0;
            inRun = on;
        }
        return runs;
    }

    // Paints the background and then the text over it, with the hover state passed as an argument,
    // so no mouse is needed. The base colour argument is a default Colour, so the fills expected
    // by the tests come from the palette and the button's properties.
    juce::Image drawButton (juce::TextButton& button, bool highlighted = false)
    {
        return render (button.getWidth(), button.getHeight(), bg(), [&] (juce::Graphics& g) {
            look->drawButtonBackground (g, button, {}, highlighted, false);
            look->drawButtonText (g, button, highlighted, false);
        });
    }

    // pos is the thumb's place in pixels from the top, not a value: 30 on a 120 unit fader puts
    // the thumb at y = 30. The minimum and maximum positions are passed as 0.
    juce::Image drawFader (juce::Slider& fader, float pos)
    {
        return render (fader.getWidth(), fader.getHeight(), bg(), [&] (juce::Graphics& g) {
            look->drawLinearSlider (g, 0, 0, fader.getWidth(), fader.getHeight(), pos, 0.0f, 0.0f,
                                    fader.getSliderStyle(), fader);
        });
    }
};

INSTANTIATE_TEST_SUITE_P (BothSkins, Controls, testing::Values (Skin::zelvo, Skin::space), skinName);

//==============================================================================
TEST_P (Controls, KnobsOfFortyFiveUnitsGetTwentyEightTicks)
{
    // The accent expected for a knob with no "side" property: the text colour at 80 percent.
    const auto accent = alpha (palette().text, 0xcc);
    // The limit applies to the diameter inside the margins: 48 - 4 = 44 gives 20 ticks, while 49 -
    // 4 = 45 gives 28. Full position lights the whole ring, so the lit count equals the tick
    // count.
    for (const auto& [size, ticks] : { std::pair { 48, 20 }, std::pair { 49, 28 }, std::pair { 64, 28 }, std::pair { 36, 20 } })
    {
        Knob knob (size);
        EXPECT_EQ (litTicks (drawKnob (knob, 1.0f), knob, accent), ticks) << size;
        EXPECT_EQ (litTicks (drawKnob (knob, 0.0f), knob, accent), 0) << size;
    }
}

TEST_P (Controls, BipolarKnobsLightFromTheMiddle)
{
    // Lit ticks grow with the distance from 0.5, on either side. With 28 ticks, 0.75 is a quarter
    // of the travel from the middle and lights 28 / 4 = 7; either end lights 14. With 20 ticks the
    // quarter is 5.
    const struct
    {
        int size;
        float position;
        int lit;
    } cases[] = {
        { 49, 0.5f, 0 }, { 49, 0.75f, 7 }, { 49, 0.25f, 7 }, { 49, 1.0f, 14 }, { 49, 0.0f, 14 },
        { 48, 0.5f, 0 }, { 48, 0.75f, 5 }, { 48, 0.25f, 5 },
    };
    for (const auto& c : cases)
    {
        Knob knob (c.size);
        knob.slider.getProperties().set ("bipolar", true);
        EXPECT_EQ (litTicks (drawKnob (knob, c.position), knob, alpha (palette().text, 0xcc)), c.lit)
            << c.size << " " << c.position;
    }

    // Centred own value, heard in the middle too: still nothing lit.
    Knob knob (49);
    knob.slider.getProperties().set ("bipolar", true);
    knob.slider.getProperties().set ("heard", 0.5);
    // The position passed is 0.9, which would light ticks by itself; zero shows that the heard
    // value replaces it as the end of the lit part.
    EXPECT_EQ (litTicks (drawKnob (knob, 0.9f), knob, alpha (palette().text, 0xcc)), 0);
}

TEST_P (Controls, KnobSidesAndTheHeardNeedle)
{
    const auto& p = palette();
    // The needle is gold except on the "light" side, whose accent is already gold, so there it
    // takes the text colour to stay visible.
    const struct
    {
        const char* side;
        juce::Colour accent, needle;
    } sides[] = { { nullptr, alpha (p.text, 0xcc), p.gold },
                  { "text", alpha (p.text, 0xcc), p.gold },
                  { "roll", p.accent, p.gold },
                  { "light", p.gold, p.text } };

    for (const auto& s : sides)
    {
        Knob knob (49);
        if (s.side != nullptr)
            knob.slider.getProperties().set ("side", s.side);

        // With 28 ticks, 0.2 of the arc is 5.6 ticks and 6 are expected; the heard 0.8 below is
        // 22.4 and 22 are expected.
        EXPECT_EQ (litTicks (drawKnob (knob, 0.2f), knob, s.accent), 6) << (s.side ? s.side : "unset");

        // The lit part follows what is heard; the needle marks it.
        knob.slider.getProperties().set ("heard", 0.8);
        const auto image = drawKnob (knob, 0.2f);
        EXPECT_EQ (litTicks (image, knob, s.accent), 22);
        const float heardAngle = knob.start() + 0.8f * (knob.end() - knob.start());
        // Just beyond the outer radius, past the tick ends, so the sample can match the needle but
        // not a lit tick.
        const auto tip = knob.at (heardAngle, knob.outer() + 0.25f);
        EXPECT_TRUE (near (probe (image, tip.x, tip.y), s.needle)) << (s.side ? s.side : "unset");

        // The pointer shows the knob's own value.
        const float body = knob.outer() - 9.0f;
        // The pointer lies on the knob's body, 9 units inside the outer radius. For size 49 the
        // body radius is 13.5 and the sample sits 8.1 from the centre, at the angle of 0.2
        // although 0.8 is heard.
        const auto pointer = knob.at (knob.start() + 0.2f * (knob.end() - knob.start()), 0.6f * body);
        EXPECT_TRUE (near (probe (image, pointer.x, pointer.y), over (p.well, alpha (p.text, 0xf2))));
    }
}

TEST_P (Controls, HeardIsClampedOnKnobsAndFaders)
{
    // An empty optional leaves the "heard" property unset, which is a different case from any
    // number, including 0.
    const auto draw = [this] (std::optional<double> heard, bool isFader) {
        if (isFader)
        {
            juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
            fader.setBounds (0, 0, 30, 120);
            if (heard)
                fader.getProperties().set ("heard", *heard);
            return drawFader (fader, 40.0f);
        }
        Knob knob (49);
        if (heard)
            knob.slider.getProperties().set ("heard", *heard);
        return drawKnob (knob, 0.4f);
    };

    for (bool isFader : { false, true })
    {
        EXPECT_TRUE (sameImage (draw (1.7, isFader), draw (1.0, isFader))) << isFader;
        EXPECT_TRUE (sameImage (draw (-0.2, isFader), draw (0.0, isFader))) << isFader;
        // Without this check the two clamping checks would also pass if "heard" were ignored
        // altogether.
        EXPECT_FALSE (sameImage (draw (0.5, isFader), draw (1.0, isFader))) << isFader;
        // Not a number: drawn as if only the own value were heard.
        EXPECT_TRUE (sameImage (draw (std::nan (""), isFader), draw (std::nullopt, isFader))) << isFader;
    }
}

TEST_P (Controls, DisabledKnobsLightNothingAndDimThePointer)
{
    const auto& p = palette();
    juce::Component parent;
    Knob knob (49);
    // The knob is disabled through its parent, because a JUCE component counts as enabled only if
    // its parents are too. The parent is declared first so that the knob is destroyed before it.
    parent.addAndMakeVisible (knob.slider);
    parent.setEnabled (false);

    const auto image = drawKnob (knob, 1.0f);
    EXPECT_EQ (litTicks (image, knob, alpha (p.text, 0xcc)), 0);
    // At full position the pointer stands at the end angle. It keeps its place when disabled and
    // drops from alpha 0xf2 to 0x59, about 95 to 35 percent.
    const auto pointer = knob.at (knob.end(), 0.6f * (knob.outer() - 9.0f));
    EXPECT_TRUE (near (probe (image, pointer.x, pointer.y), over (p.well, alpha (p.text, 0x59))));
}

//==============================================================================
TEST_P (Controls, SwitchesShowWhatIsHeard)
{
    const auto& p = palette();
    const auto field = p.well;
    // The heard state, when set, decides whether the button is lit; otherwise the toggle does. A
    // ring is expected just where the two disagree, so {on, heard on} has none while {off, heard
    // on} has one. A null style leaves the property unset.
    struct Case
    {
        const char* style;
        bool toggle;
        std::optional<bool> heard;
        bool lit;
        std::optional<juce::Colour> ring;
    };
    const Case cases[] = {
        { "roll", false, std::nullopt, false, std::nullopt },
        { "roll", true, std::nullopt, true, std::nullopt },
        { "roll", false, true, true, p.gold },   // sounds on while switched off
        { "roll", true, false, false, p.gold },
        { "roll", true, true, true, std::nullopt },
        { "light", false, true, true, p.text },  // the ring is never gold on gold
        { "light", true, false, false, p.text },
        { "light", true, std::nullopt, true, std::nullopt },
        { "pill", false, true, true, p.gold },
        { "pill", true, std::nullopt, true, std::nullopt },
        { nullptr, false, std::nullopt, false, std::nullopt },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setBounds (0, 0, 80, 24);
        button.setClickingTogglesState (true);
        button.setToggleState (c.toggle, juce::dontSendNotification);
        if (c.style != nullptr)
            button.getProperties().set ("style", c.style);
        if (c.heard)
            button.getProperties().set ("heard", *c.heard);

        const juce::String what = juce::String (c.style ? c.style : "unset") + (c.toggle ? " on" : " off")
                                + (c.heard ? (*c.heard ? " heard on" : " heard off") : "");
        // A juce::String made from a null pointer is empty, so the unset style matches neither
        // name and falls through to the text accent.
        const bool roll = juce::String (c.style) == "roll", light = juce::String (c.style) == "light";
        const auto accent = light ? p.gold : roll ? p.accent : p.text;

        EXPECT_EQ (LookAndFeel::shownOn (button), c.lit) << what;

        const auto image = drawButton (button);
        // The lit fill is translucent over the background, not over the well colour used when
        // unlit. The button has no text, so the probes meet nothing but shapes.
        const auto fill = c.lit ? over (bg(), alpha (accent, 0xd9)) : field;
        EXPECT_TRUE (near (probe (image, 60.0f, 5.0f), fill)) << what;
        // Samples the left edge at half height, where the ring runs; without a ring the fill must
        // reach this far.
        EXPECT_TRUE (near (probe (image, 1.25f, 12.0f), c.ring ? *c.ring : fill)) << what;

        if (roll || light)
        {
            // The lamp inverts with the state: dark well colour on a lit button, accent at 45
            // percent on an unlit one.
            const auto lamp = c.lit ? p.well : over (field, alpha (accent, 0x73));
            EXPECT_TRUE (near (probe (image, 6.5f, 12.0f), lamp)) << what;
        }
    }
}

TEST_P (Controls, UnknownStylesAreDrawnAsPills)
{
    for (bool toggle : { false, true })
    {
        // The caption is part of the comparison, so the text colour has to match as well as the
        // shape.
        const auto draw = [&] (const char* style) {
            juce::TextButton button ("MATCH");
            button.setBounds (0, 0, 80, 24);
            button.setToggleState (toggle, juce::dontSendNotification);
            if (style != nullptr)
                button.getProperties().set ("style", style);
            return drawButton (button);
        };
        const auto unset = draw (nullptr);
        EXPECT_TRUE (sameImage (unset, draw ("pill"))) << toggle;
        EXPECT_TRUE (sameImage (unset, draw ("knurled"))) << toggle;
        // Shows that the style property does change the drawing, which gives the equal images
        // above their meaning.
        EXPECT_FALSE (sameImage (unset, draw ("roll"))) << toggle;
    }
}

TEST_P (Controls, IconAndPresetButtons)
{
    const auto& p = palette();
    juce::TextButton icon;
    icon.setBounds (0, 0, 30, 24);
    icon.getProperties().set ("style", "icon");
    // An icon button has no fill of its own until highlighted, when it gains a wash of the text
    // colour at 8 percent (20/255).
    EXPECT_TRUE (near (probe (drawButton (icon), 15.0f, 3.0f), bg()));
    EXPECT_TRUE (near (probe (drawButton (icon, true), 15.0f, 3.0f), over (bg(), alpha (p.text, 0x14))));

    juce::TextButton preset;
    preset.setBounds (0, 0, 120, 24);
    preset.getProperties().set ("style", "preset");
    // Switched on deliberately: a preset button must keep the bare background even when its toggle
    // is set.
    preset.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (near (probe (drawButton (preset), 60.0f, 2.0f), bg()));
}

TEST_P (Controls, TextColours)
{
    const auto& p = palette();
    const auto dimText = reach (p.dim, p.panel, 5.0f);
    // The dim colour is made opaque, moved 35 percent of the way to the panel and then passed to
    // reach. A channel of 200 against a panel channel of 40 becomes 144 before that last step.
    const auto disabledText = reach (p.dim.withAlpha ((uint8) 0xff).interpolatedWith (p.panel, 0.35f), p.panel, 3.0f);
    struct Case
    {
        const char* style;
        bool toggle, highlighted, enabled;
        juce::Colour colour;
    };
    // The rows fix the precedence: disabled overrides both toggle and highlight, and on a pill or
    // roll the toggle overrides highlight. Icon and preset text brightens to the full text colour
    // when highlighted.
    const Case cases[] = {
        { "pill", false, false, true, dimText },
        { "pill", false, true, true, p.text },
        { "pill", true, false, true, p.well },
        { "roll", true, true, true, p.well },
        { "icon", false, false, true, dimText },
        { "icon", false, true, true, p.text },
        { "preset", false, false, true, alpha (p.text, 0xe6) },
        { "preset", false, true, true, p.text },
        { "pill", false, false, false, disabledText },
        { "pill", true, false, false, disabledText },
        { "roll", true, false, false, disabledText },
        { "light", false, true, false, disabledText },
        { "icon", false, true, false, disabledText },
        { "preset", false, false, false, disabledText },
    };

    for (const auto& c : cases)
    {
        juce::Component parent;
        juce::TextButton button ("HHHHHH");
        parent.addAndMakeVisible (button);
        button.setBounds (0, 0, 120, 30);
        button.getProperties().set ("style", c.style);
        button.setToggleState (c.toggle, juce::dontSendNotification);
        parent.setEnabled (c.enabled);

        // Draws just the text on the panel colour, the same colour given to reach above, so no
        // button fill mixes into the counted pixels.
        const auto image = render (120, 30, p.panel, [&] (juce::Graphics& g) {
            look->drawButtonText (g, button, c.highlighted, false);
        });
        // The stems of the H's are fully covered: many pixels of exactly the text colour.
        EXPECT_GT (countNear (image, { 0.0f, 0.0f, 120.0f, 30.0f }, over (p.panel, c.colour)), 40)
            << c.style << " toggle " << c.toggle << " highlighted " << c.highlighted << " enabled " << c.enabled;
    }
}

//==============================================================================
TEST_P (Controls, ComboBoxes)
{
    const auto& p = palette();
    juce::Component parent;
    juce::ComboBox box;
    parent.addAndMakeVisible (box);
    box.setBounds (0, 0, 120, 24);

    // Captures by reference, so a repeated call picks up property and enabled changes made in
    // between.
    const auto draw = [&] {
        return render (120, 24, bg(), [&] (juce::Graphics& g) { look->drawComboBox (g, 120, 24, false, 0, 0, 0, 0, box); });
    };
    const auto arrow = juce::Point<float> (110.5f, 11.5f);

    auto image = draw();
    EXPECT_TRUE (near (probe (image, 60.0f, 12.0f), p.well));
    EXPECT_TRUE (near (probe (image, 1.25f, 12.0f), p.well));
    EXPECT_TRUE (near (probe (image, arrow.x, arrow.y), over (p.well, alpha (p.text, 0x99))));

    box.getProperties().set ("heard", true);
    image = draw();
    EXPECT_TRUE (near (probe (image, 1.25f, 12.0f), p.gold));
    EXPECT_TRUE (near (probe (image, 118.75f, 12.0f), p.gold));

    // A combo box has no toggle to compare with, so "heard" is itself the flag for the ring: false
    // must look the same as unset.
    box.getProperties().set ("heard", false);
    EXPECT_TRUE (near (probe (draw(), 1.25f, 12.0f), p.well));

    parent.setEnabled (false);
    EXPECT_TRUE (near (probe (draw(), arrow.x, arrow.y), over (p.well, alpha (p.dim, 0x66))));

    juce::Label label;
    // Runs while the parent is still disabled, so the label is expected to keep the full text
    // colour even then. The label ends at 4 + 104 = 108, left of the arrow sampled at 110.5.
    look->positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (4, 0, 104, 24));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 14.0f);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), p.text);
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centredLeft);
}

TEST_P (Controls, FieldsAndMenus)
{
    const auto& p = palette();
    // The two fields sit side by side in one image, normal on the left and hot on the right. The
    // half unit offsets put their left edges on pixel centres, at x = 0.5 and 50.5.
    const auto image = render (100, 40, bg(), [&] (juce::Graphics& g) {
        LookAndFeel::drawField (g, { 0.5f, 0.5f, 49.0f, 39.0f }, false);
        LookAndFeel::drawField (g, { 50.5f, 0.5f, 49.0f, 39.0f }, true);
    });
    EXPECT_TRUE (near (probe (image, 25.0f, 20.0f), p.well));
    EXPECT_TRUE (near (probe (image, 75.0f, 20.0f), p.wellHot.brighter (0.06f)));
    EXPECT_TRUE (near (probe (image, 0.5f, 20.0f), p.outline));
    // The hot outline is translucent, so its edge pixel may have the field's fill or the
    // background beneath it; either mix is accepted, with a tolerance of 4.
    EXPECT_TRUE (near (probe (image, 50.5f, 20.0f), over (p.wellHot.brighter (0.06f), alpha (p.text, 0x73)), 4)
                 || near (probe (image, 50.5f, 20.0f), over (bg(), alpha (p.text, 0x73)), 4));

    const auto menu = render (100, 50, bg(), [&] (juce::Graphics& g) { look->drawPopupMenuBackground (g, 100, 50); });
    EXPECT_TRUE (near (probe (menu, 50.0f, 25.0f), p.well));
    EXPECT_TRUE (near (probe (menu, 0.1f, 25.0f), over (p.well, alpha (p.text, 0x4c))));
}

//==============================================================================
TEST_P (Controls, FadersFillToWhatIsHeard)
{
    const auto& p = palette();
    juce::Component parent;
    juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    parent.addAndMakeVisible (fader);
    fader.setBounds (0, 0, 30, 120);
    const float cx = 15.0f;
    // Expected colours are stacked as painted: the track over the background, then the accent at
    // 75 percent over the track.
    const auto track = over (bg(), p.well);
    const auto fill = over (track, alpha (p.accent, 0xbf));

    // Own level only: filled from the thumb down.
    auto image = drawFader (fader, 30.0f);
    EXPECT_TRUE (near (probe (image, cx, 80.0f), fill));
    EXPECT_TRUE (near (probe (image, cx, 15.0f), track));
    EXPECT_TRUE (near (probe (image, 7.0f, 30.0f), over (bg(), alpha (p.text, 0xd9)))); // thumb
    EXPECT_TRUE (near (probe (image, 10.0f, 90.0f), bg()));                              // no heard tick

    // Heard a quarter: filled from 90 down, a gold tick there, the thumb where it was.
    fader.getProperties().set ("heard", 0.25);
    image = drawFader (fader, 30.0f);
    EXPECT_TRUE (near (probe (image, cx, 105.0f), fill));
    EXPECT_TRUE (near (probe (image, cx, 60.0f), track));
    EXPECT_TRUE (near (probe (image, 10.0f, 90.0f), p.gold));
    EXPECT_TRUE (near (probe (image, 7.0f, 30.0f), over (bg(), alpha (p.text, 0xd9))));

    parent.setEnabled (false);
    // The heard value is still set, so the fill still begins at 90; just its colour changes, from
    // the accent to the dim colour at 40 percent.
    image = drawFader (fader, 30.0f);
    EXPECT_TRUE (near (probe (image, cx, 105.0f), over (track, alpha (p.dim, 0x66))));
}

TEST_P (Controls, BarsFillFromZero)
{
    const auto& p = palette();
    const auto rule = over (bg(), p.rule);
    const auto lit = over (rule, alpha (p.text, 0xcc));

    // The fill runs between the place of value zero and the bar's position at x = 80. With a range
    // of -1 to 1 zero is at x = 50, so 65 is lit and 35 is not; with 0 to 1 zero is at the left
    // end and both are lit.
    for (const auto& [minimum, filledLeft] : { std::pair { -1.0, false }, std::pair { 0.0, true } })
    {
        juce::Slider bar (juce::Slider::LinearBar, juce::Slider::NoTextBox);
        bar.setRange (minimum, 1.0);
        bar.setBounds (0, 0, 100, 20);
        const auto image = render (100, 20, bg(), [&] (juce::Graphics& g) {
            look->drawLinearSlider (g, 0, 0, 100, 20, 80.0f, 0.0f, 0.0f, bar.getSliderStyle(), bar);
        });
        EXPECT_TRUE (near (probe (image, 65.0f, 10.0f), lit)) << minimum;
        EXPECT_TRUE (near (probe (image, 35.0f, 10.0f), filledLeft ? lit : rule)) << minimum;
        EXPECT_TRUE (near (probe (image, 90.0f, 10.0f), rule)) << minimum;
        // The marker is taller than the bar: at y = 6 it is found at x = 80, while x = 65 shows
        // background.
        EXPECT_TRUE (near (probe (image, 80.0f, 6.0f), over (bg(), alpha (p.text, 0xcc)))) << minimum; // marker
        EXPECT_TRUE (near (probe (image, 65.0f, 6.0f), bg())) << minimum;
    }
}

//==============================================================================
TEST_P (Controls, TooltipsStayInsideTheirParent)
{
    const juce::Rectangle<int> parent (0, 0, 1000, 800);
    const juce::String tip ("Where the blade bites  ·  drag up and down, double-click for the default");
    // Measured with the production layout, so the expected bounds follow the font's real size
    // instead of fixed numbers.
    const auto layout = LookAndFeel::tooltipLayout (tip, 300.0f);
    const int lw = (int) std::ceil (layout.getWidth()), lh = (int) std::ceil (layout.getHeight());
    ASSERT_GT (lw, 0);
    ASSERT_LE (lw, 300);

    const auto topLeft = look->getTooltipBounds (tip, { 100, 100 }, parent);
    // The box opens 16 right of and 20 below the mouse, and is 22 wider and 16 taller than the
    // text.
    EXPECT_EQ (topLeft, juce::Rectangle<int> (116, 120, lw + 22, lh + 16));

    // Far right and low: opens left of and above the mouse.
    const auto farRight = look->getTooltipBounds (tip, { 998, 700 }, parent);
    // Mirrored placement: the right edge is 998 - 34 + 22 = 986, 12 left of the mouse, and the
    // bottom is 700 - 24 + 16 = 692, 8 above it.
    EXPECT_EQ (farRight, juce::Rectangle<int> (998 - lw - 34, 700 - lh - 24, lw + 22, lh + 16));
    EXPECT_LT (farRight.getRight(), 998);
    EXPECT_TRUE (parent.contains (farRight));

    // Exactly at the centre counts as the left half.
    EXPECT_EQ (look->getTooltipBounds (tip, { 500, 400 }, parent).getX(), 516);

    // Parents too small for it, and mice outside them: moved and shrunk to fit.
    for (const auto& [area, mouse] : { std::pair { juce::Rectangle<int> (0, 0, 120, 30), juce::Point<int> (119, 29) },
                                       std::pair { juce::Rectangle<int> (200, 100, 300, 200), juce::Point<int> (900, 50) },
                                       std::pair { juce::Rectangle<int> (200, 100, 300, 200), juce::Point<int> (-40, 900) } })
        EXPECT_TRUE (area.contains (look->getTooltipBounds (tip, mouse, area))) << area.toString();
}

TEST_P (Controls, TooltipDrawing)
{
    const auto& p = palette();
    const auto image = render (220, 60, bg(), [&] (juce::Graphics& g) { look->drawTooltip (g, "TIDE", 220, 60); });
    EXPECT_TRUE (near (probe (image, 1.5f, 30.0f), over (p.well, alpha (p.text, 0x66))));
    EXPECT_TRUE (near (probe (image, 200.0f, 45.0f), p.well));
    // The text is looked for from (11, 8), which is half of the 22 and 16 units that the layout
    // adds around it.
    EXPECT_GT (countNear (image, { 11.0f, 8.0f, 60.0f, 20.0f }, p.text), 20);
}

//==============================================================================
TEST_P (Controls, PanelTitles)
{
    const auto& p = palette();
    const auto panelFill = over (bg(), alpha (p.panel, 0xdb));
    // A leading number becomes a badge and the rest becomes the name. After a badge the name
    // starts at x = 38, otherwise at 12; a title that is just a number has no name.
    const struct
    {
        const char* title;
        bool badge;
        float nameX; // where the name starts; < 0 for no name
    } cases[] = {
        { "07", true, -1.0f },
        { "01  THE GLASS", true, 38.0f },
        { "THE MIXER", false, 12.0f },
        { "", false, -1.0f },
    };

    for (bool active : { true, false })
    {
        for (const auto& c : cases)
        {
            const auto image = render (400, 100, bg(), [&] (juce::Graphics& g) {
                LookAndFeel::drawPanel (g, { 0.0f, 0.0f, 400.0f, 100.0f }, c.title, active);
            });
            const auto badge = active ? alpha (p.text, 0xd1) : alpha (p.dim, 0x99);
            // Close to the badge's top left corner, clear of the digits, so the sample shows the
            // badge's fill.
            EXPECT_TRUE (near (probe (image, 13.0f, 11.0f), c.badge ? over (panelFill, badge) : panelFill))
                << c.title << " " << active;
            EXPECT_TRUE (near (probe (image, 200.0f, 60.0f), panelFill));

            // Text only where a name is drawn: left of the badge's end, right of it.
            const int before = countOff (image, { 12.0f, 8.0f, 22.0f, 16.0f }, panelFill);
            // A name without a badge is long enough to run past x = 38, so this area must hold
            // text for "THE MIXER" too.
            const int after = countOff (image, { 38.0f, 8.0f, 300.0f, 16.0f }, panelFill);
            if (c.badge)
                EXPECT_GT (before, 100) << c.title;
            else if (c.nameX == 12.0f)
                EXPECT_GT (before, 20) << c.title;
            else
                EXPECT_EQ (before, 0) << c.title;
            if (c.nameX < 0.0f)
                EXPECT_EQ (after, 0) << c.title;
            else
                EXPECT_GT (after, 20) << c.title;
        }

        // Drawn with an empty title so that nothing but the panel and its edge is there. As the
        // edge is translucent, a mix with either the background or the panel fill is accepted.
        const auto outline = render (400, 100, bg(), [&] (juce::Graphics& g) {
            LookAndFeel::drawPanel (g, { 0.0f, 0.0f, 400.0f, 100.0f }, {}, active);
        });
        const auto edge = active ? p.outline : alpha (p.outline, 0x80);
        EXPECT_TRUE (near (probe (outline, 0.6f, 50.0f), over (bg(), edge), 4)
                     || near (probe (outline, 0.6f, 50.0f), over (panelFill, edge), 4))
            << active;
    }
}

TEST_P (Controls, DecipheringKatakanaOnAButtonUseTheKanaFace)
{
    const auto draw = [this] (const juce::String& text) {
        juce::TextButton button (text);
        button.setBounds (0, 0, 120, 30);
        button.getProperties().set ("style", "preset");
        return render (120, 30, palette().panel, [&] (juce::Graphics& g) { look->drawButtonText (g, button, false, false); });
    };

    // Without the kana face the body face would draw its .notdef box for both.
    const juce::String kana (juce::CharPointer_UTF8 ("G\xe3\x82\xa2" "7"));      // G ア 7
    // The literal is split before the 7 because a hex escape takes in as many hex digits as
    // follow, and 7 would become part of the last byte.
    const juce::String notInAnyFace (juce::CharPointer_UTF8 ("G\xee\x80\x80" "7")); // G U+E000 7
    // Stops the test here if the kana face did not load, so the cause is plain instead of showing
    // up as a failed image comparison.
    ASSERT_NE (zelvo::descifre::kanaTypeface(), nullptr);
    EXPECT_FALSE (sameImage (draw (kana), draw (notInAnyFace)));
    // Different images alone could mean that the kana text drew nothing, so a minimum of inked
    // pixels is required too.
    EXPECT_GT (countOff (draw (kana), { 0.0f, 0.0f, 120.0f, 30.0f }, palette().panel), 100);
}
