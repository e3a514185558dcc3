/*
 * Shows a page of credits over a parent component and the clickable spot that can lead to it. A
 * table of entries is laid out into positioned items, with the type shrunk step by step until the
 * page fits or the smallest size is reached. Resizing repeats the layout, while scrolling leaves
 * the items where they are and shifts them only when painting and hit-testing. A timer advances
 * the elapsed time, from which paint derives the fade-in, the drifting glow and the hint. Click
 * and key handlers end in close(), which leaves the rest to onClose.
 */
#include "Thanks.h"

#include "Capitals.h"

#include <algorithm>
#include <cmath>

namespace zelvo::thanks
{

// Table order is page order. Persons that follow each other share centred rows, and an entry of
// another kind ends the row.
const std::vector<Entry>& entries()
{
    static const std::vector<Entry> table {
        { Entry::dedication, "For everyone who listens closely",
          "Every stone, every step and every knob on this wheel was shaped, sharpened and tried by many hands. "
          "This page is for them." },

        { Entry::heading, "MADE BY", "" },
        { Entry::person, "The sound designers", "" },
        { Entry::person, "The engine builders", "" },
        { Entry::person, "The interface designers", "" },
        { Entry::person, "The preset makers", "" },
        { Entry::person, "The testers", "" },

        { Entry::heading, "WITH THANKS TO", "" },
        { Entry::person, "Everyone who reported a fault", "" },
        { Entry::person, "Everyone who asked for one thing more", "" },
        { Entry::person, "Everyone who played a note through it", "" },

        { Entry::heading, "LETTERING", "" },
        { Entry::person, "Zelvo Lettering, from Saira Condensed (SIL Open Font License 1.1)", "" },
        { Entry::person, "Syncopate (Apache License 2.0)", "" },
        { Entry::person, "Zelvo Descifre Kana, from Noto Sans CJK JP (SIL Open Font License 1.1)", "" },

        { Entry::heading, "BUILT WITH", "" },
        { Entry::person, "The JUCE framework", "" },

        { Entry::closing, "Keep the wheel turning",
          "The fonts' licences are in the view menu, under FONT LICENCES." },
    };
    return table;
}

//==============================================================================
NameSpot::NameSpot()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("THANK YOU: the people behind this");
}

void NameSpot::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    // A component still gets mouseUp when the pointer was dragged off it, so a release outside the
    // bounds counts as a change of mind.
    if (getLocalBounds().contains (e.getPosition()) && onClick)
        onClick();
}

//==============================================================================
namespace
{
    // From 17 down to 11 in steps of 0.5 makes at most 13 layouts for one resize.
    constexpr float kLargestSize = 17.0f;
    constexpr float kSmallestSize = 11.0f;
    constexpr float kSizeStep = 0.5f;
    constexpr float kHintRoom = 30.0f; // below the view: the hint line

    const juce::Colour kTop { 0xff161615 };
    const juce::Colour kBottom { 0xff0c0c0b };
    const juce::Colour kGlow { 0x12fff4dc };
    const juce::Colour kGroove { 0x59000000 };
    const juce::Colour kGrooveLight { 0x06ffffff };
    const juce::Colour kNote { 0xff8a877e };
    const juce::Colour kLabel { 0xff56544e };
    const juce::Colour kLetters { 0xffdcd8cc };

    juce::String utf8 (const char* text)
    {
        // The explicit UTF-8 pointer matters for names with accents: juce::String's plain char
        // constructor expects ASCII. Null becomes an empty string.
        return juce::String (juce::CharPointer_UTF8 (text != nullptr ? text : ""));
    }

    juce::Colour baseColour (Page::Style style)
    {
        switch (style)
        {
            case Page::Style::note: return kNote;
            case Page::Style::label: return kLabel;
            case Page::Style::title:
            case Page::Style::name: break;
        }
        return kLetters;
    }
} // namespace

Page::Page() : Page (entries()) {}

Page::Page (std::vector<Entry> rows) : table (std::move (rows))
{
    // Without this the page could not take the focus in showOver, and keyPressed would not see
    // Escape.
    setWantsKeyboardFocus (true);
}

Page::~Page() = default;

// Kerning is a fraction of the font height: size 12 with 0.5 adds 6 pixels after each letter.
juce::Font Page::engraved (float size, float kerning)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), size, juce::Font::plain).withExtraKerningFactor (kerning);
}

