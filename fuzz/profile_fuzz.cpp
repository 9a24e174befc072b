// The profile: the input is the file the host names, whatever it holds. The
// plugin loads it, goes online (the configuration record is built from what
// it read), runs a few cycles and saves at its stop; then a second session
// loads and saves what the first one wrote.
//
// Beyond the sanitizers it checks the user's file:
//   - a profile the plugin cannot read is left byte for byte;
//   - of one it can read, everything but the plugin's own section survives
//     the session: elements, attributes, texts (blanks included), comments,
//     processing instructions, the document type and the declaration;
//   - load then save is a fixpoint: the second session writes the file the
//     first one wrote.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "cycle/cycle.h"
#include "cycle/status_record.h"
#include "link/wire.h"
#include "platform/xml.h"
#include "plugin_session.h"
#include "settings/profile_store.h"

namespace veltra::fuzz {
namespace {

// How the plugin's backend reads a profile.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments |
                                 pugi::parse_pi | pugi::parse_doctype | pugi::parse_ws_pcdata_single;

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "profile: %s\n", what.c_str());
  std::abort();
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every parser reads a line end as a line feed; the backend makes the ones
// in processing instructions and the document type so, too.
std::string LineFeeds(std::string_view text) {
  std::string normalised;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      normalised += text[i];
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      normalised += '\n';
    }
  }
  return normalised;
}

bool IsPluginSection(pugi::xml_node node) {
  const pugi::xml_node root = node.parent();
  return node.type() == pugi::node_element && root.type() == pugi::node_element && root.parent() == node.root() &&
         std::string_view(node.name()) == settings::kPluginSection;
}

// The node and everything below it, as a text that two equal trees share;
// the plugin's first section under the root is left out.
void Describe(pugi::xml_node node, std::string& out, bool& pluginSectionSeen) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (IsPluginSection(child) && !pluginSectionSeen) {
      pluginSectionSeen = true;
      continue;
    }
    out += std::to_string(child.type()) + "<" + child.name() + ">";
    for (pugi::xml_attribute attribute = child.first_attribute(); attribute; attribute = attribute.next_attribute()) {
      out += std::string(" ") + attribute.name() + "=" + attribute.value();
    }
    const bool keepsLineEnds = child.type() != pugi::node_pi && child.type() != pugi::node_doctype;
    out += "[" + (keepsLineEnds ? std::string(child.value()) : LineFeeds(child.value())) + "]{";
    Describe(child, out, pluginSectionSeen);
    out += "}";
  }
}

// A profile without a declaration may get one.
std::string HostPart(const std::string& bytes, bool keepDeclaration) {
  pugi::xml_document document;
  if (!document.load_buffer(bytes.data(), bytes.size(), kParseFlags, pugi::encoding_auto)) return "<not XML>";
  if (!keepDeclaration && document.first_child().type() == pugi::node_declaration) {
    document.remove_child(document.first_child());
  }
  std::string out;
  bool pluginSectionSeen = false;
  Describe(document, out, pluginSectionSeen);
  return out;
}

bool HasDeclaration(const std::string& bytes) {
  pugi::xml_document document;
  return document.load_buffer(bytes.data(), bytes.size(), kParseFlags, pugi::encoding_auto) &&
         document.first_child().type() == pugi::node_declaration;
}

// The plugin's start, a Reset, a few cycles with an idle controller, and
// its stop.
void RunSession() {
  PluginSession session;
  session.host.Write(host::PlannerBlock::AxisStepsPerUnit, 0, 1000.0);
  session.Start(PluginSession::ProfilePath());
  if (session.ResetOnline()) {
    session.host.Plugin().Update();
    const wire::Bytes<cycle::StatusRecord> idle = wire::Encode(cycle::StatusRecord{});
    for (int tick = 0; tick < 3; ++tick) {
      session.controller.SendCommandChannel(idle);
      session.clock.Advance(cycle::kCyclePeriodMs);
      cycle::RunCycle();
    }
  }
  session.Stop();
}

}  // namespace
}  // namespace veltra::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltra::fuzz;
  const std::string path = PluginSession::ProfilePath();
  const std::string kept = path + ".veltra.xml";
  std::remove(kept.c_str());
  const std::string original(reinterpret_cast<const char*>(data), size);
  WriteFile(path, original);
  const bool readable = platform::XmlDocument::Create()->Load(path) == platform::XmlLoadResult::Loaded;

  RunSession();
  const std::string first = ReadFile(path);
  if (!readable) {
    if (first != original) Finding("a profile the plugin cannot read was changed");
    return 0;
  }
  if (HostPart(first, HasDeclaration(original)) != HostPart(original, HasDeclaration(original))) {
    Finding("the host's part of the profile changed");
  }

  RunSession();
  if (ReadFile(path) != first) Finding("a second load and save changed what the first one wrote");
  return 0;
}
