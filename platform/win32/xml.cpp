// The XML document model on MSXML's DOMDocument, reached through COM. Texts
// cross in the system code page.
#include "platform/xml.h"

#include <windows.h>
#include <msxml2.h>
#include <objbase.h>

#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "xml_rules.h"

namespace platform {
namespace {

// Converts from the system code page: a first call sizes the result and a second fills it.
std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Narrow(const wchar_t* text, int length) {
  if (!text || length <= 0) return {};
  const int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, length, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

// Owns one BSTR and frees it on destruction; an empty Bstr holds null, which SysFreeString
// accepts. Out hands the slot to a COM getter, so use it only while the slot is empty, or the
// earlier string is not freed.
class Bstr {
 public:
  explicit Bstr(std::string_view text) : value_(SysAllocString(Wide(text).c_str())) {}
  Bstr() = default;
  ~Bstr() { SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR Get() const { return value_; }
  BSTR* Out() { return &value_; }
  // The length comes from SysStringLen, so a null BSTR gives an empty string.
  std::string Text() const { return Narrow(value_, static_cast<int>(SysStringLen(value_))); }

 private:
  BSTR value_ = nullptr;
};

// A path as the text variant the DOM's load and save take.
class PathVariant {
 public:
  // The VARIANT only borrows the BSTR that text_ owns and is never cleared, so Get's shallow copy
  // is valid only while this object lives.
  explicit PathVariant(const std::string& path) : text_(path) {
    VariantInit(&value_);
    value_.vt = VT_BSTR;
    value_.bstrVal = text_.Get();
  }
  VARIANT Get() const { return value_; }

 private:
  Bstr text_;
  VARIANT value_;
};

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

class MsxmlDocument final : public XmlDocument {
 public:
  // Initializes COM for this thread in apartment mode and records whether that succeeded, so the
  // destructor balances only a successful call. The versioned ProgID is tried before the older
  // one. Loading is made synchronous, so load returns with the whole file parsed, and white space
  // is kept as in the file. If the DOM cannot be made, COM is uninitialized again and the result
  // is null.
  static std::unique_ptr<XmlDocument> Make() {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CLSID domDocument;
    IXMLDOMDocument* document = nullptr;
    if ((SUCCEEDED(CLSIDFromProgID(L"Msxml2.DOMDocument", &domDocument)) ||
         SUCCEEDED(CLSIDFromProgID(L"Microsoft.XMLDOM", &domDocument))) &&
        SUCCEEDED(CoCreateInstance(domDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                   reinterpret_cast<void**>(&document)))) {
      document->put_async(VARIANT_FALSE);
      document->put_preserveWhiteSpace(VARIANT_TRUE);
      return std::unique_ptr<XmlDocument>(new (std::nothrow) MsxmlDocument(document, SUCCEEDED(com)));
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return nullptr;
  }

  ~MsxmlDocument() override {
    for (IXMLDOMElement* element : handles_) element->Release();
    document_->Release();
    if (comInitialized_) CoUninitialize();
  }

  XmlLoadResult Load(const std::string& path) override {
    // The old root is removed first, so a failed load leaves an empty document and no mark.
    Reset();
    byteOrderMark_.clear();
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(path.c_str());
    // An empty path or one that does not exist is Missing; a directory is Unreadable before the
    // DOM is asked.
    if (attributes == INVALID_FILE_ATTRIBUTES) return XmlLoadResult::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return XmlLoadResult::Unreadable;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    const PathVariant file(path);
    // A file that parses but has no root is also Unreadable. Calling DocumentElement here keeps
    // one more handle, which is released with the document.
    if (FAILED(document_->load(file.Get(), &loaded)) || loaded != VARIANT_TRUE || !DocumentElement()) {
      Reset();
      return XmlLoadResult::Unreadable;
    }
    byteOrderMark_ = ByteOrderMarkOf(path);
    return XmlLoadResult::Loaded;
  }

  // The DOM writes into a stream in memory as it would into the file.
  bool Serialize(std::string& bytes) override {
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return false;
    VARIANT destination;
    VariantInit(&destination);
    destination.vt = VT_UNKNOWN;
    destination.punkVal = stream;
    STATSTG status{};
    HGLOBAL memory = nullptr;
    // The size comes from Stat, since the memory block may be larger than what was written.
    bool ok = SUCCEEDED(document_->save(destination)) && SUCCEEDED(stream->Stat(&status, STATFLAG_NONAME)) &&
              SUCCEEDED(GetHGlobalFromStream(stream, &memory));
    if (ok) {
      const void* data = GlobalLock(memory);
      ok = data != nullptr;
      if (ok) bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(status.cbSize.QuadPart));
      GlobalUnlock(memory);
    }
    stream->Release();
    return ok && KeepUnicodeForm(bytes);
  }

  XmlElement DocumentElement() override {
    IXMLDOMElement* root = nullptr;
    // Without a root the DOM returns S_FALSE and no element, which gives an empty handle.
    return document_->get_documentElement(&root) == S_OK ? Keep(root) : XmlElement();
  }

  XmlElement CreateElement(std::string_view name) override {
    IXMLDOMElement* element = nullptr;
    const Bstr tag(name);
    // An invalid name returns an empty handle without reaching the DOM.
    return IsValidXmlName(name) && SUCCEEDED(document_->createElement(tag.Get(), &element)) ? Keep(element)
                                                                                           : XmlElement();
  }

  XmlElement AppendDocumentElement(XmlElement element) override {
    // A document takes one root, so with one already present the result is empty.
    if (!element || DocumentElement()) return {};
    return Append(document_, element);
  }

  XmlElement AppendChild(XmlElement parent, XmlElement child) override {
    return parent && child ? Append(Element(parent), child) : XmlElement();
  }

  bool RemoveChild(XmlElement parent, XmlElement child) override {
    if (!parent || !child) return false;
    IXMLDOMNode* removed = nullptr;
    // Fails when child is not a child of parent. The child's handle stays valid because the
    // document still holds it.
    if (Element(parent)->removeChild(Element(child), &removed) != S_OK) return false;
    removed->Release();
    return true;
  }

  XmlElement Parent(XmlElement element) override {
    if (!element) return {};
    IXMLDOMNode* parent = nullptr;
    if (Element(element)->get_parentNode(&parent) != S_OK || !parent) return {};
    // The root's parent is the document node, not an element, so it gives an empty handle.
    return KeepIfElement(parent);
  }

  // Walks the children in order and takes the first element whose node name equals name exactly,
  // case included, releasing each sibling it passes.
  XmlElement FirstChildElement(XmlElement parent, std::string_view name) override {
    if (!parent) return {};
    const Bstr wanted(name);
    IXMLDOMNode* child = nullptr;
    Element(parent)->get_firstChild(&child);
    while (child) {
      DOMNodeType type;
      Bstr childName;
      if (SUCCEEDED(child->get_nodeType(&type)) && type == NODE_ELEMENT && SUCCEEDED(child->get_nodeName(childName.Out())) &&
          VarBstrCmp(childName.Get(), wanted.Get(), LOCALE_INVARIANT, 0) == static_cast<HRESULT>(VARCMP_EQ)) {
        return KeepIfElement(child);
      }
      IXMLDOMNode* next = nullptr;
      child->get_nextSibling(&next);
      child->Release();
      child = next;
    }
    return {};
  }

  std::string Text(XmlElement element) override {
    Bstr text;
    // The DOM's text of an element joins the text of all its descendants.
    if (!element || FAILED(Element(element)->get_text(text.Out()))) return {};
    return text.Text();
  }

  bool SetText(XmlElement element, std::string_view text) override {
    if (!element || !IsValidXmlText(text)) return false;
    // The children go first, one by one, so that elements still held by a
    // handle outlive their removal (Wine's DOM frees what the text setter
    // replaces even while it is referenced).
    IXMLDOMNode* child = nullptr;
    while (Element(element)->get_firstChild(&child) == S_OK && child) {
      IXMLDOMNode* removed = nullptr;
      const HRESULT result = Element(element)->removeChild(child, &removed);
      child->Release();
      if (result != S_OK) return false;
      removed->Release();
    }
    if (text.empty()) return true;
    const Bstr value(text);
    return Element(element)->put_text(value.Get()) == S_OK;
  }

 private:
  MsxmlDocument(IXMLDOMDocument* document, bool comInitialized)
      : document_(document), comInitialized_(comInitialized) {}

  static IXMLDOMElement* Element(XmlElement element) { return reinterpret_cast<IXMLDOMElement*>(element.Node()); }

  // The document keeps every element it hands out until it is destroyed,
  // so that a handle stays valid as long as the interface promises.
  XmlElement Keep(IXMLDOMElement* element) {
    // Each call adds an entry, even for an element already kept, so one pointer can be listed and
    // released more than once, each time for a reference of its own.
    handles_.push_back(element);
    return XmlElement(reinterpret_cast<XmlNode*>(element));
  }

  // Takes over the node's reference and keeps the element reference from QueryInterface, so a node
  // that is not an element leaves nothing held.
  XmlElement KeepIfElement(IXMLDOMNode* node) {
    IXMLDOMElement* element = nullptr;
    const bool isElement = SUCCEEDED(node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element)));
    node->Release();
    return isElement ? Keep(element) : XmlElement();
  }

  template <typename Parent>
  XmlElement Append(Parent* parent, XmlElement child) {
    IXMLDOMNode* appended = nullptr;
    if (parent->appendChild(Element(child), &appended) != S_OK || !appended) return {};
    return KeepIfElement(appended);
  }

  // Some DOMs (Wine's) write UTF-8 without a byte-order mark whatever the
  // file was: a UTF-16 file goes back as UTF-16, a marked one with its mark.
  bool KeepUnicodeForm(std::string& bytes) const {
    // Nothing changes when the loaded file had no mark or the output already starts with it, and
    // output carrying some other mark is also left alone.
    if (byteOrderMark_.empty() || std::string_view(bytes).starts_with(byteOrderMark_)) return true;
    const bool marked = std::string_view(bytes).starts_with(kUtf8Mark) ||
                        std::string_view(bytes).starts_with(kUtf16LittleEndianMark) ||
                        std::string_view(bytes).starts_with(kUtf16BigEndianMark);
    if (marked) return true;
    // A UTF-8 mark is simply put back in front.
    if (byteOrderMark_ == kUtf8Mark) {
      bytes.insert(0, kUtf8Mark);
      return true;
    }
    // For a UTF-16 mark, the UTF-8 output is decoded and each 16-bit unit is written as two bytes
    // after the mark. The unit 0x00E9 becomes E9 00 in little-endian or 00 E9 in big-endian.
    // Output that does not decode fails.
    const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (length <= 0 && !bytes.empty()) return false;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), length);
    const bool bigEndian = byteOrderMark_ == kUtf16BigEndianMark;
    std::string utf16(byteOrderMark_);
    for (const wchar_t unit : wide) {
      const char low = static_cast<char>(unit & 0xFF);
      const char high = static_cast<char>((unit >> 8) & 0xFF);
      utf16.append(bigEndian ? std::initializer_list<char>{high, low} : std::initializer_list<char>{low, high});
    }
    bytes = std::move(utf16);
    return true;
  }

