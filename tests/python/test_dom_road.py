"""End-to-end conversions on the DOM road: the djot and plain text that the
lean roads hand to it, front matter, repair, the walk's policies (depth
limit, exclusion, strip and preserve sets), text escaping and whitespace,
headings, paragraphs, breaks, rules, unknown elements, the final line
normalisation, both parser backends and very deep nesting."""
import random
import subprocess
import sys
import textwrap

import pytest

import tidewell
from corpus import corpus_path, read_page
from roads import EVERY_ROAD, PARSER_ROADS, road_id


def md(html, **options):
    return tidewell.convert_to_markdown(html, options)


HEAD_DOC = "<html><head><title>T</title></head><body><p>x</p></body></html>"
BACKENDS = ["copperfern-tl", "asm_tl"]


# --- every road answers in the format asked ------------------------------------
#
# fast_dom and the streaming road write Markdown alone; djot and plain text
# asked of them (or of "auto" with options the scanner would take) are the
# DOM road's, metadata included. (CR and NUL make the lean roads prepare
# their input; the DOM road prepares every input.)

FORMAT_DOC = ("<html><head><title>T</title></head><body><h2>H</h2><p>a <em>b</em><br/>c\r\n<a href='/u'>d</a></p>"
              "<ul><li>x<ul><li>y</li></ul></li></ul></body></html>")
WRITTEN = {
    "djot": ["## H", "a _b_\\\nc [d](/u)", "- x\n\n  * y"],
    "plain": ["H\n\na b\nc\nd\n", "- x\n  - y"],
}


@pytest.mark.parametrize("output_format", ["djot", "plain", "plaintext", "text"])
@pytest.mark.parametrize("road", EVERY_ROAD, ids=road_id)
def test_lean_roads_hand_djot_and_plain_text_to_the_dom_road(road, output_format):
    options = {**road, "output_format": output_format}
    result = tidewell.convert(FORMAT_DOC, options)
    assert result == tidewell.convert(FORMAT_DOC, {**options, "tier_strategy": "tier2"})
    assert result["metadata"]["document"]["title"] == "T"
    for text in WRITTEN["djot" if output_format == "djot" else "plain"]:
        assert text in result["content"]


@pytest.mark.parametrize("road", EVERY_ROAD, ids=road_id)
def test_every_road_answers_markdown_in_markdown(road):
    content = tidewell.convert_to_markdown(FORMAT_DOC, {**road, "output_format": "markdown"})
    assert "## H" in content and "a *b*" in content and "[d](/u)" in content


# --- front matter -----------------------------------------------------------


@pytest.mark.parametrize(
    "options, expected",
    [
        ({}, "---\ntitle: T\n---\n\nx\n"),
        ({"output_format": "djot"}, "---\ntitle: T\n---\n\nx\n"),
        ({"convert_as_inline": True}, "x\n"),
        ({"extract_metadata": False}, "x\n"),
        ({"output_format": "plain"}, "x\n"),
    ],
)
def test_front_matter_switch(options, expected):
    assert md(HEAD_DOC, **options) == expected


def test_inline_mode_writes_no_front_matter_but_keeps_head_entries():
    result = tidewell.convert(HEAD_DOC, {"convert_as_inline": True})
    assert result["content"] == "x\n"
    assert result["metadata"]["document"]["title"] == "T"


def test_without_metadata_extraction_nothing_is_collected():
    result = tidewell.convert(HEAD_DOC, {"extract_metadata": False})
    assert result["content"] == "x\n"
    assert result["metadata"]["document"]["title"] is None
    assert result["metadata"]["headers"] == []


# --- custom elements and comments send the text through the HTML5 repair -----
#
# The fast parser compares end tags case-sensitively, so "</div>" leaves
# "<DIV>" open and "b" stays inside it; after the repair the DIV is closed and
# "b" stands on its own. That makes the repair visible in the output.

M = "<DIV>a</div>b"
FAST = "ab\n\nx\n"
REPAIRED = "a\n\nb\n\nx\n"


@pytest.mark.parametrize("backend", BACKENDS)
@pytest.mark.parametrize(
    "html, expected",
    [
        (M + "<p>x</p>", FAST),
        (M + "<p data-x=1>x</p>", FAST),  # only the tag name is looked at
        (M + '<p class="a-b">x</p>', FAST),
        (M + "<p>x</p><x-y></x-y>", REPAIRED),
        (M + "<p>x</p></x-y>", REPAIRED),
        (M + "<p>x</p><my-widget/>", REPAIRED),
        (M + "<p>x</p><!-- c -->", REPAIRED),
        (M + "<P>x</P><!---->", REPAIRED),
        # The custom element comes first, so the HTML5 parser puts the title
        # into the body, after the (empty) head; before any text it is still
        # the page's title.
        ("<my-el></my-el><title>T</title><p>x</p>", "---\ntitle: T\n---\n\nx\n"),
        ("<p>a<!-- note -->b</p>", "ab\n"),
        ("<my-card>x</my-card>", "x\n"),
        ("<p>a<!-- c -->b</p><my-card>card</my-card>", "ab\n\ncard\n"),
    ],
)
def test_custom_elements_and_comments_are_repaired(html, expected, backend):
    assert md(html, parser_backend=backend) == expected


@pytest.mark.parametrize(
    "html, expected",
    [
        # A table cell inside a paragraph makes the tree untrustworthy: after
        # the repair the cell is gone and its text stays in the paragraph.
        ("<p><td>x</td></p>", "x\n"),
        ("<p>a<td>x</td>b</p>", "axb\n"),
        ("<span>x<h2>T</h2></span>", "x\n\n## T\n"),
    ],
)
def test_structural_check_repairs(html, expected):
    assert md(html) == expected


