/*
 * Draws and runs a panel of tickable chips with quick choices, an amount slider, an optional WHERE
 * row and three buttons, and hands what the user does to callbacks. The chips' toggle states are
 * the only record of what is ticked: clicks, quick choices and restored states all end in
 * chipsChanged, and roll reads them afresh. resized places everything and notes whether the dock
 * is wide; paint and messageArea work from those bounds, so they need a layout first. heightFor
 * and resized count chip columns by the same sum and must stay in step. Each callback is tested
 * before its call, so an owner may leave any of them empty.
 */
#include "RandomDock.h"

#include "Legible.h"
#include "LookAndFeel.h"
#include "Palette.h"

#include <algorithm>
#include <cmath>

namespace zelvo::mordavel::ui
{
namespace
{
    constexpr int kMargin = 16;
    constexpr int kTitleHeight = 38;
    constexpr int kRowHeight = 24;
    constexpr int kGap = 6;
    constexpr int kChipPitch = 78; // a chip's least width plus its gap
    constexpr int kWideFrom = 540;
    constexpr int kMessageRoom = 30; // above the button row, for a message of three or four lines
    constexpr float kMessageFont = 13.0f;

    const char* const kAmountTip = "AMOUNT: subtle (a nudge from where it is) .. wild (anything goes). Double-click = 60%";

    // Each limit belongs to the word above it: 24 reads SUBTLE, 25 MILD, the default 60 BOLD and
    // 80 WILD.
    juce::String amountWord (int amount)
    {
        if (amount < 25) return "SUBTLE";
        if (amount < 50) return "MILD";
        if (amount < 80) return "BOLD";
        return "WILD";
    }

    int textWidth (const juce::String& text)
    {
        return LookAndFeel::font (12.5f).getStringWidth (text);
    }

    /** Dock buttons never hold the focus: a click leaves it with the dock. */
    void keepFocusOff (juce::Component& c)
    {
        c.setWantsKeyboardFocus (false);
        c.setMouseClickGrabsKeyboardFocus (false);
    }

    void pill (juce::Button& b)
    {
        b.getProperties().set ("style", "pill");
        keepFocusOff (b);
    }
} // namespace

// The order matters. The chips come first, because the quick tooltips compare against their number
// and the closing pick ticks them. setOriginal near the end also runs the first layout, at
// whatever size the dock has by then, normally zero, so resized must cope with widths that come
// out negative.
RandomDock::RandomDock (std::vector<Chip> chipList, std::vector<Quick> quickList, const juce::StringArray& ticked,
                        Words wording)
    : words (std::move (wording))
{
    setWantsKeyboardFocus (true);

    rollButton.setButtonText (words.rollLabel);
    closeButton.setButtonText (words.closeLabel);
    originalButton.setButtonText ("ORIGINAL");

    for (auto& chip : chipList)
    {
        auto& button = *chips.emplace_back (std::make_unique<ChipButton> (chip.id));
        button.setTooltip (chip.tip);
        // The button flips its own state before onClick runs, so chipsChanged already sees the new
        // tick.
        button.setClickingTogglesState (true);
        pill (button);
        button.onClick = [this] { chipsChanged(); };
        addChildComponent (button);
    }

    for (auto& quick : quickList)
    {
        auto button = std::make_unique<juce::TextButton> (quick.name);
        // A quick choice that names as many ids as there are chips is described as ticking
        // everything; the test compares counts, not the ids themselves.
        button->setTooltip (quick.chipIds.size() == (int) chips.size()
                                ? juce::String ("Tick everything")
                                : "Tick " + quick.chipIds.joinIntoString (", "));
        pill (*button);
        // The handler keeps its own copy of the ids, since quickList is gone once the constructor
        // returns.
        button->onClick = [this, ids = quick.chipIds] { pick (ids); };
        addAndMakeVisible (*button);
        quickButtons.emplace_back (std::move (button), quick.chipIds);
    }

    amount.setSliderStyle (juce::Slider::LinearHorizontal);
    // The slider has no text box of its own; paint writes the word and the percentage beside it,
    // which is why every change must repaint the dock.
    amount.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The range must be set before the value: a slider clamps to the range in force, and JUCE's
    // default range ends well below 60.
    amount.setRange (0.0, 100.0, 1.0);
    amount.setValue (kDefaultAmount, juce::dontSendNotification);
    amount.setDoubleClickReturnValue (true, kDefaultAmount);
    amount.setTooltip (kAmountTip);
    keepFocusOff (amount);
    // The flag tells amountMoved that a drag is open, so that start and end are reported once per
    // drag from these two handlers and not again for every step in between.
    amount.onDragStart = [this] {
        amountDragging = true;
        if (onAmountStart)
            onAmountStart();
    };
    amount.onDragEnd = [this] {
        amountDragging = false;
        if (onAmountEnd)
            onAmountEnd (amountFraction());
    };
    amount.onValueChange = [this] { amountMoved(); };
    if (words.hasAmount)
        addAndMakeVisible (amount);

    for (int k = 0; k < words.whereLabels.size(); ++k)
    {
        auto& button = *whereButtons.emplace_back (std::make_unique<juce::TextButton> (words.whereLabels[k]));
        pill (button);
        button.setTooltip (words.whereTips[k]); // empty past the end
        button.onClick = [this, k] { chooseWhere (k); };
        addAndMakeVisible (button);
    }
    if (! whereButtons.empty())
        chooseWhere (0);

    pill (rollButton);
    rollButton.setToggleState (true, juce::dontSendNotification); // always drawn lit
    rollButton.setTooltip (words.rollTip);
    rollButton.onClick = [this] { roll(); };
    addAndMakeVisible (rollButton);

    pill (closeButton);
    closeButton.setTooltip (words.closeTip);
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);

