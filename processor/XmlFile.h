#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace zelvo
{

/** UTF-8 as the standard has it: no over-long forms, no surrogate halves,
    nothing past U+10FFFF. JUCE 7.0.5 builds strings from bytes it takes as
    UTF-8 by sizing them from the characters it decodes and then copying the
    bytes: a stray continuation byte or an over-long form overflows the heap.
    Bytes from outside pass this check before they become a juce::String. */
bool isStrictUtf8 (std::string_view bytes) noexcept;

/** Bytes from outside as text: UTF-16 after its mark, strict UTF-8 (a mark
    skipped), and any other bytes as Windows-1252, one character a byte. */
juce::String textFromBytes (const void* data, size_t size);

/** The files in folder (not below it) named "<name>.<extension>", not
    hidden, in the order people read names (natural order). A name that is
    not strict UTF-8 is left out: JUCE's own listing would overflow the heap
    on it (a preset pack unpacked from an archive in another encoding). */
std::vector<juce::File> listUserFiles (const juce::File& folder, const juce::String& extension);

/** The file called name (one name, no separators) directly in folder. Unlike
    getChildFile it takes a name that begins with a tilde as it is, not as a
    home folder elsewhere. */
juce::File fileInFolder (const juce::File& folder, const juce::String& name);

/** Largest XML text the program reads, from a file or a state blob. Our own
    files and states are a few tens of kilobytes. */
constexpr juce::int64 kMaxXmlBytes = 8 * 1024 * 1024;

/** Deepest element nesting the program reads; our formats need three. */
constexpr int kMaxXmlDepth = 16;

/** Most distinct attribute names in one text; our formats use a few dozen.
    The parser keeps every name in a sorted table that grows by insertion, so
    a text of many different names would cost time squared in their number. */
constexpr int kMaxXmlAttributeNames = 1024;

/** Parses XML text, refusing what our formats never hold and the parser must
    never see: a DOCTYPE, an ENTITY or any other markup declaration, nesting
    deeper than kMaxXmlDepth, more than kMaxXmlAttributeNames attribute names,
    an attribute given twice on one element, a reference to a code point that
    is no character, and text longer than kMaxXmlBytes. Nothing outside the
    text is ever read. Null when refused or malformed. */
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text);

/** As parseXmlSafely, for UTF-8 bytes (a state blob). */
std::unique_ptr<juce::XmlElement> parseXmlSafely (const void* utf8, size_t numBytes);

enum class XmlFileRead
{
    ok,
    missing,   // no file there
    refused    // not a regular file, too large, unreadable, malformed or refused by the parser
};

/** Reads a regular file of at most kMaxXmlBytes and parses it safely. */
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, XmlFileRead* outcome = nullptr);

/** Writes xml in the default text format to file through a temporary file,
    creating the folder first. True only when every byte reached the disk and
    the file was replaced; otherwise the old file stays as it was. */
bool writeXmlFile (const juce::XmlElement& xml, const juce::File& file);

/** What may happen to a user's file that is about to be replaced. */
struct ReplaceCheck
{
    bool mayReplace = true; // false: the file could neither be read nor kept; leave it alone
    juce::File keptCopy;    // where the user's copy was kept, or a default File
};

/** Before a file is replaced: a file that cannot be read (or, with keepAnyway,
    any file there) is first kept beside it as "<name>.bak", never overwriting
    an earlier copy. When that copy cannot be made (no read permission, say),
    the file must not be replaced at all. */
ReplaceCheck checkBeforeReplacing (const juce::File& file, bool keepAnyway = false);

/** For a file that JUCE's PropertiesFile is about to read with its own
    parser, which can go round for ever on a broken text: a file the strict
    parser refuses, or one that is not UTF-8 (JUCE's parser reads its bytes
    as UTF-8 all the same, not the text the strict parser checked), is kept
    beside it as "<name>.bak" (as checkBeforeReplacing does) and removed.
    False when such a file is still there: it must not be read then. */
bool setAsideIfRefused (const juce::File& file);

/** Whether JUCE's parser may see every value of a settings file: a
    juce::PropertiesFile parses each value with it on saving (to store XML as
    XML), and a program parses some values on reading. A value whose text
    begins with '<' must be one the strict parser accepts; the parser gives
    up at once on any other. */
bool valuesParseSafely (juce::PropertySet& values);

/** A settings file for juce::PropertiesFile, which reads it with JUCE's
    parser: a file the strict parser refuses, or one holding a value that
    valuesParseSafely or alsoSafe refuses, is kept beside it as "<name>.bak"
    and removed, and the settings start afresh. When no copy can be made the
    file is neither read nor written. */
std::unique_ptr<juce::PropertiesFile> openSettingsSafely (
    const juce::PropertiesFile::Options& options,
    const std::function<bool (const juce::PropertySet&)>& alsoSafe = {});

/** What one element type of a format may hold. */
struct ElementRule
{
    std::vector<juce::Identifier> attributes;
    std::vector<juce::String> children; // element types allowed inside it
};

/** The element types of a format, by type. */
using KnownElements = std::map<juce::String, ElementRule>;

/** A value tree of xml holding only what known allows: each element with its
    known attributes and its allowed children, in document order; anything
    else is dropped. Work stays linear in the size of the input whatever it
    holds. An element type known does not list gives an invalid tree. */
juce::ValueTree readKnownTree (const juce::XmlElement& xml, const KnownElements& known);

} // namespace zelvo
