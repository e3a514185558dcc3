#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace zelvo::thanks
{

/** One row of the credits table. */
struct Entry
{
    enum Kind : int
    {
        heading = 0,    // a section's label line
        person = 1,     // a name in a centred row of names
        closing = 3,    // a title line and its note
        dedication = 4  // a large title line and its note
    };

    int kind;
    const char* text; // UTF-8
    const char* note; // UTF-8, may be empty
};

/** The built-in credits: the dedication, sections of names, the closing line. */
const std::vector<Entry>& entries();

/** The clickable product name in the header. Draws nothing: the header
    painting draws the name beneath it. A left click released inside it
    calls onClick. Message thread. */
class NameSpot : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    NameSpot();

    void mouseUp (const juce::MouseEvent&) override;

    std::function<void()> onClick;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameSpot)
};

/** The thank-you page: a full-window credits page with its own fixed
    colours (it does not follow the skin), whose lines fade in one after
    another. Scrolls when taller than the window; any click, Escape, Return
    or Space closes it.

    Message thread. Its timer (33 ms, 66 ms after 3 s) only advances elapsed
    and repaints; tests may step timerCallback by hand. */
class Page : public juce::Component,
             public juce::Timer
{
public:
    enum class Style : int
    {
        title = 1,
        note = 2,
        label = 3,
        name = 4 // only names react to the mouse
    };

    struct Item
    {
        juce::String text;
        juce::Font font;
        juce::Rectangle<float> bounds; // page coordinates, before scrolling
        Style style;
        float order; // place in the reveal: 0, 1, 2 ... in the order added
    };

    /** Over the built-in credits. */
    Page();
    /** Over another table (the page keeps a copy of the rows, not of their strings). */
    explicit Page (std::vector<Entry> table);
    ~Page() override;

    /** Lays the page over parent's whole area and starts the reveal again. */
    void showOver (juce::Component& parent);

    /** Lays the page out for a size: the largest name size from 17 down to
        11, in 0.5 steps, at which the content fits the view. */
    void build (float width, float height);
    /** One layout pass at a name size (no centring, no clamping). */
    void layOut (float width, float height, float size);

    /** The largest scroll offset: content height less the view height, at least 0. */
    float maxScroll() const noexcept;
    void clampScroll() noexcept;

    /** Every font of the page: the default sans-serif face, extra kerning k. */
    static juce::Font engraved (float size, float kerning);
    /** How far an item of this order has faded in at elapsed seconds, 0 .. 1. */
    static float reveal (float elapsedSeconds, float order) noexcept;
    /** The bottom hint's alpha at elapsed seconds. */
    static float hintAlpha (float elapsedSeconds) noexcept;
    /** The hint line for the current layout and size. */
    juce::String hintText() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void timerCallback() override;

    std::function<void()> onClose;
    juce::String productName { "ZELVO MORDAVEL" };
    std::vector<Item> items;
    float scroll = 0.0f;
    float elapsed = 0.0f;
    float contentHeight = 0.0f;
    int hover = -1;

    // The last layout's measures.
    float columnWidth = 0.0f;
    float margin = 0.0f;
    float viewHeight = 0.0f;
    float nameSize = 17.0f;

    static constexpr int kFastTickMs = 33;
    static constexpr int kSlowTickMs = 66;

private:
    void close();
    void scrollBy (float delta);
    juce::Colour colourOf (const Item&, int index, float glowX, float width) const;

    std::vector<Entry> table;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Page)
};

} // namespace zelvo::thanks
