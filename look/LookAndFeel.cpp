/*
 * Draws the editor's controls, menus, tooltips and panels in the current palette and chooses their
 * fonts. The drawing methods look the palette up on each paint, but applyColours copies colours
 * into JUCE's colour ids, so it has to run again after a skin change. Controls tell the painters
 * about themselves through component properties such as "style", "side" and "heard", the last
 * being a state that can differ from the control's own. For popup menus, one callback notes which
 * component opens the menu and a later one uses that note to bring the keyboard focus back to the
 * editor.
 */
#include "LookAndFeel.h"

#include "Descifre.h"
#include "Legible.h"
#include "Typefaces.h"

#include <BinaryData.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <optional>

namespace zelvo::mordavel
{
namespace
{
    using juce::uint8;

    // These floors apply after the caller's size, so a request below them has no effect: font
    // (12.0f) and font (12.5f) both come out at 14.
    constexpr float bodyFloor = 14.0f;
    constexpr float headingFaceFloor = 8.658009f;
    constexpr float dataFloor = 10.0f;

    const Palette& palette() noexcept { return getPalette (currentSkin()); }

    juce::String propertyText (const juce::Component& c, const char* name)
    {
        // A property that was never set gives an empty string, which matches no style or side
        // name, so the painters fall through to their plain look.
        return c.getProperties()[name].toString();
    }

    /** The "heard" level of a slider, clamped to 0..1; none when the property is
        absent or not a finite number (a NaN would reach the geometry). */
    std::optional<float> heardLevel (const juce::Component& c)
    {
        const auto* v = c.getProperties().getVarPointer ("heard");
        if (v == nullptr)
            return std::nullopt;

        const auto level = static_cast<double> (*v);
        // Only NaN is turned away here; an infinity passes and is clamped to 0 or 1 below.
        if (std::isnan (level))
            return std::nullopt;

        return static_cast<float> (juce::jlimit (0.0, 1.0, level));
    }

    /** The point at an angle (0 up, clockwise) and radius around a centre. */
    juce::Point<float> polar (juce::Point<float> centre, float angle, float radius) noexcept
    {
        return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
    }

    void radialLine (juce::Graphics& g, juce::Point<float> centre, float angle, float from, float to, float thickness)
    {
        g.drawLine (juce::Line<float> (polar (centre, angle, from), polar (centre, angle, to)), thickness);
    }

    bool isVertical (juce::Slider::SliderStyle s) noexcept
    {
        return s == juce::Slider::LinearVertical || s == juce::Slider::LinearBarVertical
            || s == juce::Slider::TwoValueVertical || s == juce::Slider::ThreeValueVertical;
    }

    /** The button and combo-box field: (0.5, 0.5) inset by half a unit. */
    juce::Rectangle<float> fieldOf (int width, int height) noexcept
    {
        // With the half-unit inset a one-unit outline covers whole pixels: a width of 80 gives
        // edges at 0.5 and 79.5, and the strokes fill 0..1 and 79..80.
        return { 0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0) };
    }

    /** The heard-state outline, one unit inside the field. */
    juce::Rectangle<float> ringOf (juce::Rectangle<float> field) noexcept
    {
        // Uses only the field's size and takes its corner to be (0.5, 0.5), as fieldOf makes it.
        // For a width of 80 the field spans 0.5..79.5 and the ring 1..79.
        return { 1.0f, 1.0f, juce::jmax (field.getWidth() - 1.0f, 0.0f), juce::jmax (field.getHeight() - 1.0f, 0.0f) };
    }

    bool isKana (juce::juce_wchar c) noexcept { return c >= 0x30a0 && c <= 0x30ff; }

    /** How far a glyph reaches above the baseline, as a share of its font's height. */
    float glyphTop (const juce::Font& f, juce::juce_wchar c)
    {
        juce::Path outline;
        if (auto face = f.getTypefacePtr(); face != nullptr)
            face->getOutlineForGlyph (static_cast<int> (c), outline);
        // Y grows downwards from the baseline, so the top of a glyph is negative and the sign is
        // turned. A missing face or an empty outline gives 0, which drawWithKana takes as nothing
        // to measure.
        return -outline.getBounds().getY();
    }

