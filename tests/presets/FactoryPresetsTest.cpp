/*
 * The suite pins the factory preset list down from several sides: literal titles and sections, a
 * set of sounds rebuilt value by value, and counts of presets per section that meet a condition. A
 * preset is addressed by its position in the one list that getFactoryPresets returns, 0 to 110 in
 * the first bank and 111 to 205 in the GLASS bank. Small functions turn a parameter index and a
 * limit into a Pred, overloaded operators join these, and countIn or checkSection run the result
 * over the list. Many conditions compare with startOf, so what counts as changed depends on the
 * bank. Reordering presets therefore fails tests here even when no sound has changed.
 */
#include "Banks.h"
#include "FactoryPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace zelvo::mordavel;
namespace p = zelvo::mordavel::param;

namespace
{
    // Doubles as the position of the first GLASS preset and the number of presets before it, so
    // the first bank is 0 to kKnife - 1 and the GLASS bank kKnife to kTotal - 1, which is 95
    // presets.
    constexpr int kKnife = 111;
    // Sizes the title table below as well, so a new preset means raising this, adding its title
    // and extending a block.
    constexpr int kTotal = 206;

    // Returns the shared list by reference, so helpers can call it inside loops without copying
    // 206 presets.
    const std::vector<Preset>& list() { return getFactoryPresets(); }

    // The index is a parameter number from p:: or one computed by laneStep or laneLength. Nothing
    // here checks it, so callers must stay below kNumParams.
    float val (const Preset& x, int index) { return x.values[static_cast<size_t> (index)]; }
    // Lane steps live in the same value array as the knobs; laneStep turns a lane and a zero-based
    // step into the parameter index.
    float stepOf (const Preset& x, Lane lane, int s) { return val (x, laneStep (lane, s)); }
    // A prefix match, so "GLASS INIT" counts too. Since startOf relies on it, renaming a category
    // in or out of this prefix also changes the values the preset is compared with.
    bool isGlassBank (const Preset& x) { return x.category.startsWith ("GLASS"); }

    // Where every GLASS preset starts: the table defaults and the GLASS base,
    // written out here rather than taken from the library.
    ValueArray expectedGlassBase()
    {
        // Sixteen cut positions between 0.1 and 0.95, laid end to end along the EDGE lane by the s
        // % 16 below.
        const float cuts[16] { 0.15f, 0.55f, 0.3f, 0.8f, 0.2f, 0.65f, 0.4f, 0.95f,
                               0.1f, 0.5f, 0.25f, 0.7f, 0.35f, 0.85f, 0.45f, 0.6f };
        // Starting from the table defaults means that a parameter not listed below, such as
        // p::sharp, must have the same value in both banks' starting points.
        auto v = getDefaultValues();
        v[p::engine] = 1;
        v[p::glide] = 0.15f;
        v[p::edge] = 220;
        v[p::range] = 4;
        v[p::bite] = 0.45f;
        v[p::stone] = 0;
        // Fills the whole stored lane, not just the part that plays. For EDGE, step 15 gets 0.6,
        // step 16 gets 0.15 again and step 47 gets 0.6. STRIKES gets 1 per step, while BITE and
        // SHAPE get 0.
        for (int s = 0; s < kLaneSteps; ++s)
        {
            v[static_cast<size_t> (laneStep (Lane::edge, s))] = cuts[s % 16];
            v[static_cast<size_t> (laneStep (Lane::bite, s))] = 0;
            v[static_cast<size_t> (laneStep (Lane::shape, s))] = 0;
            v[static_cast<size_t> (laneStep (Lane::strikes, s))] = 1;
        }
        v[p::sparks] = 0;
        v[p::keep] = 20;
        v[p::press] = 0;
        v[p::match] = 0;
        return v;
    }

    // The baseline that "changed" and "written" are measured against. The reference stays valid
    // for the rest of the program because it points at a function-local static, so a caller that
    // wants to edit the values has to take a copy first.
    const ValueArray& startOf (const Preset& x)
    {
        // Each array is built once, on the first call, because predicates ask for it per parameter
        // and per step.
        static const ValueArray knife = getDefaultValues();
        static const ValueArray glass = expectedGlassBase();
        return isGlassBank (x) ? glass : knife;
    }

    // How many steps of the lane play. Lengths are stored as floats like other values, and the
    // cast drops a fraction.
    int played (const Preset& x, Lane lane) { return static_cast<int> (val (x, laneLength (lane))); }

    // --- predicates over one preset -------------------------------------------------

    using Pred = std::function<bool (const Preset&)>;

    // Both limits are included: within (p::stone, 1, 2) accepts exactly the stones 1 and 2. The
    // index and limits are captured by value, so the predicate can outlive this call and sit in a
    // table.
    Pred within (int index, float lo, float hi)
    {
        return [=] (const Preset& x) { return val (x, index) >= lo && val (x, index) <= hi; };
    }

    // Exact float comparison, which works when the preset holds the same float literal as the
    // test, for example 0.583f on both sides. A value that is computed by another route could miss
    // by one rounding step and needs within instead.
    Pred is (int index, float v)
    {
        return [=] (const Preset& x) { return val (x, index) == v; };
    }

    // Switches are floats, and 0.5 is the dividing line between off and on.
    Pred on (int index)
    {
        return [=] (const Preset& x) { return val (x, index) >= 0.5f; };
    }

    // Compares with the start of the preset's own bank, not with one common default. A GLASS
    // preset that sets p::bite to 0.45 lands on the GLASS start and so counts as unchanged, even
    // though the bank sets it explicitly.
    Pred changed (int index)
    {
        return [=] (const Preset& x) { return val (x, index) != startOf (x)[static_cast<size_t> (index)]; };
    }

    // The limit itself fails: below (p::fineMode, 2) takes modes 0 and 1 and leaves out 2.
    Pred below (int index, float v)
    {
        return [=] (const Preset& x) { return val (x, index) < v; };
    }

    // Strict as well, so a KICK of exactly 0 is not a positive one.
    Pred above (int index, float v)
    {
        return [=] (const Preset& x) { return val (x, index) > v; };
    }

    // A std::function used with the built-in && would merely be tested for holding a callable, so
    // this overload is what makes two predicates into one. Both operands are built before the
    // call, but when the result runs, b is skipped once a fails. The captures are copies.
    Pred operator&& (Pred a, Pred b)
    {
        return [=] (const Preset& x) { return a (x) && b (x); };
    }

    // Used for implications too: "! is (p::stone, 2) || within (p::output, -5, -3)" passes for a
    // preset without stone 2 and checks the output level for the others. Such a trait can then be
    // asked of a whole section.
    Pred operator|| (Pred a, Pred b)
    {
        return [=] (const Preset& x) { return a (x) || b (x); };
    }

    // Inverts the result for a preset, not for a step or a value: ! laneWritten (lane) means that
    // not a single step of the lane differs from the bank's start.
    Pred operator! (Pred a)
    {
        return [=] (const Preset& x) { return ! a (x); };
    }

    // Tells a lane that differs from its bank's start by comparing values, so writing the starting
    // values again does not count. Preset 164 writes thirteen zeros, A, 0 and F into BITE; the
    // GLASS start is 0 throughout, and the lane counts because of steps 13 and 15.
    Pred laneWritten (Lane lane)
    {
        return [=] (const Preset& x)
        {
            // Goes over the full stored lane, including steps beyond its length, so a lane whose
            // difference lies in a part that does not play is still reported as written.
            for (int s = 0; s < kLaneSteps; ++s)
                if (stepOf (x, lane, s) != startOf (x)[static_cast<size_t> (laneStep (lane, s))])
                    return true;
            return false;
        };
    }

    // Every step of a lane that plays (within its length) passes test.
    Pred everyPlayedStep (Lane lane, std::function<bool (float)> test)
    {
        // Stops at the lane's length because later steps are stored but not played. In preset 118,
        // SHAPE has length 8, so steps 0 to 7 are tested and the rest may hold anything. A length
        // of 0 would pass without a single test.
        return [=] (const Preset& x)
        {
            for (int s = 0; s < played (x, lane); ++s)
                if (! test (stepOf (x, lane, s)))
                    return false;
            return true;
        };
    }

    // "Some step passes" is the opposite of "every step fails", so this reuses the loop above with
    // the test inverted. It therefore looks at the same played range, and a length of 0 gives
    // false.
    Pred somePlayedStep (Lane lane, std::function<bool (float)> test)
    {
        return ! everyPlayedStep (lane, [=] (float v) { return ! test (v); });
    }

    // The vowels occupy five consecutive SHAPE codes, both ends included. A new shape code
    // inserted among them would shift this range and the voice traits with it.
    bool isVowel (float shape) { return shape >= 5 && shape <= 9; }

    // The lane lengths other than 16, in lane order.
    Pred lengthsAre (std::vector<int> expected)
    {
        // Preset 3 plays 32, 27, 15 and 16 steps; the 16 is dropped, and the result matches { 32,
        // 27, 15 }. Because positions are lost, { 6, 7 } says that two lanes have these lengths in
        // this order, not which two they are.
        return [=] (const Preset& x)
        {
            std::vector<int> got;
            for (int lane = 0; lane < kNumLanes; ++lane)
                if (played (x, static_cast<Lane> (lane)) != 16)
                    got.push_back (played (x, static_cast<Lane> (lane)));
            return got == expected;
        };
    }

