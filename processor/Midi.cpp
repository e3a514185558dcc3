/*
 * Carries out what MIDI input left waiting in midiMap: a learned link, a program change and an
 * action. All three are taken under stateLock, then handled in that order, with a line for
 * onStatus where there is something to tell. A learned link is saved before its report, because
 * the wording depends on how the save went.
 */
#include "ZelvoMordavelProcessor.h"

#include "Capitals.h"

using namespace zelvo::mordavel;

void ZelvoMordavelProcessor::report (const juce::String& line)
{
    if (onStatus)
        onStatus (line);
}

void ZelvoMordavelProcessor::runMidi()
{
    const juce::ScopedLock lock (stateLock);
    const int learned = midiMap->takeLearnedSlot();
    bool saved = true;
    // The save writes the whole map, so links learned earlier since the last call go into the file
    // too, though only the newest is reported.
    if (learned >= 0)
        saved = midiMap->saveDefault();

    const int action = midiMap->takeAction();
    const int program = midiMap->takeProgram();

    if (learned >= 0)
    {
        if (! saved && midiMap->fileLeftAlone)
            report (midiMap->learnedReport (learned) + "  |  NOT SAVED: MIDI MAP.XML CANNOT BE READ");
        else if (! saved)
            report ("MIDI  |  LINK NOT SAVED  |  MIDI MAP.XML CANNOT BE WRITTEN");
        else if (midiMap->keptCopy != juce::File())
            report (midiMap->learnedReport (learned) + "  |  UNREADABLE MAP KEPT AS " + midiMap->keptCopy.getFileName());
        else
            report (midiMap->learnedReport (learned));
    }

    // A MIDI program can be as high as 127; numbers past the last preset are ignored.
    if (program >= 0 && program < getNumPrograms())
    {
        loadFactoryPreset (program);
        report ("MIDI  |  PROGRAM " + juce::String (program) + "  |  " + zelvo::capitals::upper (heldNames.presetName));
    }

    switch (action)
    {
        case (int) zelvo::MidiAction::random:
            randomRequested = true;
            break;

        case (int) zelvo::MidiAction::nextPreset:
        case (int) zelvo::MidiAction::previousPreset:
        {
            const int n = getNumPrograms();
            const int f = heldNames.factory;
            // Wraps at both ends: with 10 presets, next from 9 is 0, and previous from 0 is (0 +
            // 10 - 1) % 10 = 9.
            const int index = action == (int) zelvo::MidiAction::nextPreset ? (f + 1) % n : (f + n - 1) % n;
            loadFactoryPreset (index);
            report ("MIDI  |  " + zelvo::capitals::upper (heldNames.presetName));
            break;
        }

        case (int) zelvo::MidiAction::freno:
            toggleFreeze();
            report (rawValues[param::freno]->load() > 0.5f ? "MIDI  |  FRENO  |  EVERYTHING HOLDS STILL"
                                                            : "MIDI  |  FRENO LET GO  |  THE STEPS MOVE AGAIN");
            break;

        case (int) zelvo::MidiAction::tide:
        {
            auto* tide = params[param::vaivenTide];
            const float v = tide->convertFrom0to1 (tide->getValue());
            // The gesture marks the flip as one edit for the host.
            tide->beginChangeGesture();
            tide->setValueNotifyingHost (tide->convertTo0to1 (v > 0.5f ? 0.0f : 1.0f));
            tide->endChangeGesture();
            report (rawValues[param::vaivenTide]->load() > 0.5f ? "MIDI  |  TIDE ON" : "MIDI  |  TIDE OFF");
            break;
        }

        default:
            break;
    }
}