  // Reads at most three bytes, opening with every sharing mode so a file open elsewhere can still
  // be read. The UTF-8 mark is tried before the two UTF-16 ones, and an unreadable or short file
  // gives no mark.
  static std::string ByteOrderMarkOf(const std::string& path) {
    char start[3] = {};
    DWORD read = 0;
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    const bool ok = ReadFile(file, start, sizeof start, &read, nullptr) != 0;
    CloseHandle(file);
    const std::string_view bytes(start, ok ? read : 0);
    for (const std::string_view mark : {kUtf8Mark, kUtf16LittleEndianMark, kUtf16BigEndianMark}) {
      if (bytes.starts_with(mark)) return std::string(mark);
    }
    return {};
  }

  // Removes the root and releases both the removed node and the root reference taken here; handles
  // already given out stay valid because handles_ holds them.
  void Reset() {
    IXMLDOMElement* root = nullptr;
    if (document_->get_documentElement(&root) == S_OK && root) {
      IXMLDOMNode* removed = nullptr;
      if (document_->removeChild(root, &removed) == S_OK && removed) removed->Release();
      root->Release();
    }
  }

  IXMLDOMDocument* document_;
  bool comInitialized_;
  std::string byteOrderMark_;  // of the file loaded
  // One owned reference per element handed out, released by the destructor.
  std::vector<IXMLDOMElement*> handles_;
};

}  // namespace

// Null when COM, both DOM classes or the allocation fail.
std::unique_ptr<XmlDocument> XmlDocument::Create() { return MsxmlDocument::Make(); }

}  // namespace platform
