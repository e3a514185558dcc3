/*
 * Saves the processor's state as a JUCE binary XML blob, restores it from one, and loads user
 * files as presets, sounds or sequences. Saving builds on makeStateTree, to which
 * getStateInformation adds the MIDI map, the MIDI settings and the shores. Restoring runs the
 * other way: setStateInformation checks the blob, readStateTree keeps the known parts,
 * cleanStateTree fits the values, and then the live state is replaced under stateLock. Numbers
 * from outside pass through parseNumber, so blobs and files follow the same strict reading. User
 * files skip the blob format and become a full array of values through filePresetValues.
 */
#include "ZelvoMordavelProcessor.h"

#include "Capitals.h"
#include "XmlFile.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

using namespace zelvo::mordavel;

namespace
{
    // These names are the saved format itself: writing and reading share them, so changing the
    // text of one makes older saves lose that part.
    const juce::Identifier kPresetName ("presetName"), kFactory ("factory"), kVersion ("version"),
        kSoundName ("soundName"), kSequenceName ("sequenceName");
    const juce::Identifier kMidiSettings ("MIDI_SETTINGS"), kVaiven ("VAIVEN"), kShore ("SHORE"),
        kMidiMap ("MIDI_MAP"), kParam ("PARAM"), kPad ("PAD");
    constexpr const char* kStateVersion = "0.5.0";
    // copyXmlToBinary writes this at the front of the blob; setStateInformation reads the header
    // by hand and so needs the number here.
    constexpr juce::uint32 kMagic = 0x21324356; // "VC2!"

    /** A value read from outside, made fit for its row: finite (else the
        default), within range, whole for discrete kinds. */
    float fitToRow (double value, const ParamSpec& info) noexcept
    {
        // This must come before the limiting: NaN fails both comparisons in jlimit and would pass
        // through unchanged.
        if (! std::isfinite (value))
            return info.def;
        // Limited as a double and only then narrowed, because a value such as 1e300 does not fit a
        // float.
        auto v = static_cast<float> (juce::jlimit ((double) info.min, (double) info.max, value));
        return info.isDiscrete() ? std::round (v) : v;
    }

    /** A number read strictly: the whole text must be one finite decimal. */
    bool parseNumber (const juce::String& text, double& out)
    {
        // Trimming lets "0.5 " pass: a trailing space would otherwise stop the stream short of its
        // end and fail the check below.
        const auto t = text.trim();
        if (t.isEmpty())
            return false;
        std::istringstream in (t.toStdString());
        // The classic locale keeps the point as decimal sign, whatever global locale the host has
        // set.
        in.imbue (std::locale::classic());
        double v = 0.0;
        in >> v;
        // Reaching the end shows that nothing followed the number: "0.5x" stops at the x and is
        // refused. out is written only on success, so a caller's earlier value survives a failure.
        if (in.fail() || ! in.eof() || ! std::isfinite (v))
            return false;
        out = v;
        return true;
    }

    /** Six significant digits, as a stream prints a double by default. */
    juce::String shoreNumber (float value)
    {
        // Must stay readable by parseNumber, hence the same classic locale. Digits past the sixth
        // are lost: 0.1234567 is written as 0.123457.
        std::ostringstream out;
        out.imbue (std::locale::classic());
        out << static_cast<double> (value);
        return out.str();
    }

    bool inShoreText (int index) noexcept
    {
        // FRENO and the rows from vaivenOn to mixLock, both ends included, are left out of a
        // shore's text. They are the same rows that loadUserPreset keeps from the current values.
        return index != param::freno && (index < param::vaivenOn || index > param::mixLock);
    }

    int rowOfId (const juce::String& id)
    {
        // Built once, on the first call, and only read afterwards. An id with no row gives -1,
        // which callers must test before using it as an index.
        static const auto rows = [] {
            std::map<juce::String, int> m;
            for (int i = 0; i < kNumParams; ++i)
                m[getParamSpec (i).id] = i;
            return m;
        }();
        const auto it = rows.find (id);
        return it == rows.end() ? -1 : it->second;
    }

