/*
 * Tests the strict XML parser, the file reader on top of it, and the functions that keep a copy of
 * a file or move it aside before it is replaced or opened as settings. The parser tests work on
 * text in memory. The others share a fixture that creates a folder under the user's home before
 * each test and deletes it afterwards. Most tests run a table of cases, and those that look for
 * kept copies empty the folder before each case, so that one case's files cannot answer for the
 * next.
 */
#include "XmlFile.h"
#include "FileAccess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <sys/stat.h>

using namespace zelvo;

namespace
{
    // All the start tags come first, then as many end tags, so nested (2) is "<A><A></A></A>" and
    // the innermost element sits at exactly the given depth.
    std::string nested (int depth)
    {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "<A>";
        for (int i = 0; i < depth; ++i)
            s += "</A>";
        return s;
    }

    class XmlFiles : public testing::Test
    {
    protected:
        void SetUp() override { folder.createDirectory(); }
        // googletest runs this even when an ASSERT has ended the test early, so the next test
        // still starts with an empty folder.
        void TearDown() override { folder.deleteRecursively(); }

        // Returns the file, so a test can write it and pass it to the function under test in one
        // expression.
        juce::File write (const juce::String& name, const juce::String& text)
        {
            auto f = folder.getChildFile (name);
            f.replaceWithText (text);
            return f;
        }

        juce::File folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("xml-files");
    };
} // namespace

TEST (SafeXml, AcceptsOurFormsAndRefusesTheRest)
{
    // The text is a std::string so that it carries its length: the NUL case passes 10 explicitly,
    // as a plain literal would stop at the NUL. "?\?" is two question marks, written so that no
    // trigraph forms. The numbers sit on the edges of the ranges: 55295 is U+D7FF, just below the
    // surrogates, 57343 is U+DFFF, the last of them, and U+E000 is the first character after. The
    // bytes f4 90 80 80 would decode to U+110000, one past the end, and c0 ad to U+002D, which
    // fits in one byte.
    const struct { std::string text; bool accepted; const char* what; } cases[] = {
        { "<MIDI_MAP><LINK channel=\"1\" cc=\"7\" param=\"edge\"/></MIDI_MAP>", true, "a map" },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ROOT a=\"x &gt; y\"/>", true, "declaration and entity reference" },
        { "<ROOT><!-- a <comment> --><B c='>' d=\"&#233;&#x41;\"/>text &amp; more</ROOT><!-- end -->", true, "comments, quoted >, references" },
        { "<ROOT><![CDATA[ <not a tag> ]]></ROOT>", false, "CDATA (never written by us)" },
        { "<ROOT><B></C></ROOT>", false, "end tag that does not match" },
        { "<ROOT/><ROOT/>", false, "two roots" },
        { "<ROOT a=\"<\"/>", false, "< in an attribute" },
        { "<ROOT>&nbsp;</ROOT>", false, "undefined entity" },
        { "<ROOT a=\"1\"b=\"2\"/>", false, "attributes without space between" },
        { "<1/>", false, "name starting with a digit" },
        { "<r><?pi x?></r>", false, "processing instruction in content" },
        { "<LINK channel=\"3\" cc= c<?xml version=\"1.0\"?>/>", false, "fuzzer's hang in a start tag" },
        { nested (kMaxXmlDepth), true, "deepest accepted nesting" },
        { nested (kMaxXmlDepth + 1), false, "one level too deep" },
        { nested (100000), false, "100 000 nested elements" },
        { "<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r>&x;</r>", false, "DOCTYPE SYSTEM" },
        { "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaa\">]><r>&a;</r>", false, "internal ENTITY" },
        { "<r><!ENTITY a \"b\"></r>", false, "ENTITY inside" },
        { "<r><!-- never closed </r>", false, "unterminated comment" },
        { "<a><?\?>x</a>", false, "processing instruction in content (hangs the parser)" },
        { "<1<?\?>>?\?<?\?<?J?>?><?\?\?>>??", false, "fuzzer's hang" },
        { "<r a=\"never closed></r>", false, "unterminated quote" },
        { "<r>", false, "unclosed element" },
        { "not xml at all", false, "text" },
        { "", false, "empty" },
        { std::string ("<r>\xff\xfe</r>"), false, "invalid UTF-8" },
        { std::string ("<r a=\"\xc0\xad\"/>"), false, "over-long form of a two-byte character" },
        { std::string ("<r>\xe0\x80\xaf</r>"), false, "over-long form in three bytes" },
        { std::string ("<r>\xf0\x80\x80\xaf</r>"), false, "over-long form in four bytes" },
        { std::string ("<r>\xed\xa0\x80</r>"), false, "surrogate half" },
        { std::string ("<r>\xf4\x90\x80\x80</r>"), false, "past U+10FFFF" },
        { std::string ("<r>\xc3</r>"), false, "a lead byte cut short" },
        { std::string ("<r a=\"\xc3\xa9\xe6\x97\xa5\xf0\x9f\x8e\xb9\xf4\x8f\xbf\xbf\"/>"), true, "two, three and four bytes, U+10FFFF" },
        { std::string ("<r>a\0b</r>", 10), false, "embedded NUL" },
        { "<r a=\"&#9;&#xA;&#x10FFFF;&#55295;&#xE000;\"/>", true, "references to characters at the edges" },
        { "<r>&#0;</r>", false, "reference to NUL" },
        { "<r a=\"&#x0;\"/>", false, "hex reference to NUL" },
        { "<r>&#xD800;</r>", false, "reference to a surrogate half" },
        { "<r a=\"&#57343;\"/>", false, "decimal reference to a surrogate half" },
        { "<r>&#x110000;</r>", false, "reference past Unicode" },
        { "<r>&#99999999;</r>", false, "huge decimal reference" },
        { "<r>&#xFFFFFFFF;</r>", false, "huge hex reference" },
        { "<ZELVO_MORDAVEL presetName=\"A\" presetName=\"B\"/>", false, "attribute given twice" },
        { "<r><c x=\"1\" y=\"2\" x='3'/></r>", false, "attribute given twice on a child" },
        { "<r x=\"1\"><c x=\"2\"/></r>", true, "one name on two elements" },
    };

    for (const auto& c : cases)
    {
        // Passing pointer and size lets the parser see the bytes after an embedded NUL. Only
        // acceptance is compared here, not the content of the document.
        const auto xml = parseXmlSafely (c.text.data(), c.text.size());
        EXPECT_EQ (xml != nullptr, c.accepted) << c.what;
    }
}