# The repair parses by the current HTML standard with scripting on (a comment
# sends the text through it).
@pytest.mark.parametrize(
    "html, expected",
    [
        ("<!-- c --><p>a<search>b</search>c</p>", "a\n\nbc\n"),
        ("<!-- c --><p>a<dialog>b</dialog>c</p>", "a\n\nb\n\nc\n"),
        ("<!-- c --><select><div>one</div><hr><option>two</select>", "one\n\n---\ntwo\n"),
        ("<!-- c --><menuitem>x</menuitem>y", "xy\n"),
        # the svg is left empty ("<svg />" in the data URI): the p breaks out of it
        ("<!-- c --><svg><p>x</svg>", "![SVG Image](data:image/svg+xml;base64,PHN2ZyAvPg==)\n\nx\n"),
        # noscript content is text, so the head goes on past it
        ("<!-- c --><head><noscript><p>n</p></noscript><title>T</title></head><p>x", "---\ntitle: T\n---\n\nx\n"),
        ('<!-- c --><p title="a&b">&notin; &notit; &amp</p>', "\u2209 \u00acit; &\n"),
        ("<!-- c -->a\x1db", "a\x1db\n"),
    ],
)
def test_repair_follows_the_current_standard(html, expected):
    assert md(html) == expected


# Attribute values and raw text come through the repair as the page wrote
# them: a '/' that ends an unquoted value belongs to the value (the tag is not
# self-closing), and a "/>" in a textarea or title is text.
@pytest.mark.parametrize("repair", ["<!-- c -->", "<x-y></x-y>"], ids=["comment", "custom element"])
@pytest.mark.parametrize(
    "html, expected",
    [
        ("<p><a href=/a/>x</a> y</p>", "[x](/a/) y\n"),
        ("<p><a href=https://e.x/p/ title=t/>x</a></p>", '[x](https://e.x/p/ "t/")\n'),
        ("<p><img src=/i/a/ alt=A/>b</p>", "![A/](/i/a/)b\n"),
        ("<p>a<span title=x/>b</span>c</p>", "abc\n"),
        ("<textarea>A <b/> C</textarea>", "A \\<b/> C\n"),
        ("<title>a<b/>c</title><p>x</p>", "---\ntitle: a<b/>c\n---\n\nx\n"),
    ],
)
def test_repair_keeps_values_and_raw_text(html, expected, repair):
    assert md(repair + html) == expected


def test_repair_handles_what_made_the_old_parser_quadratic():
    n = 80_000
    assert md("<!-- c -->" + "<ul><li>" * n + "x" + "</li></ul>" * n).split()[-1] == "x"
    tag = "<p" + "".join(" a%d=v" % i for i in range(32_000)) + ">x</p>"
    assert md("<!-- c -->" + tag) == "x\n"


@pytest.mark.parametrize("backend", BACKENDS)
def test_formatting_reopened_in_every_paragraph(backend):
    # Each new paragraph reopens the unclosed b elements (three equal ones
    # at most stay listed): thousands of copies, one bold text per paragraph.
    n = 3000
    expected = "\n\n".join(["**x**"] * n) + "\n"
    assert md("<p><b>x" * n, tier_strategy="tier2", parser_backend=backend) == expected


# --- max_depth ----------------------------------------------------------------


@pytest.mark.parametrize(
    "html, depth, expected",
    [
        ("<p>x</p>", 0, ""),
        (HEAD_DOC, 0, "---\ntitle: T\n---\n"),
        (HEAD_DOC, 1, "---\ntitle: T\n---\n"),
        ("<p>x</p>", 1, ""),
        ("text<p>x</p>", 1, "text\n"),
        ("<div>a<p>b</p></div>", 2, "a\n"),
        ("<div>a<p>b</p></div>", 3, "a\n\nb\n"),
        ("<div>a<p>b</p></div>", None, "a\n\nb\n"),
    ],
)
def test_max_depth(html, depth, expected):
    assert md(html, max_depth=depth) == expected


def test_plain_output_ignores_max_depth():
    assert md("<div>a<p>b</p></div>", max_depth=0, output_format="plain") == "a\n\nb\n"


# --- exclude_selectors ---------------------------------------------------------

SELECTOR_DOC = '<div id="main"><p class="note x">n</p><p data-role="main">r</p><p>k</p></div>'
ALL_KEPT = "n\n\nr\n\nk\n"


@pytest.mark.parametrize(
    "selectors, copperfern, asm",
    [
        (["#main"], "", ""),
        (["p.note"], "r\n\nk\n", "r\n\nk\n"),
        (["[data-role=main]"], "n\n\nk\n", "n\n\nk\n"),
        ([" .note"], "r\n\nk\n", "r\n\nk\n"),
        (["*"], "", ""),
        # invalid selectors are skipped without a message
        (["[lang|=en]", ".note"], "r\n\nk\n", "r\n\nk\n"),
        (["[href*=example.com]", ".note"], "r\n\nk\n", "r\n\nk\n"),
        (["a,"], ALL_KEPT, ALL_KEPT),
        # combinators parse but never match; lists and trailing spaces are
        # refused by the asm_tl selector parser
        (["div p"], ALL_KEPT, ALL_KEPT),
        (["p:first-child"], ALL_KEPT, ALL_KEPT),
        ([".x, [data-role=main]"], "k\n", ALL_KEPT),
        (["div "], "", ALL_KEPT),
    ],
)
def test_exclude_selectors(selectors, copperfern, asm):
    assert md(SELECTOR_DOC, exclude_selectors=selectors) == copperfern
    assert md(SELECTOR_DOC, exclude_selectors=selectors, parser_backend="asm_tl") == asm


def test_excluded_element_takes_the_trailing_space_before_it():
    assert md("text <span class=x>gone</span>", exclude_selectors=[".x"]) == "text\n"


def test_exclusion_leaves_front_matter_and_applies_to_plain_output():
    assert md(HEAD_DOC, exclude_selectors=["title", "p"]) == "---\ntitle: T\n---\n"
    assert md(SELECTOR_DOC, exclude_selectors=["p.note"], output_format="plain") == "r\n\nk\n"


# --- strip_tags and preserve_tags -------------------------------------------


