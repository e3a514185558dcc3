#include "XmlFile.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <unordered_set>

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
        explicit Checker (std::string_view t) : text (t) {}

        bool wellFormed()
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
        std::unordered_set<std::string_view> allAttributeNames;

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

            // At most eight digits fit the reference's length limit, so this cannot overflow.
            std::uint64_t code = 0;
            for (char c : digits)
            {
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                if (digit < 0)
                    return false;
                code = code * (hex ? 16u : 10u) + static_cast<std::uint64_t> (digit);
            }

            // Only references to characters: no NUL, no surrogate halves, nothing past Unicode.
            return code != 0 && (code < 0xd800 || code > 0xdfff) && code <= 0x10ffff;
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

        bool element()
        {
            if (peek() != '<')
                return false;
            ++at;
            const auto tag = name();
            if (tag.empty() || ++depth > kMaxXmlDepth)
                return false;

            // An attribute given twice would leave readers to pick one of the two.
            // One set per start tag: clearing a grown set costs its whole size.
            std::unordered_set<std::string_view> attributeNames;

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
                const auto attribute = name();
                if (! spaced || attribute.empty() || ! attributeNames.insert (attribute).second)
                    return false;
                allAttributeNames.insert (attribute);
                if ((int) allAttributeNames.size() > kMaxXmlAttributeNames)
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

    enum class Encoding { utf16, utf8, other };

    /** How outside bytes hold their text: UTF-16 after its mark, strict
        UTF-8 (text then starts after a UTF-8 mark), or neither. */
    Encoding encodingOf (std::string_view& text)
    {
        const auto* bytes = text.data();
        if (text.size() >= 2
            && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
            return Encoding::utf16;
        if (text.size() >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
            text.remove_prefix (3);
        return isStrictUtf8 (text) ? Encoding::utf8 : Encoding::other;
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
    if (! isStrictUtf8 (bytes)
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
    const auto text = textFromBytes (data.getData(), data.getSize());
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

namespace
{
    /** Whether JUCE's parser, reading the file itself, parses the text that
        readXmlFile checked. It converts a file that begins with a UTF-16
        mark as readXmlFile does, but parses any other as the UTF-8 bytes it
        holds, where readXmlFile takes bytes that are not UTF-8 as another
        encoding. */
    bool juceParsesWhatWasChecked (const juce::File& file)
    {
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data))
            return false;
        std::string_view text (static_cast<const char*> (data.getData()), data.getSize());
        return encodingOf (text) != Encoding::other;
    }
} // namespace

ReplaceCheck checkBeforeReplacing (const juce::File& file, bool keepAnyway)
{
    XmlFileRead outcome = XmlFileRead::missing;
    readXmlFile (file, &outcome);
    if (outcome == XmlFileRead::missing || (outcome == XmlFileRead::ok && ! keepAnyway))
        return {};

    std::error_code error;
    if (! std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error))
        return {}; // a folder or a device: writing through a temporary file never touches it

    const auto copy = file.getSiblingFile (file.getFileName() + ".bak").getNonexistentSibling (false);
    if (! file.copyFileTo (copy))
        return { false, {} };
    return { true, copy };
}

bool setAsideIfRefused (const juce::File& file)
{
    XmlFileRead outcome = XmlFileRead::missing;
    readXmlFile (file, &outcome);
    if (outcome == XmlFileRead::ok && ! juceParsesWhatWasChecked (file))
        outcome = XmlFileRead::refused;
    if (outcome != XmlFileRead::refused)
        return true;
    return checkBeforeReplacing (file, true).keptCopy != juce::File() && file.deleteFile();
}

bool valuesParseSafely (juce::PropertySet& values)
{
    const auto& all = values.getAllProperties().getAllValues();
    return std::all_of (all.begin(), all.end(), [] (const juce::String& value) {
        return ! value.trimStart().startsWithChar ('<') || parseXmlSafely (value) != nullptr;
    });
}

std::unique_ptr<juce::PropertiesFile> openSettingsSafely (const juce::PropertiesFile::Options& options,
                                                          const std::function<bool (const juce::PropertySet&)>& alsoSafe)
{
    const auto file = options.getDefaultFile();
    if (setAsideIfRefused (file))
    {
        auto settings = std::make_unique<juce::PropertiesFile> (options);
        if (valuesParseSafely (*settings) && (alsoSafe == nullptr || alsoSafe (*settings)))
            return settings;

        settings = nullptr; // nothing changed: nothing is saved
        if (checkBeforeReplacing (file, true).keptCopy != juce::File() && file.deleteFile())
            return std::make_unique<juce::PropertiesFile> (options);
    }
    return std::make_unique<juce::PropertiesFile> (juce::File(), options);
}

juce::ValueTree readKnownTree (const juce::XmlElement& xml, const KnownElements& known)
{
    const auto found = known.find (xml.getTagName());
    if (found == known.end())
        return {};

    const auto& rule = found->second;
    const auto isKnown = [&rule] (const juce::String& name) {
        return std::any_of (rule.attributes.begin(), rule.attributes.end(),
                            [&name] (const juce::Identifier& a) { return a.toString() == name; });
    };

    // Attributes keep their order, so a saved state reads back to the same
    // bytes. The safe parser lets no element hold more than a bounded number.
    juce::ValueTree tree (xml.getTagName());
    for (int i = 0, count = xml.getNumAttributes(); i < count; ++i)
        if (const auto name = xml.getAttributeName (i); isKnown (name))
            tree.setProperty (name, xml.getAttributeValue (i), nullptr);

    for (const auto* child : xml.getChildIterator())
        if (std::find (rule.children.begin(), rule.children.end(), child->getTagName()) != rule.children.end())
            if (auto childTree = readKnownTree (*child, known); childTree.isValid())
                tree.appendChild (childTree, nullptr);

    return tree;
}

juce::String textFromBytes (const void* data, size_t size)
{
    std::string_view text (static_cast<const char*> (data), size);
    switch (encodingOf (text))
    {
        case Encoding::utf16: return juce::String::createStringFromData (data, static_cast<int> (size));
        case Encoding::utf8: return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
        case Encoding::other: break;
    }

    // JUCE would take some of these bytes for UTF-8 all the same, an
    // over-long NUL among them: its string would end there while its bytes
    // go on. Every byte is a character of its own instead.
    std::vector<juce::juce_wchar> chars;
    chars.reserve (text.size() + 1);
    for (const char c : text)
        chars.push_back (juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage (static_cast<juce::uint8> (c)));
    chars.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (chars.data()));
}

bool isStrictUtf8 (std::string_view bytes) noexcept
{
    for (size_t i = 0; i < bytes.size();)
    {
        const auto lead = static_cast<unsigned char> (bytes[i]);
        const int extra = lead < 0x80 ? 0 : lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2
                        : lead >= 0xf0 && lead <= 0xf4 ? 3 : -1;
        if (extra < 0 || bytes.size() - i <= static_cast<size_t> (extra))
            return false;
        std::uint32_t code = extra == 0 ? lead : lead & (0x3fu >> extra);
        for (int k = 1; k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char> (bytes[i + static_cast<size_t> (k)]);
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3fu);
        }
        constexpr std::uint32_t least[] { 0, 0x80, 0x800, 0x10000 };
        if (code < least[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += static_cast<size_t> (extra) + 1;
    }
    return true;
}

juce::File fileInFolder (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
}

std::vector<juce::File> listUserFiles (const juce::File& folder, const juce::String& extension)
{
    std::vector<juce::File> found;
    const auto suffix = ("." + extension).toStdString();
    std::error_code error;
    for (std::filesystem::directory_iterator it (folder.getFullPathName().toStdString(), error), end; ! error && it != end;
         it.increment (error))
    {
        const std::string name = it->path().filename().native();
        if (name.empty() || name.front() == '.' || name.size() <= suffix.size()
            || name.compare (name.size() - suffix.size(), suffix.size(), suffix) != 0 || ! isStrictUtf8 (name)
            || ! it->is_regular_file (error))
        {
            error.clear();
            continue;
        }
        found.push_back (fileInFolder (folder, juce::String::fromUTF8 (name.data(), static_cast<int> (name.size()))));
    }
    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b) {
        const int order = a.getFileName().compareNatural (b.getFileName());
        return order != 0 ? order < 0 : a.getFileName() < b.getFileName();
    });
    return found;
}

} // namespace zelvo
