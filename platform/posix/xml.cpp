// The XML document model on pugixml.
#include "platform/xml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <new>
#include <pugixml.hpp>
#include <string_view>

#include "xml_rules.h"

namespace platform {
namespace {

// Declarations, comments, processing instructions and the document type are
// kept, so that a rewrite leaves the rest of the file as it was; so is a text
// of blanks alone (a value of one space stays one space).
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments |
                                 pugi::parse_pi | pugi::parse_doctype | pugi::parse_ws_pcdata_single;

pugi::xml_node NodeOf(XmlElement element) {
  return pugi::xml_node(reinterpret_cast<pugi::xml_node_struct*>(element.Node()));
}

XmlElement ElementOf(pugi::xml_node node) {
  return node.type() == pugi::node_element ? XmlElement(reinterpret_cast<XmlNode*>(node.internal_object()))
                                           : XmlElement();
}

void AppendText(pugi::xml_node node, std::string& text) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text += child.value();
    } else if (child.type() == pugi::node_element) {
      AppendText(child, text);
    }
  }
}

class StringWriter : public pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
  std::string text;
};

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    } else if (errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  return n == 0;
}

bool StartsWithByteOrderMark(std::string_view bytes) {
  return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
         bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4));
}

// Every parser sees a line end in the file as a line feed; pugixml makes it
// one everywhere but in processing instructions and the document type.
void NormaliseLineEnds(pugi::xml_node node) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pi || child.type() == pugi::node_doctype) {
      std::string value = child.value();
      if (value.find('\r') == std::string::npos) continue;
      std::string normalised;
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\r') {
          normalised += value[i];
        } else if (i + 1 >= value.size() || value[i + 1] != '\n') {
          normalised += '\n';
        }
      }
      child.set_value(normalised.c_str());
    }
    NormaliseLineEnds(child);
  }
}

// An ASCII text as the encoding writes it.
std::string Encoded(std::string_view ascii, pugi::xml_encoding encoding) {
  if (encoding == pugi::encoding_utf16) {
    encoding = std::endian::native == std::endian::little ? pugi::encoding_utf16_le : pugi::encoding_utf16_be;
  } else if (encoding == pugi::encoding_utf32 || encoding == pugi::encoding_wchar) {
    encoding = std::endian::native == std::endian::little ? pugi::encoding_utf32_le : pugi::encoding_utf32_be;
  }
  std::string out;
  for (const char c : ascii) {
    switch (encoding) {
      case pugi::encoding_utf16_le: out.append({c, '\0'}); break;
      case pugi::encoding_utf16_be: out.append({'\0', c}); break;
      case pugi::encoding_utf32_le: out.append({c, '\0', '\0', '\0'}); break;
      case pugi::encoding_utf32_be: out.append({'\0', '\0', '\0', c}); break;
      default: out += c; break;
    }
  }
  return out;
}

// After the line ends were normalised, a carriage return left in the
// document is a character of a text (written "&#13;" or set by the plugin).
// pugixml writes it as it is, and every parser would read a line feed there:
// it goes out as the character reference.
std::string EscapeCarriageReturns(const std::string& bytes, pugi::xml_encoding encoding) {
  const std::string carriageReturn = Encoded("\r", encoding);
  const std::string reference = Encoded("&#13;", encoding);
  const std::size_t unit = carriageReturn.size();
  std::string escaped;
  escaped.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size(); at += unit) {
    if (bytes.compare(at, unit, carriageReturn) == 0) {
      escaped += reference;
    } else {
      escaped.append(bytes, at, unit);
    }
  }
  return escaped;
}

class PugiDocument final : public XmlDocument {
 public:
  XmlLoadResult Load(const std::string& path) override {
    document_.reset();
    encoding_ = pugi::encoding_auto;
    byteOrderMark_ = false;
    struct stat info {};
    if (path.empty() || (::stat(path.c_str(), &info) != 0 && errno == ENOENT)) return XmlLoadResult::Missing;
    // Anything but a plain file (a directory, a device) is no profile.
    std::string bytes;
    if (!S_ISREG(info.st_mode) || !ReadWholeFile(path, bytes)) return XmlLoadResult::Unreadable;
    const pugi::xml_parse_result result =
        document_.load_buffer(bytes.data(), bytes.size(), kParseFlags, pugi::encoding_auto);
    if (!result) {
      document_.reset();
      return XmlLoadResult::Unreadable;
    }
    NormaliseLineEnds(document_);
    // Written back in the encoding it came in.
    encoding_ = result.encoding;
    byteOrderMark_ = StartsWithByteOrderMark(bytes);
    return XmlLoadResult::Loaded;
  }

  bool Serialize(std::string& bytes) override {
    StringWriter writer;
    const unsigned format = pugi::format_default | (byteOrderMark_ ? pugi::format_write_bom : 0u);
    document_.save(writer, "\t", format, encoding_);
    bytes = EscapeCarriageReturns(writer.text, encoding_);
    return true;
  }

  XmlElement DocumentElement() override { return ElementOf(document_.document_element()); }

  XmlElement CreateElement(std::string_view name) override {
    if (!IsValidXmlName(name)) return {};
    // pugixml has no element outside a tree: new elements wait in a
    // document of their own until they are appended.
    return ElementOf(unattached_.append_child(std::string(name).c_str()));
  }

  XmlElement AppendDocumentElement(XmlElement element) override {
    if (document_.document_element()) return {};
    return Adopt(document_, element);
  }

  XmlElement AppendChild(XmlElement parent, XmlElement child) override {
    const pugi::xml_node parentNode = NodeOf(parent);
    if (!parent || parentNode.root() != document_) return {};
    return Adopt(parentNode, child);
  }

  bool RemoveChild(XmlElement parent, XmlElement child) override {
    if (!parent || !child || NodeOf(child).parent() != NodeOf(parent)) return false;
    return NodeOf(parent).remove_child(NodeOf(child));
  }

  XmlElement Parent(XmlElement element) override { return element ? ElementOf(NodeOf(element).parent()) : XmlElement(); }

  XmlElement FirstChildElement(XmlElement parent, std::string_view name) override {
    if (!parent) return {};
    return ElementOf(NodeOf(parent).child(std::string(name).c_str()));
  }

  std::string Text(XmlElement element) override {
    std::string text;
    if (element) AppendText(NodeOf(element), text);
    return text;
  }

  bool SetText(XmlElement element, std::string_view text) override {
    if (!element || !IsValidXmlText(text)) return false;
    pugi::xml_node node = NodeOf(element);
    while (node.first_child()) {
      if (!node.remove_child(node.first_child())) return false;
    }
    if (text.empty()) return true;
    pugi::xml_node textNode = node.append_child(pugi::node_pcdata);
    return textNode && textNode.set_value(std::string(text).c_str());
  }

 private:
  XmlElement Adopt(pugi::xml_node parent, XmlElement element) {
    pugi::xml_node node = NodeOf(element);
    if (!element || node.root() != unattached_) return {};
    const pugi::xml_node adopted = parent.append_copy(node);
    if (!adopted) return {};
    unattached_.remove_child(node);
    return ElementOf(adopted);
  }

  pugi::xml_document document_;
  pugi::xml_document unattached_;
  pugi::xml_encoding encoding_ = pugi::encoding_auto;
  bool byteOrderMark_ = false;
};

}  // namespace

std::unique_ptr<XmlDocument> XmlDocument::Create() {
  return std::unique_ptr<XmlDocument>(new (std::nothrow) PugiDocument);
}

}  // namespace platform
