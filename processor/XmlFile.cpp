#include "XmlFile.h"

namespace zelvo
{

bool writeXmlFile (const juce::XmlElement& xml, const juce::File& file)
{
    if (file == juce::File() || ! file.getParentDirectory().createDirectory())
        return false;

    const auto text = xml.toString();
    const auto numBytes = text.getNumBytesAsUTF8();

    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! out.write (text.toRawUTF8(), numBytes))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    // A short write (a full disk, a size limit) leaves a short file behind
    // without any error from the stream.
    if (temp.getFile().getSize() != static_cast<juce::int64> (numBytes))
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

} // namespace zelvo