    // True if at least one of these eight switches is on. The voice switch is not among them, so a
    // preset with p::voiceOn on can still pass as having no module on.
    Pred anyModuleOn()
    {
        return on (p::followOn) || on (p::fineOn) || on (p::pedalOn) || on (p::sparksOn) || on (p::strikeOn)
            || on (p::lfo1On) || on (p::lfo2On) || on (p::lfo3On);
    }

    // Lanes of unequal length fall out of step with each other, which is what the drift sections
    // are tested for. It is enough to compare with EDGE: if the others all equal it, they equal
    // one another.
    Pred lengthsDiffer()
    {
        // Starts at lane 1 because lane 0 is EDGE itself. Preset 2, with 64 steps in all lanes,
        // gives false; preset 3 gives true at once, 27 against 32.
        return [] (const Preset& x)
        {
            for (int lane = 1; lane < kNumLanes; ++lane)
                if (played (x, static_cast<Lane> (lane)) != played (x, Lane::edge))
                    return true;
            return false;
        };
    }

    const Pred all = [] (const Preset&) { return true; };

    // --- section traits -------------------------------------------------------------

    constexpr int kEvery = -1;

    // One line of a section's description: a condition and how many presets of the section must
    // meet it. A count of 0 is a real expectation, that no preset does, which is why the marker
    // for "all of them" is negative.
    struct Trait
    {
        // Goes into the failure message as it stands, so it has to say the same as the condition
        // next to it.
        const char* what;
        // Judged for one preset at a time, with no knowledge of the section, so rules across
        // presets are expressed through the count.
        Pred holds;
        int count;  // presets of the section that have it; kEvery for all
    };

    // The name must equal a category exactly, and size is checked before the traits are.
    struct Section
    {
        const char* name;
        // Written by hand rather than counted, so that a preset moved to another category shows up
        // as a failure in both sections.
        int size;
        std::vector<Trait> traits;
    };

    // Positions in ascending order of the presets in one section. The whole name is compared, so
    // "SLOW" does not pick up "GLASS SLOW", and an unknown name gives an empty list.
    std::vector<int> numbersOf (const juce::String& section)
    {
        std::vector<int> out;
        for (int i = 0; i < static_cast<int> (list().size()); ++i)
            if (list()[static_cast<size_t> (i)].category == section)
                out.push_back (i);
        return out;
    }

    // Checks one section's size, then each trait's count. It returns void because GoogleTest's
    // ASSERT macros leave the function with a plain return.
    void checkSection (const Section& section)
    {
        const auto numbers = numbersOf (section.name);
        // A wrong size would make the counts below misleading, so this section stops here. The
        // ASSERT leaves this helper and not the calling test, which goes on to the next section.
        ASSERT_EQ (static_cast<int> (numbers.size()), section.size) << section.name;

        // Traits are judged independently and may overlap, so one preset can be counted under
        // several of them.
        for (const auto& trait : section.traits)
        {
            int count = 0;
            // Gathers the numbers of presets that fail, such as "5 12 ", which can be looked up
            // directly in the list.
            juce::String missing;
            for (int n : numbers)
            {
                if (trait.holds (list()[static_cast<size_t> (n)]))
                    ++count;
                else
                    missing << n << " ";
            }

            // When the whole section must comply, the failing presets are by definition the wrong
            // ones and are printed. For a partial count there is no telling which presets were
            // meant to have the trait, so the message gives the two numbers alone.
            if (trait.count == kEvery)
                EXPECT_EQ (count, section.size) << section.name << ": every preset should have: " << trait.what
                                                << "; these do not: " << missing;
            else
                EXPECT_EQ (count, trait.count) << section.name << ": " << trait.what;
        }
    }

    // Counts over positions rather than categories, with both ends included. If first is greater
    // than last the result is 0; last must be a valid position.
    int countIn (int first, int last, const Pred& pred)
    {
        int count = 0;
        for (int n = first; n <= last; ++n)
            if (pred (list()[static_cast<size_t> (n)]))
                ++count;
        return count;
    }
}

// Fixes the order of the list, which the other tests depend on when they name presets by number.
TEST (FactoryPresets, NumbersTitlesAndSections)
{
    // The position in this table is the preset number, so a title has to be inserted at the right
    // place, not appended. Too many titles would not compile, but too few would leave null
    // pointers at the end.
    const char* const names[kTotal] {
        "INIT",
        "Sixty-Four Turns",
        "Knock That Keeps Changing",
        "Thirty-Two Against Twenty-Seven",
        "Four Bars Up The Stone",
        "Through The Wall",
        "Presence On The Beat",
        "Fresh Edge",
        "Forward Without Louder",
        "Steel In The Mids",
        "Polished",
        "Every Hat Shines",
        "The Snare Steps Up",
        "Swerve Of Steel",
        "Hypnotic Band",
        "Seven Bands Turning",
        "Machine Room",
        "Night Shift",
        "Loop That Thinks",
        "Triplet Engine",
        "Long Corridor",
        "Gears In The Dark",
        "Five Against Sixteen",
        "Zap Knock",
        "Knocking On Steel",
        "Wood And Wire",
        "Laser Hats",
        "Morphing Knock",
        "Zapped Toms",
        "Seven Knocks",
        "Electric Fence",
        "Struck Steel",
        "Short Cuts",
        "Hammer And Anvil",
        "Ratchet Wheel",
        "Morse From The Bench",
        "Plucked Steel",
        "Swelling Blades",
        "Falling Kick",
        "Radio From The Shop",
        "Phone In The Next Room",
        "Band Of Light",
        "Narrow Door",
        "Dub Blade",
        "Sliver",
        "Two Bands Arguing",
        "Old Speaker",
        "Room For The Voice",
        "Notch Walk",
        "Leather Strop",
        "Closed Then Open",
        "Under The Blanket",
        "Shapes On The Bench",
        "Hollow Steel",
        "Scooped",
        "The Mordavel Whistle",
        "Singing Stone",
        "Kettle On The Cart",
        "Wire Song",
        "Sirens Down The Block",
        "Hot Wheel Sings",
        "Tuned Grind",
        "Whistle When Touched",
        "Coarse And Fine",
        "Call And Answer",
        "Two Stones One Edge",
        "Echo On The Stone",
        "A Fifth Up",
        "Narrow Gorge",
        "Wide Workshop",
        "Twin Whistles",
        "Seven Against Five",
        "Lanes That Never Meet",
        "Dice On The Bench",
        "Staggering Home",
        "Missing Teeth",
        "Back And Forth",
        "Loose Belt",
        "Every Two Bars It Remembers",
        "Opens When You Hit It",
        "Ducks When You Hit It",
        "Envelope On The Edge",
        "Wah On The Wheel",
        "Slow Hand",
        "Drum Pushes The Blade",
        "Bass Remembers",
        "Harder Is Brighter",
        "White Sparks",
        "Red Wheel",
        "Grinder",
        "Broken Calculator",
        "Glass Dust",
        "Hot Mids",
        "Fire Off The Rim",
        "Burnt Circuit",
        "Long Grind",
        "Tide On The Stone",
        "Sun On The Blade",
        "Deep Sweep",
        "Evening Light",
        "Moving Light On Black",
        "Long Whistle",
        "Notch Tide",
        "The Wheel Says Hello",
        "Tin Mouth",
        "Counting In Another Tongue",
        "Yes No Yes No",
        "The Giant Grinding",
        "Vowels On The Beat",
        "Talking Drum Machine",
        "Metal Choir",
        "The Black Glass",
        "The Machine Says Hello",
        "Tin Mouth (Glass)",
        "Choir Of Wires",
        "Speak Backwards",
        "Visitor From Below",
        "The Giant In The Mine",
        "Radio Priest",
        "Mouth Full Of Glass",
        "Counting In Another Tongue (Glass)",
        "Drunk Robot Talking",
        "Whisper Under Steel",
        "Yes No Yes No (Glass)",
        "Black Glass Sixteenths",
        "Knapped Edge",
        "Stairway In Basalt",
        "Falling Shards",
        "Band Of Light (Glass)",
        "High Window",
        "Hole In The Pane",
        "Ringing Point",
        "Every Kind Of Cut",
        "Low Room Pump",
        "Swung Dusketh",
        "Accent On Four",
        "Eighth Note Gleam",
        "Machine Scream",
        "Whistling Furnace",
        "Bank Of Burning Filters",
        "Scream When Touched",
        "Red Wire",
        "Oscillator Made Of Glass",
        "Sirens In The Quarry",
        "Snarl",
        "Kettle On The Stove",
        "Howl In The Tunnel",
        "Morse From The Rocks",
        "Shutter",
        "Machine Breathing",
        "Dripping Pistons",
        "Gate Of Black Glass",
        "Talking Gate",
        "Triplets On Tin",
        "Half Open Door",
        "Plucked Shards",
        "Bubble Machine",
        "Rubber Mallet",
        "Falling Pluck",
        "Ratchet Pluck",
        "Wet Dusketh",
        "Talking Pluck",
        "Clockwork Insect",
        "Two Mirrors",
        "Call And Answer (Glass)",
        "Two Blades One Cut",
        "Echo In The Glass",
        "Two Robots Arguing",
        "Shadow A Fifth Up",
        "Narrow Gorge (Glass)",
        "Twin Screams",
        "Seven Against Five (Glass)",
        "Lanes That Never Meet (Glass)",
        "Dice In The Engine",
        "Staggering Home (Glass)",
        "Missing Teeth (Glass)",
        "Back And Forth (Glass)",
        "Loose Wiring",
        "Fortune Teller Machine",
        "Every Two Bars It Remembers (Glass)",
        "Opens When You Hit It (Glass)",
        "Closes When You Hit It",
        "Envelope In The Glass",
        "Wah Of The Machine",
        "Slow Hand On The Glass",
        "Drum Mouth",
        "Bass Remembers (Glass)",
        "Broken Calculator (Glass)",
        "Old Arcade Robot",
        "Phone Line To Mars",
        "Glass Dust (Glass)",
        "Toy Computer Speaks",
        "Burnt Circuit (Glass)",
        "Glacier Through Glass",
        "Tide In The Mirror",
        "Cathedral Of Wires",
        "Deep Water Sweep",
        "Slow Robot Prayer",
        "Moving Light On Black (Glass)",
        "Long Whistle (Glass)",
        "Ratchet Wheel (Glass)",
        "Machine Gun Glass",
        "Stutter Speech",
        "Rolls Before The Cut",
        "Cog Teeth",
        "Woodpecker In The Wire",    };

    // A run of neighbouring presets in one section, with last included, so a single preset has
    // first equal to last.
    struct Block
    {
        int first, last;
        const char* section;
    };

    // A section need not be one run: HYPNO is preset 1 plus 13 to 22, which makes the 11 presets
    // that SectionTraits expects. ZAP, DRIFT and SLOW likewise have an early preset among 2 to 4
    // and eight more later on.
    const Block blocks[] {
        { 0, 0, "INIT" },           { 1, 1, "HYPNO" },           { 2, 2, "ZAP" },            { 3, 3, "DRIFT" },
        { 4, 4, "SLOW" },           { 5, 12, "EDGE" },           { 13, 22, "HYPNO" },        { 23, 30, "ZAP" },
        { 31, 38, "STAB" },         { 39, 46, "BLADE" },         { 47, 54, "CARVE" },        { 55, 62, "WHISTLE" },
        { 63, 70, "FINE" },         { 71, 78, "DRIFT" },         { 79, 86, "FOLLOW" },       { 87, 94, "SPARKS" },
        { 95, 102, "SLOW" },        { 103, 110, "VOICE" },       { 111, 111, "GLASS INIT" }, { 112, 123, "GLASS VOICE" },
        { 124, 136, "GLASS BLADE" }, { 137, 146, "GLASS SCREAM" }, { 147, 154, "GLASS CHOP" }, { 155, 162, "GLASS PLUCK" },
        { 163, 170, "GLASS TWIN" }, { 171, 179, "GLASS DRIFT" }, { 180, 186, "GLASS FOLLOW" }, { 187, 192, "GLASS CRUSH" },
        { 193, 199, "GLASS SLOW" }, { 200, 205, "GLASS RATCHET" },
    };

    // An ASSERT, because with a shorter list the indexing below would run past the end.
    ASSERT_EQ (list().size(), static_cast<size_t> (kTotal));

    // Counts the presets the blocks visit. Without it, removing a block would silently leave its
    // presets unchecked; dropping { 111, 111 }, for example, would give 205.
    int covered = 0;
    for (const auto& b : blocks)
    {
        for (int n = b.first; n <= b.last; ++n, ++covered)
        {
            // The literals are decoded as UTF-8, so a title with a character outside ASCII would
            // also compare correctly.
            EXPECT_EQ (list()[static_cast<size_t> (n)].name, juce::String::fromUTF8 (names[n])) << "preset " << n;
            EXPECT_EQ (list()[static_cast<size_t> (n)].category, juce::String (b.section)) << "preset " << n;
        }
    }
    // One visit per preset is expected, so the number of visits has to equal the number of
    // presets.
    EXPECT_EQ (covered, kTotal);
}

