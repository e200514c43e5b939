/*
 * Maps HTML tag names to small ids and per-tag flags. The table's index is the id, and at compile
 * time each known name is packed into a key of two words and a length, and a multiplier is
 * searched under which every key gets its own slot among 2048. A lookup packs the given name the
 * same way, reads the id stored at its slot, and confirms it by comparing the stored key, so an
 * unknown name that lands on a used slot still gives Unknown. The case-insensitive lookup lowers
 * ASCII letters inside the packed words, which matches because the stored keys come from
 * lower-case names.
 */
#include "common/tags.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace tidewell {
namespace {

// Entry i is TagId i: entry 0, with an empty name and no flags, stands for Unknown, and the names
// after it must stay in the byte order of the enum.
constexpr TagInfo kTags[] = {
    {"", 0},
    {"a", kInline},
    {"abbr", kInline},
    {"address", kBlock},
    {"annotation-xml", 0},
    {"applet", 0},
    {"area", kInline | kVoid | kParserVoid | kSerializedVoid},
    {"article", kBlock},
    {"aside", kBlock},
    {"audio", kInline},
    {"b", kInline},
    {"base", kVoid | kParserVoid | kSerializedVoid | kMetadataContent},
    {"basefont", kSerializedVoid},
    {"bdi", kInline},
    {"bdo", kInline},
    {"bgsound", kSerializedVoid},
    {"big", 0},
    {"blockquote", kBlock},
    {"body", 0},
    {"br", kInline | kVoid | kParserVoid | kSerializedVoid | kSpaceBetweenDropped},
    {"button", kInline},
    {"canvas", kBlock},
    {"caption", 0},
    {"center", 0},
    {"cite", kInline},
    {"code", kInline},
    {"col", kVoid | kParserVoid | kSerializedVoid},
    {"colgroup", 0},
    {"command", 0},
    {"data", kInline},
    {"datalist", 0},
    {"dd", kBlock},
    {"del", kInline},
    {"desc", 0},
    {"details", 0},
    {"dfn", kInline},
    {"dialog", 0},
    {"dir", 0},
    {"div", kBlock},
    {"dl", kBlock},
    {"dt", kBlock},
    {"em", kInline},
    {"embed", kInline | kVoid | kParserVoid | kSerializedVoid},
    {"fieldset", kBlock},
    {"figcaption", kBlock},
    {"figure", kBlock},
    {"font", 0},
    {"footer", kBlock},
    {"foreignobject", 0},
    {"form", kBlock},
    {"frame", kSerializedVoid},
    {"frameset", 0},
    {"graphic", 0},
    {"h1", kBlock},
    {"h2", kBlock},
    {"h3", kBlock},
    {"h4", kBlock},
    {"h5", kBlock},
    {"h6", kBlock},
    {"head", 0},
    {"header", kBlock},
    {"hgroup", 0},
    {"hr", kBlock | kVoid | kParserVoid | kSerializedVoid | kSpaceBetweenDropped},
    {"html", 0},
    {"i", kInline},
    {"iframe", kRawText},
    {"image", 0},
    {"img", kInline | kVoid | kParserVoid | kSerializedVoid | kSpaceBetweenDropped},
    {"input", kInline | kVoid | kParserVoid | kSerializedVoid | kSpaceBetweenDropped},
    {"ins", kInline},
    {"kbd", kInline},
    {"keygen", kParserVoid | kSerializedVoid},
    {"label", kInline},
    {"legend", 0},
    {"li", kBlock},
    {"link", kVoid | kParserVoid | kSerializedVoid | kMetadataContent | kSpaceBetweenDropped},
    {"listing", 0},
    {"main", kBlock},
    {"malignmark", 0},
    {"map", kInline},
    {"mark", kInline},
    {"marquee", 0},
    {"math", 0},
    {"menu", 0},
    {"meta", kVoid | kParserVoid | kSerializedVoid | kMetadataContent | kSpaceBetweenDropped},
    {"meter", kInline},
    {"mglyph", 0},
    {"mi", 0},
    {"mn", 0},
    {"mo", 0},
    {"ms", 0},
    {"mtext", 0},
    {"nav", kBlock},
    {"nobr", 0},
    {"noembed", kRawText},
    {"noframes", kRawText},
    {"noscript", kMetadataContent},
    {"object", kInline},
    {"ol", kBlock},
    {"optgroup", 0},
    {"option", 0},
    {"output", kInline},
    {"p", kBlock},
    {"param", kInline | kVoid | kParserVoid | kSerializedVoid},
    {"picture", kInline},
    {"plaintext", 0},
    {"pre", kBlock},
    {"progress", kInline},
    {"q", kInline},
    {"rb", 0},
    {"rp", kInline},
    {"rt", kInline},
    {"rtc", 0},
    {"ruby", kInline},
    {"s", kInline},
    {"samp", kInline},
    {"script", kRawText | kMetadataContent},
    {"search", 0},
    {"section", kBlock},
    {"select", kInline},
    {"small", kInline},
    {"source", kInline | kVoid | kParserVoid | kSerializedVoid},
    {"span", kInline},
    {"strike", kInline},
    {"strong", kInline},
    {"style", kRawText | kMetadataContent},
    {"sub", kInline},
    {"summary", 0},
    {"sup", kInline},
    {"svg", 0},
    {"table", kBlock},
    {"tbody", 0},
    {"td", 0},
    {"template", kMetadataContent},
    {"textarea", kInline | kEscapableRawText},
    {"tfoot", kBlock},
    {"th", 0},
    {"thead", 0},
    {"time", kInline},
    {"title", kEscapableRawText | kMetadataContent},
    {"tr", 0},
    {"track", kInline | kVoid | kParserVoid | kSerializedVoid},
    {"tt", 0},
    {"u", kInline},
    {"ul", kBlock},
    {"var", kInline},
    {"video", kInline},
    {"wbr", kInline | kVoid | kParserVoid | kSerializedVoid},
    {"xmp", kRawText},
};
constexpr std::size_t kTagCount = sizeof(kTags) / sizeof(kTags[0]);
// The hash table stores ids as uint8_t, so every index must fit in a byte.
static_assert(kTagCount < 256, "TagId holds a byte");

constexpr bool names_in_order() {
  // Starts at 2, so entry 0 (Unknown) is left out of the order check.
  for (std::size_t i = 2; i < kTagCount; ++i) {
    if (!(kTags[i - 1].name < kTags[i].name)) return false;
  }
  return true;
}
static_assert(names_in_order(), "the table is in byte order of the names, like TagId");

// The length of "annotation-xml", the longest name; longer input is rejected before key_of, whose
// loads assume 1 to 14 bytes.
constexpr std::size_t kLongestName = 14;

// A name as two words that together hold every byte of it (overlapping
// loads from both ends; names shorter than 4 bytes are packed into one),
// with its length: equal keys are equal names.
struct NameKey {
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  std::size_t length = 0;
  constexpr bool operator==(const NameKey&) const = default;
};

constexpr std::uint64_t little_endian_word(const char* p, std::size_t bytes) {
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < bytes; ++i) w |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return w;
}

