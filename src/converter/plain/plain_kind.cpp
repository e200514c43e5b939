#include "converter/plain/plain_kind.hpp"

#include <array>

namespace tidewell {
namespace {

// Every tag not listed is Other. What the Markdown road sets apart from the
// text around it is set apart here too, as blocks, lines or words (a menu is
// a list); inside a table its cells and captions are the table's. The
// fast_dom walker takes Block for a block of its own: a tag made Block here
// changes its Markdown.
constexpr TagValue<PlainKind> kKinds[] = {
    {TagId::Address, PlainKind::Block},
    {TagId::Article, PlainKind::Block},
    {TagId::Aside, PlainKind::Block},
    {TagId::Audio, PlainKind::Words},
    {TagId::Blockquote, PlainKind::Block},
    {TagId::Br, PlainKind::Br},
    {TagId::Button, PlainKind::Words},
    {TagId::Caption, PlainKind::Line},
    {TagId::Datalist, PlainKind::Line},
    {TagId::Dd, PlainKind::Line},
    {TagId::Details, PlainKind::Block},
    {TagId::Dialog, PlainKind::Line},
    {TagId::Div, PlainKind::Block},
    {TagId::Dl, PlainKind::Block},
    {TagId::Dt, PlainKind::Line},
    {TagId::Fieldset, PlainKind::Block},
    {TagId::Figcaption, PlainKind::Block},
    {TagId::Figure, PlainKind::Block},
    {TagId::Footer, PlainKind::Block},
    {TagId::Form, PlainKind::Block},
    {TagId::H1, PlainKind::Block},
    {TagId::H2, PlainKind::Block},
    {TagId::H3, PlainKind::Block},
    {TagId::H4, PlainKind::Block},
    {TagId::H5, PlainKind::Block},
    {TagId::H6, PlainKind::Block},
    {TagId::Head, PlainKind::Head},
    {TagId::Header, PlainKind::Block},
    {TagId::Hgroup, PlainKind::Block},
    {TagId::Hr, PlainKind::Hr},
    {TagId::Iframe, PlainKind::Skipped},
    {TagId::Img, PlainKind::Img},
    {TagId::Label, PlainKind::Words},
    {TagId::Legend, PlainKind::Line},
    {TagId::Li, PlainKind::Li},
    {TagId::Main, PlainKind::Block},
    {TagId::Math, PlainKind::Skipped},
    {TagId::Menu, PlainKind::Ul},
    {TagId::Meter, PlainKind::Words},
    {TagId::Nav, PlainKind::Block},
    {TagId::Noscript, PlainKind::Skipped},
    {TagId::Ol, PlainKind::Ol},
    {TagId::Optgroup, PlainKind::Optgroup},
    {TagId::Option, PlainKind::Line},
    {TagId::Output, PlainKind::Words},
    {TagId::P, PlainKind::Block},
    {TagId::Pre, PlainKind::Pre},
    {TagId::Progress, PlainKind::Words},
    {TagId::Script, PlainKind::Skipped},
    {TagId::Search, PlainKind::Block},
    {TagId::Section, PlainKind::Block},
    {TagId::Select, PlainKind::Line},
    {TagId::Style, PlainKind::Skipped},
    {TagId::Summary, PlainKind::Block},
    {TagId::Svg, PlainKind::Skipped},
    {TagId::Table, PlainKind::Table},
    {TagId::Td, PlainKind::Words},
    {TagId::Template, PlainKind::Skipped},
    {TagId::Textarea, PlainKind::Words},
    {TagId::Th, PlainKind::Words},
    {TagId::Ul, PlainKind::Ul},
    {TagId::Video, PlainKind::Words},
};
constexpr std::array<PlainKind, kTagIdCount> kTable = make_tag_table(kKinds);

}  // namespace

PlainKind plain_kind(TagId id) { return tag_table_at(kTable, id); }

}  // namespace tidewell
