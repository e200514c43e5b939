"""The "fast_dom" road: a lean walk over the parsed document.

It returns the content alone, trimmed at both ends, and reads only a few
options (heading, code-block and newline styles, bullets, list indent width
and the escape options). Every output must be the same over both parser
backends.
"""
import html as html_module
import json
import re
import subprocess
import sys
import textwrap
import time
from html.parser import HTMLParser

import pytest

import tidewell
from expected import EMPTY_METADATA
from formatting_readback import BOLD, CODE, ITALIC, compare, make_reader, read_formatting, reference_bound
from roads import EVERY_ROAD, road_id
from test_tier1 import LINE_START_CASES
from test_word_boundaries import ELEMENTS, PATTERNS, assert_separated, fill, rendered_words

BACKENDS = ["copperfern-tl", "asm_tl"]


def fast(html, backend="copperfern-tl", **options):
    return tidewell.convert_to_markdown(html, {"tier_strategy": "fast_dom", "parser_backend": backend, **options})


OUTPUTS = {
    "paragraph then heading": ("<p>Hello <b>world</b></p><h2>Next</h2>", "Hello **world**\n\n## Next"),
    "empty heading writes nothing": ("<p>a</p><h1> </h1><p>b</p>", "a\n\nb"),
    "containers stand apart": ("<div>a</div><div>b</div><span>c</span>", "a\n\nb\n\nc"),
    "unordered list": ("<ul><li>a</li><li>b</li></ul>", "- a\n- b"),
    "ordered list": ("<ol><li>a</li><li>b</li></ol>", "1. a\n1. b"),
    "nested list": ("<ul><li>a<ul><li>b<ul><li>c</li></ul></li></ul></li></ul>", "- a\n  - b\n    - c"),
    "nested under a number": ("<ol><li>a<ul><li>b</li></ul></li></ol>", "1. a\n   - b"),
    "item continues after a break": ("<ul><li>a<br>b</li></ul>", "- a  \n  b"),
    "code block in an item": ("<ul><li>a<pre>x\ny</pre></li></ul>", "- a\n  ```\n  x\n  y\n  ```"),
    "quote": ("<blockquote><p>a</p><p>b</p></blockquote>", "> a\n> \n> b"),
    "code span": ("<p>run <code>ls -l</code> now</p>", "run `ls -l` now"),
    "code span holding backticks": ("<p><code>a`b</code> <code>`c</code></p>", "``a`b`` `` `c ``"),
    # keyboard input, sample output and teletype text are code too, the
    # first two with their white space folded
    "keyboard input and sample output": ("<p>Press <kbd>Ctrl</kbd> + <kbd>C</kbd>, see <samp>ok  \n 1</samp></p>",
                                         "Press `Ctrl` + `C`, see `ok 1`"),
    "teletype text keeps its spaces": ("<p>run <tt>ls  -l</tt> now</p>", "run `ls  -l` now"),
    "keys inside keyboard input": ("<p><kbd><kbd>Ctrl</kbd>+<kbd>C</kbd></kbd></p>", "`Ctrl+C`"),
    "keyboard input beside code": ("<p><kbd>a</kbd><code>b</code> <b>x<tt>y</tt></b></p>", "`ab` **x`y`**"),
    "keyboard input in a code block": ("<pre><kbd>a  b</kbd></pre>", "```\na  b\n```"),
    "code keeps its text, references decoded": ("<pre>if (a &lt; b) {\n  x;\n}</pre>", "```\nif (a < b) {\n  x;\n}\n```"),
    "code block fence outruns the code": ("<pre>```\nx\n```</pre>", "````\n```\nx\n```\n````"),
    "link": ('<a href="/a" title="t">x</a>', '[x](/a "t")'),
    "link with empty text writes its address": ('<a href="/a"><img src=i></a>', "/a"),
    "link without address": ("<a>x</a>", "x"),
    # an item a link stands around holds the link, its address as its text
    # where the item shows none
    "link around an item that shows nothing": ('<ul><a href="/h"><li><i class="icon"></i></li></a></ul>',
                                               "- [/h](/h)"),
    "link around items, one showing nothing": ('<ul><a href="/1"><li>one</li><li><span></span></li></a></ul>',
                                               "- [one](/1)\n- [/1](/1)"),
    "link around an item in strong emphasis": ('<ol><b><a href="/h"><li><i></i></li></a></b></ol>', "1. **[/h](/h)**"),
    "link around an item of an image": ('<ul><a href="/a_b*c[d]" title="T"><li><img src=x></li></a></ul>',
                                        '- [/a_b\\*c\\[d\\]](/a_b*c[d] "T")'),
    "link destination with a space": ('<a href="/a b">x</a>', "[x](</a b>)"),
    "link label brackets": ('<a href="u">[1] a]</a>', "[[1] a\\]](u)"),
    "destination escapes": ('<a href="/a\\*b&amp;amp;c">x</a>', "[x](/a\\\\*b&amp;amp;c)"),
    "link in a link is its text": ('<a href="/o">a <a href="/i">b</a></a>', "[a b](/o)"),
    "title quotes escaped": ("<a href=u title='say \"hi\"'>x</a>", '[x](u "say \\"hi\\"")'),
    "image": ('<img src="/i.png" alt="pic" title="T">', '![pic](/i.png "T")'),
    "image without src": ('<img alt="pic">', ""),
    "image in a list item is its alt": ('<ul><li><img src=x alt="pic"></li></ul>', "- pic"),
    # an alt text is a word of its own: a word beside it stands apart
    "alt text after a word in a link": ('<a href="/u">Company<img src="a.png" alt="arrow"></a>', "[Company arrow](/u)"),
    "alt text before a word in a link": ('<a href="/u"><img src="a.png" alt="arrow">Company</a>', "[arrow Company](/u)"),
    "alt text between words in a heading": ('<h2>Title<img src="a.png" alt="icon">more</h2>', "## Title icon more"),
    "alt text after a word in an item": ('<ul><li>Item<img src="a.png" alt="icon"></li></ul>', "- Item icon"),
    "alt text between words in a cell": ('<table><tr><td>a<img src=x alt="b">c</td></tr></table>', "| a b c |\n| --- |"),
    "alt text beside strong emphasis": ('<h2><b>a</b><img src=x alt="b"><b>c</b></h2>', "## **a** b **c**"),
    "alt texts side by side": ('<a href="/u">a<img src=x alt="b"><img src=x alt="c">d</a>', "[a b c d](/u)"),
    "alt text between spaces": ('<a href="/u">a <img src=x alt="b"> c</a>', "[a b c](/u)"),
    "alt text beside punctuation": ('<a href="/u">a,<img src=x alt="b">.</a>', "[a,b.](/u)"),
    "empty alt text": ('<a href="/u">a<img src=x alt="">b</a>', "[ab](/u)"),
    "table": ("<table><tr><th>a</th><th>b</th></tr><tr><td>1</td></tr></table>",
              "| a | b |\n| --- | --- |\n| 1 |  |"),
    "pipe and break in a cell": ("<table><tr><td>a|b<br>c</td></tr></table>", "| a\\|b c |\n| --- |"),
    "caption before the table": ("<table><caption>Cap</caption><tr><td>a</td></tr></table>",
                                 "Cap\n\n| a |\n| --- |"),
    # what a table holds outside its cells stands before it, as a browser shows it
    "text outside the cells": ("<table>t<tbody>u<tr>v<td>a</td><span>w <b>x</b></span></tr></tbody></table>",
                               "t u v w **x**\n\n| a |\n| --- |"),
    "blank text between rows": ("<table>\n <tr>\n <td>a</td>\n </tr>\n</table>", "| a |\n| --- |"),
    # a table inside a cell is its text: its cells' texts apart as words
    "table in a cell": ("<table><tr><th>H</th><th>I</th></tr><tr><td>x</td>"
                        "<td><table><tr><td>a</td><td>b</td></tr></table></td></tr></table>",
                        "| H | I |\n| --- | --- |\n| x | a b |"),
    "table in a cell of one column": ("<table><tr><td>Intro</td></tr><tr><td>"
                                      "<table><tr><td>a</td><td>b</td></tr></table></td></tr></table>",
                                      "| Intro |\n| --- |\n| a b |"),
    "table in a cell with a caption and rows": (
        "<table><tr><th>H</th></tr><tr><td>x <table><caption>C</caption><tr><td><b>a</b></td><td></td>"
        "<td>b|c</td></tr><tr><td>d</td></tr></table>y</td></tr></table>",
        "| H |\n| --- |\n| x C **a** b\\|c d y |"),
    "tables in a cell two deep": ("<table><tr><th>H</th></tr><tr><td><table><tr><td><table><tr><td>deep</td>"
                                  "<td>er</td></tr></table></td><td>z</td></tr></table></td></tr></table>",
                                  "| H |\n| --- |\n| deep er z |"),
    "table in emphasis in a cell": ("<table><tr><th>H</th></tr><tr><td><b>x<table><tr><td>a</td></tr></table>y</b>"
                                    "</td></tr></table>", "| H |\n| --- |\n| **x a y** |"),
    "rule": ("<p>a</p><hr><p>b</p>", "a\n\n---\n\nb"),
    "break": ("<p>a<br>b</p>", "a  \nb"),
    "breaks at line starts": ("<p>a<br><br>b</p><div><br>c</div>", "a  \n\nb\n\nc"),
    "break in code": ("<pre>a<br>b</pre>", "```\na\nb\n```"),
    "skipped elements": ("<head><title>T</title></head><style>p{}</style><script>x</script>"
                         "<template>t</template><noscript>n</noscript><p>body</p>", "body"),
    "title outside a head": ("<title>T</title><p>x</p>", "x"),
    "white space folds": ("<p>a\n   b\u00a0 c</p>", "a b c"),
    "references decoded": ("<p>a &lt; b &amp; c &#65;</p>", "a < b & c A"),
    "text that reads as markup stays text": ("<p>&lt;b&gt; &amp;amp; a\\*b</p>", "\\<b> \\&amp; a\\\\\\*b"),
    "markup across texts stays text": ("<p>&lt;<span>b&gt;</span> &amp;<span>amp;</span> &amp;co<span>py;</span></p>",
                                       "\\<b> \\&amp; \\&copy;"),
    "line break in a quotation": ("<blockquote>a<br>b</blockquote>", "> a  \n> b"),
    "empty emphasis writes nothing": ("<p>a<b></b> <i> </i>b</p>", "a b"),
    # nor ends the pair of its kind before it
    "empty strong emphasis between two": ("<p><b>a</b><b></b><b>c</b></p>", "**ac**"),
    "empty emphasis after a comment": ("<p><em>a</em><!--x--><em></em><em>b</em></p>", "*ab*"),
    "empty emphasis before punctuation": ("<p><b>a.</b><b></b>c</p>", "**a**.c"),
    "emphasis spaces move out": ("<p>a<b> x </b>y</p>", "a **x** y"),
    "heading in a list item": ("<ul><li><h2>T</h2>x</li></ul>", "- T x"),
    "paragraphs in a list item": ("<ul><li><p>a</p><p>b</p></li></ul>", "- a b"),
    "indented code at the start keeps its place": ("<pre>x</pre>", "```\nx\n```"),
    "empty comment": ("a<!---->b<p>c</p>", "ab\n\nc"),
    "shortest empty comment": ("a<!--->b", "ab"),
    "comment ending in three dashes": ("a<!-- x --->b", "ab"),
    "comments of one byte": ("a<!-->b<!--->c", "abc"),
    "doctype with identifiers": ('<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0//EN" "x.dtd"><p>a</p>', "a"),
    "processing instructions": ('a<?xml version="1.0"?>b<?php echo 1 ?>c', "abc"),
    "stray less-than signs": ("<p>a < b and 1<2</p>", "a < b and 1<2"),
    # an end tag's name ends at white space or "/", as an HTML reader reads it
    "end tags with white space before their end": ("<p><strong>A</strong >B <b>C</b\n>D <i>E</i\t>F</p>",
                                                   "**A**B **C**D *E*F"),
    "end tags with attributes": ('<p><b>A</b foo>B <b>C</b/>D <b>E</b x=">">F</p>', "**A**B **C**D **E**F"),
    "end tags of items and links with white space": ('<ul><li><a href="/a">a</a >b</li ><li>c</li\n></ul>',
                                                     "- [a](/a)b\n- c"),
}