template <std::size_t Bytes>
std::uint64_t load_word(const char* p) {
  // On a little-endian host one memcpy gives the same value as the byte loop; elsewhere the loop
  // keeps keys identical to those built at compile time.
  if constexpr (std::endian::native == std::endian::little) {
    if constexpr (Bytes == 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      return w;
    } else {
      std::uint32_t w;
      std::memcpy(&w, p, 4);
      return w;
    }
  } else {
    return little_endian_word(p, Bytes);
  }
}

// A word of `Bytes` bytes at p, in little-endian order.
template <std::size_t Bytes>
constexpr std::uint64_t word_at(const char* p) {
  // std::memcpy cannot run in constant evaluation, so the compile-time path assembles bytes; both
  // paths agree, so runtime keys match the table's.
  return std::is_constant_evaluated() ? little_endian_word(p, Bytes) : load_word<Bytes>(p);
}

// The key of a name of 1 to kLongestName bytes.
constexpr NameKey key_of(const char* p, std::size_t length) {
  NameKey key;
  key.length = length;
  // Overlapping loads cover every byte: "blockquote" (10) gives head "blockquo" and tail
  // "ockquote"; "aside" (5) gives "asid" and "side".
  if (length >= 8) {
    key.head = word_at<8>(p);
    key.tail = word_at<8>(p + length - 8);
  } else if (length >= 4) {
    key.head = word_at<4>(p);
    key.tail = word_at<4>(p + length - 4);
  } else {
    // Bytes 0, length/2 and length-1 cover 1 to 3 bytes: "br" packs b, r, r, and "a" packs a three
    // times; the length tells them apart, and tail stays 0.
    key.head = std::uint64_t{static_cast<unsigned char>(p[0])} |
               std::uint64_t{static_cast<unsigned char>(p[length / 2])} << 8 |
               std::uint64_t{static_cast<unsigned char>(p[length - 1])} << 16;
  }
  return key;
}

// ASCII "A" to "Z" lowered in every byte of a word, the other bytes kept.
constexpr std::uint64_t fold_word(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  // Clearing bit 7 keeps each byte below 0x80, so the additions below never carry into the next
  // byte.
  const std::uint64_t low7 = w & (0x7F * kOnes);
  const std::uint64_t at_least_a = low7 + (0x80 - 'A') * kOnes;
  const std::uint64_t past_z = low7 + (0x80 - 'Z' - 1) * kOnes;
  // Bit 7 is set only for bytes in 'A'..'Z' that were ASCII: for 'B' (0x42), 0x42+0x3F=0x81 sets
  // it and 0x42+0x25=0x67 does not, so shifting 0x80 right by 2 ors in 0x20, giving 'b' (0x62);
  // zero padding bytes stay zero.
  const std::uint64_t upper = at_least_a & ~past_z & ~w & (0x80 * kOnes);
  return w | (upper >> 2);
}

