#pragma once

#include "HistoryNames.h"
#include "MidiLearnMenu.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ZelvoMordavelProcessor;

namespace zelvo::mordavel::ui
{

/** The HISTORY overlay: the undo steps, redo steps above the NOW row, undo
    steps below it, the opened state at the bottom. A click on a row undoes
    or redoes as many steps as it takes to get there.

    Step names come from HistoryNames (so HistoryPanel::name and labelOf are
    those): a label, the separator and a time stamp, shown as the label and
    the time of day.

    Message thread only. Reads the undo manager's descriptions every 200 ms
    and drives its undo and redo, each under the given lock (the processor's
    stateLock), so it follows steps made anywhere else. */
class HistoryPanel : public juce::Component,
                     public juce::ListBoxModel,
                     public juce::Timer,
                     public HistoryNames
{
public:
    /** The processor's undo manager, under its stateLock. */
    explicit HistoryPanel (ZelvoMordavelProcessor& proc);
    /** Any undo manager, with the lock its owner takes around it. */
    HistoryPanel (juce::UndoManager& undoManagerToUse, const juce::CriticalSection& lockToUse);
    ~HistoryPanel() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void timerCallback() override;

    /** Reads the step names again; refreshes the list when they changed. */
    void reload();

    /** Undoes or redoes to a row; returns the status message ("" for the NOW row). */
    juce::String goTo (int row);

    /** What a row shows. */
    struct Row
    {
        juce::String label; // capitals, without the NOW prefix
        juce::String time;  // "%H:%M:%S", empty without a stamp
        bool now = false;
        bool redo = false;
    };
    Row rowAt (int row) const;

    /** The time of day of a step name's stamp; empty without one. */
    static juce::String timeOf (const juce::String& stepName);

    static constexpr int kRowHeight = 24;
    static constexpr int kPeriodMs = 200;

    //==============================================================================
    std::function<void()> onClose;
    StatusSink say;
    juce::UndoManager& undoManager;
    juce::ListBox list;
    juce::TextButton closeButton;
    juce::StringArray past;   // undoable, newest first
    juce::StringArray future; // redoable, nearest first

private:
    const juce::CriticalSection& lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryPanel)
};

} // namespace zelvo::mordavel::ui