// Callers may keep the address of the list or of a preset in it, which works if different threads
// are handed the same object. The test compares addresses, not contents, so an equal copy would
// fail.
TEST (FactoryPresets, OneListBuiltOnceForEveryThread)
{
    // Starts as null pointers, so a slot that a thread did not fill cannot pass as the list's
    // address.
    const std::vector<Preset>* seen[4] {};
    std::vector<std::thread> threads;
    // The loop variable is itself a reference, so capturing it by reference binds to the array
    // element and stays valid after the iteration ends. Each thread writes its own slot and needs
    // no lock.
    for (auto& s : seen)
        threads.emplace_back ([&s] { s = &getFactoryPresets(); });
    // Joining has to come before the comparison: it makes the threads' writes visible here, and
    // destroying a thread that is still joinable would end the program.
    for (auto& t : threads)
        t.join();

    for (const auto* s : seen)
        EXPECT_EQ (s, &getFactoryPresets());
}

// One preset of each section, fixed value by value (the reference sounds):
// everything they do not name stays at the builder's starting values.
TEST (FactoryPresets, ReferencePresetsMatchExactly)
{
    using Settings = std::vector<std::pair<int, float>>;
    using Lanes = std::vector<std::pair<Lane, const char*>>;

    // A preset described by its differences from the start of its bank: first single values, then
    // lane strings.
    struct Reference
    {
        int number;
        // Pairs of parameter index and value, applied in order, so a repeated index would leave
        // the last value.
        Settings settings;
        // A lane that is not listed keeps the bank's starting steps.
        Lanes lanes;
    };

    const auto E = Lane::edge, B = Lane::bite, S = Lane::shape, K = Lane::strikes;

    // In the EDGE and BITE strings, a character is a hexadecimal digit divided by 15: 2 is 2/15, A
    // is 10/15 and F is 1. SHAPE strings use letters for shapes and STRIKES strings give the
    // number of strikes. The two entries without settings are the INIT presets, which must equal
    // their bank's start.
    const Reference references[] {
        { 0, {}, {} },
        { 1, { { p::glide, 0.05f }, { p::edge, 1200 }, { p::bite, 0.75f }, { p::sharp, 0.75f }, { p::stone, 1 }, { p::edgeLength, 64 } },
          { { E, "2A5D2A5D2A5D2A5B3B6E3B6E3B6E3B6C2A5D2A5D2A7F2A5B4C7F4C7F4C9F4CAF" } } },
        { 2, { { p::glide, 0 }, { p::edge, 1300 }, { p::range, 0.8f }, { p::bite, 0.82f }, { p::sharp, 0.88f }, { p::stone, 1 },
               { p::edgeLength, 64 }, { p::biteLength, 64 }, { p::shapeLength, 64 }, { p::strikesLength, 64 },
               { p::strikeOn, 1 }, { p::pulseDepth, 0.8f }, { p::pulseLength, 0.3f }, { p::kick, -0.7f }, { p::strikeShape, 1 } },
          { { E, "8789878A8789878B8789878A8789879B878A878B878A878C9789978A9789978D" },
            { B, "F9C9F9C9FAC9F9CCF9C9F9C9FAC9F9CFFAC9FAC9FBC9FACCF9F9F9F9FAF9F9FF" },
            { S, "BBBBBBBBBBBBBBBBBBBPBBBPBBBPBBBPBBBBBBBBBBBBBBBBBPBPBPBPBPBPBPBP" } } },
        { 3, { { p::glide, 0.05f }, { p::edge, 1100 }, { p::bite, 0.7f }, { p::sharp, 0.7f }, { p::edgeLength, 32 }, { p::biteLength, 27 }, { p::shapeLength, 15 } },
          { { E, "2A5D2A5D2A5D2A5B3B6E3B6E3B6E3B6C" }, { B, "F9C7FAC8F9C7FBC8F9C7FAC8F9C" }, { S, "BBBPBBBHBBBPBNB" } } },
        { 5, { { p::glide, 0.3f }, { p::edge, 2200 }, { p::range, 1 }, { p::bite, 0.55f }, { p::sharp, 0.2f }, { p::sparksOn, 1 }, { p::spin, 0.3f }, { p::sparks, 0.35f } },
          { { E, "68796A7B68796A7C" }, { S, "HHHHHHHHHHHHHHHH" } } },
        { 31, { { p::glide, 0.05f }, { p::edge, 1500 }, { p::range, 2 }, { p::bite, 0.7f }, { p::sharp, 0.6f }, { p::strikeOn, 1 }, { p::pulseDepth, 0.8f },
                { p::pulseLength, 0.4f }, { p::kick, 0.4f } },
          { { E, "4A6C4A6C4A6C4A8E" } } },
        { 39, { { p::rate, 7 }, { p::glide, 0.3f }, { p::edge, 1200 }, { p::range, 1.5f }, { p::bite, 0.6f }, { p::sharp, 0.4f }, { p::keep, 90 } },
          { { E, "6787678767876789" } } },
        { 48, { { p::glide, 0.3f }, { p::edge, 900 }, { p::bite, 0.7f }, { p::sharp, 0.6f } },
          { { E, "02468ACEECA86420" }, { S, "NNNNNNNNNNNNNNNN" } } },
        { 55, { { p::rate, 2 }, { p::direction, 2 }, { p::glide, 0.4f }, { p::edge, 1200 }, { p::bite, 0.85f }, { p::stone, 2 }, { p::output, -4 } },
          { { E, "0123456789ABCDEF" }, { S, "PPPPPPPPPPPPPPPP" } } },
        { 64, { { p::rate, 7 }, { p::glide, 0.15f }, { p::edge, 1400 }, { p::bite, 0.65f }, { p::sharp, 0.6f }, { p::fineOn, 1 }, { p::fineOffset, 0 },
                { p::fineLag, 8 }, { p::fineSpread, 1 } },
          { { E, "0369CF00FC963000" } } },
        { 79, { { p::glide, 0.2f }, { p::edge, 600 }, { p::range, 1 }, { p::bite, 0.6f }, { p::sharp, 0.4f }, { p::followOn, 1 }, { p::followAmount, 0.8f },
                { p::followAttack, 3 }, { p::followRelease, 150 } },
          { { E, "6767676767676767" } } },
        { 89, { { p::rate, 2 }, { p::glide, 0.05f }, { p::edge, 1500 }, { p::range, 2 }, { p::bite, 0.65f }, { p::sharp, 0.6f }, { p::stone, 1 },
                { p::sparksOn, 1 }, { p::spin, 0.85f }, { p::sparks, 0.5f }, { p::crush, 0.15f } },
          { { E, "4A4A4A4C4A4A4A4E" } } },
        { 98, { { p::rate, 12 }, { p::glide, 1 }, { p::edge, 400 }, { p::range, 5 }, { p::bite, 0.6f }, { p::stone, 1 }, { p::edgeLength, 4 }, { p::shapeLength, 4 } },
          { { E, "08F8" }, { S, "SSSS" } } },
        { 104, { { p::rate, 6 }, { p::glide, 0.3f }, { p::edge, 800 }, { p::range, 1 }, { p::bite, 0.6f }, { p::shapeLength, 8 }, { p::voiceKind, 1 },
                 { p::voiceSize, 0.4f }, { p::voiceThroat, 0.7f } },
          { { E, "6677889966778899" }, { S, "ieieaeae" } } },

        { 111, {}, {} },
        { 118, { { p::glide, 0.2f }, { p::edge, 900 }, { p::range, 0.8f }, { p::bite, 0.35f }, { p::shapeLength, 8 }, { p::voiceKind, 1 }, { p::voiceSize, 0.5f },
                 { p::voiceThroat, 0.3f }, { p::sparksOn, 1 }, { p::spin, 0.15f }, { p::crush, 0.35f }, { p::lowCut, 400 }, { p::highCut, 3500 } },
          { { E, "6768676867686768" }, { S, "aeaeioio" } } },
        { 125, { { p::glide, 0.05f }, { p::edge, 150 }, { p::range, 5.5f }, { p::bite, 0.7f }, { p::stone, 1 }, { p::output, -2 } },
          { { E, "0C3F0C3F0C5F0C7F" }, { B, "F0F0A0F0F0F0A0F0" } } },
        { 137, { { p::edge, 160 }, { p::range, 4.5f }, { p::bite, 0.88f }, { p::stone, 2 }, { p::sparksOn, 1 }, { p::spin, 0.5f }, { p::output, -4 } },
          { { E, "2B5E2B5E2B8E2BAF" } } },
        { 148, { { p::rate, 2 }, { p::glide, 0.1f }, { p::edge, 600 }, { p::range, 1 }, { p::bite, 0.3f }, { p::strikeOn, 1 }, { p::pulseDepth, 0.95f },
                 { p::width, 1.5f }, { p::lfo1On, 1 }, { p::lfo1Wave, 2 }, { p::lfo1Rate, 6 }, { p::lfo1Target, 23 }, { p::lfo1Depth, 0.6f } },
          { { E, "5555777755559999" } } },
        { 155, { { p::glide, 0.05f }, { p::edge, 140 }, { p::range, 2 }, { p::bite, 0.6f }, { p::strikeOn, 1 }, { p::pulseDepth, 0 }, { p::pulseLength, 0.4f },
                 { p::kick, 0.7f } },
          { { E, "2626282A2626282C" } } },
        { 164, { { p::rate, 7 }, { p::glide, 0.2f }, { p::edge, 400 }, { p::range, 3 }, { p::bite, 0.5f }, { p::fineOn, 1 }, { p::fineOffset, 0 },
                 { p::fineLag, 8 }, { p::fineSpread, 1 } },
          { { E, "0369CF00FC963000" }, { B, "0000000000000A0F" } } },
        { 178, { { p::rate, 7 }, { p::direction, 3 }, { p::glide, 0.5f }, { p::edge, 300 }, { p::range, 2 }, { p::voiceKind, 2 }, { p::pedalOn, 1 },
                 { p::chance, 0.8f }, { p::jitter, 0.2f }, { p::restart, 2 } },
          { { E, "4868486A48684C6A" }, { S, "aeiouLBaeiouHPae" } } },
        { 183, { { p::rate, 7 }, { p::glide, 0.5f }, { p::edge, 300 }, { p::range, 1 }, { p::bite, 0.4f }, { p::followOn, 1 }, { p::followAmount, 0.9f },
                 { p::followAttack, 8 }, { p::followRelease, 300 }, { p::voiceKind, 2 }, { p::voiceSize, -0.4f } },
          { { E, "4444444444444444" }, { S, "uuuuuuuuuuuuuuuu" } } },
        { 188, { { p::glide, 0.3f }, { p::edge, 300 }, { p::range, 2 }, { p::voiceKind, 1 }, { p::sparksOn, 1 }, { p::spin, 0.3f }, { p::crush, 0.5f } },
          { { E, "5868586A5868586C" }, { S, "aeioaeiouoieaoue" } } },
        { 195, { { p::rate, 12 }, { p::glide, 1 }, { p::edge, 250 }, { p::range, 1 }, { p::bite, 0.4f }, { p::shapeLength, 4 }, { p::voiceKind, 3 },
                 { p::voiceSize, -0.5f }, { p::voiceThroat, 0.9f }, { p::lfo1On, 1 }, { p::lfo1Wave, 6 }, { p::lfo1Rate, 9 }, { p::lfo1Target, 5 },
                 { p::lfo1Depth, 0.4f } },
          { { E, "6666666666666666" }, { S, "aoeu" } } },
        { 203, { { p::rate, 10 }, { p::glide, 0.05f }, { p::edge, 160 }, { p::bite, 0.55f }, { p::edgeLength, 4 }, { p::strikesLength, 4 }, { p::strikeOn, 1 },
                 { p::kick, 0.4f }, { p::strikeShape, 1 } },
          { { E, "2468" }, { K, "1234" } } },
    };

    for (const auto& g : references)
    {
        const auto& x = list()[static_cast<size_t> (g.number)];
        // Taken from the position and not from the category, because the two banks treat short
        // lane strings differently below.
        const bool glass = g.number >= kKnife;
        // A real copy: auto drops the reference, so the edits below leave the shared starting
        // values alone.
        auto expected = startOf (x);

        // Values are stored unchanged, with no limiting to the parameter's range, so the table has
        // to give the final value the preset ends up with.
        for (const auto& [index, value] : g.settings)
            expected[static_cast<size_t> (index)] = value;

        // The last two arguments depend on the bank. In the first bank a short string repeats
        // along the lane, as in preset 3, where BITE step 27 equals step 0. A short GLASS string
        // leaves the rest of the first sixteen steps at the base, as in preset 203.
        for (const auto& [lane, steps] : g.lanes)
            factory::writeLane (expected, static_cast<int> (lane), steps, glass, ! glass);

        // GLASS lanes are sixteen steps long in content, and later steps copy the first ones: step
        // 16 takes step 0 and step 47 takes step 15. This must run after the strings are written,
        // or steps 16 and up would keep the base cuts. Lanes left at the base already repeat and
        // do not change.
        if (glass)
            for (int lane = 0; lane < kNumLanes; ++lane)
                for (int s = 16; s < kLaneSteps; ++s)
                    expected[static_cast<size_t> (kLaneBase[static_cast<size_t> (lane)] + s)]
                        = expected[static_cast<size_t> (kLaneBase[static_cast<size_t> (lane)] + s % 16)];

        // Preset 2's STRIKES lane, step by step: doubles, one triple, a closing four.
        if (g.number == 2)
        {
            // Sets all steps to 1 first, so the exceptions that follow are the complete list.
            // Steps count from 0, which makes 31 and 63 the last steps of the two halves.
            for (int s = 0; s < kLaneSteps; ++s)
                expected[static_cast<size_t> (laneStep (Lane::strikes, s))] = 1;
            // Nine doubles: every eighth step in the first half apart from 31, then every fourth
            // step from 39 to 59, so they come closer together towards the end.
            for (int s : { 7, 15, 23, 39, 43, 47, 51, 55, 59 })
                expected[static_cast<size_t> (laneStep (Lane::strikes, s))] = 2;
            // Takes the place of the double that the spacing of eight would put here.
            expected[static_cast<size_t> (laneStep (Lane::strikes, 31))] = 3;
            // The very last step of the lane, just before it starts over.
            expected[static_cast<size_t> (laneStep (Lane::strikes, 63))] = 4;
        }

        // Goes through all parameters and not just the listed ones, so a preset that also moves an
        // unlisted value fails. The comparison is exact, and the message names the parameter.
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ (val (x, i), expected[static_cast<size_t> (i)])
                << "preset " << g.number << " \"" << x.name << "\", " << getParamSpec (i).id;
    }
}

