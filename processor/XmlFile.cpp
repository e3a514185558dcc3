#include "XmlFile.h"

#include <filesystem>
#include <string_view>

namespace zelvo
{
namespace
{
    bool startsWith (std::string_view text, size_t at, std::string_view prefix) noexcept
    {
        return text.compare (at, prefix.size(), prefix) == 0;
    }

    /** Walks the markup without building anything: refuses declarations
        and nesting deeper than the limit before the recursive parser runs. */
    bool markupIsAcceptable (std::string_view text) noexcept
    {
        int depth = 0;
        bool seenElement = false;
        size_t i = 0;
        const size_t n = text.size();

        const auto skipPast = [&] (size_t from, std::string_view end) {
            const auto at = text.find (end, from);
            return at == std::string_view::npos ? n + 1 : at + end.size();
        };

        while (i < n)
        {
            if (text[i] != '<')
            {
                ++i;
                continue;
            }

            if (startsWith (text, i, "<!--"))
                i = skipPast (i + 4, "-->");
            else if (startsWith (text, i, "<![CDATA["))
                i = skipPast (i + 9, "]]>");
            else if (startsWith (text, i, "<?"))
            {
                // Only the declaration ahead of the root: the parser loops
                // forever on a processing instruction followed by text.
                if (seenElement)
                    return false;
                i = skipPast (i + 2, "?>");
            }
            else if (startsWith (text, i, "<!"))
                return false; // DOCTYPE, ENTITY and every other declaration
            else if (startsWith (text, i, "</"))
            {
                --depth;
                i = skipPast (i + 2, ">");
            }
            else
            {
                size_t j = i + 1;
                char quote = 0;
                for (; j < n; ++j)
                {
                    const char c = text[j];
                    if (quote != 0)
                    {
                        if (c == quote)
                            quote = 0;
                    }
                    else if (c == '"' || c == '\'')
                        quote = c;
                    else if (c == '>')
                        break;
                }

                if (j >= n)
                    return false;

                if (text[j - 1] != '/' && ++depth > kMaxXmlDepth)
                    return false;

                seenElement = true;

                i = j + 1;
            }

            if (i > n)
                return false; // an unterminated comment, section or tag
        }

        return true;
    }
} // namespace

std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return parseXmlSafely (utf8, text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> parseXmlSafely (const void* utf8, size_t numBytes)
{
    if (utf8 == nullptr || numBytes == 0 || numBytes > static_cast<size_t> (kMaxXmlBytes))
        return {};

    const std::string_view bytes (static_cast<const char*> (utf8), numBytes);
    if (! juce::CharPointer_UTF8::isValidString (bytes.data(), static_cast<int> (bytes.size()))
        || bytes.find ('\0') != std::string_view::npos
        || ! markupIsAcceptable (bytes))
        return {};

    // Parsed from text: the parser has no file to resolve anything against.
    juce::XmlDocument document (juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size())));
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, XmlFileRead* outcome)
{
    const auto result = [outcome] (XmlFileRead r) {
        if (outcome != nullptr)
            *outcome = r;
    };

    std::error_code error;
    const std::filesystem::path path (file.getFullPathName().toStdString());

    if (file == juce::File() || ! std::filesystem::exists (path, error))
    {
        result (XmlFileRead::missing);
        return {};
    }

    if (! std::filesystem::is_regular_file (path, error))
    {
        result (XmlFileRead::refused);
        return {};
    }

    // Read at most one byte past the limit, so a file that grows meanwhile
    // is still refused without being read whole.
    juce::MemoryBlock data;
    {
        juce::FileInputStream in (file);
        if (! in.openedOk() || in.getTotalLength() > kMaxXmlBytes)
        {
            result (XmlFileRead::refused);
            return {};
        }
        in.readIntoMemoryBlock (data, static_cast<ssize_t> (kMaxXmlBytes + 1));
    }

    if (data.getSize() == 0 || data.getSize() > static_cast<size_t> (kMaxXmlBytes))
    {
        result (XmlFileRead::refused);
        return {};
    }

    // Files may come in another encoding; the text is made UTF-8 first.
    const auto text = juce::String::createStringFromData (data.getData(), static_cast<int> (data.getSize()));
    auto xml = parseXmlSafely (text);
    result (xml != nullptr ? XmlFileRead::ok : XmlFileRead::refused);
    return xml;
}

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

juce::File keepUnreadableFile (const juce::File& file)
{
    XmlFileRead outcome = XmlFileRead::missing;
    readXmlFile (file, &outcome);
    std::error_code error;
    if (outcome != XmlFileRead::refused
        || ! std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error))
        return {};

    const auto copy = file.getSiblingFile (file.getFileName() + ".bak").getNonexistentSibling (false);
    return file.copyFileTo (copy) ? copy : juce::File();
}

} // namespace zelvo