    /** Makes every PARAM value of a tree about to be restored finite and fit
        for its parameter, and the pad's numbers sane. */
    void cleanStateTree (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
    {
        // A ValueTree is a handle to shared data, so changing this copy changes the child inside
        // the tree.
        for (auto child : tree)
        {
            if (child.hasType (kParam))
            {
                auto* p = apvts.getParameter (child["id"].toString());
                if (p == nullptr)
                    continue;

                double v = 0.0;
                const auto& range = p->getNormalisableRange();
                // The default is stored normalised from 0 to 1, so it is converted back to the
                // parameter's own units before it can stand in for a missing or unreadable value.
                const float def = p->convertFrom0to1 (p->getDefaultValue());
                if (! child.hasProperty ("value") || ! parseNumber (child["value"].toString(), v))
                    v = def;
                float fitted = juce::jlimit (range.start, range.end, static_cast<float> (v));
                // The parameter's own range serves ids without a row. Where a row exists, its
                // limits and rounding decide instead, starting again from v: on a discrete row
                // from 0 to 5, "2.6" becomes 3.
                if (const int row = rowOfId (child["id"].toString()); row >= 0)
                    fitted = fitToRow (v, getParamSpec (row));
                child.setProperty ("value", fitted, nullptr);
            }
            else if (child.hasType (kPad))
            {
                double v = 0.0;
                // A missing size stays missing, an unreadable one becomes 0.7, and "3" is limited
                // to 1.0.
                if (child.hasProperty ("size"))
                    child.setProperty ("size", parseNumber (child["size"].toString(), v) ? juce::jlimit (0.1, 1.0, v) : 0.7, nullptr);
                // The cast cuts the fraction off rather than rounding: "4.9" gives 4, and "9" is
                // limited to 5.
                for (const char* key : { "rate", "shape" })
                    if (child.hasProperty (key))
                        child.setProperty (key, parseNumber (child[key].toString(), v) ? (int) juce::jlimit (0.0, 5.0, v) : 0, nullptr);
            }
        }
    }
} // namespace

//==============================================================================
juce::ValueTree ZelvoMordavelProcessor::readStateTree (const juce::XmlElement& xml) const
{
    static const zelvo::KnownElements known = [] {
        zelvo::KnownElements k {
            { kParam.toString(), { { "id", "value" }, {} } },
            { kPad.toString(), { { "on", "corners", "hold", "drive", "shape", "rate", "size", "template" }, {} } },
            { kMidiSettings.toString(), { { "channel", "programChange", "thru", "outChannel" }, {} } },
            { kVaiven.toString(), { {}, { kShore.toString() } } },
            { kShore.toString(), { { "index", "name", "values" }, {} } },
        };
        // Adds twelve numbered attributes, t0, c0, d0 up to t3, c3, d3. A new PAD attribute must
        // be added to this table as well, or it is dropped on restore.
        for (int slot = 0; slot < 4; ++slot)
            for (const char* letter : { "t", "c", "d" })
                k[kPad.toString()].attributes.emplace_back (juce::String (letter) + juce::String (slot));
        zelvo::MidiMap::addKnownElements (k);
        return k;
    }();

    const auto type = apvts.state.getType();
    // A foreign root gives an invalid tree, which setStateInformation recognises by its type and
    // turns away.
    if (! xml.hasTagName (type.toString()))
        return {};

    // The root's attributes are set again by every save, in their own order.
    juce::ValueTree tree (type);
    for (const auto& name : { kPresetName, kFactory, kVersion, kSoundName, kSequenceName })
        if (xml.hasAttribute (name.toString()))
            tree.setProperty (name, xml.getStringAttribute (name.toString()), nullptr);

    // One PARAM per host parameter and one of each other part; the first counts.
    std::set<juce::String> seen;
    for (const auto* child : xml.getChildIterator())
    {
        auto part = zelvo::readKnownTree (*child, known);
        if (! part.isValid())
            continue;

        // The key is the tag alone, or tag and id for a PARAM. A second PAD is therefore dropped,
        // while PARAMs with different ids all stay. Repeated SHOREs are not compared here, since
        // they sit inside VAIVEN.
        auto key = child->getTagName();
        if (part.hasType (kParam))
        {
            const auto id = part["id"].toString();
            if (apvts.getParameter (id) == nullptr)
                continue;
            key << " " << id;
        }

        if (seen.insert (key).second)
            tree.appendChild (part, nullptr);
    }
    return tree;
}

juce::ValueTree ZelvoMordavelProcessor::makeStateTree()
{
    const juce::ScopedLock lock (stateLock);
    // copyState returns a separate copy, so the properties set below do not reach the live tree.
    auto tree = apvts.copyState();
    tree.setProperty (kPresetName, heldNames.presetName, nullptr);
    tree.setProperty (kFactory, heldNames.factory, nullptr);
    tree.setProperty (kVersion, kStateVersion, nullptr);
    tree.setProperty (kSoundName, heldNames.soundName, nullptr);
    tree.setProperty (kSequenceName, heldNames.sequenceName, nullptr);
    return tree;
}

void ZelvoMordavelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Held across the whole save so that names, parameters and shores belong to one moment.
    // makeStateTree takes the same lock again, which a JUCE CriticalSection allows on one thread.
    const juce::ScopedLock lock (stateLock);
    auto tree = makeStateTree();
    tree.appendChild (midiMap->toTree(), nullptr);

