/*
 * Tests for platform::XmlDocument, which hands out XmlElement handles. Every lookup, edit, load
 * and save goes through the document object, and an empty handle tests false. Load tells apart a
 * missing file, an unusable file and a loaded one. Save is checked to round-trip texts, the
 * declaration, comments, processing instructions, entities, the byte-order mark and the file's
 * encoding. One document is created per test and reused across several Loads.
 */
#include "platform/xml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "plugin_fixture.h"

namespace veltra {
namespace {

using platform::XmlDocument;
using platform::XmlElement;
using platform::XmlLoadResult;

class XmlDocumentTest : public testing::PluginTest {
 protected:
  // Only the first test asserts that this is non-null.
  std::unique_ptr<XmlDocument> document = XmlDocument::Create();
};

TEST_F(XmlDocumentTest, LoadTellsAMissingFileFromOneItCannotUse) {
  ASSERT_TRUE(document);
  EXPECT_EQ(document->Load(ProfilePath()), XmlLoadResult::Missing);
  // An empty path also counts as missing, not as unusable.
  EXPECT_EQ(document->Load(""), XmlLoadResult::Missing);

  const struct {
    const char* description;
    const char* contents;
  } unusable[] = {{"not well-formed", "<profile><a>1</profile>"}, {"empty", ""}, {"text only", "just text"}};
  for (const auto& c : unusable) {
    WriteProfile(c.contents);
    EXPECT_EQ(document->Load(ProfilePath()), XmlLoadResult::Unreadable) << c.description;
    // After a failed Load there is no root to work on.
    EXPECT_FALSE(document->DocumentElement()) << c.description;
  }
  std::filesystem::remove(ProfilePath());
  std::filesystem::create_directory(ProfilePath());
  EXPECT_EQ(document->Load(ProfilePath()), XmlLoadResult::Unreadable) << "a directory";
  EXPECT_FALSE(document->Save(ProfilePath())) << "a directory";
}

TEST_F(XmlDocumentTest, ElementsAreFoundCreatedAndRemovedByName) {
  WriteProfile("<profile><a><k>one</k><k>two</k></a><b/></profile>");
  ASSERT_EQ(document->Load(ProfilePath()), XmlLoadResult::Loaded);
  const XmlElement root = document->DocumentElement();
  // FirstChildElement returns the first direct child with that name, so "one" is found rather than
  // "two".
  const XmlElement a = document->FirstChildElement(root, "a");
  const XmlElement k = document->FirstChildElement(a, "k");
  EXPECT_EQ(document->Text(k), "one");
  EXPECT_EQ(document->Text(document->FirstChildElement(document->Parent(k), "k")), "one");
  EXPECT_FALSE(document->Parent(root));
  EXPECT_FALSE(document->FirstChildElement(root, "k")) << "only children are searched";
  // An empty parent gives an empty result rather than failing.
  EXPECT_FALSE(document->FirstChildElement(XmlElement(), "a"));

  // AppendChild returns the appended element, which here is a new child of b.
  const XmlElement added = document->AppendChild(document->FirstChildElement(root, "b"), document->CreateElement("n"));
  ASSERT_TRUE(added);
  EXPECT_TRUE(document->SetText(added, "x"));
  EXPECT_FALSE(document->AppendDocumentElement(document->CreateElement("second"))) << "one root only";
  EXPECT_FALSE(document->CreateElement("1st")) << "not an XML name";
  EXPECT_FALSE(document->CreateElement("a b"));
  // RemoveChild checks that the element is a child of the given parent. k belongs to a, not to the
  // root.
  EXPECT_FALSE(document->RemoveChild(root, k)) << "not a child of the root";
  EXPECT_TRUE(document->RemoveChild(a, k));
  // After the first k is removed, the second one is found first.
  EXPECT_EQ(document->Text(document->FirstChildElement(a, "k")), "two");

  // Saving and reloading confirms that n and its text were written.
  ASSERT_TRUE(document->Save(ProfilePath()));
  ASSERT_EQ(document->Load(ProfilePath()), XmlLoadResult::Loaded);
  const XmlElement b = document->FirstChildElement(document->DocumentElement(), "b");
  EXPECT_EQ(document->Text(document->FirstChildElement(b, "n")), "x");
}

TEST_F(XmlDocumentTest, TextIsReplacedWholeAndRefusedWhereXmlCannotCarryIt) {
  const XmlElement root = document->AppendDocumentElement(document->CreateElement("profile"));
  ASSERT_TRUE(root);
  const XmlElement key = document->AppendChild(root, document->CreateElement("key"));
  document->AppendChild(key, document->CreateElement("inner"));
  // The markup characters are escaped on write, so reading back gives the original characters
  // unchanged.
  EXPECT_TRUE(document->SetText(key, "a < b & \"c\""));
  EXPECT_EQ(document->Text(key), "a < b & \"c\"");
  EXPECT_FALSE(document->FirstChildElement(key, "inner")) << "the text replaces what was inside";
  // Tab and line feed are allowed characters in XML.
  EXPECT_TRUE(document->SetText(key, "tab\tand\nline"));

  // The bell is a control character that XML 1.0 cannot carry, so the text is refused.
  EXPECT_FALSE(document->SetText(key, std::string("bell\a")));
  EXPECT_FALSE(document->SetText(XmlElement(), "x"));
  // Clearing the text is allowed and reads back as an empty string.
  EXPECT_TRUE(document->SetText(key, ""));
  EXPECT_EQ(document->Text(key), "");
}

TEST_F(XmlDocumentTest, ARewriteKeepsDeclarationCommentsEntitiesAndEncoding) {
  // An ISO-8859-1 file: the e-acute is the single byte 0xE9.
  WriteProfile(
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<!-- host profile -->\n"
      "<profile><Preferences><Title>Fr\xE9sage &amp; co</Title><?host keep?></Preferences></profile>");
  ASSERT_EQ(document->Load(ProfilePath()), XmlLoadResult::Loaded);
  const XmlElement preferences = document->FirstChildElement(document->DocumentElement(), "Preferences");
  // Texts cross as UTF-8 on Linux and in the system code page on Windows.
#if defined(_WIN32)
  EXPECT_EQ(document->Text(document->FirstChildElement(preferences, "Title")), "Fr\xE9sage & co");
#else
  EXPECT_EQ(document->Text(document->FirstChildElement(preferences, "Title")), "Fr\xC3\xA9sage & co");
#endif
  ASSERT_TRUE(document->Save(ProfilePath()));

  const std::string written = ReadProfile();
  EXPECT_NE(written.find("encoding=\"ISO-8859-1\""), std::string::npos) << written;
  EXPECT_NE(written.find("<!-- host profile -->"), std::string::npos) << written;
  EXPECT_NE(written.find("<?host keep?>"), std::string::npos) << written;
  EXPECT_NE(written.find("&amp; co"), std::string::npos) << written;
#if !defined(_WIN32)
  // Wine's DOM writes UTF-8 whatever the declaration says; Windows' own and
  // pugixml keep the file's encoding.
  EXPECT_NE(written.find("Fr\xE9sage &amp; co"), std::string::npos) << written;
#endif
}

// An ASCII text as UTF-16, little-endian.
std::string Utf16(std::string_view ascii) {
  std::string wide;
  // Each byte is followed by a zero byte. For example, "<" becomes "<\0". This is correct only for
  // ASCII input.
  for (const char c : ascii) wide.append({c, '\0'});
  return wide;
}

TEST_F(XmlDocumentTest, ARewriteKeepsEveryTextAndTheFilesEncoding) {
  // The body mixes whitespace-only texts, a character reference for carriage return, and a literal
  // CRLF inside a text.
  const std::string body =
      "<profile>\r\n\t<Preferences><Blank> </Blank><Tab>\t</Tab><Return>a&#13;b</Return><Lines>c\r\nd</Lines>"
      "<Empty/></Preferences>\r\n</profile>\r\n";
  const struct {
    const char* name;
    std::string byteOrderMark;
    std::string contents;
    std::string firstCharacter;  // after the mark, as the encoding writes "<"
  } files[] = {
      {"UTF-8", "", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + body, "<"},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + body, "<"},
      {"UTF-16", "\xFF\xFE", Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n" + body), Utf16("<")},
  };
  // The same checks run after the first load and after a save and reload, so nothing is lost by
  // the round trip.
  const auto expectTexts = [this](const char* when) {
    const XmlElement preferences = document->FirstChildElement(document->DocumentElement(), "Preferences");
    const auto text = [&](const char* key) { return document->Text(document->FirstChildElement(preferences, key)); };
    EXPECT_EQ(text("Blank"), " ") << when;
    EXPECT_EQ(text("Tab"), "\t") << when;
    EXPECT_EQ(text("Return"), "a\rb") << when;
    EXPECT_EQ(text("Lines"), "c\nd") << when << ": a line end in the file is a line feed";
    EXPECT_EQ(text("Empty"), "") << when;
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    WriteProfile(file.byteOrderMark + file.contents);
    ASSERT_EQ(document->Load(ProfilePath()), XmlLoadResult::Loaded);
    expectTexts("loaded");
    ASSERT_TRUE(document->Save(ProfilePath()));
    const std::string written = ReadProfile();
    // The compared prefix is the mark plus "<" in the file's encoding. That is 1 byte for plain
    // UTF-8, 3+1 for UTF-8 with a mark, and 2+2 for UTF-16.
    EXPECT_EQ(written.substr(0, file.byteOrderMark.size() + file.firstCharacter.size()),
              file.byteOrderMark + file.firstCharacter);
    ASSERT_EQ(document->Load(ProfilePath()), XmlLoadResult::Loaded);
    expectTexts("written and loaded again");
  }
}

}  // namespace
}  // namespace veltra
