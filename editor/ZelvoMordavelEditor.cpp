/*
 * Shows a component built on the processor below a header with a title and a status line. Status
 * text arrives through say(), from the processor's callback or the timer, which later clears it.
 * The same timer polls the processor for a requested roll and a changed preset name, so the header
 * follows without being told.
 */
#include "ZelvoMordavelEditor.h"

juce::AudioProcessorEditor* ZelvoMordavelProcessor::createEditor()
{
    return new ZelvoMordavelEditor (*this);
}

ZelvoMordavelEditor::ZelvoMordavelEditor (ZelvoMordavelProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), parameters (p)
{
    processor.onStatus = [this] (const juce::String& line) { say (line); };

    addAndMakeVisible (parameters);
    setResizable (true, true);
    setResizeLimits (480, 320, 2000, 1600);
    setSize (720, 640);
    startTimer (33);
}

ZelvoMordavelEditor::~ZelvoMordavelEditor()
{
    // The callback captures this editor, and the processor can outlive it.
    processor.onStatus = nullptr;
    stopTimer();
}

void ZelvoMordavelEditor::say (const juce::String& text)
{
    statusText = text;
    statusSetMs = juce::Time::getMillisecondCounter();
    repaint (0, 0, getWidth(), kHeaderHeight);
}

void ZelvoMordavelEditor::timerCallback()
{
    // A learned RANDOM action: roll what a freshly opened RANDOM dock ticks.
    if (processor.randomRequested)
    {
        // Cleared before the roll, so one request gives one roll.
        processor.randomRequested = false;
        processor.roll ({ "STEPS" }, 0.6f);
        say ("RANDOM  |  STEPS");
    }

    // Checked once a tick, so a line can outlast the limit by about 33 ms; a new say() restarts
    // the wait.
    if (statusText.isNotEmpty() && juce::Time::getMillisecondCounter() - statusSetMs > 5001)
    {
        statusText.clear();
        repaint (0, 0, getWidth(), kHeaderHeight);
    }

    if (const auto held = processor.getHeldNames(); held.presetName != shownTitle)
    {
        shownTitle = held.presetName;
        repaint (0, 0, getWidth(), kHeaderHeight);
    }
}

void ZelvoMordavelEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171a));

    auto header = getLocalBounds().removeFromTop (kHeaderHeight).reduced (12, 6);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    // The title takes the top 26 pixels of the inset header, the status line what is left.
    g.drawText ("ZELVO MORDAVEL  |  " + shownTitle.toUpperCase(),
                header.removeFromTop (26), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xffc8ccd2));
    g.setFont (juce::Font (14.0f));
    g.drawText (statusText, header, juce::Justification::centredLeft, true);
}

void ZelvoMordavelEditor::resized()
{
    parameters.setBounds (getLocalBounds().withTrimmedTop (kHeaderHeight));
}
