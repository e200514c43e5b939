/*
 * Turns an HTML byte string into tokens that next() hands out one at a time. run() moves a saved
 * cursor through a state machine until at least one token is queued, then stores the cursor for
 * the next refill. Text, tag names, attribute names and values stay as spans of the input while
 * they remain contiguous. They are copied into text_buf_ or store_ only when a replaced NUL, a
 * lower-cased letter or a decoded character reference breaks the span. A repeated attribute name
 * keeps only its first occurrence, and set_state lets the caller switch to the RCDATA, RAWTEXT,
 * script, plaintext or CDATA content states.
 */
#include "html5/tokenizer.hpp"

#include <array>

#include "common/entities.hpp"
#include "html5/scan.hpp"

namespace tidewell::html5 {

// Internal states. The order matters: emit_eof tests the range from ScriptDataDoubleEscapeStart
// through ScriptDataDoubleEscapeEnd, so the six double-escape states must stay together in this
// block.
enum class Tokenizer::S : std::uint8_t {
  Data, Rcdata, Rawtext, ScriptData, Plaintext, CdataSection, CdataBracket, CdataEnd,
  TagOpen, EndTagOpen, TagName, RcdataLessThan, RawtextLessThan, ScriptDataLessThan,
  ScriptDataEscapeStart, ScriptDataEscapeStartDash, ScriptDataEscaped, ScriptDataEscapedDash,
  ScriptDataEscapedDashDash, ScriptDataEscapedLessThan, ScriptDataDoubleEscapeStart,
  ScriptDataDoubleEscaped, ScriptDataDoubleEscapedDash, ScriptDataDoubleEscapedDashDash,
  ScriptDataDoubleEscapedLessThan, ScriptDataDoubleEscapeEnd,
  BeforeAttrName, AttrName, AfterAttrName, BeforeAttrValue, AttrValueDouble, AttrValueSingle,
  AttrValueUnquoted, AfterAttrValueQuoted, SelfClosingStartTag,
  BogusComment, MarkupDeclarationOpen, CommentStart, CommentStartDash, Comment, CommentLessThan,
  CommentLessThanBang, CommentLessThanBangDash, CommentLessThanBangDashDash, CommentEndDash,
  CommentEnd, CommentEndBang,
  Doctype, BeforeDoctypeName, DoctypeName, AfterDoctypeName, AfterDoctypePublicKeyword,
  BeforeDoctypePublicId, DoctypePublicIdDouble, DoctypePublicIdSingle, AfterDoctypePublicId,
  BetweenDoctypePublicAndSystem, AfterDoctypeSystemKeyword, BeforeDoctypeSystemId,
  DoctypeSystemIdDouble, DoctypeSystemIdSingle, AfterDoctypeSystemId, BogusDoctype,
};

namespace {

// Bytes written wherever a NUL is replaced in text, tag and attribute names, values, comments and
// doctype fields.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Bit flags per byte. The three Stop flags mark the bytes that end a bulk run in the tag-name,
// attribute-name and unquoted-value scans.
enum : std::uint8_t { kWs = 1, kUpper = 2, kTagStop = 4, kAttrStop = 8, kUnquotedStop = 16, kAlpha = 32 };

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> t{};
  // Tab, LF, FF, CR and space end every kind of run.
  for (unsigned char c : {'\t', '\n', '\f', '\r', ' '}) t[c] |= kWs | kTagStop | kAttrStop | kUnquotedStop;
  // Upper-case letters end name runs so each one can be lowered into store_. They do not end
  // unquoted values, so values keep their case.
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kUpper | kTagStop | kAttrStop | kAlpha;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kAlpha;
  t[static_cast<unsigned char>('/')] |= kTagStop | kAttrStop;
  t[static_cast<unsigned char>('>')] |= kTagStop | kAttrStop | kUnquotedStop;
  // NUL ends all three runs so the scanning state can replace it.
  t[0] |= kTagStop | kAttrStop | kUnquotedStop;
  // '=' ends only attribute names. Inside a tag name it is an ordinary byte.
  t[static_cast<unsigned char>('=')] |= kAttrStop;
  // '&' ends unquoted values so a character reference can be read.
  t[static_cast<unsigned char>('&')] |= kUnquotedStop;
  return t;
}

constexpr std::array<std::uint8_t, 256> kClass = make_classes();

inline std::uint8_t cls(char c) { return kClass[static_cast<unsigned char>(c)]; }
inline bool is_ws(char c) { return (cls(c) & kWs) != 0; }
inline bool is_alpha(char c) { return (cls(c) & kAlpha) != 0; }
// Only A-Z are shifted. For example 'Q' (81) becomes 'q' (113), while digits and bytes of 128 and
// above pass through unchanged.
inline char lower(char c) { return (cls(c) & kUpper) ? static_cast<char>(c + 32) : c; }

// Whether the lower-case `word` stands at p, ignoring ASCII case.
bool ieq_at(const char* p, const char* end, std::string_view word) {
  // The length check comes first, so p[k] below never reads past end.
  if (static_cast<std::size_t>(end - p) < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (lower(p[k]) != word[k]) return false;
  }
  return true;
}

// 32-bit FNV-1a hash. The multiplication wraps modulo 2^32 because the arithmetic is unsigned.
std::uint32_t hash_name(std::string_view s) {
  std::uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

// Tags with up to this many attributes find duplicate names by a linear scan. Larger tags switch
// to the hash table in finish_attr_name.
constexpr std::size_t kLinearDuplicateCheck = 16;

}  // namespace

// Begins in the Data state with the cursor at the start of the input and every queue counter at
// zero.
Tokenizer::Tokenizer(std::string_view input)
    : input_(input), p_(input.data()), end_(input.data() + input.size()), state_(S::Data) {}

// Only the six content states a caller may pick are mapped. Any other internal state is reached
// only from inside run().
void Tokenizer::set_state(State state) {
  switch (state) {
    case State::Data: state_ = S::Data; break;
    case State::Rcdata: state_ = S::Rcdata; break;
    case State::Rawtext: state_ = S::Rawtext; break;
    case State::ScriptData: state_ = S::ScriptData; break;
    case State::Plaintext: state_ = S::Plaintext; break;
    case State::CdataSection: state_ = S::CdataSection; break;
  }
}

// Returns queued tokens first. When the queue is drained, the counters are reset and run() fills
// it again, producing one to three tokens. Once Eof has been pushed, every later call returns a
// default-constructed Token. The returned reference names a queue_ slot that is overwritten at the
// next refill.
Token& Tokenizer::next() {
  // For example, with queued_ 2 and served_ 1 this returns queue_[1] and leaves served_ at 2.
  if (served_ < queued_) return queue_[served_++];
  queued_ = served_ = 0;
  if (eof_emitted_) {
    queue_[0] = Token{};
    queued_ = 1;
  } else {
    run();
  }
  return queue_[served_++];
}

Token& Tokenizer::push(TokenType type) {
  // No bounds check follows. The loop in run() stops as soon as anything is queued, and the
  // longest single step queues three tokens: doctype_at_eof pushes Characters, Doctype and Eof.
  static_assert(sizeof(queue_) / sizeof(queue_[0]) == 3, "one step of run() emits at most three tokens");
  Token& t = queue_[queued_++];
  t = Token{};
  t.type = type;
  return t;
}

// ---- text ----

void Tokenizer::text_input(const char* from, const char* to) {
  // Pending text stays a view of the input while each new span starts where the last one ended.
  // For example, [0,3) followed by [3,5) becomes [0,5). A span that does not touch the previous
  // one, such as [7,8), copies both into text_buf_, and all later text is appended to that buffer.
  if (from == to) return;
  if (text_owned_) {
    text_buf_.append(from, to);
  } else if (text_from_ == nullptr) {
    text_from_ = from;
    text_to_ = to;
  } else if (text_to_ == from) {
    text_to_ = to;
  } else {
    text_buf_.assign(text_from_, text_to_);
    text_buf_.append(from, to);
    text_owned_ = true;
  }
}

void Tokenizer::text_bytes(std::string_view bytes) {
  // Bytes that are not in the input force owned mode. The pending view is copied first so the
  // order is kept, and a leftover buffer is cleared when nothing was pending.
  if (!text_owned_) {
    if (text_from_ != nullptr) text_buf_.assign(text_from_, text_to_);
    else text_buf_.clear();
    text_owned_ = true;
  }
  text_buf_.append(bytes);
}

void Tokenizer::flush_text() {
  // Turns the pending text into a single Characters token that views text_buf_ or the input, then
  // resets the pending state to empty.
  std::string_view text;
  if (text_owned_) text = text_buf_;
  else if (text_from_ != nullptr) text = std::string_view(text_from_, static_cast<std::size_t>(text_to_ - text_from_));
  text_owned_ = false;
  text_from_ = text_to_ = nullptr;
  // With nothing pending, for example between two adjacent tags, no token is queued.
  if (text.empty()) return;
  Token& t = push(TokenType::Characters);
  t.data = text;
}

// ---- tags ----

void Tokenizer::begin_tag(bool end_tag, const char* name_at) {
  // Resets all per-tag state. Names and values are held as offsets, selected by the owned flags,
  // rather than pointers, so they stay valid when store_ reallocates.
  tag_end_ = end_tag;
  self_closing_ = false;
  attrs_.clear();
  store_.clear();
  dup_index_.clear();
  name_at_ = static_cast<std::size_t>(name_at - input_.data());
  name_len_ = 0;
  name_owned_ = false;
}

// Moves the name read so far to the end of store_ and points name_at_ there. TagName then appends
// each later run directly. For "<DIV", the 'D' stops the run at length 0, this copies nothing and
// marks the name owned, and 'd' is pushed. The same happens for 'I' and 'V'.
void Tokenizer::name_to_store() {
  if (name_owned_) return;
  store_.append(input_.data() + name_at_, name_len_);
  name_at_ = store_.size() - name_len_;
  name_owned_ = true;
}

void Tokenizer::begin_attr(const char* name_at) {
  // The new attribute starts at name_at with every length zero and every flag false. Its name is
  // extended in AttrName.
  attrs_.push_back({static_cast<std::size_t>(name_at - input_.data()), 0, 0, 0, false, false, false});
}

void Tokenizer::attr_name_to_store() {
  // Same move as name_to_store for the newest attribute name. It relies on the name's bytes being
  // the tail of store_, which holds because nothing else is appended while AttrName runs.
  PendingAttr& a = attrs_.back();
  if (a.name_owned) return;
  store_.append(input_.data() + a.name_at, a.name_len);
  a.name_at = store_.size() - a.name_len;
  a.name_owned = true;
}

void Tokenizer::attr_value_to_store() {
  // Copies a value held as an input view to the end of store_. Later appends then continue it
  // there.
  PendingAttr& a = attrs_.back();
  if (a.value_owned) return;
  store_.append(input_.data() + a.value_at, a.value_len);
  a.value_at = store_.size() - a.value_len;
  a.value_owned = true;
}

// Mirrors text_input for the newest attribute's value: start a view, extend it when contiguous, or
// copy the view and append. An owned value only grows at the end of store_.
void Tokenizer::value_input(const char* from, const char* to) {
  PendingAttr& a = attrs_.back();
  if (from == to) return;
  if (a.value_owned) {
    store_.append(from, to);
    a.value_len += static_cast<std::size_t>(to - from);
  } else if (a.value_len == 0) {
    a.value_at = static_cast<std::size_t>(from - input_.data());
    a.value_len = static_cast<std::size_t>(to - from);
  } else if (input_.data() + a.value_at + a.value_len == from) {
    a.value_len += static_cast<std::size_t>(to - from);
  } else {
    attr_value_to_store();
    store_.append(from, to);
    a.value_len += static_cast<std::size_t>(to - from);
  }
}

void Tokenizer::value_bytes(std::string_view bytes) {
  PendingAttr& a = attrs_.back();
  // When no value bytes exist yet, the value simply starts at the current end of store_ and
  // nothing is copied.
  if (!a.value_owned) {
    if (a.value_len == 0) {
      a.value_at = store_.size();
      a.value_owned = true;
    } else {
      attr_value_to_store();
    }
  }
  store_.append(bytes);
  a.value_len += bytes.size();
}

// Marks the newest attribute as dropped when its finished (already lower-cased) name equals an
// earlier kept name. A dropped attribute still collects its value, but emit_tag leaves it out.
void Tokenizer::finish_attr_name() {
  auto name_of = [&](const PendingAttr& a) {
    return std::string_view((a.name_owned ? store_.data() : input_.data()) + a.name_at, a.name_len);
  };
  const std::size_t count = attrs_.size();
  const std::string_view name = name_of(attrs_.back());
  // Up to 16 attributes are checked by scanning every earlier kept one, skipping those already
  // dropped.
  if (count <= kLinearDuplicateCheck) {
    for (std::size_t k = 0; k + 1 < count; ++k) {
      if (!attrs_[k].dropped && name_of(attrs_[k]) == name) {
        attrs_.back().dropped = true;
        break;
      }
    }
  } else {
    // A hash table over the kept names, rebuilt when it fills up.
    auto insert = [&](std::uint32_t index) {
      // Linear probing. A stored entry is the attribute index plus 1, so 0 marks an empty slot.
      const std::size_t mask = dup_index_.size() - 1;
      std::size_t slot = hash_name(name_of(attrs_[index])) & mask;
      while (dup_index_[slot] != 0) slot = (slot + 1) & mask;
      dup_index_[slot] = index + 1;
    };
    // The table is rebuilt when it has fewer than 2×count slots, which keeps it at most half full.
    // For count 17 the empty table grows 64→128 (the first power of two ≥ 68) and takes the 16
    // earlier kept names. It is rebuilt next at count 65, growing to 512.
    if (dup_index_.size() < 2 * count) {
      std::size_t size = 64;
      while (size < 4 * count) size *= 2;
      dup_index_.assign(size, 0);
      for (std::size_t k = 0; k + 1 < count; ++k) {
        if (!attrs_[k].dropped) insert(static_cast<std::uint32_t>(k));
      }
    }
    const std::size_t mask = dup_index_.size() - 1;
    // Probes from the name's hash slot until an empty slot. A matching name drops the new
    // attribute.
    for (std::size_t slot = hash_name(name) & mask; dup_index_[slot] != 0; slot = (slot + 1) & mask) {
      if (name_of(attrs_[dup_index_[slot] - 1]) == name) {
        attrs_.back().dropped = true;
        break;
      }
    }
    // Only kept names are inserted, so later duplicates match the first occurrence.
    if (!attrs_.back().dropped) insert(static_cast<std::uint32_t>(count - 1));
  }
}

void Tokenizer::emit_tag() {
  // Pending text is flushed first so its Characters token comes before the tag in the queue.
  flush_text();
  Token& t = push(tag_end_ ? TokenType::EndTag : TokenType::StartTag);
  t.name = std::string_view((name_owned_ ? store_.data() : input_.data()) + name_at_, name_len_);
  t.tag = tag_id(t.name);
  attr_views_.clear();
  // End tags carry no attributes or self-closing flag. Only start tags record last_start_, which
  // appropriate_end_tag compares against.
  if (!tag_end_) {
    // Kept attributes are copied into attr_views_ in source order, each name and value viewing
    // store_ or the input according to its owned flag.
    for (const PendingAttr& a : attrs_) {
      if (a.dropped) continue;
      attr_views_.push_back(
          {std::string_view((a.name_owned ? store_.data() : input_.data()) + a.name_at, a.name_len),
           std::string_view((a.value_owned ? store_.data() : input_.data()) + a.value_at, a.value_len),
           AttrNs::None});
    }
    t.attrs = attr_views_;
    t.self_closing = self_closing_;
    last_start_.assign(t.name);
  }
  // Every tag returns the tokenizer to Data. Entering RCDATA, RAWTEXT or script content for the
  // tag's body is left to set_state.
  state_ = S::Data;
}

bool Tokenizer::appropriate_end_tag(const char* at) const {
  // `at` follows "</".
  if (last_start_.empty() || !ieq_at(at, end_, last_start_)) return false;
  const char* after = at + last_start_.size();
  // The name must be followed by whitespace, '/' or '>', so "titles>" is not a match, and neither
  // is input that ends right after the name.
  return after < end_ && (is_ws(*after) || *after == '/' || *after == '>');
}

void Tokenizer::emit_comment(const char* from, const char* to) {
  flush_text();
  Token& t = push(TokenType::Comment);
  // The comment is a view of the input unless it contains a NUL. In that case it is rebuilt in
  // comment_buf_ with each NUL replaced.
  t.data = std::string_view(from, static_cast<std::size_t>(to - from));
  if (t.data.find('\0') != std::string_view::npos) {
    comment_buf_.clear();
    for (char c : t.data) {
      if (c == '\0') comment_buf_.append(kReplacement);
      else comment_buf_.push_back(c);
    }
    t.data = comment_buf_;
  }
}

// The doctype fields are built up in member strings by the doctype states and emitted together
// here, after any pending text.
void Tokenizer::emit_doctype() {
  flush_text();
  Token& t = push(TokenType::Doctype);
  t.name = doctype_name_;
  t.has_name = doctype_has_name_;
  t.force_quirks = force_quirks_;
  t.ids.public_id = public_id_;
  t.ids.system_id = system_id_;
  t.ids.has_public = has_public_;
  t.ids.has_system = has_system_;
  state_ = S::Data;
}

void Tokenizer::emit_eof() {
  // Reaching end of input inside any double-escaped script state sets round_trip_doubtful_.
  // Setting eof_emitted_ stops next() from calling run() again.
  if (state_ >= S::ScriptDataDoubleEscapeStart && state_ <= S::ScriptDataDoubleEscapeEnd) round_trip_doubtful_ = true;
  flush_text();
  push(TokenType::Eof);
  eof_emitted_ = true;
}

// ---- the state machine ----

void Tokenizer::run() {
  // The cursor is copied into a local that all the lambdas share and is written back only when the
  // loop ends. Each case either consumes input and changes state, or queues tokens, which ends the
  // loop.
  const char* p = p_;
  const char* const end = end_;
  // In Data and CDATA a NUL becomes its own Null token rather than a replacement. Pending text is
  // flushed first so the order is kept.
  auto emit_null = [&] {
    flush_text();
    Token& t = push(TokenType::Null);
    t.data = std::string_view("\0", 1);
  };
  // A character reference in text (in_attr false) or in an attribute value.
  auto char_ref = [&](bool in_attr) {
    // read_character_reference reports how many bytes it consumed. Zero means no reference, and
    // the '&' then passes through as a literal byte with scanning resuming after it. Otherwise the
    // decoded bytes are appended as owned bytes and the consumed input is skipped. A decoded CR
    // sets round_trip_doubtful_.
    ref_buf_.clear();
    const std::size_t used =
        read_character_reference(std::string_view(p, static_cast<std::size_t>(end - p)), in_attr, ref_buf_);
    if (used == 0) {
      if (in_attr) value_input(p, p + 1);
      else text_input(p, p + 1);
      ++p;
    } else {
      if (ref_buf_.find('\r') != std::string::npos) round_trip_doubtful_ = true;
      if (in_attr) value_bytes(ref_buf_);
      else text_bytes(ref_buf_);
      p += used;
    }
  };
  auto comment_at_eof = [&] {
    // The comment so far, from comment_from_ to comment_to_, is emitted before Eof.
    emit_comment(comment_from_, comment_to_);
    emit_eof();
  };
  auto doctype_at_eof = [&] {
    // A doctype cut off by end of input is always emitted with force_quirks set, followed by Eof.
    force_quirks_ = true;
    emit_doctype();
    emit_eof();
  };
  // A '-' is taken and leads to `dash`; anything else is left for `other`.
  auto step_on_dash = [&](S dash, S other) {
    if (p < end && *p == '-') {
      ++p;
      state_ = dash;
    } else {
      state_ = other;
    }
  };
  // After "</" in RCDATA, RAWTEXT and script data: the end tag that closes
  // them, or plain text.
  auto raw_end_tag = [&](S text_state) {
    // On a match, an end tag starts at the name with name_len_ set to the length of last_start_.
    // It stays a view of the input when the bytes match exactly. If the case differs, as in
    // "</Title>", the name is made owned with length 0 and the lower-case last_start_ is appended,
    // so the token always carries that spelling. TagName then resumes after the name. With no
    // match, the "</" just read, at p-2, becomes text.
    if (appropriate_end_tag(p)) {
      begin_tag(true, p);
      name_len_ = last_start_.size();
      // The name may be written in upper case.
      for (std::size_t k = 0; k < name_len_; ++k) {
        if (p[k] != last_start_[k]) {
          name_len_ = 0;
          name_to_store();
          store_.append(last_start_);
          name_len_ = last_start_.size();
          break;
        }
      }
      p += last_start_.size();
      state_ = S::TagName;
    } else {
      text_input(p - 2, p);
      state_ = text_state;
    }
  };

  // The loop runs until a step queues something. A break inside the switch only leaves the switch,
  // and the loop ends once queued_ is nonzero.
  while (queued_ == 0) {
    switch (state_) {
      case S::Data: {
        // Bulk copy of plain text up to the next '<', '&' or NUL, or to end of input, which emits
        // Eof.
        const char* q = scan::find3(p, end, '<', '&', '\0');
        text_input(p, q);
        p = q;
        if (p == end) {
          emit_eof();
          break;
        }
        if (*p == '<') {
          ++p;
          state_ = S::TagOpen;
        } else if (*p == '&') {
          char_ref(false);
        } else {
          ++p;
          emit_null();
        }
        break;
      }
      case S::Rcdata: {
        // Like Data, but a NUL is replaced inside the text instead of becoming a Null token.
        const char* q = scan::find3(p, end, '<', '&', '\0');
        text_input(p, q);
        p = q;
        if (p == end) {
          emit_eof();
        } else if (*p == '<') {
          ++p;
          state_ = S::RcdataLessThan;
        } else if (*p == '&') {
          char_ref(false);
        } else {
          ++p;
          text_bytes(kReplacement);
        }
        break;
      }
      case S::Rawtext:
      case S::ScriptData: {
        // No character references in these states, so only '<' and NUL interrupt the run.
        const char* q = scan::find2(p, end, '<', '\0');
        text_input(p, q);
        p = q;
        if (p == end) {
          emit_eof();
        } else if (*p == '<') {
          ++p;
          state_ = state_ == S::Rawtext ? S::RawtextLessThan : S::ScriptDataLessThan;
        } else {
          ++p;
          text_bytes(kReplacement);
        }
        break;
      }
      case S::Plaintext: {
        // Only NUL is special and no transition leaves this state, so the rest of the input is
        // text.
        const char* q = scan::find1(p, end, '\0');
        text_input(p, q);
        p = q;
        if (p == end) {
          emit_eof();
        } else {
          ++p;
          text_bytes(kReplacement);
        }
        break;
      }
      case S::RcdataLessThan:
      case S::RawtextLessThan: {
        // A '<' not followed by '/' is text. The byte at p-1 is that '<', and the next byte is
        // left for the content state.
        const S back = state_ == S::RcdataLessThan ? S::Rcdata : S::Rawtext;
        if (p < end && *p == '/') {
          ++p;
          raw_end_tag(back);
        } else {
          text_input(p - 1, p);
          state_ = back;
        }
        break;
      }
      case S::ScriptDataLessThan: {
        if (p < end && *p == '/') {
          ++p;
          raw_end_tag(S::ScriptData);
        } else if (p < end && *p == '!') {
          ++p;
          // "<!" is passed on as text, and the escape-start states then watch for the dashes of
          // "<!--".
          text_input(p - 2, p);
          state_ = S::ScriptDataEscapeStart;
        } else {
          text_input(p - 1, p);
          state_ = S::ScriptData;
        }
        break;
      }
      case S::ScriptDataEscapeStart:
      case S::ScriptDataEscapeStartDash: {
        // Each '-' is text. Two dashes reach EscapedDashDash. Any other byte returns to ScriptData
        // without being consumed.
        if (p < end && *p == '-') {
          text_input(p, p + 1);
          ++p;
          state_ = state_ == S::ScriptDataEscapeStart ? S::ScriptDataEscapeStartDash : S::ScriptDataEscapedDashDash;
        } else {
          state_ = S::ScriptData;
        }
        break;
      }
      // Escaped and double-escaped script data differ only in where a '<'
      // leads (and whether it is text at once) and in the states they return to.
      case S::ScriptDataEscaped:
      case S::ScriptDataDoubleEscaped: {
        const bool twice = state_ == S::ScriptDataDoubleEscaped;
        const char* q = scan::find3(p, end, '-', '<', '\0');
        text_input(p, q);
        p = q;
        if (p == end) {
          emit_eof();
        } else if (*p == '-') {
          text_input(p, p + 1);
          ++p;
          state_ = twice ? S::ScriptDataDoubleEscapedDash : S::ScriptDataEscapedDash;
        } else if (*p == '<') {
          // In escaped data the '<' is held back. ScriptDataEscapedLessThan writes it later as
          // p-1, or raw_end_tag writes it as part of "</".
          if (twice) text_input(p, p + 1);
          ++p;
          state_ = twice ? S::ScriptDataDoubleEscapedLessThan : S::ScriptDataEscapedLessThan;
        } else {
          ++p;
          text_bytes(kReplacement);
        }
        break;
      }
      case S::ScriptDataEscapedDash:
      case S::ScriptDataEscapedDashDash:
      case S::ScriptDataDoubleEscapedDash:
      case S::ScriptDataDoubleEscapedDashDash: {
        // One dash or two after the escaped text. A '-' always leads to the DashDash state, so a
        // longer run of dashes stays there.
        const bool twice = state_ == S::ScriptDataDoubleEscapedDash || state_ == S::ScriptDataDoubleEscapedDashDash;
        const bool dash_dash = state_ == S::ScriptDataEscapedDashDash || state_ == S::ScriptDataDoubleEscapedDashDash;
        const S inside = twice ? S::ScriptDataDoubleEscaped : S::ScriptDataEscaped;
        if (p == end) {
          emit_eof();
          break;
        }
        const char c = *p;
        if (c == '-') {
          text_input(p, p + 1);
          ++p;
          state_ = twice ? S::ScriptDataDoubleEscapedDashDash : S::ScriptDataEscapedDashDash;
        } else if (c == '<') {
          if (twice) text_input(p, p + 1);
          ++p;
          state_ = twice ? S::ScriptDataDoubleEscapedLessThan : S::ScriptDataEscapedLessThan;
        } else if (c == '>' && dash_dash) {
          text_input(p, p + 1);
          ++p;
          state_ = S::ScriptData;
        } else if (c == '\0') {
          ++p;
          text_bytes(kReplacement);
          state_ = inside;
        } else {
          text_input(p, p + 1);
          ++p;
          state_ = inside;
        }
        break;
      }
      case S::ScriptDataEscapedLessThan: {
        if (p < end && *p == '/') {
          ++p;
          raw_end_tag(S::ScriptDataEscaped);
        } else if (p < end && is_alpha(*p)) {
          text_input(p - 1, p);
          state_ = S::ScriptDataDoubleEscapeStart;
        } else {
          text_input(p - 1, p);
          state_ = S::ScriptDataEscaped;
        }
        break;
      }
      case S::ScriptDataDoubleEscapeStart:
      case S::ScriptDataDoubleEscapeEnd: {
        // A run of letters, then the character that decides.
        const bool start = state_ == S::ScriptDataDoubleEscapeStart;
        // The letters are lower-cased into temp_ and also passed through as text. For example,
        // "<script>" in escaped data gives temp_ "script" followed by '>', which toggles to
        // DoubleEscaped. Any other word, or a different following byte, leaves the current mode as
        // it was.
        const char* q = p;
        temp_.clear();
        while (q < end && is_alpha(*q)) temp_.push_back(lower(*q++));
        text_input(p, q);
        p = q;
        if (p < end && (is_ws(*p) || *p == '/' || *p == '>')) {
          text_input(p, p + 1);
          ++p;
          if (temp_ == "script") state_ = start ? S::ScriptDataDoubleEscaped : S::ScriptDataEscaped;
          else state_ = start ? S::ScriptDataEscaped : S::ScriptDataDoubleEscaped;
        } else {
          state_ = start ? S::ScriptDataEscaped : S::ScriptDataDoubleEscaped;
        }
        break;
      }
      case S::ScriptDataDoubleEscapedLessThan: {
        // The '<' was already emitted. "</" enters DoubleEscapeEnd, which looks for "script" to
        // fall back to single escaping.
        if (p < end && *p == '/') {
          text_input(p, p + 1);
          ++p;
          state_ = S::ScriptDataDoubleEscapeEnd;
        } else {
          state_ = S::ScriptDataDoubleEscaped;
        }
        break;
      }
      case S::CdataSection: {
        // A ']' may start "]]>". A NUL is handed out as a Null token, as in Data.
        const char* q = scan::find2(p, end, ']', '\0');
        text_input(p, q);
        p = q;
        if (p == end) {
          emit_eof();
        } else if (*p == ']') {
          ++p;
          state_ = S::CdataBracket;
        } else {
          ++p;
          emit_null();
        }
        break;
      }
      case S::CdataBracket: {
        if (p < end && *p == ']') {
          ++p;
          state_ = S::CdataEnd;
        } else {
          // A single ']' not followed by another is text.
          text_input(p - 1, p);
          state_ = S::CdataSection;
        }
        break;
      }
      case S::CdataEnd: {
        // A third ']' emits the oldest of the pair and stays here, so "]]]>" yields "]" and then
        // leaves the section. "]]>" ends the section without adding text, and "]]" followed by
        // anything else becomes text.
        if (p < end && *p == ']') {
          text_input(p - 2, p - 1);
          ++p;
        } else if (p < end && *p == '>') {
          ++p;
          state_ = S::Data;
        } else {
          text_input(p - 2, p);
          state_ = S::CdataSection;
        }
        break;
      }
      case S::TagOpen: {
        // At end of input the '<' is plain text. The same applies below when the '<' is followed
        // by anything that cannot start a tag, and that byte is not consumed.
        if (p == end) {
          text_input(p - 1, p);
          state_ = S::Data;
        } else if (*p == '!') {
          ++p;
          state_ = S::MarkupDeclarationOpen;
        } else if (*p == '/') {
          ++p;
          state_ = S::EndTagOpen;
        } else if (is_alpha(*p)) {
          begin_tag(false, p);
          state_ = S::TagName;
        } else if (*p == '?') {
          // The '?' itself is the first byte of the bogus comment's text.
          comment_from_ = p;
          state_ = S::BogusComment;
        } else {
          text_input(p - 1, p);
          state_ = S::Data;
        }
        break;
      }
      case S::EndTagOpen: {
        // At end of input "</" is text, and "</>" is dropped entirely. Any other byte starts a
        // bogus comment that includes it.
        if (p == end) {
          text_input(p - 2, p);
          state_ = S::Data;
        } else if (is_alpha(*p)) {
          begin_tag(true, p);
          state_ = S::TagName;
        } else if (*p == '>') {
          ++p;
          state_ = S::Data;
        } else {
          comment_from_ = p;
          state_ = S::BogusComment;
        }
        break;
      }
      case S::TagName: {
        // Bulk run of name bytes. An owned name appends the run to store_, while a view just grows
        // by the run's length.
        const char* q = p;
        while (q < end && !(cls(*q) & kTagStop)) ++q;
        if (name_owned_) store_.append(p, q);
        name_len_ += static_cast<std::size_t>(q - p);
        p = q;
        // End of input inside a tag emits only Eof, and the unfinished tag is discarded.
        if (p == end) {
          emit_eof();
          break;
        }
        // The stop byte is consumed in every branch. For whitespace that means BeforeAttrName
        // starts past it.
        const char c = *p++;
        if (cls(c) & kUpper) {
          name_to_store();
          store_.push_back(lower(c));
          ++name_len_;
        } else if (c == '\0') {
          name_to_store();
          store_.append(kReplacement);
          name_len_ += kReplacement.size();
        } else if (c == '/') {
          state_ = S::SelfClosingStartTag;
        } else if (c == '>') {
          emit_tag();
        } else {
          state_ = S::BeforeAttrName;
        }
        break;
      }
      case S::BeforeAttrName: {
        while (p < end && is_ws(*p)) ++p;
        // These bytes cannot start an attribute name, so AfterAttrName decides what happens.
        if (p == end || *p == '/' || *p == '>') {
          state_ = S::AfterAttrName;
        } else {
          begin_attr(p);
          // A leading '=' becomes the first byte of the name. Its length of 1 covers it as a view
          // of the input.
          if (*p == '=') {
            ++p;
            attrs_.back().name_len = 1;
          }
          state_ = S::AttrName;
        }
        break;
      }
      case S::AttrName: {
        PendingAttr& a = attrs_.back();
        const char* q = p;
        while (q < end && !(cls(*q) & kAttrStop)) ++q;
        if (a.name_owned) store_.append(p, q);
        a.name_len += static_cast<std::size_t>(q - p);
        p = q;
        if (p < end && (cls(*p) & kUpper)) {
          attr_name_to_store();
          store_.push_back(lower(*p++));
          ++attrs_.back().name_len;
          break;
        }
        if (p < end && *p == '\0') {
          ++p;
          attr_name_to_store();
          store_.append(kReplacement);
          attrs_.back().name_len += kReplacement.size();
          break;
        }
        // Any other stop byte or end of input completes the name, so duplicate detection runs
        // exactly once per attribute.
        finish_attr_name();
        if (p < end && *p == '=') {
          ++p;
          state_ = S::BeforeAttrValue;
        } else {
          state_ = S::AfterAttrName;
        }
        break;
      }
      case S::AfterAttrName: {
        while (p < end && is_ws(*p)) ++p;
        if (p == end) {
          emit_eof();
        } else if (*p == '/') {
          ++p;
          state_ = S::SelfClosingStartTag;
        } else if (*p == '=') {
          ++p;
          state_ = S::BeforeAttrValue;
        } else if (*p == '>') {
          ++p;
          emit_tag();
        } else {
          // A new name begins here. The previous attribute is kept with an empty value.
          begin_attr(p);
          state_ = S::AttrName;
        }
        break;
      }
      case S::BeforeAttrValue: {
        while (p < end && is_ws(*p)) ++p;
        if (p < end && *p == '"') {
          ++p;
          state_ = S::AttrValueDouble;
        } else if (p < end && *p == '\'') {
          ++p;
          state_ = S::AttrValueSingle;
        } else if (p < end && *p == '>') {
          ++p;
          emit_tag();
        } else {
          // Any other byte starts an unquoted value without being consumed.
          state_ = S::AttrValueUnquoted;
        }
        break;
      }
      case S::AttrValueDouble:
      case S::AttrValueSingle: {
        const char quote = state_ == S::AttrValueDouble ? '"' : '\'';
        // Bulk run up to the closing quote, '&' or NUL. The quotes themselves are never part of
        // the value.
        const char* q = scan::find3(p, end, quote, '&', '\0');
        value_input(p, q);
        p = q;
        if (p == end) {
          emit_eof();
        } else if (*p == quote) {
          ++p;
          state_ = S::AfterAttrValueQuoted;
        } else if (*p == '&') {
          char_ref(true);
        } else {
          ++p;
          value_bytes(kReplacement);
        }
        break;
      }
      case S::AttrValueUnquoted: {
        const char* q = p;
        while (q < end && !(cls(*q) & kUnquotedStop)) ++q;
        value_input(p, q);
        p = q;
        if (p == end) {
          emit_eof();
        } else if (*p == '&') {
          char_ref(true);
        } else if (*p == '\0') {
          ++p;
          value_bytes(kReplacement);
        } else {
          if (*p++ == '>') emit_tag();
          else state_ = S::BeforeAttrName;
        }
        break;
      }
      case S::AfterAttrValueQuoted: {
        if (p == end) {
          emit_eof();
        } else if (is_ws(*p)) {
          ++p;
          state_ = S::BeforeAttrName;
        } else if (*p == '/') {
          ++p;
          state_ = S::SelfClosingStartTag;
        } else if (*p == '>') {
          ++p;
          emit_tag();
        } else {
          // A byte right after a closing quote starts the next attribute without being consumed,
          // so a="1"b="2" gives two attributes.
          state_ = S::BeforeAttrName;
        }
        break;
      }
      case S::SelfClosingStartTag: {
        if (p == end) {
          emit_eof();
        } else if (*p == '>') {
          ++p;
          self_closing_ = true;
          emit_tag();
        } else {
          // A '/' not followed by '>' is ignored, and the byte after it is read as the start of an
          // attribute.
          state_ = S::BeforeAttrName;
        }
        break;
      }
      case S::BogusComment: {
        // The comment runs to the next '>', which is consumed, or to end of input. Eof then comes
        // from Data on the following refill.
        const char* q = scan::find1(p, end, '>');
        emit_comment(comment_from_, q);
        p = q == end ? end : q + 1;
        state_ = S::Data;
        break;
      }
      case S::MarkupDeclarationOpen: {
        // Both comment bounds start right after "--". comment_to_ then marks the end of the
        // comment's text, so closing dashes are not included.
        if (end - p >= 2 && p[0] == '-' && p[1] == '-') {
          p += 2;
          comment_from_ = comment_to_ = p;
          state_ = S::CommentStart;
        } else if (ieq_at(p, end, "doctype")) {
          p += 7;
          state_ = S::Doctype;
        } else if (end - p >= 7 && std::string_view(p, 7) == "[CDATA[") {
          if (cdata_allowed_) {
            p += 7;
            state_ = S::CdataSection;
          } else {
            comment_from_ = p;
            p += 7;
            state_ = S::BogusComment;
          }
        } else {
          comment_from_ = p;
          state_ = S::BogusComment;
        }
        break;
      }
      case S::CommentStart: {
        if (p < end && *p == '-') {
          ++p;
          state_ = S::CommentStartDash;
        } else if (p < end && *p == '>') {
          ++p;
          emit_comment(comment_from_, comment_from_);
          state_ = S::Data;
        } else {
          state_ = S::Comment;
        }
        break;
      }
      case S::CommentStartDash: {
        if (p == end) {
          comment_at_eof();
        } else if (*p == '-') {
          ++p;
          state_ = S::CommentEnd;
        } else if (*p == '>') {
          ++p;
          emit_comment(comment_from_, comment_from_);
          state_ = S::Data;
        } else {
          comment_to_ = p;
          state_ = S::Comment;
        }
        break;
      }
      case S::Comment: {
        // comment_to_ is set to the stopping byte, so a '-' is left out until it proves not to be
        // part of "-->". A '<' is kept in the text.
        const char* q = scan::find2(p, end, '<', '-');
        p = comment_to_ = q;
        if (p == end) {
          comment_at_eof();
        } else if (*p == '<') {
          comment_to_ = ++p;
          state_ = S::CommentLessThan;
        } else {
          ++p;
          state_ = S::CommentEndDash;
        }
        break;
      }
      case S::CommentLessThan: {
        if (p < end && *p == '!') {
          comment_to_ = ++p;
          // "<!" inside a comment is kept as text. The following dashes decide whether the comment
          // ends.
          state_ = S::CommentLessThanBang;
        } else if (p < end && *p == '<') {
          comment_to_ = ++p;
        } else {
          state_ = S::Comment;
        }
        break;
      }
      case S::CommentLessThanBang: step_on_dash(S::CommentLessThanBangDash, S::Comment); break;
      case S::CommentLessThanBangDash: step_on_dash(S::CommentLessThanBangDashDash, S::CommentEndDash); break;
      case S::CommentLessThanBangDashDash: {
        // No byte is consumed here. CommentEnd reads what follows the nested "<!--".
        state_ = S::CommentEnd;
        break;
      }
      case S::CommentEndDash: {
        if (p == end) {
          comment_at_eof();
        } else if (*p == '-') {
          ++p;
          state_ = S::CommentEnd;
        } else {
          // A single dash followed by other text belongs to the comment, so comment_to_ moves past
          // it.
          comment_to_ = p;
          state_ = S::Comment;
        }
        break;
      }
      case S::CommentEnd: {
        if (p == end) {
          comment_at_eof();
        } else if (*p == '>') {
          ++p;
          // The comment is emitted without the closing "--".
          emit_comment(comment_from_, comment_to_);
          state_ = S::Data;
        } else if (*p == '!') {
          ++p;
          state_ = S::CommentEndBang;
        } else if (*p == '-') {
          ++p;
          // Each extra dash becomes text. For example, "<!--a--->" yields "a-".
          ++comment_to_;
        } else {
          // "--" followed by other text is kept, so comment_to_ moves past both dashes.
          comment_to_ = p;
          state_ = S::Comment;
        }
        break;
      }
      case S::CommentEndBang: {
        if (p == end) {
          comment_at_eof();
        } else if (*p == '-') {
          // "--!" followed by '-' keeps the "--!" as text, and the new dash waits in
          // CommentEndDash. "--!>" closes the comment without "--!".
          comment_to_ = p;
          ++p;
          state_ = S::CommentEndDash;
        } else if (*p == '>') {
          ++p;
          emit_comment(comment_from_, comment_to_);
          state_ = S::Data;
        } else {
          comment_to_ = p;
          state_ = S::Comment;
        }
        break;
      }
      case S::Doctype: {
        // All doctype fields are reset before any branch, because doctype_at_eof below emits them.
        doctype_name_.clear();
        public_id_.clear();
        system_id_.clear();
        doctype_has_name_ = has_public_ = has_system_ = force_quirks_ = false;
        if (p == end) {
          doctype_at_eof();
          break;
        }
        // At most one whitespace byte is skipped here. Without one the name starts directly, as in
        // "<!DOCTYPEhtml".
        if (is_ws(*p)) ++p;
        state_ = S::BeforeDoctypeName;
        break;
      }
      case S::BeforeDoctypeName: {
        while (p < end && is_ws(*p)) ++p;
        if (p == end) {
          doctype_at_eof();
        } else if (*p == '>') {
          ++p;
          // "<!DOCTYPE>" has no name and forces quirks.
          force_quirks_ = true;
          emit_doctype();
        } else {
          doctype_has_name_ = true;
          state_ = S::DoctypeName;
        }
        break;
      }
      case S::DoctypeName: {
        if (p == end) {
          doctype_at_eof();
          break;
        }
        // Read one byte at a time and lower-cased. Whitespace ends the name, and '>' ends the
        // doctype.
        const char c = *p++;
        if (is_ws(c)) state_ = S::AfterDoctypeName;
        else if (c == '>') emit_doctype();
        else if (c == '\0') doctype_name_.append(kReplacement);
        else doctype_name_.push_back(lower(c));
        break;
      }
      case S::AfterDoctypeName: {
        while (p < end && is_ws(*p)) ++p;
        if (p == end) {
          doctype_at_eof();
        } else if (*p == '>') {
          ++p;
          emit_doctype();
        } else if (ieq_at(p, end, "public")) {
          p += 6;
          state_ = S::AfterDoctypePublicKeyword;
        } else if (ieq_at(p, end, "system")) {
          p += 6;
          state_ = S::AfterDoctypeSystemKeyword;
        } else {
          force_quirks_ = true;
          state_ = S::BogusDoctype;
        }
        break;
      }
      case S::AfterDoctypePublicKeyword:
      case S::AfterDoctypeSystemKeyword:
      case S::BeforeDoctypePublicId:
      case S::BeforeDoctypeSystemId: {
        // These four states share one body. Whitespace before the identifier's opening quote is
        // optional, and the quote picks the single- or double-quoted identifier state.
        const bool is_public = state_ == S::AfterDoctypePublicKeyword || state_ == S::BeforeDoctypePublicId;
        while (p < end && is_ws(*p)) ++p;
        if (p == end) {
          doctype_at_eof();
        } else if (*p == '"' || *p == '\'') {
          const bool dq = *p++ == '"';
          if (is_public) {
            has_public_ = true;
            state_ = dq ? S::DoctypePublicIdDouble : S::DoctypePublicIdSingle;
          } else {
            has_system_ = true;
            state_ = dq ? S::DoctypeSystemIdDouble : S::DoctypeSystemIdSingle;
          }
        } else if (*p == '>') {
          // A keyword with no identifier before '>' forces quirks.
          ++p;
          force_quirks_ = true;
          emit_doctype();
        } else {
          force_quirks_ = true;
          state_ = S::BogusDoctype;
        }
        break;
      }
      case S::DoctypePublicIdDouble:
      case S::DoctypePublicIdSingle:
      case S::DoctypeSystemIdDouble:
      case S::DoctypeSystemIdSingle: {
        const bool is_public = state_ == S::DoctypePublicIdDouble || state_ == S::DoctypePublicIdSingle;
        const char quote = (state_ == S::DoctypePublicIdDouble || state_ == S::DoctypeSystemIdDouble) ? '"' : '\'';
        std::string& id = is_public ? public_id_ : system_id_;
        if (p == end) {
          doctype_at_eof();
          break;
        }
        // Identifier bytes are kept as they are, not lower-cased. A '>' before the closing quote
        // ends the doctype with quirks.
        const char c = *p++;
        if (c == quote) {
          state_ = is_public ? S::AfterDoctypePublicId : S::AfterDoctypeSystemId;
        } else if (c == '\0') {
          id.append(kReplacement);
        } else if (c == '>') {
          force_quirks_ = true;
          emit_doctype();
        } else {
          id.push_back(c);
        }
        break;
      }
      case S::AfterDoctypePublicId:
      case S::BetweenDoctypePublicAndSystem: {
        // A single whitespace byte moves to the between state. After that, both states skip
        // whitespace and accept a quoted system identifier or '>'.
        if (state_ == S::AfterDoctypePublicId && p < end && is_ws(*p)) {
          ++p;
          state_ = S::BetweenDoctypePublicAndSystem;
          break;
        }
        while (p < end && is_ws(*p)) ++p;
        if (p == end) {
          doctype_at_eof();
        } else if (*p == '>') {
          ++p;
          emit_doctype();
        } else if (*p == '"' || *p == '\'') {
          has_system_ = true;
          state_ = *p++ == '"' ? S::DoctypeSystemIdDouble : S::DoctypeSystemIdSingle;
        } else {
          force_quirks_ = true;
          state_ = S::BogusDoctype;
        }
        break;
      }
      case S::AfterDoctypeSystemId: {
        while (p < end && is_ws(*p)) ++p;
        if (p == end) {
          doctype_at_eof();
        } else if (*p == '>') {
          ++p;
          emit_doctype();
        } else {
          // Trailing junk after the system identifier is skipped without forcing quirks.
          state_ = S::BogusDoctype;
        }
        break;
      }
      case S::BogusDoctype: {
        // Skips to the next '>'. At end of input the doctype and Eof are queued together, keeping
        // whatever force_quirks_ already was.
        const char* q = scan::find1(p, end, '>');
        if (q == end) {
          p = end;
          emit_doctype();
          emit_eof();
        } else {
          p = q + 1;
          emit_doctype();
        }
        break;
      }
    }
  }
  // The cursor is saved so the next refill resumes exactly where this step stopped.
  p_ = p;
}

}  // namespace tidewell::html5