// Checks chosen steps against numbers worked out by hand. The reference test uses the library's
// own writeLane for its expected values, so a mistake in that function could pass there; here the
// numbers are independent of it.
TEST (FactoryPresets, LaneEdgeCases)
{
    const auto& presets = list();

    // 1: a 64-step EDGE lane.
    EXPECT_EQ (stepOf (presets[1], Lane::edge, 40), 2.0f / 15.0f);
    // The string for preset 1 has 64 characters and ends in F, which is 15/15, so the last step
    // proves that the string was read to its end.
    EXPECT_EQ (stepOf (presets[1], Lane::edge, 63), 1.0f);
    EXPECT_EQ (played (presets[1], Lane::edge), 64);

    // 3: three lanes of 32, 27 and 15 steps whose strings repeat past their length.
    const int lengths[3] { 32, 27, 15 };
    // Lanes 0, 1 and 2 are EDGE, BITE and SHAPE, matching the order of the lengths above.
    for (int lane = 0; lane < 3; ++lane)
    {
        EXPECT_EQ (played (presets[3], static_cast<Lane> (lane)), lengths[lane]);
        // The steps beyond the length do not play, yet they are stored and must hold the repeated
        // string. For SHAPE, step 15 equals step 0 and step 31 equals step 1.
        for (int s = lengths[lane]; s < kLaneSteps; ++s)
            EXPECT_EQ (stepOf (presets[3], static_cast<Lane> (lane), s), stepOf (presets[3], static_cast<Lane> (lane), s % lengths[lane]))
                << "lane " << lane << " step " << s;
    }
    // Step 27 is one past the last written step and wraps to step 0, the F of the BITE string.
    EXPECT_EQ (stepOf (presets[3], Lane::bite, 27), 1.0f);
    // 63 % 27 is 9, and character 9 of the BITE string is the digit 9.
    EXPECT_EQ (stepOf (presets[3], Lane::bite, 63), 9.0f / 15.0f);
    // STRIKES has no string and no length setting in this preset, so it keeps the default length.
    EXPECT_EQ (played (presets[3], Lane::strikes), 16);

    // 2: four lanes of 64 written steps each.
    for (int lane = 0; lane < kNumLanes; ++lane)
        EXPECT_EQ (played (presets[2], static_cast<Lane> (lane)), 64);
    // Character 19 is the first P after a run of B, and P is shape 1.
    EXPECT_EQ (stepOf (presets[2], Lane::shape, 19), 1.0f);
    // Character 48 is a B, which is shape 2.
    EXPECT_EQ (stepOf (presets[2], Lane::shape, 48), 2.0f);
    // The step just before the closing four, to show that the four belongs to step 63 alone.
    EXPECT_EQ (stepOf (presets[2], Lane::strikes, 62), 1.0f);

    // 55: the EDGE lane climbs and starts again.
    for (int s = 0; s < kLaneSteps; ++s)
        EXPECT_EQ (stepOf (presets[55], Lane::edge, s), static_cast<float> (s % 16) / 15.0f);

    // 126: the clamp pass brings RANGE 7 to 6.
    EXPECT_EQ (val (presets[126], p::range), 6.0f);
    // The lane runs through the digits 0 to F: step 0 is 0, step 15 is 1 and step 16 is 0 again.
    for (int s = 0; s < kLaneSteps; ++s)
        EXPECT_EQ (stepOf (presets[126], Lane::edge, s), static_cast<float> (s % 16) / 15.0f);

    // 203: four written steps, the GLASS cuts for the rest of the first sixteen.
    const float cuts[16] { 0.15f, 0.55f, 0.3f, 0.8f, 0.2f, 0.65f, 0.4f, 0.95f,
                           0.1f, 0.5f, 0.25f, 0.7f, 0.35f, 0.85f, 0.45f, 0.6f };
    // The string is "2468", so k = 0 gives 2/15 and k = 3 gives 8/15, while k = 4 falls back to
    // the base cut 0.2. The lane length is 4, so the later steps do not play, but comparisons of
    // whole lanes still see them.
    for (int s = 0; s < kLaneSteps; ++s)
    {
        const int k = s % 16;
        EXPECT_EQ (stepOf (presets[203], Lane::edge, s), k < 4 ? static_cast<float> (2 * (k + 1)) / 15.0f : cuts[k]) << "step " << s;
    }

    // 164: the BITE lane lifts steps 13 and 15 of every sixteen.
    for (int s = 0; s < kLaneSteps; ++s)
    {
        // Steps count from 0 here, so these are the fourteenth and sixteenth of each group: the A
        // and the F in "0000000000000A0F". Step 29 is 13 again and gets 10/15.
        const float expected = s % 16 == 13 ? 10.0f / 15.0f : s % 16 == 15 ? 1.0f : 0.0f;
        EXPECT_EQ (stepOf (presets[164], Lane::bite, s), expected) << "step " << s;
    }
}