    pill (originalButton);
    // A click only reports. The button does not toggle itself; its text and lit state change when
    // the owner answers through setOriginal.
    originalButton.onClick = [this] {
        if (onOriginal)
            onOriginal();
    };
    addChildComponent (originalButton);

    setOriginal (false, false);
    pick (ticked);
}

RandomDock::RandomDock (std::vector<Chip> chipList, std::vector<Quick> quickList, const juce::StringArray& ticked)
    : RandomDock (std::move (chipList), std::move (quickList), ticked, Words {})
{
}

RandomDock::~RandomDock() = default;

//==============================================================================
juce::StringArray RandomDock::tickedIds() const
{
    juce::StringArray ids;
    for (const auto& chip : chips)
        if (chip->getToggleState())
            ids.add (chip->id);
    return ids;
}

float RandomDock::amountFraction() const
{
    return (float) amount.getValue() / 100.0f;
}

void RandomDock::roll()
{
    // ROLL is disabled while nothing is ticked, but Return and direct calls still arrive here, so
    // the empty case is handled again and onRoll never receives an empty list.
    const auto ids = tickedIds();
    if (ids.isEmpty())
    {
        // A roll asked for from elsewhere (a learned MIDI action) would be silent.
        if (say)
            say (words.title + "  |  NOTHING TICKED");
        return;
    }
    if (onRoll)
        onRoll (ids, amountFraction());
}

// Sets the chips silently and then calls chipsChanged once, rather than once per chip. Ids that
// match no chip are ignored, and an empty list unticks everything, which disables ROLL.
void RandomDock::pick (const juce::StringArray& ids)
{
    for (auto& chip : chips)
        chip->setToggleState (ids.contains (chip->id), juce::dontSendNotification);
    chipsChanged();
}

void RandomDock::chipsChanged()
{
    rollButton.setEnabled (! tickedIds().isEmpty());
    repaint();
}

// Lights exactly one button of the row by hand. The index is clamped, so with two buttons a saved
// 7 selects button 1; without a WHERE row the inner jmax keeps the upper limit at 0 and where
// stays 0.
void RandomDock::chooseWhere (int index)
{
    where = juce::jlimit (0, juce::jmax (0, (int) whereButtons.size() - 1), index);
    for (size_t k = 0; k < whereButtons.size(); ++k)
        whereButtons[k]->setToggleState ((int) k == where, juce::dontSendNotification);
    repaint();
}

