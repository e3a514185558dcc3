// The thank-you page: layout, shrinking, centring, scrolling, keys, the
// reveal by elapsed time, and the product-name spot that opens it.
#include "Thanks.h"

#include "LookTestSupport.h"
#include "MouseSupport.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

using namespace looktest;
using zelvo::thanks::Entry;
using zelvo::thanks::NameSpot;
using zelvo::thanks::Page;

namespace
{
    // The text character is left at 0, so the page has to recognise a key by its code and
    // modifiers.
    juce::KeyPress key (int code, int modifiers = 0)
    {
        return juce::KeyPress (code, juce::ModifierKeys (modifiers), 0);
    }

    /** n short names under one heading. */
    std::vector<Entry> namesTable (int n)
    {
        // The table points into these strings, so they live as long as the binary.
        static std::map<int, std::vector<juce::String>> store;
        // The first request for a size creates an empty list, which is then filled once. Later
        // requests reuse it unchanged, so pointers held by earlier tables stay valid; a map also
        // leaves its other lists in place when a new size is added.
        auto& names = store[n];
        if (names.empty())
            for (int i = 0; i < n; ++i)
                names.push_back ("Name Number " + juce::String (i));

        // The shape is one heading, n people and one closing line, so a table for 2 has four
        // entries.
        std::vector<Entry> table { { Entry::heading, "MANY", "" } };
        for (const auto& name : names)
            table.push_back ({ Entry::person, name.toRawUTF8(), "" });
        table.push_back ({ Entry::closing, "The end", "a note" });
        return table;
    }

    // Returns pointers into page.items in layout order. They hold only until the page is laid out
    // again or its items change, so fetch them after the last setSize.
    std::vector<const Page::Item*> itemsOf (const Page& page, Page::Style style)
    {
        std::vector<const Page::Item*> found;
        for (const auto& item : page.items)
            if (item.style == style)
                found.push_back (&item);
        return found;
    }

    // Paints straight into an image at one pixel per unit, with no window needed. The sides are at
    // least 1 because an image cannot be empty, while some tests make pages with no area.
    juce::Image paint (Page& page)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, page.getWidth()), juce::jmax (1, page.getHeight()), true);
        juce::Graphics g (image);
        page.paint (g);
        return image;
    }
} // namespace

// Uses the look fixture because the layout measures text, and fonts without a typeface name
// resolve through the default look.
class Thanks : public LookTest
{
};

TEST_F (Thanks, ColumnAndViewOverTheContent)
{
    Page page;
    page.setSize (1000, 864);
    // The column is the width less 80, here 1000 - 80 = 920, and the margin is half of what
    // remains. The view is the height less 30, so 864 gives 834.
    EXPECT_FLOAT_EQ (page.columnWidth, 920.0f);
    EXPECT_FLOAT_EQ (page.margin, 40.0f);
    EXPECT_FLOAT_EQ (page.viewHeight, 834.0f);

    // The built-in credits fit at the largest size and sit in the middle.
    EXPECT_FLOAT_EQ (page.nameSize, 17.0f);
    EXPECT_LT (page.contentHeight, page.viewHeight);
    EXPECT_FLOAT_EQ (page.maxScroll(), 0.0f);
    EXPECT_EQ (page.hintText(), "CLICK OR ESC = CLOSE");

    // An assertion that ends the test, since the next lines index the first two items.
    ASSERT_GE (page.items.size(), 2u);
    EXPECT_EQ (page.items[0].text, "THANK YOU");
    EXPECT_EQ (page.items[1].text, "ZELVO MORDAVEL exists because of these people.");
    for (size_t i = 0; i < page.items.size(); ++i)
    {
        const auto& item = page.items[i];
        EXPECT_FLOAT_EQ (item.order, (float) i);
        // Boxes may overhang the column by 2 units on each side, the slack that name boxes carry
        // around their text.
        EXPECT_GE (item.bounds.getX(), 40.0f - 2.0f) << item.text;
        EXPECT_LE (item.bounds.getRight(), 960.0f + 2.0f) << item.text;
        // Names are left out because several can share a row, where a single name is off centre
        // although the row as a whole is centred.
        if (item.style != Page::Style::name)
        {
            EXPECT_NEAR (item.bounds.getCentreX(), 500.0f, 1e-3f) << item.text;
        }
    }

    // Every credited row is there, in capitals.
    int names = 0;
    // Counted from the table itself, so adding a credited person needs no change here.
    for (const auto& e : zelvo::thanks::entries())
        names += e.kind == Entry::person ? 1 : 0;
    EXPECT_EQ ((int) itemsOf (page, Page::Style::name).size(), names);
    EXPECT_EQ (itemsOf (page, Page::Style::name).front()->text, "THE SOUND DESIGNERS");
}