// Opacity of an item, 0 to 1. Each item starts 0.018 s after the one before and takes 0.6 s: order
// 50 starts at 0.25 + 0.9 = 1.15 s and is full at 1.75 s.
float Page::reveal (float elapsedSeconds, float order) noexcept
{
    return juce::jlimit (0.0f, 1.0f, (elapsedSeconds - 0.25f - 0.018f * order) / 0.6f);
}

// Invisible for the first 1.5 s, then rises to 0.8 at 2.3 s and stays there.
float Page::hintAlpha (float elapsedSeconds) noexcept
{
    return juce::jlimit (0.0f, 0.8f, elapsedSeconds - 1.5f);
}

juce::String Page::hintText() const
{
    return contentHeight > (float) getHeight() - kHintRoom ? "SCROLL = MOVE   CLICK OR ESC = CLOSE" : "CLICK OR ESC = CLOSE";
}

//==============================================================================
void Page::showOver (juce::Component& parent)
{
    if (getParentComponent() != &parent)
        parent.addChildComponent (this);
    // An onClose set earlier is kept; this default merely hides the page, so it can be shown
    // again.
    if (! onClose)
        onClose = [this] {
            stopTimer();
            setVisible (false);
        };
    // A changed size calls resized() and so builds the layout here; with the same size the earlier
    // layout is used again.
    setBounds (parent.getLocalBounds());
    setVisible (true);
    scroll = 0.0f;
    elapsed = 0.0f;
    startTimer (kFastTickMs);
    toFront (true);
    // Comes after setVisible because a component that is not showing cannot take the focus.
    grabKeyboardFocus();
}

void Page::close()
{
    // Stopped before onClose, so no further tick repaints a page that is being closed.
    stopTimer();
    if (onClose)
        onClose();
}

void Page::resized()
{
    if (getWidth() > 0 && getHeight() > 0)
        build ((float) getWidth(), (float) getHeight());
}

void Page::build (float width, float height)
{
    float size = kLargestSize;
    layOut (width, height, size);
    // If the content is still too tall at 11, the loop ends anyway and the page scrolls.
    while (size > kSmallestSize && contentHeight > viewHeight)
    {
        size -= kSizeStep;
        layOut (width, height, size);
    }

    // Spare height is split evenly: 600 of content in a view of 670 moves down by 35.
    // contentHeight stays as it was, so maxScroll() remains 0.
    if (contentHeight < viewHeight)
    {
        const float down = (viewHeight - contentHeight) / 2.0f;
        for (auto& item : items)
            item.bounds.translate (0.0f, down);
    }
    // The scroll position survives a resize, but the new layout may allow less of it.
    clampScroll();
}

