/*
 * Holds the wording of the plug-in's controls as constant data: one table that pairs each listed
 * parameter with its kind of control, its label and its tooltip, and a set of free-standing texts
 * for buttons that have no row there. The table is reached through one function that hands out the
 * same object on each call; the texts are plain constants read directly. Four controls, STONE,
 * FRENO, SHARP and SPIN, also have two-entry arrays, because their wording depends on whether the
 * wheel is in KNIFE or GLASS; the table itself carries the KNIFE wording. Nothing here changes
 * after it is set up, so there is no order of calls to keep.
 */
#include "ControlInventory.h"

namespace zelvo::mordavel
{
namespace
{
    // One-letter aliases keep the table's second column narrow enough to scan. The unnamed
    // namespace confines them to this source file. The using-directive in controlRows() makes the
    // names of param visible beside them, so a parameter called C, K, F or T would make the rows
    // ambiguous and stop the build.
    constexpr auto C = ControlKind::choice;
    constexpr auto K = ControlKind::knob;
    constexpr auto F = ControlKind::fader;
    constexpr auto T = ControlKind::toggle;

    // Three literals instead of one because the LFO's number is part of the sentence; a change of
    // wording has to be made three times. The bytes \xc3\x89 are the UTF-8 form of the accented
    // capital E. A hex escape swallows every hex digit that follows it, which works here because N
    // is not one; before a letter from A to F or a digit the literal would have to be split in
    // two.
    constexpr const char* kLfoOnTip[3] {
        "LFO 1: on / off (OFF keeps every setting). It moves its TARGET up and down, locked to the song, on top of the knob (and of VAIV\xc3\x89N): the knob's lit ring shows where it is",
        "LFO 2: on / off (OFF keeps every setting). It moves its TARGET up and down, locked to the song, on top of the knob (and of VAIV\xc3\x89N): the knob's lit ring shows where it is",
        "LFO 3: on / off (OFF keeps every setting). It moves its TARGET up and down, locked to the song, on top of the knob (and of VAIV\xc3\x89N): the knob's lit ring shows where it is",
    };
    // This tip and the next three carry no LFO number, so the rows of all three LFOs share them
    // and one edit reaches each.
    constexpr const char* kWaveTip = "WAVE: SINE, TRIANGLE, SQUARE, SAW (falls), RAMP (climbs); RANDOM: a new height every cycle, held; DRIFT: random heights, wandered between. The random waves roll the same dice every time the song comes round";
    constexpr const char* kRateTip = "RATE: how long one cycle takes, in time with the song (1/32 .. 16 BARS, T = triplet). With RANDOM: how often it picks a new height";
    // The text sets two expectations that the modulation has to meet: depths on the same target
    // are summed, and a target inside a switched-off module stays still.
    constexpr const char* kTargetTip = "TARGET: the knob this LFO moves. Two LFOs on one knob add up. A module's knob moves only while that module is ON";
    // Depth is signed, and its sign turns the movement over: where +50 % pushes the knob up, -50 %
    // pulls it down by the same share.
    constexpr const char* kDepthTip = "DEPTH: how far it moves the knob, either way (100 % = the whole knob, top to bottom). Below 0 it moves the other way round";

} // namespace

// The size 75 is part of the return type and is repeated on the table inside, so adding a control
// means raising both, along with the declaration. Too many rows fail to compile, but too few do
// not: the spare places at the end are silently filled with empty rows. The sections add up as 10
// + 4 + 5 + 4 + 5 + 4 + 6 + 12 + 10 + 15 = 75. The using-directive sits inside the function so
// that short names such as range, mix and fine do not spread through the rest of the file.
const std::array<ControlRow, 75>& controlRows()
{
    using namespace param;
    // Fields are positional: parameter, kind, label, a short keyword, tooltip. Choices leave label
    // and keyword empty, faders leave only the keyword empty, and PAD X and PAD Y are the only
    // knobs without a label. Ranges quoted in the tips are typed by hand, so a changed parameter
    // range needs its tip changed too. Each LFO takes five consecutive parameters in the order on,
    // wave, rate, target, depth: lfoBase (1) + 3 is the TARGET of LFO 2. Reordering them would put
    // tips on the wrong controls. The values of the step lanes have no rows, so a search by
    // parameter can come up empty.
    static const std::array<ControlRow, 75> rows { {
        // 01 THE GLASS
        { rate, C, "", "", "RATE: how fast the steps go by, in time with the song (1/64 .. 1 BAR, T = triplet, D = dotted)" },
        { direction, C, "", "", "DIRECTION: FORWARD, BACKWARD, PENDULUM (there and back), RANDOM (the same dice every time the bar comes round), DRUNK (a step either way)" },
        { stone, C, "", "", "STONE: SOFT (one stage, wide and kind), HARD (two stages: focused, steeper, harder in the mix), WHISTLE (the stone sings at the edge as you bite harder)" },
        { edge, K, "EDGE", "text", "EDGE: where the blade bites, on average (60 Hz .. 12 kHz). The steps reach RANGE around it" },
        { range, K, "RANGE", "roll", "RANGE: how far the steps' EDGE reaches around EDGE (0 .. 6 octaves). 0 = every step bites in the same place" },
        { bite, K, "BITE", "text", "BITE: how hard the blade presses (0 .. 18 dB): how far the edge lifts (or cuts). Each step's BITE scales it" },
        { sharp, K, "SHARP", "roll", "SHARP: how narrow the edge is (Q 0.45 .. 4). Low: a broad lift that brings the whole sound forward. High: a thin band that cuts through anything" },
        { glide, K, "GLIDE", "text", "GLIDE: how the edge slides from step to step (0 = a cut, 100 % = the whole step)" },
        { swing, K, "SWING", "text", "SWING: every second step comes late (0 .. 75 %)" },
        { freno, T, "FRENO", "roll", "FRENO: the brake. Everything holds still where it is: the steps stop, the sound goes on through that one edge. Press again (or Esc) to let it go. No preset turns it on or off" },
        // 02 FOLLOW
        { followOn, T, "FOLLOW", "roll", "FOLLOW: on / off (OFF keeps every setting). Your playing moves the edge: an envelope follower on top of the steps" },
        { followAmount, K, "AMOUNT", "roll", "FOLLOW AMOUNT: up pushes the edge higher as you play louder (up to 4 octaves); down pulls it lower" },
        { followAttack, K, "ATTACK", "roll", "ATTACK: how fast it follows a hit (0.5 .. 200 ms)" },
        { followRelease, K, "RELEASE", "roll", "RELEASE: how slowly it lets go (10 ms .. 2 s)" },
        // 03 FINE STONE
        { fineOn, T, "FINE", "roll", "FINE STONE: on / off (OFF keeps every setting). A second edge, reading the same steps (the mordavel's second, finer stone)" },
        { fineMode, C, "", "", "FINE MODE: SERIES (one edge into the other: focused, strange), PARALLEL (both at once, panned apart by SPREAD), STEREO (COARSE edges the left, FINE the right)" },
        { fineOffset, K, "OFFSET", "roll", "FINE OFFSET: the fine edge this many octaves above or below (-3 .. +3)" },
        { fineLag, K, "LAG", "roll", "FINE LAG: the fine edge plays the steps this many behind (0 .. 15): a canon, a call and its answer" },
        { fineSpread, K, "SPREAD", "roll", "FINE SPREAD: how far apart the two edges sit, left and right" },
        // 04 VOICE
        { voiceOn, T, "VOICE", "light", "VOICE: on / off (OFF keeps every setting). On, the vowel steps (A E I O U) lift a voice's formants over the whole sound; off, they are POINTs" },
        { voiceKind, C, "", "", "VOICE KIND: HUMAN, METAL (narrow and ringing), ALIEN (the mouth the wrong shape), GIANT (a throat twice as long)" },
        { voiceSize, K, "MOUTH", "light", "MOUTH: the whole mouth smaller or bigger (-1 .. +1 octave)" },
        { voiceThroat, K, "THROAT", "light", "THROAT: soft and breathy to narrow and sharp" },
        // 05 PEDAL
        { pedalOn, T, "PEDAL", "roll", "PEDAL: on / off (OFF keeps every setting). How the wheel is turned: steps missed, nudged, turned round and brought back" },
        { restart, C, "", "", "RESTART: every 1, 2, 4 or 8 bars every lane goes back to its first step, so the drifting lanes meet again. NEVER: they drift for good" },
        { chance, K, "CHANCE", "roll", "CHANCE: how likely each step is to come (100 % = always). A step that does not come leaves the edge where it was" },
        { jitter, K, "JITTER", "roll", "JITTER: each step a little off its edge (up to 2 octaves), the same way every time the bar comes round" },
        { shift, K, "SHIFT", "roll", "SHIFT: the whole sequence turned round by this many steps (0 .. 63). Automate it" },
        // 06 SPARKS
        { sparksOn, T, "SPARKS", "roll", "SPARKS: on / off (OFF keeps every setting). SPIN heats the sound before the edge; SPARKS throws harmonics off above it; CRUSH after" },
        { spin, K, "SPIN", "roll", "SPIN: the wheel's heat. What is above KEEP driven into the edge, a little lopsided: thicker, harder, louder in the mix without being louder" },
        { sparks, K, "SPARKS", "roll", "SPARKS: harmonics thrown off above the edge (an exciter): the top of the sound brighter and closer, cutting through without EQ" },
        { crush, K, "CRUSH", "roll", "CRUSH: fewer samples, fewer steps: coarse digital grit" },
        // 07 STRIKE
        { strikeOn, T, "STRIKE", "roll", "STRIKE: on / off (OFF keeps every setting). Each step (and each of its strikes) hits: the amp chops, the edge is kicked" },
        { strikeShape, C, "", "", "STRIKE SHAPE: SQUARE (open, then cut), RAMP (it dies away), SWELL (it grows into the next strike)" },
        { pulseDepth, K, "CHOP", "roll", "CHOP: how deep the amp cuts between strikes (0 = it never cuts)" },
        { pulseLength, K, "LENGTH", "roll", "LENGTH: how long each strike stays open (5 .. 100 % of it)" },
        { kick, K, "KICK", "roll", "KICK: each strike throws the edge up (or down, below 0) up to 3 octaves and presses harder, falling back over LENGTH" },
        { tempo, K, "TEMPO", "text", "TEMPO: the app's own clock (in a DAW, MORDAVEL follows the song)" },
        // 08 THE MIXER
        { mix, K, "MIX", "text", "MIX: the edge against the dry. 100 % = only the edged sound (DRY on adds back what MIX leaves)" },
        { dryOn, T, "DRY", "pill", "DRY: on / off. ON = what MIX leaves of the dry is heard under the edge. OFF = only the edge" },
        { match, T, "MATCH", "pill", "MATCH: on = MORDAVEL comes out as loud as the sound went in, so what you hear is the edge, not more level. OFF = the lift is heard as level too" },
        { mixLock, T, "LOCK", "pill", "MIX LOCK: on = loading a preset leaves THE MIXER as it is (MIX, DRY, the faders, KEEP, PRESS, the cuts, WIDTH, MATCH, OUT), so your levels stay put while you browse. OFF = each preset brings its own mixer" },
        { coarse, F, "COARSE", "", "COARSE: the first edge (80 % = as it comes)" },
        { fine, F, "FINE", "", "FINE: the fine stone's edge (with FINE STONE on). In SERIES it is the level after both" },
        { keep, K, "KEEP", "text", "KEEP: below this the sound passes clean, untouched by the edge (20 .. 500 Hz). The low end stays whole however hard the blade bites" },
        { press, K, "PRESS", "text", "PRESS: the edge held dense: its peaks down, its tail up (never more than 6 dB). It sits forward and stays there" },
        { lowCut, K, "LOW CUT", "text", "LOW CUT: the lowest end taken away (the dry is untouched)" },
        { highCut, K, "HIGH CUT", "text", "HIGH CUT: the top end taken away (the dry is untouched)" },
        { width, K, "WIDTH", "text", "WIDTH: from mono (0) to extra wide (200 %)" },
        { output, K, "OUT", "text", "OUT: the level of everything that leaves MORDAVEL" },
        // 09 VAIVEN
        { vaivenOn, T, "VAIV\xc3\x89N", "roll", "VAIV\xc3\x89N: ON = the sound crosses between SHORES (A is the knobs now, B .. H are presets you took). THE MIXER and the LFOs never cross: they stay on your knobs (the LFOs keep moving on top). Every knob's lit ring shows what is heard. OFF = the knobs alone; the shores stay" },
        { vaivenRoute, C, "", "", "ROUTE: how many shores the ferry visits, in order (A, B, C ...)" },
        { vaivenCrossing, C, "", "", "CROSSING: how long one shore-to-shore trip takes when you send the ferry. CUT = at once" },
        { vaivenTide, T, "TIDE", "roll", "TIDE: the ferry crosses on its own, locked to the song (so every bounce is the same)" },
        { vaivenTideRate, C, "", "", "TIDE RATE: how long one tide takes" },
        { vaivenTideShape, C, "", "", "TIDE SHAPE: SINE = always crossing, out and back. RAMP = out, then a cut back to A. STEP = a cut to each shore. HOLD = waits at each shore, then crosses" },
        { vaivenPad, T, "PAD", "pill", "PAD: the shores on a square instead of a line. Corners W (the knobs), X (B), Y (C), Z (D): drag the puck and the sound blends between all four. TIDE carries the puck: SINE a circle, RAMP a figure 8, STEP each corner, HOLD around the corners" },
        { vaivenPadX, K, "", "text", "PAD X: the puck toward X (and Z). MIDI-learn it to play the pad from your controller" },
        { vaivenPadY, K, "", "text", "PAD Y: the puck toward Y (and Z). MIDI-learn it to play the pad from your controller" },
        { vaivenPos, K, "FERRY", "roll", "VAIV\xc3\x89N: where the ferry goes, from shore A to the last shore of the route. It gets there in CROSSING time" },
        // 10 LFO
        { lfoBase (0), T, "LFO 1", "roll", kLfoOnTip[0] },
        { lfoBase (0) + 1, C, "", "", kWaveTip },
        { lfoBase (0) + 2, C, "", "", kRateTip },
        { lfoBase (0) + 3, C, "", "", kTargetTip },
        { lfoBase (0) + 4, K, "DEPTH", "roll", kDepthTip },
        { lfoBase (1), T, "LFO 2", "roll", kLfoOnTip[1] },
        { lfoBase (1) + 1, C, "", "", kWaveTip },
        { lfoBase (1) + 2, C, "", "", kRateTip },
        { lfoBase (1) + 3, C, "", "", kTargetTip },
        { lfoBase (1) + 4, K, "DEPTH", "roll", kDepthTip },
        { lfoBase (2), T, "LFO 3", "roll", kLfoOnTip[2] },
        { lfoBase (2) + 1, C, "", "", kWaveTip },
        { lfoBase (2) + 2, C, "", "", kRateTip },
        { lfoBase (2) + 3, C, "", "", kTargetTip },
        { lfoBase (2) + 4, K, "DEPTH", "roll", kDepthTip },
    } };
    // The table is a function-local static: its initialisation is thread-safe by the language's
    // rules, and the reference stays valid until the program shuts down, so callers may keep
    // pointers to rows.
    return rows;
}

namespace texts
{
    // A namespace-scope const is private to its source file unless an earlier declaration says
    // extern, so sharing these texts depends on the header included at the top. They are
    // constant-initialised, which makes them usable even from other objects' static constructors.
    // The category names in this one are plain text and do not follow the preset list by
    // themselves.
    const char* const presetTip = "PRESETS: click for the list: EDGE, HYPNO, ZAP, STAB, BLADE, CARVE, WHISTLE, FINE, DRIFT, FOLLOW, SPARKS, SLOW, VOICE. A preset is one undo step (UNDO brings back what you had) and never turns FRENO on or off";
    // The folder is spelled out for the reader only; moving the presets elsewhere means editing
    // this sentence as well.
    const char* const saveTip = "SAVE these settings as one of MY PRESETS (Music / Halvenor / ZELVO MORDAVEL / Presets)";
    // This tip and the next divide a preset into two halves, and the line does not follow the
    // table's sections: RATE, DIRECTION, SWING and GLIDE stand under THE GLASS there, yet they
    // travel with the sequence, as does the whole PEDAL section.
    const char* const soundTip = "SOUNDS: the wheel and its modules without the sequence. Any preset's sound, or MY SOUNDS; THE STEPS stay. One undo step";
    const char* const seqTip = "SEQUENCES: THE STEPS (EDGE, BITE, SHAPE, STRIKES and their lengths), RATE, DIRECTION, SWING, GLIDE and THE PEDAL. Any preset's, or MY SEQUENCES; the sound stays. One undo step";
    // The groups named here are a hand-kept list; a part that RANDOM gains or loses has to be
    // added or removed in this text.
    const char* const randomTip = "RANDOM: pick what changes (WHEEL, STEPS, FOLLOW, FINE STONE, VOICE, PEDAL, SPARKS, STRIKE, MIXER, LFO) and how much, then ROLL. ORIGINAL takes you back";
    // The shortcuts in this tip and the next are only described here; the key handling has to be
    // kept in agreement with them.
    const char* const undoTip = "UNDO (ctrl-Z)";
    const char* const redoTip = "REDO (ctrl-shift-Z)";
    const char* const historyTip = "HISTORY: every change, newest at the top; click one to go back to it";
    const char* const resetTip = "RESET: choose what goes back to the start, part by part. Everything else stays; UNDO takes it back";
    const char* const padTip = "WXYZ: the ZELVO PAD. X, Y, Z and W each move a control of MORDAVEL (or four corners blend), with TEMPLATES, HOLD, DRIVE and MIDI LEARN. Not VAIVEN's PAD: that one crosses between shores";
    const char* const midiTip = "MIDI: what your controller is linked to. Right-click any knob, switch or fader > MIDI LEARN; PROGRAM CHANGE picks a preset";
    const char* const skinTip = "SKIN (NOCHE / ZELVO) and SIZE (70 to 175 %). You can also drag the bottom-right corner.";
    // Like the preset, sound, sequence, KNIFE, GLASS and KEEP tips, this promises a single undo
    // step, so however many parameters the action moves, they have to be grouped as one entry in
    // the history.
    const char* const prevTip = "The previous preset (one undo step)";
    const char* const nextTip = "The next preset (one undo step)";
    const char* const knifeTip = "KNIFE: the knife-sharpener's wheel. An edge that cuts through the mix: HONE POINT BLADE STROP NICK, SOFT / HARD / WHISTLE, the body kept whole. One undo step";
    const char* const glassTip = "GLASS: CALVIRA's black glass. A resonant step filter that screams and talks: LP BP HP NOTCH PEAK, 12 dB / 24 dB / SCREAM. The same steps, read the glass's way. One undo step";
    // Belongs to the button that turns VAIVEN's blend into knob values. The mixer's KEEP knob is a
    // different control, a frequency below which the sound is left alone, and its tip is in the
    // table.
    const char* const keepTip = "KEEP: the blend you hear becomes the knobs (one undo step); the ferry rests at A";