TEST (SafeXml, RefusesTextOverTheSizeLimit)
{
    std::string big = "<r a=\"";
    // The value alone fills the limit and the markup around it adds nine bytes, so the text is
    // kMaxXmlBytes + 9 long. It is otherwise well formed, which leaves its size as the only reason
    // to refuse it.
    big.append (static_cast<size_t> (kMaxXmlBytes), 'x');
    big += "\"/>";
    EXPECT_EQ (parseXmlSafely (big.data(), big.size()), nullptr);
}

TEST_F (XmlFiles, ReadsRegularFilesAndTellsWhy)
{
    XmlFileRead outcome {};

    EXPECT_NE (readXmlFile (write ("ok.xml", "<ROOT x=\"1\"/>"), &outcome), nullptr);
    // The outcome is checked in a statement of its own, after the call that fills it in has
    // finished.
    EXPECT_EQ (outcome, XmlFileRead::ok);

    EXPECT_EQ (readXmlFile (folder.getChildFile ("absent.xml"), &outcome), nullptr);
    EXPECT_EQ (outcome, XmlFileRead::missing);

    EXPECT_EQ (readXmlFile (write ("bad.xml", "<ROOT"), &outcome), nullptr);
    EXPECT_EQ (outcome, XmlFileRead::refused);

    // A folder exists, so it counts as refused and not as missing.
    EXPECT_EQ (readXmlFile (folder, &outcome), nullptr);
    EXPECT_EQ (outcome, XmlFileRead::refused);

    // A FIFO would block a reader that opened it.
    const auto fifo = folder.getChildFile ("fifo.xml");
    // ASSERT, because without the FIFO the next read would meet a missing file and test something
    // else.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (readXmlFile (fifo, &outcome), nullptr);
    EXPECT_EQ (outcome, XmlFileRead::refused);

    // 100 MB (sparse, so the test stays cheap) is refused unread.
    const auto huge = folder.getChildFile ("huge.xml");
    {
        std::ofstream out (huge.getFullPathName().toStdString(), std::ios::binary);
        out << "<ROOT>";
        // Seeking past the end leaves a hole, and the end tag written after it makes the file
        // 104857607 bytes long. The inner block closes the stream, so the full size is on disk
        // before the read.
        out.seekp (100 * 1024 * 1024);
        out << "</ROOT>";
    }
    EXPECT_EQ (readXmlFile (huge, &outcome), nullptr);
    EXPECT_EQ (outcome, XmlFileRead::refused);

    // Another encoding with a byte-order mark reads as text.
    const auto utf16 = folder.getChildFile ("utf16.xml");
    // The two flags ask for UTF-16 and for the byte-order mark in front of it.
    utf16.replaceWithText ("<ROOT y=\"2\"/>", true, true);
    const auto xml = readXmlFile (utf16, &outcome);
    // Stops the test here on null, since the next line dereferences the result.
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("y"), 2);
}

