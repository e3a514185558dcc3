#pragma once

#include "ZelvoMordavelProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The plug-in window: the title, the status line and every parameter. */
class ZelvoMordavelEditor : public juce::AudioProcessorEditor,
                            private juce::Timer
{
public:
    explicit ZelvoMordavelEditor (ZelvoMordavelProcessor&);
    ~ZelvoMordavelEditor() override;

    /** Shows a line on the status line; it clears itself after five seconds. */
    void say (const juce::String& text);

    const juce::String& getStatusText() const noexcept { return statusText; }

    void paint (juce::Graphics&) override;
    void resized() override;

    ZelvoMordavelProcessor& processor;

private:
    void timerCallback() override;

    juce::String statusText;
    juce::uint32 statusSetMs = 0;
    juce::String shownTitle;
    juce::GenericAudioProcessorEditor parameters;

    static constexpr int kHeaderHeight = 56;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvoMordavelEditor)
};
