/*
 * Rolls random values for the chosen parameter groups and lets the user switch between the sound
 * before and after. Roller writes a full-strength roll into a target array, moveToward decides how
 * far each row travels there for the given amount, and the rows that differ go to the host as
 * parameter changes. All draws come from one generator in a fixed order, so an added, removed or
 * moved draw changes everything rolled after it. roll() also stores the value sets that
 * toggleOriginal() swaps between.
 */
#include "ZelvoMordavelProcessor.h"

#include "Lfo.h"

#include <cmath>

using namespace zelvo::mordavel;
using zelvo::mordavel::ui::HistoryNames;

namespace
{
    /** The random draws of one roll. Each rule draws in a fixed order, so every
        draw is its own statement: the order in which C++ evaluates the operands
        of one expression is not fixed. */
    struct Dice
    {
        juce::Random& random;

        float draw() { return random.nextFloat(); }
        // Gives 0 to n - 1. The lower bound of 1 keeps nextInt within its precondition, so an n of
        // 0 or less yields 0.
        int below (int n) { return random.nextInt (juce::jmax (1, n)); }
        // A draw is at least 0 and below 1, so p of 1 always succeeds and p of 0 never does.
        bool chance (float p) { return draw() < p; }
    };

    // Exactly 0.5 counts as off and becomes 1.
    float flip (float value) noexcept
    {
        return value > 0.5f ? 0.0f : 1.0f;
    }

    /** Rolls one part's rows of target. */
    class Roller
    {
    public:
        // Holds references: the rules edit the caller's array in place, and a row that no rule
        // touches keeps the value it came with.
        Roller (ValueArray& t, juce::Random& r) : target (t), random (r), dice { r } {}

        void wheel()
        {
            {
                const bool fast = dice.draw() < 0.7f;
                // Seven rolls in ten pick 3 to 7; the rest pick from the whole of 0 to 12.
                set (param::rate, fast ? 3 + dice.below (5) : dice.below (13));
            }
            if (dice.chance (0.72f))
                set (param::direction, dice.below (5));
            if (dice.draw() < 0.5f)
                target[param::swing] = 0.0f;
            else
                move (param::swing, 0.5f);
            move (param::glide, 1.0f);
            move (param::edge, 1.0f);
            // Clamped after the move, so even a value that started outside 200 to 6000 ends inside
            // it. The bite below is held the same way.
            target[param::edge] = juce::jlimit (200.0f, 6000.0f, target[param::edge]);
            move (param::range, 1.0f);
            move (param::bite, 1.0f);
            target[param::bite] = juce::jlimit (0.25f, 1.0f, target[param::bite]);
            move (param::sharp, 1.0f);
            if (dice.chance (0.3f))
            {
                // Reached three times in ten, so the value 2 is set in 0.3 x 0.3 = 9% of rolls.
                const bool whistle = dice.draw() < 0.3f;
                set (param::stone, whistle ? 2 : dice.below (2));
            }
        }

        // Fills the first sixteen steps from a few shared choices, derives the later steps from
        // those, then rolls the lane lengths.
        void steps()
        {
            constexpr int kSteps = 16;
            // Between 2 and 4 levels are used, yet all four are drawn below, so the number of
            // draws does not depend on this choice.
            const int levels = 2 + dice.below (3);
            float level[4] {};
            for (auto& l : level)
                l = dice.draw();
            // Decided once for the pattern: the shapes rolled below come from 5 to 9 when true and
            // from 0 to 4 otherwise.
            const bool vowels = dice.draw() < 0.25f;
            const int mainShape = dice.below (5);

            for (int s = 0; s < kSteps; ++s)
            {
                {
                    const float l = level[dice.below (levels)];
                    const float spread = dice.draw() - 0.5f;
                    // The spread shifts a level by up to a quarter: level 0.6 with a draw of 0.9
                    // gives 0.6 + 0.4 x 0.5 = 0.8.
                    target[lane (Lane::edge, s)] = juce::jlimit (0.0f, 1.0f, l + spread * 0.5f);
                }
                if (dice.chance (0.8f))
                    target[lane (Lane::bite, s)] = rollBite();
                if (dice.chance (0.9f))
                {
                    if (vowels)
                        set (laneStep (Lane::shape, s), 5 + dice.below (5));
                    else
                    {
                        const bool main = dice.draw() < 0.75f;
                        // The other quarter can hit the main shape as well, so it comes up in 0.75
                        // + 0.25 / 5 = 80% of these draws.
                        set (laneStep (Lane::shape, s), main ? mainShape : dice.below (5));
                    }
                }
                if (dice.chance (0.5f))
                    set (laneStep (Lane::strikes, s), rollStrikes());
            }

            // Later steps repeat the first sixteen, with variations.
            for (int s = kSteps; s < kLaneSteps; ++s)
            {
                // Step 35 takes after step 3. The first sixteen must be finished before this loop
                // reads them.
                const int c = s % kSteps;

                if (dice.chance (0.4f))
                {
                    const float spread = dice.draw() - 0.5f;
                    // Moves at most 0.2 either way from the source step.
                    target[lane (Lane::edge, s)] = juce::jlimit (0.0f, 1.0f, target[lane (Lane::edge, c)] + 0.4f * spread);
                }
                else
                    target[lane (Lane::edge, s)] = target[lane (Lane::edge, c)];

                if (dice.chance (0.4f))
                    target[lane (Lane::bite, s)] = rollBite();
                else
                    target[lane (Lane::bite, s)] = target[lane (Lane::bite, c)];

                dice.draw(); // the shape's draw is made and not used
                // Copied without variation, including shapes the first loop left at their earlier
                // value.
                target[lane (Lane::shape, s)] = target[lane (Lane::shape, c)];

                if (dice.chance (0.4f))
                    set (laneStep (Lane::strikes, s), rollStrikes());
                else
                    target[lane (Lane::strikes, s)] = target[lane (Lane::strikes, c)];
            }

            // Repeated entries weigh the choice: 16 and 32 each have 2 chances in 15, the other
            // lengths 1.
            constexpr int kLengths[15] { 16, 16, 8, 12, 7, 5, 6, 3, 9, 11, 13, 4, 32, 32, 64 };
            for (int l = 0; l < kNumLanes; ++l)
                if (dice.chance (0.65f))
                    set (laneLength (static_cast<Lane> (l)), kLengths[dice.below (15)]);
        }