// Bytes that are not UTF-8 are Windows-1252 text, every byte of them. JUCE
// takes some of them for UTF-8 all the same (an over-long NUL ends its string
// while its bytes go on), so a file that is a document up to such a pair and
// anything after it read as that document, and the string read past its end.
TEST_F (XmlFiles, BytesThatAreNotUtf8ReadAsWindows1252Throughout)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* value; // the attribute as read, UTF-8; null: refused
    };
    // In Windows-1252 the byte e9 is é and 80 is the euro sign, which become c3 a9 and e2 82 ac in
    // UTF-8. The pair c0 80 therefore reads as two characters, À and the euro sign, not as a NUL.
    // In the last case those two characters stand after the root element, where no text may be, so
    // the file is refused. Literals are split before "b" because a hex escape would take it as
    // another digit.
    const Case cases[] {
        { "UTF-8", "<ROOT v=\"caf\xc3\xa9\"/>", "caf\xc3\xa9" },
        { "UTF-8 with its mark", "\xef\xbb\xbf<ROOT v=\"\xe2\x82\xac\"/>", "\xe2\x82\xac" },
        { "Windows-1252", "<ROOT v=\"caf\xe9 \x80\"/>", "caf\xc3\xa9 \xe2\x82\xac" },
        { "a NUL written long inside a value", std::string ("<ROOT v=\"a\xc0\x80" "b\"/>"), "a\xc3\x80\xe2\x82\xac" "b" },
        { "a document, then a NUL written long and more", std::string ("<ROOT v=\"1\"/>\xc0\x80<MORE/>"), nullptr },
    };
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("encoding.xml");
        // Replaces the whole content, so one file name serves every case.
        file.replaceWithData (c.bytes.data(), c.bytes.size());
        XmlFileRead outcome {};
        const auto xml = readXmlFile (file, &outcome);
        if (c.value == nullptr)
        {
            EXPECT_EQ (xml, nullptr) << c.what;
            EXPECT_EQ (outcome, XmlFileRead::refused) << c.what;
            continue;
        }
        ASSERT_NE (xml, nullptr) << c.what;
        // The expected bytes are decoded explicitly as UTF-8, so both sides are compared as
        // characters.
        EXPECT_EQ (xml->getStringAttribute ("v"), juce::String::fromUTF8 (c.value)) << c.what;
    }
}

TEST_F (XmlFiles, AFileThatCannotBeReadIsKeptOrLeftAlone)
{
    // Nothing to keep: no file, or one that reads fine.
    for (const auto& file : { folder.getChildFile ("absent.xml"), write ("fine.xml", "<ROOT/>") })
    {
        // An empty File as the kept copy means that none was made. Replacing is allowed in both
        // cases, as nothing unreadable would be lost.
        const auto check = checkBeforeReplacing (file);
        EXPECT_TRUE (check.mayReplace);
        EXPECT_EQ (check.keptCopy, juce::File());
    }

    // A file that reads fine is kept too when asked.
    const auto asked = checkBeforeReplacing (folder.getChildFile ("fine.xml"), true);
    // The second argument asks for the copy even though the file parses. The file is the one the
    // loop above wrote.
    EXPECT_TRUE (asked.mayReplace);
    EXPECT_EQ (asked.keptCopy.loadFileAsString(), "<ROOT/>");

    // The element is never closed, so the file is refused as XML, yet its bytes can be read and
    // therefore copied.
    const auto broken = write ("broken.xml", "<ROOT><unclosed");
    const auto first = checkBeforeReplacing (broken);
    EXPECT_TRUE (first.mayReplace);
    EXPECT_EQ (first.keptCopy.getFileName(), "broken.xml.bak");
    EXPECT_EQ (first.keptCopy.loadFileAsString(), "<ROOT><unclosed");

    // A second copy never overwrites the first.
    const auto second = checkBeforeReplacing (broken);
    // The source is still in place after the first call, which copies and does not move, so a
    // second call finds it again and has to choose another name.
    EXPECT_TRUE (second.keptCopy.existsAsFile());
    EXPECT_NE (second.keptCopy, first.keptCopy);
    EXPECT_EQ (first.keptCopy.loadFileAsString(), "<ROOT><unclosed");

    // No read permission: no copy can be made, so the file must stay.
    const ObeyFilePermissions obey;
    const auto locked = folder.getChildFile ("locked.xml");
    ObeyFilePermissions::writeUnreadable (locked, "<ROOT mine=\"1\"/>");
    // Checks that the lock really holds for this process. If the file could still be read, the
    // expectations below would say nothing about unreadable files.
    ASSERT_FALSE (ObeyFilePermissions::canRead (locked));
    const auto refused = checkBeforeReplacing (locked);
    EXPECT_FALSE (refused.mayReplace);
    EXPECT_EQ (refused.keptCopy, juce::File());
    // The failed attempt must not leave an empty or partial copy behind either.
    EXPECT_FALSE (locked.getSiblingFile ("locked.xml.bak").exists());
}