    juce::ValueTree settings (kMidiSettings);
    settings.setProperty ("channel", midiChannel.load(), nullptr);
    // Written as 1 or 0 because readBool parses a number; the word "true" would be unreadable and
    // give the fallback.
    settings.setProperty ("programChange", programChange.load() ? 1 : 0, nullptr);
    settings.setProperty ("thru", thru.load() ? 1 : 0, nullptr);
    settings.setProperty ("outChannel", outChannel.load(), nullptr);
    tree.appendChild (settings, nullptr);

    juce::ValueTree vaiven (kVaiven);
    // Slots count from 1, and the restore refuses index 0. An empty slot writes nothing and so
    // comes back empty.
    for (int slot = 1; slot < zelvo::vaiven::kNumSlots; ++slot)
    {
        const auto& shore = shores[(size_t) slot];
        if (! shore.has_value())
            continue;

        // The values become one text of id=number pairs with spaces between. The restore splits at
        // spaces and at the first "=", so an id may contain neither.
        juce::StringArray tokens;
        for (int i = 0; i < kNumParams; ++i)
            if (inShoreText (i))
                tokens.add (getParamSpec (i).id + "=" + shoreNumber (shore->values[(size_t) i]));

        juce::ValueTree child (kShore);
        child.setProperty ("index", slot, nullptr);
        child.setProperty ("name", shore->name, nullptr);
        child.setProperty ("values", tokens.joinIntoString (" "), nullptr);
        vaiven.appendChild (child, nullptr);
    }
    tree.appendChild (vaiven, nullptr);

    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void ZelvoMordavelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Eight bytes of header, the magic number and a length, must be followed by at least one byte
    // of text.
    if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt (data) != kMagic)
        return;

    const auto length = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length < 1)
        return;

    // The length in the header is not relied on beyond the real size: a header saying 500 in a
    // blob of 108 bytes gives 100.
    const auto numBytes = std::min ((size_t) length, (size_t) sizeInBytes - 8);
    const auto* text = static_cast<const char*> (juce::addBytesToPointer (data, 8));
    // The text ends at its terminating zero when the blob holds one.
    const auto textBytes = std::find (text, text + numBytes, '\0') - text;

    const auto xml = zelvo::parseXmlSafely (text, (size_t) textBytes);
    if (xml == nullptr)
        return;

    // Only what the format holds is kept: anything else would be carried into
    // every later save.
    auto tree = readStateTree (*xml);
    if (! tree.hasType (apvts.state.getType()))
        return; // not ours: nothing at all changes

    // Taken only after parsing, so a refused blob returns without waiting for the lock.
    const juce::ScopedLock lock (stateLock);

    // These parts must leave the tree before replaceState. Otherwise copyState would carry them
    // into the next save ahead of the fresh ones, and since readStateTree keeps the first of each,
    // the stale ones would win.
    const auto takeChild = [&tree] (const juce::Identifier& type) {
        auto child = tree.getChildWithName (type);
        if (child.isValid())
            tree.removeChild (child, nullptr);
        return child;
    };

    const auto map = takeChild (kMidiMap);
    const auto settings = takeChild (kMidiSettings);
    const auto vaiven = takeChild (kVaiven);

    // MIDI settings, limited as a user could never set them otherwise.
    const auto readInt = [] (const juce::ValueTree& t, const char* key, int fallback) {
        double v = 0.0;
        // Limited before the cast because a double beyond the range of int has no defined
        // conversion. The fraction is cut off, so readBool takes "0.5" as false.
        return t.isValid() && t.hasProperty (key) && parseNumber (t[key].toString(), v)
                   ? (int) juce::jlimit (-1.0e6, 1.0e6, v)
                   : fallback;
    };
    const auto readBool = [&readInt] (const juce::ValueTree& t, const char* key, bool fallback) {
        return readInt (t, key, fallback ? 1 : 0) != 0;
    };

    // Without a MIDI_SETTINGS part each of these returns to its fallback, unlike the MIDI map,
    // which is only read when its part is present.
    midiChannel = juce::jlimit (0, 16, readInt (settings, "channel", 0));
    programChange = readBool (settings, "programChange", true);
    thru = readBool (settings, "thru", false);
    outChannel = juce::jlimit (1, 16, readInt (settings, "outChannel", 1));

    // Names and parameters.
    heldNames.presetName = tree.getProperty (kPresetName, "INIT").toString();
    heldNames.factory = juce::jlimit (0, getNumPrograms() - 1, readInt (tree, "factory", 0));
    heldNames.soundName = tree.getProperty (kSoundName, {}).toString();
    heldNames.sequenceName = tree.getProperty (kSequenceName, {}).toString();

    // Must run before replaceState, which hands the tree's values on to the parameters.
    cleanStateTree (tree, apvts);
    apvts.replaceState (tree);
    tellAfterRestore();
    forgetRoll();

    if (map.isValid())
        midiMap->fromTree (map, true);

    // Shores: defaults first, then every token of a known id.
    Shores restored;
    if (vaiven.isValid())
    {
        for (const auto& child : vaiven)
        {
            // A missing or unreadable index reads as 0 and fails the range test below, so that
            // SHORE is skipped.
            const int index = readInt (child, "index", 0);
            if (! child.hasType (kShore) || index < 1 || index >= zelvo::vaiven::kNumSlots)
                continue;

            Shore shore { child["name"].toString(), getDefaultValues() };
            for (const auto& token : juce::StringArray::fromTokens (child["values"].toString(), " ", {}))
            {
                const auto id = token.upToFirstOccurrenceOf ("=", false, false);
                const int row = rowOfId (id);
                if (row < 0)
                    continue;
                double v = 0.0;
                // An unreadable value counts as 0 and is then fitted to its row, so a row starting
                // at 1 gets 1. Only rows with no token keep their default.
                if (! parseNumber (token.fromFirstOccurrenceOf ("=", false, false), v))
                    v = 0.0;
                shore.values[(size_t) row] = fitToRow (v, getParamSpec (row));
            }
            // Of two SHOREs with the same index, the later one stays.
            restored[(size_t) index] = std::move (shore);
        }
    }
    putShores (restored);

    // Older undo steps belong to the state just replaced and would bring back parts of it.
    undoManager.clearUndoHistory();

    // Outside LV2, the exchange reads and clears programAwaitsBlock in one step, so a waiting
    // program is passed on to the next block once.
    if (wrapperType == wrapperType_LV2)
        announceHostValues();
    else if (programAwaitsBlock.exchange (false, std::memory_order_acq_rel))
        announceInNextBlock.store (true, std::memory_order_release);
}