TEST_F (Thanks, ShortContentIsCentredAndCannotScroll)
{
    Page page (namesTable (2));
    page.setSize (1000, 864);
    EXPECT_FLOAT_EQ (page.nameSize, 17.0f);
    // The free height is split evenly above and below. The first item would otherwise start at 34,
    // its offset at size 17.
    const float shift = (page.viewHeight - page.contentHeight) / 2.0f;
    EXPECT_GT (shift, 100.0f);
    EXPECT_NEAR (page.items[0].bounds.getY(), 34.0f + shift, 1e-3f);

    // The key counts as handled even though there is nowhere to scroll, so it is not passed on to
    // other components.
    EXPECT_TRUE (page.keyPressed (key (juce::KeyPress::pageDownKey)));
    EXPECT_FLOAT_EQ (page.scroll, 0.0f);
}

TEST_F (Thanks, TooTallShrinksInHalfSteps)
{
    // The fewest names that no longer fit at 17.
    int n = 10;
    // The limit is searched for instead of written down because it depends on the font's
    // measurements. The search goes in tens, so n is exact only to within ten names, and the
    // assertion at 5000 stops it if the content never grows too tall.
    for (;; n += 10)
    {
        Page probe (namesTable (n));
        // layOut uses the size it is given, whereas setSize picks one. That lets the test ask what
        // would happen at a size the page did not choose.
        probe.layOut (1000.0f, 864.0f, 17.0f);
        if (probe.contentHeight > 834.0f)
            break;
        ASSERT_LT (n, 5000);
    }

    Page page (namesTable (n));
    page.setSize (1000, 864);
    EXPECT_LT (page.nameSize, 17.0f);
    EXPECT_GT (page.nameSize, 11.0f);
    // Doubling turns half steps into whole numbers: 16.5 becomes 33 with remainder 0, while 16.25
    // would leave 0.5.
    EXPECT_FLOAT_EQ (std::fmod (page.nameSize * 2.0f, 1.0f), 0.0f) << "0.5 steps";
    EXPECT_LE (page.contentHeight, page.viewHeight) << "fits at the size chosen";

    // One half step larger would not have fitted.
    Page probe (namesTable (n));
    // Shows that the page took the largest size that fits and did not shrink further than needed.
    // If it chose 16.5, this lays out at 17 again.
    probe.layOut (1000.0f, 864.0f, page.nameSize + 0.5f);
    EXPECT_GT (probe.contentHeight, 834.0f);
}