// JUCE's PropertiesFile parses a file's bytes as UTF-8 whatever they are,
// while the strict check reads bytes that are not UTF-8 as another encoding:
// such a file is set aside too. A file marked as UTF-16 JUCE converts as the
// check does.
TEST_F (XmlFiles, ASettingsFileThatIsNotUtf8IsSetAside)
{
    // ff fe is the little-endian mark, and each ASCII character is followed by a zero byte, so '<'
    // becomes 3c 00. This holds for ASCII input only.
    const auto utf16 = [] (const std::string& ascii) {
        std::string bytes ("\xff\xfe");
        for (const char c : ascii)
            bytes += { c, '\0' };
        return bytes;
    };
    const std::string settings ("<PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES>");
    // a6 is a continuation byte with no lead byte before it. f4 announces a four-byte character,
    // but the next byte is the closing quote.
    const struct { const char* what; std::string bytes; bool setAside; } cases[] {
        { "UTF-8", "<PROPERTIES><VALUE name=\"a\" val=\"\xc3\xa9\"/></PROPERTIES>", false },
        { "UTF-8 after its mark", "\xef\xbb\xbf" + settings, false },
        { "UTF-16 after its mark", utf16 (settings), false },
        { "bytes that are no UTF-8", "<PROPERTIES><VALUE name=\"a\" val=\"\xa6\xaa\xbb\xb5\"/></PROPERTIES>", true },
        { "a lead byte before the quote", "<PROPERTIES><VALUE name=\"a\" val=\"\xf4\"/></PROPERTIES>", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A copy left by an earlier case would satisfy the check for app.settings.bak, or push the
        // new copy to another name.
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
            f.deleteFile();
        const auto file = folder.getChildFile ("app.settings");
        // The temporary stream is destroyed at the end of the statement, which closes the file
        // before it is examined.
        std::ofstream (file.getFullPathName().toStdString(), std::ios::binary) << c.bytes;

        EXPECT_TRUE (setAsideIfRefused (file));
        // Unlike checkBeforeReplacing, this moves the file: once set aside, it is gone from its
        // old name. The call returns true in both cases.
        EXPECT_EQ (file.existsAsFile(), ! c.setAside);
        const auto kept = folder.getChildFile ("app.settings.bak");
        ASSERT_EQ (kept.existsAsFile(), c.setAside);
        if (c.setAside)
        {
            // Compared as raw bytes, because loading the copy as text would convert the very bytes
            // that must survive unchanged.
            juce::MemoryBlock bytes;
            kept.loadFileAsData (bytes);
            EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()), c.bytes);
        }
    }
}

