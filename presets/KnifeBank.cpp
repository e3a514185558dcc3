// The KNIFE bank, presets 0..110. Each preset starts from the table defaults
// and names only what it changes; its lane strings repeat over all 64 steps.

#include "Banks.h"

namespace zelvo::mordavel::factory
{
namespace
{
    using namespace param;

    // KNIFE letters, and a short string repeats over the whole lane.
    struct Builder : PresetBuilder
    {
        // Starts every preset from getDefaultValues(), so an add() call below that leaves a
        // parameter out inherits the table's value, and a changed default changes each preset that
        // relies on it. The two flags carry the two choices named above the struct. Without the
        // repeat, a one-letter string such as "P" could not stand for a whole lane.
        Builder (const char* title, const char* section)
            : PresetBuilder (title, section, getDefaultValues(), { false, true })
        {
        }
    };

    // Choice indexes, in the order the table lists them.
    constexpr float on = 1;
    // Values are float because set() stores choices beside continuous values. Index 0 has no name
    // here. Each preset in this bank that picks whistle also sets output between -3 and -5, and no
    // other preset touches output; keep the two together when adding one.
    constexpr float hard = 1, whistle = 2;                                          // stone
    // Just the entries that presets use are named, which is why the numbers have gaps. They are
    // positions in the table's list, so inserting or reordering a choice there would silently
    // change the speed of presets here.
    constexpr float r1_32 = 2, r1_16T = 3, r1_8T = 6, r1_8 = 7, r1_4 = 10, r1_2 = 11, r1_bar = 12; // rate
    // Presets that leave direction out keep the table's default order. The names start at 2, so
    // index 1 has no name here.
    constexpr float pendulum = 2, randomWalk = 3, drunkWalk = 4;                    // direction
    // Series is index 0, named so that a preset can state it outright instead of leaning on the
    // default.
    constexpr float series = 0, parallel = 1;                                       // fineMode
    constexpr float rampShape = 1, swellShape = 2;                                  // strikeShape
    constexpr float metal = 1, alien = 2, giant = 3;                                // voiceKind
    constexpr float twoBars = 2;                                                    // restart
    constexpr float sineWave = 0, randomWave = 5, driftWave = 6;                    // LFO wave
    // The LFO list is numbered separately from the step rates: 7 means one bar here but an eighth
    // in r1_8. Swapping the two sets of names would compile and give the wrong speed.
    constexpr float lfoOneBar = 7, lfoEightBars = 10, lfoEighth = 3, lfoTwoBars = 8; // LFO rate
    // One set of target names serves both LFOs: toKick is used with LFO 2, the other three with
    // LFO 1.
    constexpr float toEdge = 0, toRange = 2, toSparks = 13, toKick = 17;           // LFO target
}

// Fills the list in preset order. The position of an add() call is the preset's number, so
// inserting or moving one renumbers everything after it and puts the range comments out of step.
void build (std::vector<Preset>& list)
{
    // Drops whatever the caller had in the list, so building twice gives the same bank and not two
    // copies, and INIT stays at index 0.
    list.clear();
    // Takes the base type so that it accepts both a bare Builder and the result of a chain of
    // setters. The temporary builder lives until the end of the whole add() statement, so its
    // preset is read in time.
    const auto add = [&list] (const PresetBuilder& b) { list.push_back (b.preset()); };

    // 0
    add (Builder ("INIT", "INIT"));

    // 1..4: one of each of the sections that come back further down.
    add (Builder ("Sixty-Four Turns", "HYPNO")
             .set ({ { glide, 0.05 }, { edge, 1200 }, { bite, 0.75 }, { sharp, 0.75 }, { stone, hard }, { edgeLength, 64 } })
             .edges ("2A5D2A5D2A5D2A5B3B6E3B6E3B6E3B6C2A5D2A5D2A7F2A5B4C7F4C7F4C9F4CAF"));

    // All four lanes are written out to 64 steps and need their lengths raised to match, or the
    // later bars would not be reached. The strikes thicken on the way: a 2 on every eighth step at
    // first, on every fourth near the end, with a 3 closing step 32 and a 4 closing step 64.
    add (Builder ("Knock That Keeps Changing", "ZAP")
             .set ({ { glide, 0 }, { edge, 1300 }, { range, 0.8 }, { bite, 0.82 }, { sharp, 0.88 }, { stone, hard },
                     { edgeLength, 64 }, { biteLength, 64 }, { shapeLength, 64 }, { strikesLength, 64 },
                     { strikeOn, on }, { pulseDepth, 0.8 }, { pulseLength, 0.3 }, { kick, -0.7 }, { strikeShape, rampShape } })
             .edges ("8789878A8789878B8789878A8789879B878A878B878A878C9789978A9789978D")
             .bites ("F9C9F9C9FAC9F9CCF9C9F9C9FAC9F9CFFAC9FAC9FBC9FACCF9F9F9F9FAF9F9FF")
             .shapes ("BBBBBBBBBBBBBBBBBBBPBBBPBBBPBBBPBBBBBBBBBBBBBBBBBPBPBPBPBPBPBPBP")
             .strikes ("1111111211111112111111121111111311111112111211121112111211121114"));

    // Each length equals the length of its string. 32, 27 and 15 first line up again after 4320
    // steps, which is 270 bars of sixteenths.
    add (Builder ("Thirty-Two Against Twenty-Seven", "DRIFT")
             .set ({ { glide, 0.05 }, { edge, 1100 }, { bite, 0.7 }, { sharp, 0.7 },
                     { edgeLength, 32 }, { biteLength, 27 }, { shapeLength, 15 } })
             .edges ("2A5D2A5D2A5D2A5B3B6E3B6E3B6E3B6C")
             .bites ("F9C7FAC8F9C7FBC8F9C7FAC8F9C")
             .shapes ("BBBPBBBHBBBPBNB"));

    // Sixty-four sixteenths: a four-bar climb.
    add (Builder ("Four Bars Up The Stone", "SLOW")
             .set ({ { glide, 0.15 }, { edge, 1000 }, { range, 5 }, { bite, 0.6 }, { sharp, 0.65 }, { edgeLength, 64 } })
             .edges ("0000111122223333444455556666777788889999AAAABBBBCCCCDDDDEEEEFFFF"));

    // 5..12 EDGE: presence, a low RANGE, shelves and peaks.
    add (Builder ("Through The Wall", "EDGE")
             .set ({ { glide, 0.3 }, { edge, 2200 }, { range, 1 }, { bite, 0.55 }, { sharp, 0.2 },
                     { sparksOn, on }, { spin, 0.3 }, { sparks, 0.35 } })
             .edges ("68796A7B68796A7C")
             .shapes ("HHHHHHHHHHHHHHHH"));

    // A digit d puts the edge at edge * 2^(range * (d - 7.5) / 15), the scale that the Tuned Grind
    // figures further down follow. Here C gives about 3540 Hz and 6 about 2840 Hz. The two-letter
    // shape string puts P on the odd-numbered steps, which hold C, 8 and A, and H on the 6 between
    // them.
    add (Builder ("Presence On The Beat", "EDGE")
             .set ({ { glide, 0.2 }, { edge, 3000 }, { range, 0.8 }, { bite, 0.6 }, { sharp, 0.3 }, { press, 0.4 } })
             .edges ("C686A686C686A686")
             .shapes ("PH"));

    // One letter fills the whole SHAPE lane. RANGE 1.2 makes a digit just under a semitone, so the
    // moves from 7 to B stay small.
    add (Builder ("Fresh Edge", "EDGE")
             .set ({ { glide, 0.25 }, { edge, 5000 }, { range, 1.2 }, { bite, 0.5 }, { sharp, 0.25 },
                     { sparksOn, on }, { spin, 0.1 }, { sparks, 0.5 } })
             .edges ("7898789A7898789B")
             .shapes ("H"));

    // At RANGE 0.6 one digit is about half a semitone, so the edge barely moves between 7 and 8
    // and the peak stays almost still.
    add (Builder ("Forward Without Louder", "EDGE")
             .set ({ { glide, 0.4 }, { edge, 2500 }, { range, 0.6 }, { bite, 0.45 }, { sharp, 0.35 }, { press, 0.5 } })
             .edges ("8787878987878789")
             .shapes ("P"));

    // RANGE 1.5 makes a digit a tenth of an octave: 5 lands near 1260 Hz and the closing C near
    // 2050 Hz. The hard stone is set here and nowhere else in this section.
    add (Builder ("Steel In The Mids", "EDGE")
             .set ({ { glide, 0.15 }, { edge, 1500 }, { range, 1.5 }, { bite, 0.65 }, { sharp, 0.45 }, { stone, hard } })
             .edges ("5879587A5879587C")
             .shapes ("P"));

    // Digits change once per beat, four steps each, and just between 8 and 9: about 7130 Hz and
    // 7400 Hz. With a glide of 0.5 this is a slow shimmer, not a pattern.
    add (Builder ("Polished", "EDGE")
             .set ({ { glide, 0.5 }, { edge, 7000 }, { range, 0.8 }, { bite, 0.4 }, { sharp, 0.15 },
                     { sparksOn, on }, { spin, 0.15 }, { sparks, 0.4 } })
             .edges ("8888999988889999")
             .shapes ("H"));

    // The two-letter shape string locks to the four-digit figure: H always falls on 6 or 8, P on
    // A, C or the closing F.
    add (Builder ("Every Hat Shines", "EDGE")
             .set ({ { glide, 0.1 }, { edge, 6000 }, { range, 2 }, { bite, 0.6 }, { sharp, 0.1 },
                     { sparksOn, on }, { spin, 0.2 }, { sparks, 0.6 } })
             .edges ("6A8C6A8C6A8C6A8F")
             .shapes ("HP"));

    // The peak lifts on the backbeat.
    add (Builder ("The Snare Steps Up", "EDGE")
             .set ({ { glide, 0.2 }, { edge, 900 }, { range, 1.8 }, { bite, 0.7 }, { sharp, 0.6 } })
             .edges ("5656A6565656A656")
             .shapes ("P"));

    // 13..22 HYPNO: narrow repeating figures.
    add (Builder ("Swerve Of Steel", "HYPNO")
             .set ({ { glide, 0.04 }, { edge, 900 }, { range, 3.5 }, { bite, 0.75 }, { sharp, 0.8 },
                     { lfo1On, on }, { lfo1Wave, sineWave }, { lfo1Rate, lfoOneBar }, { lfo1Target, toRange }, { lfo1Depth, 0.3 } })
             .edges ("3A6D3A6D3A6D5C8F")
             .shapes ("BBBPBBBPBBBPBBPP"));

    // Every odd-numbered step sits at 5 or 8 and every even one at A, until C closes the bar. With
    // EDGE 1000 and RANGE 2 these are about 794, 1047, 1260 and 1516 Hz.
    add (Builder ("Hypnotic Band", "HYPNO")
             .set ({ { glide, 0.06 }, { edge, 1000 }, { range, 2 }, { bite, 0.72 }, { sharp, 0.85 } })
             .edges ("58A858A858A858AC")
             .shapes ("P"));

    // The length of 7 has to match the string. Left at sixteen steps, the lane would play 1469BDF
    // twice, then 1 and 4, and jump back to 1. Against the sixteen-step BITE lane the figure comes
    // round to the same place after 112 steps, seven bars.
    add (Builder ("Seven Bands Turning", "HYPNO")
             .set ({ { glide, 0.05 }, { edge, 1100 }, { bite, 0.78 }, { sharp, 0.78 }, { stone, hard }, { edgeLength, 7 } })
             .edges ("1469BDF")
             .bites ("F9C9F9C9F9C9F9CF"));

    // The S falls on every fourth step starting from the third, which is where the edge digits
    // read 0. So the shape changes at the bottom of the figure and not on its 9, C or F accents.
    add (Builder ("Machine Room", "HYPNO")
             .set ({ { glide, 0.03 }, { edge, 700 }, { range, 2.5 }, { bite, 0.8 }, { sharp, 0.72 },
                     { sparksOn, on }, { spin, 0.4 }, { sparks, 0.3 } })
             .edges ("0606090C0606090F")
             .shapes ("BBSBBBSBBBSBBBSB"));

    // H falls on steps 8 and 16, the same steps that hold the highest digits, D and C. GLIDE is
    // left to the table default.
    add (Builder ("Night Shift", "HYPNO")
             .set ({ { edge, 800 }, { range, 2.5 }, { bite, 0.7 }, { sharp, 0.82 } })
             .edges ("47A74A7D47A74A7C")
             .shapes ("BBBBBBBHBBBBBBBH"));

    // PEDAL lets a step slip now and then, and nudges the edge.
    add (Builder ("Loop That Thinks", "HYPNO")
             .set ({ { glide, 0.05 }, { edge, 1300 }, { bite, 0.75 }, { sharp, 0.75 },
                     { pedalOn, on }, { chance, 0.92 }, { jitter, 0.15 } })
             .edges ("3C7A3C7A3C7A3C9F")
             .bites ("FC8AFC8AF8C8FCAF"));

    // At sixteenth triplets, 12 steps last exactly two beats, so both lanes are cut to 12. At 16
    // steps the loop would end off the beat. Each P starts a group of three, on the digit 3.
    add (Builder ("Triplet Engine", "HYPNO")
             .set ({ { rate, r1_16T }, { glide, 0.04 }, { edge, 1200 }, { bite, 0.78 }, { sharp, 0.8 }, { stone, hard },
                     { edgeLength, 12 }, { shapeLength, 12 } })
             .edges ("39C39C39C3AF")
             .shapes ("PBBPBBPBBPBB"));

    // The digits climb through the even numbers and come down through the odd ones, so each is
    // used once and neighbours differ by two at most, even where 1 wraps to 0. Sixteen eighths
    // make two bars, so the LFO takes four passes to complete one cycle.
    add (Builder ("Long Corridor", "HYPNO")
             .set ({ { rate, r1_8 }, { glide, 0.12 }, { edge, 600 }, { range, 4 }, { bite, 0.7 }, { sharp, 0.7 },
                     { lfo1On, on }, { lfo1Wave, driftWave }, { lfo1Rate, lfoEightBars }, { lfo1Target, toEdge }, { lfo1Depth, 0.15 } })
             .edges ("02468ACEFDB97531"));

    // S marks the end of each beat, and the last beat doubles it under the closing 7 and D, where
    // the edge figure also leaves its 4171 pattern.
    add (Builder ("Gears In The Dark", "HYPNO")
             .set ({ { glide, 0.03 }, { edge, 650 }, { range, 2 }, { bite, 0.8 }, { sharp, 0.85 }, { stone, hard } })
             .edges ("4171417141714A7D")
             .shapes ("BBBSBBBSBBBSBBSS"));

    // Five edge steps over a sixteen-step bite: the accent walks.
    add (Builder ("Five Against Sixteen", "HYPNO")
             .set ({ { glide, 0.06 }, { edge, 1000 }, { bite, 0.74 }, { sharp, 0.76 }, { edgeLength, 5 } })
             .edges ("27AD5")
             .bites ("F8A8F8A8F8A8F8AF")
             .shapes ("PBBBBPBBBBPBBBBP"));

    // 23..30 ZAP: knocks. The strike kicks the edge and RAMP chops the tail.
    add (Builder ("Zap Knock", "ZAP")
             .set ({ { glide, 0 }, { edge, 1000 }, { range, 0.8 }, { bite, 0.85 }, { sharp, 0.85 }, { stone, whistle }, { output, -4 },
                     { strikeOn, on }, { pulseDepth, 0.9 }, { pulseLength, 0.25 }, { kick, -1 }, { strikeShape, rampShape } })
             .edges ("8A8C8A8C8A8C8A8F")
             .shapes ("PB"));

    // Every fourth step takes B in place of P, and that is where the figure moves: the digits
    // there are 9, B, 9 and D.
    add (Builder ("Knocking On Steel", "ZAP")
             .set ({ { glide, 0 }, { edge, 1800 }, { range, 0.7 }, { bite, 0.82 }, { sharp, 0.9 }, { stone, hard },
                     { strikeOn, on }, { pulseDepth, 0.85 }, { pulseLength, 0.3 }, { kick, -0.6 }, { strikeShape, rampShape } })
             .edges ("7979797B7979797D")
             .shapes ("PPPB"));

    // The two-letter shape string pairs S with the low digits 5 and 7, and B with A and the
    // closing C, so low and high knocks differ in filter shape as well as pitch.
    add (Builder ("Wood And Wire", "ZAP")
             .set ({ { glide, 0.02 }, { edge, 900 }, { range, 1 }, { bite, 0.8 }, { sharp, 0.8 }, { stone, hard },
                     { strikeOn, on }, { pulseDepth, 0.75 }, { pulseLength, 0.35 }, { kick, -0.5 }, { strikeShape, rampShape } })
             .edges ("5A5A7A5A5A5A7A5C")
             .bites ("F7C7F7C7F7C7FAC7")
             .shapes ("SB"));

    // The one ZAP whose kick throws the edge up: hats that fall like lasers.
    add (Builder ("Laser Hats", "ZAP")
             .set ({ { glide, 0 }, { edge, 5000 }, { range, 0.6 }, { bite, 0.84 }, { sharp, 0.88 }, { stone, whistle }, { output, -5 },
                     { strikeOn, on }, { pulseDepth, 0.95 }, { pulseLength, 0.3 }, { kick, 0.7 }, { strikeShape, rampShape } })
             .edges ("9B9D9B9D9B9D9BAF")
             .shapes ("H"));

    // The four shapes change once per beat. LFO 2 moves the kick over two bars, which is two
    // passes of the lanes, so the second pass differs from the first. It works around a kick of
    // -0.8; changing that value moves the whole sweep.
    add (Builder ("Morphing Knock", "ZAP")
             .set ({ { glide, 0 }, { edge, 1200 }, { range, 0.9 }, { bite, 0.83 }, { sharp, 0.84 }, { stone, whistle }, { output, -3 },
                     { strikeOn, on }, { pulseDepth, 0.8 }, { pulseLength, 0.3 }, { kick, -0.8 }, { strikeShape, rampShape },
                     { lfo2On, on }, { lfo2Wave, sineWave }, { lfo2Rate, lfoTwoBars }, { lfo2Target, toKick }, { lfo2Depth, 0.6 } })
             .edges ("6868686A6868686C")
             .shapes ("BBBBPPPPNNNNPPPP"));

    // Each fall from C to 9 to 6 to 3 is an even 0.2 octave at RANGE 1: about 308, 268, 233 and
    // 203 Hz before the kick, which at -1 pulls down as far as any in the bank.
    add (Builder ("Zapped Toms", "ZAP")
             .set ({ { glide, 0 }, { edge, 250 }, { range, 1 }, { bite, 0.85 }, { sharp, 0.82 }, { stone, hard },
                     { strikeOn, on }, { pulseDepth, 0.7 }, { pulseLength, 0.4 }, { kick, -1 }, { strikeShape, rampShape } })
             .edges ("C963C963C963C963")
             .shapes ("SSPSSSPSSSPSSSPS"));

    // Edge, shape and strikes are all seven steps long, so they stay locked together while the
    // group shifts against the bar and meets the bar line again after seven bars. The 2s in the
    // strikes fall on C and F, the two highest edges.
    add (Builder ("Seven Knocks", "ZAP")
             .set ({ { glide, 0 }, { edge, 1500 }, { range, 0.8 }, { bite, 0.81 }, { sharp, 0.86 }, { stone, whistle }, { output, -4 },
                     { edgeLength, 7 }, { shapeLength, 7 }, { strikesLength, 7 },
                     { strikeOn, on }, { pulseDepth, 0.85 }, { pulseLength, 0.25 }, { kick, -0.7 }, { strikeShape, rampShape } })
             .edges ("8A7C8AF")
             .shapes ("PPBPPBP")
             .strikes ("1112112"));

    // At thirty-seconds the sixteen steps last half a bar, so the closing C comes round twice per
    // bar.
    add (Builder ("Electric Fence", "ZAP")
             .set ({ { rate, r1_32 }, { glide, 0 }, { edge, 2500 }, { range, 0.6 }, { bite, 0.85 }, { sharp, 0.9 }, { stone, whistle },
                     { output, -5 }, { strikeOn, on }, { pulseDepth, 0.9 }, { pulseLength, 0.3 }, { kick, -0.9 }, { strikeShape, rampShape } })
             .edges ("898A898A898B898C")
             .shapes ("BPBBBPBBBPBBBPBP"));

    // 31..38 STAB: struck notes.
    add (Builder ("Struck Steel", "STAB")
             .set ({ { glide, 0.05 }, { edge, 1500 }, { range, 2 }, { bite, 0.7 }, { sharp, 0.6 },
                     { strikeOn, on }, { pulseDepth, 0.8 }, { pulseLength, 0.4 }, { kick, 0.4 } })
             .edges ("4A6C4A6C4A6C4A8E"));

    // RAMP with a pulse of 0.25 at full depth makes these the shortest cuts of the section. P
    // falls on the digits 7, 5 and 9, B on A, C and F.
    add (Builder ("Short Cuts", "STAB")
             .set ({ { glide, 0 }, { edge, 2000 }, { range, 1.5 }, { bite, 0.65 }, { sharp, 0.7 },
                     { strikeOn, on }, { pulseDepth, 1 }, { pulseLength, 0.25 }, { kick, 0.3 }, { strikeShape, rampShape } })
             .edges ("7A5C7A5C7A5C7A9F")
             .shapes ("PB"));

    // The strike lane is eight steps long and so runs twice under the sixteen edge digits. Its 2s
    // fall on step 2, digit E, and step 7, digit 5, one on a high edge and one on a low one.
    add (Builder ("Hammer And Anvil", "STAB")
             .set ({ { glide, 0.02 }, { edge, 800 }, { range, 2.5 }, { bite, 0.75 }, { sharp, 0.65 }, { stone, hard }, { strikesLength, 8 },
                     { strikeOn, on }, { pulseDepth, 0.9 }, { pulseLength, 0.35 }, { kick, 0.6 } })
             .edges ("3E5C3E5C3E5C3E7F")
             .strikes ("12111121"));

    // The lanes build together towards the end of the bar: strikes rise from 2 to 3 on step 8 and
    // to 4 on step 16, and step 16 is also where the edge reaches F. P likewise grows from one
    // step per beat to three in the last.
    add (Builder ("Ratchet Wheel", "STAB")
             .set ({ { glide, 0 }, { edge, 1200 }, { range, 2 }, { bite, 0.7 }, { sharp, 0.6 },
                     { strikeOn, on }, { pulseDepth, 0.85 }, { pulseLength, 0.45 }, { kick, 0.5 } })
             .edges ("5A7C5A7C5A7C6B8F")
             .bites ("FAC8FAC8FAC8FCEF")
             .shapes ("BBBPBBBPBBBPBPPP")
             .strikes ("1121112311211124"));

    // One pitch, long and short strikes.
    add (Builder ("Morse From The Bench", "STAB")
             .set ({ { glide, 0.01 }, { edge, 1800 }, { range, 0.5 }, { bite, 0.6 }, { sharp, 0.8 },
                     { strikeOn, on }, { pulseDepth, 1 }, { pulseLength, 0.6 } })
             .edges ("8")
             .shapes ("P")
             .strikes ("3111211131112111"));

    // A kick of 0.8 is the strongest upward throw in the bank. The short pulse and zero glide keep
    // each throw separate from the next step.
    add (Builder ("Plucked Steel", "STAB")
             .set ({ { glide, 0 }, { edge, 2500 }, { range, 1 }, { bite, 0.75 }, { sharp, 0.75 },
                     { strikeOn, on }, { pulseDepth, 0.6 }, { pulseLength, 0.3 }, { kick, 0.8 } })
             .edges ("6A8D6A8D6A8D6AAF")
             .shapes ("P"));

    // The one preset that uses the swell shape. It has the longest pulse in the bank so that the
    // rise has room; with a pulse near 0.25, like the knocks above, little of it would be left.
    add (Builder ("Swelling Blades", "STAB")
             .set ({ { glide, 0.4 }, { edge, 1000 }, { range, 2 }, { bite, 0.65 }, { sharp, 0.55 },
                     { strikeOn, on }, { pulseDepth, 0.9 }, { pulseLength, 1 }, { strikeShape, swellShape } })
             .edges ("369C369C369C36AF"));

    // The kick pulls the edge down and lets it climb back.
    add (Builder ("Falling Kick", "STAB")
             .set ({ { glide, 0.1 }, { edge, 600 }, { range, 1.5 }, { bite, 0.55 }, { sharp, 0.5 }, { strikeOn, on }, { kick, -0.8 } })
             .edges ("C8A6C8A6C8A6C8A4")
             .shapes ("S"));

    // 39..46 BLADE: a band carved out, the EDGE lane alone.
    add (Builder ("Radio From The Shop", "BLADE")
             .set ({ { rate, r1_8 }, { glide, 0.3 }, { edge, 1200 }, { range, 1.5 }, { bite, 0.6 }, { sharp, 0.4 }, { keep, 90 } })
             .edges ("6787678767876789"));

    // Edge digits 5 to 9 move the band just between about 1340 and 1610 Hz, well inside the 250
    // and 5000 cuts. Moving the edge or widening RANGE much further would push the band against
    // them.
    add (Builder ("Phone In The Next Room", "BLADE")
             .set ({ { glide, 0.2 }, { edge, 1500 }, { range, 1 }, { bite, 0.7 }, { sharp, 0.5 }, { keep, 200 },
                     { lowCut, 250 }, { highCut, 5000 }, { edgeLength, 4 } })
             .edges ("5968"));

    // Two digits swing between about 1570 and 2550 Hz eight times in a bar, while LFO 1 shifts
    // both over that same bar, so no two swings sit in quite the same place.
    add (Builder ("Band Of Light", "BLADE")
             .set ({ { glide, 0.3 }, { edge, 2000 }, { range, 1.5 }, { bite, 0.65 }, { sharp, 0.8 }, { keep, 60 }, { edgeLength, 2 },
                     { lfo1On, on }, { lfo1Wave, sineWave }, { lfo1Rate, lfoOneBar }, { lfo1Target, toEdge }, { lfo1Depth, 0.2 } })
             .edges ("4B"));

    // The highest SHARP of the section, paired with a small RANGE: at 1.2 the widest step, from 3
    // to 9, is just under half an octave.
    add (Builder ("Narrow Door", "BLADE")
             .set ({ { glide, 0.15 }, { edge, 900 }, { range, 1.2 }, { bite, 0.75 }, { sharp, 0.9 }, { keep, 150 }, { edgeLength, 4 } })
             .edges ("3969"));

    // The fine stone answers an octave up, two steps late, on the other side.
    add (Builder ("Dub Blade", "BLADE")
             .set ({ { rate, r1_8 }, { glide, 0.6 }, { edge, 700 }, { range, 2.5 }, { bite, 0.7 }, { sharp, 0.6 }, { keep, 40 },
                     { edgeLength, 4 }, { fineOn, on } })
             .edges ("2A6E"));

    // Two neighbouring digits at RANGE 1, about 4090 and 4700 Hz, so the band stays a thin strip
    // high up. KEEP is left to the table default.
    add (Builder ("Sliver", "BLADE")
             .set ({ { glide, 0.1 }, { edge, 4000 }, { range, 1 }, { bite, 0.6 }, { sharp, 0.85 }, { edgeLength, 2 } })
             .edges ("8B"));

    // The gap narrows as the bar goes on: 2 to D is eleven digits, 3 to C nine and 4 to B seven.
    // At RANGE 2.5 the widest pair lies about 1.8 octaves apart, near 580 and 2080 Hz.
    add (Builder ("Two Bands Arguing", "BLADE")
             .set ({ { glide, 0.25 }, { edge, 1100 }, { range, 2.5 }, { bite, 0.7 }, { sharp, 0.7 } })
             .edges ("2D2D2D3C2D2D2D4B"));

    // The one preset of this section that adds drive and crush. KEEP sets how much of the rest
    // stays, so lowering it exposes the roughened band more.
    add (Builder ("Old Speaker", "BLADE")
             .set ({ { glide, 0.2 }, { edge, 1300 }, { range, 1.5 }, { bite, 0.65 }, { sharp, 0.3 }, { keep, 180 },
                     { sparksOn, on }, { spin, 0.4 }, { sparks, 0.3 }, { crush, 0.25 } })
             .edges ("6878687A68786879"));

    // 47..54 CARVE: NICK and STROP take out what is in the way.
    add (Builder ("Room For The Voice", "CARVE")
             .set ({ { glide, 0.3 }, { edge, 1000 }, { range, 1.5 }, { bite, 0.6 }, { sharp, 0.4 } })
             .edges ("6768676867686769")
             .shapes ("NPNPNPNPNPNPNPNP"));

    // The digits rise by two to E and come back the same way, so E and 0 each last two steps, the
    // 0 across the loop point. A single N would fill the lane just as these sixteen do.
    add (Builder ("Notch Walk", "CARVE")
             .set ({ { glide, 0.3 }, { edge, 900 }, { bite, 0.7 }, { sharp, 0.6 } })
             .edges ("02468ACEECA86420")
             .shapes ("NNNNNNNNNNNNNNNN"));

    // S all through, so movement comes from the edge alone: 3A5C three times, then 3A7E to close
    // the bar.
    add (Builder ("Leather Strop", "CARVE")
             .set ({ { glide, 0.2 }, { edge, 1200 }, { range, 2.5 }, { bite, 0.65 }, { sharp, 0.5 } })
             .edges ("3A5C3A5C3A5C3A7E")
             .shapes ("SSSSSSSSSSSSSSSS"));

    // Both halves climb through S from 2 to E, and H takes over on the F that ends each climb.
    // Moving either lane by a step would open the shape in the middle of the rise.
    add (Builder ("Closed Then Open", "CARVE")
             .set ({ { glide, 0.25 }, { edge, 800 }, { bite, 0.6 } })
             .edges ("2468ACEF2468ACEF")
             .shapes ("SSSSSSSHSSSSSSSH"));

    // The digits stay between 4 and 8 and SHARP is low, so the edge drifts slowly between about
    // 430 and 630 Hz.
    add (Builder ("Under The Blanket", "CARVE")
             .set ({ { glide, 0.4 }, { edge, 600 }, { range, 2 }, { bite, 0.5 }, { sharp, 0.3 } })
             .edges ("4545464745454648")
             .shapes ("SSSSSSSSSSSSSSSS"));

    // Five shapes against sixteen edge steps.
    add (Builder ("Shapes On The Bench", "CARVE")
             .set ({ { glide, 0.1 }, { edge, 1400 }, { range, 2 }, { bite, 0.7 }, { sharp, 0.6 }, { shapeLength, 5 } })
             .edges ("5A7C5A7C5A7C5A7D")
             .shapes ("HPBSN"));

    // With N on every step the lane carves out instead of lifting. Each odd-numbered step returns
    // to 7, near 1545 Hz, and the steps between rise to A, C and once to F, near 2690 Hz.
    add (Builder ("Hollow Steel", "CARVE")
             .set ({ { glide, 0.05 }, { edge, 1600 }, { range, 1.5 }, { bite, 0.8 }, { sharp, 0.75 }, { stone, hard } })
             .edges ("7A7C7A7C7A7C7A7F")
             .shapes ("NNNNNNNNNNNNNNNN"));

    // A broad, shallow scoop out of the low mids.
    add (Builder ("Scooped", "CARVE")
             .set ({ { glide, 0.3 }, { edge, 500 }, { range, 1 }, { bite, 0.75 }, { sharp, 0.25 } })
             .edges ("7878787978787879")
             .shapes ("NNNNNNNNNNNNNNNN"));

    // 55..62 WHISTLE: the stone sings at the edge.
    add (Builder ("The Mordavel Whistle", "WHISTLE")
             .set ({ { rate, r1_32 }, { direction, pendulum }, { glide, 0.4 }, { edge, 1200 }, { bite, 0.85 }, { stone, whistle }, { output, -4 } })
             .edges ("0123456789ABCDEF")
             .shapes ("PPPPPPPPPPPPPPPP"));

    // RANGE 2.5 makes each digit two semitones, so the line moves in whole tones: 0 to 5 is ten
    // semitones. EDGE 880 lies halfway between digits 7 and 8, not on a digit.
    add (Builder ("Singing Stone", "WHISTLE")
             .set ({ { rate, r1_8 }, { glide, 0.5 }, { edge, 880 }, { range, 2.5 }, { bite, 0.85 }, { stone, whistle }, { output, -4 } })
             .edges ("0579A7540479C975")
             .shapes ("P"));

    // At RANGE 1 the climb from 0 to F spans one octave, about 1270 to 2550 Hz, in the first bar
    // of eighths. The second bar holds at the top with a single dip to E, and the shape changes
    // from P to B where the hold begins.
    add (Builder ("Kettle On The Cart", "WHISTLE")
             .set ({ { rate, r1_8 }, { glide, 0.8 }, { edge, 1800 }, { range, 1 }, { bite, 0.9 }, { stone, whistle }, { output, -5 } })
             .edges ("02468ACEFFFFEFFF")
             .shapes ("PPPPPPPPBBBBBBBB"));

    // The string is four climbs in steps of four, 048C, 37BF, 26AE and 159D, so each of the
    // sixteen digits sounds once per pass before the pendulum turns back.
    add (Builder ("Wire Song", "WHISTLE")
             .set ({ { direction, pendulum }, { glide, 0.3 }, { edge, 1200 }, { range, 3 }, { bite, 0.82 }, { stone, whistle }, { output, -4 } })
             .edges ("048C37BF26AE159D")
             .shapes ("BP"));

    // Two quarter-note steps with full glide slide between about 460 and 1060 Hz and back in half
    // a bar, without resting on either.
    add (Builder ("Sirens Down The Block", "WHISTLE")
             .set ({ { rate, r1_4 }, { glide, 1 }, { edge, 700 }, { range, 2 }, { bite, 0.88 }, { stone, whistle }, { output, -5 }, { edgeLength, 2 } })
             .edges ("3C"));

    // Drive follows a whistling stone here, and OUTPUT is set to -5, at the low end of what the
    // whistle presets use.
    add (Builder ("Hot Wheel Sings", "WHISTLE")
             .set ({ { glide, 0.2 }, { edge, 1000 }, { range, 2 }, { bite, 0.85 }, { stone, whistle }, { output, -5 },
                     { sparksOn, on }, { spin, 0.5 }, { sparks, 0.3 } })
             .edges ("4A6C4A6C4A6C5B7E")
             .shapes ("P"));

    // RANGE 1.25 makes one hex digit a semitone, and digit 7 sits on A 440.
    add (Builder ("Tuned Grind", "WHISTLE")
             .set ({ { glide, 0.08 }, { edge, 452.89 }, { range, 1.25 }, { bite, 0.83 }, { stone, whistle }, { output, -4 } })
             .edges ("7A0C7A0E7A0C7A5F")
             .shapes ("P"));

    // The lane stays low, between 2 and 8, which is about 300 to 520 Hz, so the follower has room
    // to lift the edge when the input gets louder.
    add (Builder ("Whistle When Touched", "WHISTLE")
             .set ({ { glide, 0.15 }, { edge, 500 }, { range, 2 }, { bite, 0.88 }, { stone, whistle }, { output, -3 },
                     { followOn, on }, { followAmount, 0.6 }, { followRelease, 300 } })
             .edges ("2424242624242428"));

    // 63..70 FINE: a second stone reads the same steps.
    add (Builder ("Coarse And Fine", "FINE")
             .set ({ { edge, 1000 }, { bite, 0.7 }, { sharp, 0.65 },
                     { fineOn, on }, { fineOffset, 2 }, { fineLag, 0 }, { fineMode, series } })
             .edges ("3A5C3A5C3A5C3A7E"));

    // Eight eighths make one bar, so the fine stone plays the rising half of the string while the
    // coarse one plays the falling half. At step 9 the coarse stone reads F and the fine one reads
    // the 0 of step 1. With an offset of 0 both move over the same pitches.
    add (Builder ("Call And Answer", "FINE")
             .set ({ { rate, r1_8 }, { glide, 0.15 }, { edge, 1400 }, { bite, 0.65 }, { sharp, 0.6 },
                     { fineOn, on }, { fineOffset, 0 }, { fineLag, 8 }, { fineSpread, 1 } })
             .edges ("0369CF00FC963000"));

    // No lag, so both stones move together and stay half an octave, six semitones, apart on every
    // step.
    add (Builder ("Two Stones One Edge", "FINE")
             .set ({ { glide, 0.1 }, { edge, 1200 }, { bite, 0.65 }, { sharp, 0.7 },
                     { fineOn, on }, { fineOffset, 0.5 }, { fineLag, 0 }, { fineSpread, 0.8 } })
             .edges ("4B7D4B7D4B7D4B9F")
             .shapes ("P"));

    // A lag of 3 falls across the four-digit groups, so the two stones are never on the same place
    // of a group. The offset is left to the default, the same octave up that Dub Blade relies on.
    add (Builder ("Echo On The Stone", "FINE")
             .set ({ { rate, r1_8 }, { glide, 0.2 }, { edge, 1100 }, { bite, 0.7 }, { sharp, 0.6 },
                     { fineOn, on }, { fineLag, 3 }, { fineSpread, 0.9 } })
             .edges ("0369C9630369CF96"));

    // 0.583 octaves is seven semitones.
    add (Builder ("A Fifth Up", "FINE")
             .set ({ { glide, 0.1 }, { edge, 900 }, { bite, 0.7 }, { sharp, 0.75 },
                     { fineOn, on }, { fineOffset, 0.583 }, { fineLag, 0 }, { fineMode, parallel }, { fineSpread, 0.7 } })
             .edges ("5959595B5959595D")
             .shapes ("P"));

    // In series the fine stone filters what the coarse one has left. With a lag of one step and
    // RANGE 1.5, the gap changes each step: coarse on 8 after A leaves the fine stone 0.05 octave
    // below, coarse on A after 6 leaves it 0.65 below. The passage therefore opens and closes.
    add (Builder ("Narrow Gorge", "FINE")
             .set ({ { glide, 0.05 }, { edge, 1500 }, { range, 1.5 }, { bite, 0.75 }, { sharp, 0.85 },
                     { fineOn, on }, { fineOffset, -0.25 }, { fineLag, 1 }, { fineMode, series } })
             .edges ("6A8A6A8A6A8A6ACA"));

    // The lag equals the four-digit figure, so the fine stone usually reads the same digit and
    // stays exactly an octave below. The closing 7 and F break this: when the coarse stone reads
    // 7, the fine one still reads the 5 from four steps earlier.
    add (Builder ("Wide Workshop", "FINE")
             .set ({ { glide, 0.15 }, { edge, 1300 }, { bite, 0.65 }, { sharp, 0.6 }, { width, 1.5 },
                     { fineOn, on }, { fineOffset, -1 }, { fineLag, 4 }, { fineSpread, 1 } })
             .edges ("3B5D3B5D3B5D3B7F")
             .shapes ("BBBPBBBPBBBPBBBP"));

    // The lag is not set, so the default two steps apply, as in Dub Blade. Parallel keeps both
    // whistles audible; in series the second would filter the first.
    add (Builder ("Twin Whistles", "FINE")
             .set ({ { glide, 0.3 }, { edge, 1000 }, { bite, 0.85 }, { stone, whistle }, { output, -4 },
                     { fineOn, on }, { fineOffset, 1.5 }, { fineMode, parallel }, { fineSpread, 0.75 } })
             .edges ("2A6E2A6E2A6E4C8F")
             .shapes ("P"));

    // 71..78 DRIFT: lanes that come apart.
    add (Builder ("Seven Against Five", "DRIFT")
             .set ({ { glide, 0.08 }, { edge, 1000 }, { bite, 0.65 }, { sharp, 0.6 },
                     { edgeLength, 7 }, { biteLength, 5 }, { shapeLength, 3 } })
             .edges ("2A6D39F")
             .bites ("FA7C8")
             .shapes ("BPS"));

    // The lengths share no common factor, so the four lanes do meet again, but after 13 * 11 * 9 *
    // 7 = 9009 steps, about 563 bars of sixteenths. Changing one length to a multiple of another
    // shortens this sharply.
    add (Builder ("Lanes That Never Meet", "DRIFT")
             .set ({ { glide, 0.05 }, { edge, 1200 }, { bite, 0.7 }, { sharp, 0.65 },
                     { edgeLength, 13 }, { biteLength, 11 }, { shapeLength, 9 }, { strikesLength, 7 },
                     { strikeOn, on }, { pulseDepth, 0.4 }, { pulseLength, 0.6 } })
             .edges ("2469BE8C5A37F")
             .bites ("FA8C6FB9D7E")
             .shapes ("BBPBBSBBP")
             .strikes ("1121113"));

    // Each of the sixteen digits appears once, so a random order favours no part of the range.
    add (Builder ("Dice On The Bench", "DRIFT")
             .set ({ { direction, randomWalk }, { glide, 0.06 }, { edge, 1300 }, { range, 3.5 }, { bite, 0.68 }, { sharp, 0.55 } })
             .edges ("13579BDF02468ACE")
             .shapes ("BBPBBHBBPBBSBBPB"));

    // The digits are sorted from low to high, so a walk that moves to nearby steps also moves the
    // edge in small amounts. Reordering them would turn the stagger into jumps.
    add (Builder ("Staggering Home", "DRIFT")
             .set ({ { direction, drunkWalk }, { glide, 0.2 }, { edge, 900 }, { bite, 0.62 }, { sharp, 0.5 } })
             .edges ("0234568899ABBCDF")
             .shapes ("BBBBBBBPBBBBBBBP"));

    // A chance of 0.55 lets about seven of sixteen steps slip on average, the lowest chance in the
    // bank. Which ones slip changes, so the simple 4A figure keeps the pattern recognisable.
    add (Builder ("Missing Teeth", "DRIFT")
             .set ({ { glide, 0.04 }, { edge, 1100 }, { bite, 0.7 }, { sharp, 0.7 }, { pedalOn, on }, { chance, 0.55 } })
             .edges ("4A4A6C4A4A4A6C4F"));

    // Six edge steps and seven shapes share no factor, so the same digit keeps meeting a different
    // shape.
    add (Builder ("Back And Forth", "DRIFT")
             .set ({ { direction, pendulum }, { edge, 1000 }, { bite, 0.66 }, { sharp, 0.62 }, { edgeLength, 6 }, { shapeLength, 7 } })
             .edges ("1469CF")
             .shapes ("BBPBBSP"));

    // Lengths 7, 5, 4 and 3 line up every 420 steps, just over 26 bars of sixteenths, and the
    // chance of 0.85 drops a step now and then on top of that.
    add (Builder ("Loose Belt", "DRIFT")
             .set ({ { glide, 0.07 }, { edge, 1400 }, { bite, 0.64 }, { sharp, 0.58 },
                     { edgeLength, 7 }, { biteLength, 5 }, { shapeLength, 4 }, { strikesLength, 3 },
                     { pedalOn, on }, { chance, 0.85 }, { strikeOn, on }, { pulseDepth, 0.5 }, { pulseLength, 0.7 } })
             .edges ("3B6E29D")
             .bites ("FB8DA")
             .shapes ("BPBS")
             .strikes ("112"));

    // RESTART brings the same jitter back every two bars.
    add (Builder ("Every Two Bars It Remembers", "DRIFT")
             .set ({ { glide, 0.05 }, { edge, 1200 }, { bite, 0.7 }, { sharp, 0.68 },
                     { pedalOn, on }, { jitter, 0.5 }, { shift, 3 }, { restart, twoBars } })
             .edges ("5A3C5A3C5A3C7E9F")
             .shapes ("BBPBBBPBBBPBBPBP"));

    // 79..86 FOLLOW: the input's level moves the edge.
    add (Builder ("Opens When You Hit It", "FOLLOW")
             .set ({ { glide, 0.2 }, { edge, 600 }, { range, 1 }, { bite, 0.6 }, { sharp, 0.4 },
                     { followOn, on }, { followAmount, 0.8 }, { followAttack, 3 }, { followRelease, 150 } })
             .edges ("6767676767676767"));

    // The negative amount turns the movement round: the edge starts high, on digits 8 to B, and
    // louder input pulls it down. The short attack and long release make it dip at once and climb
    // back slowly.
    add (Builder ("Ducks When You Hit It", "FOLLOW")
             .set ({ { glide, 0.2 }, { edge, 2000 }, { range, 1.5 }, { bite, 0.65 }, { sharp, 0.5 },
                     { followOn, on }, { followAmount, -0.6 }, { followAttack, 2 }, { followRelease, 400 } })
             .edges ("8989898A8989898B")
             .shapes ("P"));

    // A single digit holds the lane at about 713 Hz, so whatever movement is heard comes from the
    // follower.
    add (Builder ("Envelope On The Edge", "FOLLOW")
             .set ({ { glide, 0.1 }, { edge, 800 }, { range, 1 }, { bite, 0.7 }, { sharp, 0.7 },
                     { followOn, on }, { followAmount, 0.9 }, { followAttack, 10 }, { followRelease, 250 } })
             .edges ("5"));

    // At eighths with a glide of 0.4 the lane itself rocks slowly between 4 and 6, and the
    // follower adds its sweep on top of that rocking.
    add (Builder ("Wah On The Wheel", "FOLLOW")
             .set ({ { rate, r1_8 }, { glide, 0.4 }, { edge, 500 }, { range, 2 }, { bite, 0.8 }, { sharp, 0.8 },
                     { followOn, on }, { followAmount, 0.7 }, { followAttack, 20 }, { followRelease, 500 } })
             .edges ("4646464846464648")
             .shapes ("P"));

    // The longest attack and release in the bank, so the edge follows the overall loudness of a
    // phrase and not single hits.
    add (Builder ("Slow Hand", "FOLLOW")
             .set ({ { glide, 0.5 }, { edge, 700 }, { range, 2.5 }, { bite, 0.6 },
                     { followOn, on }, { followAmount, 0.6 }, { followAttack, 60 }, { followRelease, 900 } })
             .edges ("3579B9753579B975")
             .shapes ("S"));

    // The shortest attack and release in the bank, the opposite of Slow Hand above, so each hit
    // moves the edge and lets go before long.
    add (Builder ("Drum Pushes The Blade", "FOLLOW")
             .set ({ { glide, 0.05 }, { edge, 1200 }, { range, 2 }, { bite, 0.75 }, { sharp, 0.65 },
                     { followOn, on }, { followAmount, 0.85 }, { followAttack, 1 }, { followRelease, 120 } })
             .edges ("2B4D2B4D2B4D2B6F")
             .bites ("F8A8F8A8F8A8F8AF"));

    // Negative amount with a long release: a loud note pulls the edge down and it stays low for a
    // while. Edge digits from 6 up, about 250 to 505 Hz, leave it somewhere to fall from.
    add (Builder ("Bass Remembers", "FOLLOW")
             .set ({ { glide, 0.3 }, { edge, 300 }, { range, 2.5 }, { bite, 0.7 }, { sharp, 0.5 },
                     { followOn, on }, { followAmount, -0.7 }, { followAttack, 30 }, { followRelease, 800 } })
             .edges ("6868686A6868686C")
             .shapes ("S"));

    // Switches the follower on and sets nothing else for it, so amount, attack and release all
    // come from the table defaults. RANGE 0.5 keeps the lane's own movement under a semitone.
    add (Builder ("Harder Is Brighter", "FOLLOW")
             .set ({ { glide, 0.1 }, { edge, 3000 }, { range, 0.5 }, { bite, 0.6 }, { sharp, 0.4 }, { followOn, on } })
             .edges ("7878787878787879")
             .shapes ("H"));

    // 87..94 SPARKS: drive, exciter and crush.
    add (Builder ("White Sparks", "SPARKS")
             .set ({ { glide, 0.1 }, { edge, 5000 }, { range, 1.5 }, { bite, 0.5 }, { sharp, 0.5 },
                     { sparksOn, on }, { spin, 0.3 }, { sparks, 0.85 } })
             .edges ("8A9B8A9B8A9B8A9C")
             .shapes ("H"));

    // The reverse balance of White Sparks: much drive in SPIN and little exciter in SPARKS.
    add (Builder ("Red Wheel", "SPARKS")
             .set ({ { glide, 0.2 }, { edge, 900 }, { range, 2 }, { bite, 0.7 }, { sharp, 0.6 },
                     { sparksOn, on }, { spin, 0.7 }, { sparks, 0.3 } })
             .edges ("2C4A2C4A2C4A2C6E")
             .shapes ("P"));

    // The highest drive in the bank. At thirty-seconds the sixteen steps last half a bar, so the 4
    // and A alternate fast enough to blur.
    add (Builder ("Grinder", "SPARKS")
             .set ({ { rate, r1_32 }, { glide, 0.05 }, { edge, 1500 }, { range, 2 }, { bite, 0.65 }, { sharp, 0.6 }, { stone, hard },
                     { sparksOn, on }, { spin, 0.85 }, { sparks, 0.5 }, { crush, 0.15 } })
             .edges ("4A4A4A4C4A4A4A4E"));

    // Steps 9 to 14 mirror steps 1 to 6 around the middle of the range: 0F3C69 becomes F0C396. The
    // shapes repeat BPN five times and end on an extra B, so the loop point has two Bs in a row.
    add (Builder ("Broken Calculator", "SPARKS")
             .set ({ { rate, r1_32 }, { glide, 0 }, { edge, 1800 }, { range, 2.5 }, { bite, 0.7 }, { sharp, 0.7 },
                     { sparksOn, on }, { spin, 0.4 }, { sparks, 0.25 }, { crush, 0.7 } })
             .edges ("0F3C69A5F0C396AF")
             .shapes ("BPNBPNBPNBPNBPNB"));

    // The four digits 9, A, B and C climb once per beat, and just the last step breaks out, to F.
    add (Builder ("Glass Dust", "SPARKS")
             .set ({ { glide, 0.05 }, { edge, 6000 }, { range, 1 }, { bite, 0.6 }, { sharp, 0.5 },
                     { sparksOn, on }, { spin, 0.2 }, { sparks, 0.6 }, { crush, 0.3 } })
             .edges ("9ABC9ABC9ABC9ABF"));

    // Two digits alternate between about 1120 and 1230 Hz, so the drive does most of the work. The
    // exciter amount is left to the default although the section is switched on.
    add (Builder ("Hot Mids", "SPARKS")
             .set ({ { glide, 0.2 }, { edge, 1200 }, { range, 1 }, { bite, 0.75 }, { sharp, 0.45 }, { sparksOn, on }, { spin, 0.6 } })
             .edges ("68")
             .shapes ("P"));

    // The one preset of this section that also strikes. The kick throws the edge up, and the F
    // digits of the BITE lane mark the start of each beat and the last step.
    add (Builder ("Fire Off The Rim", "SPARKS")
             .set ({ { glide, 0.02 }, { edge, 2500 }, { range, 2 }, { bite, 0.7 }, { sharp, 0.65 }, { stone, hard },
                     { sparksOn, on }, { spin, 0.5 }, { sparks, 0.7 },
                     { strikeOn, on }, { pulseDepth, 0.6 }, { pulseLength, 0.3 }, { kick, 0.5 } })
             .edges ("5B7D5B7D5B7D5B9F")
             .bites ("FA7AFA7AFA7AFA7F"));

    // LFO 1 throws the exciter around on every eighth.
    add (Builder ("Burnt Circuit", "SPARKS")
             .set ({ { glide, 0.1 }, { edge, 800 }, { range, 2.5 }, { bite, 0.65 }, { sharp, 0.6 },
                     { sparksOn, on }, { spin, 0.8 }, { sparks, 0.45 }, { crush, 0.5 },
                     { lfo1On, on }, { lfo1Wave, randomWave }, { lfo1Rate, lfoEighth }, { lfo1Target, toSparks }, { lfo1Depth, 0.5 } })
             .edges ("1C4E1C4E1C4E1C6F"));

    // 95..102 SLOW: long steps, full glide.
    add (Builder ("Long Grind", "SLOW")
             .set ({ { rate, r1_bar }, { glide, 1 }, { edge, 800 }, { range, 4 }, { bite, 0.65 }, { stone, hard }, { edgeLength, 4 } })
             .edges ("2C5F"));

    // The digits rise from 1 to E and come back through the same B, 7 and 4, so the loop closes
    // without a jump. Eight half-bar steps last four bars, from about 245 to 2000 Hz and back.
    add (Builder ("Tide On The Stone", "SLOW")
             .set ({ { rate, r1_2 }, { glide, 1 }, { edge, 700 }, { range, 3.5 }, { bite, 0.55 }, { edgeLength, 8 } })
             .edges ("147BEB74"));

    // Two one-bar steps with full glide: the edge spends one bar sliding to about 3790 Hz and the
    // next sliding back to about 1810 Hz.
    add (Builder ("Sun On The Blade", "SLOW")
             .set ({ { rate, r1_bar }, { glide, 1 }, { edge, 2500 }, { range, 2 }, { bite, 0.7 }, { sharp, 0.7 }, { edgeLength, 2 } })
             .edges ("4C"));

    // The path 0, 8, F, 8 goes up and returns through the middle over four bars, roughly 70 to
    // 2260 Hz. Cutting both lanes to four steps keeps the loop as long as the string.
    add (Builder ("Deep Sweep", "SLOW")
             .set ({ { rate, r1_bar }, { glide, 1 }, { edge, 400 }, { range, 5 }, { bite, 0.6 }, { stone, hard },
                     { edgeLength, 4 }, { shapeLength, 4 } })
             .edges ("08F8")
             .shapes ("SSSS"));

    // Four half-bar steps make two bars. P replaces H just on the 6, the lowest point of the
    // figure, near 1350 Hz.
    add (Builder ("Evening Light", "SLOW")
             .set ({ { rate, r1_2 }, { glide, 1 }, { edge, 1500 }, { range, 1.5 }, { bite, 0.5 }, { sharp, 0.45 },
                     { edgeLength, 4 }, { shapeLength, 4 } })
             .edges ("8B6D")
             .shapes ("HHPH"));

    // RANGE 6 is the widest in the bank, so 0 and F lie six octaves apart, 75 and 4800 Hz. Low and
    // high digits alternate, and each quarter note crosses a large part of that.
    add (Builder ("Moving Light On Black", "SLOW")
             .set ({ { rate, r1_4 }, { glide, 1 }, { edge, 600 }, { range, 6 }, { bite, 0.65 }, { sharp, 0.7 }, { edgeLength, 8 }, { width, 1.6 } })
             .edges ("0A4E2C6F"));

    // At RANGE 2.5 each digit is a whole tone: the line goes up twelve semitones from 3 to 9, six
    // more to C, then down twelve to 6, one note per bar.
    add (Builder ("Long Whistle", "SLOW")
             .set ({ { rate, r1_bar }, { glide, 1 }, { edge, 1000 }, { range, 2.5 }, { bite, 0.85 }, { stone, whistle }, { output, -4 },
                     { edgeLength, 4 } })
             .edges ("39C6")
             .shapes ("P"));

    // Odd digits climb to F and even ones come down to 0, so each is used once and the loop closes
    // with a single digit from 0 to 1. Sixteen half-bar steps take eight bars.
    add (Builder ("Notch Tide", "SLOW")
             .set ({ { rate, r1_2 }, { glide, 0.9 }, { edge, 1200 }, { range, 4 }, { bite, 0.8 }, { sharp, 0.6 } })
             .edges ("13579BDFECA86420")
             .shapes ("N"));

    // 103..110 VOICE: vowels in the SHAPE lane.
    add (Builder ("The Wheel Says Hello", "VOICE")
             .set ({ { glide, 0.4 }, { edge, 700 }, { range, 1 }, { bite, 0.6 }, { shapeLength, 4 } })
             .edges ("6868686868686869")
             .shapes ("eeoo"));

    // The edge string is an eight-digit climb written twice, so it stays aligned with the eight
    // vowels: "ie" lies on the low digits 6 and 7, "ae" on 8 and 9.
    add (Builder ("Tin Mouth", "VOICE")
             .set ({ { rate, r1_8T }, { glide, 0.3 }, { edge, 800 }, { range, 1 }, { bite, 0.6 }, { shapeLength, 8 },
                     { voiceKind, metal }, { voiceSize, 0.4 }, { voiceThroat, 0.7 } })
             .edges ("6677889966778899")
             .shapes ("ieieaeae"));

    // Five vowels over a five-digit figure agree for fifteen steps; then the extra F takes an a,
    // and the next pass starts its 5 on e. The two lanes return to their first position after 80
    // steps.
    add (Builder ("Counting In Another Tongue", "VOICE")
             .set ({ { rate, r1_8T }, { glide, 0.2 }, { edge, 900 }, { range, 1.5 }, { bite, 0.55 }, { shapeLength, 5 },
                     { voiceKind, alien }, { voiceSize, 0.3 } })
             .edges ("579BD579BD579BDF")
             .shapes ("aeiou"));

    // Two quarter-note steps, e on the higher digit 7 and o on the lower 5, so the fall in pitch
    // goes with the change of vowel.
    add (Builder ("Yes No Yes No", "VOICE")
             .set ({ { rate, r1_4 }, { glide, 0.3 }, { edge, 650 }, { range, 0.8 }, { bite, 0.6 }, { shapeLength, 2 } })
             .edges ("75")
             .shapes ("eo"));

    // The edge string is the eight digits 35353739 written twice, so it repeats together with the
    // eight vowels. VOICE SIZE of -0.8 is the lowest in the bank.
    add (Builder ("The Giant Grinding", "VOICE")
             .set ({ { glide, 0.6 }, { edge, 500 }, { range, 1.2 }, { bite, 0.6 }, { stone, hard }, { shapeLength, 8 },
                     { voiceKind, giant }, { voiceSize, -0.8 }, { voiceThroat, 0.8 } })
             .edges ("3535373935353739")
             .shapes ("ooauooua"));

    // Vowels, in small letters, and filter shapes, in capitals, can share one lane. Here a vowel
    // falls on every eighth over the low digit 6, and P answers between them on A and, at the end,
    // on C.
    add (Builder ("Vowels On The Beat", "VOICE")
             .set ({ { glide, 0.2 }, { edge, 800 }, { range, 1 }, { bite, 0.55 } })
             .edges ("6A6A6A6A6A6A6A6C")
             .shapes ("aPePiPoPaPePiPuP"));

    // Eight vowels run twice under sixteen edge digits, so the second time they meet the closing 8
    // and E. The voice kind is left to the default; just its size is shifted down.
    add (Builder ("Talking Drum Machine", "VOICE")
             .set ({ { glide, 0.25 }, { edge, 600 }, { range, 1.5 }, { bite, 0.6 }, { sharp, 0.7 }, { shapeLength, 8 }, { voiceSize, -0.3 } })
             .edges ("4A6C4A6C4A6C4A8E")
             .shapes ("uaeauoia"));

    // Each vowel lasts one beat, and the edge holds each digit for two steps. With a glide of 0.85
    // and a RANGE of 0.5, the pitch moves between about 940 and 1010 Hz, so the vowels are what
    // changes most.
    add (Builder ("Metal Choir", "VOICE")
             .set ({ { glide, 0.85 }, { edge, 1000 }, { range, 0.5 }, { bite, 0.55 },
                     { voiceKind, metal }, { voiceSize, 0.2 }, { voiceThroat, 0.3 } })
             .edges ("5566776655667788")
             .shapes ("aaaaeeeeooooiiii"));
}

} // namespace zelvo::mordavel::factory
