#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace zelvo::mordavel
{

/** A host parameter that always reads back a value it could hold: whatever a
    host or a controller sets, a value outside 0..1 is brought to its end, one
    that is not a number takes the default, and switches, choices and whole
    numbers snap to their nearest step. JUCE's own parameter classes keep a
    raw 0.83 on a switch, which a host then reads back and saves. */
class HostParameter final : public juce::RangedAudioParameter
{
public:
    enum class Kind
    {
        real,    // continuous
        integer, // whole numbers in the range
        toggle,  // off / on
        choice   // one of choices
    };

    struct Texts
    {
        juce::String label;
        juce::StringArray choices;                        // choice kind
        std::function<juce::String (float plain)> ofValue; // real kind; empty: seven decimals
        std::function<float (const juce::String&)> toValue; // real kind; empty: the number typed
    };

    HostParameter (const juce::ParameterID& id, const juce::String& displayName, Kind kind,
                   juce::NormalisableRange<float> range, float defaultPlain, Texts texts = {});

    float getValue() const override { return value.load (std::memory_order_relaxed); }
    void setValue (float newValue) override { value.store (legal (newValue), std::memory_order_relaxed); }
    float getDefaultValue() const override { return defaultValue; }
    int getNumSteps() const override;
    bool isDiscrete() const override { return kind == Kind::toggle || kind == Kind::choice; }
    bool isBoolean() const override { return kind == Kind::toggle; }
    juce::String getText (float normalised, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    juce::String getLabel() const override { return texts.label; }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    /** The normalised value this parameter would hold after setValue (v). */
    float legal (float v) const noexcept;

    const Kind kind;

private:
    const juce::NormalisableRange<float> range;
    const Texts texts;
    const float defaultValue;
    std::atomic<float> value;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostParameter)
};

} // namespace zelvo::mordavel