@pytest.mark.parametrize(
    "html, options, expected",
    [
        ("<h1>Title</h1><p>x</p>", {"strip_tags": ["h1"]}, "Title\n\nx\n"),
        ("<h1>Title</h1><p>x</p>", {"strip_tags": ["H1"]}, "# Title\n\nx\n"),
        ("<p>a</p><p>b</p>", {"strip_tags": ["p"]}, "ab\n"),
        ("<DIV>a</DIV><DIV>b</DIV>", {"strip_tags": ["div"]}, "ab\n"),
        # an element in both sets is stripped
        ("<h1>Title</h1><p>x</p>", {"strip_tags": ["h1"], "preserve_tags": ["h1"]}, "Title\n\nx\n"),
    ],
)
def test_strip_tags(html, options, expected):
    assert md(html, **options) == expected


# --- plain output ------------------------------------------------------------


@pytest.mark.parametrize(
    "html, expected",
    [
        ("<h1>T</h1><p>a<br>b</p><div>c</div>", "T\n\na\nb\n\nc\n"),
        ("<p>a</p><hr><p>b</p>", "a\n\nb\n"),
        ("<h3>A\nB</h3><p>  lots   of   space  </p>", "A\nB\n\nlots of space\n"),
        # a block's or item's text starts at its first visible character (an
        # item's on its marker's line); the source's line feeds stay, the
        # spaces that indent the next line do not
        ("<ul>\n  <li>\n    one\n  </li>\n  <li>\n    two\n  </li>\n</ul>", "- one\n- two\n"),
        ("<p>\n  Hello\n  <b>world</b>\n</p>", "Hello\nworld\n"),
        ("<ol>\n <li>\n  <p>one</p>\n </li>\n <li><a><i></i> \n <span>two</span></a></li>\n</ol>",
         "1. one\n\n2. two\n"),
        ("<ul><li><ul><li>a</li></ul></li><li><img alt=' b'></li></ul>", "- - a\n- b\n"),
        ("<p>a<br>\n\t  b\n   c &nbsp;d</p><pre>\n  kept\n</pre>", "a\n\nb\nc d\n\n  kept\n"),
        ("<form><p>f</p></form><nav>n</nav><p>kept</p>", "kept\n"),
        ("<!-- c --><p></p>", ""),
        # alt texts stand as words of their own (icons beside their labels,
        # photos before their captions)
        ('<p><a href="/f"><img alt="Facebook"></a><a href="/f">Facebook</a></p>', "Facebook Facebook\n"),
        ("<p>Photo<img alt=A> credit.<img alt=Next></p>", "Photo A credit. Next\n"),
        ("<p>(<img alt=b>), <img alt=' '>x</p>", "(b),  x\n"),
        ("<p><img alt=a></p><p>b</p>", "a\n\nb\n"),
        # references in alt texts are read as in text
        ("<img alt=\"Tom &amp; Jerry&#39;s\">", "Tom & Jerry's\n"),
        ("<p>a<img alt='&lt;b&gt; &eacute;t&eacute;'>b</p>", "a <b> été b\n"),
        # a definition list's terms and definitions stand on lines of their own
        ("<dl><dt>Term</dt><dd>Meaning</dd></dl>", "Term\nMeaning\n"),
        ("<p>x</p><dl><dt>T1</dt><dd>M1</dd><dd>M2</dd><dt>T2</dt><dd>M3 <b>b</b></dd></dl>after",
         "x\n\nT1\nM1\nM2\nT2\nM3 b\n\nafter\n"),
        ("<dl><dt>Term</dt><dd><p>Meaning</p><p>more</p></dd></dl>", "Term\n\nMeaning\n\nmore\n"),
        ("<p>a<dt>T</dt>b</p>", "a\nT\nb\n"),
    ],
)
def test_plain_output(html, expected):
    assert md(html, output_format="plain") == expected


def test_aggressive_preset_drops_a_tag_managers_noscript():
    # The page's body starts with a tag manager's hidden iframe, written as a
    # bare link unless the preset drops every noscript.
    page = read_page(corpus_path("article-extraction-benchmark", "pages",
                                 "04a6711caa7c687592777718866e781e976e0fe684faebe8b3cedcef8cd0ea34.html"))
    assert "googletagmanager.com/ns.html" in md(page)
    assert "googletagmanager.com/ns.html" not in md(page, preprocessing={"preset": "aggressive"})


def test_plain_output_of_an_indented_page_header():
    # SlashGear's header: list items written over indented lines.
    page = corpus_path("article-extraction-benchmark", "pages",
                       "06ee193de4bd611f7fafbab0c59b0f6fe3495093516720632cd093b24c7a0e98.html")
    out = md(read_page(page), output_format="plain")
    assert out.startswith("SlashGear\n\n- Twitter\n- Facebook\n- Youtube\n- RSS\n- Search SlashGear\n")


@pytest.mark.parametrize("fmt", ["markdown", "djot", "plain"])
def test_definition_list_words_stay_apart(fmt):
    out = md("<dl><dt>Term</dt><dd>Meaning</dd><dt>Other</dt><dd>Sense</dd></dl>", output_format=fmt)
    # (djot's hard break after a term is a backslash)
    lines = [line.strip().removesuffix("\\") for line in out.splitlines() if line.strip()]
    assert lines == ["Term", "Meaning", "Other", "Sense"]


# --- final normalisation of the Markdown ------------------------------------


@pytest.mark.parametrize(
    "html, expected",
    [
        ("<p>a   \nb</p>", "a  \nb\n"),  # three trailing spaces become a hard break
        ("<p>a\t  \nb</p>", "a  \nb\n"),
        ("<p>a \t \nb</p>", "a\nb\n"),
        ("<p>a\t\nb</p>", "a\nb\n"),
        ("<p>a\n    \nb</p>", "a\n  \nb\n"),  # a line of spaces keeps two
        ("<p>a\n\n\n\nb</p>", "a\n\nb\n"),
        ("<p>a</p>\n\n\n<p>b</p>", "a\n\nb\n"),
        ("<p>a  </p>", "a  \n"),
        ("<span>x</span>\n\n\n", "x\n"),
    ],
)
def test_final_normalisation(html, expected):
    assert md(html, whitespace_mode="strict") == expected