// The other tests measure changes from the two starting points, so this one ties those to the
// presets a user can load. The section checks show that each bank has exactly one such preset, at
// its first position.
TEST (FactoryPresets, InitPresetsAreTheStartingValues)
{
    EXPECT_EQ (list()[0].values, getDefaultValues());
    // Compares the hand-written base with the library's, so changing the GLASS base means editing
    // expectedGlassBase as well.
    EXPECT_EQ (list()[111].values, expectedGlassBase());
    EXPECT_EQ (numbersOf ("INIT"), std::vector<int> { 0 });
    EXPECT_EQ (numbersOf ("GLASS INIT"), std::vector<int> { 111 });
}

// Covers knobs, lengths and lane steps alike, as they share one array and one parameter table. The
// first bad value ends the test.
TEST (FactoryPresets, EveryValueInRangeAndWholeWhereDiscrete)
{
    for (const auto& x : list())
    {
        for (int i = 0; i < kNumParams; ++i)
        {
            const auto& info = getParamSpec (i);
            const float v = val (x, i);
            // Written so that NaN fails too, since both comparisons are then false.
            ASSERT_TRUE (v >= info.min && v <= info.max) << x.name << ": " << info.id << " = " << v;
            if (info.isDiscrete())
            {
                // Discrete parameters are floats holding whole numbers, so a value such as 2.5
                // lies in range and is still wrong.
                ASSERT_EQ (v, std::round (v)) << x.name << ": " << info.id;
            }
        }
    }
}

// Values and titles are compared separately: a copied preset under a new title fails, and so does
// a new sound under a used title. That is why a title shared between the banks carries "(Glass)"
// in the second.
TEST (FactoryPresets, NoTwoPresetsAreTheSame)
{
    std::set<std::vector<float>> seen;
    std::set<juce::String> names;
    for (const auto& x : list())
    {
        // The second part of what insert returns is false when an equal element is already in the
        // set, so the message names the later of the two presets.
        EXPECT_TRUE (seen.insert (std::vector<float> (x.values.begin(), x.values.end())).second) << x.name;
        EXPECT_TRUE (names.insert (x.name).second) << x.name;
    }
}

// Lists parameters that presets must leave at the start of their own bank. A new preset that uses
// one of them has to take it off this list.
TEST (FactoryPresets, WhatNoPresetChanges)
{
    std::vector<int> untouched { p::freno, p::dryOn, p::coarse, p::fine, p::tempo, p::mixLock };
    // Walks a range of indices, so it relies on these parameters being numbered without a gap; one
    // inserted between the two ends would be covered automatically.
    for (int i = p::vaivenOn; i <= p::vaivenPadY; ++i)
        untouched.push_back (i);
    // The same holds for the LFO 3 parameters, from its switch to its depth.
    for (int i = p::lfo3On; i <= p::lfo3Depth; ++i)
        untouched.push_back (i);

    for (const auto& x : list())
        for (int i : untouched)
            EXPECT_EQ (val (x, i), startOf (x)[static_cast<size_t> (i)]) << x.name << ": " << getParamSpec (i).id;
}

// Totals across section borders. SectionTraits describes sections one by one and does not name
// each parameter for each section, so a stray change could pass there and still alter a total
// here.
TEST (FactoryPresets, KnifeBankAsAWhole)
{
    // The last position of the first bank, 110, because countIn includes its upper end.
    const auto last = kKnife - 1;
    EXPECT_EQ (countIn (0, last, changed (p::engine) || changed (p::mix) || changed (p::match)), 0);
    // Says that one preset moves at least one of the two cuts; the next line says that it is
    // preset 40 and that it moves both.
    EXPECT_EQ (countIn (0, last, changed (p::lowCut) || changed (p::highCut)), 1);
    EXPECT_TRUE ((changed (p::lowCut) && changed (p::highCut)) (list()[40]));
    EXPECT_EQ (countIn (0, last, changed (p::width)), 2);

    // Grows into "any LFO 2 parameter moved". Each round captures a copy of the predicate built so
    // far, so assigning the result back to the same variable does not make it call itself.
    Pred lfo2 = changed (p::lfo2On);
    for (int i = p::lfo2Wave; i <= p::lfo2Depth; ++i)
        lfo2 = lfo2 || changed (i);
    EXPECT_EQ (countIn (0, last, lfo2), 1);
    // Together with the count of 1, this rules out LFO 2 changes in the other presets of the bank.
    EXPECT_TRUE (lfo2 (list()[27]));

    // Starts at 1 because INIT keeps the default lane, so all 110 remaining presets must write
    // EDGE.
    EXPECT_EQ (countIn (1, last, laneWritten (Lane::edge)), kKnife - 1);
    // For these three lanes INIT may stay in the range, as an unwritten lane adds nothing.
    EXPECT_EQ (countIn (0, last, laneWritten (Lane::bite)), 12);
    EXPECT_EQ (countIn (0, last, laneWritten (Lane::shape)), 76);
    EXPECT_EQ (countIn (0, last, laneWritten (Lane::strikes)), 7);
}

