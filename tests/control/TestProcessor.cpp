/*
 * Starts JUCE for the whole test run and builds a processor whose parameters come from the
 * mordavel parameter table plus four pad axes. The static layout function turns each table row
 * into a JUCE parameter. The constructor hands that layout to the value tree state, then looks the
 * parameters up by id, so tests can reach them by table index or pad axis. Two helpers return the
 * product folder, after deleting it, and the home folder.
 */
#include "TestProcessor.h"

#include "ControlSetup.h"

#include <gtest/gtest.h>

#include <memory>

namespace zelvo::test
{
namespace
{
    // Timers, listeners and the parameter state need a message manager; no
    // window is ever opened, so no display is needed.
    class JuceEnvironment : public testing::Environment
    {
    public:
        void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        void TearDown() override { juce.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    };

    // Registering from a namespace-scope initialiser puts the environment in place before main
    // runs the tests. googletest owns and deletes the object, so nothing here may delete it.
    [[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);
} // namespace

// The undo manager is declared before the state, so it is already constructed when the state is
// given its address. The lookups use the same table ids as the layout.
TestProcessor::TestProcessor()
    : juce::AudioProcessor (BusesProperties()
                               .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, "ZELVO_MORDAVEL", createLayout())
{
    for (int i = 0; i < mordavel::kNumParams; ++i)
        params[static_cast<size_t> (i)] = apvts.getParameter (mordavel::getParamSpec (i).id);
}

juce::AudioProcessorValueTreeState::ParameterLayout TestProcessor::createLayout()
{
    using mordavel::ParamKind;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int i = 0; i < mordavel::kNumParams; ++i)
    {
        const auto& s = mordavel::getParamSpec (i);
        const juce::ParameterID id { s.id, 1 };

        switch (s.kind)
        {
            case ParamKind::real:
            {
                juce::NormalisableRange<float> range (s.min, s.max);
                range.skew = mordavel::getSkew (s);
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, s.name, range, s.def, juce::AudioParameterFloatAttributes().withLabel (s.suffix)));
                break;
            }
            case ParamKind::integer:
                layout.add (std::make_unique<juce::AudioParameterInt> (
                    id, s.name, static_cast<int> (s.min), static_cast<int> (s.max), static_cast<int> (s.def),
                    juce::AudioParameterIntAttributes().withLabel (s.suffix)));
                break;
            case ParamKind::boolean:
                // The table holds defaults as floats, so 0.5 and above means on.
                layout.add (std::make_unique<juce::AudioParameterBool> (id, s.name, s.def >= 0.5f));
                break;
            case ParamKind::choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, s.name, s.choices, static_cast<int> (s.def)));
                break;
        }
    }

    const float defaults[4] { 0.5f, 0.5f, 0.0f, 0.0f };
    for (int k = 0; k < 4; ++k)
    {
        // k = 2 picks Z, giving the id padZ and the name "WXYZ Z". padParam builds its ids the
        // same way, so the two must change together.
        const juce::String letter = juce::String::charToString ("XYZW"[k]);
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "pad" + letter, 1 }, "WXYZ " + letter,
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f),
                                                                 defaults[k]));
    }
    return layout;
}

std::vector<juce::RangedAudioParameter*> TestProcessor::allTargets() const
{
    std::vector<juce::RangedAudioParameter*> all (params.begin(), params.end());
    // Axis k lands at index kNumParams + k.
    for (int k = 0; k < 4; ++k)
        all.push_back (padParam (k));
    return all;
}

juce::RangedAudioParameter* TestProcessor::padParam (int axis) const
{
    return apvts.getParameter (juce::String ("pad") + juce::String::charToString ("XYZW"[axis]));
}

juce::File cleanProductFolder()
{
    const auto folder = mordavel::getUserProductFolder();
    folder.deleteRecursively();
    return folder;
}

juce::File testHome()
{
    const char* home = std::getenv ("HOME");
    return juce::File (juce::String (home != nullptr ? home : ""));
}

} // namespace zelvo::test
