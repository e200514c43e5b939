/*
 * Prepares raw input for conversion. prepare_input transcodes BOM-less UTF-16 when its NUL bytes
 * sit on one offset of the byte pairs, then runs the binary refusal test on the result. Only
 * accepted text goes on to have NUL bytes removed, line endings normalised and self-closing tags
 * spaced. Each step that changes the text replaces PreparedInput::owned and the view the next step
 * reads, so unchanged text is never copied. The UTF-16 guess and the refusal test look at no more
 * than kInspectedBytes bytes, besides the leading signatures and the size.
 */
#include "converter/entry/input_guard.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/byte_classes.hpp"
#include "common/raw_text.hpp"
#include "common/utf8.hpp"

namespace tidewell {
namespace {

constexpr std::size_t kWindow = kInspectedBytes;

std::string transcode_utf16(std::string_view text, bool little_endian) {
  std::string out;
  out.reserve(text.size());
  // With last set to true, a trailing odd byte is dropped and a waiting high surrogate becomes
  // U+FFFD.
  Utf16Decoder(little_endian).decode(text, true, out);
  return out;
}

// The bytes of a tag name that gets a spaced "/>": a table, as the test runs
// on every byte of every name.
constexpr std::array<bool, 256> kNameBytes = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == ':' || c == '_';
  }
  return table;
}();

bool is_name_byte(unsigned char c) { return kNameBytes[c]; }

bool is_ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

Utf16Guess guess_utf16(std::string_view text) {
  const std::size_t window = std::min(text.size(), kWindow);
  std::size_t even = 0, odd = 0;
  for (std::size_t i = 0; i < window; ++i) {
    // NULs are counted by offset parity: ASCII as UTF-16LE, such as "<\0h\0", puts its zero bytes
    // at the odd offsets 1 and 3.
    if (text[i] == '\0') ++((i & 1) ? odd : even);
  }
  const std::size_t total = even + odd;
  Utf16Guess guess;
  // Fewer than two NULs, or an empty window, leave the default guess: not UTF-16.
  if (total < 2 || window == 0) return guess;
  const double ratio = static_cast<double>(total) / static_cast<double>(window);
  const double skew = static_cast<double>(std::max(even, odd)) / static_cast<double>(total);
  // Example: a window of 8192 bytes with 4000 NULs, 3990 of them odd, gives a ratio of about 0.49
  // and a skew of about 0.998, so the text counts as UTF-16.
  guess.is_utf16 = ratio >= 0.2 && skew >= 0.9;
  // A tie between the counts picks little endian.
  guess.little_endian = odd >= even;
  return guess;
}

void Utf16Decoder::decode(std::string_view bytes, bool last, std::string& out) {
  std::size_t i = 0;
  // Builds one 16-bit code unit from two bytes in the decoder's byte order.
  auto unit = [&](unsigned char a, unsigned char b) -> char16_t {
    return static_cast<char16_t>(little_endian_ ? (a | (b << 8)) : ((a << 8) | b));
  };
  auto take = [&](char16_t u) {
    // A waiting high surrogate is always consumed by the next unit: paired with a low surrogate
    // into one code point, or else written as U+FFFD, after which the unit is handled on its own.
    if (high_surrogate_ != 0) {
      const char16_t high = high_surrogate_;
      high_surrogate_ = 0;
      if (u >= 0xDC00 && u <= 0xDFFF) {
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        append_utf8(out, 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (u - 0xDC00));
        return;
      }
      append_utf8(out, 0xFFFD);
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      high_surrogate_ = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, u);
    }
  };
  // A byte left over from the previous piece pairs with this piece's first byte; an empty piece
  // leaves it waiting.
  if (has_odd_byte_ && !bytes.empty()) {
    take(unit(odd_byte_, static_cast<unsigned char>(bytes[0])));
    has_odd_byte_ = false;
    i = 1;
  }
  for (; i + 1 < bytes.size(); i += 2) {
    take(unit(static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(bytes[i + 1])));
  }
  if (i < bytes.size()) {
    has_odd_byte_ = true;
    odd_byte_ = static_cast<unsigned char>(bytes[i]);
  }
  // On the last piece an odd byte is dropped without output, while an unpaired high surrogate
  // still yields U+FFFD.
  if (last) {
    has_odd_byte_ = false;
    if (high_surrogate_ != 0) {
      high_surrogate_ = 0;
      append_utf8(out, 0xFFFD);
    }
  }
}

std::string remove_nul_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const void* hit = std::memchr(text.data() + pos, '\0', text.size() - pos);
    const std::size_t end = hit ? static_cast<const char*>(hit) - text.data() : text.size();
    out.append(text.data() + pos, end - pos);
    // After the final run, end equals the size, so pos passes the size by one and the loop ends.
    pos = end + 1;
  }
  return out;
}

