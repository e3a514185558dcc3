/*
 * Moves pad templates between the pad's property tree, Template structs and an XML file. Applying
 * and capturing a template work on the tree under the setup lock, while saving, renaming and
 * deleting each read the full list from disk, change it in memory and write it back through
 * writeUserTemplates. That step may refuse, so callers touch the pad's own template name after a
 * successful write.
 */
#include "PadEngine.h"

#include "Capitals.h"
#include "XmlFile.h"

#include <algorithm>

namespace zelvo::pad
{
namespace
{
    // Builds names such as "t2" from "t" and 2. The same names serve as tree properties and XML
    // attributes, so a change here stops existing files from being read back.
    juce::String key (const char* letter, int k)
    {
        return juce::String (letter) + juce::String (k);
    }
} // namespace

// When undoable is false the undo manager passed on is null, so the changes go into the tree
// without being recorded.
void Engine::applyTemplate (const Template& t, bool undoable)
{
    const juce::ScopedLock lock (setupLock());
    dropTouch();
    auto* undo = undoable ? apvts.undoManager : nullptr;
    auto pad = padTree();

    pad.setProperty ("corners", t.corners, undo);
    for (int k = 0; k < 4; ++k)
    {
        const auto i = static_cast<size_t> (k);
        pad.setProperty (key ("t", k), t.t[i], undo);
        pad.setProperty (key ("c", k), t.c[i], undo);
        pad.setProperty (key ("d", k), t.d[i], undo);
    }
    pad.setProperty ("template", t.name, undo);
    // Raised once per call, even when each property already held the template's value.
    ++changeCount;
}

namespace
{
    // A relative or empty path becomes the null File, which readTemplates answers with an empty
    // list.
    juce::File fileAt (const juce::String& path)
    {
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }
} // namespace

std::vector<Template> Engine::userTemplates() const
{
    int dropped = 0;
    auto list = readTemplates (fileAt (setup.templatesFile), &dropped);
    // Reports after the list is complete, so the number is the exact count of entries beyond the
    // limit: three too many reads as 3.
    if (dropped > 0 && setup.report)
        setup.report ("PAD TEMPLATES  |  ONLY THE FIRST " + juce::String (kMaxTemplates) + " READ  |  "
                      + juce::String (dropped) + " LEFT IN THE FILE");
    return list;
}

bool Engine::writeUserTemplates (const std::vector<Template>& list)
{
    // A file holding more than could be read is kept whole before it is cut short.
    const auto file = fileAt (setup.templatesFile);
    // Stays 0 when there is no file yet; the list returned by this read is ignored, as the count
    // alone matters here.
    int dropped = 0;
    if (file.existsAsFile())
        readTemplates (file, &dropped);

    const auto check = checkBeforeReplacing (file, dropped > 0);
    // Stored before the verdict is used, so it is up to date even when the replacement is refused
    // and nothing is written.
    keptCopy = check.keptCopy;
    return check.mayReplace && writeTemplates (file, list);
}

// Captures the pad under the given name without checking it. A text property absent from the tree
// comes back as an empty string.
Template Engine::currentTemplate (const juce::String& name) const
{
    const juce::ScopedLock lock (setupLock());
    const auto pad = padTree();
    Template t;
    t.name = name;
    t.corners = isCorners();
    for (int k = 0; k < 4; ++k)
    {
        const auto i = static_cast<size_t> (k);
        t.t[i] = pad.getProperty (key ("t", k)).toString();
        t.c[i] = pad.getProperty (key ("c", k)).toString();
        t.d[i] = cornerDown (k);
    }
    return t;
}

namespace
{
    // Removes each exact, case-sensitive match; a name not in the list leaves it as it was.
    void removeNamed (std::vector<Template>& list, const juce::String& name)
    {
        list.erase (std::remove_if (list.begin(), list.end(), [&name] (const Template& t) { return t.name == name; }),
                    list.end());
    }
} // namespace

// Saving under a name already in the file drops the old entry and puts the new one at the end of
// the list.
bool Engine::saveUserTemplate (const juce::String& rawName)
{
    const auto name = capitals::upper (rawName.trim());
    if (name.isEmpty())
        return false;

    auto list = userTemplates();
    removeNamed (list, name);
    list.push_back (currentTemplate (name));
    if (! writeUserTemplates (list))
        return false;

    // Set after the write, so a failed save leaves the pad showing its former name.
    set ("template", name);
    return true;
}

bool Engine::renameUserTemplate (const juce::String& from, const juce::String& rawTo)
{
    const auto to = capitals::upper (rawTo.trim());
    if (to.isEmpty())
        return false;

    const auto list = userTemplates();
    // The old name is matched as given, without the trimming and capitals applied to the new one.
    const auto found = std::find_if (list.begin(), list.end(), [&from] (const Template& t) { return t.name == from; });
    if (found == list.end())
        return false;
    // Tested after the search, so a missing template still fails, while an unchanged name succeeds
    // without rewriting the file.
    if (to == from)
        return true;

    // The renamed template keeps its place and replaces any of the new name.
    std::vector<Template> result;
    // With A, B, C in the list, renaming A to C gives C, B: the renamed entry stays first and the
    // old C is left out.
    for (auto it = list.begin(); it != list.end(); ++it)
    {
        if (it == found)
        {
            result.push_back (*it);
            result.back().name = to;
        }
        else if (it->name != to)
        {
            result.push_back (*it);
        }
    }

    if (! writeUserTemplates (result))
        return false;

    // The pad follows the rename if it was showing the old name; another template's name stays.
    if (templateName() == from)
        set ("template", to);
    return true;
}

// An unknown name still rewrites the file and returns the result of that write. The pad keeps its
// template name either way.
bool Engine::deleteUserTemplate (const juce::String& name)
{
    auto list = userTemplates();
    removeNamed (list, name);
    return writeUserTemplates (list);
}

//==============================================================================
std::vector<Template> readTemplates (const juce::File& file, int* dropped)
{
    // A missing file and one that gives no XML both return an empty list with dropped at 0.
    std::vector<Template> list;
    if (dropped != nullptr)
        *dropped = 0;
    if (file == juce::File() || ! file.existsAsFile())
        return list;

    const auto xml = readXmlFile (file);
    if (xml == nullptr)
        return list;

    for (const auto* e : xml->getChildIterator())
    {
        if (list.size() >= (size_t) kMaxTemplates)
        {
            // Reading goes on past the limit just to count, which is why the loop continues
            // instead of breaking.
            if (dropped != nullptr)
                ++*dropped;
            continue;
        }

        Template t;
        t.name = e->getStringAttribute ("name");
        t.corners = e->getBoolAttribute ("corners");
        for (int k = 0; k < 4; ++k)
        {
            const auto i = static_cast<size_t> (k);
            t.t[i] = e->getStringAttribute (key ("t", k));
            t.c[i] = e->getStringAttribute (key ("c", k));
            t.d[i] = e->getBoolAttribute (key ("d", k));
        }
        list.push_back (std::move (t));
    }
    return list;
}

bool writeTemplates (const juce::File& file, const std::vector<Template>& list)
{
    juce::XmlElement root ("PADTEMPLATES");
    // Built from the back: prepending is constant time, appending walks the list.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
    {
        const auto& t = *it;
        auto* e = new juce::XmlElement ("TEMPLATE");
        // The root owns the element from here on and deletes it. For A, B, C the loop prepends C,
        // then B, then A, so the file keeps the list's order.
        root.prependChildElement (e);
        e->setAttribute ("name", t.name);
        e->setAttribute ("corners", t.corners ? 1 : 0);
        for (int k = 0; k < 4; ++k)
        {
            const auto i = static_cast<size_t> (k);
            e->setAttribute (key ("t", k), t.t[i]);
            e->setAttribute (key ("c", k), t.c[i]);
            e->setAttribute (key ("d", k), t.d[i] ? 1 : 0);
        }
    }

    return writeXmlFile (root, file);
}

} // namespace zelvo::pad
