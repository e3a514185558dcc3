// Loads the built VST3 and LV2 in JUCE's own plug-in hosting, in this process,
// and runs them as a host would.

#include "AllocationCounter.h"
#include "JuceEnvironment.h"
#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <vector>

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

    /** Ready to process, as a host makes a plug-in before its first block. */
    void start (juce::AudioPluginInstance& plugin)
    {
        plugin.enableAllBuses();
        plugin.setPlayConfigDetails (2, 2, kRate, kBlock);
        plugin.prepareToPlay (kRate, kBlock);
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

        start (plugin);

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
        start (*other);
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

namespace
{
    /** Heap allocations on a thread of its own that processes blocks, as a
        host's audio thread does, after a few blocks to settle in. The counter
        replaces the process's allocation functions, so it sees the plug-in
        module's allocations and its format wrapper's too. */
    long allocationsWhileProcessing (juce::AudioPluginInstance& plugin, int blocks)
    {
        start (plugin);

        long counted = -1;
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, kBlock);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);
            const auto run = [&] (int count) {
                for (int block = 0; block < count; ++block)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < kBlock; ++i)
                            buffer.setSample (ch, i, 0.3f * std::sin (0.02f * (float) (i + block * kBlock)));
                    plugin.processBlock (buffer, midi);
                }
            };
            run (16);
            ScopedAllocationCount count;
            run (blocks);
            counted = count.count();
        });
        audio.join();
        plugin.releaseResources();
        return counted;
    }
} // namespace

// The audio thread never reaches the heap, in the plug-in or in the format
// wrapper around it.
TEST (HostedPlugin, BlocksAllocateNothing)
{
    constexpr int blocks = 450;
    for (const auto& [format, load] : { std::pair { "VST3", &loadVst3 }, std::pair { "LV2", &loadLv2 } })
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr) << format;
        EXPECT_EQ (allocationsWhileProcessing (*plugin, blocks), 0) << format << ", in " << blocks << " blocks";
    }
}

namespace
{
    /** The plug-in's own state inside what JUCE's VST3 hosting saves. */
    std::unique_ptr<juce::XmlElement> ownVst3State (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock saved;
        plugin.getStateInformation (saved);
        const auto outer = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        if (outer == nullptr)
            return {};
        juce::MemoryBlock inner;
        inner.fromBase64Encoding (outer->getChildElementAllSubText ("IComponent", {}));
        return juce::AudioProcessor::getXmlFromBinary (inner.getData(), (int) inner.getSize());
    }

    float ownValue (const juce::XmlElement& state, const char* id)
    {
        const auto* param = state.getChildByAttribute ("id", id);
        return param != nullptr ? (float) param->getDoubleAttribute ("value", -1.0) : -1.0f;
    }
} // namespace

// A session reopens the way Ardour restores it: the program its preset list
// last loaded, then the state saved after a tweak. This host, like that one,
// hands the values the plug-in reports back to its controller, so the
// preset's values, told before the state, must not be what it hears last.
TEST (HostedPlugin, Vst3ProgramBeforeStateKeepsTheTweak)
{
    constexpr int program = 5;
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    const auto run = [&] (juce::AudioPluginInstance& p) {
        for (int block = 0; block < 8; ++block)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        }
    };

    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    start (*plugin);
    plugin->setCurrentProgram (program);
    run (*plugin);
    auto* bite = parameterNamed (*plugin, "BITE");
    ASSERT_NE (bite, nullptr);
    ASSERT_GT (std::abs (bite->getValue() - 0.9f), 0.1f) << "the preset must hold another BITE";
    bite->setValueNotifyingHost (0.9f);
    run (*plugin);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    auto reopened = loadVst3();
    ASSERT_NE (reopened, nullptr);
    start (*reopened);
    reopened->setCurrentProgram (program);
    reopened->setStateInformation (state.getData(), (int) state.getSize());
    run (*reopened);

    const auto own = ownVst3State (*reopened);
    ASSERT_NE (own, nullptr);
    EXPECT_NEAR (ownValue (*own, "bite"), 0.9f, 1e-4f);
    EXPECT_EQ (own->getIntAttribute ("factory"), program);
    EXPECT_NEAR (parameterNamed (*reopened, "BITE")->getValue(), 0.9f, 1e-4f);
}