@pytest.mark.parametrize(
    "html",
    [
        "",
        "<p></p>",
        "<div> </div>",
        HEAD_DOC,
        "<p>a</p>\n\n\n\n",
        "<h1>x</h1>   \n\n<div>y   </div>\n",
        "<p>a<br><br><br></p>",
        "<hr><hr>",
    ],
)
@pytest.mark.parametrize("strict", [False, True])
def test_content_is_empty_or_ends_with_one_line_feed(html, strict):
    out = md(html, whitespace_mode="strict" if strict else "normalized")
    assert out == "" or (out.endswith("\n") and not out.endswith("\n\n"))
    assert "\n\n\n" not in out


# --- node dispatch ------------------------------------------------------------


@pytest.mark.parametrize(
    "upper, lower, expected",
    [
        ("<DIV>x</DIV><P>y</P>", "<div>x</div><p>y</p>", "x\n\ny\n"),
        ("<H2>T</H2><P>b</P>", "<h2>T</h2><p>b</p>", "## T\n\nb\n"),
        ("<P>a<BR />b</P>", "<p>a<br />b</p>", "a  \nb\n"),
        ("<P>a</P><HR /><P>b</P>", "<p>a</p><hr /><p>b</p>", "a\n\n---\n\nb\n"),
        ("<Div>a<Span>b</Span></Div>", "<div>a<span>b</span></div>", "ab\n"),
        # Void elements written in capitals do not swallow what follows them.
        ("<P>a<BR>b</P>", "<p>a<br>b</p>", "a  \nb\n"),
        ("<P>a</P><HR><P>b</P>", "<p>a</p><hr><p>b</p>", "a\n\n---\n\nb\n"),
    ],
)
def test_upper_case_tags_convert_like_lower_case(upper, lower, expected):
    assert md(upper) == md(lower) == expected
    assert md(upper, parser_backend="asm_tl") == expected


@pytest.mark.parametrize(
    "html, expected",
    [
        ("<!-- only -->", ""),
        ("a<!-- c -->b", "ab\n"),
        ("<p>a</p><!-- c --><p>b</p>", "a\n\nb\n"),
        ("<h2>T<!-- c --></h2>", "## T\n"),
    ],
)
def test_comments_write_nothing(html, expected):
    assert md(html) == expected


# What an HTML reader takes for a comment: a processing instruction, a
# declaration other than the DOCTYPE (a CDATA section outside svg and math
# too) and "</" before a non-letter, each up to the next ">".
BOGUS_COMMENTS = {
    "xml prolog": ('<?xml version="1.0" encoding="UTF-8"?>\n<p>a</p>', "a"),
    "word namespace": ('<p>a<?xml:namespace prefix = o ns = "urn:schemas-microsoft-com:office:office" />b</p>', "ab"),
    "php": ("<p>a<?php echo 1 ?>b</p>", "ab"),
    "cdata": ("<p>a <![CDATA[b]]> c</p>", "a c"),
    "cdata with a gt inside": ("<p>a<![CDATA[b>c]]></p>", "ac]]>"),
    "end tag of a digit": ("<p>c</3> d</p>", "c d"),
    "end tag after a space": ("<ul><li>a</ li><li>b</li></ul>", "- a\n- b"),
    "element declaration": ("<p>d<!ELEMENT x>e</p>", "de"),
    "empty declaration": ("<p>x<!>y</p>", "xy"),
    "unterminated": ("<p>a</p><?xml b", "a"),
}
@pytest.mark.parametrize("road", PARSER_ROADS + [{"output_format": "plain"}], ids=road_id)
@pytest.mark.parametrize("html, text", BOGUS_COMMENTS.values(), ids=BOGUS_COMMENTS.keys())
def test_bogus_comments_write_nothing(html, text, road):
    assert md(html, **road).split() == text.split()


@pytest.mark.parametrize(
    "html, expected",
    [
        ("a<wbr>b", "ab\n"),
        ("a<source src=x>b", "ab\n"),
    ],
)
def test_wbr_and_source_write_nothing(html, expected):
    assert md(html) == expected


# --- text escaping ------------------------------------------------------------

ESCAPE_DOC = r"<p>*a* _b_ #c 3.5 2) x.y [l] a-b+c=d|e~f`g\h &lt;t&gt; &amp; !?@{}</p>"


@pytest.mark.parametrize(
    "options, expected",
    [
        # emphasis characters that would read as emphasis get a backslash either way
        ({}, r"\*a\* \_b\_ #c 3.5 2) x.y [l] a-b+c=d|e~f`g\h \<t> & !?@{}"),
        ({"escape_asterisks": True}, r"\*a\* \_b\_ #c 3.5 2) x.y [l] a-b+c=d|e~f`g\h \<t> & !?@{}"),
        ({"escape_underscores": True}, r"\*a\* \_b\_ #c 3.5 2) x.y [l] a-b+c=d|e~f`g\h \<t> & !?@{}"),
        (
            {"escape_misc": True},
            r"\*a\* \_b\_ \#c 3\.5 2\) x.y \[l\] a\-b\+c\=d\|e\~f\`g\\h \<t\> \& !?@{}",
        ),
        (
            {"escape_misc": True, "escape_asterisks": True, "escape_underscores": True},
            r"\*a\* \_b\_ \#c 3\.5 2\) x.y \[l\] a\-b\+c\=d\|e\~f\`g\\h \<t\> \& !?@{}",
        ),
        (
            {"escape_ascii": True},
            r"\*a\* \_b\_ \#c 3\.5 2\) x\.y \[l\] a\-b\+c\=d\|e\~f\`g\\h \<t\> \& \!\?\@\{\}",
        ),
        # the ASCII rule alone applies: one backslash per character
        (
            {"escape_ascii": True, "escape_asterisks": True, "escape_underscores": True},
            r"\*a\* \_b\_ \#c 3\.5 2\) x\.y \[l\] a\-b\+c\=d\|e\~f\`g\\h \<t\> \& \!\?\@\{\}",
        ),
    ],
)
def test_escape_options(options, expected):
    assert md(ESCAPE_DOC, **options) == expected + "\n"


