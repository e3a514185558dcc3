#pragma once

// A bare processor whose parameter state holds the 336 table parameters and
// the four pad parameters, so the MIDI map and the pad run against real
// host parameters.

#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <vector>

namespace zelvo::test
{

class TestProcessor : public juce::AudioProcessor
{
public:
    TestProcessor();

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** The 336 table parameters followed by padX, padY, padZ, padW. */
    std::vector<juce::RangedAudioParameter*> allTargets() const;

    juce::RangedAudioParameter* padParam (int axis) const;

    const juce::String getName() const override { return "TEST"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::UndoManager undoManager { 30000, 50 };
    juce::AudioProcessorValueTreeState apvts;
    std::array<juce::RangedAudioParameter*, mordavel::kNumParams> params {};
};

/** The folder the product's files go to, removed so each test starts clean. */
juce::File cleanProductFolder();

/** HOME as the test runner set it (a temporary folder). */
juce::File testHome();

/** Caps the size of files this process writes, for as long as it lives: a
    write past the cap comes up short, as on a full disk. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        auto limit = previous;
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

} // namespace zelvo::test
