/*
 * Gives each distinct (url, title) pair a reference-link number, then writes the collected
 * definitions one per line in Markdown or Djot form. register_reference returns the existing
 * number for a repeated pair; otherwise it appends a new entry. append_reference_definitions
 * writes the entries in insertion order.
 */
#include <string>

#include "converter/text/processing.hpp"
#include "converter/walk/context.hpp"

namespace tidewell {

std::uint64_t register_reference(ReferenceLinkCollector& collector, std::string url,
                                 std::optional<std::string> title) {
  ReferenceKey key{std::move(url), std::move(title)};
  if (auto it = collector.index.find(key); it != collector.index.end()) return it->second;
  // Numbers count from 1 in order of first use: with two entries stored, the next new pair gets 3.
  const std::uint64_t number = collector.entries.size() + 1;
  collector.entries.push_back(ReferenceEntry{key.url, number, key.title});
  collector.index.emplace(std::move(key), number);
  return number;
}

void append_reference_definitions(const ReferenceLinkCollector& collector, bool djot, std::string& output) {
  for (const ReferenceEntry& entry : collector.entries) {
    // In Djot the title goes in an attribute line before the definition instead of after the
    // destination.
    if (djot && entry.title) {
      output += "{title=\"";
      append_djot_attribute_value(*entry.title, output);
      output += "\"}\n";
    }
    output += '[';
    output += std::to_string(entry.number);
    output += "]: ";
    if (djot) {
      append_djot_reference_destination(entry.url, output);
    } else {
      append_link_destination(entry.url, false, output);
      if (entry.title) {
        output += " \"";
        append_link_title(*entry.title, output);
        output += '"';
      }
    }
    output += '\n';
  }
}

}  // namespace tidewell
