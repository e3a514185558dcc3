/*
 * Holds a normalised value that fits the parameter's kind and translates it to and from text.
 * setValue, getText and getValueForText share legal(), so the text shown for a number describes
 * what setValue would store for it. The constructor settles the range before the default, because
 * the default is snapped through that range.
 */
#include "HostParameter.h"

#include <cmath>

namespace zelvo::mordavel
{

HostParameter::HostParameter (const juce::ParameterID& id, const juce::String& displayName, Kind k,
                              juce::NormalisableRange<float> r, float defaultPlain, Texts t)
    : juce::RangedAudioParameter (id, displayName),
      kind (k),
      range ([k, r]() mutable {
          // With an interval of 1, snapToLegalValue rounds to whole steps, which the default below
          // and legal() rely on.
          if (k != Kind::real)
              r.interval = 1.0f;
          return r;
      }()),
      texts (std::move (t)),
      defaultValue (range.convertTo0to1 (range.snapToLegalValue (defaultPlain))),
      value (defaultValue)
{
}

float HostParameter::legal (float v) const noexcept
{
    // NaN would slip through the clamp below, since its comparisons are false.
    if (! std::isfinite (v))
        return defaultValue;
    v = juce::jlimit (0.0f, 1.0f, v);
    if (kind == Kind::real)
        return v;
    // On a 0..4 choice, 0.6 is plain 2.4, which snaps to 2 and comes back as 0.5.
    return range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (v)));
}

int HostParameter::getNumSteps() const
{
    if (kind == Kind::real)
        return juce::AudioProcessor::getDefaultNumParameterSteps();
    // Both ends count, so 0..4 has 5 steps.
    return juce::roundToInt (range.end - range.start) + 1;
}

juce::String HostParameter::getText (float normalised, int maximumLength) const
{
    const float plain = range.convertFrom0to1 (legal (normalised));
    juce::String text;

    switch (kind)
    {
        case Kind::real:    text = texts.ofValue ? texts.ofValue (plain) : juce::String (plain, 7); break;
        case Kind::integer: text = juce::String (juce::roundToInt (plain)); break;
        case Kind::toggle:  text = plain >= 0.5f ? TRANS ("On") : TRANS ("Off"); break;
        case Kind::choice:  text = texts.choices[juce::roundToInt (plain)]; break;
    }

    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

float HostParameter::getValueForText (const juce::String& text) const
{
    float plain = 0.0f;

    switch (kind)
    {
        case Kind::real:
            plain = texts.toValue ? texts.toValue (text) : text.getFloatValue();
            break;
        case Kind::integer:
            plain = (float) text.getIntValue();
            break;
        case Kind::toggle:
        {
            const auto t = text.trim().toLowerCase();
            if (t == TRANS ("on") || t == TRANS ("yes") || t == TRANS ("true"))
                plain = 1.0f;
            else if (t == TRANS ("off") || t == TRANS ("no") || t == TRANS ("false"))
                plain = 0.0f;
            else
                plain = text.getIntValue() != 0 ? 1.0f : 0.0f;
            break;
        }
        case Kind::choice:
            // An unknown text gives -1, which the clamp below raises to the start of the range.
            plain = (float) texts.choices.indexOf (text);
            break;
    }

    if (! std::isfinite (plain))
        return defaultValue;
    return legal (range.convertTo0to1 (juce::jlimit (range.start, range.end, plain)));
}

} // namespace zelvo::mordavel
