// Writes the browser's language file: one element per key of the text table
// with its English text, under the document element "Ledgerview".
//   ledgerview_texts_xml <output path>
#include <cstdio>
#include <pugixml.hpp>
#include <string>

#include "ledgerview/core/ledgerview_texts.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output path>\n", argv[0]);
    return 2;
  }
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = doc.append_child("Ledgerview");
  for (const auto& text : kex::ledgerview::AllTexts()) {
    const std::string key(text.key);
    pugi::xml_node node = root.child(key.c_str());
    if (node) continue;  // a key listed twice keeps its first text
    node = root.append_child(key.c_str());
    node.append_child("EN").text().set(std::string(text.text).c_str());
  }
  const std::string tmp = std::string(argv[1]) + ".tmp";
  if (!doc.save_file(tmp.c_str(), "  ", pugi::format_default, pugi::encoding_utf8) ||
      std::rename(tmp.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