TEST_F (Thanks, HugeTableStopsAtElevenAndScrolls)
{
    // Enough names to overflow even at the smallest size, so the page has to scroll.
    Page page (namesTable (3000));
    page.setSize (1000, 864);
    EXPECT_FLOAT_EQ (page.nameSize, 11.0f);
    EXPECT_GT (page.contentHeight, page.viewHeight + 2000.0f);
    EXPECT_FLOAT_EQ (page.maxScroll(), page.contentHeight - 834.0f);
    EXPECT_EQ (page.hintText(), "SCROLL = MOVE   CLICK OR ESC = CLOSE");
    // The top offset shrinks with the lettering: 34 * 11 / 17 = 22. Content taller than the view
    // gets no centring shift, which would put its start out of reach.
    EXPECT_NEAR (page.items[0].bounds.getY(), 34.0f * 11.0f / 17.0f, 1e-3f) << "not centred";

    struct Case
    {
        int code;
        float delta;
    };
    const Case cases[] = { { juce::KeyPress::downKey, 120.0f }, { juce::KeyPress::pageDownKey, 500.0f },
                           { juce::KeyPress::upKey, -120.0f }, { juce::KeyPress::pageUpKey, -500.0f } };
    for (const auto& c : cases)
    {
        // Starts far from both ends. The content exceeds the view by more than 2000, so the
        // results, from 500 to 1500, are not clamped and show the full step.
        page.scroll = 1000.0f;
        EXPECT_TRUE (page.keyPressed (key (c.code)));
        EXPECT_FLOAT_EQ (page.scroll, 1000.0f + c.delta) << c.code;
    }

    // Clamped at both ends.
    for (int i = 0; i < 200; ++i)
        page.keyPressed (key (juce::KeyPress::pageDownKey));
    EXPECT_FLOAT_EQ (page.scroll, page.maxScroll());
    // 200 steps of 120 cover 24000 units. A much longer table would need more presses to get back
    // to the top.
    for (int i = 0; i < 200; ++i)
        page.keyPressed (key (juce::KeyPress::upKey));
    EXPECT_FLOAT_EQ (page.scroll, 0.0f);

    // The wheel: 160 units a whole notch, down for a negative delta.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    page.mouseWheelMove (mouse::event (page, { 10.0f, 10.0f }, {}, { 10.0f, 10.0f }), wheel);
    EXPECT_FLOAT_EQ (page.scroll, 160.0f);
    // Five notches up ask for 800 units with only 160 to go back, so the scroll stops at 0.
    wheel.deltaY = 5.0f;
    page.mouseWheelMove (mouse::event (page, { 10.0f, 10.0f }, {}, { 10.0f, 10.0f }), wheel);
    EXPECT_FLOAT_EQ (page.scroll, 0.0f);

    // A taller window clamps a scroll that no longer fits.
    page.scroll = page.maxScroll();
    // The view grows from 834 to 2970, so the old end of the scroll lies past the new one and has
    // to be pulled back during the resize.
    page.setSize (1000, 3000);
    EXPECT_FLOAT_EQ (page.scroll, page.maxScroll());
}

TEST_F (Thanks, NamesFillCentredRows)
{
    // Long names in a 320 column: two never share a row, each is centred.
    static const juce::String longName = "A Rather Long Name For A Row";
    const std::vector<Entry> table { { Entry::person, longName.toRawUTF8(), "" },
                                     { Entry::person, longName.toRawUTF8(), "" },
                                     { Entry::heading, "SHORT ONES", "" }, // ends the long names' row
                                     { Entry::person, "Bo", "" },
                                     { Entry::person, "Ai", "" } };
    Page page (table);
    page.setSize (400, 2000);
    ASSERT_FLOAT_EQ (page.columnWidth, 320.0f);
    const auto names = itemsOf (page, Page::Style::name);
    ASSERT_EQ (names.size(), 4u);
    // Guards the premise: if a font made two long names fit in 320 together, the row checks below
    // would prove nothing.
    ASSERT_GT (names[0]->bounds.getWidth() * 2.0f, 320.0f) << "the names must be wide enough for this test";

    EXPECT_GT (names[1]->bounds.getY(), names[0]->bounds.getY()) << "the second long name starts a row";
    EXPECT_NEAR (names[0]->bounds.getCentreX(), 200.0f, 1e-3f);
    EXPECT_NEAR (names[1]->bounds.getCentreX(), 200.0f, 1e-3f);

    // Two short names share the last row, centred together with a gap of 30 u between them.
    EXPECT_FLOAT_EQ (names[2]->bounds.getY(), names[3]->bounds.getY());
    // Each name box reaches 2 units beyond its text on both sides. Taking those off leaves the gap
    // between the texts themselves.
    const float gap = names[3]->bounds.getX() + 2.0f - (names[2]->bounds.getRight() - 2.0f);
    EXPECT_NEAR (gap, 30.0f, 1e-3f);
    // The middle of the pair, from the left edge of the first to the right edge of the second, has
    // to be the page's middle, 400 / 2 = 200.
    EXPECT_NEAR ((names[2]->bounds.getX() + names[3]->bounds.getRight()) / 2.0f, 200.0f, 1e-3f);
    // A row is 1.75 times the name size, 29.75 at 17. The page is 2000 high so that the lettering
    // keeps its largest size.
    EXPECT_FLOAT_EQ (names[0]->bounds.getHeight(), 1.75f * 17.0f);
}