@pytest.mark.parametrize("backend", BACKENDS)
@pytest.mark.parametrize("html, expected", OUTPUTS.values(), ids=OUTPUTS.keys())
def test_output(html, expected, backend):
    assert fast(html, backend) == expected


def test_many_empty_emphasis_elements_after_a_pair():
    # Each one used to look back over all those before it.
    n = 200_000
    assert fast("<p><b>a</b>" + "<b></b><!---->" * n + "<b>c</b></p>") == "**ac**"


@pytest.mark.parametrize("options", EVERY_ROAD, ids=road_id)
@pytest.mark.parametrize("br", ["<br>", "<BR>", "<Br />", "<br/>", "<BR/>", "<bR/>"])
def test_line_break_in_any_case_on_every_road(br, options):
    # A br written in upper case and self-closing is still a line break, in
    # text and in code.
    out = tidewell.convert_to_markdown(f"<p>a{br}b</p><pre>c{br}d</pre>", options)
    assert re.match(r"a  \nb\n\n(```\n|    )c\n(    )?d\n", out), out


def test_result_holds_the_content_alone():
    result = tidewell.convert("<h1>T</h1><a href=x>l</a>", {"tier_strategy": "fast_dom",
                                                             "include_document_structure": True})
    assert result["content"] == "# T\n\n[l](x)"
    assert result["document"] is None
    assert result["tables"] == []
    assert result["metadata"] == EMPTY_METADATA


@pytest.mark.parametrize(
    "options, expected",
    [
        ({"heading_style": "atx"}, "## Sub\n\n# Top\n\n### Low"),
        ({"heading_style": "atx_closed"}, "## Sub ##\n\n# Top #\n\n### Low ###"),
        ({"heading_style": "underlined"}, "Sub\n---\n\nTop\n===\n\n### Low"),
    ],
    ids=["atx", "closed", "underlined"],
)
def test_heading_styles(options, expected):
    assert fast("<h2>Sub</h2><h1>Top</h1><h3>Low</h3>", **options) == expected


def test_options_it_reads():
    html = "<ul><li>a<ul><li>b</li></ul></li></ul><p>x<br>y *z*</p><pre>c</pre>"
    assert fast(html, bullets="+-", list_indent_width=4, newline_style="backslash",
                code_block_style="indented", escape_asterisks=True) == (
        "+ a\n    + b\n\nx\\\ny \\*z\\*\n\n    c")
    assert fast("<pre>c</pre>", code_block_style="tildes") == "~~~\nc\n~~~"
    assert fast("<ul><li>a</li></ul>", bullets="") == "- a"


def test_options_it_does_not_read():
    html = '<h2>a #</h2><p><b>a</b> <a href="http://x">http://x</a> <code>c</code></p>'
    expected = "## a \\#\n\n**a** [http://x](http://x) `c`"
    assert fast(html) == expected
    assert fast(html, strong_em_symbol="_", autolinks=True, link_style="reference", code_language="py",
                wrap=True, extract_metadata=True) == expected


def test_lists_with_narrow_indent_still_nest():
    assert fast("<ul><li>a<ul><li>b</li></ul></li></ul>", list_indent_width=0) == "- a\n  - b"


def test_input_preparation():
    # Input with a carriage return is prepared (line endings), else not.
    assert fast("<p>a\r\nb</p>") == "a b"
    assert fast("plain text only") == "plain text only\n"  # the plain-text road
    with pytest.raises(ValueError, match="binary data detected"):
        fast("%PDF-1.4 <p>")


@pytest.mark.parametrize("backend", BACKENDS)
def test_declarations_parse_on_both_backends(backend):
    # A declaration other than a DOCTYPE is a comment, which asm_tl once
    # refused with a parse error.
    assert fast("<!ELEMENT x><p>a</p>", backend) == "a"


# --- the real-page mends hold on this road -------------------------------------