    /** A deciphering text shows katakana. FreeType gives the body face's
        .notdef box for them instead of falling back to another face, so they
        are drawn in the kana face, as tall as the text's capitals and on its
        baseline, the whole centred in the area and narrowed to no less than
        0.75 when too wide. False (nothing drawn) when the text has no
        katakana or the kana face is missing. */
    bool drawWithKana (juce::Graphics& g, const juce::String& text, const juce::Font& f, juce::Rectangle<int> area)
    {
        bool any = false;
        for (auto p = text.getCharPointer(); ! p.isEmpty() && ! any;)
            any = isKana (p.getAndAdvance());
        if (! any)
            return false;

        const auto kanaFace = descifre::kanaTypeface();
        if (kanaFace == nullptr)
            return false;

        // The kana face starts at the text's own height so that both tops are measured at the same
        // size and can be compared.
        auto kanaFont = juce::Font (kanaFace).withHeight (f.getHeight());
        const float capital = glyphTop (f, 'H'), kana = glyphTop (kanaFont, 0x30a2);
        // If a capital reaches 0.7 of the height and the kana 0.8, text of height 14 gets kana of
        // height 14 * 0.7 / 0.8 = 12.25. Without both measurements the height stays as it was.
        if (capital > 0.0f && kana > 0.0f)
            kanaFont = kanaFont.withHeight (f.getHeight() * capital / kana);

        const float baseline = 0.0f;
        // The line is laid out from x = 0 on a baseline at 0. Its full width is known only after
        // the loop, so centring is left to the transform in draw.
        float x = 0.0f;
        juce::GlyphArrangement glyphs;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = juce::String::charToString (p.getAndAdvance());
            // Each character is added on its own, because neighbours may need different faces; x
            // sums the widths so far, each measured in the face that draws it.
            const auto& cellFont = isKana (c[0]) ? kanaFont : f;
            glyphs.addLineOfText (cellFont, c, x, baseline);
            x += cellFont.getStringWidthFloat (c);
        }

        const auto centre = area.toFloat().getCentre();
        const float squeeze = x > (float) area.getWidth() ? juce::jmax (0.75f, (float) area.getWidth() / x) : 1.0f;
        // Half of ascent minus descent puts the font's full height in the middle: with 11 and 3
        // the baseline lies 4 below the centre, leaving 7 above and 7 below. The squeeze comes
        // after the move and works about the same centre, so the text stays centred.
        glyphs.draw (g, juce::AffineTransform::translation (centre.x - x / 2.0f, centre.y + (f.getAscent() - f.getDescent()) / 2.0f)
                            .scaled (squeeze, 1.0f, centre.x, centre.y));
        return true;
    }

    juce::Font bodyFont (float height)
    {
        // Asks for the default sans-serif by name, the slot the constructor fills with bodyFace.
        // The extra kerning is a share of the font's height, so spacing grows with the text.
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), juce::jmax (height, bodyFloor), juce::Font::plain)
            .withExtraKerningFactor (0.06f);
    }
} // namespace

LookAndFeel::LookAndFeel()
    : LookAndFeel (BinaryData::SairaCondensedSemiBold_ttf, static_cast<std::size_t> (BinaryData::SairaCondensedSemiBold_ttfSize))
{
}

LookAndFeel::LookAndFeel (const void* bodyFontData, std::size_t bodyFontSize)
{
    // Letters the body face lacks come from a face of the system that has them.
    bodyFace = fonts::withFallback ({ { fonts::load (bodyFontData, bodyFontSize), fonts::Coverage::of (bodyFontData, bodyFontSize) } });
    // With no body face, JUCE's own default sans-serif stays in use.
    if (bodyFace != nullptr)
        setDefaultSansSerifTypeface (bodyFace);

    applyColours();
}

LookAndFeel::~LookAndFeel()
{
    bodyFace = nullptr;
}

juce::Font LookAndFeel::font (float height)
{
    return bodyFont (height);
}

