#pragma once

#include <juce_core/juce_core.h>

namespace zelvo
{

/** Writes xml in the default text format to file through a temporary file,
    creating the folder first. True only when every byte reached the disk and
    the file was replaced; otherwise the old file stays as it was. */
bool writeXmlFile (const juce::XmlElement& xml, const juce::File& file);

} // namespace zelvo