def test_escaping_applies_in_strict_mode_and_to_heading_text():
    assert md("<p>a  *b*</p>", whitespace_mode="strict", escape_asterisks=True) == "a  \\*b\\*\n"
    assert md("<h2>a &amp; *b*</h2>", escape_asterisks=True) == "## a & \\*b\\*\n"


# --- whitespace -------------------------------------------------------------------


@pytest.mark.parametrize(
    "html, options, expected",
    [
        ("<p>a   b\t\tc</p>", {}, "a b c\n"),
        ("<p>a   b\t\tc</p>", {"whitespace_mode": "strict"}, "a   b\t\tc\n"),
        ("<p>a\u00a0\u00a0b\u3000c</p>", {}, "a b c\n"),
        ("<p>  a  </p>", {}, "a\n"),  # white space from the text never starts a line
        ("<span>a</span>  text   here  <span>b</span>", {}, "a text here b\n"),
        ("<div>x</div>  y", {}, "x\n\ny\n"),  # after a blank line the lead goes
        ("<span>a </span><span> b</span>", {}, "a b\n"),
        ("<span>a </span> b", {}, "a  b\n"),  # previous sibling inline: lead kept
        ("<span>- </span><span> x</span>", {}, "\\- x\n"),
        ("<span>1. </span><span> x</span>", {}, "1\\. x\n"),
        ("<span>a</span>\u00a0<span>b</span>", {}, "a\u00a0b\n"),  # one character is kept as it is
        ("<span>a</span>\u00a0\u00a0<span>b</span>", {}, "a b\n"),
        # whitespace-only text between siblings
        ("<span>a</span>\n<span>b</span>", {}, "a b\n"),
        ("<span>a</span>\n<div>b</div>", {}, "a\n\nb\n"),
        ("<span>a</span>\t<span>b</span>", {}, "a\tb\n"),
        ("<span>a</span>  <span>b</span>", {}, "a b\n"),
        ("<span>a </span>  <span>b</span>", {}, "a b\n"),
        ("<div>a<span>\n</span>b</div>", {}, "a b\n"),
        # a single line feed at the end of a text
        ("<p>a\n<em>b</em></p>", {}, "a *b*\n"),
        ("<div>a\n<em>b</em></div>", {}, "a\n*b*\n"),
        ("<p>a\n<span>b</span></p>", {}, "a b\n"),
        ("<p>a\n<!-- c -->b</p>", {}, "a b\n"),
        ("<div>a\n<!-- c -->b</div>", {}, "a\nb\n"),
        ("<p>a \n<em>b</em></p>", {}, "a *b*\n"),
        ("<div>a\n\n  b</div>", {}, "a\nb\n"),
        # strip_newlines
        ("<p>a\nb</p>", {}, "a\nb\n"),
        ("<p>a\nb</p>", {"strip_newlines": True}, "a b\n"),
        ("<p>a\n  b</p>", {"strip_newlines": True, "whitespace_mode": "strict"}, "a   b\n"),
        ("<span>a</span>\n<span>b</span>", {"strip_newlines": True}, "a b\n"),
        ("<span>a</span>\n<div>b</div>", {"strip_newlines": True}, "a\n\nb\n"),
    ],
)
def test_whitespace(html, options, expected):
    assert md(html, **options) == expected


# --- headings -------------------------------------------------------------------


@pytest.mark.parametrize(
    "html, options, expected",
    [
        ("<p>x</p><h1>Title</h1>", {}, "x\n\n# Title\n"),
        ("<p>x</p><h1>Title</h1>", {"heading_style": "atx_closed"}, "x\n\n# Title #\n"),
        ("<p>x</p><h1>Title</h1><p>y</p>", {"heading_style": "underlined"}, "x\n\nTitle\n=====\n\ny\n"),
        ("<h2>Title</h2>", {"heading_style": "underlined"}, "Title\n-----\n"),
        ("<h3>Title</h3>", {"heading_style": "underlined"}, "### Title\n"),
        ("<h3>Title</h3>", {"heading_style": "atxclosed"}, "### Title ###\n"),
        # underlines count bytes: five characters, seven bytes
        ("<h1>h\u00e9ll\u00f2</h1>", {"heading_style": "underlined"}, "h\u00e9ll\u00f2\n=======\n"),
        ("<h2>h\u00e9ll\u00f2</h2>", {"heading_style": "underlined"}, "h\u00e9ll\u00f2\n-------\n"),
        ("<h4>a</h4><h5>b</h5><h6>c</h6>", {}, "#### a\n\n##### b\n\n###### c\n"),
        ("<h7>x</h7>", {}, "x\n"),
        ("<h1>A</h1><p>b</p>", {}, "# A\n\nb\n"),
        # empty headings write nothing
        ("<h1>   </h1>", {}, ""),
        ("<h1><span></span></h1>", {}, ""),
        ("<p>a</p><h2> </h2><p>b</p>", {}, "a\n\nb\n"),
        # heading text stays on one line
        ("<h2>a\nb</h2>", {}, "## a b\n"),
        ("<h2>a\n   b</h2>", {}, "## a b\n"),
        ("<h2>\n  a  \n</h2>", {}, "## a\n"),
        ("<h2>a<br>b</h2>", {}, "## a  b\n"),
        # inline mode writes the text alone, set off from the text around it
        ("<h1>T</h1>", {"convert_as_inline": True}, "T\n"),
        ("<p>a</p><h1>T</h1><p>b</p>", {"convert_as_inline": True}, "a T b\n"),
    ],
)
def test_headings(html, options, expected):
    assert md(html, **options) == expected


