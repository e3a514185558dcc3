#pragma once

#include "MidiLearnMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zelvo::mordavel::ui
{

/** A docked panel of part chips to tick, quick choices, an optional AMOUNT,
    an optional WHERE row, a message line and three buttons (action, close,
    ORIGINAL). Built twice by the editor: as the RANDOM dock and as the RESET
    panel (makeRandomDock, makeResetPanel in Docks.h).

    Knows nothing of rolling or resetting: it reports the ticked chip ids and
    the amount through the callbacks its owner installs, and keeps its
    choices as a short state string the owner saves between openings.

    Message thread only. Reads and writes nothing outside itself. Its buttons
    never take the keyboard focus, so Return and Escape always reach the dock. */
class RandomDock : public juce::Component
{
public:
    struct Chip
    {
        juce::String id;  // the part word: button text and what the dock reports
        juce::String tip;
    };

    struct Quick
    {
        juce::String name;
        juce::StringArray chipIds; // ticks these, unticks the rest
    };

    /** The wording; the defaults are the RANDOM dock's. */
    struct Words
    {
        juce::String title { "RANDOM" };
        juce::String rollLabel { "ROLL" };
        juce::String closeLabel { "CLOSE" };
        juce::String rollTip { "ROLL (RETURN): roll again. Every roll is one undo step" };
        juce::String closeTip { "Close RANDOM (ESC; the RANDOM key opens it again)" };
        juce::String hint { "TICK WHAT CHANGES, THEN ROLL" };
        bool hasAmount = true;
        juce::StringArray whereLabels;
        juce::StringArray whereTips;
    };

    struct ChipButton : juce::TextButton
    {
        explicit ChipButton (const juce::String& chipId) : juce::TextButton (chipId), id (chipId) {}
        const juce::String id;
    };

    RandomDock (std::vector<Chip> chipList, std::vector<Quick> quickList, const juce::StringArray& ticked,
                Words wording);
    /** With the RANDOM dock's words. */
    RandomDock (std::vector<Chip> chipList, std::vector<Quick> quickList, const juce::StringArray& ticked);
    ~RandomDock() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    /** Reports the ticked chips and AMOUNT / 100 through onRoll; with nothing
        ticked only tells the status sink. */
    void roll();

    /** Ticks exactly the chips whose id is in ids (case-sensitive). */
    void pick (const juce::StringArray& ids);

    /** Shows or hides the ORIGINAL toggle and sets its state. */
    void setOriginal (bool visible, bool showingOriginal);

    /** "AMOUNT|ticked ids|WHERE", for example "60|STEPS|0". */
    juce::String getState() const;
    /** Reads a state string; one without "|" is ignored. Never notifies. */
    void setState (const juce::String& state);

    /** The leading decimal digits of text, 0 when it starts with none; longer
        runs than the cap read kLeadingCap (state strings come from a file). */
    static int leadingNumber (const juce::String& text) noexcept;
    static constexpr int kLeadingCap = 1000000000;

    /** The ticked chip ids, in chip order. */
    juce::StringArray tickedIds() const;

    /** Chip rows at a dock width: the layout's own count. */
    static int chipRows (int numChips, int width) noexcept;
    /** The dock's height at a width: 116 + 30 a chip row, 30 for the
        message's further lines, 30 more for a WHERE row. */
    int heightFor (int width) const noexcept;

    /** Where the message line is drawn, left of the buttons: it wraps there
        by word, its last line level with the buttons, and is never cut short
        or made smaller (it says what a roll left alone). */
    juce::Rectangle<int> messageArea() const noexcept;

    //==============================================================================
    std::function<void (const juce::StringArray&, float)> onRoll;
    std::function<void()> onClose;
    std::function<void()> onOriginal;
    std::function<void()> onAmountStart;
    std::function<void (float)> onAmountChange;
    std::function<void (float)> onAmountEnd;
    /** The status line; empty silences the dock. */
    StatusSink say;

    std::vector<std::unique_ptr<ChipButton>> chips;
    std::vector<std::pair<std::unique_ptr<juce::TextButton>, juce::StringArray>> quickButtons;
    juce::TextButton rollButton;
    juce::TextButton closeButton;
    juce::TextButton originalButton;
    juce::Slider amount;
    juce::String message; // written by the owner; empty shows the hint
    Words words;
    bool wide = true;       // last laid out at least 540 wide
    int originalState = -1; // showing + 2 * visible of the last setOriginal
    std::vector<std::unique_ptr<juce::TextButton>> whereButtons;
    int where = 0;
    bool amountDragging = false;

    static constexpr double kDefaultAmount = 60.0;

private:
    void chipsChanged();
    void chooseWhere (int index);
    void amountMoved();
    float amountFraction() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RandomDock)
};

} // namespace zelvo::mordavel::ui
