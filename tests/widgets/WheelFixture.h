#pragma once

#include "WheelView.h"

#include "JuceEnvironment.h"
#include "MouseSupport.h"
#include "ZelvoMordavelProcessor.h"

#include <gtest/gtest.h>

#include <map>

namespace wheeltest
{
using namespace zelvo::mordavel;
using zelvo::mordavel::ui::HistoryNames;
using zelvo::mordavel::ui::WheelView;

/** Counts the change gestures the host sees, per table row. */
struct GestureCount : juce::AudioProcessorListener
{
    std::map<int, int> begins, ends;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }
};

/** A processor and its step lanes at their design size (576 x 262), with a
    clock and a menu that tests drive by hand. No window, no screen. */
class WheelTest : public testing::Test
{
protected:
    WheelTest()
    {
        wheel.setSize (576, 262);
        wheel.millis = [this] { return ms; };
        wheel.anima.nowMs = [this] { return static_cast<double> (ms); };
        wheel.anima.showing = [] { return true; };
        wheel.anima.scene.chance = [] { return 0.999f; }; // no random flashes or bursts
        wheel.presentMenu = [this] (juce::PopupMenu menu, std::function<void (int)> done)
        {
            shownMenu = std::move (menu);
            menuDone = std::move (done);
            ++menusShown;
        };
        proc.flushParametersToTree();
        proc.undoManager.clearUndoHistory();
        proc.addListener (&gestures);
    }

    ~WheelTest() override { proc.removeListener (&gestures); }

    void setPlain (int index, float v)
    {
        auto* p = proc.params[(size_t) index];
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    /** Values set before a test's gesture, filed and forgotten by the history. */
    void settle()
    {
        proc.flushParametersToTree();
        proc.undoManager.clearUndoHistory();
        gestures.begins.clear();
        gestures.ends.clear();
    }

    float raw (int index) const { return proc.rawValues[(size_t) index]->load(); }

    juce::StringArray steps() const { return proc.undoManager.getUndoDescriptions(); }

    /** The labels of the undo steps, newest first. */
    juce::StringArray labels() const
    {
        juce::StringArray out;
        for (const auto& s : steps())
            out.add (HistoryNames::labelOf (s));
        return out;
    }

    /** One editor tick with a display block. */
    void tick (const EngineView& v, juce::uint32 stepMs = 33)
    {
        ms += stepMs;
        wheel.advance (v);
        wheel.anima.advance (v);
    }

    WheelView::Geometry geo() const { return wheel.geometry(); }

    /** The centre of column c at height y. */
    juce::Point<float> at (int c, float y) const { return { geo().columnX (c) + geo().D / 2.0f, y }; }

    /** A height in the cut lane for value v (0..1). */
    float cutY (float v) const { return geo().L + geo().C * (1.0f - v); }

    ZelvoMordavelProcessor proc;
    WheelView wheel { proc };
    juce::uint32 ms = 100000; // far past the last audio block (0): heard values are the raw ones
    GestureCount gestures;
    juce::PopupMenu shownMenu;
    std::function<void (int)> menuDone;
    int menusShown = 0;
};

inline juce::ModifierKeys mods (int flags)
{
    return juce::ModifierKeys (flags);
}

constexpr int kLeft = juce::ModifierKeys::leftButtonModifier;
constexpr int kRight = juce::ModifierKeys::rightButtonModifier;
constexpr int kAlt = juce::ModifierKeys::altModifier;
constexpr int kShift = juce::ModifierKeys::shiftModifier;
constexpr int kCtrl = juce::ModifierKeys::ctrlModifier;

} // namespace wheeltest