// Rules that hold throughout the GLASS bank, INIT included, where the reference test looks at a
// selection of presets.
TEST (FactoryPresets, GlassBankAsAWhole)
{
    // The upper end is left out here, unlike in countIn, so the loop covers positions 111 to 205.
    for (int n = kKnife; n < kTotal; ++n)
    {
        const auto& x = list()[static_cast<size_t> (n)];
        EXPECT_EQ (val (x, p::engine), 1.0f) << x.name;
        EXPECT_EQ (val (x, p::keep), 20.0f) << x.name;
        EXPECT_EQ (val (x, p::press), 0.0f) << x.name;
        EXPECT_EQ (val (x, p::match), 0.0f) << x.name;
        EXPECT_EQ (val (x, p::sparks), 0.0f) << x.name;
        // expectedGlassBase does not set this one, so the value comes from the table defaults and
        // changes if that default does.
        EXPECT_EQ (val (x, p::sharp), 0.55f) << x.name;

        // Each GLASS lane must repeat its first sixteen steps, played or not, so a lane lengthened
        // beyond 16 continues with the same pattern.
        for (int lane = 0; lane < kNumLanes; ++lane)
            for (int s = 16; s < kLaneSteps; ++s)
                ASSERT_EQ (stepOf (x, static_cast<Lane> (lane), s), stepOf (x, static_cast<Lane> (lane), s % 16))
                    << x.name << " lane " << lane << " step " << s;
    }

    // Positions 112 to 205 are 94 presets, and 206 - 111 - 1 is 94: all but GLASS INIT write their
    // EDGE lane.
    EXPECT_EQ (countIn (kKnife + 1, kTotal - 1, laneWritten (Lane::edge)), kTotal - kKnife - 1);
}

