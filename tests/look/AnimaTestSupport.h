#pragma once

#include "AnimaScene.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>

namespace zelvo::anima::test
{

constexpr float kTick = 1.0f / 30.0f;

/** A stand-in for the pane: the engine's display block and the EDGE steps,
    moved on tick by tick the way a running sequence moves them. */
struct Drive
{
    mordavel::EngineView view;
    std::array<float, 64> steps {};
    float pulse = 0.0f;
    int tick = 0;
    bool advance = true; // move to the next step every four ticks

    /** Every step at v, the engine running or not. */
    static Drive flat (float v, bool running)
    {
        Drive d;
        d.steps.fill (v);
        d.view.running = running;
        d.advance = running;
        return d;
    }

    /** A varied sequence of 32 steps. */
    static Drive sequence()
    {
        Drive d;
        for (size_t s = 0; s < d.steps.size(); ++s)
            d.steps[s] = 0.5f + 0.5f * std::sin (0.7f * static_cast<float> (s));
        d.view.running = true;
        d.view.lengths = { 32, 16, 16, 16 };
        d.view.bite = 0.6f;
        d.view.wetMeter = 0.15f;
        d.view.coarse.cutoffHz = 900.0f;
        return d;
    }

    void next()
    {
        ++tick;
        if (advance && tick % 4 == 0)
        {
            view.steps[0] = (view.steps[0] + 1) % std::max (1, view.lengths[0]);
            pulse = 1.0f;
        }
        pulse = std::max (pulse - 3.0f * kTick, 0.0f);
    }

    /** One tick of the scene at w x h. */
    void step (Scene& scene, float w = 576.0f, float h = 147.0f, float dt = kTick)
    {
        next();
        scene.update (view, steps, pulse, dt, w, h);
    }

    void run (Scene& scene, int ticks, float w = 576.0f, float h = 147.0f)
    {
        for (int i = 0; i < ticks; ++i)
            step (scene, w, h);
    }
};

/** The scene painted at w x h units into an image of scale times as many pixels. */
inline juce::Image render (Scene& scene, const Ink& ink, float w, float h, float scale, float alpha = 0.45f,
                           const Scene::Content& content = {})
{
    juce::Image image (juce::Image::ARGB, std::max (1, static_cast<int> (std::ceil (w * scale))),
                       std::max (1, static_cast<int> (std::ceil (h * scale))), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    scene.paint (g, { 0.0f, 0.0f, w, h }, ink, alpha, content);
    return image;
}

} // namespace zelvo::anima::test
