/*
 * Shows an UndoManager's steps as a list and moves through them on a click. Redo steps stand on
 * top, the current step below them is marked NOW, older steps follow, and a last row stands for
 * the state before the first step. A timer copies the step names under the lock into past and
 * future, and rows are counted and painted from those copies without locking. A click turns the
 * distance from the NOW row into that many undo or redo calls, then refreshes the copies at once.
 */
#include "HistoryPanel.h"

#include "Capitals.h"
#include "Legible.h"
#include "LookAndFeel.h"
#include "Palette.h"
#include "ZelvoMordavelProcessor.h"

#include <algorithm>
#include <limits>

namespace zelvo::mordavel::ui
{
namespace
{
    /** The leading decimal digits of text as a number; 0 without any. Long
        digit runs saturate instead of overflowing. */
    juce::int64 leadingMillis (const juce::String& text) noexcept
    {
        // Low enough that one more round cannot overflow: even kCap * 10 + 9 stays below the int64
        // maximum. The check therefore can come after the multiplication.
        constexpr auto kCap = std::numeric_limits<juce::int64>::max() / 10 - 10;
        juce::int64 value = 0;
        // Stops at the first character that is not a digit, the terminator included: "12ab" gives
        // 12 and "ab" gives 0.
        for (auto p = text.getCharPointer(); juce::CharacterFunctions::isDigit (*p); ++p)
            value = std::min (kCap, value * 10 + (juce::int64) (*p - '0'));
        return value;
    }

    juce::String steps (int n, const char* const one, const char* const many)
    {
        return juce::String (n) + (n == 1 ? one : many);
    }
} // namespace

HistoryPanel::HistoryPanel (ZelvoMordavelProcessor& proc)
    : HistoryPanel (proc.undoManager, proc.stateLock)
{
}

// Keeps references to both arguments, so the undo manager and the lock must outlive the panel. The
// lock has to be the one that other users of the undo manager hold.
HistoryPanel::HistoryPanel (juce::UndoManager& undoManagerToUse, const juce::CriticalSection& lockToUse)
    : undoManager (undoManagerToUse), lock (lockToUse)
{
    setWantsKeyboardFocus (true);

    list.setRowHeight (kRowHeight);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    // Keys stay with the panel: a row selected by the keyboard would mean nothing.
    list.setWantsKeyboardFocus (false);
    list.setModel (this);
    addAndMakeVisible (list);

    closeButton.setButtonText ("CLOSE");
    closeButton.getProperties().set ("style", "pill");
    closeButton.setTooltip ("Close HISTORY (ESC)");
    closeButton.setWantsKeyboardFocus (false);
    closeButton.setMouseClickGrabsKeyboardFocus (false);
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);

    reload();
    startTimer (kPeriodMs);
}

HistoryPanel::~HistoryPanel()
{
    stopTimer();
    // The list is a member and is destroyed after this body, so it must let go of its model, this
    // panel, first.
    list.setModel (nullptr);
}

//==============================================================================
void HistoryPanel::reload()
{
    juce::StringArray freshPast, freshFuture;
    {
        // Both lists are read under one lock, or a step made in between could appear in both or in
        // neither. The lock ends before the list box is touched.
        const juce::ScopedLock sl (lock);
        freshPast = undoManager.getUndoDescriptions();
        freshFuture = undoManager.getRedoDescriptions();
    }

    // Without a change the list is left alone, so the timer neither repaints it nor pulls back a
    // user who has scrolled away.
    if (freshPast == past && freshFuture == future)
        return;

    past = std::move (freshPast);
    future = std::move (freshFuture);
    list.updateContent();
    // future.size() is the index of the NOW row. The content must be updated first, so that the
    // list knows the new row count.
    list.scrollToEnsureRowIsOnscreen (future.size());
    list.repaint();
}

void HistoryPanel::timerCallback()
{
    reload();
}

int HistoryPanel::getNumRows()
{
    // The extra row is OPENED, so an empty history still has one row.
    return past.size() + future.size() + 1;
}

juce::String HistoryPanel::timeOf (const juce::String& stepName)
{
    // A name without a separator, or with no positive number after it, has no time and the row is
    // drawn without one. The result is in the local time zone.
    const auto cut = stepName.indexOfChar (stepStampSeparator);
    if (cut < 0)
        return {};
    const auto millis = leadingMillis (stepName.substring (cut + 1));
    if (millis <= 0)
        return {};
    return juce::Time (millis).formatted ("%H:%M:%S");
}