@pytest.mark.parametrize(
    "html, expected",
    [
        ("<span>x</span><h2>T</h2>", "x\n\n## T\n"),
        ("<foo>x<h2>T</h2></foo>", "x\n\n## T\n"),
        ("<div>x<h2>T</h2></div>", "x\n\n## T\n"),
        ("<p>x<h2>T</h2></p>", "x\n\n## T\n"),
        ("x<h2>T</h2>y", "x\n\n## T\n\ny\n"),
        ("x   <h2>T</h2>", "x\n\n## T\n"),
        ("<foo><h2>T</h2></foo>", "## T\n"),
    ],
)
@pytest.mark.parametrize("style, mark", [("atx", "## T"), ("underlined", "T\n-")])
def test_text_before_a_heading_is_separated_from_it(html, expected, style, mark):
    out = md(html, heading_style=style)
    assert out == expected.replace("## T", mark)


# --- paragraphs, divisions, breaks, rules, unknown elements ----------------------


@pytest.mark.parametrize(
    "html, options, expected",
    [
        ("<p>a</p><p>b</p>", {}, "a\n\nb\n"),
        ("<div>a</div><div>b</div>", {}, "a\n\nb\n"),
        ("text<div>x</div>more", {}, "text\n\nx\n\nmore\n"),
        ("<div></div><p></p>x", {}, "x\n"),
        ("<p>a</p><p></p><p>b</p>", {}, "a\n\nb\n"),
        ("x<p></p>y", {}, "x\n\ny\n"),
        # line breaks
        ("<p>a<br>b</p>", {}, "a  \nb\n"),
        ("<p>a<br>b</p>", {"newline_style": "backslash"}, "a\\\nb\n"),
        ("<p>a<br/>b</p>", {}, "a  \nb\n"),
        ("<p>a<br />b</p>", {"newline_style": "backslash"}, "a\\\nb\n"),
        ("a<br>b", {}, "a  \nb\n"),
        ("<br>a", {}, "\na\n"),  # a break on an empty output is a bare line feed
        ("<p>a<br><br>b</p>", {}, "a  \n\nb\n"),
        # (a break at a paragraph's end breaks nothing: see below)
        ("<p>a<br><br>b</p>", {"newline_style": "backslash"}, "a\n\nb\n"),
        ("<p>a<br> <br>b</p>", {}, "a  \n\nb\n"),  # whitespace between two breaks is skipped
        ("<p>a<br> <span>b</span></p>", {}, "a  \nb\n"),
        ("<div><br>a</div>", {}, "a\n"),  # a division drops a single leading line feed
        ("<div><br><br>a</div>", {}, "\n\na\n"),
        ("<h2>a <br>b</h2>", {}, "## a  b\n"),
        # unknown elements
        ("a<foo>   </foo>b", {}, "a b\n"),
        ("a <foo> </foo>b", {}, "a b\n"),
        ("a<foo>\n</foo>b", {}, "a b\n"),
        ("a<foo>   </foo>b", {"whitespace_mode": "strict"}, "a b\n"),
        ("a<foo>      </foo>b", {"whitespace_mode": "strict"}, "a      b\n"),  # four spaces: code
        ("<plaintext>p</plaintext>", {}, "p\n"),
    ],
)
def test_blocks_breaks_and_unknown_elements(html, options, expected):
    assert md(html, **options) == expected


@pytest.mark.parametrize(
    "html, expected, djot",
    [
        # a break at the end of a paragraph, item, quotation, heading or cell,
        # or before a block that ends the item's text, has nothing to break:
        # a reader would show its backslash
        ("<p>a<br></p><p>b</p>", "a\n\nb\n", None),
        ("<p>a<br>b<br></p>", "a\\\nb\n", None),
        ("<div>a<br></div>b", "a\n\nb\n", None),
        ("<ul><li>a<br></li><li>b<br></li></ul>", "- a\n- b\n", None),
        ("<ol><li>a<br></li><li>b</li></ol>", "1. a\n2. b\n", None),
        ("<ul><li>a<br><ul><li>b</li></ul></li></ul>", "- a\n  * b\n", "- a\n\n  * b\n"),
        ("<ul><li>a<br><h2>h</h2></li></ul>", "- a\n  ## h\n", "- a\n\n  ## h\n"),
        ("<ul><li>a<br><blockquote>q</blockquote></li></ul>", "- a\n  > q\n", "- a\n\n  > q\n"),
        ("<ul><li>a<br><pre>c</pre></li></ul>", "- a\n  ```\n  c\n  ```\n", "- a\n\n  ```\n  c\n  ```\n"),
        ("<blockquote>a<br></blockquote><p>b</p>", "> a\n\nb\n", None),
        ("<h2>a<br></h2>", "## a\n", None),
        ("<table><tr><th>a<br></th></tr><tr><td>b<br></td></tr></table>", "| a |\n| --- |\n| b |\n",
         "| a |\n|-----|\n| b |\n"),
        # a break before text stays, the text's own markers escaped
        ("<p>a<br>- b</p>", "a\\\n\\- b\n", None),
        ("<blockquote>a<br>b</blockquote>", "> a\\\n> b\n", None),
        # a backslash of the text, of code or of preserved HTML is no break
        ("<p>a\\<br></p>", "a\\\\\n", None),
        ("<pre>a\\\n\nb</pre>", "```\na\\\n\nb\n```\n", None),
    ],
)
def test_backslash_breaks_that_end_a_block_write_nothing(html, expected, djot):
    assert md(html, newline_style="backslash") == expected
    assert md(html, output_format="djot") == (djot or expected)


@pytest.mark.parametrize("html", ["<p>x</p><div>a\\\n\nb</div><p>y</p>", "<p>x <span>a\\\n\nb</span> y</p>"])
def test_preserved_html_keeps_its_backslashes(html):
    tag = "div" if "<div>" in html else "span"
    assert "a\\\n\nb</" + tag + ">" in md(html, newline_style="backslash", preserve_tags=[tag])