juce::Font LookAndFeel::heading (float height)
{
    if (palette().space)
    {
        // Letters the heading face lacks come from the body face, then from the system.
        static const juce::Typeface::Ptr syncopate = [] {
            // Runs once, at the first heading drawn with a space palette. The result, null
            // included, is kept for the rest of the process and shared by all instances.
            const auto* heading = BinaryData::SyncopateBold_ttf;
            const auto headingSize = static_cast<std::size_t> (BinaryData::SyncopateBold_ttfSize);
            const auto* body = BinaryData::SairaCondensedSemiBold_ttf;
            const auto bodySize = static_cast<std::size_t> (BinaryData::SairaCondensedSemiBold_ttfSize);
            return fonts::withFallback ({ { fonts::load (heading, headingSize), fonts::Coverage::of (heading, headingSize) },
                                          { fonts::load (body, bodySize), fonts::Coverage::of (body, bodySize) } });
        }();
        // A request of 15 gives 10.8; one of 10.5 would give 7.56 and is raised to the floor. If
        // the face did not load, control drops to the body font below.
        if (syncopate != nullptr)
            return juce::Font (syncopate)
                .withHeight (juce::jmax (headingFaceFloor, 0.72f * height))
                .withExtraKerningFactor (0.2f);
    }

    // Small headings are enlarged in the body face: 12 becomes 15.6, and 10.5 becomes 13.65, which
    // bodyFont then raises to 14.
    return bodyFont (height < 16.0f ? 1.3f * height : height);
}

juce::Font LookAndFeel::data (float size)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), "Regular", juce::jmax (size, dataFloor))
        .withExtraKerningFactor (0.04f);
}

void LookAndFeel::applyColours()
{
    const auto& p = palette();

    setColour (juce::ResizableWindow::backgroundColourId, p.background);
    setColour (juce::PopupMenu::backgroundColourId, p.well);
    setColour (juce::PopupMenu::textColourId, p.text);
    setColour (juce::PopupMenu::headerTextColourId, p.dim);
    // The highlighted row is inverted: the text colour becomes its background and the well colour
    // its text, so these two lines belong together.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, p.text.withAlpha ((uint8) 0xd9));
    setColour (juce::PopupMenu::highlightedTextColourId, p.well);
    setColour (juce::TooltipWindow::backgroundColourId, p.well);
    setColour (juce::TooltipWindow::textColourId, p.text);
    setColour (juce::AlertWindow::backgroundColourId, p.panel);
    setColour (juce::AlertWindow::textColourId, p.text);
    setColour (juce::TextEditor::backgroundColourId, p.well);
    setColour (juce::TextEditor::textColourId, p.text);
    setColour (juce::TextEditor::outlineColourId, p.rule);
    setColour (juce::TextEditor::focusedOutlineColourId, p.text);
    setColour (juce::TextButton::buttonColourId, p.wellHot);
    setColour (juce::TextButton::textColourOffId, p.text);
    setColour (juce::BubbleComponent::backgroundColourId, p.well);
    setColour (juce::BubbleComponent::outlineColourId, p.outline);
}

//==============================================================================
bool LookAndFeel::shownOn (const juce::Button& button)
{
    // When present, "heard" wins over the toggle state even if it is false. drawButtonBackground
    // shows the difference between the two with a ring.
    if (const auto* heard = button.getProperties().getVarPointer ("heard"))
        return static_cast<bool> (*heard);

    return button.getToggleState();
}

