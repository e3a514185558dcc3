#pragma once

#include "LookAndFeel.h"

#include "JuceEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <memory>
#include <ostream>

namespace zelvo::mordavel
{
// Readable parameter names in test listings.
inline void PrintTo (Skin skin, std::ostream* os)
{
    *os << (skin == Skin::space ? "NOCHE" : "ZELVO");
}
} // namespace zelvo::mordavel

namespace looktest
{
using zelvo::mordavel::Skin;

/** The look installed as the process-wide default (fonts that name no
    typeface resolve through it) in a chosen skin; both undone afterwards. */
class LookTest : public testing::Test
{
protected:
    void useSkin (Skin skin)
    {
        zelvo::mordavel::currentSkin() = static_cast<int> (skin);
        look->applyColours();
    }

    const zelvo::mordavel::Palette& palette() const { return zelvo::mordavel::getPalette (zelvo::mordavel::currentSkin()); }

    void SetUp() override
    {
        savedSkin = zelvo::mordavel::currentSkin();
        look = std::make_unique<zelvo::mordavel::LookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel (look.get());
    }

    void TearDown() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        look.reset();
        zelvo::mordavel::currentSkin() = savedSkin;
    }

    std::unique_ptr<zelvo::mordavel::LookAndFeel> look;

private:
    int savedSkin = 1;
};

/** Test names for tests run in both skins. */
inline std::string skinName (const testing::TestParamInfo<Skin>& info)
{
    return info.param == Skin::space ? "Noche" : "Zelvo";
}

/** Drawings are made at four times their size, so a probe one unit inside a
    shape lands on fully covered pixels. */
constexpr int probeScale = 4;

inline juce::Image render (int width, int height, juce::Colour background,
                           const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, width * probeScale, height * probeScale, true);
    {
        juce::Graphics g (image);
        g.fillAll (background);
        g.addTransform (juce::AffineTransform::scale ((float) probeScale));
        paint (g);
    }
    return image;
}

/** The pixel under a point given in drawing units. */
inline juce::Colour probe (const juce::Image& image, float x, float y)
{
    return image.getPixelAt ((int) (x * probeScale), (int) (y * probeScale));
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

/** What colour c paints over an opaque background. */
inline juce::Colour over (juce::Colour background, juce::Colour c)
{
    return background.overlaidWith (c);
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** Pixels in a region (drawing units) within tolerance of a colour. */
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

/** Pixels in a region that differ from a colour by more than a tolerance. */
inline int countOff (const juce::Image& image, juce::Rectangle<float> region, juce::Colour c, int tolerance = 12)
{
    const auto pixels = (region * (float) probeScale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    return pixels.getWidth() * pixels.getHeight() - countNear (image, region, c, tolerance);
}

} // namespace looktest
