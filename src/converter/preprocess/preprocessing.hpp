// Text-level passes that run over the HTML before the fast parser sees it.
//
// Every pass is a forward scan over UTF-8 bytes that cuts and inserts only
// next to ASCII bytes, and is copy-on-write: nullopt means "unchanged, keep
// the text you passed in"; otherwise the owned result is returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/tags.hpp"

namespace tidewell {

// Runs the six passes in order, each on the previous one's result.
std::optional<std::string> run_preprocessing(std::string_view text);

// Removes script and style elements outside svg (JSON-LD scripts stay).
std::optional<std::string> strip_script_and_style(std::string_view text);
// Removes elements that carry the boolean attribute `hidden`.
std::optional<std::string> remove_hidden_elements(std::string_view text);
// Rewrites comment terminators with three or more dashes to "-->".
std::optional<std::string> normalize_comment_endings(std::string_view text);
// Joins end tags whose name and ">" are separated by white space ("</li >",
// "</div\n>") into their plain form. (The fast parsers end a name at white
// space themselves: html_parser/end_tag.hpp.)
std::optional<std::string> join_split_end_tags(std::string_view text);
// Inserts the end tags of li, dt and dd items left open.
std::optional<std::string> close_open_list_items(std::string_view text);
// Empty comments, self-closing br/hr/img, script/style bodies, doctypes and
// stray "<" bytes, made safe for the fast parser.
std::optional<std::string> normalize_markup_for_parser(std::string_view text);
// The same in one scan with the empty comments "<!-->" and "<!--->" made
// "<!-- -->" first, as the fast roads need them, for a text that holds no
// comment terminator of three or more dashes (which must be rewritten in
// between).
std::optional<std::string> normalize_markup_for_fast_parser(std::string_view text);
// Writes the empty comments "<!-->", "<!--->" and "<!---->" as "<!-- -->",
// which a later comment terminator would otherwise be read as closing.
std::optional<std::string> normalize_empty_comments(std::string_view text);

// Whether a complete script start tag ("<script ...>") declares JSON-LD.
bool is_json_ld_script_tag(std::string_view tag);

// Text that the HTML5 repair writes back as it read it, where the passes
// look for markup: the data of a comment (given with the "-->" after it),
// the text of an element that the fast parser reads as markup (noscript,
// iframe, xmp, ...), the text of a JSON-LD script the passes keep (outside
// svg), and the text of a script or style inside svg.
enum class VerbatimText : std::uint8_t { CommentData, Markup, JsonLdScript, InSvg };

// Whether run_preprocessing leaves every byte of `text`, a stretch of the
// given kind in the repair's written text (inside an svg element or not),
// as it stands, and moves on past each "<" in it without reading beyond its
// end: true only when that holds whatever stands around the stretch (false
// when in doubt).
bool passes_leave_verbatim(std::string_view text, VerbatimText kind, bool in_svg);

// Whether run_preprocessing leaves an attribute as the repair writes it in a
// start tag (` name="value"`, the value escaped) where it stands: no hidden
// attribute, nor a value that reads as one. `value` comes with its closing
// quote.
bool passes_keep_attribute(std::string_view name, std::string_view value);

// Whether run_preprocessing leaves a script or style element that the
// repair writes (`start_tag` whole, "<script ...>") where it stands: inside
// svg, or a JSON-LD script.
bool passes_keep_raw_text_element(std::string_view start_tag, bool in_svg);

// The list-item pass over the tags of a text in which nothing else that it
// reads stands between them: whether it inserts an end tag anywhere. A tag
// is known by the id of its lower-cased name.
class ListItemTags {
 public:
  // False when the pass inserts an end tag before this tag.
  bool tag(TagId id, bool end_tag) {
    switch (id) {
      case TagId::Pre: case TagId::Code: case TagId::Style: case TagId::Script:
      case TagId::Li: case TagId::Dt: case TagId::Dd:
      case TagId::Ol: case TagId::Ul: case TagId::Dl: case TagId::Menu: case TagId::Dir:
        return read(id, end_tag);
      default:
        return true;
    }
  }
  // False when the pass appends the end tag of an item left open.
  bool finish() const { return open_ == TagId::Unknown; }

 private:
  bool read(TagId id, bool end_tag);

  std::size_t raw_depth_ = 0;
  TagId open_ = TagId::Unknown;  // the open item: li, dt, dd or none
  std::vector<TagId> saved_;
};

}  // namespace tidewell
