#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace zelvo
{

/** Largest XML text the program reads, from a file or a state blob. Our own
    files and states are a few tens of kilobytes. */
constexpr juce::int64 kMaxXmlBytes = 8 * 1024 * 1024;

/** Deepest element nesting the program reads; our formats need three. */
constexpr int kMaxXmlDepth = 16;

/** Parses XML text, refusing what our formats never hold and the parser must
    never see: a DOCTYPE, an ENTITY or any other markup declaration, nesting
    deeper than kMaxXmlDepth and text longer than kMaxXmlBytes. Nothing
    outside the text is ever read. Null when refused or malformed. */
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

/** Before a file that could not be read is replaced, keeps the user's copy
    beside it ("<name>.bak", never overwriting an earlier one). Returns the
    copy, or a default File when the file is missing or reads fine (nothing
    to keep) or the copy failed. */
juce::File keepUnreadableFile (const juce::File& file);

} // namespace zelvo
