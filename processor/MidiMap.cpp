/*
 * Links MIDI controllers to parameters and actions, through a table with one slot per channel and
 * controller. A slot holds 0 for no link, or the target plus 1; targets are parameter indexes, or
 * action numbers counted from kMidiActionBase. handleBlock filters a block's events and passes
 * controller moves to controllerMoved, which either finishes a waiting learn or drives the linked
 * target. The newest learned slot, action and program wait in atomics until the take methods empty
 * them, so each is handed out once. toTree and fromTree turn the table into a tree for the XML
 * file and back.
 */
#include "MidiMap.h"

#include "Capitals.h"
#include "Parameters.h"
#include "XmlFile.h"

#include <climits>
#include <cmath>

namespace zelvo
{
namespace
{
    const juce::Identifier kMapType ("MIDI_MAP");
    const juce::Identifier kLinkType ("LINK");
    const juce::Identifier kChannel ("channel");
    const juce::Identifier kCc ("cc");
    const juce::Identifier kParam ("param");
    const juce::Identifier kAction ("action");

    /** A tree property as a whole number within lo..hi; false when it is not
        a finite number in range (checked before any conversion to int). */
    bool readWhole (const juce::var& value, int lo, int hi, int& out)
    {
        const auto d = static_cast<double> (value);
        // The upper bound is hi + 1 because the conversion cuts the fraction: with hi 127, 127.9
        // becomes 127 and 128 is refused.
        if (! std::isfinite (d) || d < static_cast<double> (lo) || d >= static_cast<double> (hi) + 1.0)
            return false;
        out = static_cast<int> (d);
        return true;
    }

    /** Complete channel messages and system messages; nothing without a status byte. */
    bool isComplete (const juce::uint8* data, int numBytes) noexcept
    {
        if (numBytes < 1 || data[0] < 0x80)
            return false;
        // Length is checked for channel messages only: 0xB0 needs 3 bytes and 0xC0 needs 2, so
        // handleBlock can read their data bytes without leaving the event.
        return data[0] >= 0xF0 || numBytes >= juce::MidiMessage::getMessageLengthFromFirstByte (data[0]);
    }

    bool passesFilter (const juce::uint8* data, int numBytes, int channel, bool programChanges) noexcept
    {
        if (! isComplete (data, numBytes))
            return false;
        const int status = data[0];
        if (status >= 0xF0)
            return true;
        // Channel 0 stands for all. The low four bits count from 0, so 0xB2 is channel 3.
        if (channel != 0 && (status & 0x0F) + 1 != channel)
            return false;
        return programChanges || (status & 0xF0) != 0xC0;
    }

    // Four bytes of time and two of size stand before an event's bytes, so a 3-byte controller
    // message takes 9 in the buffer.
    constexpr int kEventHeaderBytes = static_cast<int> (sizeof (juce::int32) + sizeof (juce::uint16));

    /** Appends an event after every event of dest. The buffer's own record
        (time, size, bytes) is copied whole when it is laid out as expected,
        which spares addEvent's search from the start on every event. */
    void appendEvent (juce::MidiBuffer& dest, const juce::MidiMessageMetadata& meta) noexcept
    {
        // meta must come from iterating a MidiBuffer, where the header lies just before the
        // event's bytes. The two reads compare that header with meta before anything is copied.
        const auto* record = meta.data - kEventHeaderBytes;
        if (juce::readUnaligned<juce::int32> (record) == meta.samplePosition
            && juce::readUnaligned<juce::uint16> (record + sizeof (juce::int32)) == meta.numBytes)
            dest.data.addArray (record, meta.numBytes + kEventHeaderBytes);
        else
            dest.addEvent (meta.data, meta.numBytes, meta.samplePosition);
    }
} // namespace

MidiMap::MidiMap (std::vector<juce::RangedAudioParameter*> parameters, juce::String folder)
    : params (std::move (parameters)), productFolder (std::move (folder))
{
    for (auto& slot : links)
        slot.store (0);

    // A map read from outside may hold many links: look ids up, never scan.
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i] != nullptr)
            targetOfId.emplace (params[i]->paramID, static_cast<int> (i));
}