//==============================================================================
std::optional<ZelvoMordavelProcessor::ValueArray> ZelvoMordavelProcessor::filePresetValues (const juce::File& file) const
{
    const auto xml = zelvo::readXmlFile (file);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType().toString()))
        return std::nullopt;

    // Starting from defaults gives a complete array even from a sparse file. Only direct children
    // count, whatever their tag, and the last readable value for an id wins.
    auto fileValues = getDefaultValues();
    for (const auto* child : xml->getChildIterator())
    {
        if (! child->hasAttribute ("id") || ! child->hasAttribute ("value"))
            continue;
        const int row = rowOfId (child->getStringAttribute ("id"));
        double v = 0.0;
        if (row >= 0 && parseNumber (child->getStringAttribute ("value"), v))
            fileValues[(size_t) row] = fitToRow (v, getParamSpec (row));
    }
    return fileValues;
}

std::optional<ZelvoMordavelProcessor::ValueArray> ZelvoMordavelProcessor::readUserFile (const juce::File& file,
                                                                                       const juce::String& topic)
{
    // Failure is reported here for all three loaders; they only have to pass the result on.
    auto read = filePresetValues (file);
    if (! read.has_value())
        report (topic + "  |  " + zelvo::capitals::upper (file.getFileNameWithoutExtension()) + "  |  CANNOT BE READ");
    return read;
}