std::optional<std::string> detect_binary_input(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const char* signature = nullptr;
  if (text.size() >= 4 && b[0] == 'P' && b[1] == 'K' &&
      ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6) || (b[2] == 7 && b[3] == 8))) {
    signature = "zip archive";
  } else if (text.size() >= 5 && text.substr(0, 5) == "%PDF-") {
    signature = "PDF data";
  }
  if (signature) {
    return std::string("binary data detected (") + signature + "); decode/decompress to UTF-8 HTML first";
  }
  const std::size_t window = std::min(text.size(), kWindow);
  std::size_t nul = 0, control = 0;
  for (std::size_t i = 0; i < window; ++i) {
    const unsigned char c = b[i];
    if (c == 0) ++nul;
    // Tab through CR (0x09 to 0x0D) do not count as control bytes; a NUL counts both as a NUL and
    // as a control byte.
    if (c <= 0x08 || (c >= 0x0E && c <= 0x1F)) ++control;
  }
  const double w = static_cast<double>(window);
  if (nul > 0) {
    if (text.size() >= 4 && guess_utf16(text).is_utf16) {
      return std::string("binary data detected (UTF-16 data without BOM); decode to UTF-8 HTML first");
    }
    // Both conditions must hold: 9 NULs in 500 bytes (1.8%) are refused, but 9 in 8192 bytes
    // (about 0.11%) are not.
    if (nul >= 9 && static_cast<double>(nul) / w > 0.01) {
      return std::string("binary data detected (excess NUL bytes)");
    }
  }
  // A text under 32 bytes is never refused for control bytes.
  if (text.size() >= 32 && static_cast<double>(control) / w > 0.3) {
    return std::string("binary data detected (excess control bytes)");
  }
  return std::nullopt;
}

std::optional<std::string> space_self_closing_tags(std::string_view text) {
  // Without any "/>" nothing can change. The output is only allocated at the first rewrite.
  if (text.size() <= 2 || scan::find_pair(text, '/', '>', 0) == scan::npos) return std::nullopt;
  std::optional<std::string> out;
  std::size_t copied = 0;
  std::size_t pos = 0;
  const std::size_t n = text.size();
  bool skip_raw_text = true;
  while (pos < n) {
    const std::size_t lt = scan::find_byte_near(text, '<', pos);
    if (lt == scan::npos) break;
    // A tag name starts only with an ASCII letter right after '<'.
    if (lt + 1 >= n || !is_ascii_letter(static_cast<unsigned char>(text[lt + 1]))) {
      pos = lt + 1;
      continue;
    }
    std::size_t end = lt + 2;
    while (end < n && is_name_byte(static_cast<unsigned char>(text[end]))) ++end;
    // Only "/>" directly after the name, with no attributes or space, is rewritten. Example: for
    // "<br/>", lt is 0 and end is 3, so "<br" and then " />" are written.
    if (end + 1 < n && text[end] == '/' && text[end + 1] == '>') {
      if (!out) {
        out.emplace();
        out->reserve(n + 4);
      }
      out->append(text.data() + copied, end - copied);
      out->append(" />");
      // copied marks how much of the text is already in out.
      copied = pos = end + 2;
      continue;
    }
    pos = lt + 1;
    // The content of a script, style, title or textarea is text: its "/>"
    // stays as written (a JSON-LD value, a code sample).
    if (skip_raw_text && end < n && end - lt - 1 >= 3 && end - lt - 1 <= 8 &&
        std::strchr("sStTxXiInN", text[lt + 1]) != nullptr &&
        (scan::is_ws(static_cast<unsigned char>(text[end])) || text[end] == '/' || text[end] == '>')) {
      // The length and first-letter checks above keep most names away from this lookup.
      const TagId id = tag_id_ignore_case(text.substr(lt + 1, end - lt - 1));
      if (!scan::has_raw_text(id)) continue;
      const scan::StartTagEnd tag = scan::read_start_tag(text, end);
      // A tag that never ends holds the rest of the text; the scan goes on
      // without skipping, so that it stays one pass.
      if (tag.end == scan::npos) skip_raw_text = false;
      else if (!tag.self_closing) pos = scan::raw_text_end(text, tag.end, id);
    }
  }
  if (!out) return std::nullopt;
  // Appends the text after the last rewrite.
  out->append(text.data() + copied, n - copied);
  return out;
}

InputBytes InputBytes::of(std::string_view text) {
  const unsigned present = scan::bytes_present(text, {'<', '&', '\r', '\0'});
  // The bits follow the order in which the bytes are listed.
  return InputBytes{(present & 1) != 0, (present & 2) != 0, (present & 4) != 0, (present & 8) != 0};
}

PreparedInput prepare_input(std::string_view text) { return prepare_input(text, InputBytes::of(text)); }

PreparedInput prepare_input(std::string_view text, const InputBytes& bytes) {
  PreparedInput result;
  std::string_view current = text;
  bool has_nul = bytes.nul;
  bool has_cr = bytes.cr;
  if (has_nul && text.size() >= 4) {
    const Utf16Guess guess = guess_utf16(text);
    if (guess.is_utf16) {
      result.owned = transcode_utf16(text, guess.little_endian);
      current = *result.owned;
      // The decoded text no longer holds the UTF-16 zero bytes, so the NUL and CR flags are taken
      // from it again.
      const InputBytes decoded = InputBytes::of(current);
      has_nul = decoded.nul;
      has_cr = decoded.cr;
    }
  }
  if (auto refusal = detect_binary_input(current)) {
    // A refused input carries only its message: any transcoded text is discarded.
    result.owned.reset();
    result.refusal = std::move(refusal);
    return result;
  }
  auto replace = [&](std::optional<std::string> changed) {
    if (changed) {
      result.owned = std::move(changed);
      current = *result.owned;
    }
  };
  // NUL removal runs before line endings are normalised. space_self_closing_tags runs on every
  // accepted text and returns nullopt quickly when there is no "/>".
  if (has_nul) replace(remove_nul_bytes(current));
  if (has_cr) replace(normalize_line_endings(current));
  replace(space_self_closing_tags(current));
  return result;
}

}  // namespace tidewell