HistoryPanel::Row HistoryPanel::rowAt (int row) const
{
    // Both lists hold the nearest step first, so future is read backwards. With two redo and three
    // past steps, row 0 is future[1], row 1 is future[0], row 2 is past[0] and NOW, row 4 is
    // past[2] and row 5 is OPENED.
    const int f = future.size();
    const int p = past.size();

    Row r;
    r.now = row == f;
    r.redo = row < f;

    juce::String stepName;
    if (row >= 0 && row < f)
        stepName = future[f - 1 - row];
    else if (row >= f && row < f + p)
        stepName = past[row - f];
    else
    {
        // With no past steps this row is also row f, so OPENED itself is NOW. Rows out of range
        // end here as well.
        r.label = "OPENED";
        return r;
    }

    r.label = zelvo::capitals::upper (labelOf (stepName));
    r.time = timeOf (stepName);
    return r;
}

//==============================================================================
juce::String HistoryPanel::goTo (int row)
{
    const int f = future.size();
    const int p = past.size();
    juce::String message;
    {
        // Held across the whole loop, so a thread waiting for the lock does not see the steps in
        // between. With f = 2, row 0 redoes twice and row 5 undoes three times. The NOW row
        // matches neither branch, and its empty message keeps say from being called.
        const juce::ScopedLock sl (lock);
        if (row >= 0 && row < f)
        {
            const int n = f - row;
            for (int i = 0; i < n; ++i)
                undoManager.redo();
            message = "REDO  |  FORWARD " + steps (n, " STEP", " STEPS");
        }
        else if (row > f && row <= f + p)
        {
            const int n = row - f;
            for (int i = 0; i < n; ++i)
                undoManager.undo();
            message = "UNDO  |  BACK " + steps (n, " STEP", " STEPS");
        }
    }
    reload();
    return message;
}

void HistoryPanel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    const auto message = goTo (row);
    if (message.isNotEmpty() && say)
        say (message);
}

//==============================================================================
void HistoryPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    const auto& pal = getPalette (currentSkin());
    const auto r = rowAt (row);
    const int w = std::max (width - 4, 0);
    const int h = std::max (height - 2, 0);

    if (r.now)
    {
        g.setColour (pal.accent.withAlpha ((juce::uint8) (pal.space ? 0x29 : 0x38)));
        g.fillRoundedRectangle (juce::Rectangle<int> (2, 1, w, h).toFloat(), 3.0f);
        g.setColour (pal.accent);
        g.fillRect (2, 5, 2, std::max (h - 8, 0));
    }

    const auto dimmed = zelvo::legible::reach (pal.dim.interpolatedWith (pal.panel, 0.35f), pal.panel, 3.0f);
    // Past steps are drawn at 0xcc of 0xff, which is 80 percent opacity, between the full NOW row
    // and the dimmed redo rows.
    const auto labelColour = r.now ? pal.text : r.redo ? dimmed : pal.text.withAlpha ((juce::uint8) 0xcc);
    g.setColour (labelColour);
    g.setFont (LookAndFeel::font (13.5f));
    // The label stops at w - 72 and is shortened if too long, leaving the right side to the time.
    // At w = 292 it ends at 220, and the time is set against 286.
    g.drawText ((r.now ? "NOW   " : "") + r.label, juce::Rectangle<int> (12, 1, std::max (w - 84, 0), h),
                juce::Justification::centredLeft, true);

    if (r.time.isNotEmpty())
    {
        g.setColour (r.redo ? dimmed : zelvo::legible::reach (pal.dim, pal.panel, 5.0f));
        g.setFont (LookAndFeel::font (12.0f));
        g.drawText (r.time, juce::Rectangle<int> (10, 1, std::max (w - 16, 0), h), juce::Justification::centredRight,
                    false);
    }
}

void HistoryPanel::paint (juce::Graphics& g)
{
    const auto& pal = getPalette (currentSkin());
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (pal.background.withAlpha ((juce::uint8) 0xf5));
    g.fillRoundedRectangle (bounds, 3.0f);
    LookAndFeel::drawPanel (g, bounds, "HISTORY", true);

    g.setColour (zelvo::legible::reach (pal.dim, pal.panel, 5.0f));
    g.setFont (LookAndFeel::font (12.0f));
    g.drawText ("CLICK A STEP TO GO THERE", juce::Rectangle<int> (16, getHeight() - 36, std::max (getWidth() - 120, 0), 24),
                juce::Justification::centredLeft, true);
}

void HistoryPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Leaves 40 above for the title and 44 below for the hint and the button. At 400 high the list
    // ends at 356 and the button starts at 364. The hint drawn in paint ends 12 short of the
    // button, so these numbers belong together.
    list.setBounds (12, 40, std::max (w - 24, 0), std::max (h - 84, 0));
    closeButton.setBounds (w - 92, h - 36, 76, 24);
}

bool HistoryPanel::keyPressed (const juce::KeyPress& key)
{
    // Escape with a modifier is passed on. Plain Escape counts as handled even when onClose is
    // empty.
    if (! key.isKeyCode (juce::KeyPress::escapeKey) || key.getModifiers().isAnyModifierKeyDown())
        return false;
    if (onClose)
        onClose();
    return true;
}

} // namespace zelvo::mordavel::ui