TEST_F (Thanks, NarrowWindowsNeverTurnTheColumnInsideOut)
{
    // Below 80 units the margins alone are wider than the page: the column is 0, not negative.
    for (const int width : { 79, 50, 1 })
    {
        Page page;
        page.setSize (width, 300);
        EXPECT_FLOAT_EQ (page.columnWidth, 0.0f) << width;
        // With a column of 0 the margin is half the page, so a width of 79 gives 39.5 and items
        // stay centred.
        EXPECT_FLOAT_EQ (page.margin, (float) width / 2.0f) << width;
        for (const auto& item : page.items)
        {
            EXPECT_GE (item.bounds.getWidth(), 0.0f) << width << " " << item.text;
            // A width of zero must not leave an infinite or undefined position behind.
            EXPECT_TRUE (std::isfinite (item.bounds.getY()));
        }
        // Each name alone on its row.
        const auto names = itemsOf (page, Page::Style::name);
        for (size_t i = 1; i < names.size(); ++i)
            EXPECT_GT (names[i]->bounds.getY(), names[i - 1]->bounds.getY()) << width;
        // Late enough for the early items to be fully revealed, so painting really handles
        // lettering in boxes with no room. The picture is not examined; the call just has to
        // return.
        page.elapsed = 5.0f;
        paint (page);
    }

    Page page;
    // The boundary itself: 80 - 80 leaves a column of exactly 0.
    page.setSize (80, 300);
    EXPECT_FLOAT_EQ (page.columnWidth, 0.0f);
    page.setSize (0, 0); // nothing laid out, nothing breaks
    // The opposite case, a column 1 unit wide on a page with no height.
    page.setSize (81, 0);
}

TEST_F (Thanks, KeysCloseOnlyWithoutModifiers)
{
    Page page;
    page.setSize (1000, 864);
    int closes = 0;
    page.onClose = [&closes] { ++closes; };

    struct Case
    {
        int code;
        int modifiers;
        bool handled;
        bool closes;
    };
    // A modifier makes even a known key unhandled. Returning false lets JUCE offer the key to the
    // parent component, so shortcuts such as shift with escape can still be used elsewhere.
    const Case cases[] = {
        { juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, false, false },
        { juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, false, false },
        { juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, false, false },
        { juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, false, false },
        { 'q', 0, false, false },
        { juce::KeyPress::escapeKey, 0, true, true },
        { juce::KeyPress::returnKey, 0, true, true },
        { juce::KeyPress::spaceKey, 0, true, true },
    };
    for (const auto& c : cases)
    {
        // Started anew for each case, because a case that closes the page stops it.
        page.startTimer (Page::kFastTickMs);
        const int before = closes;
        EXPECT_EQ (page.keyPressed (key (c.code, c.modifiers)), c.handled) << c.code << " " << c.modifiers;
        EXPECT_EQ (closes - before, c.closes ? 1 : 0) << c.code << " " << c.modifiers;
        // The close handler here only counts, so the page itself must stop the timer. An owner
        // that sets onClose does not have to.
        EXPECT_EQ (page.isTimerRunning(), ! c.closes) << c.code;
    }
    page.stopTimer();
}