void LookAndFeel::drawField (juce::Graphics& g, juce::Rectangle<float> r, bool hot)
{
    // Shared by buttons that are off and by combo boxes, so both react to the mouse in the same
    // way.
    const auto& p = palette();
    g.setColour (hot ? p.wellHot.brighter (0.06f) : p.well);
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (hot ? p.text.withAlpha ((uint8) 0x73) : p.outline);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool highlighted, bool down)
{
    const auto& p = palette();
    const auto style = propertyText (button, "style");
    const auto r = fieldOf (button.getWidth(), button.getHeight());

    // A preset key has no background in any state. It and the icon style return before the on
    // state, the dot and the ring, so those exist only for the other styles.
    if (style == "preset")
        return;

    if (style == "icon")
    {
        if (highlighted || down)
        {
            g.setColour (p.text.withAlpha ((uint8) 0x14));
            g.fillRect (r);
        }
        return;
    }

    const bool light = style == "light", roll = style == "roll";
    // A style that is neither light nor roll, including none, takes the text colour as its accent.
    const auto accent = light ? p.gold : roll ? p.accent : p.text;
    const bool on = shownOn (button);

    if (on)
    {
        g.setColour (accent.withAlpha ((uint8) 0xd9));
        g.fillRoundedRectangle (r, 3.0f);
    }
    else
    {
        drawField (g, r, highlighted);
    }

    if (light || roll)
    {
        g.setColour (on ? p.well : accent.withAlpha ((uint8) 0x73));
        // The dot is centred on the field: a button 24 high has a field of 23, so the top is 0.5 +
        // 11.5 - 2 = 10 and the dot spans 10..14. On a lit button it takes the well colour, since
        // the accent already fills the field.
        g.fillEllipse (4.5f, 0.5f + r.getHeight() / 2.0f - 2.0f, 4.0f, 4.0f);
    }

    // The fill shows the heard state, so the ring appears exactly when the button's own toggle
    // differs from it. A light button is filled with gold, so its ring takes the text colour to
    // stand out.
    if (on != button.getToggleState())
    {
        g.setColour (light ? p.text : p.gold);
        g.drawRoundedRectangle (ringOf (r), 3.0f, 1.4f);
    }
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    const auto& p = palette();
    const auto style = propertyText (button, "style");
    // The dim colour is moved until it has a contrast of 5 against the panel, so idle labels stay
    // readable in each palette.
    const auto dimText = legible::reach (p.dim, p.panel, 5.0f);

    juce::Colour colour;
    if (style == "icon")
        colour = highlighted ? p.text : dimText;
    else if (style == "preset")
        colour = highlighted ? p.text : p.text.withAlpha ((uint8) 0xe6);
    else
        colour = shownOn (button) ? p.well : highlighted ? p.text : dimText;

    // Being disabled overrides every colour chosen above. The dim colour is mixed 35 per cent
    // towards the panel, then held to a contrast of 3, so it is fainter than an idle label but
    // still legible.
    if (! button.isEnabled())
        colour = legible::reach (p.dim.withAlpha ((uint8) 0xff).interpolatedWith (p.panel, 0.35f), p.panel, 3.0f);

    const auto textFont = font (style == "preset" ? 15.5f : style == "icon" ? 16.0f : 12.0f);
    g.setColour (colour);
    g.setFont (textFont);

    auto area = button.getLocalBounds();
    // Taking 6 units off the left moves the middle of the label 3 to the right, away from the dot.
    if (style == "roll" || style == "light")
        area.removeFromLeft (juce::jmin (6, area.getWidth()));

    const auto text = button.getButtonText();
    // Both routes draw a single centred line and narrow it to no less than 0.75, so a label keeps
    // its place as it changes from katakana to plain text.
    if (! drawWithKana (g, text, textFont, area))
        g.drawFittedText (text, area, juce::Justification::centred, 1, 0.75f);
}

//==============================================================================
void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto& p = palette();
    g.fillAll (p.well);
    g.setColour (p.text.withAlpha ((uint8) 0x4c));
    g.drawRect (0, 0, width, height, 1);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return font (15.0f);
}

int LookAndFeel::getPopupMenuBorderSize()
{
    return 4;
}

namespace
{
    /** Lives as long as one menu window; as it goes, asks for the focus to
        return once the menu's own handlers have run. */
    class FocusReturn : private juce::ComponentListener
    {
    public:
        FocusReturn (juce::Component& menuWindow, juce::Component* focusHome) : home (focusHome)
        {
            // The object holds no other link to the menu window; this registration is what later
            // triggers its deletion, so it must be created with new.
            menuWindow.addComponentListener (this);
        }

    private:
        void componentBeingDeleted (juce::Component& menuWindow) override
        {
            menuWindow.removeComponentListener (this);
            // The lambda takes its own copy of the SafePointer and not this, because the object is
            // gone by the time the message runs. The copy turns null if the editor is destroyed in
            // between.
            juce::MessageManager::callAsync ([to = home] {
                // Not when another application took the focus, nor while
                // another menu or a dialog is up, nor when the framework has
                // found whom to give it to.
                const bool ours = juce::Process::isForegroundProcess()
                               && juce::Component::getCurrentlyFocusedComponent() == nullptr
                               && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0;
                // A component that is not on screen cannot take the focus, so a hidden or closed
                // editor is left alone.
                if (ours && to != nullptr && to->isShowing())
                    to->grabKeyboardFocus();
            });
            // This has to stay the last statement, as no member may be touched after it.
            delete this;
        }

        juce::Component::SafePointer<juce::Component> home;
    };
} // namespace