void RandomDock::amountMoved()
{
    repaint();
    const auto value = amountFraction();
    if (amountDragging)
    {
        if (onAmountChange)
            onAmountChange (value);
        return;
    }
    // A change without a drag (a click on the track, a double-click) is a whole gesture.
    if (onAmountStart)
        onAmountStart();
    if (onAmountChange)
        onAmountChange (value);
    if (onAmountEnd)
        onAmountEnd (value);
}

void RandomDock::setOriginal (bool visible, bool showingOriginal)
{
    // Packs both flags into 0 to 3, for example 3 for visible and showing. The initial -1 matches
    // none of these, so the first call goes through, while later calls with the same flags skip
    // the relayout.
    const int state = (showingOriginal ? 1 : 0) + (visible ? 2 : 0);
    if (state == originalState)
        return;
    originalState = state;

    originalButton.setVisible (visible);
    originalButton.setButtonText (showingOriginal ? "BACK TO RANDOM" : "ORIGINAL");
    originalButton.setToggleState (showingOriginal, juce::dontSendNotification);
    originalButton.setTooltip (showingOriginal
                                   ? "BACK TO RANDOM: the last roll again (one undo step)"
                                   : "ORIGINAL: the sound you had before you rolled (one undo step). Click again: back to the roll");
    // Must follow the changes above: resized takes the button's width from its toggle state, and
    // the message area ends at ORIGINAL only while that is visible.
    resized();
    repaint();
}

//==============================================================================
int RandomDock::leadingNumber (const juce::String& text) noexcept
{
    // Capped before the multiply: past the cap it would overflow an int.
    int value = 0;
    // With fewer than nine digits' worth of value the multiply is exact: 12345678 followed by 9
    // gives 123456789. From 100000000 on, another digit gives the cap, so 1234567890 reads
    // 1000000000 and stays there however many digits follow. The string's terminator is no digit
    // and ends the loop.
    for (auto p = text.getCharPointer(); juce::CharacterFunctions::isDigit (*p); ++p)
        value = value >= kLeadingCap / 10 ? kLeadingCap : value * 10 + (int) (*p - '0');
    return value;
}

juce::String RandomDock::getState() const
{
    // Spaces separate the ids and bars the fields, so a chip id must contain neither if setState
    // is to find it again.
    return juce::String ((int) std::trunc (amount.getValue())) + "|" + tickedIds().joinIntoString (" ") + "|"
         + juce::String (where);
}

void RandomDock::setState (const juce::String& state)
{
    // A state is numbers, ids and bars, all ASCII. Anything else is not ours,
    // and some byte runs JUCE takes for UTF-8 make its tokeniser read past the
    // string's end.
    const auto* bytes = state.toRawUTF8();
    const bool ascii = std::all_of (bytes, bytes + state.getNumBytesAsUTF8(), [] (char c) { return (unsigned char) c < 0x80; });
    if (! ascii || ! state.containsChar ('|'))
        return;

    const auto amountField = state.upToFirstOccurrenceOf ("|", false, false);
    // Out of range amounts are clamped, so "250|STEPS|0" gives 100. It is set silently, so
    // restoring a state does not look like a user's gesture to the owner.
    amount.setValue (juce::jlimit (0, 100, leadingNumber (amountField)), juce::dontSendNotification);

    const auto rest = state.fromFirstOccurrenceOf ("|", false, false);
    // An empty middle field yields no tokens and so unticks every chip.
    pick (juce::StringArray::fromTokens (rest.upToFirstOccurrenceOf ("|", false, false), " ", ""));

    // The third field may be absent: "60|STEPS" selects WHERE 0. A number beyond the row is
    // clamped by chooseWhere.
    chooseWhere (rest.containsChar ('|') ? leadingNumber (rest.fromFirstOccurrenceOf ("|", false, false)) : 0);
}

//==============================================================================
bool RandomDock::keyPressed (const juce::KeyPress& key)
{
    // Return or Escape with a modifier is left unhandled, so JUCE can offer it to the parent
    // components.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        if (onClose)
            onClose();
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        roll();
        return true;
    }
    return false;
}

