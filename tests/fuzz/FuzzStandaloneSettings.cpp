// The application's own settings file as the user's disk may hold it, read
// as the application starts: our check of the file, then what JUCE's
// standalone holder reads from it (the audio device set-up, handed to the
// device manager, and the plug-in's state, handed to setStateInformation),
// then one block at the device's rate and size, and the save as it quits.
// The devices are stand-ins that open nothing.

#include "FuzzChecks.h"
#include "FuzzSupport.h"
#include "ZelvoMordavelEditor.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>
#include <utility>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::setUp();
    return 0;
}

namespace
{
    /** A device that takes any set-up its type lists and opens nothing. */
    class StandInDevice final : public juce::AudioIODevice
    {
    public:
        StandInDevice (const juce::String& name) : juce::AudioIODevice (name, "Stand-in") {}
        ~StandInDevice() override { close(); }

        juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
        juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
        juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 16, 32, 64, 128, 256, 512, 1024 }; }
        int getDefaultBufferSize() override { return 256; }

        juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double sampleRate, int bufferSize) override
        {
            // Like a card with two channels each way: only those can be on.
            inputs = ins.getBitRange (0, 2);
            outputs = outs.getBitRange (0, 2);
            rate = sampleRate;
            size = bufferSize;
            opened = true;
            return {};
        }

        void close() override
        {
            stop();
            opened = false;
        }

        bool isOpen() override { return opened; }

        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (newCallback != nullptr && callback == nullptr)
            {
                newCallback->audioDeviceAboutToStart (this);
                callback = newCallback;
            }
        }

        void stop() override
        {
            if (auto* c = std::exchange (callback, nullptr))
                c->audioDeviceStopped();
        }

        /** One block of a quiet tone on the channels that are on, as the card would deliver it. */
        void runBlock()
        {
            if (callback == nullptr)
                return;
            const int numIns = inputs.countNumberOfSetBits(), numOuts = outputs.countNumberOfSetBits();
            juce::AudioBuffer<float> in (juce::jmax (1, numIns), size), out (juce::jmax (1, numOuts), size);
            for (int ch = 0; ch < in.getNumChannels(); ++ch)
                for (int i = 0; i < size; ++i)
                    in.setSample (ch, i, 0.25f * std::sin (0.05f * (float) i));
            out.clear();
            callback->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), numIns, out.getArrayOfWritePointers(),
                                                        numOuts, size, {});
            fuzzing::requireFinite (out, numOuts);
        }

        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return size; }
        double getCurrentSampleRate() override { return rate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return outputs; }
        juce::BigInteger getActiveInputChannels() const override { return inputs; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        juce::BigInteger inputs, outputs;
        double rate = 48000.0;
        int size = 256;
        bool opened = false;
        juce::AudioIODeviceCallback* callback = nullptr;
    };

    class StandInType final : public juce::AudioIODeviceType
    {
    public:
        StandInType() : juce::AudioIODeviceType ("ALSA") {}

        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool) const override { return { "Card A", "Card B" }; }
        int getDefaultDeviceIndex (bool) const override { return 0; }
        int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
        {
            return device == nullptr ? -1 : getDeviceNames (false).indexOf (device->getName());
        }
        bool hasSeparateInputsAndOutputs() const override { return true; }
        juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
        {
            const auto names = getDeviceNames (false);
            const auto& name = output.isNotEmpty() ? output : input;
            return names.contains (name) ? new StandInDevice (name) : nullptr;
        }
    };

    class StandInDevices final : public juce::AudioDeviceManager
    {
        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
        {
            types.add (new StandInType());
        }
    };
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // As JUCE's holder makes it.
    static auto& processor = [] () -> juce::AudioProcessor& {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        auto* p = new ZelvoMordavelProcessor();
        p->disableNonMainBuses();
        p->setRateAndBufferSizeDetails (44100, 512);
        return *p;
    }();

    const auto options = ZelvoMordavelEditor::standaloneSettingsOptions();
    const auto file = options.getDefaultFile();
    for (const auto& old : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + "*"))
        old.deleteFile();
    fuzzing::asFile (data, size, file);

    // As the application starts.
    const auto opened = ZelvoMordavelEditor::openStandaloneSettings();
    auto& settings = *opened;

    // As JUCE's standalone holder starts: the devices, then the state.
    StandInDevices devices;
    juce::AudioProcessorPlayer player;
    devices.addAudioCallback (&player);
    const auto savedSetup = settings.getXmlValue ("audioSetup");
    settings.getBoolValue ("shouldMuteInput", true);
    devices.initialise (processor.getMainBusNumInputChannels(), processor.getMainBusNumOutputChannels(),
                        savedSetup.get(), true, {}, nullptr);

    juce::MemoryBlock state;
    if (state.fromBase64Encoding (settings.getValue ("filterState")) && state.getSize() > 0)
        processor.setStateInformation (state.getData(), (int) state.getSize());
    player.setProcessor (&processor);
    settings.getIntValue ("windowX", -100);
    settings.getIntValue ("windowY", -100);

    // One block from the device, at its rate and size.
    if (auto* device = dynamic_cast<StandInDevice*> (devices.getCurrentAudioDevice()))
    {
        if (device->getCurrentBufferSizeSamples() < 1 || ! (device->getCurrentSampleRate() > 0.0))
            std::abort();
        device->runBlock();
    }

    // As it quits: the state and the devices saved back into the file.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    settings.setValue ("filterState", saved.toBase64Encoding());
    settings.setValue ("audioSetup", devices.createStateXml().get());
    settings.saveIfNeeded();

    player.setProcessor (nullptr);
    devices.removeAudioCallback (&player);
    devices.closeAudioDevice();
    return 0;
}
