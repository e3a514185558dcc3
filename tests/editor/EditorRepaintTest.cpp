// What one tick of the idle window repaints: nothing that did not change.

#include "EditorFixture.h"

#include <vector>

using namespace zelvo::mordavel;

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    /** Put on the editor, it hears every repaint inside it, in the editor's
        coordinates (no window needed). */
    struct RepaintSpy : juce::CachedComponentImage
    {
        explicit RepaintSpy (juce::Component& c) : owner (c) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            areas.push_back (owner.getLocalBounds());
            return true;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            areas.push_back (area);
            return true;
        }
        void releaseResources() override {}

        juce::Component& owner;
        std::vector<juce::Rectangle<int>> areas;
    };

    std::string describe (const std::vector<juce::Rectangle<int>>& areas)
    {
        juce::String s;
        for (const auto& a : areas)
            s << "(" << a.toString() << ") ";
        return s.toStdString();
    }

    class RepaintFixture : public EditorFixture
    {
    protected:
        void SetUp() override
        {
            EditorFixture::SetUp();
            editor->setVisible (true);
            auto& anima = editor->wheel.anima;
            anima.showing = [] { return true; };
            anima.nowMs = [this] { return nowMs; };
            editor->wheel.millis = [this] { return (juce::uint32) nowMs; };
            spy = new RepaintSpy (*editor);
            editor->setCachedComponentImage (spy); // the editor owns it
        }

        /** One editor tick, 33 ms after the last; returns what it repainted. */
        std::vector<juce::Rectangle<int>> tick()
        {
            nowMs += 33.0;
            spy->areas.clear();
            editor->timerCallback();
            return spy->areas;
        }

        /** Ends the title's deciphering at the opening and lets the one-off
            repaints pass (its last frame, the strip, the lanes while the
            opening's step flash fades). */
        void settle()
        {
            editor->productTitle.cells.clear();
            editor->productTitle.endMs = 0.0;
            editor->statusText.clear();
            for (int i = 0; i < 10; ++i)
                tick();
        }

        /** Where a child of the content lies in the editor (scale 1). */
        juce::Rectangle<int> inEditor (const juce::Component& c) const
        {
            return editor->getLocalArea (&c, c.getLocalBounds());
        }

        juce::Rectangle<int> sceneRows() const
        {
            const auto wheel = inEditor (editor->wheel);
            return wheel.withHeight (juce::roundToInt (0.56f * (float) wheel.getHeight()));
        }

        double nowMs = 1000.0;
        RepaintSpy* spy = nullptr;
    };

    void set (ZelvoMordavelProcessor& p, int index, float value)
    {
        p.params[(size_t) index]->setValueNotifyingHost (p.params[(size_t) index]->convertTo0to1 (value));
    }
} // namespace

TEST_F (RepaintFixture, AnIdleTickRepaintsTheScenesRowsAtMostAndOnlyOnFramesItPaints)
{
    ASSERT_EQ (editor->getWidth(), ZelvoMordavelEditor::designWidth);
    const auto scene = sceneRows();
    EXPECT_EQ (scene, juce::Rectangle<int> (36, 96, 576, 147));

    // Rate -> what ticks 1, 2, 3, 4 repaint: STILL nothing, 15 FPS the scene
    // on every second tick, 30 FPS the scene on every tick.
    const struct { int rate; std::vector<bool> frames; } cases[] {
        { 2, { false, false, false, false } },
        { 1, { false, true, false, true } },
        { 0, { true, true, true, true } },
    };
    for (const auto& c : cases)
    {
        editor->setAnimaRate (c.rate);
        settle();
        if (editor->wheel.anima.frameCount % 2u == 1u)
            tick(); // 15 FPS paints on the even ticks
        for (size_t k = 0; k < c.frames.size(); ++k)
        {
            const auto areas = tick();
            const std::vector<juce::Rectangle<int>> expected = c.frames[k] ? std::vector { scene } : std::vector<juce::Rectangle<int>> {};
            EXPECT_EQ (areas, expected) << "rate " << c.rate << ", tick " << k << ": " << describe (areas);
        }
    }
}

TEST_F (RepaintFixture, WhatMovesRepaintsItselfAndNothingElse)
{
    editor->setAnimaRate (2); // the scene stays out of it
    set (proc, param::vaivenOn, 1.0f);
    set (proc, param::lfoBase (1), 1.0f);
    settle();
    ASSERT_TRUE (tick().empty());

    using Areas = std::vector<juce::Rectangle<int>>;
    const auto strip = inEditor (editor->vaiven);
    const auto lanes = editor->wheel.lanesArea() + inEditor (editor->wheel).getPosition();
    const auto scene = sceneRows();
    const juce::Rectangle<int> warningLine (24, 64, 600, 30), statusLine (200, 48, 600, 15);

    const struct
    {
        const char* what;
        std::function<void()> change;
        Areas areas;
    } cases[] {
        { "the ferry", [this] { proc.ferry.posOut.store (0.7f); }, { strip } },
        { "a shore", [this] {
              auto shores = proc.getShores();
              shores[2] = ZelvoMordavelProcessor::Shore { "MINE", proc.currentValues() };
              proc.putShores (shores);
          }, { strip } },
        // Without audio a value's change makes a new display block: the cut
        // may move with it, so the scene repaints as well as the lanes.
        { "an EDGE step the scene does not sample", [this] { set (proc, kLaneBase[0] + 1, 0.9f); }, { scene, lanes } },
        { "a SHAPE step", [this] { set (proc, kLaneBase[2] + 5, 3.0f); }, { scene, lanes } },
        { "the status line", [this] { editor->say ("HELLO"); }, { statusLine } },
    };
    for (const auto& c : cases)
    {
        spy->areas.clear();
        c.change();
        nowMs += 33.0;
        editor->timerCallback();
        EXPECT_EQ (spy->areas, c.areas) << c.what << ": " << describe (spy->areas);
        EXPECT_TRUE (tick().empty()) << c.what << " repaints once";
    }

    // An LFO's trace repaints while it moves: a new output shifts in over 60
    // ticks, and then the flat trace stands.
    proc.lfoOutputs[1].store (0.5f);
    std::vector<int> repainted;
    for (int i = 0; i < 70; ++i)
        if (const auto areas = tick(); ! areas.empty())
        {
            EXPECT_EQ (areas, Areas { inEditor (*editor->lfoScopes[1]) }) << i;
            repainted.push_back (i);
        }
    ASSERT_EQ (repainted.size(), 60u);
    EXPECT_EQ (repainted.back(), 59);
}