namespace
{
    void processSilence (juce::AudioPluginInstance& plugin, int blocks)
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        for (int block = 0; block < blocks; ++block)
        {
            buffer.clear();
            plugin.processBlock (buffer, midi);
        }
    }

    /** What the host reads for each of the plug-in's own parameters, by name. */
    std::map<juce::String, float> hostValues (juce::AudioPluginInstance& plugin)
    {
        std::map<juce::String, float> own;
        for (int i = 0; i < zelvo::mordavel::kNumParams; ++i)
            own[zelvo::mordavel::getParamSpec (i).name] = -1.0f;
        for (const char* pad : { "WXYZ X", "WXYZ Y", "WXYZ Z", "WXYZ W" })
            own[pad] = -1.0f;

        for (auto* p : plugin.getParameters())
            if (const auto found = own.find (p->getName (100)); found != own.end())
                found->second = p->getValue();
        return own;
    }

    /** The plug-in's own values in its saved state, by id. */
    std::map<juce::String, float> savedValues (juce::AudioPluginInstance& plugin)
    {
        std::map<juce::String, float> values;
        if (const auto own = ownVst3State (plugin))
            for (const auto* param : own->getChildWithTagNameIterator ("PARAM"))
                values[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");
        return values;
    }

    struct Differences
    {
        int count = 0;
        juce::String first;
    };

    Differences differences (const std::map<juce::String, float>& seen, const std::map<juce::String, float>& truth)
    {
        Differences d;
        for (const auto& [name, value] : truth)
        {
            const auto found = seen.find (name);
            const float other = found != seen.end() ? found->second : -2.0f;
            if (std::abs (other - value) > 1.0e-4f * std::max (1.0f, std::abs (value)))
            {
                if (d.count++ == 0)
                    d.first << name << " reads " << other << ", holds " << value;
            }
        }
        return d;
    }

    /** A second instance restored from the plug-in's saved state: what a host
        reads when it has been told every value. */
    std::map<juce::String, float> restoredCopyValues (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        auto copy = loadVst3();
        if (copy == nullptr)
            return {};
        start (*copy);
        copy->setStateInformation (state.getData(), (int) state.getSize());
        return hostValues (*copy);
    }
} // namespace

// A VST3 host sets a program on its own thread, as a host's UI thread does
// (on Linux the plug-in's message thread is another), and then reads the
// program's values: with blocks running or with none.
TEST (HostedPlugin, Vst3ProgramChangeReachesTheHost)
{
    for (const int program : { 5, 50, 205 })
    {
        for (const bool blocks : { false, true })
        {
            SCOPED_TRACE (juce::String ("program ") + juce::String (program) + (blocks ? ", blocks running" : ", no blocks"));
            auto plugin = loadVst3();
            ASSERT_NE (plugin, nullptr);
            start (*plugin);
            const auto before = hostValues (*plugin);

            plugin->setCurrentProgram (program);
            const auto truth = restoredCopyValues (*plugin);
            ASSERT_GT (differences (before, truth).count, 50) << "the program must change many values";

            Differences left;
            for (int round = 0; round < 200; ++round)
            {
                if (blocks)
                    processSilence (*plugin, 1);
                JuceEnvironment::pump (10);
                left = differences (hostValues (*plugin), truth);
                if (left.count == 0)
                    break;
            }
            EXPECT_EQ (left.count, 0) << left.first;
        }
    }
}

// A state restored after a program change is what the host and the plug-in
// hold afterwards: whether it comes before the program's values are told to
// the host, while they are, or after.
TEST (HostedPlugin, Vst3RestoreAfterProgramChangeWins)
{
    constexpr int program = 5;
    auto source = loadVst3();
    ASSERT_NE (source, nullptr);
    start (*source);
    source->setCurrentProgram (50);
    processSilence (*source, 4);
    parameterNamed (*source, "BITE")->setValueNotifyingHost (0.9f);
    parameterNamed (*source, "RATE")->setValueNotifyingHost (0.3f);
    processSilence (*source, 4);
    juce::MemoryBlock state;
    source->getStateInformation (state);
    const auto truth = restoredCopyValues (*source);
    const auto saved = savedValues (*source);
    ASSERT_FALSE (saved.empty());

    // The program's values, and the first parameter it changes.
    juce::String firstChanged;
    std::map<juce::String, float> programValues;
    {
        auto other = loadVst3();
        ASSERT_NE (other, nullptr);
        start (*other);
        const auto before = hostValues (*other);
        other->setCurrentProgram (program);
        programValues = restoredCopyValues (*other);
        for (auto* p : other->getParameters())
        {
            const auto name = p->getName (100);
            if (before.count (name) != 0 && std::abs (before.at (name) - programValues.at (name)) > 1.0e-4f)
            {
                firstChanged = name;
                break;
            }
        }
        ASSERT_TRUE (firstChanged.isNotEmpty());
        ASSERT_GT (differences (truth, programValues).count, 50) << "the state must hold other values than the program";
    }

    enum class Restore { atOnce, whileTheHostIsTold, afterTheHostWasTold };
    for (const auto restore : { Restore::atOnce, Restore::whileTheHostIsTold, Restore::afterTheHostWasTold })
    {
        for (const bool blocks : { false, true })
        {
            SCOPED_TRACE (juce::String ("restore ") + juce::String ((int) restore) + (blocks ? ", blocks running" : ", no blocks"));
            auto plugin = loadVst3();
            ASSERT_NE (plugin, nullptr);
            start (*plugin);
            plugin->setCurrentProgram (program);
            if (restore == Restore::whileTheHostIsTold)
            {
                // The host hears its first value of the program: restored at once.
                auto* first = parameterNamed (*plugin, firstChanged);
                const float target = programValues.at (firstChanged);
                const auto end = juce::Time::getMillisecondCounter() + 3000;
                while (std::abs (first->getValue() - target) > 1.0e-4f && juce::Time::getMillisecondCounter() < end)
                    std::this_thread::yield();
                ASSERT_NEAR (first->getValue(), target, 1.0e-4f) << "the host is never told " << firstChanged;
            }
            else if (restore == Restore::afterTheHostWasTold)
            {
                for (int round = 0; round < 300 && differences (hostValues (*plugin), programValues).count > 0; ++round)
                    JuceEnvironment::pump (10);
                ASSERT_EQ (differences (hostValues (*plugin), programValues).count, 0) << "the host is never told the program";
            }
            plugin->setStateInformation (state.getData(), (int) state.getSize());

            // What it tells after a restore comes two of its timer's ticks
            // later, and a slow machine (a sanitizer's) stretches that: wait
            // for the host to hold the state, then as long again, so that
            // nothing told later can go unseen.
            const auto step = [&] {
                if (blocks)
                    processSilence (*plugin, 1);
                JuceEnvironment::pump (10);
            };
            for (int round = 0; round < 500 && differences (hostValues (*plugin), truth).count > 0; ++round)
                step();
            for (int round = 0; round < 40; ++round)
                step();
            const auto host = differences (hostValues (*plugin), truth);
            EXPECT_EQ (host.count, 0) << "the host reads " << host.first;
            const auto own = differences (savedValues (*plugin), saved);
            EXPECT_EQ (own.count, 0) << "the plug-in holds " << own.first;
        }
    }
}