TEST_F (Thanks, ShowOverRestartsTheRevealAndAnyClickCloses)
{
    juce::Component parent;
    parent.setSize (1000, 864);
    Page page (namesTable (3000));

    // One call attaches the page, fits it to the parent, shows it and starts the timer. The name
    // size of 11 checked below shows that the layout was done for that area.
    page.showOver (parent);
    EXPECT_EQ (page.getParentComponent(), &parent);
    EXPECT_TRUE (page.isVisible());
    EXPECT_EQ (page.getBounds(), parent.getLocalBounds());
    EXPECT_EQ (page.getTimerInterval(), 33);
    EXPECT_FLOAT_EQ (page.nameSize, 11.0f);

    // 33 ms a tick until past 3 s, then 66 ms.
    int ticks = 0;
    // Ticks are made by calling timerCallback directly, so no message loop or waiting is involved.
    // The limit of 1000 ends the loop if the interval never changes.
    while (page.getTimerInterval() == 33 && ticks < 1000)
    {
        page.timerCallback();
        ++ticks;
    }
    // 90 ticks make 2.97 s and 91 make 3.003 s, the first total past 3.
    EXPECT_EQ (ticks, 91);
    EXPECT_NEAR (page.elapsed, 91 * 0.033f, 1e-3f);
    // The slower interval also counts as more time: 3.003 + 0.066 = 3.069 s. The reveal would run
    // at half speed if each tick still added 33 ms.
    page.timerCallback();
    EXPECT_NEAR (page.elapsed, 91 * 0.033f + 0.066f, 1e-3f);

    // Shown again: from the top, from the start, still one child.
    page.scroll = 300.0f;
    // Called while the page is already attached, which must reset it without adding a second
    // child.
    page.showOver (parent);
    EXPECT_FLOAT_EQ (page.elapsed, 0.0f);
    EXPECT_FLOAT_EQ (page.scroll, 0.0f);
    EXPECT_EQ (page.getTimerInterval(), 33);
    EXPECT_EQ (parent.getNumChildComponents(), 1);

    // The default close stops the timer and hides the page; any button closes.
    mouse::click (page, { 500.0f, 400.0f }, mouse::right());
    EXPECT_FALSE (page.isVisible());
    EXPECT_FALSE (page.isTimerRunning());

    // An owner's close is kept.
    int closes = 0;
    // Once set, this replaces the default close, and showOver must not overwrite it. Hiding the
    // page is then up to the owner, so it stays visible below.
    page.onClose = [&closes] { ++closes; };
    page.showOver (parent);
    mouse::click (page, { 5.0f, 5.0f }, mouse::left());
    EXPECT_EQ (closes, 1);
    EXPECT_TRUE (page.isVisible()) << "the owner's close decides";
    parent.removeChildComponent (&page);
}