@pytest.mark.parametrize("backend", BACKENDS)
def test_json_ld_holding_markup_swallows_nothing(backend):
    html = (
        '<head><title>T</title><script type="application/ld+json">'
        '{"@type":"NewsArticle","articleBody":"<body><p>x</p>"}</script></head><body><p>Real text</p></body>'
    )
    assert fast(html, backend) == "Real text"


@pytest.mark.parametrize("pattern", PATTERNS.values(), ids=PATTERNS.keys())
@pytest.mark.parametrize("spec", ELEMENTS, ids=[e.split()[0] for e in ELEMENTS])
def test_words_stay_apart(spec, pattern):
    html = fill(pattern, spec)
    for out in (fast(html), fast(html, "asm_tl")):
        if re.search(r"<a [^>]*>\s*</a>", html):
            # A link whose text is only white space writes its address.
            assert re.search(r"alpha\s+https://example.org/x\s+omega", rendered_words(out)), out
        else:
            assert_separated(out)


@pytest.mark.parametrize("html", LINE_START_CASES + ["<h1>T</h1>\n    <em>after</em> the heading",
                                                    "<b><div>text</div><ul><li>x</li></ul></b>"])
@pytest.mark.parametrize("backend", BACKENDS)
def test_white_space_from_text_never_starts_a_line(html, backend):
    out = fast(html, backend)
    assert [line for line in out.splitlines() if line[:1] in (" ", "\t")] == []


@pytest.mark.parametrize("html, text", [
    ("<p>- a x</p>", "- a x"),
    ("<p>+ x</p>", "+ x"),
    ("<p><span>#</span> x</p>", "# x"),
    ("<p>1. x</p>", "1. x"),
    ("<p>> q</p>", "> q"),
    ("<p>x</p><p>- y</p>", "x - y"),
    ("<p>x<br>- y</p>", "x - y"),
    ("<ul><li>* b</li></ul>", "* b"),
    ("<blockquote><p>- q</p></blockquote>", "- q"),
    ("<p>a - b</p>", "a - b"),
])
def test_text_at_a_line_start_stays_text(html, text):
    # a reader finds no list item, heading or quote that the page did not have
    markdown_it = pytest.importorskip("markdown_it")
    rendered = markdown_it.MarkdownIt("commonmark").render(fast(html))
    for tag in ("<li>", "<blockquote>", "<h1>"):
        assert rendered.count(tag) == html.count(tag), rendered
    assert html_module.unescape(re.sub(r"<[^>]+>", " ", rendered)).split() == text.split()


# Run in a child interpreter: a million-level document takes memory that the
# test process would keep (and report as its children's peak) long after.
DEEP_SCRIPT = textwrap.dedent(
    """
    import json, sys
    import tidewell
    unit = sys.argv[1]
    levels = 1_000_000 if len(unit) < 12 else 333_334
    marks = {i: "w%d" % i for i in range(0, levels, 100_000)}
    html = "".join(unit + (marks[i] + " " if i in marks else "") for i in range(levels)) + "end"
    out = tidewell.convert_to_markdown(html, {"tier_strategy": "fast_dom"})
    print(json.dumps([w for w in list(marks.values()) + ["end"] if w not in out]))
    """
)