// Describes each section by what its presets have in common and how often its variations occur.
// When a preset is added or moved, the section's size and the counts it affects have to be
// updated.
TEST (FactoryPresets, SectionTraits)
{
    const auto E = Lane::edge, B = Lane::bite, S = Lane::shape, K = Lane::strikes;
    const auto vowel = [] (float v) { return isVowel (v); };
    // STRIKES steps hold the number of strikes, so this accepts doubles and upwards.
    const auto moreThanOne = [] (float v) { return v > 1; };

    // The two INIT sections are left out, so the sizes add up to 204. Traits are often paired:
    // GLASS VOICE expects 4 presets with SPARKS and 4 with SPARKS and SPIN 0.15 to 0.4, so the
    // range holds wherever SPARKS is on without being asked of the whole section. Some groups
    // split a section fully, such as its SHAPE lengths 8, 5, 4 and 2, with 8 + 2 + 1 + 1 = 12.
    const Section sections[] {
        { "HYPNO", 11, {
            { "an EDGE lane, EDGE 600..1500, BITE 0.7..0.8, SHARP 0.7..0.85",
              laneWritten (E) && within (p::edge, 600, 1500) && within (p::bite, 0.7f, 0.8f) && within (p::sharp, 0.7f, 0.85f), kEvery },
            { "GLIDE lowered to 0.03..0.08", within (p::glide, 0.03f, 0.08f), 9 },
            { "HARD stone", is (p::stone, 1), 4 },
            { "WHISTLE stone", is (p::stone, 2), 0 },
            { "a BITE lane", laneWritten (B), 3 },
            { "RATE 1/16", is (p::rate, 4), 9 },
            { "PEDAL", on (p::pedalOn), 1 },
            { "SPARKS", on (p::sparksOn), 1 },
            { "LFO 1", on (p::lfo1On), 2 },
            { "another module", on (p::followOn) || on (p::fineOn) || on (p::strikeOn) || on (p::lfo2On), 0 } } },

        { "ZAP", 9, {
            { "STRIKE with RAMP, LENGTH 0.2..0.4, RANGE 0.6..1, BITE 0.8..0.85, SHARP 0.8..0.9, HARD or WHISTLE",
              on (p::strikeOn) && is (p::strikeShape, 1) && within (p::pulseLength, 0.2f, 0.4f) && within (p::range, 0.6f, 1)
                  && within (p::bite, 0.8f, 0.85f) && within (p::sharp, 0.8f, 0.9f) && within (p::stone, 1, 2), kEvery },
            { "GLIDE 0", is (p::glide, 0), 8 },
            { "GLIDE 0.02", is (p::glide, 0.02f), 1 },
            { "HARD", is (p::stone, 1), 4 },
            { "WHISTLE", is (p::stone, 2), 5 },
            { "OUT -3..-5 dB on every WHISTLE one", ! is (p::stone, 2) || within (p::output, -5, -3), kEvery },
            { "a negative KICK down to -1", within (p::kick, -1, -0.01f), 8 },
            { "KICK 0.7", is (p::kick, 0.7f), 1 } } },

        { "DRIFT", 9, {
            { "EDGE 900..1500, BITE 0.6..0.7, SHARP 0.5..0.7",
              within (p::edge, 900, 1500) && within (p::bite, 0.6f, 0.7f) && within (p::sharp, 0.5f, 0.7f), kEvery },
            { "drifts by lengths, walk or PEDAL", lengthsDiffer() || ! is (p::direction, 0) || on (p::pedalOn), kEvery },
            { "lengths 32/27/15", lengthsAre ({ 32, 27, 15 }), 1 },
            { "lengths 7/5/3", lengthsAre ({ 7, 5, 3 }), 1 },
            { "lengths 13/11/9/7", lengthsAre ({ 13, 11, 9, 7 }), 1 },
            { "lengths 7/5/4/3", lengthsAre ({ 7, 5, 4, 3 }), 1 },
            { "lengths 6/7", lengthsAre ({ 6, 7 }), 1 },
            { "PENDULUM", is (p::direction, 2), 1 },
            { "RANDOM", is (p::direction, 3), 1 },
            { "DRUNK", is (p::direction, 4), 1 },
            { "PEDAL", on (p::pedalOn), 3 },
            { "CHANCE 0.55", on (p::pedalOn) && is (p::chance, 0.55f), 1 },
            { "CHANCE 0.85", on (p::pedalOn) && is (p::chance, 0.85f), 1 },
            { "JITTER 0.5, SHIFT 3, RESTART 2 BARS", on (p::pedalOn) && is (p::jitter, 0.5f) && is (p::shift, 3) && is (p::restart, 2), 1 } } },

        { "SLOW", 9, {
            { "RATE 1/4 .. 1 BAR", within (p::rate, 10, 12), 8 },
            { "RATE 1 BAR", is (p::rate, 12), 4 },
            { "GLIDE 1", is (p::glide, 1), 7 },
            { "GLIDE 0.9", is (p::glide, 0.9f), 1 },
            { "GLIDE 0.15", is (p::glide, 0.15f), 1 },
            { "EDGE LENGTH 2..8", within (p::edgeLength, 2, 8), 7 },
            { "a 64-step EDGE lane at 1/16", is (p::edgeLength, 64) && is (p::rate, 4), 1 },
            { "RANGE 2..5", within (p::range, 2, 5), 7 } } },

        { "EDGE", 8, {
            { "a SHAPE lane of HONE and POINT, RANGE 0.6..2",
              laneWritten (S) && everyPlayedStep (S, [] (float v) { return v == 0 || v == 1; }) && within (p::range, 0.6f, 2), kEvery },
            { "SHARP 0.1..0.45", within (p::sharp, 0.1f, 0.45f), 7 },
            { "EDGE 1100..7000", within (p::edge, 1100, 7000), 7 },
            { "SPARKS", on (p::sparksOn), 4 },
            { "SPIN 0.1..0.3 and SPARKS AMOUNT 0.35..0.6 where SPARKS is on",
              ! on (p::sparksOn) || (within (p::spin, 0.1f, 0.3f) && within (p::sparks, 0.35f, 0.6f)), kEvery },
            { "PRESS 0.4 or 0.5", is (p::press, 0.4f) || is (p::press, 0.5f), 2 },
            { "PRESS moved", changed (p::press), 2 } } },

        { "STAB", 8, {
            { "STRIKE, GLIDE 0..0.4, RANGE 0.5..2.5, BITE 0.55..0.75",
              on (p::strikeOn) && within (p::glide, 0, 0.4f) && within (p::range, 0.5f, 2.5f) && within (p::bite, 0.55f, 0.75f), kEvery },
            { "CHOP and LENGTH set, LENGTH 0.25..1", changed (p::pulseDepth) && changed (p::pulseLength) && within (p::pulseLength, 0.25f, 1), 7 },
            { "a positive KICK", above (p::kick, 0), 5 },
            { "KICK -0.8", is (p::kick, -0.8f), 1 },
            { "a STRIKES lane", laneWritten (K), 3 },
            { "STRIKES LENGTH 8", is (p::strikesLength, 8), 1 },
            { "two to four strikes on some steps", laneWritten (K) && somePlayedStep (K, moreThanOne), 3 },
            { "SWELL", is (p::strikeShape, 2), 1 },
            { "RAMP", is (p::strikeShape, 1), 1 } } },

        { "BLADE", 8, {
            { "RANGE 1..2.5, SHARP 0.3..0.9, an EDGE lane only",
              within (p::range, 1, 2.5f) && within (p::sharp, 0.3f, 0.9f) && laneWritten (E) && ! laneWritten (B) && ! laneWritten (S)
                  && ! laneWritten (K), kEvery },
            { "KEEP moved within 20..200", changed (p::keep) && within (p::keep, 20, 200), 6 },
            { "EDGE lane of 4 or 2 steps", is (p::edgeLength, 4) || is (p::edgeLength, 2), 5 },
            { "FINE STONE", on (p::fineOn), 1 },
            { "SPARKS with CRUSH 0.25", on (p::sparksOn) && is (p::crush, 0.25f), 1 },
            { "SPARKS", on (p::sparksOn), 1 },
            { "LFO 1", on (p::lfo1On), 1 },
            { "LOW CUT 250 and HIGH CUT 5000", is (p::lowCut, 250) && is (p::highCut, 5000), 1 } } },

        { "CARVE", 8, {
            { "a SHAPE lane with NICK or STROP, EDGE 500..1600",
              laneWritten (S) && somePlayedStep (S, [] (float v) { return v == 3 || v == 4; }) && within (p::edge, 500, 1600), kEvery } } },

        { "WHISTLE", 8, {
            { "WHISTLE stone, BITE 0.8..0.9, OUT -3..-5, EDGE 440..2000",
              is (p::stone, 2) && within (p::bite, 0.8f, 0.9f) && within (p::output, -5, -3) && within (p::edge, 440, 2000), kEvery },
            { "PENDULUM", is (p::direction, 2), 2 },
            { "FOLLOW", on (p::followOn), 1 },
            { "SPARKS", on (p::sparksOn), 1 } } },

        { "FINE", 8, {
            { "FINE STONE", on (p::fineOn), kEvery },
            { "FINE OFFSET set within -1..2", changed (p::fineOffset) && within (p::fineOffset, -1, 2), 7 },
            { "FINE OFFSET a fifth", is (p::fineOffset, 0.583f), 1 },
            { "FINE LAG set within 0..8", changed (p::fineLag) && within (p::fineLag, 0, 8), 7 },
            { "FINE SPREAD set within 0.7..1", changed (p::fineSpread) && within (p::fineSpread, 0.7f, 1), 6 },
            { "FINE SPREAD left alone or 0.7..1", ! changed (p::fineSpread) || within (p::fineSpread, 0.7f, 1), kEvery },
            { "SERIES or PARALLEL", below (p::fineMode, 2), 4 },
            { "WHISTLE stone", is (p::stone, 2), 1 },
            { "WIDTH 1.5", is (p::width, 1.5f), 1 } } },

        { "FOLLOW", 8, {
            { "FOLLOW, RANGE 0.5..2.5, EDGE 300..3000", on (p::followOn) && within (p::range, 0.5f, 2.5f) && within (p::edge, 300, 3000), kEvery },
            { "AMOUNT, ATTACK and RELEASE set",
              changed (p::followAmount) && changed (p::followAttack) && changed (p::followRelease) && within (p::followAmount, -0.7f, 0.9f)
                  && within (p::followAttack, 1, 60) && within (p::followRelease, 120, 900), 7 },
            { "the edge ducks", below (p::followAmount, 0), 2 } } },

        { "SPARKS", 8, {
            { "SPARKS with SPIN 0.2..0.85, AMOUNT 0.25..0.85",
              on (p::sparksOn) && within (p::spin, 0.2f, 0.85f) && within (p::sparks, 0.25f, 0.85f), kEvery },
            { "SPARKS AMOUNT set", changed (p::sparks), 7 },
            { "CRUSH 0.15..0.7", within (p::crush, 0.15f, 0.7f), 4 },
            { "CRUSH", changed (p::crush), 4 },
            { "LFO 1 on SPARKS", on (p::lfo1On) && is (p::lfo1Target, 13), 1 },
            { "LFO 1", on (p::lfo1On), 1 },
            { "STRIKE", on (p::strikeOn), 1 } } },

        { "VOICE", 8, {
            { "a SHAPE lane of vowels (or vowels and POINT), GLIDE 0.2..0.85, EDGE 500..1000, RANGE 0.5..1.5, BITE 0.55 or 0.6",
              laneWritten (S) && everyPlayedStep (S, [] (float v) { return isVowel (v) || v == 1; }) && somePlayedStep (S, vowel)
                  && within (p::glide, 0.2f, 0.85f) && within (p::edge, 500, 1000) && within (p::range, 0.5f, 1.5f)
                  && (is (p::bite, 0.55f) || is (p::bite, 0.6f)) && ! changed (p::voiceOn), kEvery },
            { "only vowels", everyPlayedStep (S, vowel), 7 },
            { "SHAPE LENGTH 2..8", within (p::shapeLength, 2, 8), 6 },
            { "METAL", is (p::voiceKind, 1), 2 },
            { "ALIEN", is (p::voiceKind, 2), 1 },
            { "GIANT", is (p::voiceKind, 3), 1 },
            { "MOUTH", changed (p::voiceSize), 5 } } },

        { "GLASS VOICE", 12, {
            { "a shortened SHAPE lane of vowels, GLIDE 0.1..0.85, EDGE 90..2200, RANGE 0.5..2.5",
              laneWritten (S) && everyPlayedStep (S, vowel) && changed (p::shapeLength) && within (p::glide, 0.1f, 0.85f)
                  && within (p::edge, 90, 2200) && within (p::range, 0.5f, 2.5f), kEvery },
            { "SHAPE LENGTH 8", is (p::shapeLength, 8), 8 },
            { "SHAPE LENGTH 5", is (p::shapeLength, 5), 2 },
            { "SHAPE LENGTH 4", is (p::shapeLength, 4), 1 },
            { "SHAPE LENGTH 2", is (p::shapeLength, 2), 1 },
            { "MOUTH -1..0.8", changed (p::voiceSize) && within (p::voiceSize, -1, 0.8f), 10 },
            { "METAL", is (p::voiceKind, 1), 4 },
            { "ALIEN", is (p::voiceKind, 2), 2 },
            { "GIANT", is (p::voiceKind, 3), 1 },
            { "THROAT 0.15..0.9", changed (p::voiceThroat) && within (p::voiceThroat, 0.15f, 0.9f), 7 },
            { "SPARKS with SPIN 0.15..0.4", on (p::sparksOn) && within (p::spin, 0.15f, 0.4f), 4 },
            { "SPARKS", on (p::sparksOn), 4 },
            { "HIGH CUT 3500..12000", within (p::highCut, 3500, 12000), 4 },
            { "LOW CUT 250..600", within (p::lowCut, 250, 600), 3 },
            { "LOW CUT moved", changed (p::lowCut), 3 } } },

        { "GLASS BLADE", 13, {
            { "EDGE 60..2400 and BITE 0.35..0.8 set, GLIDE 0..0.5, RANGE 1.5..6, no module",
              changed (p::edge) && within (p::edge, 60, 2400) && changed (p::bite) && within (p::bite, 0.35f, 0.8f) && within (p::glide, 0, 0.5f)
                  && within (p::range, 1.5f, 6) && ! anyModuleOn(), kEvery },
            { "GLIDE set", changed (p::glide), 12 },
            { "RANGE set", changed (p::range), 11 },
            { "24 dB", is (p::stone, 1), 4 },
            { "SCREAM", is (p::stone, 2), 0 },
            { "a BITE lane", laneWritten (B), 4 },
            { "a STRIKES lane", laneWritten (K), 1 },
            { "a SHAPE lane", laneWritten (S), 6 } } },

        { "GLASS SCREAM", 10, {
            { "SCREAM, BITE 0.82..1, OUT -4..-10, EDGE 110..1800, EDGE lane only",
              is (p::stone, 2) && within (p::bite, 0.82f, 1) && within (p::output, -10, -4) && within (p::edge, 110, 1800) && laneWritten (E)
                  && ! laneWritten (B) && ! laneWritten (S) && ! laneWritten (K), kEvery },
            { "SPARKS with SPIN 0.45..0.8", on (p::sparksOn) && within (p::spin, 0.45f, 0.8f), 7 },
            { "SPARKS", on (p::sparksOn), 7 },
            { "FINE STONE", on (p::fineOn), 2 },
            { "FOLLOW", on (p::followOn), 1 },
            { "LFO 1", on (p::lfo1On), 1 } } },

        { "GLASS CHOP", 8, {
            { "STRIKE with CHOP 0.5..1", on (p::strikeOn) && within (p::pulseDepth, 0.5f, 1), kEvery },
            { "LENGTH 0.25..1 set", changed (p::pulseLength) && within (p::pulseLength, 0.25f, 1), 6 },
            { "SWELL", is (p::strikeShape, 2), 2 },
            { "RAMP", is (p::strikeShape, 1), 1 },
            { "a STRIKES lane", laneWritten (K), 2 },
            { "a SHAPE lane", laneWritten (S), 4 } } },

        { "GLASS PLUCK", 8, {
            { "STRIKE with a low CHOP, GLIDE 0.02..0.2, RANGE 1.5..3, BITE 0.5..0.85",
              on (p::strikeOn) && within (p::pulseDepth, 0, 0.4f) && within (p::glide, 0.02f, 0.2f) && within (p::range, 1.5f, 3)
                  && within (p::bite, 0.5f, 0.85f), kEvery },
            { "CHOP 0", is (p::pulseDepth, 0), 4 },
            { "CHOP 0.2..0.4", within (p::pulseDepth, 0.2f, 0.4f), 4 },
            { "KICK 0.5..0.9", within (p::kick, 0.5f, 0.9f), 7 },
            { "KICK -0.7", is (p::kick, -0.7f), 1 } } },

        { "GLASS TWIN", 8, {
            { "FINE STONE", on (p::fineOn), kEvery },
            { "FINE OFFSET set within -1.5..2", changed (p::fineOffset) && within (p::fineOffset, -1.5f, 2), 7 },
            { "FINE OFFSET a fifth", is (p::fineOffset, 0.583f), 1 },
            { "FINE LAG set within 0..8", changed (p::fineLag) && within (p::fineLag, 0, 8), 7 },
            { "FINE SPREAD set within 0.7..1", changed (p::fineSpread) && within (p::fineSpread, 0.7f, 1), 6 },
            { "SERIES or PARALLEL", below (p::fineMode, 2), 4 },
            { "EDGE set within 140..600", changed (p::edge) && within (p::edge, 140, 600), 7 } } },

        { "GLASS DRIFT", 9, {
            { "EDGE 200..600, BITE 0.45..0.55, and a drift",
              within (p::edge, 200, 600) && within (p::bite, 0.45f, 0.55f) && (lengthsDiffer() || ! is (p::direction, 0) || on (p::pedalOn)), kEvery },
            { "lengths 7/5/3", lengthsAre ({ 7, 5, 3 }), 1 },
            { "lengths 13/11/9/7", lengthsAre ({ 13, 11, 9, 7 }), 1 },
            { "lengths 7/5/4/3", lengthsAre ({ 7, 5, 4, 3 }), 1 },
            { "lengths 6/7", lengthsAre ({ 6, 7 }), 1 },
            { "RANDOM", is (p::direction, 3), 2 },
            { "DRUNK", is (p::direction, 4), 1 },
            { "PENDULUM", is (p::direction, 2), 1 },
            { "PEDAL", on (p::pedalOn), 5 },
            { "PEDAL with CHANCE 0.55..0.85", on (p::pedalOn) && within (p::chance, 0.55f, 0.85f), 5 },
            { "JITTER 0.2..0.6", within (p::jitter, 0.2f, 0.6f), 3 },
            { "SHIFT 3", is (p::shift, 3), 1 },
            { "RESTART 2 BARS", on (p::pedalOn) && is (p::restart, 2), 2 },
            { "a SHAPE lane", laneWritten (S), 7 },
            { "a BITE lane", laneWritten (B), 3 },
            { "a STRIKES lane", laneWritten (K), 2 } } },

        { "GLASS FOLLOW", 7, {
            { "FOLLOW, RELEASE 120..900 set, RANGE 1..3, EDGE 60..2500",
              on (p::followOn) && changed (p::followRelease) && within (p::followRelease, 120, 900) && within (p::range, 1, 3)
                  && within (p::edge, 60, 2500), kEvery },
            { "AMOUNT and ATTACK set", changed (p::followAmount) && changed (p::followAttack) && within (p::followAmount, -0.8f, 0.9f)
                                           && within (p::followAttack, 1, 60), 6 },
            { "the cut ducks", below (p::followAmount, 0), 2 } } },

        { "GLASS CRUSH", 6, {
            { "SPARKS with SPIN 0.2..0.75, CRUSH 0.45..0.75, GLIDE 0.05..0.4, EDGE 140..800",
              on (p::sparksOn) && within (p::spin, 0.2f, 0.75f) && within (p::crush, 0.45f, 0.75f) && within (p::glide, 0.05f, 0.4f)
                  && within (p::edge, 140, 800), kEvery },
            { "a SHAPE lane", laneWritten (S), 3 },
            { "a SHAPE lane of vowels", laneWritten (S) && everyPlayedStep (S, vowel), 2 },
            { "a SHAPE lane all BP", laneWritten (S) && everyPlayedStep (S, [] (float v) { return v == 1; }), 1 } } },

        { "GLASS SLOW", 7, {
            { "RATE 1/4 .. 1 BAR, EDGE 80..500, RANGE 1..6",
              within (p::rate, 10, 12) && within (p::edge, 80, 500) && within (p::range, 1, 6), kEvery },
            { "RATE 1 BAR", is (p::rate, 12), 4 },
            { "GLIDE 1", is (p::glide, 1), 6 },
            { "GLIDE 0.9", is (p::glide, 0.9f), 1 },
            { "RANGE 6", is (p::range, 6), 3 },
            { "EDGE LENGTH 2..8", within (p::edgeLength, 2, 8), 5 },
            { "OUT -8..3 set", changed (p::output) && within (p::output, -8, 3), 5 },
            { "LFO 1 at 4 BARS", on (p::lfo1On) && is (p::lfo1Rate, 9), 2 },
            { "LFO 1 on WIDTH", on (p::lfo1On) && is (p::lfo1Target, 23), 1 },
            { "LFO 1 on MOUTH", on (p::lfo1On) && is (p::lfo1Target, 5), 1 } } },

        { "GLASS RATCHET", 6, {
            { "STRIKE, a STRIKES lane with more than one strike somewhere, GLIDE 0.05..0.2",
              on (p::strikeOn) && laneWritten (K) && somePlayedStep (K, moreThanOne) && within (p::glide, 0.05f, 0.2f), kEvery },
            { "four strikes on every step", everyPlayedStep (K, [] (float v) { return v == 4; }), 1 },
            { "RATE 1/8", is (p::rate, 7), 4 } } },
    };

    for (const auto& section : sections)
        checkSection (section);

    // The section table says that one GLASS RATCHET preset has four strikes on each played step;
    // this pins it to position 201.
    EXPECT_TRUE (everyPlayedStep (K, [] (float v) { return v == 4; }) (list()[201]));
}

