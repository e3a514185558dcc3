#pragma once

#include "ControlSetup.h"
#include "HistoryNames.h"
#include "LookAndFeel.h"
#include "ZelvoMordavelProcessor.h"

#include "JuceEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zelvo::mordavel
{
// Readable parameter names in test listings.
inline void PrintTo (Skin skin, std::ostream* os)
{
    *os << (skin == Skin::space ? "NOCHE" : "ZELVO");
}
} // namespace zelvo::mordavel

namespace widgettest
{
using zelvo::mordavel::Skin;
using zelvo::mordavel::ui::HistoryNames;
namespace param = zelvo::mordavel::param;

/** A menu that would have been shown: what it held and where its choice goes. */
struct MenuCatcher
{
    juce::PopupMenu menu;
    std::function<void (int)> done;
    int shown = 0;

    auto shower()
    {
        return [this] (const juce::PopupMenu& m, const juce::PopupMenu::Options&, std::function<void (int)> d) {
            menu = m;
            done = std::move (d);
            ++shown;
        };
    }

    /** Chooses an item as the user would (the callback runs later, so this is the same). */
    void choose (int id)
    {
        ASSERT_TRUE (done != nullptr) << "no menu was shown";
        auto callback = std::move (done);
        done = nullptr;
        callback (id);
    }
};

/** One item of a menu, with the titles of the submenus it sits in. */
struct MenuRow
{
    juce::String path; // submenu titles joined by " > ", empty at the top
    juce::String text;
    int id = 0;
    bool enabled = true, ticked = false, header = false, separator = false, submenu = false;
};

inline void flattenInto (const juce::PopupMenu& menu, const juce::String& path, std::vector<MenuRow>& rows)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        MenuRow row;
        row.path = path;
        row.text = item.text;
        row.id = item.itemID;
        row.enabled = item.isEnabled;
        row.ticked = item.isTicked;
        row.header = item.isSectionHeader;
        row.separator = item.isSeparator;
        row.submenu = item.subMenu != nullptr;
        rows.push_back (row);
        if (item.subMenu != nullptr)
            flattenInto (*item.subMenu, path.isEmpty() ? item.text : path + " > " + item.text, rows);
    }
}

/** Every item of a menu and its submenus, depth first, in order. */
inline std::vector<MenuRow> flatten (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    flattenInto (menu, {}, rows);
    return rows;
}

inline const MenuRow* findId (const std::vector<MenuRow>& rows, int id)
{
    for (const auto& row : rows)
        if (row.id == id && ! row.submenu && ! row.header)
            return &row;
    return nullptr;
}

/** The item of an id; a failure and an empty row when there is none. */
inline const MenuRow& itemOf (const std::vector<MenuRow>& rows, int id)
{
    static const MenuRow none;
    if (const auto* row = findId (rows, id))
        return *row;
    ADD_FAILURE() << "no item " << id;
    return none;
}

inline const MenuRow* findText (const std::vector<MenuRow>& rows, const juce::String& text)
{
    for (const auto& row : rows)
        if (row.text == text)
            return &row;
    return nullptr;
}

inline juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** A fresh processor in a fresh product folder, with the window's look as the
    process-wide default (fonts that name no typeface resolve through it), and
    a status sink that keeps what was said. Nothing runs on timers: tests step
    the pad engine and the panels by hand. */
class WidgetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        zelvo::mordavel::getUserProductFolder().deleteRecursively();
        savedSkin = zelvo::mordavel::currentSkin();
        look = std::make_unique<zelvo::mordavel::LookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel (look.get());
        proc = std::make_unique<ZelvoMordavelProcessor>();
        proc->pad->stopTimer();
        proc->pad->clock = [this] { return nowMs; };
    }

    void TearDown() override
    {
        proc.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        look.reset();
        zelvo::mordavel::currentSkin() = savedSkin;
        zelvo::mordavel::getUserProductFolder().deleteRecursively();
    }

    void useSkin (Skin skin)
    {
        zelvo::mordavel::currentSkin() = static_cast<int> (skin);
        look->applyColours();
    }

    const zelvo::mordavel::Palette& palette() const
    {
        return zelvo::mordavel::getPalette (zelvo::mordavel::currentSkin());
    }

    float plain (int index) const
    {
        auto* p = proc->params[(size_t) index];
        return p->convertFrom0to1 (p->getValue());
    }

    void setPlain (int index, float value)
    {
        auto* p = proc->params[(size_t) index];
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    /** One tick of the pad engine's timer, 16 ms after the last. */
    void tickPad (double ms = 16.0)
    {
        nowMs += ms;
        proc->pad->timerCallback();
    }

    /** The labels of the undo steps, oldest first. */
    juce::StringArray stepLabels() const
    {
        // The undo manager lists the newest first.
        const auto names = proc->undoManager.getUndoDescriptions();
        juce::StringArray labels;
        for (int i = names.size(); --i >= 0;)
            labels.add (HistoryNames::labelOf (names[i]));
        return labels;
    }

    int stepCount() const { return proc->undoManager.getUndoDescriptions().size(); }

    std::function<void (const juce::String&)> sink()
    {
        return [this] (const juce::String& text) { said.add (text); };
    }

    std::unique_ptr<zelvo::mordavel::LookAndFeel> look;
    std::unique_ptr<ZelvoMordavelProcessor> proc;
    juce::StringArray said;
    double nowMs = 1000.0;

private:
    int savedSkin = 1;
};

/** Test names for tests run in both skins. */
inline std::string skinName (const testing::TestParamInfo<Skin>& info)
{
    return info.param == Skin::space ? "Noche" : "Zelvo";
}

//==============================================================================
/** Pictures are painted at four times their size, so a probe lands on pixels
    well inside a shape. */
constexpr int probeScale = 4;

inline juce::Image paintAt (juce::Component& c, juce::Colour background, int scale = probeScale)
{
    juce::Image image (juce::Image::ARGB, c.getWidth() * scale, c.getHeight() * scale, true);
    juce::Graphics g (image);
    g.fillAll (background);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    c.paintEntireComponent (g, true);
    return image;
}

/** The pixel under a point given in component units. */
inline juce::Colour probe (const juce::Image& image, float x, float y)
{
    return image.getPixelAt ((int) (x * probeScale), (int) (y * probeScale));
}

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return channelDistance (a, b) <= tolerance;
}

/** Pixels in a region (component units) within tolerance of a colour. */
inline int countNear (const juce::Image& image, juce::Rectangle<float> region, juce::Colour c, int tolerance = 3)
{
    const auto pixels = (region * (float) probeScale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    int count = 0;
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            if (near (image.getPixelAt (x, y), c, tolerance))
                ++count;
    return count;
}

} // namespace widgettest