//==============================================================================
int RandomDock::chipRows (int numChips, int width) noexcept
{
    if (numChips <= 0)
        return 0;
    // As many columns as fit, at least one and no more than there are chips. The added gap makes
    // up for the last column having none after it. At width 540, usable is 508 and 514 / 78 gives
    // 6 columns, so 10 chips take 2 rows.
    const int usable = width - 2 * kMargin;
    const int columns = std::min (std::max ((usable + kGap) / kChipPitch, 1), numChips);
    return (numChips + columns - 1) / columns;
}

int RandomDock::heightFor (int width) const noexcept
{
    // With 10 chips at 540 wide and no WHERE row this is 116 + 30 + 60 = 206. Each 30 for a row is
    // kRowHeight plus kGap, as resized takes them off.
    return 116 + kMessageRoom + 30 * chipRows ((int) chips.size(), width) + (whereButtons.empty() ? 0 : 30);
}

juce::Rectangle<int> RandomDock::messageArea() const noexcept
{
    // From below the quick row to the buttons' row, whose middle the last line shares.
    const int x0 = originalButton.isVisible() ? originalButton.getX() : closeButton.getX();
    const int lineHeight = juce::roundToInt (LookAndFeel::font (kMessageFont).getHeight());
    // The slider's bounds mark the quick row even when the dock has no AMOUNT, because resized
    // places it regardless of whether it is shown.
    const int top = amount.getBottom() + 8;
    const int bottom = rollButton.getY() + (rollButton.getHeight() + lineHeight) / 2;
    // Starting at the margin of 16, a width of x0 - 28 ends 12 units left of the nearest button.
    return { kMargin, top, std::max (0, x0 - 28), std::max (0, bottom - top) };
}

void RandomDock::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    auto free = juce::Rectangle<int> (kMargin, kTitleHeight, std::max (0, w - 2 * kMargin), std::max (0, h - kTitleHeight));

    // Chips, row by row.
    const int n = (int) chips.size();
    if (n > 0)
    {
        const int usable = w - 2 * kMargin;
        const int columns = std::min (std::max ((usable + kGap) / kChipPitch, 1), n);
        // Whole units only: at 540 with 6 columns, (508 - 30) / 6 gives 79, and the 4 left over
        // stay empty at the right. Chips in a short last row keep this width.
        const int chipWidth = std::max (0, (usable - kGap * (columns - 1)) / columns);
        for (int first = 0; first < n; first += columns)
        {
            const auto band = free.removeFromTop (kRowHeight);
            for (int c = 0; c < columns && first + c < n; ++c)
                chips[(size_t) (first + c)]->setBounds (band.getX() + c * (chipWidth + kGap), band.getY(), chipWidth,
                                                         band.getHeight());
            free.removeFromTop (kGap);
        }
    }
    for (auto& chip : chips)
        chip->setVisible (true);

    // WHERE: its label takes the first 64 units.
    if (! whereButtons.empty())
    {
        const auto band = free.removeFromTop (kRowHeight);
        int x = band.getX() + 64;
        for (auto& button : whereButtons)
        {
            // The text is taken as at least 56 wide before padding, so no WHERE button is narrower
            // than 78.
            const int bw = std::max (textWidth (button->getButtonText()), 56) + 22;
            button->setBounds (x, band.getY(), bw, band.getHeight());
            x += bw + kGap;
        }
        free.removeFromTop (kGap);
    }

    // Quick choices, then AMOUNT in the same row.
    wide = w >= kWideFrom;
    free.removeFromTop (4);
    const auto band = free.removeFromTop (kRowHeight);
    int x = band.getX();
    const int least = wide ? 66 : 56;
    std::vector<int> widths;
    int total = 0;
    for (auto& [button, ids] : quickButtons)
    {
        widths.push_back (std::max (least, textWidth (button->getButtonText()) + 22));
        total += widths.back() + kGap;
    }

    // The quick choices give up some of their padding (their texts squeeze a
    // little) before AMOUNT becomes too short to drag.
    constexpr int kLeastAmount = 100;
    if (words.hasAmount && ! widths.empty())
    {
        // What AMOUNT would get: the width less the quick choices, the space for its label (70
        // when wide, else 4) and 96 on the right for the value text.
        const int room = w - (band.getX() + total + (wide ? 70 : 4)) - 96;
        const int missing = kLeastAmount - room;
        if (missing > 0)
        {
            // Shares the shortage, rounded up. At 540 wide, three buttons of 90 leave 70, so 30 is
            // missing; each gives 10 and AMOUNT gets its 100. No button gives more than 16 or
            // drops below 44, so AMOUNT can still end up shorter in a narrow dock.
            const int each = (missing + (int) widths.size() - 1) / (int) widths.size();
            for (auto& bw : widths)
                bw = std::max (44, bw - std::min (each, 16));
        }
    }

    for (size_t k = 0; k < quickButtons.size(); ++k)
    {
        quickButtons[k].first->setBounds (x, band.getY(), widths[k], band.getHeight());
        x += widths[k] + kGap;
    }
    const int ax = x + (wide ? 70 : 4);
    amount.setBounds (ax, band.getY(), std::max (0, std::min (w - ax - 96, 160)), kRowHeight);

    // The buttons, right-aligned at the bottom.
    const int y = h - 36;
    // Placed from the right, each button measured from the one before, so this order must hold.
    // ORIGINAL gets its bounds even while hidden, and is wider when lit to hold its longer text.
    rollButton.setBounds (w - kMargin - 88, y, 88, kRowHeight);
    closeButton.setBounds (rollButton.getX() - kGap - 76, y, 76, kRowHeight);
    const int ow = originalButton.getToggleState() ? 128 : 92;
    originalButton.setBounds (closeButton.getX() - kGap - ow, y, ow, kRowHeight);
}