@pytest.mark.parametrize(
    "unit",
    ["<div>", "<span>", "<b>", "<a href=x>", "<li>", "<ul><li>", "<blockquote>", "<h2>", "<code>", "<pre>",
     "<table><tr><td>", "<p>"],
)
def test_million_levels_keep_every_text(unit):
    run = subprocess.run([sys.executable, "-c", DEEP_SCRIPT, unit], capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr[-2000:]
    assert json.loads(run.stdout) == []


def test_deep_markup_keeps_separation():
    html = "<div>" * 1000 + "<p>a</p><p>b</p>" + "</div>" * 1000
    assert fast(html) == "a\n\nb"


@pytest.mark.parametrize("html", ["<b>" * 5000 + "x", "<i>" * 300 + "</i>" * 300, "<pre>" * 400 + "x"])
def test_deep_inline_markup_stays_small(html):
    assert len(fast(html)) < 5000


def test_article_words_survive():
    # The article-extraction benchmark's pages (see test_article_recall.py).
    from test_article_recall import BENCHMARK, MINIMUM, TRUTH, recall

    if not TRUTH:
        pytest.skip("article-extraction benchmark not found")
    low = []
    for page_id, entry in sorted(TRUTH.items()):
        html = (BENCHMARK / "pages" / f"{page_id}.html").read_text(encoding="utf-8")
        for backend in BACKENDS:
            try:
                out = fast(html, backend)
            except ValueError:
                continue  # asm_tl refuses a few pages
            share = recall(entry["articleBody"], out)
            if share < MINIMUM:
                low.append((page_id[:12], backend, round(share, 3)))
    assert low == []


# Real pages where the faults showed: share icons in items that links stand
# around, end tags with a space before their ">", keyboard input and
# teletype text, text after breaks that end a paragraph in an item.
CORPUS_SHAPES = [
    ("trafilatura", "knowtechie.com.rally.html",
     '\n- [#](# "Share on Facebook")\n- [#](# "Tweet This Post")\n- [#](# "Pin This Post")\n'),
    ("readability", "bug-1255978.html",
     '\n- [http://www.independent.co.uk/](http://www.independent.co.uk/ "Home")\n'),
    ("trafilatura", "netzpolitik.org.abmahnungen.html",
     "\n**Kategorie**\n\n- [Wissen](https://netzpolitik.org/category/wissen/)\n"),
    ("trafilatura", "faz.net.streaming.html",
     "[Artikel auf einer Seite lesen](https://www.faz.net/aktuell/wirtschaft/nutzerbasierte-abrechnung-musik-stars-"
     "fordern-neues-streaming-modell-16604622.html?printPagedArticle=true#pageIndex_2)\n\n- 1\n"),
    ("readability", "archive-of-our-own.html", "(`CTRL A`/`CMD A` will select all)"),
    ("readability", "mercurial.html", "just `hg amend` when they are"),
    ("trafilatura", "stuttgart.de.html", "\n    \n  [mehr...](/nachhaltig-mobil) [Grafik: Stadt Stuttgart]"),
]


@pytest.mark.parametrize("backend", BACKENDS)
@pytest.mark.parametrize("folder, name, expected", CORPUS_SHAPES, ids=[name for _, name, _ in CORPUS_SHAPES])
def test_corpus_page_shapes(folder, name, expected, backend):
    from corpus import corpus_path, read_page

    assert expected in fast(read_page(corpus_path(folder, "pages", name)), backend)


def test_no_corpus_page_shows_a_table_inside_a_cell_as_pipes():
    from corpus import corpus_pages, read_page

    shown = []
    for path in corpus_pages():
        html = read_page(path)
        shown += [(path.name, backend) for backend in BACKENDS if "\\| --- \\|" in fast(html, backend)]
    assert shown == []


# Pages on which the backends parse differently: copperfern-tl drops a tag
# with a '/' between its attributes ("<img src=x / alt=y>"), asm_tl keeps it.
PARSER_DIFFERENCES = {"lady50plus.de.sekre.html"}


def test_corpus_pages_give_the_same_text_over_both_backends():
    from corpus import corpus_pages, read_page

    differ = []
    for path in corpus_pages():
        if path.name in PARSER_DIFFERENCES:
            continue
        html = read_page(path)
        if fast(html) != fast(html, "asm_tl"):
            differ.append(path.name)
    assert differ == []


# Inline shapes whose text was lost, split inside a character, or shown with
# markers of its own: code spans side by side through emphasis that writes no
# markers, pairs that continue or end beside elements that write nothing.
INLINE_TEXT_SHAPES = {
    "spans joined through emphasis": "`<i>word<b>`<i><code>`",
    "a character beside the join": "`<i>é<i>`<i><code>`",
    "an escaped backtick is no span": "<em><code>é</code>`<em><code>_</code></em></em>",
    "emphasis before a word at the top": "<b>_</b>b",
    "a pair before an empty element": "<p><s><em>é</em><span></span></s><i>b*b</i></p>",
    "a pair before a link in a link": '<p><a href="u"><b>a `</b><a href="v">b</a></a></p>',
    "a pair before an element of empty ones": "<em>*</em><kbd><strong></strong></kbd><em>~</em>",
    "a pair before code that writes nothing": '<p><a href="u">x<b> `</b><code><b></b></code><a href="v">y</a></a></p>',
    "a run of three not continued": "`<i><b>**~</b><strong>*</strong><strong>bb`<i>`</i></strong></i>",
    "a pair continued after one inside it": "<strong>b<i>é</i></strong><strong><em>b</em></strong>",
    "emphasis holding only empty emphasis": "<em>~</em><em><em></em></em><i>b</i>",
    "an image that shows nothing between pairs": '<h2><i>a</i><img src=x alt=""><i>b</i></h2>',
    "code spans beside an image that shows nothing": '<h2><code>a`</code><img src=x alt=""><code>b</code></h2>',
    "code ending in a backslash joined through emphasis": "<p><em><code>a\\</code><i><code>.b**</code>!</i>c</em></p>",
    "tildes that meet where markers go": "<p><em>~~b~<i>~b~~ </i></em></p>",
    # blocks and tables inside emphasis: the markers close before them and
    # open again after them, none taken into a table's stray text
    "a table's stray text in emphasis in a quote": "<blockquote><i><table>)</table></i></blockquote>",
    "stray text after a code block in emphasis": "<em><pre></pre><table>`",
    "stray text in an item in emphasis": "<i><li><table>!",
    "strong stray text in emphasis": "<em><table><span><b>-",
    "a code block in a table's stray text": "<table><u><i><pre>\n\n\u00ab",
    "emphasis after an empty heading": "2<h2></h2><i>-",
    # text beside markers whose white space moved outside them, or where
    # markers are left out
    "an underscore between spaces in emphasis": "<i>\u2014</i><b><i>\u00e9<i>&nbsp;_&nbsp;</i>!</i>~",
    "a label in a link's text": '<a href="u"><strong>[<em><em>`]</em>(',
    "brackets side by side in a link's text": '<a href="u"><i><em>[]</em>[]',
    "a backslash that ends a link's text": '<a href="u">a<i>\\ </i></a> <a href="v">b<b>\\ </b></a>',
}


def visible_text(markup):
    return " ".join(html_module.unescape(re.sub(r"<[^>]*>", "", markup)).split())


@pytest.mark.parametrize("backend", BACKENDS)
@pytest.mark.parametrize("page", INLINE_TEXT_SHAPES.values(), ids=INLINE_TEXT_SHAPES.keys())
def test_inline_shapes_read_back_as_their_text(page, backend):
    out = fast(page, backend)  # valid UTF-8, or this raises
    rendered = reader().render(out)
    assert visible_text(rendered) == visible_text(page), out


# --- backslashes a reader sees ------------------------------------------------------


def reader():
    return pytest.importorskip("markdown_it").MarkdownIt("commonmark", {"html": True}).enable(["table", "strikethrough"])


def shown_pieces(markdown):
    """The runs of text a reader sees: texts, code, alt texts, blocks of code."""
    def inline(children):
        for child in children or []:
            if child.type in ("text", "code_inline"):
                yield child.content
            elif child.type == "image":
                yield "".join(c.content for c in child.children or [] if c.type in ("text", "code_inline"))

    for token in reader().parse(markdown):
        if token.type == "inline":
            yield from inline(token.children)
        elif token.type in ("fence", "code_block"):
            yield token.content


@pytest.mark.parametrize("alt", ["a\\\\b", "{\\displaystyle A^{\\mathsf {H}}}", "x \\[y] *z* `c`", "end\\"])
def test_image_alt_text_reads_back_as_written(alt):
    # The label as the DOM road writes it: a backslash stays one.
    page = f'<p><img src="i.png" alt="{html_module.escape(alt)}"></p>'
    out = fast(page)
    assert out == tidewell.convert_to_markdown(page, {"tier_strategy": "tier2"}).rstrip("\n")
    assert list(shown_pieces(out)) == [alt]


def nested_tables(levels):
    table = "<table><tr><th>a|b</th><th>c</th></tr><tr><td>1</td><td>2</td></tr></table>"
    for _ in range(levels):
        table = f"<table><tr><th>h</th></tr><tr><td>{table}</td></tr></table>"
    return table


@pytest.mark.parametrize("levels", [1, 2, 3])
def test_pipes_of_tables_in_cells_show_no_backslash(levels):
    out = fast(nested_tables(levels))
    rendered = reader().render(out)
    assert "\\" not in "".join(shown_pieces(out)), out
    assert rendered.count("<table>") == 1 and "a|b" in rendered


@pytest.mark.parametrize("html_in", [
    '<script>var tag = "<script>";</script><p>after</p>',
    "<script>document.write('<script src=x><\\/script>')</script><p>after</p>",
    "<p>a</p><style>/* <style> */ p { color: red }</style><p>after</p>",
])
def test_script_that_holds_a_start_tag_shows_nothing(html_in):
    # Its first end tag ends it, as a browser reads it.
    assert fast(html_in).split("\n\n")[-1] == "after"
    assert "var" not in fast(html_in) and "color" not in fast(html_in)


def test_alt_text_stands_apart_from_the_word_before_on_a_corpus_page():
    from corpus import corpus_path

    # "Company" and an arrow icon in a menu heading
    name = "14cc2a0ca59c62a8c9f205a171e9ccf4ef4cf69b0c642f51c8c65c051b39024f.html"
    page = corpus_path("article-extraction-benchmark", "pages", name).read_text(encoding="utf-8")
    for backend in BACKENDS:
        out = fast(page, backend)
        assert re.search(r"\n *Company arrow icon\n", out) and "Companyarrow" not in out


@pytest.mark.parametrize("name", ["lwn-1.html", "wikipedia.html", "wikipedia-2.html", "wikipedia-3.html",
                                  "quanta-1.html"])
def test_no_backslash_shown_that_the_page_has_not_on_corpus_pages(name):
    from corpus import corpus_path

    page = corpus_path("readability", "pages", name).read_text(encoding="utf-8")
    # The page's text as written, scripts and styles out.
    text = html_module.unescape(re.sub(r"(?is)<(script|style)\b.*?</\1\s*>", " ", page))
    shown = []
    for piece in shown_pieces(fast(page)):
        for at in (m.start() for m in re.finditer(r"\\", piece)):
            around = re.search(r"\S{0,3}\\\S{0,3}", piece[max(0, at - 3):at + 4]).group(0)
            if around not in text:
                shown.append(around)
    assert shown == []


# --- formatting a page shows ----------------------------------------------------------


class ShownFormatting(HTMLParser):
    """(character, formatting) for the text of well-nested HTML, counted as
    formatting_readback counts it: bold, italic, code and the link target."""

    KINDS = {"b": BOLD, "strong": BOLD, "i": ITALIC, "em": ITALIC, "code": CODE, "pre": CODE}
    VOID = {"br", "img", "hr"}
    # Elements that stand apart from the text beside them.
    APART = {"p", "pre", "ul", "li", "br", "h2", "table", "td"}

    def __init__(self, page):
        super().__init__()
        self.open = []
        self.shown = []
        self.feed(page)
        self.close()

    def handle_starttag(self, tag, attrs):
        if tag in self.APART:
            self.shown.append((" ", frozenset()))
        if tag not in self.VOID:
            self.open.append((tag, dict(attrs).get("href")))

    def handle_endtag(self, tag):
        if tag in self.APART:
            self.shown.append((" ", frozenset()))
        while self.open and self.open.pop()[0] != tag:
            pass

    def handle_data(self, data):
        formatting = set()
        for tag, href in self.open:
            if tag in self.KINDS:
                formatting.add(self.KINDS[tag])
            elif tag == "a" and href:
                formatting = {f for f in formatting if isinstance(f, str)} | {("link", href)}
        self.shown.extend((c, frozenset(formatting)) for c in data)


def case(page, markdown, shown_as=None, **options):
    return page, markdown, shown_as, options


# The page, the Markdown written for it, and where it differs the page a
# reader can show (misnested tags as the parser nests them; a code block
# holds no emphasis): every character reads back with the formatting a
# browser shows on it, but where only a character reference beside a marker
# could write it (then its text reads back).
FORMATTING = {
    # emphasis that starts with emphasis of the other kind, before a letter
    "strong opening with emphasis": case("<p><b><i>x</i>y</b></p>", "***x*y**"),
    "emphasis opening with strong": case("<p><i><b>x</b>y</i></p>", "***x**y*"),
    "more after the inner element": case("<p><b><i>x</i>y <i>z</i></b></p>", "***x*y *z***"),
    "through a span": case("<p><b><span><i>x</i></span>y</b></p>", "***x*y**"),
    "through u": case("<p><i><u><b>x</b></u>y</i></p>", "***x**y*"),
    "in a heading": case("<h2><b><i>x</i>y</b></h2>", "## ***x*y**"),
    "in an item": case("<ul><li><i><b>x</b>y</i></li></ul>", "- ***x**y*"),
    "in a cell": case("<table><tr><td><b><i>x</i>y</b></td></tr></table>", "| ***x*y** |\n| --- |"),
    "in a link": case('<p><a href="/u"><b><i>x</i>y</b></a></p>', "[***x*y**](/u)"),
    "whatever the symbol option": case("<p><b><i>x</i>y</b></p>", "***x*y**", strong_em_symbol="_"),
    "emphasis in emphasis around strong": case("<p><i><i><b>x</b></i>y</i></p>", "****x***y*"),
    "emphasised strong, then strong": case("<p><i><b>x</b></i><b>y</b></p>", "***x*y**"),
    "strong, then emphasised strong": case("<p>a<b>x</b><i><b>y</b></i>b</p>", "a**x*y***b"),
    "strong and punctuation in emphasis": case("<p><i><b>a</b>\u201d</i></p>", "***a**\u201d*"),
    "misnested": case("<p><b><i>x</b></i>y</p>", "***x*y**", "<p><b><i>x</i>y</b></p>"),
    # emphasis inside emphasis: its markers where they read
    "nested emphasis beside an empty element": case("<p>d<em>w <em>b</em> <i></i></em></p>", "d*w b*"),
    "nested emphasis inside a word": case("<p><em>foo<em>bar</em></em></p>", "*foobar*"),
    "nested emphasis between spaces": case("<p><em>a <em>b</em> c</em></p>", "*a *b* c*"),
    # pairs of one kind side by side are one pair
    "strong side by side": case("<p><b>x</b><b>y</b></p>", "**xy**"),
    "emphasis side by side": case("<p><em>x</em><i>y</i></p>", "*xy*"),
    "strong side by side, emphasis in both": case("<p><b>a<i>a</i></b><b><i>a</i></b></p>", "**a*aa***"),
    # empty elements take no markers
    "empty emphasis after strong": case("<p><b>x</b><i><b></b></i></p>", "**x**"),
    "empty strong after emphasised strong": case("<p><i><b>a</b></i><b></b></p>", "***a***"),
    "emphasised code between backticks and a letter": case("<p>``<em><code>gc</code></em>v</p>", "\\`\\``gc`v"),
    # emphasis around a whole link beside a letter: inside its brackets
    "strong link before a letter": case('<p><b><a href="u">a</a></b>a</p>', "[**a**](u)a"),
    "emphasised link after a letter": case('<p>a<i><a href="u">a</a></i></p>', "a[*a*](u)"),
    "strong from a link on": case('<p>a<b><a href="u">x</a>y</b></p>', "a[**x**](u)**y**"),
    "after an exclamation mark": case('<p>!<b><a href="u">x</a></b>y</p>', "\\![**x**](u)y"),
    "strong link between spaces": case('<p>a <b><a href="u">x</a></b> b</p>', "a **[x](u)** b"),
    # runs of markers that meet: the other character for one of them
    "emphasis before strong punctuation": case("<p><i>a</i><b>.</b></p>", "_a_**.**"),
    "strong punctuation before emphasis": case("<p><b>?</b><i>a</i></p>", "**?**_a_"),
    "strong before an emphasised backtick": case("<p><b>a</b><i>`</i></p>", "**a**_\\`_"),
    "non-ASCII punctuation": case("<p><i>a</i><b>\u00bf</b></p>", "_a_**\u00bf**"),
    "an ellipsis after strong": case("<p><b>a</b><i>\u2026</i></p>", "**a**_\u2026_"),
    # code spans in emphasis
    "strong code before emphasis": case("<p><b><code>a</code></b><i>a</i></p>", "**`a`**_a_"),
    "a code span's space outside": case("<p><i><code>a </code></i>a</p>", "*`a`* a"),
    "a code span's space before": case("<p>a<b><code> a</code></b></p>", "a **`a`**"),
    # characters that are neither space nor punctuation: '*' pairs beside them
    "a mark after strong": case("<p><b>Note</b>&lrm;</p>", "**Note**\u200e", strong_em_symbol="_"),
    "nested inside a word": case("<p>a<b><i>bc</i></b>d</p>", "a***bc***d", strong_em_symbol="_"),
    "a zero-width space after strong": case("<p><b>x</b>&#8203;y</p>", "**x**\u200by"),
    "a soft hyphen after strong": case("<p><b>x</b>&shy;y</p>", "**x**\u00ady"),
    # blocks inside emphasis: its markers close before them and open after
    "a code block in strong": case("<p><b>x<pre>c</pre>y</b></p>", "**x**\n```\nc\n```\n\n**y**",
                                   "<p><b>x</b><pre>c</pre><b>y</b></p>"),
    "a list in strong": case("<b><ul><li>x</li><li><i>y</i>z</li></ul></b>", "- **x**\n- ***y*z**"),
    "a blank line in strong": case("<p><b>a<br><br>b</b></p>", "**a**  \n\n**b**"),
    # a line break at an edge stands outside the markers, as a backslash too
    "a line break ending strong": case("<p><b>Title<br></b> text</p>", "**Title**  \ntext"),
    "a backslash break ending strong": case("<p><b>Title<br></b> text</p>", "**Title**\\\ntext",
                                             newline_style="backslash"),
    "a backslash break starting strong": case("<p>a<b><br>x</b></p>", "a **x**", newline_style="backslash"),
}


@pytest.mark.parametrize("backend", BACKENDS)
@pytest.mark.parametrize("page, markdown, shown_as, options", FORMATTING.values(), ids=FORMATTING.keys())
def test_formatting_a_page_shows_reads_back(page, markdown, shown_as, options, backend):
    pytest.importorskip("markdown_it")
    out = tidewell.convert(page, {"tier_strategy": "fast_dom", "parser_backend": backend, **options})["content"]
    assert out == markdown
    shown = ShownFormatting(shown_as or page).shown
    fault = compare(shown, read_formatting(out, make_reader()))
    assert fault is None or (fault[0] == "formatting" and reference_bound(shown) is not None), fault


def losses(page, markdown):
    """The characters of the page, in order, that a reader of `markdown`
    shows with formatting other than the page's (its text must read back)."""
    shown = ShownFormatting(page).shown
    read = read_formatting(markdown, make_reader())
    fault = compare(shown, read)
    assert fault is None or fault[0] == "formatting", fault
    want = [(c, f) for c, f in shown if not c.isspace()]
    got = [(c, f) for c, f in read if not c.isspace()]
    return "".join(c for (c, f), (_, g) in zip(want, got) if f != g)


def lossy(page, markdown, lost, shown_as=None):
    return page, markdown, lost, shown_as


# Pages of which no writing keeps every character's formatting (each needs a
# character reference beside a marker): the Markdown written, and the
# characters a reader shows with other formatting than the page, the fewest
# the writer's moves find (marker_writer.hpp). A link without text writes
# its address: a word the page does not show, read as written (`shown_as`).
LOSSY = {
    # neighbours of one kind that cannot be one pair where they stand: it
    # opens after the first character it cannot open before (closes before
    # the last)
    "emphasis side by side, the first after a word": lossy("<p>Note<i>(see)</i><em>here</em> now</p>",
                                                           "Note(*see)here* now", "("),
    "strong side by side, the first after a word": lossy("<p>Item<b>_</b><b><i>word </i></b>next</p>",
                                                         "Item\\_***word*** next", "_"),
    "strong side by side, the second before a word": lossy("<p>a <b>x</b><b>y.</b>b</p>", "a **xy**.b", "."),
    # the pair whose marker cannot stand where it is gives way, not the one
    # beside it
    "emphasis around strong after a word": lossy("<p>ab<i>(cd<b>ef</b></i></p>", "ab(*cd**ef***", "("),
    "strong before emphasis after a word": lossy("<p>ab<strong>-cd</strong><em>ef</em></p>", "ab-**cd***ef*", "-"),
    "strong around emphasis before a word": lossy("<p><strong><em>ab</em>cd,</strong>ef</p>", "***ab*cd**,ef", ","),
    # so does any pair
    "emphasis opening with strong punctuation": lossy("<p>ab<em><strong>:</strong>cd</em></p>", "ab:*cd*", ":"),
    "strong opening with punctuation": lossy("<p>ab<b>:cd</b></p>", "ab:**cd**", ":"),
    "strong between punctuation and words": lossy("<p>ab<b>\u201ccd\u201d</b>ef</p>", "ab\u201c**cd**\u201def",
                                                  "\u201c\u201d"),
    # and closes before the last code span it cannot close after
    "emphasis around strong and code": lossy("<p><i><b>ab</b><code>cd</code></i>ef</p>", "***ab***`cd`ef", "cd"),
    "strong ending with code": lossy("<p><b>ab<code>cd</code></b>ef</p>", "**ab**`cd`ef", "cd"),
    # markers that meet: the other character for one of them; a '~' of the
    # page stays text
    "struck emphasis before struck strong": lossy("<i><s>.</s></i><b><s>1~</s></b>a", "_._**1**~a", "~"),
    # a link that shows no text at an edge of emphasis: its address outside
    # the markers, a word of its own
    "emphasis starting with a link without text": lossy('<p>ab<i><a href="/q"></a>cd</i></p>', "ab/q *cd*", "",
                                                        "<p>ab/q <i>cd</i></p>"),
    "strong ending with a link without text": lossy('<p><b>ab<a href="/q"></a></b>cd</p>', "**ab**/q cd", "",
                                                    "<p><b>ab</b>/q cd</p>"),
    "emphasis starting with an address": lossy('<p>ab<i><a href="https://ex.org/a"></a>cd</i></p>',
                                               "ab https://ex.org/a *cd*", "",
                                               "<p>ab https://ex.org/a <i>cd</i></p>"),
    "an address between words": lossy('<p>ab<a href="https://ex.org/a"></a>cd</p>', "ab https://ex.org/a cd", "",
                                      "<p>ab https://ex.org/a cd</p>"),
}


@pytest.mark.parametrize("backend", BACKENDS)
@pytest.mark.parametrize("page, markdown, lost, shown_as", LOSSY.values(), ids=LOSSY.keys())
def test_formatting_no_writing_keeps_loses_least(page, markdown, lost, shown_as, backend):
    pytest.importorskip("markdown_it")
    out = fast(page, backend)
    assert out == markdown
    assert losses(shown_as or page, out) == lost


@pytest.mark.parametrize("unit", [
    "<b>a</b><i>b</i>",  # pairs whose markers meet, one after the other
    "<b>a</b><i>.</i>",
    "<em>a<em>x</em> </em>",  # emphasis inside emphasis
    "a<i>x</i>",  # a letter before each pair: inside strong emphasis
    '<a href="u">x</a>y',  # links in strong emphasis
    "<i>x</i> <br><br>",  # blank lines in emphasis
])
def test_markers_of_a_long_run_settle_in_its_length(unit):
    def seconds(n):
        page = "<p><b>" + unit * n + "</b></p>"
        best = float("inf")
        for _ in range(3):
            # The process's own time: other work on the machine counts less.
            start = time.process_time()
            fast(page)
            best = min(best, time.process_time() - start)
        return best

    # Linear is 4 times, quadratic 16; measured three times at most, against
    # a busy machine.
    for _ in range(3):
        small, large = seconds(3000), seconds(12000)
        if large < 6 * small + 0.005:
            break
    assert large < 6 * small + 0.005, (small, large)


@pytest.mark.parametrize("folder, name", [
    ("article-extraction-benchmark", "11ea381ad92b5448cf66eae62f52ac565361a244c8881615fc6a7bb523cc0c32.html"),
    ("trafilatura", "netzpolitik.org.abmahnungen.html"),
])
def test_no_emphasis_marker_shown_on_corpus_pages(folder, name):
    from corpus import corpus_path

    # The pages hold no "**"; their strong emphasis around list items and
    # beside a list showed its markers.
    page = corpus_path(folder, "pages", name).read_text(encoding="utf-8")
    for backend in BACKENDS:
        assert "**" not in "".join(shown_pieces(fast(page, backend)))


# --- what follows a list inside an item --------------------------------------------


def read_back(markdown):
    """What a reader makes of the Markdown, without paragraphs and line feeds."""
    return re.sub(r"\s*\n\s*", "", re.sub(r"</?p>", "", reader().render(markdown)))


def assert_written_and_read_back(page, markdown, shown_as, options, backend):
    """The page is written as `markdown`, which a reader shows as `shown_as` (or as the page)."""
    out = fast(page, backend, **options)
    assert out == markdown
    assert read_back(out) == (shown_as or page)


# The page, the Markdown written for it, and where it differs the page a
# reader shows: text, code and tables after a list inside an item stand in
# that item, after the list (a line of text right after an item's text
# would be read as more of that text).
AFTER_A_NESTED_LIST = {
    "text": case("<ul><li>one<ul><li>sub</li></ul>more</li><li>two</li></ul>", "- one\n  - sub\n\n  more\n- two"),
    "text in ordered lists": case("<ol><li>one<ol><li>sub</li></ol>more</li><li>two</li></ol>",
                                  "1. one\n   1. sub\n\n   more\n1. two"),
    "text at two levels": case("<ul><li>one<ol><li>sub<ul><li>deep</li></ul>after deep</li></ol>after sub</li></ul>",
                               "- one\n  1. sub\n     - deep\n\n     after deep\n\n  after sub"),
    "text, a list, text": case("<ul><li>one<ul><li>a</li></ul>more<ul><li>b</li></ul>end</li></ul>",
                               "- one\n  - a\n\n  more\n  - b\n\n  end"),
    "inline elements": case('<ul><li>one<ul><li>sub</li></ul><strong>bold</strong> <a href="u">link</a> '
                            "<code>c</code></li></ul>", "- one\n  - sub\n\n  **bold** [link](u) `c`"),
    "text that reads as a marker": case("<ul><li>one<ul><li>sub</li></ul>- not an item</li></ul>",
                                        "- one\n  - sub\n\n  \\- not an item"),
    "a line break first": case("<ul><li>one<ul><li>sub</li></ul><br>more</li></ul>", "- one\n  - sub\n\n  more",
                               "<ul><li>one<ul><li>sub</li></ul>more</li></ul>"),
    "an empty paragraph first": case("<ul><li>one<ul><li>sub</li></ul><p></p>more</li></ul>",
                                     "- one\n  - sub\n\n  more", "<ul><li>one<ul><li>sub</li></ul>more</li></ul>"),
    # no blank line where the list's end needs none: the lists stay tight
    "nothing after": case("<ul><li>one<ul><li>sub</li></ul> </li><li>two</li></ul>", "- one\n  - sub\n- two",
                          "<ul><li>one<ul><li>sub</li></ul></li><li>two</li></ul>"),
    "a list after": case("<ul><li>one<ul><li>a</li></ul><ol><li>b</li></ol></li></ul>", "- one\n  - a\n  1. b"),
    "a code block after": case("<ul><li>one<ul><li>sub</li></ul><pre><code>c</code></pre></li></ul>",
                               "- one\n  - sub\n  ```\n  c\n  ```"),
    "text after a list ending in code": case("<ul><li>one<ul><li>sub<pre><code>c</code></pre></li></ul>more</li></ul>",
                                             "- one\n  - sub\n    ```\n    c\n    ```\n  more"),
    "a table after": case("<ul><li>one<ul><li>sub</li></ul><table><thead><tr><th>a</th></tr></thead></table></li></ul>",
                          "- one\n  - sub\n\n  | a |\n  | --- |"),
    # text after a code block or a table in an item stays in the item too
    "text after a code block": case("<ul><li>one<pre><code>c</code></pre>more</li></ul>",
                                    "- one\n  ```\n  c\n  ```\n\n  more"),
    "text after a table": case("<ul><li>one<table><thead><tr><th>a</th></tr></thead></table>more</li></ul>",
                               "- one\n  | a |\n  | --- |\n\n  more"),
    # strong emphasis around the items: split around the lists
    "in strong emphasis around items": case(
        "<ul><strong><li>one<ul><li>a</li></ul><ul><li>b</li></ul>more</li></strong></ul>",
        "- **one**\n  - **a**\n  * b\n\n  **more**",
        "<ul><li><strong>one</strong><ul><li><strong>a</strong></li></ul><ul><li>b</li></ul>"
        "<strong>more</strong></li></ul>"),
    "in strong emphasis outside a list": case("<strong>x<ul><li>a</li></ul>y</strong>", "**x**\n- **a**\n\n**y**",
                                              "<strong>x</strong><ul><li><strong>a</strong></li></ul><strong>y</strong>"),
    # a list that starts its item stands on the item's line: its later items,
    # and what follows it, line up by the columns there
    "a list that starts its item": case("<ul><li><ul><li>a</li><li>b</li></ul>c</li></ul>", "- - a\n  - b\n\n  c"),
    "wider indentation": case("<ul><li>one<ul><li>sub</li></ul>more</li></ul>", "- one\n    - sub\n\n    more",
                              list_indent_width=4),
    "wider indentation, a list that starts its item": case(
        "<ul><li><ul><li>a</li><li>b<ul><li>x</li></ul>y</li></ul>c</li></ul>",
        "- - a\n  - b\n      - x\n\n      y\n\n   c", list_indent_width=4),
    "wider indentation, lists that start items": case(
        "<ul><li><ol><li><ul><li>a</li><li>b</li></ul>c</li></ol>d</li></ul>",
        "- 1. - a\n     - b\n\n      c\n\n   d", list_indent_width=4),
    "wider indentation, a list after one that starts its item": case(
        "<ul><li><ul><li>a</li></ul><ol><li>b<ul><li>x</li></ul></li></ol>c</li></ul>",
        "- - a\n  1. b\n      - x\n\n   c", list_indent_width=4),
}


@pytest.mark.parametrize("backend", BACKENDS)
@pytest.mark.parametrize("page, markdown, shown_as, options", AFTER_A_NESTED_LIST.values(),
                         ids=AFTER_A_NESTED_LIST.keys())
def test_what_follows_a_list_in_an_item_reads_in_that_item(page, markdown, shown_as, options, backend):
    assert_written_and_read_back(page, markdown, shown_as, options, backend)


# --- a list whose first item is empty -------------------------------------------------

# The page, the Markdown written for it, and where it differs the page a
# reader shows: an empty item cannot interrupt a paragraph (its marker line
# would be read as more of the text, or as a heading's underline), so a list
# that starts with one stands apart from text before it by a blank line; a
# line of three bullets alone would be read as a rule. Elsewhere the lists
# stay tight.
AN_EMPTY_FIRST_ITEM = {
    "after an item's text": case("<ul><li>text<ul><li></li><li>b</li></ul></li></ul>", "- text\n\n  - \n  - b"),
    "ordered": case("<ul><li>text<ol><li></li><li>b</li></ol></li></ul>", "- text\n\n  1. \n  1. b"),
    "the only item": case("<ol><li>text<ul><li></li></ul></li></ol>", "1. text\n\n   -"),
    "an item that shows nothing": case("<ul><li>text<ul><li><span></span> <p></p></li><li>b</li></ul></li></ul>",
                                       "- text\n\n  - \n  - b", "<ul><li>text<ul><li></li><li>b</li></ul></li></ul>"),
    "after a line break": case("<ul><li>text<br><ul><li></li><li>b</li></ul></li></ul>", "- text  \n\n  - \n  - b",
                               "<ul><li>text<ul><li></li><li>b</li></ul></li></ul>"),
    "after emphasis": case("<ul><li><b>text</b><ul><li></li></ul></li></ul>", "- **text**\n\n  -",
                           "<ul><li><strong>text</strong><ul><li></li></ul></li></ul>"),
    "a list among the items": case("<ul><li>a</li><ul><li></li><li>b</li></ul></ul>", "- a\n\n  - \n  - b",
                                   "<ul><li>a<ul><li></li><li>b</li></ul></li></ul>"),
    "after text after a list": case("<ul><li>a<ul><li>x</li></ul>more<ul><li></li><li>b</li></ul></li></ul>",
                                    "- a\n  - x\n\n  more\n\n  - \n  - b"),
    "text between items": case("<ul><li></li>text<li></li><li>b</li></ul>", "- \ntext\n\n- \n- b",
                               "<ul><li></li></ul>text<ul><li></li><li>b</li></ul>"),
    "text before the first item": case("<ul>text<li></li><li>b</li></ul>", "text\n\n- \n- b",
                                       "text<ul><li></li><li>b</li></ul>"),
    "in strong emphasis outside a list": case("<b>text<ul><li></li><li>b</li></ul></b>", "**text**\n\n- \n- **b**",
                                              "<strong>text</strong><ul><li></li><li><strong>b</strong></li></ul>"),
    "wider indentation": case("<ul><li>text<ul><li></li><li>b</li></ul></li></ul>", "- text\n\n    - \n    - b",
                              list_indent_width=4),
    "a list that starts an item after text": case("<ul><li><ul><li>text<ul><li></li></ul></li></ul></li></ul>",
                                                  "- - text\n\n    -"),
    # three bullets alone: the last list takes the other bullet
    "three lists that start their items": case("<ul><li><ul><li><ul><li></li><li>b</li></ul></li></ul></li></ul>",
                                               "- - * \n    * b"),
    "three lists after text": case("<ul><li>text<ul><li><ul><li><ul><li></li></ul></li></ul></li></ul></li></ul>",
                                   "- text\n  - - *"),
    "three lists in a numbered item": case("<ol><li><ul><li><ul><li><ul><li></li></ul></li></ul></li></ul></li></ol>",
                                           "1. - - *"),
    "three lists after a line break": case("<ul><li><br><ul><li><ul><li></li><li>b</li></ul></li></ul></li></ul>",
                                           "- - * \n    * b",
                                           "<ul><li><ul><li><ul><li></li><li>b</li></ul></li></ul></li></ul>"),
    "three lists, other bullets": case("<ul><li><ul><li><ul><li></li></ul></li></ul></li></ul>", "* * -",
                                       bullets="*"),
    "items inside items": case("<ul><li><li><li></ul>", "- - *",
                               "<ul><li><ul><li><ul><li></li></ul></li></ul></li></ul>"),
    # no blank line where the empty item needs none
    "an empty item later": case("<ul><li>text<ul><li>a</li><li></li></ul></li></ul>", "- text\n  - a\n  -"),
    "a list right after a list": case("<ul><li>a<ul><li>x</li></ul><ul><li></li><li>b</li></ul></li></ul>",
                                      "- a\n  - x\n  * \n  * b"),
    "a list right after a list whose item goes on": case(
        "<ul><li>a<ul><li>x<br>more</li></ul><ul><li></li><li>b</li></ul></li></ul>", "- a\n  - x  \n    more\n  * \n  * b",
        "<ul><li>a<ul><li>x<br />more</li></ul><ul><li></li><li>b</li></ul></li></ul>"),
    "after an empty item": case("<ul><li></li><ul><li></li><li>b</li></ul></ul>", "- \n  - \n  - b",
                                "<ul><li><ul><li></li><li>b</li></ul></li></ul>"),
    "two lists that start their items": case("<ul><li>text<ul><li><ul><li></li></ul></li></ul></li></ul>",
                                              "- text\n  - -"),
    "in a quote": case("<blockquote>q<ul><li></li><li>b</li></ul></blockquote>", "> q\n> \n> -\n> - b",
                       "<blockquote>q<ul><li></li><li>b</li></ul></blockquote>"),
}


@pytest.mark.parametrize("backend", BACKENDS)
@pytest.mark.parametrize("page, markdown, shown_as, options", AN_EMPTY_FIRST_ITEM.values(),
                         ids=AN_EMPTY_FIRST_ITEM.keys())
def test_a_list_whose_first_item_is_empty_reads_as_a_list(page, markdown, shown_as, options, backend):
    assert_written_and_read_back(page, markdown, shown_as, options, backend)


# --- line breaks at the edges of blocks -------------------------------------------------

# The page, the Markdown written for it, and where it differs the page a
# reader shows: a break that ends a paragraph, an item, a quotation, a cell,
# a heading or a link's text has nothing to break and writes no backslash
# (a reader would show it); in content written on one line it is a space;
# what follows breaks that end a paragraph inside an item goes on in the item.
BREAKS_AT_EDGES = {
    "ending a paragraph": case("<p>text<br></p><p>next</p>", "text\n\nnext", "textnext", newline_style="backslash"),
    "two ending a paragraph": case("<p>a<br><br>b</p>", "a\n\nb", "ab", newline_style="backslash"),
    "ending the page": case("<div>a<br></div>", "a", "a", newline_style="backslash"),
    "before a list": case("text<br><ul><li>x</li></ul>", "text\n\n- x", "text<ul><li>x</li></ul>",
                          newline_style="backslash"),
    "before a list in strong emphasis": case("<b>text<br><ul><li>x</li></ul></b>", "**text**\n- **x**",
                                             "<strong>text</strong><ul><li><strong>x</strong></li></ul>",
                                             newline_style="backslash"),
    "before a code block in an item": case("<ul><li>a<br><pre>x</pre></li></ul>", "- a\n  ```\n  x\n  ```",
                                           "<ul><li>a<pre><code>x</code></pre></li></ul>", newline_style="backslash"),
    "before a rule": case("<p>a<br><hr></p>", "a\n\n---", "a<hr />", newline_style="backslash"),
    "ending an item": case("<ul><li>item<br><br></li><li>b</li></ul>", "- item\n- b", "<ul><li>item</li><li>b</li></ul>",
                           newline_style="backslash"),
    "ending a quotation": case("<blockquote>a<br></blockquote>", "> a", "<blockquote>a</blockquote>",
                               newline_style="backslash"),
    "ending a heading, and in one": case("<h2>head<br></h2><h2>a<br>b</h2>", "## head\n\n## a b",
                                         "<h2>head</h2><h2>a b</h2>", newline_style="backslash"),
    "in cells": case("<table><tr><td>a<br></td><td>b<br>c</td></tr></table>", "| a | b c |\n| --- | --- |",
                     "<table><thead><tr><th>a</th><th>b c</th></tr></thead></table>", newline_style="backslash"),
    "in a link's text": case('<p><a href="u">link<br></a> and <a href="v">a<br>b</a></p>', "[link](u) and [a b](v)",
                             '<a href="u">link</a> and <a href="v">a b</a>', newline_style="backslash"),
    "ending strong emphasis at a paragraph's end": case("<p><b>Title<br></b></p><p>x</p>", "**Title**\n\nx",
                                                        "<strong>Title</strong>x", newline_style="backslash"),
    "ending emphasis inside strong": case("<p><b>a<br><i><br></i></b></p><p>c</p>", "**a**\n\nc",
                                          "<strong>a</strong>c", newline_style="backslash"),
    "before a heading, and in emphasis in it": case("ab<br><h2><i><br>q</i></h2>", "ab\n\n## *q*",
                                                    "ab<h2><em>q</em></h2>", newline_style="backslash"),
    "before an item in emphasis in an item": case("<ul><li><br><i><br><li>x</li></i></li></ul>", "- - *x*",
                                                  "<ul><li><ul><li><em>x</em></li></ul></li></ul>",
                                                  newline_style="backslash"),
    "ending strong emphasis after a list in it": case(
        "<ul><li><b>x<ul><li>a</li></ul>y<br></b></li></ul>", "- **x**\n  - **a**\n\n  **y**",
        "<ul><li><strong>x</strong><ul><li><strong>a</strong></li></ul><strong>y</strong></li></ul>",
        newline_style="backslash"),
    # a backslash of the text stays
    "after a backslash of the text": case("<p>a\\<br></p>", "a\\\\", "a\\", newline_style="backslash"),
    # breaks with more of their paragraph after them stay
    "between lines": case("<p>a\\<br>b</p>", "a\\\\\\\nb", "a\\<br />b", newline_style="backslash"),
    "before a link holding a code block": case('ab<br><a href="u"><pre>x</pre></a>', "ab\\\n[``` x ```](u)",
                                               'ab<br /><a href="u"><code>x</code></a>', newline_style="backslash"),
    # a block in running text after a break: its words on the next line
    "before a heading holding a list, in emphasis": case("<i>x<br><h2><ul><li>y</li></ul></h2></i>", "*x  \n\\- y*",
                                                         "<em>x<br />- y</em>"),
    "before a quotation holding a list, in an item": case(
        "<ul><li><b>ab<br></b><blockquote><ul><li>q</li></ul></blockquote></li></ul>", "- **ab**\\\n  \\- q",
        "<ul><li><strong>ab</strong><br />- q</li></ul>", newline_style="backslash"),
    "ending a paragraph in an item": case("<ul><li><p>a<br><br></p>b</li></ul>", "- a\\\n  \\\n  b",
                                          "<ul><li>a<br /><br />b</li></ul>", newline_style="backslash"),
    "ending a paragraph in an item, as spaces": case("<ul><li><p>a<br><br></p>b</li></ul>", "- a  \n    \n  b",
                                                     "<ul><li>ab</li></ul>"),
}


# Pages where breaks ended paragraphs, items, cells, headings and links' texts.
@pytest.mark.parametrize("folder, name", [
    ("article-extraction-benchmark", "0d46122928b6f468cc4bbc694051d0dbae5702bc75a16dab82a99b58daf150a0.html"),
    ("readability", "pixnet.html"),
    ("readability", "wikipedia-2.html"),
    ("readability", "royal-road.html"),
])
def test_no_break_shows_a_backslash_on_corpus_pages(folder, name):
    from corpus import corpus_path, read_page

    page = read_page(corpus_path(folder, "pages", name))
    for backend in BACKENDS:
        rendered = reader().render(fast(page, backend, newline_style="backslash"))
        assert re.findall(r".{0,40}\\(?:<|\n<| )", rendered) == []


# --- lists side by side ---------------------------------------------------------------

# The page, the Markdown written for it, and where it differs the page a
# reader shows: a list right after a list takes the other bullet, so that
# the two are not read as one (through the end of emphasis around the
# first); a list after the marker of an item does not.
LISTS_SIDE_BY_SIDE = {
    "after a list in strong emphasis": case("<b><ul><li>a</li></ul></b><ul><li>b</li></ul>", "- **a**\n\n* b",
                                            "<ul><li><strong>a</strong></li></ul><ul><li>b</li></ul>"),
    "lists that start items in a row": case(
        "<ul><li><ul><li>a</li><li>b</li></ul></li><li><ul><li>c</li></ul></li><li><ul><li>d</li></ul></li></ul>",
        "- - a\n  - b\n- - c\n- - d"),
}

BLOCK_EDGES = {**{f"break {name}": c for name, c in BREAKS_AT_EDGES.items()},
               **{f"list {name}": c for name, c in LISTS_SIDE_BY_SIDE.items()}}


@pytest.mark.parametrize("backend", BACKENDS)
@pytest.mark.parametrize("page, markdown, shown_as, options", BLOCK_EDGES.values(), ids=BLOCK_EDGES.keys())
def test_what_stands_at_a_block_edge_reads_as_the_page(page, markdown, shown_as, options, backend):
    assert_written_and_read_back(page, markdown, shown_as, options, backend)
