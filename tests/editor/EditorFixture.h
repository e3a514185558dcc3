#pragma once

#include "ZelvoMordavelEditor.h"

#include "JuceEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

/** A processor with its editor, made without a window or a screen. */
class EditorFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        editor = std::make_unique<ZelvoMordavelEditor> (proc);
    }

    void TearDown() override
    {
        editor.reset();
    }

    float plain (int index) const
    {
        auto* p = proc.params[(size_t) index];
        return p->convertFrom0to1 (p->getValue());
    }

    /** The whole editor painted into an image at its current size. */
    juce::Image snapshot()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        return image;
    }

    /** Feeds one block of audio so the processor publishes what it heard. */
    void feed (float level = 0.1f)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, level * std::sin (0.05f * (float) i));
        juce::MidiBuffer midi;
        proc.processBlock (buffer, midi);
    }

    ZelvoMordavelProcessor proc;
    std::unique_ptr<ZelvoMordavelEditor> editor;
};
