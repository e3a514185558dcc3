// Whole scenes against stored pictures. Remake them with UPDATE_GOLDENS=1
// (then look at them before committing).

#include "AnimaTestSupport.h"
#include "Golden.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace zelvo;
using namespace zelvo::anima;
using namespace zelvo::anima::test;

namespace
{
    /** A scene against its stored picture: nearly exact, it is drawn by our own code only. */
    void expectGolden (const juce::Image& actual, const juce::String& name)
    {
        golden::expectMatches (actual, juce::File (ZELVO_LOOK_GOLDENS).getChildFile (name), 3, 0.002);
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