    // The first index picks the wheel, 0 for KNIFE and 1 for GLASS, and the same holds for the
    // arrays below. The second is the position of the STONE choice, so the columns must stay
    // matched: position 1 reads HARD on the knife and 24 dB on the glass, both of them two stages,
    // and position 2 reads WHISTLE or SCREAM.
    const char* const stoneItems[2][3] { { "SOFT", "HARD", "WHISTLE" }, { "12 dB", "24 dB", "SCREAM" } };
    // Entry 0 repeats the tooltip of the STONE row word for word, and the first entries of
    // frenoTip, sharpTip and spinTip do the same for their rows. A change made in only one of the
    // two places would let the wording differ depending on where it is read from.
    const char* const stoneTip[2] {
        "STONE: SOFT (one stage, wide and kind), HARD (two stages: focused, steeper, harder in the mix), WHISTLE (the stone sings at the edge as you bite harder)",
        "POLES: 12 dB (one stage), 24 dB (two, steeper), SCREAM (two with drive between them: past 96 % RES it sings by itself)",
    };
    // The button's caption changes with the wheel while the parameter stays the same; the FRENO
    // row's label equals entry 0, so the mirror's name has to be taken from here.
    const char* const frenoText[2] { "FRENO", "ESPEJO" };
    const char* const frenoTip[2] {
        "FRENO: the brake. Everything holds still where it is: the steps stop, the sound goes on through that one edge. Press again (or Esc) to let it go. No preset turns it on or off",
        "ESPEJO: the black mirror. The glass holds still where it is: the shards stop, the sound goes on through that one filter. Press again (or Esc) to let it go. No preset turns it on or off",
    };
    // The GLASS entry sends the user to BITE instead of describing an effect, since by this text
    // the resonance is set there and SHARP belongs to the KNIFE alone.
    const char* const sharpTip[2] {
        "SHARP: how narrow the edge is (Q 0.45 .. 4). Low: a broad lift that brings the whole sound forward. High: a thin band that cuts through anything",
        "SHARP: the KNIFE's (how narrow its edge is). In GLASS the resonance is BITE's: switch to KNIFE to use it",
    };
    // The same knob in both modes, but the drive is described differently: on the knife it works
    // on what lies above KEEP, on the glass it heats the sound before the filter.
    const char* const spinTip[2] {
        "SPIN: the wheel's heat. What is above KEEP driven into the edge, a little lopsided: thicker, harder, louder in the mix without being louder",
        "SPIN: in GLASS it is CALVIRA's HEAT. The sound driven into the glass before it cuts: cracks, grit, a scream that comes sooner",
    };
} // namespace texts

} // namespace zelvo::mordavel