// Category and engine are stored separately, yet startOf trusts the category and the sound depends
// on the engine, so the two must agree.
TEST (FactoryPresets, OnlyGlassSectionsSelectGlass)
{
    // An equality of two booleans checks both directions: a GLASS category without the engine
    // fails, and so does the engine under another category.
    for (const auto& x : list())
        EXPECT_EQ (val (x, p::engine) >= 0.5f, isGlassBank (x)) << x.name;
    // Adds the position to the agreement: categories with the prefix may not appear before 111,
    // which the tests that split the list by number rely on.
    EXPECT_EQ (countIn (0, kKnife - 1, [] (const Preset& x) { return isGlassBank (x); }), 0);
}

// sectionTitle is checked against written-out results for the categories in use, then on further
// words that exercise its plural endings.
TEST (FactoryPresets, SectionTitlesAreEnglishPlurals)
{
    // The GLASS prefix is dropped, so sections of both banks can share a title. INIT stays as it
    // is, SPARKS gets no second ending, and CRUSH takes ES.
    const std::map<juce::String, juce::String> titles {
        { "INIT", "INIT" }, { "GLASS INIT", "INIT" },
        { "BLADE", "BLADES" }, { "CARVE", "CARVES" }, { "DRIFT", "DRIFTS" }, { "EDGE", "EDGES" },
        { "FINE", "FINES" }, { "FOLLOW", "FOLLOWS" }, { "HYPNO", "HYPNOS" }, { "SLOW", "SLOWS" },
        { "SPARKS", "SPARKS" }, { "STAB", "STABS" }, { "VOICE", "VOICES" }, { "WHISTLE", "WHISTLES" },
        { "ZAP", "ZAPS" },
        { "GLASS BLADE", "BLADES" }, { "GLASS CHOP", "CHOPS" }, { "GLASS CRUSH", "CRUSHES" },
        { "GLASS DRIFT", "DRIFTS" }, { "GLASS FOLLOW", "FOLLOWS" }, { "GLASS PLUCK", "PLUCKS" },
        { "GLASS RATCHET", "RATCHETS" }, { "GLASS SCREAM", "SCREAMS" }, { "GLASS SLOW", "SLOWS" },
        { "GLASS TWIN", "TWINS" }, { "GLASS VOICE", "VOICES" },
    };
    // Runs through the table and not the list, so each category is tested once however many
    // presets it has.
    for (const auto& [category, title] : titles)
        EXPECT_EQ (sectionTitle (category), title) << category;

    // Every category the banks use is in the table above.
    for (const auto& x : list())
        EXPECT_EQ (titles.count (x.category), 1u) << x.category;

    // Words no bank uses yet still get an English plural.
    const struct { const char* category; const char* title; } others[] {
        { "GLASS BUZZ", "BUZZES" }, { "HISS", "HISSES" }, { "BOX", "BOXES" }, { "BODY", "BODIES" },
        { "KEY", "KEYS" }, { "SWITCH", "SWITCHES" },
    };
    // The pairs show where the endings part: BODY becomes BODIES because a consonant precedes the
    // Y, KEY becomes KEYS after a vowel, and words in Z, S, X or CH take ES.
    for (const auto& c : others)
        EXPECT_EQ (sectionTitle (c.category), c.title) << c.category;
}