        void follow()
        {
            flipWith (param::followOn, 0.5f);
            move (param::followAmount, 1.0f);
            move (param::followAttack, 1.0f);
            move (param::followRelease, 1.0f);
        }

        void fine()
        {
            flipWith (param::fineOn, 0.6f);
            move (param::fineOffset, 1.0f);
            // Snaps to halves: 3.3 doubles to 6.6, rounds to 7 and lands on 3.5.
            target[param::fineOffset] = std::round (target[param::fineOffset] * 2.0f) / 2.0f;
            set (param::fineMode, dice.below (3));
            move (param::fineLag, 1.0f);
            move (param::fineSpread, 1.0f);
        }

        void voice()
        {
            set (param::voiceKind, dice.below (4));
            move (param::voiceSize, 0.6f);
            move (param::voiceThroat, 1.0f);
        }

        void pedal()
        {
            flipWith (param::pedalOn, 0.5f);
            move (param::chance, 1.0f);
            move (param::jitter, 1.0f);
            // The limits come after both moves, so a low chance is raised to 0.45 and a high
            // jitter lowered to 0.8 whatever was drawn.
            target[param::chance] = std::max (target[param::chance], 0.45f);
            target[param::jitter] = std::min (target[param::jitter], 0.8f);
            if (dice.draw() >= 0.5f)
                set (param::shift, dice.below (64));
            if (dice.chance (0.72f))
                set (param::restart, dice.below (5));
        }

        void sparks()
        {
            flipWith (param::sparksOn, 0.5f);
            move (param::spin, 1.0f);
            move (param::sparks, 1.0f);
            move (param::crush, 1.0f);
            target[param::crush] = std::min (target[param::crush], 0.8f);
        }

        void strike()
        {
            flipWith (param::strikeOn, 0.5f);
            move (param::pulseDepth, 1.0f);
            move (param::pulseLength, 1.0f);
            move (param::kick, 1.0f);
            if (dice.chance (0.72f))
                set (param::strikeShape, dice.below (3));
        }

        // Depends on the order of the parameter enum: any row placed between coarse and width is
        // rolled too.
        void mixer()
        {
            // MIX, DRY, MATCH and OUT are the user's levels: never rolled.
            for (int i = param::coarse; i <= param::width; ++i)
                move (i, 0.7f);
            target[param::coarse] = std::max (target[param::coarse], 0.5f);
            target[param::highCut] = std::max (target[param::highCut], 3000.0f);
        }

        void lfos()
        {
            // Targets from KEEP on act on the output stage: never chosen.
            const int keep = getLfoTargetNames().indexOf ("KEEP");

            for (int k = 0; k < kNumLfos; ++k)
            {
                // Each LFO owns five consecutive rows from its base; the first is an on/off value,
                // and the offsets below must match that layout.
                const int base = param::lfoBase (k);
                flipWith (base, 0.55f);
                set (base + 1, dice.below (7));
                {
                    const bool slow = dice.draw() < 0.3f;
                    set (base + 2, slow ? 5 + dice.below (5) : dice.below (12));
                }
                // The draw ends at keep - 1, the last target before KEEP, so new targets that may
                // be rolled have to be listed ahead of that name.
                if (dice.chance (0.9f))
                    set (base + 3, dice.below (keep));
                move (base + 4, 1.0f);
                target[(size_t) base + 4] = juce::jlimit (-1.0f, 1.0f, target[(size_t) base + 4]);
            }
        }