// juce::PropertiesFile parses every value with JUCE's parser when it saves:
// a value that parser could go round for ever on keeps the file aside, as a
// refused file does, and a file that cannot be kept aside is neither read
// nor written.
TEST_F (XmlFiles, SettingsHoldingAValueJucesParserCannotTakeAreKeptAside)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "app";
    options.filenameSuffix = ".settings";
    // An absolute path as the folder name makes the default file resolve to app.settings inside
    // the fixture's folder.
    options.folderName = folder.getFullPathName();
    const auto file = options.getDefaultFile();
    const auto keptCopies = [&] { return folder.findChildFiles (juce::File::findFiles, false, "*.bak*"); };

    // Hides the fixture's write. Building the document with XmlElement escapes the value, so the
    // file itself is well-formed XML and only the unescaped value can cause trouble. The second
    // entry, "other", gives the save below something to change.
    const auto write = [&file] (const juce::String& value) {
        juce::XmlElement doc ("PROPERTIES");
        for (const auto& [name, text] : { std::pair<const char*, juce::String> { "value", value }, { "other", "1" } })
        {
            auto* e = doc.createNewChildElement ("VALUE");
            e->setAttribute ("name", name);
            e->setAttribute ("val", text);
        }
        return doc.writeTo (file);
    };

    // The first and last rows hold the same value and differ only in the callback's answer, which
    // shows that a false from the caller is enough to have the file kept aside.
    const struct { const char* what; juce::String value; bool alsoSafe, keptAside; } cases[] {
        { "a word", "60|STEPS|0", true, false },
        { "XML", " <DEVICESETUP rate=\"48000\"/>", true, false },
        { "text JUCE's parser goes round for ever", "<PROPERTIES>*<1/<?\?>>", true, true },
        { "the same after spaces", " \n\t<1<?\?>>?\?<?\?<?J?>?><?\?\?>>", true, true },
        { "a word the caller refuses", "60|STEPS|0", false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
            f.deleteFile();
        ASSERT_TRUE (write (c.value));
        // Taken before opening, since opening may move the file away.
        const auto before = file.loadFileAsString();

        const auto settings = openSettingsSafely (options, [&c] (const juce::PropertySet&) { return c.alsoSafe; });
        const auto copies = keptCopies();
        // ASSERT, because copies[0] is read below when a copy is expected.
        ASSERT_EQ (copies.size(), c.keptAside ? 1 : 0);
        // After a file is kept aside the settings start empty, but they still belong to the same
        // path, so later saves create a new file there.
        ASSERT_EQ (settings->containsKey ("value"), ! c.keptAside);
        EXPECT_EQ (settings->getFile(), file);
        if (c.keptAside)
        {
            EXPECT_EQ (copies[0].loadFileAsString(), before);
        }

        // Saving parses every value.
        settings->setValue ("other", 2);
        EXPECT_TRUE (settings->saveIfNeeded());
    }

    // No copy can be made in a folder nobody may write to: the file stays as
    // it is, and the settings neither read nor write it.
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        f.deleteFile();
    ASSERT_TRUE (write ("<PROPERTIES>*<1/<?\?>>"));
    const auto before = file.loadFileAsString();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
    {
        // Lives only in this block, so it is gone before the folder's mode is put back. The
        // fixture needs that mode restored to delete what is inside.
        const ObeyFilePermissions obey;
        const auto settings = openSettingsSafely (options);
        // Settings tied to no file have nowhere to save, so the change below makes saveIfNeeded
        // return false.
        EXPECT_EQ (settings->getFile(), juce::File());
        EXPECT_FALSE (settings->containsKey ("value"));
        settings->setValue ("other", 2);
        EXPECT_FALSE (settings->saveIfNeeded());
    }
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_TRUE (keptCopies().isEmpty());
}

TEST_F (XmlFiles, UserFilesAreListedInNameOrderWithoutNamesJuceCannotHold)
{
    // Only three of these belong in the list. The others have another extension, are hidden, or
    // are named "mordavel" with no extension at all.
    for (const char* name : { "b.mordavel", "a10.mordavel", "a9.mordavel", "notes.txt", ".hidden.mordavel", "mordavel" })
        write (name, "x");
    // The extension matches, but a folder is not a file to list.
    folder.getChildFile ("folder.mordavel").createDirectory();
    // Names as an archive in another encoding leaves them: a stray
    // continuation byte, an over-long form, Latin-1.
    const std::string where = folder.getFullPathName().toStdString() + "/";
    // c1 81 is an over-long "A", and a lone e9 is é in Latin-1. The first literal is split because
    // the "c" after the escape would count as a hex digit.
    const std::string foreign[] { "ab\x80" "cdefghijklmnopqrstuvwxyz.mordavel", "\xc1\x81\xc1\x81.mordavel", "caf\xe9.mordavel" };
    for (const auto& name : foreign)
        std::ofstream ((where + name).c_str()) << "x";

    std::vector<juce::String> names;
    for (const auto& f : listUserFiles (folder, "mordavel"))
        names.push_back (f.getFileName());
    // Comparing vectors checks the order as well: a9 comes before a10 because the digits are
    // compared as numbers, where plain text order would put a10 first.
    EXPECT_EQ (names, (std::vector<juce::String> { "a9.mordavel", "a10.mordavel", "b.mordavel" }));

    // A folder that does not exist gives an empty list, the same as one with no matching files.
    EXPECT_TRUE (listUserFiles (folder.getChildFile ("absent"), "mordavel").empty());

    // Gone before the fixture's JUCE-made listing deletes the folder.
    for (const auto& name : foreign)
        std::filesystem::remove (where + name);
}
