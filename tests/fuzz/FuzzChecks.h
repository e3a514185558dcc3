#pragma once

// What the fuzz targets that drive the processor require after each input,
// and the fresh start each input gets. A broken rule aborts: libFuzzer keeps
// the input.

#include "ZelvoMordavelProcessor.h"

#include <cmath>
#include <cstdlib>

namespace fuzzing
{
    /** Every parameter's value (valueOf (row), in its own units) finite and
        inside its range. */
    template <typename ValueOf>
    void requireInRange (ValueOf&& valueOf)
    {
        for (int i = 0; i < zelvo::mordavel::kNumParams; ++i)
        {
            const auto& info = zelvo::mordavel::getParamSpec (i);
            const float v = valueOf (i);
            if (! std::isfinite (v) || v < info.min || v > info.max)
                std::abort();
        }
    }

    /** Every value a host reads between 0 and 1. */
    inline void requireHostValuesInRange (const juce::AudioProcessor& p)
    {
        for (auto* param : p.getParameters())
            if (const float v = param->getValue(); ! (v >= 0.0f && v <= 1.0f))
                std::abort();
    }

    /** Every sample of the first numChannels channels finite. */
    inline void requireFinite (const juce::AudioBuffer<float>& block, int numChannels)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                if (! std::isfinite (block.getSample (ch, i)))
                    std::abort();
    }

    /** Every parameter back at its default, as a host sets it. */
    inline void resetToDefaults (juce::AudioProcessor& p)
    {
        for (auto* param : p.getParameters())
            if (param->getValue() != param->getDefaultValue())
                param->setValueNotifyingHost (param->getDefaultValue());
    }
} // namespace fuzzing
