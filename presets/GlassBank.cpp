// The GLASS bank, presets 111..205. Each preset starts from the GLASS base
// and names only what it changes. Lane strings set the first steps only; the
// finishing passes then repeat each lane's first 16 steps over the rest.

#include "Banks.h"

namespace zelvo::mordavel::factory
{
namespace
{
    using namespace param;

    // GLASS letters, and no repetition: the period-16 pass does that.
    struct Builder : PresetBuilder
    {
        // Calls glassBaseValues() anew for every preset, so a setting made in one preset can't
        // leak into the next. It adds no fields of its own: set() and the lane calls return
        // PresetBuilder&, and nothing is lost when the chain goes on through the base type.
        Builder (const char* title, const char* section)
            : PresetBuilder (title, section, glassBaseValues(), { true, false })
        {
        }
    };

    // Choice indexes, in the order the table lists them.
    constexpr float on = 1;
    // These are positions in the parameter table's choice lists, stored as plain floats. If a list
    // there is reordered or gains an entry in the middle, the code here still compiles but the
    // presets select a different choice.
    constexpr float db24 = 1, scream = 2;                                            // stone under GLASS
    // The gaps in the numbers are rates no preset here names. A preset without a rate entry keeps
    // the one from glassBaseValues().
    constexpr float r1_32 = 2, r1_16T = 3, r1_8T = 6, r1_8 = 7, r1_4 = 10, r1_2 = 11, r1_bar = 12; // rate
    constexpr float backward = 1, pendulum = 2, randomWalk = 3, drunkWalk = 4;       // direction
    // Zero gets a name too, so that a preset can say series outright and not depend on what the
    // base holds.
    constexpr float series = 0, parallel = 1;                                        // fineMode
    constexpr float rampShape = 1, swellShape = 2;                                   // strikeShape
    constexpr float metal = 1, alien = 2, giant = 3;                                 // voiceKind
    constexpr float twoBars = 2;                                                     // restart
    constexpr float sineWave = 0, squareWave = 2, driftWave = 6;                     // LFO wave
    constexpr float lfoQuarter = 5, lfoHalf = 6, lfoFourBars = 9;                    // LFO rate
    // Positions in the target list, which is long enough to reach 23. A target inserted before one
    // of these shifts it and sends the LFO of the presets below somewhere else.
    constexpr float toEdge = 0, toMouth = 5, toWidth = 23;                           // LFO target
}

// Position is identity here: getFactoryPresets appends this list after the 111 KNIFE presets, so
// the preset at index i gets program number 111 + i. Inserting or moving one renumbers all that
// follow; a new one belongs at the end. For the filter presets, the cut at EDGE digit d, before
// glide and modulation, is edge * 2^(range * d / 15) Hz, the rule used for the worked numbers
// below.
std::vector<Preset> buildGlass()
{
    std::vector<Preset> bank;
    // kGlassCount only sizes the allocation and isn't checked against the presets added below.
    // Adding or removing one means changing the constant as well, since getFactoryPresets reserves
    // by it too.
    bank.reserve (static_cast<size_t> (kGlassCount));
    // The builder is a temporary that lives until the end of the add statement. preset() copies
    // its strings and values out before then, so the bank keeps no reference to it.
    const auto add = [&bank] (const PresetBuilder& b) { bank.push_back (b.preset()); };

    // 111
    add (Builder ("The Black Glass", "GLASS INIT"));

    // 112..123 GLASS VOICE: the filter gives way to the formants. Three narrow
    // formant bands pass little of a full mix, so most vowel presets here and
    // below win some level back with OUT.
    add (Builder ("The Machine Says Hello", "GLASS VOICE")
             .set ({ { output, 4 }, { glide, 0.3 }, { edge, 600 }, { range, 1 }, { bite, 0.5 }, { shapeLength, 4 }, { voiceSize, 0.2 },
                     { sparksOn, on }, { spin, 0.3 }, { crush, 0.2 }, { lowCut, 250 } })
             .edges ("5656565656565658")
             .shapes ("eeoo"));

    // shapeLength has to match the eight letters. writeLane fills steps 0..7 only and leaves the
    // length alone, so a longer lane would go on into the base's letters at steps 8..15.
    add (Builder ("Tin Mouth (Glass)", "GLASS VOICE")
             .set ({ { output, 6 }, { rate, r1_8T }, { glide, 0.3 }, { edge, 800 }, { range, 1 }, { bite, 0.6 }, { shapeLength, 8 },
                     { voiceKind, metal }, { voiceSize, 0.4 }, { voiceThroat, 0.7 } })
             .edges ("6677889966778899")
             .shapes ("ieieaeae"));

    // Each vowel is written twice and so lasts two steps. The EDGE runs are four steps long, which
    // puts two vowels on every cut.
    add (Builder ("Choir Of Wires", "GLASS VOICE")
             .set ({ { output, 6 }, { glide, 0.85 }, { edge, 500 }, { range, 0.5 }, { bite, 0.5 }, { shapeLength, 8 },
                     { voiceKind, metal }, { voiceSize, 0.3 }, { voiceThroat, 0.9 }, { highCut, 9000 } })
             .edges ("4444555566665555")
             .shapes ("aaeeooee"));

    // EDGE is the five-step fall 98765 three times plus one more 9, because 16 = 3 * 5 + 1. The
    // five vowels line up with the falls inside one pass and slip by one step against them at each
    // wrap.
    add (Builder ("Speak Backwards", "GLASS VOICE")
             .set ({ { output, 4 }, { direction, backward }, { glide, 0.2 }, { edge, 700 }, { range, 1.5 }, { shapeLength, 5 }, { voiceSize, -0.2 } })
             .edges ("9876598765987659")
             .shapes ("aeiou"));

    add (Builder ("Visitor From Below", "GLASS VOICE")
             .set ({ { glide, 0.4 }, { edge, 90 }, { range, 2.5 }, { bite, 0.6 }, { shapeLength, 8 },
                     { voiceKind, alien }, { voiceSize, -1 }, { voiceThroat, 0.6 } })
             .edges ("2426242824262429")
             .shapes ("uoaouoae"));

    add (Builder ("The Giant In The Mine", "GLASS VOICE")
             .set ({ { output, 4 }, { glide, 0.6 }, { edge, 150 }, { range, 2 }, { bite, 0.55 }, { shapeLength, 8 },
                     { voiceKind, giant }, { voiceSize, -0.7 }, { voiceThroat, 0.8 } })
             .edges ("3436343834363439")
             .shapes ("oouaooua"));

    // The two cuts leave 400 to 3500 Hz, a band of about 3.1 octaves, which makes the
    // small-speaker sound. Moving EDGE far from 900 would push the voice against one end of it.
    add (Builder ("Radio Priest", "GLASS VOICE")
             .set ({ { glide, 0.2 }, { edge, 900 }, { range, 0.8 }, { bite, 0.35 }, { shapeLength, 8 },
                     { voiceKind, metal }, { voiceSize, 0.5 }, { voiceThroat, 0.3 },
                     { sparksOn, on }, { spin, 0.15 }, { crush, 0.35 }, { lowCut, 400 }, { highCut, 3500 } })
             .edges ("6768676867686768")
             .shapes ("aeaeioio"));

    // Five vowels against sixteen EDGE steps: without a restart the pair repeats only after 5 * 16
    // = 80 steps.
    add (Builder ("Mouth Full Of Glass", "GLASS VOICE")
             .set ({ { output, 4 }, { glide, 0.1 }, { edge, 2200 }, { range, 1.5 }, { bite, 0.7 }, { shapeLength, 5 },
                     { voiceSize, 0.8 }, { voiceThroat, 0.2 }, { sparksOn, on }, { spin, 0.4 }, { highCut, 12000 } })
             .edges ("8A9C8A9C8A9C8ABF")
             .shapes ("ieaei"));

    // The climb 579BD takes five steps, so three of them leave one step over, which the closing F
    // fills. The eight vowels fit twice into the same sixteen steps.
    add (Builder ("Counting In Another Tongue (Glass)", "GLASS VOICE")
             .set ({ { output, 4 }, { rate, r1_16T }, { glide, 0.2 }, { edge, 900 }, { range, 1.5 }, { bite, 0.55 }, { shapeLength, 8 },
                     { voiceKind, alien }, { voiceSize, 0.3 } })
             .edges ("579BD579BD579BDF")
             .shapes ("aeiouoie"));

    // Neighbouring EDGE digits differ by two at most, also from the last step (2) back to the
    // first (3). A move to the step next door is therefore never more than 2 * 2 / 15, about 0.27
    // octaves, whichever way the walk goes.
    add (Builder ("Drunk Robot Talking", "GLASS VOICE")
             .set ({ { output, 6 }, { direction, drunkWalk }, { glide, 0.5 }, { edge, 400 }, { range, 2 }, { bite, 0.5 }, { shapeLength, 8 },
                     { voiceKind, metal }, { sparksOn, on }, { spin, 0.25 }, { crush, 0.2 } })
             .edges ("3579864235798642")
             .shapes ("aoeuiaeo"));

    // Two letters are enough because shapeLength is 2. Since 2 divides 16, e stays on the even
    // steps (digit 7) and i on the odd ones (digit 8, and 9 at the end).
    add (Builder ("Whisper Under Steel", "GLASS VOICE")
             .set ({ { output, 6 }, { glide, 0.3 }, { edge, 1200 }, { range, 0.8 }, { bite, 0.3 }, { shapeLength, 2 },
                     { voiceSize, 0.5 }, { voiceThroat, 0.15 }, { lowCut, 600 }, { highCut, 6000 } })
             .edges ("7878787878787879")
             .shapes ("ei"));

    // Each vowel covers two quarter-note steps, and with them one whole fall from digit 7 to 5, so
    // every word has the same downward tune.
    add (Builder ("Yes No Yes No (Glass)", "GLASS VOICE")
             .set ({ { output, 6 }, { rate, r1_4 }, { glide, 0.3 }, { edge, 650 }, { range, 0.8 }, { bite, 0.6 }, { shapeLength, 8 } })
             .edges ("7575757575757575")
             .shapes ("eeooeeoo"));

    // 124..136 GLASS BLADE: the filter alone, stepping.
    add (Builder ("Black Glass Sixteenths", "GLASS BLADE")
             .set ({ { glide, 0.05 }, { edge, 200 }, { range, 3.5 }, { bite, 0.6 } })
             .edges ("0A5F0A5F0A5F0A8F"));

    // BITE is F or A on the low EDGE digits and 0 on each C and F, so the resonance marks the
    // closed steps and leaves the open ones plain. The cut spans 150 Hz at digit 0 to about 6790
    // Hz at F.
    add (Builder ("Knapped Edge", "GLASS BLADE")
             .set ({ { glide, 0.05 }, { edge, 150 }, { range, 5.5 }, { bite, 0.7 }, { stone, db24 }, { output, -2 } })
             .edges ("0C3F0C3F0C5F0C7F")
             .bites ("F0F0A0F0F0F0A0F0"));

    // Stores a RANGE past the table's end on purpose: the clamp pass takes it to 6.
    add (Builder ("Stairway In Basalt", "GLASS BLADE")
             .set ({ { glide, 0.1 }, { edge, 80 }, { range, 7 }, { bite, 0.5 }, { stone, db24 } })
             .edges ("0123456789ABCDEF"));

    // Two digits down per step is 4.5 * 2 / 15 = 0.6 octaves. The fall runs from about 9050 Hz at
    // F to about 490 Hz at 1, then jumps back up, twice in sixteen steps.
    add (Builder ("Falling Shards", "GLASS BLADE")
             .set ({ { glide, 0.02 }, { edge, 400 }, { range, 4.5 }, { bite, 0.65 } })
             .edges ("FDB97531FDB97531")
             .bites ("F8F8F8F8F8F8F8F8"));

    // All sixteen letters are written out because this bank's strings don't repeat themselves. A
    // single B would set step 0 and leave the base's letters on steps 1..15, which the finishing
    // pass would then copy across the lane.
    add (Builder ("Band Of Light (Glass)", "GLASS BLADE")
             .set ({ { glide, 0.3 }, { edge, 600 }, { range, 2 }, { bite, 0.75 } })
             .edges ("48484848484848AC")
             .shapes ("BBBBBBBBBBBBBBBB"));

    // Digit 0 sits at 1200 Hz and F at 1200 * 2^2.5, about 6790 Hz. The second half repeats the
    // first except for its last step, which goes to F where the first stops at C.
    add (Builder ("High Window", "GLASS BLADE")
             .set ({ { glide, 0.2 }, { edge, 1200 }, { range, 2.5 }, { bite, 0.5 } })
             .edges ("0404080C0404080F")
             .shapes ("HHHHHHHHHHHHHHHH"));

    // No range is named, so the depth of this sweep is the base's. Changing RANGE in
    // glassBaseValues() changes this preset and the others that leave it out.
    add (Builder ("Hole In The Pane", "GLASS BLADE")
             .set ({ { glide, 0.25 }, { edge, 300 }, { bite, 0.4 } })
             .edges ("2468ACEC86422468")
             .shapes ("NNNNNNNNNNNNNNNN"));

    // Two resonant stages on PEAK ring well above the input: OUT trims them.
    add (Builder ("Ringing Point", "GLASS BLADE")
             .set ({ { output, -3 }, { glide, 0.1 }, { edge, 500 }, { range, 3 }, { bite, 0.8 }, { stone, db24 } })
             .edges ("3B6E3B6E3B6E3B8F")
             .shapes ("PPPPPPPPPPPPPPPP"));

    // Five filter types in turn against sixteen cuts.
    add (Builder ("Every Kind Of Cut", "GLASS BLADE")
             .set ({ { edge, 250 }, { range, 3.5 }, { bite, 0.55 }, { shapeLength, 5 } })
             .edges ("4A7C4A7C4A7C4A7F")
             .shapes ("LBHNP"));

    // EDGE and BITE open together: digit 0 rests at 60 Hz without bite, digit C reaches 60 *
    // 2^2.4, about 317 Hz, with full bite. Shifting one string by a step would put the resonance
    // on the closed steps.
    add (Builder ("Low Room Pump", "GLASS BLADE")
             .set ({ { glide, 0.3 }, { edge, 60 }, { range, 3 }, { bite, 0.6 }, { stone, db24 } })
             .edges ("0C0C0C0C0C0C0C0C")
             .bites ("0F0F0F0F0F0F0F0F"));

    add (Builder ("Swung Dusketh", "GLASS BLADE")
             .set ({ { swing, 0.3 }, { glide, 0.2 }, { edge, 300 }, { bite, 0.5 } })
             .edges ("2A4C2A4C2A4C2A6E"));

    // EDGE and BITE share their accent on the first step of each four: the cut is at about 1060 Hz
    // there and about 460 Hz on the other three, where BITE is 0.
    add (Builder ("Accent On Four", "GLASS BLADE")
             .set ({ { glide, 0.1 }, { edge, 350 }, { range, 2 }, { bite, 0.4 } })
             .edges ("C333C333C333C333")
             .bites ("F000F000F000F000")
             .strikes ("1112111211121112"));

    add (Builder ("Eighth Note Gleam", "GLASS BLADE")
             .set ({ { rate, r1_8 }, { glide, 0.4 }, { edge, 900 }, { range, 1.5 }, { bite, 0.7 } })
             .edges ("3C3C3C3C3C3C3C3F")
             .shapes ("HHHHHHHHHHHHHHHH"));

    // 137..146 GLASS SCREAM: past bite 0.96 the filter sings by itself.
    add (Builder ("Machine Scream", "GLASS SCREAM")
             .set ({ { edge, 160 }, { range, 4.5 }, { bite, 0.88 }, { stone, scream }, { sparksOn, on }, { spin, 0.5 }, { output, -4 } })
             .edges ("2B5E2B5E2B8E2BAF"));

    // OUT goes down as bite and spin go up in this section, because both add level. Raising either
    // one here calls for a fresh look at output.
    add (Builder ("Whistling Furnace", "GLASS SCREAM")
             .set ({ { glide, 0.3 }, { edge, 400 }, { range, 3 }, { bite, 0.9 }, { stone, scream }, { sparksOn, on }, { spin, 0.7 }, { output, -6 } })
             .edges ("1357135713571359"));

    // In parallel the second pane adds to the first, and its cut lies 1.5 octaves higher, about
    // 2.8 times the frequency, one step late. Two loud filters at once are why OUT is as low as
    // -7.
    add (Builder ("Bank Of Burning Filters", "GLASS SCREAM")
             .set ({ { edge, 250 }, { bite, 0.86 }, { stone, scream }, { sparksOn, on }, { spin, 0.6 }, { output, -7 },
                     { fineOn, on }, { fineOffset, 1.5 }, { fineLag, 1 }, { fineMode, parallel }, { fineSpread, 0.8 } })
             .edges ("0A3D0A3D0A3D0A5F"));

    // The lane hardly moves: digits 2 and 3 are about 249 and 292 Hz. That leaves the large
    // movement to the follower, which raises the cut with the input's level.
    add (Builder ("Scream When Touched", "GLASS SCREAM")
             .set ({ { edge, 180 }, { range, 3.5 }, { bite, 0.84 }, { stone, scream }, { output, -6 },
                     { followOn, on }, { followAmount, 0.7 }, { followAttack, 3 }, { followRelease, 300 } })
             .edges ("2323232323232325"));

    // Bite 0.95 is the closest in this bank to the 0.96 point without passing it. A small increase
    // changes how the preset behaves with no input, not just how sharp it sounds.
    add (Builder ("Red Wire", "GLASS SCREAM")
             .set ({ { glide, 0.05 }, { edge, 800 }, { range, 2 }, { bite, 0.95 }, { stone, scream }, { sparksOn, on }, { spin, 0.8 }, { output, -8 } })
             .edges ("5A5A5A5C5A5A5A5E"));

    // Full bite rings at the cut; RANGE 1.25 makes one hex digit a semitone above A 110.
    add (Builder ("Oscillator Made Of Glass", "GLASS SCREAM")
             .set ({ { glide, 0.02 }, { edge, 110 }, { range, 1.25 }, { bite, 1 }, { stone, scream }, { output, -10 } })
             .edges ("0C070305000C0A07"));

    // Only two steps are written, so edgeLength must be 2, or the base's EDGE pattern would follow
    // from step 2 on. With full glide over half notes the cut slides between 300 and 1200 Hz, and
    // the LFO wavers on top.
    add (Builder ("Sirens In The Quarry", "GLASS SCREAM")
             .set ({ { rate, r1_2 }, { glide, 1 }, { edge, 300 }, { range, 2 }, { bite, 0.9 }, { stone, scream }, { output, -7 },
                     { edgeLength, 2 }, { sparksOn, on }, { spin, 0.5 },
                     { lfo1On, on }, { lfo1Wave, sineWave }, { lfo1Rate, lfoQuarter }, { lfo1Target, toEdge }, { lfo1Depth, 0.15 } })
             .edges ("0F"));

    // At RANGE 3 a digit is 0.2 octaves, so each 3 to B jump is 1.6 octaves, from about 910 to
    // about 2760 Hz. The very short glide keeps those jumps audible at 1/32 steps.
    add (Builder ("Snarl", "GLASS SCREAM")
             .set ({ { rate, r1_32 }, { glide, 0.03 }, { edge, 600 }, { range, 3 }, { bite, 0.88 }, { stone, scream },
                     { sparksOn, on }, { spin, 0.75 }, { output, -6 } })
             .edges ("3B2A3B2A3B2A3B4D"));

    // A digit is only 0.1 octaves here, so the whole climb from 0 to 8 is 0.8 octaves, from 1200
    // to about 2090 Hz. Most digits come twice, which makes the rise slow; the wrap drops it back
    // at once.
    add (Builder ("Kettle On The Stove", "GLASS SCREAM")
             .set ({ { rate, r1_8 }, { glide, 0.6 }, { edge, 1200 }, { range, 1.5 }, { bite, 0.92 }, { stone, scream }, { output, -9 } })
             .edges ("0112233445566778"));

    // The lag of 4 is the length of one EDGE group, and the groups differ only in their last
    // digit. Both panes therefore move in parallel for three steps and part on the fourth: at step
    // 7 the first reads A while the second still reads 8.
    add (Builder ("Howl In The Tunnel", "GLASS SCREAM")
             .set ({ { glide, 0.5 }, { edge, 140 }, { bite, 0.87 }, { stone, scream }, { output, -5 }, { sparksOn, on }, { spin, 0.55 },
                     { fineOn, on }, { fineOffset, 0.5 }, { fineLag, 4 }, { fineSpread, 1 } })
             .edges ("2628262A2628262C"));

    // 147..154 GLASS CHOP: the strike gates the glass.
    add (Builder ("Morse From The Rocks", "GLASS CHOP")
             .set ({ { glide, 0.05 }, { edge, 700 }, { range, 1 }, { bite, 0.6 }, { strikeOn, on }, { pulseDepth, 1 }, { pulseLength, 0.6 } })
             .edges ("8888888888888888")
             .strikes ("3111211131112111"));

    // At 1/32 each run of four equal digits lasts an eighth note, so the cut moves four times
    // slower than the gate.
    add (Builder ("Shutter", "GLASS CHOP")
             .set ({ { rate, r1_32 }, { glide, 0.1 }, { edge, 600 }, { range, 1 }, { bite, 0.3 }, { strikeOn, on }, { pulseDepth, 0.95 },
                     { width, 1.5 }, { lfo1On, on }, { lfo1Wave, squareWave }, { lfo1Rate, lfoHalf }, { lfo1Target, toWidth }, { lfo1Depth, 0.6 } })
             .edges ("5555777755559999"));

    // 2468 8642 rises for four quarter notes and falls for four, so one breath takes eight steps
    // and two of them fill the lane.
    add (Builder ("Machine Breathing", "GLASS CHOP")
             .set ({ { rate, r1_4 }, { glide, 0.5 }, { edge, 300 }, { range, 2 }, { strikeOn, on }, { pulseDepth, 0.6 }, { pulseLength, 1 },
                     { strikeShape, swellShape } })
             .edges ("2468864224688642")
             .shapes ("LBLBLBLBLBLBLBLB"));

    // Each STRIKES digit is the number of strikes in its step: three groups of 5 and a last group
    // of 6 give 21 strikes in sixteen steps. The short pulse keeps the doubled ones apart.
    add (Builder ("Dripping Pistons", "GLASS CHOP")
             .set ({ { glide, 0.02 }, { edge, 500 }, { range, 3 }, { bite, 0.7 }, { strikeOn, on }, { pulseDepth, 0.9 }, { pulseLength, 0.3 },
                     { strikeShape, rampShape } })
             .edges ("C2A2C2A2C2A2C2A4")
             .strikes ("1112111211121122"));

    // Edge, range, glide and rate all come from the base, so an edit to glassBaseValues() is heard
    // here more than in presets that set their own.
    add (Builder ("Gate Of Black Glass", "GLASS CHOP")
             .set ({ { bite, 0.55 }, { strikeOn, on }, { pulseDepth, 1 }, { pulseLength, 0.25 } })
             .edges ("4848484848484848"));

    // Eight vowels against an EDGE pair that never changes: the speech comes from SHAPE and the
    // gate, not from the cut.
    add (Builder ("Talking Gate", "GLASS CHOP")
             .set ({ { output, 6 }, { glide, 0.3 }, { edge, 600 }, { range, 1 }, { bite, 0.5 }, { shapeLength, 8 },
                     { strikeOn, on }, { pulseDepth, 0.8 }, { pulseLength, 0.45 } })
             .edges ("6767676767676767")
             .shapes ("aeioaeio"));

    // Both lanes are 12 long so that groups of three stay whole: 5A8 three times, then 5AC. At
    // length 16 the last group would be cut and the base's values at steps 12..15 would sound.
    add (Builder ("Triplets On Tin", "GLASS CHOP")
             .set ({ { rate, r1_16T }, { edge, 1200 }, { range, 1.5 }, { bite, 0.65 }, { edgeLength, 12 }, { shapeLength, 12 },
                     { strikeOn, on }, { pulseDepth, 0.7 } })
             .edges ("5A85A85A85AC")
             .shapes ("BHBBHBBHBBHB"));

    // The 3 and A digits alternate throughout, about 566 and 1270 Hz, so the change heard every
    // four steps is the filter type alone.
    add (Builder ("Half Open Door", "GLASS CHOP")
             .set ({ { glide, 0.2 }, { edge, 400 }, { range, 2.5 }, { bite, 0.5 },
                     { strikeOn, on }, { pulseDepth, 0.5 }, { pulseLength, 0.7 }, { strikeShape, swellShape } })
             .edges ("3A3A3A3A3A3A3A3A")
             .shapes ("LLLLHHHHLLLLHHHH"));

    // 155..162 GLASS PLUCK: the strike kicks the cut, the chop stays open.
    add (Builder ("Plucked Shards", "GLASS PLUCK")
             .set ({ { glide, 0.05 }, { edge, 140 }, { range, 2 }, { bite, 0.6 },
                     { strikeOn, on }, { pulseDepth, 0 }, { pulseLength, 0.4 }, { kick, 0.7 } })
             .edges ("2626282A2626282C"));

    // The one pluck that kicks downward: each strike rises like a bubble.
    add (Builder ("Bubble Machine", "GLASS PLUCK")
             .set ({ { rate, r1_16T }, { glide, 0.1 }, { edge, 300 }, { range, 2.5 }, { bite, 0.8 },
                     { strikeOn, on }, { pulseDepth, 0 }, { kick, -0.7 } })
             .edges ("0528371A0528371C"));

    // Digit 7 falls on steps 5 and 13, eight apart, so the pattern is really eight steps long. The
    // chop is slightly closed here, unlike the presets with pulseDepth 0.
    add (Builder ("Rubber Mallet", "GLASS PLUCK")
             .set ({ { glide, 0.2 }, { edge, 100 }, { range, 1.5 }, { bite, 0.5 }, { strikeOn, on }, { pulseDepth, 0.3 }, { kick, 0.5 } })
             .edges ("4444474444444744"));

    // Each step falls two digits, 0.4 octaves at RANGE 3, from 1600 Hz at F to about 230 Hz at 1.
    // The kick is added on top of that moving cut.
    add (Builder ("Falling Pluck", "GLASS PLUCK")
             .set ({ { glide, 0.08 }, { edge, 200 }, { range, 3 }, { bite, 0.7 }, { strikeOn, on }, { pulseDepth, 0.2 }, { kick, 0.6 } })
             .edges ("FDB97531FDB97531"));

    // The one step with four strikes is the last, where EDGE is at D, its highest digit (about 831
    // Hz). The roll thus ends the pass on the brightest cut.
    add (Builder ("Ratchet Pluck", "GLASS PLUCK")
             .set ({ { glide, 0.02 }, { edge, 250 }, { range, 2 }, { bite, 0.75 }, { strikeOn, on }, { pulseDepth, 0 }, { kick, 0.8 } })
             .edges ("3737393B3737393D")
             .strikes ("1121112111211124"));

    add (Builder ("Wet Dusketh", "GLASS PLUCK")
             .set ({ { swing, 0.25 }, { edge, 180 }, { range, 2.5 }, { bite, 0.85 }, { strikeOn, on }, { pulseDepth, 0.4 }, { kick, 0.6 } })
             .edges ("2528252A2528252C"));

    // EDGE repeats after eight steps and SHAPE is eight long, so each vowel keeps its own cut: the
    // o and u on steps 3 and 7 always meet digits 6 and 8.
    add (Builder ("Talking Pluck", "GLASS PLUCK")
             .set ({ { output, 6 }, { glide, 0.1 }, { edge, 300 }, { range, 1.5 }, { bite, 0.6 }, { shapeLength, 8 },
                     { strikeOn, on }, { pulseDepth, 0.25 }, { kick, 0.5 } })
             .edges ("4646464846464648")
             .shapes ("aeaoaeau"));

    add (Builder ("Clockwork Insect", "GLASS PLUCK")
             .set ({ { rate, r1_32 }, { glide, 0.02 }, { edge, 600 }, { range, 3 }, { bite, 0.65 },
                     { strikeOn, on }, { pulseDepth, 0 }, { pulseLength, 0.3 }, { kick, 0.9 } })
             .edges ("A5C7A5C7A5C7A5CF"));

    // 163..170 GLASS TWIN: a second pane reads the same steps.
    add (Builder ("Two Mirrors", "GLASS TWIN")
             .set ({ { glide, 0.1 }, { edge, 300 }, { range, 3 }, { bite, 0.5 },
                     { fineOn, on }, { fineOffset, 0 }, { fineLag, 4 }, { fineSpread, 1 } })
             .edges ("0369CF0369CF0369"));

    // Eight steps of lag are half the lane. EDGE rises in its first half and falls in its second,
    // so while one pane plays the rise the other plays the fall. A different lag or edgeLength
    // breaks that dialogue.
    add (Builder ("Call And Answer (Glass)", "GLASS TWIN")
             .set ({ { rate, r1_8 }, { glide, 0.2 }, { edge, 400 }, { range, 3 }, { bite, 0.5 },
                     { fineOn, on }, { fineOffset, 0 }, { fineLag, 8 }, { fineSpread, 1 } })
             .edges ("0369CF00FC963000")
             .bites ("0000000000000A0F"));

    // With no lag both panes jump on the same step and stay 1.2 octaves apart, a factor of about
    // 2.3. In series the sound passes through one and then the other.
    add (Builder ("Two Blades One Cut", "GLASS TWIN")
             .set ({ { edge, 250 }, { range, 3.5 }, { bite, 0.6 }, { fineOn, on }, { fineOffset, 1.2 }, { fineLag, 0 }, { fineMode, series } })
             .edges ("2A5D2A5D2A5D2A7F"));

    // Three eighth-note steps of lag make a dotted quarter, the familiar echo time. Changing rate
    // changes the echo with it.
    add (Builder ("Echo In The Glass", "GLASS TWIN")
             .set ({ { rate, r1_8 }, { glide, 0.2 }, { range, 3 }, { bite, 0.55 }, { fineOn, on }, { fineLag, 3 }, { fineSpread, 0.9 } })
             .edges ("0369C9630369CF96"));

    // EDGE alternates 5 and A and the second pane is one step late, so whenever one reads 5 the
    // other reads A. An even lag would make them agree.
    add (Builder ("Two Robots Arguing", "GLASS TWIN")
             .set ({ { output, 6 }, { edge, 500 }, { range, 2 }, { bite, 0.5 }, { shapeLength, 8 }, { voiceKind, metal },
                     { fineOn, on }, { fineOffset, -1.5 }, { fineLag, 1 }, { fineMode, parallel }, { fineSpread, 0.8 } })
             .edges ("5A5A5A5A5A5A5A5A")
             .shapes ("aoeiaoei"));

    // 0.583 octaves is seven semitones.
    add (Builder ("Shadow A Fifth Up", "GLASS TWIN")
             .set ({ { edge, 200 }, { range, 2 }, { bite, 0.6 },
                     { fineOn, on }, { fineOffset, 0.583 }, { fineLag, 0 }, { fineMode, parallel }, { fineSpread, 0.7 } })
             .edges ("4747474947474749"));

    // Two band filters in series pass only what both let through. An offset of -0.25 octaves,
    // three semitones down, keeps the bands close; a much larger one would leave little sound
    // between them.
    add (Builder ("Narrow Gorge (Glass)", "GLASS TWIN")
             .set ({ { glide, 0.05 }, { edge, 600 }, { range, 1.5 }, { bite, 0.75 },
                     { fineOn, on }, { fineOffset, -0.25 }, { fineLag, 1 }, { fineMode, series } })
             .edges ("6A8A6A8A6A8A6ACA")
             .shapes ("BBBBBBBBBBBBBBBB"));

    add (Builder ("Twin Screams", "GLASS TWIN")
             .set ({ { glide, 0.3 }, { edge, 140 }, { range, 3 }, { bite, 0.88 }, { stone, scream }, { output, -6 },
                     { fineOn, on }, { fineOffset, 1.5 }, { fineSpread, 0.75 } })
             .edges ("2B5E2B5E2B5E4C8F"));

    // 171..179 GLASS DRIFT: lanes that come apart.
    add (Builder ("Seven Against Five (Glass)", "GLASS DRIFT")
             .set ({ { glide, 0.1 }, { edge, 300 }, { range, 3 }, { bite, 0.5 }, { edgeLength, 7 }, { biteLength, 5 }, { shapeLength, 3 } })
             .edges ("2A6D39F")
             .bites ("F0A05")
             .shapes ("LBH"));

    // The strings are exactly 13, 11, 9 and 7 characters long, to match the four lengths. These
    // share no factor, so without a restart all lanes start together again only after 13 * 11 * 9
    // * 7 = 9009 steps.
    add (Builder ("Lanes That Never Meet (Glass)", "GLASS DRIFT")
             .set ({ { edge, 250 }, { range, 3.5 },
                     { edgeLength, 13 }, { biteLength, 11 }, { shapeLength, 9 }, { strikesLength, 7 },
                     { strikeOn, on }, { pulseDepth, 0.4 }, { pulseLength, 0.6 } })
             .edges ("2469BE8C5A37F")
             .bites ("F0A0C08F0B0")
             .shapes ("LLBLLHLLB")
             .strikes ("1121113"));

    // EDGE holds each hex digit exactly once, so a random choice of step is an equal choice among
    // sixteen cuts. Repeating a digit would weight the walk towards it.
    add (Builder ("Dice In The Engine", "GLASS DRIFT")
             .set ({ { direction, randomWalk }, { glide, 0.1 }, { edge, 400 }, { bite, 0.5 }, { pedalOn, on }, { chance, 0.7 } })
             .edges ("13579BDF02468ACE")
             .shapes ("LLBLLHLLBLLNLLBL"));

    // The digits never fall from left to right and rise by two at most, so moving to a
    // neighbouring step shifts the cut only a little. The wrap between F and 0 is the one big
    // jump.
    add (Builder ("Staggering Home (Glass)", "GLASS DRIFT")
             .set ({ { direction, drunkWalk }, { glide, 0.3 }, { edge, 350 }, { bite, 0.55 } })
             .edges ("0234568899ABBCDF"));

    add (Builder ("Missing Teeth (Glass)", "GLASS DRIFT")
             .set ({ { glide, 0.05 }, { edge, 450 }, { range, 3 }, { bite, 0.5 }, { pedalOn, on }, { chance, 0.55 } })
             .edges ("4A4A6C4A4A4A6C4F"));

    // Six cuts against seven filter types share no factor, so the types keep moving to other cuts.
    add (Builder ("Back And Forth (Glass)", "GLASS DRIFT")
             .set ({ { direction, pendulum }, { edge, 300 }, { range, 3.5 }, { bite, 0.5 }, { edgeLength, 6 }, { shapeLength, 7 } })
             .edges ("1469CF")
             .shapes ("LLBLLHB"));

    // Lengths 7, 5, 4 and 3 come back together after 420 steps without a restart. A string edited
    // here needs its length setting edited as well.
    add (Builder ("Loose Wiring", "GLASS DRIFT")
             .set ({ { glide, 0.07 }, { edge, 500 }, { range, 3 }, { bite, 0.5 },
                     { edgeLength, 7 }, { biteLength, 5 }, { shapeLength, 4 }, { strikesLength, 3 },
                     { pedalOn, on }, { chance, 0.85 }, { jitter, 0.6 }, { strikeOn, on }, { pulseDepth, 0.5 }, { pulseLength, 0.7 } })
             .edges ("3B6E29D")
             .bites ("F0C0A")
             .shapes ("LBLH")
             .strikes ("112"));

    // SHAPE mixes both kinds of letter: the capitals L, B, H and P give four filter steps among
    // twelve vowel steps. The case of a letter matters, and an unknown one silently becomes LP.
    add (Builder ("Fortune Teller Machine", "GLASS DRIFT")
             .set ({ { rate, r1_8 }, { direction, randomWalk }, { glide, 0.5 }, { edge, 300 }, { range, 2 }, { voiceKind, alien },
                     { pedalOn, on }, { chance, 0.8 }, { jitter, 0.2 }, { restart, twoBars } })
             .edges ("4868486A48684C6A")
             .shapes ("aeiouLBaeiouHPae"));

    // RESTART brings the same dropped steps and jitter back every two bars.
    add (Builder ("Every Two Bars It Remembers (Glass)", "GLASS DRIFT")
             .set ({ { glide, 0.05 }, { edge, 350 }, { range, 3.5 }, { bite, 0.5 },
                     { pedalOn, on }, { chance, 0.75 }, { jitter, 0.4 }, { shift, 3 }, { restart, twoBars } })
             .edges ("5A3C5A3C5A3C7E9F")
             .shapes ("LLBLLLBLLLBLLBLB"));

    // 180..186 GLASS FOLLOW: the input's level moves the cut.
    add (Builder ("Opens When You Hit It (Glass)", "GLASS FOLLOW")
             .set ({ { glide, 0.2 }, { edge, 300 }, { range, 1 }, { bite, 0.6 },
                     { followOn, on }, { followAmount, 0.8 }, { followAttack, 3 }, { followRelease, 150 } })
             .edges ("2323232323232323"));

    // A negative amount lowers the cut as the level rises, so EDGE starts high: digit 5 gives
    // about 2120 Hz and leaves room below to close into.
    add (Builder ("Closes When You Hit It", "GLASS FOLLOW")
             .set ({ { glide, 0.2 }, { edge, 1500 }, { range, 1.5 }, { bite, 0.5 },
                     { followOn, on }, { followAmount, -0.8 }, { followAttack, 2 }, { followRelease, 400 } })
             .edges ("5656565656565658"));

    // EDGE is flat at 3, about 264 Hz, apart from the last step at 5, about 317 Hz. What moves the
    // band is the follower.
    add (Builder ("Envelope In The Glass", "GLASS FOLLOW")
             .set ({ { glide, 0.1 }, { edge, 200 }, { range, 2 }, { bite, 0.7 },
                     { followOn, on }, { followAmount, 0.7 }, { followAttack, 10 }, { followRelease, 250 } })
             .edges ("3333333333333335")
             .shapes ("BBBBBBBBBBBBBBBB"));

    // Both lanes stand still, one digit and one vowel throughout, so the input's level does the
    // wah. All sixteen steps are still written, or the base's steps would show through.
    add (Builder ("Wah Of The Machine", "GLASS FOLLOW")
             .set ({ { rate, r1_8 }, { glide, 0.5 }, { edge, 300 }, { range, 1 }, { bite, 0.4 },
                     { followOn, on }, { followAmount, 0.9 }, { followAttack, 8 }, { followRelease, 300 },
                     { voiceKind, alien }, { voiceSize, -0.4 } })
             .edges ("4444444444444444")
             .shapes ("uuuuuuuuuuuuuuuu"));

    // Another negative amount, again from a high cut: the digits 3 to B span about 3790 to 11490
    // Hz. The attack and release are the longest this section sets, which makes the closing slow.
    add (Builder ("Slow Hand On The Glass", "GLASS FOLLOW")
             .set ({ { glide, 0.5 }, { edge, 2500 }, { range, 3 }, { bite, 0.5 },
                     { followOn, on }, { followAmount, -0.5 }, { followAttack, 60 }, { followRelease, 900 } })
             .edges ("3579B9753579B975"));

    add (Builder ("Drum Mouth", "GLASS FOLLOW")
             .set ({ { output, 6 }, { glide, 0.15 }, { edge, 400 }, { range, 2 }, { bite, 0.55 },
                     { followOn, on }, { followAmount, 0.85 }, { followAttack, 1 }, { followRelease, 120 } })
             .edges ("4A4A4A4A4A4A4A4C")
             .shapes ("aoaoaoaoaoaoaoao"));

    // Only the release is set; the follower's amount and attack are the base's, so this preset
    // follows any change made to them there.
    add (Builder ("Bass Remembers (Glass)", "GLASS FOLLOW")
             .set ({ { glide, 0.3 }, { edge, 60 }, { range, 2.5 }, { bite, 0.65 }, { followOn, on }, { followRelease, 700 } })
             .edges ("2424242624242428"));

    // 187..192 GLASS CRUSH: broken electronics.
    add (Builder ("Broken Calculator (Glass)", "GLASS CRUSH")
             .set ({ { rate, r1_32 }, { glide, 0.05 }, { edge, 400 }, { range, 3 }, { bite, 0.6 },
                     { sparksOn, on }, { spin, 0.4 }, { crush, 0.7 } })
             .edges ("0F3C69A5F0C396AF"));

    // Sixteen vowels fill the lane's first sixteen steps, so unlike the eight-letter presets this
    // one sets no shapeLength.
    add (Builder ("Old Arcade Robot", "GLASS CRUSH")
             .set ({ { glide, 0.3 }, { edge, 300 }, { range, 2 }, { voiceKind, metal }, { sparksOn, on }, { spin, 0.3 }, { crush, 0.5 } })
             .edges ("5868586A5868586C")
             .shapes ("aeioaeiouoieaoue"));

    // The band's cut moves between about 1210 and 1490 Hz, well inside the 400 to 4000 Hz that the
    // two outer cuts leave. A much wider RANGE would carry it out of that window.
    add (Builder ("Phone Line To Mars", "GLASS CRUSH")
             .set ({ { glide, 0.2 }, { edge, 800 }, { range, 1.5 }, { bite, 0.5 }, { sparksOn, on }, { spin, 0.2 }, { crush, 0.6 },
                     { lowCut, 400 }, { highCut, 4000 } })
             .edges ("6767686967676869")
             .shapes ("BBBBBBBBBBBBBBBB"));

    // 9ABC climbs from about 1980 to 2800 Hz, half an octave in four steps, and the closing F
    // reaches about 3960 Hz once a pass.
    add (Builder ("Glass Dust (Glass)", "GLASS CRUSH")
             .set ({ { glide, 0.1 }, { edge, 700 }, { range, 2.5 }, { bite, 0.55 }, { sparksOn, on }, { spin, 0.3 }, { crush, 0.45 } })
             .edges ("9ABC9ABC9ABC9ABF"));

    add (Builder ("Toy Computer Speaks", "GLASS CRUSH")
             .set ({ { output, 6 }, { glide, 0.25 }, { edge, 500 }, { range, 1.5 }, { bite, 0.6 }, { shapeLength, 8 },
                     { sparksOn, on }, { spin, 0.25 }, { crush, 0.55 } })
             .edges ("5858585A5858585C")
             .shapes ("eiaoeiuo"));

    // The hottest drive of the bank: OUT takes back the level it adds.
    add (Builder ("Burnt Circuit (Glass)", "GLASS CRUSH")
             .set ({ { output, -6 }, { glide, 0.4 }, { edge, 140 }, { bite, 0.7 }, { sparksOn, on }, { spin, 0.75 }, { crush, 0.75 } })
             .edges ("1C4E1C4E1C4E1C6F"));

    // 193..199 GLASS SLOW: long steps, full glide.
    add (Builder ("Glacier Through Glass", "GLASS SLOW")
             .set ({ { rate, r1_bar }, { glide, 1 }, { edge, 80 }, { range, 6 }, { bite, 0.5 }, { edgeLength, 4 }, { output, -2 } })
             .edges ("0C4F"));

    // Eight half-note steps last four bars in 4/4, the same span as the LFO's rate, so the width
    // and the cut keep their relation from one pass to the next.
    add (Builder ("Tide In The Mirror", "GLASS SLOW")
             .set ({ { rate, r1_2 }, { glide, 1 }, { edge, 150 }, { range, 5 }, { bite, 0.55 }, { edgeLength, 8 },
                     { lfo1On, on }, { lfo1Wave, sineWave }, { lfo1Rate, lfoFourBars }, { lfo1Target, toWidth }, { lfo1Depth, 0.5 } })
             .edges ("147BEB74"));

    // EDGE stays on 6, so the movement comes from the four vowels, one bar each, and from the
    // drifting LFO on the mouth.
    add (Builder ("Cathedral Of Wires", "GLASS SLOW")
             .set ({ { rate, r1_bar }, { glide, 1 }, { edge, 250 }, { range, 1 }, { bite, 0.4 }, { shapeLength, 4 },
                     { voiceKind, giant }, { voiceSize, -0.5 }, { voiceThroat, 0.9 },
                     { lfo1On, on }, { lfo1Wave, driftWave }, { lfo1Rate, lfoFourBars }, { lfo1Target, toMouth }, { lfo1Depth, 0.4 } })
             .edges ("6666666666666666")
             .shapes ("aoeu"));

    // 0, 8, F, 8 is a rise and fall that closes on itself: 100, about 920, 6400 and about 920 Hz.
    // With full glide over whole bars the loop has no audible seam.
    add (Builder ("Deep Water Sweep", "GLASS SLOW")
             .set ({ { rate, r1_bar }, { glide, 1 }, { edge, 100 }, { range, 6 }, { bite, 0.6 }, { stone, db24 }, { edgeLength, 4 }, { output, 2 } })
             .edges ("08F8"));

    // EDGE moves one digit at a time, 0.1 octaves, and the turn 45676543 closes without a jump.
    // Larger steps would sound as notes rather than as a gliding voice.
    add (Builder ("Slow Robot Prayer", "GLASS SLOW")
             .set ({ { rate, r1_4 }, { glide, 0.9 }, { edge, 300 }, { range, 1.5 }, { bite, 0.5 }, { shapeLength, 4 },
                     { voiceKind, metal }, { output, 3 } })
             .edges ("4567654345676543")
             .shapes ("aoao"));

    // RANGE 6 makes a digit 0.4 octaves, so the first move from 0 to A is four octaves, 120 to
    // 1920 Hz. Full glide turns these leaps into sweeps.
    add (Builder ("Moving Light On Black (Glass)", "GLASS SLOW")
             .set ({ { rate, r1_4 }, { glide, 1 }, { edge, 120 }, { range, 6 }, { bite, 0.7 }, { edgeLength, 8 }, { output, 3 } })
             .edges ("0A4E2C6F"));

    // The four cuts are about 707, 1414, 2000 and 1000 Hz, each gliding for a bar. OUT at -8 holds
    // down the level of the nearly singing filter.
    add (Builder ("Long Whistle (Glass)", "GLASS SLOW")
             .set ({ { rate, r1_bar }, { glide, 1 }, { edge, 500 }, { range, 2.5 }, { bite, 0.9 }, { stone, scream }, { edgeLength, 4 },
                     { output, -8 } })
             .edges ("39C6"));

    // 200..205 GLASS RATCHET: several strikes in a step.
    add (Builder ("Ratchet Wheel (Glass)", "GLASS RATCHET")
             .set ({ { rate, r1_8 }, { glide, 0.1 }, { edge, 300 }, { range, 3 }, { bite, 0.6 }, { strikeOn, on }, { pulseDepth, 0.85 } })
             .edges ("5A7C5A7C5A7C6B8F")
             .strikes ("1121112311211124"));

    // Four strikes in every eighth-note step make an even run of 1/32 notes. The pulse length
    // keeps gaps between them.
    add (Builder ("Machine Gun Glass", "GLASS RATCHET")
             .set ({ { rate, r1_8 }, { glide, 0.05 }, { edge, 500 }, { range, 2 }, { bite, 0.65 },
                     { strikeOn, on }, { pulseDepth, 1 }, { pulseLength, 0.4 }, { kick, 0.3 } })
             .edges ("6868686868686868")
             .strikes ("4444444444444444"));

    // The rolls of 3, 2, 3 and 4 fall on steps 2, 6, 10 and 14, where the eight-letter SHAPE lane
    // reads i, u, i and u. Moving either string by a step puts the stutter on other vowels.
    add (Builder ("Stutter Speech", "GLASS RATCHET")
             .set ({ { output, 6 }, { rate, r1_8 }, { glide, 0.2 }, { edge, 600 }, { range, 1 }, { bite, 0.5 }, { shapeLength, 8 },
                     { strikeOn, on }, { pulseDepth, 0.9 } })
             .edges ("6768696A6768696C")
             .shapes ("aeioaeuo")
             .strikes ("1131112111311141"));

    // Four quarter-note steps hold 1, 2, 3 and 4 strikes: a quarter, eighths, triplets, then
    // sixteenths, while the cut rises with them. Both lengths must stay at 4 for the roll to end
    // on the highest cut.
    add (Builder ("Rolls Before The Cut", "GLASS RATCHET")
             .set ({ { rate, r1_4 }, { glide, 0.05 }, { edge, 160 }, { bite, 0.55 }, { edgeLength, 4 }, { strikesLength, 4 },
                     { strikeOn, on }, { kick, 0.4 }, { strikeShape, rampShape } })
             .edges ("2468")
             .strikes ("1234"));

    // The double strikes fall on the low digit 3, about 406 Hz, and the single ones on B, about
    // 1480 Hz. The F of the last step is a single strike too.
    add (Builder ("Cog Teeth", "GLASS RATCHET")
             .set ({ { rate, r1_8 }, { glide, 0.05 }, { edge, 250 }, { range, 3.5 }, { bite, 0.7 }, { stone, db24 },
                     { strikeOn, on }, { pulseDepth, 0.8 }, { pulseLength, 0.3 } })
             .edges ("3B3B3B3B3B3B3B3F")
             .strikes ("2121212121212121"));

    // Single taps with three rolls of four, on steps 4, 12 and 14, make 25 strikes in sixteen
    // steps.
    add (Builder ("Woodpecker In The Wire", "GLASS RATCHET")
             .set ({ { glide, 0.08 }, { edge, 900 }, { range, 1.5 }, { bite, 0.75 },
                     { strikeOn, on }, { pulseDepth, 1 }, { pulseLength, 0.25 }, { kick, 0.6 } })
             .edges ("8888A88888888A8A")
             .strikes ("1111411111114141"));

    // Has to stay after the last add. Until it runs, steps 16..63 don't follow the strings above
    // and Stairway In Basalt still holds its RANGE of 7; a preset added later would keep both. It
    // also means that steps past 16 can't differ from the first sixteen in this bank, whatever a
    // longer string says.
    finishGlassBank (bank);
    return bank;
}

} // namespace zelvo::mordavel::factory