//==============================================================================
juce::File MidiMap::defaultFile() const
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("Halvenor")
        .getChildFile (productFolder)
        .getChildFile ("MIDI Map.xml");
}

bool MidiMap::saveDefault() const
{
    const auto xml = toTree().createXml();
    // The check comes before the write, and its findings are kept even when the save fails:
    // runMidi words its report from keptCopy and fileLeftAlone.
    const auto check = checkBeforeReplacing (defaultFile());
    keptCopy = check.keptCopy;
    fileLeftAlone = ! check.mayReplace;
    return xml != nullptr && check.mayReplace && writeXmlFile (*xml, defaultFile());
}

void MidiMap::addKnownElements (KnownElements& known)
{
    known[kMapType.toString()] = { {}, { kLinkType.toString() } };
    known[kLinkType.toString()] = { { kChannel, kCc, kParam, kAction }, {} };
}

bool MidiMap::loadDefault()
{
    static const KnownElements known = [] {
        KnownElements k;
        addKnownElements (k);
        return k;
    }();

    // Both early returns leave the present links as they were.
    const auto xml = readXmlFile (defaultFile());
    if (xml == nullptr)
        return false;

    const auto tree = readKnownTree (*xml, known);
    if (! tree.hasType (kMapType))
        return false;



    fromTree (tree, false);
    return true;
}

juce::ValueTree MidiMap::toTree() const
{
    juce::ValueTree tree (kMapType);

    for (const auto& link : getLinks())
    {
        juce::ValueTree child (kLinkType);
        child.setProperty (kChannel, link.channel, nullptr);
        child.setProperty (kCc, link.cc, nullptr);

        // Actions are stored as numbers but parameters by ID, so a saved link still finds its
        // parameter when the indexes shift. A target that is neither leaves a child with only
        // channel and cc, which fromTree skips.
        if (link.target >= kMidiActionBase)
            child.setProperty (kAction, link.target - kMidiActionBase, nullptr);
        else if (link.target >= 0 && link.target < static_cast<int> (params.size())
                 && params[static_cast<size_t> (link.target)] != nullptr)
            child.setProperty (kParam, params[static_cast<size_t> (link.target)]->paramID, nullptr);

        tree.appendChild (child, nullptr);
    }

    return tree;
}

void MidiMap::fromTree (const juce::ValueTree& tree, bool save)
{
    if (! tree.isValid() || ! tree.hasType (kMapType))
        return;

    // The old links go only after the type check, so a wrong tree changes nothing, while a valid
    // empty one clears the map.
    for (auto& slot : links)
        slot.exchange (0);

    for (const auto& child : tree)
    {
        int channel = 1, cc = 0;
        // A missing channel or cc falls back to 1 or 0, but one that is present and out of range
        // drops the whole link.
        if (child.hasProperty (kChannel) && ! readWhole (child[kChannel], 1, kNumChannels, channel))
            continue;
        if (child.hasProperty (kCc) && ! readWhole (child[kCc], 0, kNumControllers - 1, cc))
            continue;

        int target = -1;
        if (child.hasProperty (kAction))
        {
            int action = 0;
            if (! readWhole (child[kAction], 0, kNumMidiActions - 1, action))
                continue;
            target = kMidiActionBase + action;
        }
        else if (child.hasProperty (kParam))
        {
            const auto found = targetOfId.find (child[kParam].toString());
            if (found != targetOfId.end())
                target = found->second;
        }

        // When two children name the same slot, the later one wins.
        if (target >= 0)
            links[static_cast<size_t> (slotOf (channel, cc))].exchange (target + 1);
    }

    if (save)
        saveDefault();
}

std::vector<MidiMap::Link> MidiMap::getLinks() const
{
    std::vector<Link> result;
    // Walking the slots in order lists the links by channel, then controller. Each slot is read on
    // its own, so a list made during a change can mix old and new links.
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        const int link = links[static_cast<size_t> (slot)].load();
        if (link > 0)
            result.push_back ({ channelOf (slot), ccOf (slot), link - 1 });
    }
    return result;
}

