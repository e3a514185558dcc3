#pragma once

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <memory>

/** A message manager for the whole test binary (timers, listeners, async
    calls). No window is made, so no display is needed. */
class JuceEnvironment : public testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