// Rebuilds all items for one type size, with y as the running top edge. The number and order of
// items do not depend on the size, so the index in hover still means the same item afterwards.
void Page::layOut (float width, float height, float size)
{
    nameSize = size;
    viewHeight = height - kHintRoom;
    // Never below 0: a window narrower than the margins would turn every box inside out.
    columnWidth = std::max (0.0f, std::min (1100.0f, width - 80.0f));
    // A width of 1000 gives a column of 920 and margins of 40; a width of 1400 gives 1100 and 150.
    margin = (width - columnWidth) / 2.0f;

    items.clear();
    // Scale of the gaps, 1 at the largest type. At size 11 it is about 0.65, so the 30 between
    // names becomes about 19. Labels and notes keep their fixed font sizes.
    const float u = size / 17.0f;
    float y = 34.0f * u;
    float order = 0.0f;

    const auto add = [&] (const juce::String& text, const juce::Font& font, float itemHeight, Style style, float itemWidth)
    {
        // 0 asks for the full column, and so does a width the column cannot hold: 600 in a column
        // of 400 becomes 400.
        const float w = (itemWidth > 0.0f && itemWidth <= columnWidth) ? itemWidth : columnWidth;
        items.push_back ({ text, font, { (width - w) / 2.0f, y, w, itemHeight }, style, order++ });
        y += itemHeight;
    };

    add ("THANK YOU", engraved (12.0f, 0.5f), 18.0f, Style::label, 0.0f);
    add (productName + " exists because of these people.", engraved (11.5f, 0.05f), 18.0f, Style::note, 0.0f);
    y += 22.0f * u;

    const auto nameFont = engraved (size, 0.1f);
    const float gap = 30.0f * u;
    const float rowHeight = 1.75f * size;
    std::vector<std::pair<juce::String, float>> row;
    float rowWidth = 0.0f;

    // Places the collected names as one centred row and moves y below it. Names wait in row
    // because their x is known only once the row's whole width is. Calling it with no names
    // waiting adds no empty row.
    const auto flush = [&]
    {
        if (row.empty())
            return;
        float x = margin + (columnWidth - rowWidth) / 2.0f;
        for (const auto& [name, w] : row)
        {
            // The box is 4 wider than the measured name, so rounding to whole pixels in paint
            // still leaves the name its full width.
            items.push_back ({ name, nameFont, { x - 2.0f, y, w + 4.0f, rowHeight }, Style::name, order++ });
            x += w + gap;
        }
        y += rowHeight;
        row.clear();
        rowWidth = 0.0f;
    };

    for (const auto& entry : table)
    {
        const auto text = utf8 (entry.text);
        const auto note = utf8 (entry.note);

        if (entry.kind == Entry::person)
        {
            const auto name = zelvo::capitals::upper (text);
            const float w = nameFont.getStringWidthFloat (name);
            // With 630 used in a column of 920, a name of 300 would need 630 + 30 + 300 = 960 and
            // starts a new row. The first name of a row is taken whatever its width.
            if (! row.empty() && rowWidth + gap + w > columnWidth)
                flush();
            rowWidth += (row.empty() ? 0.0f : gap) + w;
            row.emplace_back (name, w);
            continue;
        }

        // Names still waiting must be placed before this entry moves y, or they would land below
        // it.
        flush();
        if (entry.kind == Entry::dedication)
        {
            add (zelvo::capitals::upper (text), engraved (2.1f * size, 0.22f), 2.6f * size, Style::title, 0.0f);
            // A note of 91 characters or more gets a box of 38 instead of 20, room for a second
            // line at this font size.
            add (note, engraved (13.0f, 0.0f), note.length() >= 91 ? 38.0f : 20.0f, Style::note, 600.0f);
        }
        else if (entry.kind == Entry::heading)
        {
            y += 18.0f * u;
            add (text, engraved (10.5f, 0.6f), 20.0f, Style::label, 0.0f);
            y += 8.0f * u;
        }
        else
        {
            y += 34.0f * u;
            add (zelvo::capitals::upper (text), engraved (1.15f * size, 0.16f), 1.9f * size, Style::title, 0.0f);
            add (note, engraved (13.0f, 0.0f), 20.0f, Style::note, 600.0f);
        }
    }
    // A table that ends with persons would otherwise lose its last row.
    flush();

    contentHeight = y + 24.0f * u;
}

float Page::maxScroll() const noexcept
{
    // Content of 900 in a window 700 high can scroll by 900 - 670 = 230; content that fits gives
    // 0.
    return std::max (0.0f, contentHeight - ((float) getHeight() - kHintRoom));
}

void Page::clampScroll() noexcept
{
    scroll = juce::jlimit (0.0f, maxScroll(), scroll);
}

void Page::scrollBy (float delta)
{
    scroll += delta;
    clampScroll();
    repaint();
}

//==============================================================================
void Page::mouseUp (const juce::MouseEvent&)
{
    close();
}

void Page::mouseMove (const juce::MouseEvent& e)
{
    int found = -1;
    // Item bounds are stored unscrolled, so they are shifted as in paint before the test.
    // Repainting waits for a change of hover, not for each move of the mouse.
    for (int i = 0; i < (int) items.size(); ++i)
        if (items[(size_t) i].style == Style::name
            && items[(size_t) i].bounds.translated (0.0f, -scroll).contains (e.position))
            found = i;
    if (found != hover)
    {
        hover = found;
        repaint();
    }
}

void Page::mouseExit (const juce::MouseEvent&)
{
    if (hover != -1)
    {
        hover = -1;
        repaint();
    }
}

void Page::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Rolling up gives a positive deltaY and must reduce scroll: 0.25 moves the page by -40.
    scrollBy (-160.0f * wheel.deltaY);
}

bool Page::keyPressed (const juce::KeyPress& key)
{
    // Returning false passes the key on, so shortcuts with a modifier still reach the parent.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey || code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
    {
        close();
        return true;
    }

    float delta = 0.0f;
    if (code == juce::KeyPress::upKey)            delta = -120.0f;
    else if (code == juce::KeyPress::downKey)     delta = 120.0f;
    else if (code == juce::KeyPress::pageUpKey)   delta = -500.0f;
    else if (code == juce::KeyPress::pageDownKey) delta = 500.0f;
    else
        return false;

    scrollBy (delta);
    return true;
}