    private:
        static size_t lane (Lane l, int step) noexcept { return (size_t) laneStep (l, step); }

        void set (int index, int value) { target[(size_t) index] = (float) value; }

        // Starts from the value now in target, so a second move of the same row would build on the
        // first. The generator handed over is the one dice uses.
        void move (int index, float amount)
        {
            target[(size_t) index] = nudge (target[(size_t) index], index, amount, random);
        }

        // Toggles the current state with probability p instead of setting a state; the draw is
        // made either way.
        void flipWith (int index, float p)
        {
            if (dice.chance (p))
                target[(size_t) index] = flip (target[(size_t) index]);
        }

        float rollBite()
        {
            if (dice.draw() < 0.5f)
                return 1.0f;
            // Gives 0.3 up to 1: a draw of 0.5 makes 0.65. This path takes a second draw.
            return 0.3f + 0.7f * dice.draw();
        }

        int rollStrikes()
        {
            if (dice.draw() < 0.7f)
                return 1;
            // The remaining 30% is shared evenly by 2, 3 and 4, a tenth each.
            return 2 + dice.below (3);
        }

        ValueArray& target;
        juce::Random& random;
        Dice dice;
    };

    /** Where a rolled value lands at amount a: whole-number kinds switch at
        their own threshold, real ones travel through the row's skewed space. */
    float moveToward (int index, float origin, float target, float threshold, float a) noexcept
    {
        // Unmoved rows return here bit for bit, so rounding in the power functions below cannot
        // pass for a change.
        if (origin == target)
            return origin;

        const auto& info = getParamSpec (index);
        // The switch is all or nothing: with a threshold of 0.3 the row keeps its origin at amount
        // 0.2 and takes the target at 0.5.
        if (info.isDiscrete())
            return threshold < a ? target : origin;
        if (a <= 0.0f)
            return origin;
        // Both ends skip the conversion, so a full roll lands exactly on the target.
        if (a >= 1.0f)
            return target;

        const double min = info.min;
        const double span = (double) info.max - min;
        const double power = getSkew (info);
        const double xo = juce::jlimit (0.0, 1.0, ((double) origin - min) / span);
        const double xt = juce::jlimit (0.0, 1.0, ((double) target - min) / span);
        const double po = std::pow (xo, power);
        const double pt = std::pow (xt, power);
        // The mix happens between the skewed positions. For a range of 0 to 100 and power 0.5,
        // going from 0 to 100 at amount 0.5 gives p = 0.5, x = 0.5 squared = 0.25 and a result of
        // 25.
        const double p = juce::jlimit (0.0, 1.0, po + (pt - po) * (double) a);
        const double x = p > 0.0 ? std::pow (p, 1.0 / power) : 0.0;
        return static_cast<float> (min + span * x);
    }

    // Each limit belongs to the word above it: 0.5 is already BOLD and 0.8 is WILD.
    juce::String amountWord (float amount)
    {
        if (amount < 0.25f)
            return "SUBTLE";
        if (amount < 0.5f)
            return "MILD";
        if (amount < 0.8f)
            return "BOLD";
        return "WILD";
    }
} // namespace