bool ZelvoMordavelProcessor::loadUserPreset (const juce::File& file)
{
    auto read = readUserFile (file, "PRESET");
    if (! read.has_value())
        return false;

    // A user preset never touches FRENO, TEMPO, the VAIVÉN controls or MIX
    // LOCK, nor THE MIXER while it is locked.
    const juce::ScopedLock lock (stateLock);
    // Read under the lock that also covers setValues, so the rows kept are those in force when the
    // preset lands.
    const auto current = currentValues();
    auto& v = *read;
    v[param::freno] = current[param::freno];
    for (int i = param::vaivenOn; i <= param::mixLock; ++i)
        v[(size_t) i] = current[(size_t) i];
    if (isOn (current[param::mixLock]))
        for (int i = param::mix; i <= param::output; ++i)
            v[(size_t) i] = current[(size_t) i];

    const auto name = file.getFileNameWithoutExtension();
    // Copied before heldNames is overwritten, because addHeldStep needs the earlier names.
    const Held before = heldNames;
    setValues (v, zelvo::mordavel::ui::HistoryNames::name ("PRESET  " + name));
    heldNames = Held { name, 0, {}, {} };
    addHeldStep (before);
    forgetRoll();

    report ("PRESET  |  " + zelvo::capitals::upper (name));
    return true;
}

bool ZelvoMordavelProcessor::loadUserSound (const juce::File& file)
{
    const auto read = readUserFile (file, "SOUND");
    // applySound receives the full array, with defaults in the rows the file did not give.
    if (read.has_value())
        applySound (*read, file.getFileNameWithoutExtension());
    return read.has_value();
}

bool ZelvoMordavelProcessor::loadUserSequence (const juce::File& file)
{
    const auto read = readUserFile (file, "SEQUENCE");
    // As with sounds, the result tells only whether the file could be read.
    if (read.has_value())
        applySequence (*read, file.getFileNameWithoutExtension());
    return read.has_value();
}
