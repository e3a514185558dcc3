// Loads the built VST3 and LV2 in JUCE's own plug-in hosting, in this process,
// and runs them as a host would.

#include "JuceEnvironment.h"
#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    constexpr double kRate = 48000.0;
    constexpr int kBlock = 256;
    constexpr const char* kLv2Uri = ZELVO_LV2_URI;

    std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, fileOrIdentifier);
        if (found.isEmpty())
            return {};

        juce::String error;
        auto instance = format.createInstanceFromDescription (*found[0], kRate, kBlock, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    std::unique_ptr<juce::AudioPluginInstance> loadVst3()
    {
        juce::VST3PluginFormat format;
        // The module sits in <bundle>.vst3/Contents/<arch>/.
        const auto bundle = juce::File (ZELVO_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
        return load (format, bundle.getFullPathName());
    }

    std::unique_ptr<juce::AudioPluginInstance> loadLv2()
    {
        juce::LV2PluginFormat format;
        const auto folder = juce::File (ZELVO_LV2_MODULE).getParentDirectory().getParentDirectory();
        const auto uris = format.searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), false, false);
        EXPECT_TRUE (uris.contains (kLv2Uri)) << uris.joinIntoString (", ");
        return load (format, kLv2Uri);
    }

    juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    void checkHostedPlugin (juce::AudioPluginInstance& plugin, const std::function<std::unique_ptr<juce::AudioPluginInstance>()>& loadAnother)
    {
        EXPECT_EQ (plugin.getName(), "ZELVO MORDAVEL");

        // Every one of the 340 parameters is visible. A format may order them its
        // own way and add its own (a bypass, VST3's MIDI controller stand-ins).
        juce::StringArray names;
        for (auto* p : plugin.getParameters())
            names.add (p->getName (100));
        for (int i = 0; i < zelvo::mordavel::kNumParams; ++i)
            EXPECT_TRUE (names.contains (zelvo::mordavel::getParamSpec (i).name)) << i;
        for (const char* pad : { "WXYZ X", "WXYZ Y", "WXYZ Z", "WXYZ W" })
            EXPECT_TRUE (names.contains (pad)) << pad;

        plugin.enableAllBuses();
        plugin.setPlayConfigDetails (2, 2, kRate, kBlock);
        plugin.prepareToPlay (kRate, kBlock);

        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        for (int block = 0; block < 200; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (ch, i, 0.4f * std::sin (0.031f * (float) (i + block * kBlock)) * (i % 97 < 20 ? 1.0f : 0.2f));
            plugin.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                {
                    const float s = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (s)) << "block " << block;
                    peak = std::max (peak, std::abs (s));
                }
        }
        EXPECT_GT (peak, 1.0e-4f);
        EXPECT_LT (peak, 4.0f);

        // The state round-trips into a second instance. Some formats hand the
        // host's parameter changes over in the next block.
        auto* edge = parameterNamed (plugin, "EDGE");
        auto* engine = parameterNamed (plugin, "ENGINE");
        ASSERT_NE (edge, nullptr);
        ASSERT_NE (engine, nullptr);
        edge->setValueNotifyingHost (0.8f);
        engine->setValueNotifyingHost (1.0f);
        plugin.processBlock (buffer, midi);
        plugin.releaseResources();

        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        ASSERT_GT (state.getSize(), 0u);

        auto other = loadAnother();
        ASSERT_NE (other, nullptr);
        other->enableAllBuses();
        other->setPlayConfigDetails (2, 2, kRate, kBlock);
        other->prepareToPlay (kRate, kBlock);
        other->setStateInformation (state.getData(), (int) state.getSize());
        // Some formats report restored values to the host from the next block.
        for (int block = 0; block < 4; ++block)
            other->processBlock (buffer, midi);

        auto* otherEdge = parameterNamed (*other, "EDGE");
        auto* otherEngine = parameterNamed (*other, "ENGINE");
        ASSERT_NE (otherEdge, nullptr);
        ASSERT_NE (otherEngine, nullptr);
        EXPECT_NEAR (otherEdge->getValue(), 0.8f, 1e-4f);
        EXPECT_NEAR (otherEngine->getValue(), 1.0f, 1e-4f);
        other->releaseResources();
    }
} // namespace

TEST (HostedPlugin, Vst3LoadsProcessesAndRestores)
{
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    checkHostedPlugin (*plugin, loadVst3);
}

TEST (HostedPlugin, Lv2LoadsProcessesAndRestores)
{
    auto plugin = loadLv2();
    ASSERT_NE (plugin, nullptr);
    checkHostedPlugin (*plugin, loadLv2);
}