juce::Component* LookAndFeel::focusHomeOf (juce::Component* c)
{
    if (c == nullptr)
        return nullptr;
    // findParentComponentOfClass starts at the parent, so the component itself is tested first.
    // One that lies outside an editor gives null, and its menu leaves the focus as it is.
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (c))
        return editor;
    return c->findParentComponentOfClass<juce::AudioProcessorEditor>();
}

juce::Component* LookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    auto* target = options.getTargetComponent();
    // preparePopupMenuWindow receives only the menu window, so the opener is noted here and this
    // call has to come first. A menu shown without a target is taken to belong to whatever is
    // under the mouse.
    openingMenuOf = target != nullptr ? target : juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    return LookAndFeel_V4::getParentComponentForMenuOptions (options);
}

void LookAndFeel::preparePopupMenuWindow (juce::Component& menuWindow)
{
    LookAndFeel_V4::preparePopupMenuWindow (menuWindow);
    if (auto* home = focusHomeOf (openingMenuOf.getComponent()))
    {
        // The editor holds the focus through the menu: the window gives it
        // back to whoever held it when it left, and a panel holding it would
        // take Escape before the editor's own order.
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        // The focus moves only if a child of the editor holds it. When the editor has it already,
        // or something outside the editor does, nothing changes.
        if (focused != nullptr && focused != home && home->isParentOf (focused))
            home->grabKeyboardFocus();
        new FocusReturn (menuWindow, home); // deletes itself with the window
    }
    // The note serves one window. A later window that comes without a new one finds null and gets
    // no focus handling, instead of acting on an old opener.
    openingMenuOf = nullptr;
}

//==============================================================================
void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto& p = palette();
    const auto r = fieldOf (width, height);

    drawField (g, r, box.isMouseOver (true));

    // On a combo box "heard" is a yes or no flag that adds a gold ring, not a level as on a
    // slider; when absent it counts as no.
    if (static_cast<bool> (box.getProperties().getWithDefault ("heard", false)))
    {
        g.setColour (p.gold);
        g.drawRoundedRectangle (ringOf (r), 3.0f, 1.2f);
    }

    const float right = 0.5f + r.getWidth(), cy = 0.5f + r.getHeight() / 2.0f;
    juce::Path arrow;
    arrow.addTriangle (right - 12.0f, cy - 1.5f, right - 6.0f, cy - 1.5f, right - 9.0f, cy + 2.0f);
    g.setColour (box.isEnabled() ? p.text.withAlpha ((uint8) 0x99) : p.dim.withAlpha ((uint8) 0x66));
    g.fillPath (arrow);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return font (12.5f);
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends 12 units before the right edge, where drawComboBox puts its arrow: in a box
    // 100 wide the text area is 4..88 and the arrow starts at 87.5. Change the two together.
    label.setBounds (4, 0, juce::jmax (box.getWidth() - 16, 0), box.getHeight());
    label.setFont (getComboBoxFont (box));
    label.setColour (juce::Label::textColourId, palette().text);
    label.setJustificationType (juce::Justification::centredLeft);
}