// The LV2 description's scale points are in each parameter's own units, as
// its range is: a host that offers them sends a value the range holds.
TEST (Lv2Description, ScalePointsLieInTheirParametersRanges)
{
    const auto ttl = juce::File (ZELVO_LV2_MODULE).getSiblingFile ("dsp.ttl");
    ASSERT_TRUE (ttl.existsAsFile()) << ttl.getFullPathName();

    std::map<juce::String, const zelvo::mordavel::ParamSpec*> specs;
    for (int i = 0; i < zelvo::mordavel::kNumParams; ++i)
        specs[zelvo::mordavel::getParamSpec (i).id] = &zelvo::mordavel::getParamSpec (i);

    // One block per parameter, from "plug:<id>" to the line that ends in " .".
    juce::StringArray lines;
    lines.addLines (ttl.loadFileAsString());
    int enumerated = 0;
    for (int i = 0; i < lines.size(); ++i)
    {
        if (! lines[i].startsWith ("plug:") || ! lines[i + 1].contains ("lv2:Parameter"))
            continue;
        const auto id = lines[i].fromFirstOccurrenceOf ("plug:", false, false).trim();
        double minimum = 0.0, maximum = 0.0;
        juce::StringArray labels;
        std::vector<double> points;
        for (++i; i < lines.size(); ++i)
        {
            const auto line = lines[i].trim();
            const auto number = [&line] (const char* key) { return line.fromFirstOccurrenceOf (key, false, false).trim().getDoubleValue(); };
            if (line.startsWith ("lv2:minimum"))
                minimum = number ("lv2:minimum");
            else if (line.startsWith ("lv2:maximum"))
                maximum = number ("lv2:maximum");
            if (line.startsWith ("rdf:value"))
                points.push_back (number ("rdf:value"));
            else if (line.startsWith ("rdfs:label") && line.length() > 0 && lines[i - 1].contains ("["))
                labels.add (line.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false));
            if (line.endsWith (" ."))
                break;
        }
        if (points.empty())
            continue;

        ++enumerated;
        ASSERT_EQ (labels.size(), (int) points.size()) << id;
        EXPECT_EQ ((int) points.size(), (int) (maximum - minimum) + 1) << id;
        for (size_t k = 0; k < points.size(); ++k)
        {
            EXPECT_GE (points[k], minimum) << id;
            EXPECT_LE (points[k], maximum) << id;
            EXPECT_EQ (points[k], minimum + (double) k) << id;
        }
        const auto found = specs.find (id);
        if (found != specs.end() && found->second->kind == zelvo::mordavel::ParamKind::choice)
        {
            for (size_t k = 0; k < points.size(); ++k)
                EXPECT_EQ (labels[(int) k], found->second->choices[(int) (points[k] - (double) found->second->min)]) << id;
        }
    }
    EXPECT_GT (enumerated, 100);
}