@pytest.mark.parametrize(
    "html, expected",
    [
        ("<hr>", "---\n"),
        ("<hr><p>x</p>", "---\n\nx\n"),
        ("<hr><hr>", "---\n\n---\n"),
        ("<p>a</p><hr>", "a\n\n---\n"),
        ("<p>a</p><hr><p>b</p>", "a\n\n---\n\nb\n"),
        ("a<hr>b", "a\n\n---\nb\n"),
        # inside a paragraph after text: a blank line keeps the text above
        # from turning into a setext heading
        ("<p>a<hr>b</p>", "a\n\n---\nb\n"),
        ("<p>a   <hr>b</p>", "a\n\n---\nb\n"),
        ("<p>a<br><hr>b</p>", "a  \n\n---\nb\n"),
    ],
)
def test_horizontal_rules(html, expected):
    assert md(html) == expected


# --- both parser backends -------------------------------------------------------

ORDINARY_DOCS = [
    '<html lang="en"><head><title>T</title><meta name="description" content="D"></head>'
    '<body><h1 id="a">Intro</h1><p>Hello <span>there</span> world.</p><div>one<br>two</div>'
    "<hr><h2>Later</h2><p>x &amp; y</p></body></html>",
    '<div class="note"><p>a</p><p>b</p></div><p>c<br/>d</p>',
    "<p>a<!-- c -->b</p><my-card>card</my-card>",
    "<h3>A\nB</h3><p>  lots   of   space  </p>",
    "<form><p>f</p></form><nav>n</nav><p>kept</p>",
    "<P>Upper</P><DIV>case</DIV>",
    "<p>a<![CDATA[x]]>b</p>",
    "text <span>inline</span>\n<div>block</div>\n\n<p>para\n</p>",
]


@pytest.mark.parametrize("html", ORDINARY_DOCS)
@pytest.mark.parametrize(
    "options",
    [
        {},
        {"output_format": "plain"},
        {"heading_style": "underlined", "include_document_structure": True, "escape_misc": True},
    ],
)
def test_backends_agree(html, options):
    first = tidewell.convert(html, dict(options, parser_backend="copperfern-tl"))
    second = tidewell.convert(html, dict(options, parser_backend="asm_tl"))
    assert first == second


_TAGS = ["p", "div", "span", "h1", "h2", "h3", "foo", "section-x", "em", "time"]
_WORDS = ["alpha", "beta", "x &amp; y", "3.5", "*s*", "_u_", "  ", "\n", "a\n\nb", "#h", "&lt;t&gt;"]
_ATTRS = ["", ' id="i"', ' class="note"', ' data-role="main"']


def _ordinary_markup(rng, depth=0):
    parts = []
    for _ in range(rng.randrange(1, 4)):
        pick = rng.random()
        if pick < 0.35 or depth > 4:
            parts.append(rng.choice(_WORDS))
        elif pick < 0.45:
            parts.append(rng.choice(["<br>", "<hr>", "<br />", "<!-- c -->"]))
        else:
            tag = rng.choice(_TAGS)
            parts.append("<%s%s>%s</%s>" % (tag, rng.choice(_ATTRS), _ordinary_markup(rng, depth + 1), tag))
    return "".join(parts)


@pytest.mark.parametrize("seed", range(4))
def test_backends_agree_on_generated_documents(seed):
    rng = random.Random(seed)
    for _ in range(150):
        html = _ordinary_markup(rng)
        if "<" not in html:  # keep it off the plain-text road
            html = "<span>" + html + "</span>"
        if rng.random() < 0.3:
            html = "<html><head><title>T</title></head><body>" + html + "</body></html>"
        options = rng.choice(
            [{}, {"output_format": "plain"}, {"heading_style": "underlined"}, {"escape_misc": True},
             {"whitespace_mode": "strict"}, {"exclude_selectors": [".note"]}]
        )
        options = dict(options, include_document_structure=True)
        first = tidewell.convert(html, dict(options, parser_backend="copperfern-tl"))
        second = tidewell.convert(html, dict(options, parser_backend="asm_tl"))
        assert first == second, html
        content = first["content"]
        assert content == "" or (content.endswith("\n") and not content.endswith("\n\n")), html
        assert "\n\n\n" not in content, html


def test_backend_sample_output():
    assert md(ORDINARY_DOCS[0], parser_backend="asm_tl") == (
        "---\nmeta-description: D\ntitle: T\n---\n\n# Intro\n\nHello there world.\n\n"
        "one  \ntwo\n\n---\n\n## Later\n\nx & y\n"
    )


# --- misnested end tags ---------------------------------------------------------

# The end tag of a list item, quote, list, table part, section, div or
# paragraph closes the element it names with everything left open above it,
# as a browser builds the page: each misnested page converts as its
# well-nested form does.
MISNESTED = {
    "item around a div": ("<ul><li><div>a</li><li>b</li></ul>", "<ul><li><div>a</div></li><li>b</li></ul>"),
    "quote around a div": ("<blockquote><div>said</blockquote><p>after</p>",
                           "<blockquote><div>said</div></blockquote><p>after</p>"),
    "definition list": ("<dl><dt><span>T</dt><dd><div>D</dd></dl><p>after</p>",
                        "<dl><dt><span>T</span></dt><dd><div>D</div></dd></dl><p>after</p>"),
    "cells": ("<table><tr><th>h</th><th>i</th></tr><tr><td><div>a</td><td>b</td></tr></table><p>after</p>",
              "<table><tr><th>h</th><th>i</th></tr><tr><td><div>a</div></td><td>b</td></tr></table><p>after</p>"),
    "section": ("<section><div><span>in</section><p>after</p>",
                "<section><div><span>in</span></div></section><p>after</p>"),
    "list around an item's block": ("<ol><li><div>a</ol><p>after</p>", "<ol><li><div>a</div></li></ol><p>after</p>"),
    "paragraph around a link": ('<p><a href="/x">link</p><p>next</p>', '<p><a href="/x">link</a></p><p>next</p>'),
    "heading around a span": ("<h2><span>T</h2><p>next</p>", "<h2><span>T</span></h2><p>next</p>"),
    # not across a table cell: the text stays in the cell
    "div around a table": ("<div><table><tr><td>x</div>y</td></tr></table></div>",
                           "<div><table><tr><td>xy</td></tr></table></div>"),
}