//==============================================================================
void MidiMap::startLearn (int target) noexcept
{
    learnTarget.exchange (target >= 0 ? target : -1);
}

void MidiMap::cancelLearn() noexcept
{
    learnTarget.exchange (-1);
}

bool MidiMap::isLearning() const noexcept
{
    return learnTarget.load() >= 0;
}

int MidiMap::findSlot (int target) const noexcept
{
    // INT_MAX is refused because target + 1 would overflow, and -1 would match the empty slots,
    // which hold 0.
    if (target < 0 || target == INT_MAX)
        return -1;
    for (int slot = 0; slot < kNumSlots; ++slot)
        if (links[static_cast<size_t> (slot)].load() == target + 1)
            return slot;
    return -1;
}

bool MidiMap::forgetTarget (int target)
{
    if (target >= 0 && target < INT_MAX)
    {
        for (auto& slot : links)
        {
            // Only this target's link goes; a slot re-learned meanwhile stays.
            int expected = target + 1;
            slot.compare_exchange_strong (expected, 0);
        }
    }
    return saveDefault();
}

bool MidiMap::forgetAll()
{
    for (auto& slot : links)
    {
        int seen = slot.load();
        // Clears only the link just read, so one learned between the two steps survives.
        if (seen != 0)
            slot.compare_exchange_strong (seen, 0);
    }
    return saveDefault();
}

//==============================================================================
int MidiMap::takeLearnedSlot() noexcept
{
    // The slot is stored plus 1, so 0 can mean that nothing was learned since the last call.
    const int learned = lastLearned.exchange (0);
    return learned >= 1 && learned <= kNumSlots ? learned - 1 : -1;
}

int MidiMap::takeAction() noexcept
{
    // Only the latest action is held, so two between calls come out as one.
    return pendingAction.exchange (-1);
}

int MidiMap::takeProgram() noexcept
{
    return pendingProgram.exchange (-1);
}

juce::String MidiMap::learnedReport (int slot) const
{
    if (slot < 0 || slot >= kNumSlots)
        return {};
    // Reads the table as it is now: if the link has gone meanwhile, target is -1 and its
    // description is empty.
    const int target = links[static_cast<size_t> (slot)].load() - 1;
    return "MIDI  |  " + describeMidiTarget (target) + "  <  CC " + juce::String (ccOf (slot))
           + ", CHANNEL " + juce::String (channelOf (slot));
}

//==============================================================================
void MidiMap::prepareScratch (juce::MidiBuffer& scratch)
{
    scratch.ensureSize (static_cast<size_t> (kScratchBytes));
}

void MidiMap::handleBlock (juce::MidiBuffer& midi, juce::MidiBuffer& scratch,
                           int channelFilter, bool programChanges) noexcept
{
    if (midi.isEmpty())
        return;

    const int channel = channelFilter >= 1 && channelFilter <= kNumChannels ? channelFilter : 0;

    // With all channels and program changes let through, the host's buffer stays as it is, and the
    // loop at the end skips incomplete events itself.
    if (channel != 0 || ! programChanges)
    {
        // Copy what passes into scratch, then back into the host's buffer. The
        // result is never larger than what the host's buffer held, so neither
        // buffer grows, and each keeps its own memory.
        scratch.clear();
        int used = 0;
        bool fits = true;

        for (const auto meta : midi)
        {
            if (! passesFilter (meta.data, meta.numBytes, channel, programChanges))
                continue;
            used += meta.numBytes + kEventHeaderBytes;
            if (used > kScratchBytes)
            {
                fits = false; // the read below still applies the filter
                break;
            }
            appendEvent (scratch, meta);
        }

        if (fits)
        {
            midi.clear();
            midi.data.addArray (scratch.data.begin(), scratch.data.size());
        }
        scratch.clear();
    }

    for (const auto meta : midi)
    {
        // This second check matters when the copy above was skipped or did not fit.
        if (! passesFilter (meta.data, meta.numBytes, channel, programChanges))
            continue;

        const int status = meta.data[0];
        switch (status & 0xF0)
        {
            case 0xB0:
                controllerMoved ((status & 0x0F) * kNumControllers + (meta.data[1] & 0x7F), meta.data[2] & 0x7F);
                break;
            case 0xC0:
                pendingProgram.exchange (meta.data[1] & 0x7F);
                break;
            default:
                break;
        }
    }
}

