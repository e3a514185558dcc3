#pragma once

// Pictures compared with stored ones made by this code, with a tolerance;
// UPDATE_GOLDENS=1 writes them anew instead.

#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace golden
{
    constexpr int channelTolerance = 24;      // per channel, 0..255
    constexpr double strayPixelShare = 0.002; // pixels past the tolerance allowed (text edges)

    inline bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }

    inline bool near (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
    }

    inline juce::File scratchFolder()
    {
        if (const char* tmp = std::getenv ("ZELVO_TEST_TMP"); tmp != nullptr && *tmp != 0)
            return juce::File (juce::String (tmp));
        return juce::File ("/tmp");
    }

    /** Compares image with the stored picture file (or writes it under
        UPDATE_GOLDENS=1): at most strayShare of the pixels may differ by more
        than tolerance in a channel. */
    inline void expectMatches (const juce::Image& picture, const juce::File& file,
                               int tolerance = channelTolerance, double strayShare = strayPixelShare)
    {
        const auto image = picture.convertedToFormat (juce::Image::ARGB);
        if (const char* update = std::getenv ("UPDATE_GOLDENS"); update != nullptr && juce::String (update) == "1")
        {
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (writePng (image, file)) << file.getFullPathName();
            GTEST_SKIP() << "wrote " << file.getFullPathName();
        }

        ASSERT_TRUE (file.existsAsFile()) << "no golden picture; make it with UPDATE_GOLDENS=1";
        const auto stored = juce::ImageFileFormat::loadFrom (file).convertedToFormat (juce::Image::ARGB);
        ASSERT_EQ (stored.getBounds(), image.getBounds());

        int stray = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (! near (image.getPixelAt (x, y), stored.getPixelAt (x, y), tolerance))
                    ++stray;

        const auto allowed = (int) (strayShare * image.getWidth() * image.getHeight());
        if (stray > allowed)
        {
            const auto actual = scratchFolder().getChildFile (file.getFileNameWithoutExtension() + "-actual.png");
            writePng (image, actual);
            FAIL() << stray << " pixels differ from " << file.getFullPathName() << " (at most " << allowed
                   << " may); this run's picture: " << actual.getFullPathName();
        }
    }
} // namespace golden