@pytest.mark.parametrize("road", [{"tier_strategy": "tier2", "parser_backend": b} for b in BACKENDS]
                         + [{"tier_strategy": "fast_dom", "parser_backend": b} for b in BACKENDS],
                         ids=lambda road: "-".join(road.values()))
@pytest.mark.parametrize("html, nested", MISNESTED.values(), ids=MISNESTED.keys())
def test_misnested_end_tags_close_what_they_name(html, nested, road):
    assert tidewell.convert_to_markdown(html, road) == tidewell.convert_to_markdown(nested, road)


@pytest.mark.parametrize("backend", BACKENDS)
def test_misnested_end_tags_read_back(backend):
    markdown_it = pytest.importorskip("markdown_it")
    rendered = markdown_it.MarkdownIt("commonmark").render(
        md("<ul><li><div>a</li><li>b</li></ul><blockquote><div>said</blockquote><p>after</p>",
           parser_backend=backend))
    assert rendered.count("<li>") == 2 and "- b" not in rendered
    assert rendered.index("said") < rendered.index("</blockquote>") < rendered.index("after")


# The end tag of a formatting element that another element was opened in
# closes it there in a browser, and what follows stands outside it; the fast
# parsers leave it open, so such a page is converted as the repair reads it.
MISNESTED_FORMATTING = {
    "bold across italic": ("<p><i>ab <b>cd</i> ef</b> gh</p>", "*ab **cd*** **ef** gh"),
    "code across bold": ("<p><b>ab <code>cd</b> ef</code></p>", "**ab `cd`**` ef`"),
    "bold across a span": ("<p><b><span>x</b>y</span></p>", "**x**y"),
    "link across bold": ("<p><a href=u>ab <b>cd</a> ef</b></p>", "[ab **cd**](u) **ef**"),
    "upper case": ("<p><B>x<i>y</B> z</i></p>", "**x*y*** *z*"),
    "tt across underline": ("<p><tt>a<u>b</tt>c</u></p>", "`ab`c"),
    # a browser ignores the end tag across a table cell: the text stays bold
    "across a cell": ("<table><tr><td><b><table><tr><td>x</b>y</td></tr></table></b></td></tr></table>",
                      "| **xy** |\n| ------ |"),
}


@pytest.mark.parametrize("backend", BACKENDS)
@pytest.mark.parametrize("html, expected", MISNESTED_FORMATTING.values(), ids=MISNESTED_FORMATTING.keys())
def test_formatting_end_tags_across_elements_close_what_they_name(html, expected, backend):
    out = md(html, tier_strategy="tier2", parser_backend=backend)
    assert out == expected + "\n"
    assert out == md("<!---->" + html, tier_strategy="tier2", parser_backend=backend)


# --- deep nesting -----------------------------------------------------------------

DEEP_SCRIPT = textwrap.dedent(
    r"""
    import sys
    import tidewell

    kind, backend, fmt = sys.argv[1:4]
    n = 1_000_000
    if kind == "mixed":
        html = "<div><span>" * (n // 2) + "deep" + "</span></div>" * (n // 2)
    else:
        html = "<%s>" % kind * n + "deep" + "</%s>" % kind * n
    result = tidewell.convert(html, {"parser_backend": backend, "output_format": fmt})
    print(repr(result["content"]))
    """
)


@pytest.mark.parametrize(
    "kind, backend, fmt",
    [
        ("div", "copperfern-tl", "markdown"),
        ("div", "asm_tl", "markdown"),
        ("div", "copperfern-tl", "plain"),
        ("span", "copperfern-tl", "markdown"),
        ("span", "asm_tl", "plain"),
        ("foo", "copperfern-tl", "markdown"),
        ("foo", "asm_tl", "markdown"),
        ("x-box", "copperfern-tl", "markdown"),  # custom element: goes through the repair
        ("mixed", "copperfern-tl", "markdown"),  # blocks in inline elements: structural repair
    ],
)
def test_million_nested_elements_keep_their_innermost_text(kind, backend, fmt):
    run = subprocess.run(
        [sys.executable, "-c", DEEP_SCRIPT, kind, backend, fmt],
        capture_output=True,
        text=True,
        timeout=600,
    )
    assert run.returncode == 0, run.stderr[-2000:]
    assert run.stdout.strip() == repr("deep\n")


@pytest.mark.parametrize(
    "road", [{"tier_strategy": "tier2"}, {"code_block_style": "indented", "highlight_style": "none"},
             {"tier_strategy": "fast_dom"}],
)
@pytest.mark.parametrize(
    "html, text",
    [
        ("<p>foo\n\nbar</p>", "foo\nbar"),
        ("<p>foo \n \n bar</p>", "foo\nbar"),
        ("<div>a\n\n\nb</div>", "a\nb"),
        ("<p>a\n\n<b>b</b></p>", "a\n<strong>b</strong>"),
        ("<p><em>a\n\nb</em></p>", "<em>a\nb</em>"),
        ("<ul><li>a\n\nb</li></ul>", None),
    ],
)
def test_blank_line_in_running_text_keeps_one_paragraph(road, html, text):
    markdown = tidewell.convert_to_markdown(html, road)
    rendered = pytest.importorskip("markdown_it").MarkdownIt("commonmark").render(markdown)
    if text is None:
        assert rendered.count("<li>") == 1 and "<p>" not in rendered
        return
    assert rendered.count("<p>") == 1
    assert " ".join(rendered.replace("<p>", "").replace("</p>", "").split()) == " ".join(text.split())


# Start tags that never close before one far '>' overlap each other; every
# pass over the input must still read each byte a bounded number of times
# (at 300,000 repetitions a rescan per tag would take minutes).
@pytest.mark.parametrize("html", [
    '<script a="' * 300_000 + "<x-y></x-y>",
    "<script " * 300_000 + "<x-y>",
    '<script type="application/ld+json" a="' * 100_000 + "<x-y></x-y>",
    "<style " * 300_000 + "<x-y>",
])
def test_overlapping_unclosed_start_tags(html):
    # the unclosed raw-text element holds the rest of the page
    assert tidewell.convert_to_markdown(html) == ""