TEST_F (Thanks, RevealFollowsElapsedTime)
{
    struct Case
    {
        float elapsed, order, reveal;
    };
    // An item takes 0.6 s to appear. The first starts at 0.25 s, is half there at 0.55 and
    // complete at 0.85; the one at order 10 starts at 0.43, which is 0.018 s later per item. Times
    // before the start give 0 and times after the end stay at 1.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f },   { 0.25f, 0.0f, 0.0f }, { 0.55f, 0.0f, 0.5f },  { 0.85f, 0.0f, 1.0f },
        { 0.43f, 10.0f, 0.0f }, { 0.73f, 10.0f, 0.5f }, { 1.03f, 10.0f, 1.0f }, { 99.0f, 500.0f, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (Page::reveal (c.elapsed, c.order), c.reveal, 1e-5f) << c.elapsed << " " << c.order;

    // The hint fades in from 1.5 s to 2.3 s and stops at 0.8, so halfway at 1.9 s it is at 0.4.
    EXPECT_FLOAT_EQ (Page::hintAlpha (1.5f), 0.0f);
    EXPECT_NEAR (Page::hintAlpha (1.9f), 0.4f, 1e-5f);
    EXPECT_FLOAT_EQ (Page::hintAlpha (2.3f), 0.8f);
    EXPECT_FLOAT_EQ (Page::hintAlpha (60.0f), 0.8f);

    // Painted: nothing of the lettering before 0.25 s, the lettering after.
    Page page;
    page.setSize (1000, 864);
    Page bare;
    bare.setSize (1000, 864);
    // Cleared after setSize, since laying out fills the items. With the same size and elapsed
    // time, a difference between the two pictures can come only from the items.
    bare.items.clear();

    // 0.25 s is included because the first item starts there with strength 0 and must still leave
    // no trace.
    for (const float t : { 0.0f, 0.2f, 0.25f })
    {
        page.elapsed = bare.elapsed = t;
        EXPECT_TRUE (sameImage (paint (page), paint (bare))) << t;
    }
    page.elapsed = bare.elapsed = 4.0f;
    const auto lettered = paint (page);
    EXPECT_FALSE (sameImage (lettered, paint (bare)));

    // "THANK YOU" is drawn in its box; the first item reaches full strength at 0.85 s.
    const auto box = page.items[0].bounds;
    int lit = 0;
    for (int y = (int) box.getY(); y < (int) box.getBottom(); ++y)
        for (int x = (int) box.getX(); x < (int) box.getRight(); ++x)
            lit += lettered.getPixelAt (x, y).getBrightness() > 0.2f ? 1 : 0;
    // A loose lower bound, as the exact number of bright pixels depends on the font and its
    // smoothing.
    EXPECT_GT (lit, 20);
}

TEST_F (Thanks, HoverMarksTheNameUnderTheMouse)
{
    Page page;
    page.setSize (1000, 864);
    const auto names = itemsOf (page, Page::Style::name);
    ASSERT_FALSE (names.empty());
    const auto target = names.front()->bounds.getCentre();
    // The pointers lead into page.items, so subtracting its start gives the index that hover
    // holds.
    const int index = (int) (names.front() - page.items.data());

    page.mouseMove (mouse::event (page, target, {}, target));
    EXPECT_EQ (page.hover, index);
    page.mouseMove (mouse::event (page, page.items[0].bounds.getCentre(), {}, target));
    EXPECT_EQ (page.hover, -1) << "only names react";
    // Hovers over the name again first, so that leaving the page has a mark to clear.
    page.mouseMove (mouse::event (page, target, {}, target));
    page.mouseExit (mouse::event (page, { -5.0f, -5.0f }, {}, target));
    EXPECT_EQ (page.hover, -1);
}

TEST_F (Thanks, NameSpotOpensOnALeftClickInside)
{
    NameSpot spot;
    spot.setSize (200, 32);
    int opens = 0;
    spot.onClick = [&opens] { ++opens; };

    EXPECT_EQ (spot.getTooltip(), "THANK YOU: the people behind this");
    EXPECT_EQ (spot.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    mouse::click (spot, { 20.0f, 10.0f }, mouse::right());
    EXPECT_EQ (opens, 0) << "right click";

    // Pressed inside but released at x = 260 on a spot 200 wide. Both ends have to be inside for a
    // click to count.
    spot.mouseDown (mouse::event (spot, { 20.0f, 10.0f }, mouse::left(), { 20.0f, 10.0f }));
    spot.mouseUp (mouse::event (spot, { 260.0f, 10.0f }, mouse::left(), { 20.0f, 10.0f }, 1, true));
    EXPECT_EQ (opens, 0) << "released outside";

    mouse::click (spot, { 20.0f, 10.0f }, mouse::left());
    EXPECT_EQ (opens, 1);

    spot.onClick = nullptr;
    // With no callback set, a click has to pass quietly; the test just needs the call to return.
    mouse::click (spot, { 20.0f, 10.0f }, mouse::left());
}