// Perfect hashing of the known names: a multiplier under which no two of
// them share a slot, found at compile time.
constexpr unsigned kSlotBits = 11;
constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;

constexpr std::size_t slot_of(const NameKey& key, std::uint64_t multiplier) {
  // The tail is multiplied by an odd constant before the xor so that head and tail do not cancel,
  // and the length is mixed in.
  const std::uint64_t mixed = key.head ^ (key.tail * 0x9E3779B97F4A7C15ull) ^ key.length;
  // The top kSlotBits bits of the product give a slot in [0, 2048).
  return static_cast<std::size_t>((mixed * multiplier) >> (64 - kSlotBits));
}

constexpr std::uint64_t find_multiplier() {
  std::uint64_t multiplier = 0xD6E8FEB86659FD93ull;
  // Tries up to 100000 multipliers, starting from a fixed one; 0 means none was found, which the
  // static_assert below turns into a build error.
  for (int attempt = 0; attempt < 100000; ++attempt) {
    bool used[kSlots] = {};
    bool clash = false;
    // Entry 0 is skipped, since Unknown is never looked up by name.
    for (std::size_t i = 1; i < kTagCount && !clash; ++i) {
      const std::size_t slot = slot_of(key_of(kTags[i].name.data(), kTags[i].name.size()), multiplier);
      clash = used[slot];
      used[slot] = true;
    }
    if (!clash) return multiplier;
    multiplier += 0x9E3779B97F4A7C16ull;  // odd plus even: stays odd
  }
  return 0;
}

struct NameTable {
  std::uint64_t multiplier = find_multiplier();
  // Maps a slot to an id; each slot holds at most one known name, because the multiplier was
  // checked to separate them all.
  std::uint8_t ids[kSlots] = {};  // 0 (Unknown): no name hashes there
  // The full key of each id, compared on lookup to reject other names that hash to the same slot.
  NameKey keys[kTagCount] = {};

  constexpr NameTable() {
    for (std::size_t i = 1; i < kTagCount; ++i) {
      keys[i] = key_of(kTags[i].name.data(), kTags[i].name.size());
      ids[slot_of(keys[i], multiplier)] = static_cast<std::uint8_t>(i);
    }
  }
};
// Inside starts_html_block a local array of the same name shadows this table.
constexpr NameTable kNames{};
static_assert(kNames.multiplier != 0, "no perfect hash of the tag names found");

TagId lookup(const NameKey& key) {
  const std::uint8_t id = kNames.ids[slot_of(key, kNames.multiplier)];
  // A slot match alone is not enough: any name can land on a used slot, so the key must also be
  // equal, and for names of 1 to 14 bytes equal keys mean equal bytes.
  return id != 0 && kNames.keys[id] == key ? static_cast<TagId>(id) : TagId::Unknown;
}

}  // namespace

const TagInfo& tag_info(TagId id) {
  const auto index = static_cast<std::size_t>(id);
  // Any value cast to TagId beyond the table gives the Unknown entry instead of reading past the
  // end.
  return kTags[index < kTagCount ? index : 0];
}

TagId tag_id(std::string_view name) {
  // An empty or overlong name can't be known, and key_of must not read it; the comparison is byte
  // for byte, so "BR" gives Unknown here.
  if (name.empty() || name.size() > kLongestName) return TagId::Unknown;
  return lookup(key_of(name.data(), name.size()));
}

bool starts_html_block(std::string_view lower_name) {
  // In byte order, for the binary search.
  static constexpr std::string_view kNames[] = {
      "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center", "col",
      "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer",
      "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hr", "html", "iframe",
      "legend", "li", "link", "main", "menu", "menuitem", "nav", "noframes", "ol", "optgroup", "option", "p",
      "param", "pre", "script", "search", "section", "style", "summary", "table", "tbody", "td", "textarea",
      "tfoot", "th", "thead", "title", "tr", "track", "ul",
  };
  // binary_search needs the list sorted; this fails the build if an insertion breaks the order.
  static_assert(std::is_sorted(std::begin(kNames), std::end(kNames)));
  // The match is exact, so the caller must lower-case the name first.
  return std::binary_search(std::begin(kNames), std::end(kNames), lower_name);
}

TagId tag_id_ignore_case(std::string_view name) {
  if (name.empty() || name.size() > kLongestName) return TagId::Unknown;
  NameKey key = key_of(name.data(), name.size());
  // Folding the words gives the same key as folding the name first, because each byte keeps its
  // position; bytes at or above 0x80 are left as they are.
  key.head = fold_word(key.head);
  key.tail = fold_word(key.tail);
  return lookup(key);
}

}  // namespace tidewell
