#pragma once

#include "PadEngine.h"
#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

namespace zelvo::mordavel
{

/** The user's music folder / "Halvenor" / "ZELVO MORDAVEL": the folder that
    holds "MIDI Map.xml", "Pad Templates.xml" and the user's preset folders. */
juce::File getUserProductFolder();

/** Where the user's settings go: XDG_CONFIG_HOME when it names an absolute
    folder, else ~/.config. */
juce::File getUserConfigFolder();

/** "Pad Templates.xml" in getUserProductFolder(). */
juce::File getPadTemplatesFile();

/** The twelve built-in pad templates, in menu order; the first is the set-up
    a state without one gets. */
std::vector<pad::Template> builtInPadTemplates();

/** Table rows a pad slot may drive: the real rows outside the lanes and the
    VAIVÉN controls (33 rows, in table order). */
std::vector<int> padTargetRows();

/** Module word of a table row for the pad's target menu ("THE WHEEL",
    "THE MIXER", "LFO", ...); empty outside the known ranges. */
juce::String padModuleWord (int row);

/** The pad engine's set-up over the table's host parameters (in table
    order): the 33 targets, their module words, the built-in templates, the
    template file, the extra buttons on and the prefix "pad". */
pad::Engine::Setup makePadSetup (const std::array<juce::RangedAudioParameter*, kNumParams>& params);

/** The 340 parameters the MIDI map addresses: the table's in table order,
    then the pad engine's X, Y, Z and W. */
std::vector<juce::RangedAudioParameter*> midiTargetParams (const std::array<juce::RangedAudioParameter*, kNumParams>& params,
                                                            const pad::Engine& pad);

} // namespace zelvo::mordavel
