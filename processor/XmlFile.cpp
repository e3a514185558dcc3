#include "XmlFile.h"

#include <filesystem>
#include <string_view>

namespace zelvo
{
namespace
{
    /** A strict check of the plain XML our formats use, so the parser only
        ever sees well-formed input: an optional declaration first, then one
        root element of elements, attributes in quotes, text with the standard
        references, and comments. No DOCTYPE, ENTITY, CDATA or processing
        instruction past the declaration, no nesting deeper than the limit,
        every end tag matching its start tag. */
    class Checker
    {
    public:
        explicit Checker (std::string_view t) noexcept : text (t) {}

        bool wellFormed() noexcept
        {
            skipSpace();
            if (startsWith ("<?xml") && ! skipPast ("?>"))
                return false;

            if (! skipMisc() || ! element())
                return false;

            return skipMisc() && at == text.size();
        }

    private:
        std::string_view text;
        size_t at = 0;
        int depth = 0;

        bool startsWith (std::string_view prefix) const noexcept { return text.compare (at, prefix.size(), prefix) == 0; }
        bool more() const noexcept { return at < text.size(); }
        char peek() const noexcept { return more() ? text[at] : 0; }

        static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
        static bool isNameStart (char c) noexcept
        {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
        }
        static bool isNameChar (char c) noexcept
        {
            return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
        }

        void skipSpace() noexcept
        {
            while (more() && isSpace (text[at]))
                ++at;
        }

        bool skipPast (std::string_view end) noexcept
        {
            const auto found = text.find (end, at);
            if (found == std::string_view::npos)
                return false;
            at = found + end.size();
            return true;
        }

        // Whitespace and comments, where the document allows them.
        bool skipMisc() noexcept
        {
            for (;;)
            {
                skipSpace();
                if (! startsWith ("<!--"))
                    return true;
                at += 4;
                if (! skipPast ("-->"))
                    return false;
            }
        }

        std::string_view name() noexcept
        {
            const auto start = at;
            if (! isNameStart (peek()))
                return {};
            while (more() && isNameChar (text[at]))
                ++at;
            return text.substr (start, at - start);
        }

        bool reference() noexcept
        {
            // at is on '&'
            const auto end = text.find (';', at);
            if (end == std::string_view::npos || end - at > 10)
                return false;
            const auto ref = text.substr (at + 1, end - at - 1);
            at = end + 1;

            if (ref == "lt" || ref == "gt" || ref == "amp" || ref == "quot" || ref == "apos")
                return true;
            if (ref.size() < 2 || ref[0] != '#')
                return false;

            const bool hex = ref[1] == 'x';
            const auto digits = ref.substr (hex ? 2 : 1);
            if (digits.empty())
                return false;
            for (char c : digits)
            {
                const bool ok = (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
                if (! ok)
                    return false;
            }
            return true;
        }

        bool attributeValue() noexcept
        {
            const char quote = peek();
            if (quote != '"' && quote != '\'')
                return false;
            ++at;
            while (more() && text[at] != quote)
            {
                if (text[at] == '<')
                    return false;
                if (text[at] == '&')
                {
                    if (! reference())
                        return false;
                }
                else
                {
                    ++at;
                }
            }
            if (! more())
                return false;
            ++at;
            return true;
        }

        bool element() noexcept
        {
            if (peek() != '<')
                return false;
            ++at;
            const auto tag = name();
            if (tag.empty() || ++depth > kMaxXmlDepth)
                return false;

            for (;;)
            {
                const bool spaced = more() && isSpace (text[at]);
                skipSpace();
                if (startsWith ("/>"))
                {
                    at += 2;
                    --depth;
                    return true;
                }
                if (peek() == '>')
                {
                    ++at;
                    break;
                }
                if (! spaced || name().empty())
                    return false;
                skipSpace();
                if (peek() != '=')
                    return false;
                ++at;
                skipSpace();
                if (! attributeValue())
                    return false;
            }

            // Content: text, references, comments and child elements, up to
            // the matching end tag.
            for (;;)
            {
                if (! more())
                    return false;

                const char c = text[at];
                if (c == '&')
                {
                    if (! reference())
                        return false;
                }
                else if (c != '<')
                {
                    ++at;
                }
                else if (startsWith ("<!--"))
                {
                    at += 4;
                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("</"))
                {
                    at += 2;
                    if (name() != tag)
                        return false;
                    skipSpace();
                    if (peek() != '>')
                        return false;
                    ++at;
                    --depth;
                    return true;
                }
                else if (! element())
                {
                    return false;
                }
            }
        }
    };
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
        || ! Checker (bytes).wellFormed())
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
