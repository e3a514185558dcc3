/*
 * Builds the start-up data for the pad engine and the MIDI map out of the parameter table, and
 * works out the user's folders. makePadSetup ties most of it together: padTargetRows picks the
 * rows, the parameter array turns them into targets and padModuleWord labels them. Targets and
 * labels meet by index, so one order has to hold through the whole chain.
 */
#include "ControlSetup.h"

namespace zelvo::mordavel
{
namespace
{
    pad::Template axes (const char* name, int x, int y, int z, int w)
    {
        pad::Template t;
        t.name = name;
        t.corners = false;
        // Parameters are kept by id, so a template carries no row numbers.
        t.t = { getParamSpec (x).id, getParamSpec (y).id, getParamSpec (z).id, getParamSpec (w).id };
        return t;
    }

    pad::Template corners (const char* name, int c0, bool down0, int c1, bool down1, int c2, bool down2, int c3, bool down3)
    {
        pad::Template t;
        t.name = name;
        t.corners = true;
        t.c = { getParamSpec (c0).id, getParamSpec (c1).id, getParamSpec (c2).id, getParamSpec (c3).id };
        t.d = { down0, down1, down2, down3 };
        return t;
    }
} // namespace

juce::File getUserProductFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("Halvenor")
        .getChildFile ("ZELVO MORDAVEL");
}

juce::File getUserConfigFolder()
{
    // The framework's own config folder reads the variable from a file, not
    // from the environment; a relative value is to be ignored.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    if (xdg.startsWithChar ('/'))
        return juce::File (xdg);
    // JUCE expands the leading ~ to the home folder. An unset variable also ends here, since an
    // empty string has no leading slash.
    return juce::File ("~/.config");
}

juce::File getPadTemplatesFile()
{
    return getUserProductFolder().getChildFile ("Pad Templates.xml");
}

std::vector<pad::Template> builtInPadTemplates()
{
    using namespace param;
    constexpr bool up = false, down = true;

    return {
        axes ("THE EDGE", edge, bite, sharp, range),
        axes ("SPIN AND SPARKS", spin, sparks, bite, edge),
        axes ("THE STRIKE", pulseDepth, pulseLength, kick, edge),
        axes ("THE FINE STONE", fineOffset, fineSpread, fine, bite),
        axes ("THE PEDAL", chance, jitter, swing, glide),
        axes ("KEEP AND PRESS", keep, press, bite, mix),
        axes ("FOLLOW ME", followAmount, edge, bite, range),
        axes ("THE MOUTH", voiceSize, voiceThroat, edge, glide),
        corners ("WHITE HOT", bite, up, sparks, up, edge, up, spin, up),
        corners ("INTO THE DARK", edge, down, highCut, down, bite, up, keep, up),
        corners ("CHIPPED", crush, up, jitter, up, chance, down, kick, up),
        corners ("THE THROW", mix, up, range, up, pulseDepth, up, fine, up),
    };
}

std::vector<int> padTargetRows()
{
    std::vector<int> rows;
    for (int row = 0; row < kNumParams; ++row)
    {
        // Half-open range; it covers the lanes only while they lie one after another in the table.
        const bool lane = row >= kLaneBase[0] && row < kLaneBase[0] + kNumLanes * kLaneSteps;
        // Both ends are included, so a row put between vaivenOn and mixLock drops out of the pad's
        // targets.
        const bool vaiven = row >= param::vaivenOn && row <= param::mixLock;
        if (getParamSpec (row).kind == ParamKind::real && ! lane && ! vaiven)
            rows.push_back (row);
    }
    return rows;
}

// The bounds are plain row numbers with both ends included, so they must move with the table. Row
// 269 gives THE STEPS and row 270 FOLLOW; rows 308 to 319, negative rows and rows above 334 fall
// through to the empty string.
juce::String padModuleWord (int row)
{
    if (row >= 0 && row <= 9) return "THE WHEEL";
    if (row >= 10 && row <= 269) return "THE STEPS";
    if (row >= 270 && row <= 273) return "FOLLOW";
    if (row >= 274 && row <= 278) return "FINE";
    if (row >= 279 && row <= 282) return "VOICE";
    if (row >= 283 && row <= 287) return "PEDAL";
    if (row >= 288 && row <= 291) return "SPARKS";
    if (row >= 292 && row <= 296) return "STRIKE";
    if (row >= 297 && row <= 307) return "THE MIXER";
    if (row >= 320 && row <= 334) return "LFO";
    return {};
}

pad::Engine::Setup makePadSetup (const std::array<juce::RangedAudioParameter*, kNumParams>& params)
{
    pad::Engine::Setup setup;
    const auto rows = padTargetRows();
    for (const int row : rows)
        setup.targets.push_back (params[static_cast<size_t> (row)]);

    // i counts targets, not table rows. rows is captured by value because the lambda outlives this
    // function.
    setup.moduleName = [rows] (int i) {
        return i >= 0 && i < static_cast<int> (rows.size()) ? padModuleWord (rows[static_cast<size_t> (i)]) : juce::String();
    };
    setup.builtIns = builtInPadTemplates();
    setup.templatesFile = getPadTemplatesFile().getFullPathName();
    setup.extraButtons = true;
    setup.prefix = "pad";
    return setup;
}

std::vector<juce::RangedAudioParameter*> midiTargetParams (const std::array<juce::RangedAudioParameter*, kNumParams>& params,
                                                            const pad::Engine& pad)
{
    // Table row i stays at index i, and the pad's parameters start at kNumParams.
    std::vector<juce::RangedAudioParameter*> all (params.begin(), params.end());
    all.insert (all.end(), pad.padParams.begin(), pad.padParams.end());
    return all;
}

} // namespace zelvo::mordavel