void Page::timerCallback()
{
    // Counts nominal intervals rather than clock time, so late ticks slow the animation instead of
    // making it jump.
    elapsed += (float) getTimerInterval() / 1000.0f;
    // Slower once the reveal has played out: only the glow still moves.
    if (elapsed > 3.0f && getTimerInterval() == kFastTickMs)
        startTimer (kSlowTickMs);
    repaint();
}

//==============================================================================
juce::Colour Page::colourOf (const Item& item, int index, float glowX, float width) const
{
    // A hovered name gets a fixed 1.25. Other items range from 0.86 to 1.06 by horizontal distance
    // from the glow: in a width of 1000, an item 250 away gets 0.86 + 0.2 * 0.5 = 0.96.
    float f = 1.25f;
    if (item.style != Style::name || index != hover)
        f = 0.86f + 0.2f * std::max (0.0f, 1.0f - std::abs (item.bounds.getCentreX() - glowX) / (width / 2.0f));
    return baseColour (item.style).withMultipliedBrightness (f);
}

void Page::paint (juce::Graphics& g)
{
    const float W = (float) getWidth();
    const float H = (float) getHeight();
    // Swings between 0.08 and 0.92 of the width, one full cycle in about 90 s.
    const float glow = 0.5f + 0.42f * std::sin (0.07f * elapsed);
    const float glowX = glow * W;

    g.setGradientFill (juce::ColourGradient (kTop, 0.0f, 0.0f, kBottom, 0.0f, H, false));
    g.fillAll();
    // A radial gradient that fades to the same colour at alpha 0, so nothing is tinted beyond 0.55
    // W from its centre.
    g.setGradientFill (juce::ColourGradient (kGlow, glowX, 0.35f * H, kGlow.withAlpha ((juce::uint8) 0),
                                             glowX + 0.55f * W, 0.35f * H, true));
    g.fillAll();

    for (const float at : { 0.25f, 0.5f, 0.75f })
    {
        const int x = juce::roundToInt (W * at);
        g.setColour (kGroove);
        g.fillRect (x, 0, 1, getHeight());
        g.setColour (kGrooveLight);
        g.fillRect (x + 1, 0, 1, getHeight());
    }

    for (int i = 0; i < (int) items.size(); ++i)
    {
        const auto& item = items[(size_t) i];
        const float top = item.bounds.getY() - scroll;
        // Items wholly above or below the window are skipped before any text is fitted.
        if (top + item.bounds.getHeight() < 0.0f || top > H)
            continue;
        const float r = reveal (elapsed, item.order);
        if (r <= 0.0f)
            continue;

        const auto box = [&item] (float y)
        {
            return juce::Rectangle<int> (juce::roundToInt (item.bounds.getX()), juce::roundToInt (y),
                                         juce::roundToInt (item.bounds.getWidth()), juce::roundToInt (item.bounds.getHeight()));
        };
        g.setFont (item.font);
        // The cut-in look comes from three passes: a dark copy one pixel up, a faint light copy
        // one pixel down, then the letters. The letters must come last to cover both.
        g.setColour (juce::Colours::black.withAlpha (0.75f * r));
        g.drawFittedText (item.text, box (top - 1.0f), juce::Justification::centred, 3, 0.9f);
        g.setColour (juce::Colours::white.withAlpha (0.05f * r));
        g.drawFittedText (item.text, box (top + 1.0f), juce::Justification::centred, 3, 0.9f);
        g.setColour (colourOf (item, i, glowX, W).withAlpha (r));
        g.drawFittedText (item.text, box (top), juce::Justification::centred, 3, 0.9f);

        if (item.style == Style::label)
        {
            const float c = item.bounds.getCentreX();
            const float t = item.font.getStringWidthFloat (item.text);
            const float y = top + item.bounds.getHeight() / 2.0f;
            g.setColour (kLabel.withAlpha (0.6f * r));
            // Rules of 56 on both sides, each 18 from the text: the left one starts 74 before the
            // text's edge and ends 18 before it.
            g.fillRect (c - t / 2.0f - 74.0f, y, 56.0f, 1.0f);
            g.fillRect (c + t / 2.0f + 18.0f, y, 56.0f, 1.0f);
        }
    }

    g.setFont (juce::Font (10.0f));
    g.setColour (kLabel.withAlpha (hintAlpha (elapsed)));
    // The hint spans H - 24 to H - 8, inside the 30 pixels that the layout keeps free below the
    // view.
    g.drawText (hintText(), juce::Rectangle<float> (0.0f, H - 24.0f, W, 16.0f), juce::Justification::centred, false);
}

} // namespace zelvo::thanks