//==============================================================================
void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float pos, float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto& p = palette();
    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    if (isVertical (slider.getSliderStyle()))
    {
        const float cx = fx + fw / 2.0f, bottom = fy + fh;
        g.setColour (p.well);
        g.fillRoundedRectangle (cx - 3.0f, fy, 6.0f, fh, 3.0f);

        const auto heard = heardLevel (slider);
        // Pixels grow downwards, so the level is measured up from the bottom: a heard level of
        // 0.25 on a track 80 high ending at 90 gives 70. Without one the fill ends at pos, the
        // slider's own position, already in pixels.
        const float level = heard ? bottom - *heard * fh : pos;

        g.setColour (slider.isEnabled() ? p.accent.withAlpha ((uint8) 0xbf) : p.dim.withAlpha ((uint8) 0x66));
        g.fillRoundedRectangle (cx - 2.0f, level, 4.0f, bottom - level, 2.0f);

        if (heard)
        {
            g.setColour (p.gold);
            g.fillRect (cx - 6.0f, level - 1.0f, 12.0f, 2.0f);
        }

        // The handle stays at pos even when the fill follows the heard level, so the user can see
        // both what is set and what sounds.
        g.setColour (slider.isMouseOverOrDragging() ? p.text : p.text.withAlpha ((uint8) 0xd9));
        g.fillRoundedRectangle (cx - 9.0f, pos - 3.0f, 18.0f, 6.0f, 2.0f);
        return;
    }

    const float cy = fy + fh / 2.0f;
    g.setColour (p.rule);
    g.fillRect (fx, cy - 0.5f, fw, 1.0f);

    // A range that goes below zero fills from the middle of the track, which is where zero lies in
    // a symmetric range such as -1 to 1; other ranges fill from the left.
    const float origin = slider.getMinimum() < 0.0 ? fx + fw / 2.0f : fx;
    g.setColour (p.text.withAlpha ((uint8) 0xcc));
    // Taking the smaller end and the absolute width lets the bar grow either way: pos 30 with
    // origin 50 draws 20 units from 30.
    g.fillRect (juce::jmin (pos, origin), cy - 1.5f, std::abs (pos - origin), 3.0f);
    g.fillRect (pos - 1.0f, cy - 5.5f, 2.0f, 11.0f);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float position, float start, float end, juce::Slider& slider)
{
    const auto& p = palette();
    const bool bipolar = static_cast<bool> (slider.getProperties().getWithDefault ("bipolar", false));
    const auto side = propertyText (slider, "side");
    const auto knobAccent = side == "light" ? p.gold : side == "roll" ? p.accent : p.text.withAlpha ((uint8) 0xcc);

    // The margin of 2 leaves room for the heard mark, which reaches one unit beyond the radius.
    const juce::Rectangle<float> area ((float) x + 2.0f, (float) y + 2.0f,
                                       (float) juce::jmax (width - 4, 0), (float) juce::jmax (height - 4, 0));
    const auto centre = area.getCentre();
    const float d = juce::jmin (area.getWidth(), area.getHeight()), radius = d / 2.0f;

    const float own = start + position * (end - start);
    // Ticks light between this angle and the sounding one. With angles from -2.4 to 2.4 and a
    // position of 0.75 the sounding angle is 1.2; a bipolar knob measures from 0, so 5 of 20 ticks
    // light up.
    const float reference = bipolar ? (start + end) / 2.0f : start;
    const auto heard = heardLevel (slider);
    const float sounding = heard ? start + *heard * (end - start) : own;

    const bool enabled = slider.isEnabled();
    const int ticks = d > 44.0f ? 28 : 20;
    // A bipolar knob turned left of its middle has the sounding angle below the reference, so the
    // two are sorted before the comparison.
    const float lo = juce::jmin (sounding, reference), hi = juce::jmax (sounding, reference);
    const auto unlit = p.rule.brighter (0.3f);

    for (int i = 0; i < ticks; ++i)
    {
        // The half step puts each tick in the middle of its share of the sweep, never on an end. A
        // plain knob at 0 therefore lights none and at 1 lights all.
        const float a = start + ((float) i + 0.5f) * (end - start) / (float) ticks;
        if (enabled && lo <= a && a <= hi)
        {
            g.setColour (knobAccent);
            radialLine (g, centre, a, radius - 1.0f, radius - 6.0f, 2.0f);
        }
        else
        {
            g.setColour (unlit);
            radialLine (g, centre, a, radius - 1.0f, radius - 3.5f, 1.0f);
        }
    }

    if (heard)
    {
        // The light side already has gold ticks, so its heard mark takes the text colour to be
        // told apart.
        g.setColour (side == "light" ? p.text : p.gold);
        radialLine (g, centre, sounding, radius + 1.0f, radius - 7.0f, 2.2f);
    }

    const float body = juce::jmax (radius - 9.0f, 0.0f); // no inside-out body on a tiny knob
    const auto bodyArea = juce::Rectangle<float> (2.0f * body, 2.0f * body).withCentre (centre);
    g.setColour (p.well);
    g.fillEllipse (bodyArea);
    g.setColour (slider.isMouseOverOrDragging() ? p.text.withAlpha ((uint8) 0x99) : p.outline.brighter (0.2f));
    g.drawEllipse (bodyArea, 1.0f);

    g.setColour (p.text.withAlpha ((uint8) (enabled ? 0xf2 : 0x59)));
    // The pointer shows the knob's own position, even while the ticks follow the heard level.
    radialLine (g, centre, own, 0.25f * body, 0.92f * body, 1.6f);
}