// Works the whole result out in arrays first, and opens an undo step and informs the host after it
// is known that something changes.
void ZelvoMordavelProcessor::roll (const juce::StringArray& groups, float amount)
{
    const juce::ScopedLock lock (stateLock);
    // Infinity becomes 0 as well, not full strength. This comes before amount is used for the
    // tide's odds, the label and the clamp.
    if (! std::isfinite (amount))
        amount = 0.0f;

    // A roll made while ORIGINAL shows the values from before starts a new series.
    if (! beforeRollValues.has_value() || showingOriginal)
    {
        // Kept through later rolls in a row, so ORIGINAL leads back to the values before the first
        // of them.
        beforeRollValues = currentValues();
        beforeRollNames = heldNames;
    }

    const auto current = currentValues();
    ValueArray origin = current;
    ValueArray target = current;
    ValueArray thresholds {};

    Roller roller (target, random);
    // The groups run in this order whatever the order of the names passed in, which keeps the
    // draws the same for the same set.
    if (groups.contains ("WHEEL"))  roller.wheel();
    if (groups.contains ("STEPS"))  roller.steps();
    if (groups.contains ("FOLLOW")) roller.follow();
    if (groups.contains ("FINE"))   roller.fine();
    if (groups.contains ("VOICE"))  roller.voice();
    if (groups.contains ("PEDAL"))  roller.pedal();
    if (groups.contains ("SPARKS")) roller.sparks();
    if (groups.contains ("STRIKE")) roller.strike();
    if (groups.contains ("MIXER"))  roller.mixer();
    if (groups.contains ("LFO"))    roller.lfos();

    // Drawn for every row, rolled or not, and kept within 0.02 to 0.98, so amount 0 switches no
    // whole-number row and amount 1 switches each one that differs.
    for (auto& t : thresholds)
        t = 0.02f + 0.96f * random.nextFloat();

    const bool vaiven = groups.contains ("VAIVEN");
    if (vaiven)
    {
        // Set in origin and target alike, so they apply in full at any amount.
        const auto both = [&origin, &target] (int index, float value)
        {
            origin[(size_t) index] = target[(size_t) index] = value;
        };

        both (param::vaivenOn, 1.0f);
        both (param::vaivenPos, 0.0f);
        both (param::vaivenRoute, (float) random.nextInt (3));
        // Larger amounts make a tide likelier: amount 0.5 gives 0.3 + 0.3 = 60%. The rate and
        // shape are drawn when it is on.
        const bool tide = random.nextFloat() < 0.3f + 0.6f * amount;
        both (param::vaivenTide, tide ? 1.0f : 0.0f);
        if (tide)
        {
            both (param::vaivenTideRate, (float) (2 + random.nextInt (6)));
            both (param::vaivenTideShape, (float) random.nextInt (4));
        }
    }

    // The order is origin, target, current and thresholds; the third entry is replaced at the end
    // with the values the roll landed on.
    dockSnapshots = std::array<ValueArray, 4> { origin, target, current, thresholds };

    const auto label = "RANDOM  " + groups.joinIntoString (" ") + "  (" + amountWord (amount) + ")";

    Shores slots;
    if (vaiven)
    {
        const auto& presets = getFactoryPresets();
        // Route 1 fills slots 1 and 2. Slot 0 stays empty, and since each slot has its own draw,
        // two may hold the same preset.
        const int route = wholeValue (target, param::vaivenRoute);
        for (int s = 1; s <= route + 1; ++s)
        {
            // Never INIT, the first preset.
            const auto& preset = presets[(size_t) (1 + random.nextInt ((int) presets.size() - 1))];
            slots[(size_t) s] = Shore { preset.name, preset.values };
        }
    }

    const float a = juce::jlimit (0.0f, 1.0f, amount);
    ValueArray out {};
    // A VAIVEN roll counts as a change even if no row moves, because it replaces the shores.
    bool changes = vaiven;
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto idx = (size_t) i;
        out[idx] = moveToward (i, origin[idx], target[idx], thresholds[idx], a);
        changes = changes || std::abs (out[idx] - current[idx]) > 1.0e-6f;
    }

    // A roll that changes nothing leaves no step behind, not even a pending name.
    if (changes)
    {
        // Flushed before the new transaction opens, so edits still waiting stay out of this step;
        // the flush after the loop brings the roll's own changes into it.
        flushParametersToTree();
        undoManager.beginNewTransaction (HistoryNames::name (label));

        if (vaiven)
            changeShores (slots, {});

        for (int i = 0; i < kNumParams; ++i)
        {
            const auto idx = (size_t) i;
            // Written as a negated comparison so that a difference that is not a number skips the
            // row too.
            if (! (std::abs (out[idx] - current[idx]) > 1.0e-6f))
                continue;

            auto* p = params[idx];
            // The gesture frames the change for the host, and each begin needs its matching end.
            p->beginChangeGesture();
            p->setValueNotifyingHost (p->convertTo0to1 (out[idx]));
            p->endChangeGesture();
        }

        flushParametersToTree();
    }

    (*dockSnapshots)[2] = currentValues();
    // Read back from the parameters instead of taken from out, so it holds what they really
    // accepted.
    afterRollValues = currentValues();
    afterRollNames = heldNames;
    showingOriginal = false;
}

// Returns false until a first roll has stored something to go back to.
bool ZelvoMordavelProcessor::toggleOriginal()
{
    const juce::ScopedLock lock (stateLock);
    if (! beforeRollValues.has_value())
        return false;

    dockSnapshots.reset();
    const Held before = heldNames;

    if (! showingOriginal)
    {
        // Captured at the moment of switching, so knob changes made since the roll return with
        // BACK TO RANDOM. The names must be copied before they are overwritten below.
        afterRollValues = currentValues();
        afterRollNames = heldNames;
        setValues (*beforeRollValues, HistoryNames::name ("ORIGINAL"));
        heldNames = beforeRollNames.value_or (heldNames);
    }
    else
    {
        setValues (afterRollValues, HistoryNames::name ("BACK TO RANDOM"));
        heldNames = afterRollNames;
    }

    // Runs after heldNames has its new content and receives the earlier names, so both sides of
    // the change are known.
    addHeldStep (before);
    showingOriginal = ! showingOriginal;
    return true;
}