void MidiMap::controllerMoved (int slot, int value) noexcept
{
    // The last value is updated before any return, so the move that teaches a link also sets the
    // starting point for the next rising edge.
    auto& last = lastCcValues[static_cast<size_t> (slot)];
    const int previous = last;
    last = static_cast<std::uint8_t> (value);

    // Take the waiting target only if it is still the one read: a target the
    // editor stores meanwhile is taken instead, never dropped.
    int target = learnTarget.load();
    while (target >= 0 && ! learnTarget.compare_exchange_weak (target, -1))
    {
    }

    if (target >= 0)
    {
        learn (slot, target);
        return;
    }

    const int link = links[static_cast<size_t> (slot)].load();
    if (link <= 0)
        return;

    // Only a crossing from below 64 counts: after a 0, the values 127, 127, 0 fire once, on the
    // first 127.
    const bool rising = value >= 64 && previous < 64;

    if (link > kMidiActionBase)
    {
        // Takes off both offsets: a link of kMidiActionBase + 3 is action 2.
        const int action = link - kMidiActionBase - 1;
        if (rising && action < kNumMidiActions)
            pendingAction.exchange (action);
        return;
    }

    const int index = link - 1;
    if (index >= static_cast<int> (params.size()))
        return;

    auto* param = params[static_cast<size_t> (index)];
    if (param == nullptr)
        return;

    // A two-step parameter acts as a switch: a button press flips it and the release does nothing.
    // Others follow the controller, with 0 giving 0, 64 about 0.504 and 127 giving 1.
    if (param->isBoolean() || param->getNumSteps() == 2)
    {
        if (rising)
            param->setValueNotifyingHost (param->getValue() >= 0.5f ? 0.0f : 1.0f);
    }
    else
    {
        param->setValueNotifyingHost (static_cast<float> (value) / 127.0f);
    }
}

void MidiMap::learn (int slot, int target) noexcept
{
    const bool isParam = target < static_cast<int> (params.size());
    const bool isAction = target >= kMidiActionBase && target < kMidiActionBase + kNumMidiActions;
    if (! isParam && ! isAction)
        return; // nothing to link; the request is used up

    const int code = target + 1;
    // A target learned here keeps one controller, so its link in any other slot is cleared first.
    for (int other = 0; other < kNumSlots; ++other)
    {
        if (other == slot)
            continue;
        int expected = code;
        links[static_cast<size_t> (other)].compare_exchange_strong (expected, 0);
    }

    links[static_cast<size_t> (slot)].exchange (code);
    // Set after the link is stored, so whoever takes the slot finds the link already there.
    lastLearned.exchange (slot + 1);
}

//==============================================================================
const char* MidiMap::getMidiActionName (int action) noexcept
{
    // The position in this list is the action number that toTree saves, so reordering the names
    // would mislabel saved links.
    static const char* const names[kNumMidiActions] { "RANDOM", "NEXT PRESET", "PREVIOUS PRESET", "FRENO", "TIDE" };
    return action >= 0 && action < kNumMidiActions ? names[action] : "";
}

juce::String MidiMap::describeMidiTarget (int target)
{
    if (target >= kMidiActionBase)
        return getMidiActionName (target - kMidiActionBase);
    if (target >= kFirstPadTarget && target < kFirstPadTarget + 4)
    {
        static const char* const letters[4] { "X", "Y", "Z", "W" };
        return juce::String ("WXYZ ") + letters[target - kFirstPadTarget];
    }
    if (target >= 0 && target < mordavel::kNumParams)
        return capitals::upper (mordavel::getParamSpec (target).name);
    return {};
}

} // namespace zelvo