//==============================================================================
juce::TextLayout LookAndFeel::tooltipLayout (const juce::String& text, float width)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, font (13.5f), palette().text);

    juce::TextLayout layout;
    // Shared by the measuring and the drawing of a tooltip, so both break lines by the same rules.
    // Balancing evens out the lines, so the result can be narrower than the width asked for.
    layout.createLayoutWithBalancedLineLengths (s, width);
    return layout;
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> mouse,
                                                    juce::Rectangle<int> parent)
{
    const auto layout = tooltipLayout (tipText, 300.0f);
    // Rounded up, because a window of whole pixels must not be narrower or shorter than the text.
    const int lw = (int) std::ceil (layout.getWidth()), lh = (int) std::ceil (layout.getHeight());

    // The tip opens towards the roomier side. With the parent 800 wide, the mouse at 600 and text
    // 100 wide, x is 466 and the box of 122 ends at 588, 12 left of the pointer.
    const int x = parent.getX() + parent.getWidth() / 2 < mouse.x ? mouse.x - lw - 34 : mouse.x + 16;
    const int y = parent.getY() + parent.getHeight() / 2 < mouse.y ? mouse.y - lh - 24 : mouse.y + 20;

    // The 22 and 16 are margins of 11 at each side and 8 above and below. drawTooltip takes the
    // same amounts off again, so they must change together. A tip that would leave the parent is
    // pushed back inside.
    return juce::Rectangle<int> (x, y, lw + 22, lh + 16).constrainedWithin (parent);
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto& p = palette();
    g.setColour (p.well);
    g.fillRect (0, 0, width, height);

    g.setColour (p.text.withAlpha ((uint8) 0x66));
    g.drawRect (0, 0, width, height, 1);
    g.fillRect (0, 0, 3, height);

    // Lays the text out anew in the width that getTooltipBounds measured, without the margins.
    tooltipLayout (text, (float) (width - 22))
        .draw (g, { 11.0f, 8.0f, (float) juce::jmax (width - 22, 0), (float) juce::jmax (height - 16, 0) });
}

//==============================================================================
void LookAndFeel::drawPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, bool active)
{
    const auto& p = palette();
    g.setColour (p.panel.withAlpha ((uint8) 0xdb));
    g.fillRoundedRectangle (area, 4.0f);

    g.setColour (active ? p.outline : p.outline.withAlpha ((uint8) 0x80));
    g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f,
                            juce::jmax (area.getWidth() - 1.0f, 0.0f), juce::jmax (area.getHeight() - 1.0f, 0.0f),
                            4.0f, 1.0f);

    if (title.isEmpty())
        return;

    // "07  THE MIXER": a number badge, then the name.
    const int space = title.indexOfChar (' ');
    auto number = space < 0 ? title : title.substring (0, space);
    auto name = space < 0 ? juce::String() : title.substring (space + 1).trim();
    // "THE MIXER" splits into "THE" and "MIXER", but "THE" is not a number, so the whole title
    // becomes the name and no badge is drawn. A lone "07" gives a badge and an empty name.
    if (! number.containsOnly ("0123456789"))
    {
        number = {};
        name = title;
    }

    const juce::Point<float> at (area.getX() + 12.0f, area.getY() + 10.0f);
    float nameX = at.x;

    if (number.isNotEmpty())
    {
        const juce::Rectangle<float> badge (at.x, at.y, 20.0f, 13.0f);
        g.setColour (active ? p.text.withAlpha ((uint8) 0xd1) : p.dim.withAlpha ((uint8) 0x99));
        g.fillRoundedRectangle (badge, 2.0f);
        g.setColour (p.well);
        g.setFont (data (10.0f));
        g.drawText (number, badge, juce::Justification::centred, true);
        // The badge is 20 wide and 6 more units separate it from the name; without a badge the
        // name starts at the left margin.
        nameX = at.x + 26.0f;
    }

    // An inactive title is dimmed but kept at a contrast of 5 against the panel, like the idle
    // button labels.
    g.setColour (active ? p.text.withAlpha ((uint8) 0xd9) : legible::reach (p.dim, p.panel, 5.0f));
    g.setFont (heading (10.5f));
    g.drawText (name, juce::Rectangle<float> (nameX, at.y - 1.0f, 300.0f, 15.0f), juce::Justification::centredLeft, true);
}

} // namespace zelvo::mordavel