//==============================================================================
void RandomDock::paint (juce::Graphics& g)
{
    const auto& pal = getPalette (currentSkin());
    const auto labels = zelvo::legible::reach (pal.dim, pal.panel, 5.0f);
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (pal.background.withAlpha ((juce::uint8) 0xf0));
    g.fillRoundedRectangle (bounds, 3.0f);
    LookAndFeel::drawPanel (g, bounds, words.title, true);

    g.setFont (LookAndFeel::font (12.5f));
    if (! whereButtons.empty())
    {
        const auto first = whereButtons.front()->getBounds();
        g.setColour (labels);
        g.drawText ("WHERE", juce::Rectangle<int> (kMargin, first.getY(), 58, first.getHeight()),
                    juce::Justification::centredLeft, false);
    }

    if (words.hasAmount)
    {
        const auto a = amount.getBounds();
        // Cut to a whole number the same way as in getState, so the percentage shown is the one
        // saved.
        const int value = (int) std::trunc (amount.getValue());
        if (wide)
        {
            g.setColour (labels);
            // Fits in the 70 units that resized leaves before the slider in a wide dock; a narrow
            // one leaves only 4, so the label is dropped.
            g.drawText ("AMOUNT", juce::Rectangle<int> (a.getX() - 64, a.getY(), 58, a.getHeight()),
                        juce::Justification::centredRight, false);
        }
        g.setColour (pal.text);
        g.drawText (amountWord (value) + "  " + juce::String (value) + "%",
                    juce::Rectangle<int> (a.getRight() + 8, a.getY(), 90, a.getHeight()),
                    juce::Justification::centredLeft, false);
    }

    // Wrapped by word, never squeezed: at most as many lines as the area holds.
    const auto area = messageArea();
    const auto font = LookAndFeel::font (kMessageFont);
    g.setFont (font);
    g.setColour (message.isNotEmpty() ? pal.text.withAlpha ((juce::uint8) 0xcc) : labels);
    // The line limit is the number of whole lines that fit, at least one: an area 54 high with
    // lines of 13 allows 4. Bottom alignment keeps a single line level with the buttons.
    g.drawFittedText (message.isNotEmpty() ? message : words.hint, area, juce::Justification::bottomLeft,
                      std::max (1, (int) ((float) area.getHeight() / font.getHeight())), 1.0f);
}

} // namespace zelvo::mordavel::ui
