// Whole scenes against stored pictures. Remake them with UPDATE_GOLDENS=1
// (then look at them before committing).

#include "AnimaTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace zelvo;
using namespace zelvo::anima;
using namespace zelvo::anima::test;

namespace
{
    constexpr int kChannelTolerance = 3;
    constexpr double kPixelShare = 0.002; // pixels allowed beyond the tolerance

    juce::File goldens() { return juce::File (ZELVO_LOOK_GOLDENS); }

    bool updating()
    {
        const char* v = std::getenv ("UPDATE_GOLDENS");
        return v != nullptr && std::string (v) == "1";
    }

    void writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    void expectGolden (const juce::Image& actual, const juce::String& name)
    {
        const auto file = goldens().getChildFile (name);
        if (updating())
        {
            writePng (actual, file);
            return;
        }
        const auto expected = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (expected.isValid()) << "missing " << file.getFullPathName() << " (make it with UPDATE_GOLDENS=1)";
        ASSERT_EQ (expected.getWidth(), actual.getWidth());
        ASSERT_EQ (expected.getHeight(), actual.getHeight());

        int off = 0, worst = 0;
        for (int y = 0; y < actual.getHeight(); ++y)
            for (int x = 0; x < actual.getWidth(); ++x)
            {
                const auto a = actual.getPixelAt (x, y), e = expected.getPixelAt (x, y);
                const int d = std::max ({ std::abs (a.getRed() - e.getRed()), std::abs (a.getGreen() - e.getGreen()),
                                          std::abs (a.getBlue() - e.getBlue()), std::abs (a.getAlpha() - e.getAlpha()) });
                worst = std::max (worst, d);
                off += d > kChannelTolerance ? 1 : 0;
            }
        const double share = static_cast<double> (off) / (actual.getWidth() * actual.getHeight());
        if (share > kPixelShare)
        {
            const auto dir = juce::File (std::getenv ("ZELVO_TEST_TMP") != nullptr ? std::getenv ("ZELVO_TEST_TMP") : "/tmp");
            writePng (actual, dir.getChildFile ("actual-" + name));
        }
        EXPECT_LE (share, kPixelShare) << name << ": " << off << " pixels differ, by up to " << worst;
    }

    /** A light ground with dark lines, from the ZELVO palette. */
    Ink brightInk()
    {
        const auto& p = mordavel::getPalette (mordavel::Skin::zelvo);
        return inkOn (p.text, p.well, p.gold.darker (0.6f), p.accent.darker (0.8f));
    }
} // namespace

TEST (SceneGolden, NocheGlassAtScaleTwo)
{
    Scene scene;
    auto drive = Drive::sequence();
    drive.view.morph = 1.0f;
    drive.view.stone = 1;
    drive.run (scene, 90);
    expectGolden (render (scene, inkFor (mordavel::getPalette (mordavel::Skin::space), true), 576.0f, 147.0f, 2.0f),
                  "scene-noche-glass-x2.png");
}

TEST (SceneGolden, ZelvoKnifeAtScaleOne)
{
    Scene scene;
    auto drive = Drive::sequence();
    drive.view.coarse.cutoffHz = 4000.0f;
    drive.run (scene, 90);
    expectGolden (render (scene, inkFor (mordavel::getPalette (mordavel::Skin::zelvo), false), 576.0f, 147.0f, 1.0f),
                  "scene-zelvo-knife-x1.png");
}

TEST (SceneGolden, BrightInkTornByATransient)
{
    Scene scene;
    scene.chance = [] { return 0.5f; }; // no flash, no stutter
    auto drive = Drive::sequence();
    drive.view.morph = 1.0f;
    drive.view.stone = 2;
    drive.view.bite = 1.0f;
    drive.run (scene, 60);
    drive.view.wetMeter = 0.9f;
    drive.step (scene);
    ASSERT_GT (scene.glitch, 0.6f);
    expectGolden (render (scene, brightInk(), 576.0f, 147.0f, 1.0f), "scene-bright-torn-x1.png");
}
