"""Djot output read back by the djot reference reader: lists nested in
items, hard line breaks and the blocks around them come back as the HTML
holds them, not run together into the text before them; over the corpus, the
djot reads as markdown-it reads the Markdown of the same page (the rules of
that comparison are in djot_reading); random paragraphs read back with the
text and formatting a browser shows."""
import random
import re

import pytest

import tidewell
import formatting_readback as fr
from corpus import corpus_pages, read_page
from djot_reading import (
    Node,
    compare_readings,
    djot_formatting,
    djot_to_html,
    folded,
    html_tree,
    markdown_to_html,
    normalized_text,
    reading,
    text_of,
)


def to_djot(html, **options):
    return tidewell.convert_to_markdown(html, {"output_format": "djot", **options})


def inline_text(node):
    """A paragraph's text, white space folded: a hard break as "/"."""
    return re.sub(r" ?\0 ?", "/", " ".join(text_of(node, "\0").split()))


def _blocks(children):
    """The blocks among `children`; a tight item's bare text is a paragraph."""
    out, run = [], []
    for child in children + [None]:
        if child is None or (isinstance(child, Node) and child.tag in BLOCKS):
            text = inline_text(Node("p", children=run))
            if text:
                out.append(text)
            run = []
            if child is not None:
                out.extend(outline(child))
        else:
            run.append(child)
    return out


def outline(node):
    """A read document's blocks: lists as {"ul"/"ol": [items]}, an item as
    the list of its blocks, a paragraph as its text."""
    tag = node.tag
    if tag in ("ul", "ol"):
        return [{tag: [_blocks(item.children) for item in node.children if isinstance(item, Node)]}]
    if tag == "blockquote":
        return [{"quote": _blocks(node.children)}]
    if tag in ("h1", "h2", "h3", "h4", "h5", "h6"):
        return [{"h": inline_text(node)}]
    if tag == "pre":
        return [{"code": text_of(node, "\0")}]
    if tag == "table":
        rows = [row for row in node.children if isinstance(row, Node) and row.tag == "tr"]
        return [{"table": [[inline_text(cell) for cell in row.children if isinstance(cell, Node)] for row in rows]}]
    if tag == "p":
        return [inline_text(node)]
    return _blocks(node.children)


BLOCKS = {"ul", "ol", "blockquote", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "table", "p", "section", "div",
          "dl", "dt", "dd", "hr"}


def read_djot(text):
    (html,) = djot_to_html([text])
    assert html is not None, f"the djot reader rejects {text!r}"
    return outline(html_tree(html))


@pytest.mark.parametrize(
    "html, options, blocks",
    [
        # lists nested two deep, of both kinds, and a list right inside a list
        ("<ul><li>a<ul><li>b</li><li>c</li></ul></li><li>d</li></ul>", {},
         [{"ul": [["a", {"ul": [["b"], ["c"]]}], ["d"]]}]),
        ("<ol><li>one<ol><li>sub</li></ol></li><li>two</li></ol>", {},
         [{"ol": [["one", {"ol": [["sub"]]}], ["two"]]}]),
        ("<ul><li>a<ol><li>b<ul><li>c</li></ul></li></ol></li><li>d</li></ul>", {},
         [{"ul": [["a", {"ol": [["b", {"ul": [["c"]]}]]}], ["d"]]}]),
        ("<ol><li>a</li><ol><li>b</li></ol><li>c</li></ol>", {}, [{"ol": [["a", {"ol": [["b"]]}], ["c"]]}]),
        ("<ul><li>a<ul><li>b</li></ul>c</li></ul>", {}, [{"ul": [["a", {"ul": [["b"]]}, "c"]]}]),
        # hard line breaks in paragraphs, items, quotes, table cells and definitions
        ("<p>text<br>more</p>", {}, ["text/more"]),
        ("<p>text<br>more</p>", {"newline_style": "spaces"}, ["text/more"]),
        ("<ul><li>a<br>b</li><li>c</li></ul>", {}, [{"ul": [["a/b"], ["c"]]}]),
        ("<blockquote><p>a<br>b</p></blockquote>", {}, [{"quote": ["a/b"]}]),
        ("<table><tr><th>h</th><th>i</th></tr><tr><td>a<br>b</td><td>c</td></tr></table>", {},
         [{"table": [["h", "i"], ["a b", "c"]]}]),
        ("<dl><dt>T</dt><dd>D<br>E</dd><dt>U</dt><dd>F</dd></dl>", {}, ["T/D/E", "U/F"]),
        ("<dl><dt>T</dt><dd><ul><li>a</li></ul></dd></dl>", {}, ["T", {"ul": [["a"]]}]),
        # a break with no line after it in its paragraph, link, term or item
        # writes nothing there; one that a line follows stays
        ("<p><a href='/j'>Jobs<br></a></p>", {}, ["Jobs"]),
        ("<p><a href='/j'>Jobs<br>more</a></p>", {}, ["Jobs more"]),
        ("<dl><dt>Address:<br></dt><dd>x</dd></dl>", {}, ["Address:/x"]),
        ("<p>x<br></p><p>y</p>", {}, ["x", "y"]),
        ("<p>x<br><br></p>", {}, ["x"]),
        ("<ul><li>x<br></li><li>y</li></ul>", {}, [{"ul": [["x"], ["y"]]}]),
        ("<blockquote><p>x<br></p><p>y</p></blockquote>", {}, [{"quote": ["x", "y"]}]),
        ("<div>a<br><pre>x\\\n&gt;</pre></div>", {}, ["a", {"code": "x\\\n>\n"}]),
        # no djot block interrupts the text before it
        ("<ul><li>text<blockquote>q</blockquote></li></ul>", {}, [{"ul": [["text", {"quote": ["q"]}]]}]),
        ("<ul><li>x<table><tr><th>h</th></tr><tr><td>c</td></tr></table>y</li></ul>", {},
         [{"ul": [["x", {"table": [["h"], ["c"]]}, "y"]]}]),
        ("<blockquote><ol><li>a<ul><li>x<table><tr><th>h</th></tr></table></li></ul></li></ol></blockquote>", {},
         [{"quote": [{"ol": [["a", {"ul": [["x", {"table": [["h"]]}]]}]]}]}]),
        ("text<pre>x = 1</pre>after", {"convert_as_inline": True}, ["text", {"code": "x = 1\n"}, "after"]),
        ("<select><option>a</option><option selected>b</option></select>", {}, ["a", {"ul": [["b"]]}]),
        ("<ul><li>text<h3>h</h3>more</li></ul>", {}, [{"ul": [["text", {"h": "h"}, "more"]]}]),
        ("<ul><li>text<pre>x = 1</pre></li></ul>", {}, [{"ul": [["text", {"code": "x = 1\n"}]]}]),
        ("<blockquote><h2>h</h2>text</blockquote>", {}, [{"quote": [{"h": "h"}, "text"]}]),
        ("<div>text<blockquote>q</blockquote></div>", {}, ["text", {"quote": ["q"]}]),
        # djot's only heading and code block forms, whatever the options
        ("<h1>T</h1><h2>U</h2><p>x</p>", {"heading_style": "underlined"}, [{"h": "T"}, {"h": "U"}, "x"]),
        ("<h1>T</h1>", {"heading_style": "atx_closed"}, [{"h": "T"}]),
        ("<pre>x = *1*</pre>", {"code_block_style": "indented"}, [{"code": "x = *1*\n"}]),
        # text that a djot reader would take for its own list or definition markers
        ("<p>I. Das</p><p>a) b</p><p>(3) c</p><p>: d</p>", {}, ["I. Das", "a) b", "(3) c", ": d"]),
    ],
)
def test_djot_reads_back(html, options, blocks):
    assert read_djot(to_djot(html, **options)) == blocks


@pytest.mark.parametrize(
    "html, options, emphasis",
    [
        # each handler's own markers read as the emphasis kind it means
        ("<figure><img src='a.png'><figcaption>Cap <b>x</b></figcaption></figure>", {},
         [("em", ["Cap", "x"]), ("strong", ["x"])]),
        ("<figure><figcaption>snake_case *x* and_</figcaption></figure>", {}, [("em", ["snake_case", "*x*", "and_"])]),
        ("<figure><figcaption>C:\\</figcaption></figure>", {}, [("em", ["C:\\"])]),
        ("<table><caption>Cap_x</caption><tr><td>a</td></tr></table>", {}, [("em", ["Cap_x"])]),
        ("<p><var>x</var> <dfn>d</dfn></p>", {}, [("em", ["x"]), ("em", ["d"])]),
        ("<p><mark>m <b>b</b></mark></p>", {"highlight_style": "bold"}, [("strong", ["m", "b"])]),
        ("<details><summary>S</summary>body</details>", {}, [("strong", ["S"])]),
        ("<fieldset><legend>L</legend>x</fieldset>", {}, [("strong", ["L"])]),
        ("<select><optgroup label='G'><option>o</option></optgroup></select>", {}, [("strong", ["G"])]),
    ],
)
def test_djot_emphasis_kinds(html, options, emphasis):
    (html_out,) = djot_to_html([to_djot(html, **options)])
    assert reading(html_out).emphasis == emphasis


@pytest.mark.parametrize(
    "html, options, passed",
    [
        # the tags a conversion keeps reach the djot reader's HTML as tags,
        # inline or as a block, backticks inside them and all
        ("<p>a <span class='x'>s`p</span> b</p>", {"preserve_tags": ["span"]}, ['<span class="x">s`p</span>']),
        ("<p><span>``a`</span></p>", {"preserve_tags": ["span"]}, ["<span>``a`</span>"]),
        ("<p>t</p><table><tr><td>x</td></tr></table>after", {"preserve_tags": ["table"]},
         ["<p>t</p>", "<table><tr><td>x</td></tr></table>", "<p>after</p>"]),
        ("<ul><li>t<table><tr><td>x</td></tr></table></li></ul>", {"preserve_tags": ["table"]},
         ["<p>t</p>\n<table><tr><td>x</td></tr></table>\n</li>"]),
        ("<div>x<svg><g>\n\n</g></svg>y</div>", {"preserve_tags": ["svg"]}, ["<svg><g>\n\n</g></svg>", "<p>y</p>"]),
        ("<div>x<pre>a\\\n>\nb</pre></div>", {"preserve_tags": ["pre"]}, ["<pre>a\\\n>\nb</pre>"]),
        ("<table><tr><th>h</th></tr><tr><td>x<br>y</td></tr></table>", {"br_in_tables": True}, ["<td>x<br>y</td>"]),
        ("<table><tr><th>h</th></tr><tr><td><ul><li>a</li><li>b</li></ul></td></tr></table>", {},
         ["<td>a<br>b</td>"]),
        ("<p><mark>m</mark></p>", {"highlight_style": "html"}, ["<mark>m</mark>"]),
        ("<p>x<math><mi>y</mi></math></p>", {}, ["<!-- MathML: <math><mi>y</mi></math> -->"]),
        ("<p>H<sub>2</sub>O x<sup>2</sup></p>", {"sub_symbol": "<sub>", "sup_symbol": "<sup>"},
         ["H<sub>2</sub>O x<sup>2</sup>"]),
    ],
)
def test_djot_passes_raw_html(html, options, passed):
    (html_out,) = djot_to_html([to_djot(html, **options)])
    for piece in passed:
        assert piece in html_out


def code_texts(rendered_html):
    out = []

    def walk(node):
        for child in node.children:
            if isinstance(child, Node):
                if child.tag == "code":
                    out.append(text_of(child, "\0"))
                else:
                    walk(child)

    walk(html_tree(rendered_html))
    return out


@pytest.mark.parametrize(
    "html",
    [
        # a djot reader takes a space off only beside a backtick: the
        # spaces of the code stay, in spans joined side by side too
        "<p>a <code>x`</code> b</p>",
        "<p><code>`x</code></p>",
        "<p><code> `` </code> and <code>  `x</code></p>",
        "<p><code> x </code></p>",
        "<p><code>`a</code><code>b</code></p>",
        "<p><kbd>` k</kbd></p>",
        # a verbatim span keeps a cell's '|' as it is
        "<table><tr><th>h</th></tr><tr><td><code>a|b</code></td></tr></table>",
        "<table><tr><th>h</th></tr><tr><td><code>a|</code><code>b</code></td></tr></table>",
    ],
)
def test_djot_code_spans_read_as_in_markdown(html):
    (djot_html,) = djot_to_html([to_djot(html)])
    assert code_texts(djot_html) == code_texts(markdown_to_html(tidewell.convert_to_markdown(html)))


# The elements whose nesting the comparison below keeps, under one name each.
SHOWN_ELEMENTS = {"sub": "sub", "sup": "sup", "ins": "ins", "mark": "mark", "del": "del", "s": "del",
                  "strike": "del", "b": "strong", "strong": "strong", "i": "em", "em": "em", "code": "code"}


def shown_characters(node, around=()):
    """(character, elements around it) for each character of `node` that is
    not white space, djot's typography folded; the elements sorted, one
    that nests in itself twice, a link as its target."""
    out = []
    for child in node.children:
        if isinstance(child, str):
            out += [(c, tuple(sorted(around))) for c in normalized_text(child) if not c.isspace()]
        elif child.tag == "a":
            out += shown_characters(child, around + (f"a {child.attrs.get('href')}",))
        else:
            out += shown_characters(child, around + ((SHOWN_ELEMENTS[child.tag],) if child.tag in SHOWN_ELEMENTS else ()))
    return out


@pytest.mark.parametrize(
    "html",
    [
        # an element inside one of its kind that djot marks with one character
        "<p><sub>a<sub>b</sub></sub> <sup>a<sup>b</sup>c</sup> <sup>x<b>y<sup>z</sup></b></sup></p>",
        "<p><sub>a<sub>b<sub>c</sub></sub></sub>d</p>",
        "<p><del>a<s>b</s></del> <ins>a<ins>b</ins></ins> <mark>a<mark>b</mark></mark></p>",
        # a brace beside markers: a closer or opener with it reads as djot's
        # braced form, as does an empty or spaced attribute set
        "<p><b>x</b>} <i>y</i>} <sup>%}</sup>} <sub>z</sub>} <ins>w</ins>}</p>",
        "<p><sup> }x</sup> <ins>]{ </ins>y x{<b>a</b> <del>b{</del></p>",
        "<ul><li><b>x</b>}</li></ul><table><tr><th>h</th></tr><tr><td><i>y</i>}</td></tr></table>",
        "<p>a{}b a{ }b { .c} a{{}}b</p>",
        # what follows a code span: "{=" would be its raw format, an attribute
        # set its attributes
        "<p><code>1λ9</code><mark>é1</mark> <code>a</code>{=b} <code>c</code>{ .d}</p>",
        # a '$' before a code span would make it math
        "<p>$<code>9</code> $$<code>8</code> \\$<code>7</code> a<b>$</b><b><code>6</code></b></p>",
        # a lone marker character at an edge of an element's text, whose
        # white space goes outside its markers
        "<p><sub> ~ b</sub> <sup>x<i> ^ b</i></sup> <a href='u'><sub>~ </sub></a> <del> _ c</del></p>",
        "<p><sup><mark>&nbsp;^ a</mark></sup> <sup><strong>&nbsp;* b</strong></sup></p>",
        # "[^" is a footnote reference, with a superscript's marker too
        "<p><sup>a [</sup>z] <sup>[</sup>b]</p>",
        # a quote after '(', '[' or a quote opens, and pairs with one later
        "<p>x('y<a href='v'>—'a</a> y1\"'1<sup>b'</sup></p>",
        # a line that a djot reader takes for a block of its own
        "<p><del>=ac9</del></p><p><del>bx=</del></p>",
        "<p><a href='w'>x<code>]:λ</code></a>[y</p><p><a href='v'>a]: b</a></p>",
        "<p><b>-</b></p><p><b>- -</b></p><p><strong>--</strong> x</p>",
        # a row of dashes is a table's separator line
        "<table><tr><th>h</th><th>i</th></tr><tr><td>-</td><td>--</td></tr></table>",
        # in a cell: a verbatim span keeps its '|' in a link too, and a
        # marker before white space at the edge of an element's text
        "<table><tr><th>h</th><th>i</th></tr><tr><td><a href='u'><code>a|b</code></a></td>"
        "<td><i>x _&nbsp;</i></td></tr></table>",
    ],
)
def test_djot_markup_characters_read_back(html):
    """Text beside djot's own markup characters reads back with the text
    and the inline elements around each character that a browser shows."""
    (djot_html,) = djot_to_html([to_djot(html)])
    assert djot_html is not None
    assert shown_characters(html_tree(djot_html)) == shown_characters(html_tree(html))


OPTIONS = {"extract_metadata": False}

# Pages whose emphasis CommonMark cannot write as the page shows it, where
# the djot (which can) reads closer to the page than the Markdown.
MARKDOWN_CANNOT_WRITE = {
    # "<em>The Scholars of Night “</em>should’ve": no '*' closes between a
    # quotation mark and a letter, so the Markdown leaves the mark outside
    "851498a2b9f4f0b578ac9700c245253dbc147a06c0fb3499adebf1c2d5663c29.html": {"emphasis"},
    # "Kotaku<em>. <strong>Warning…": no '*' opens between a letter and a
    # full stop, so the Markdown writes the sentence without its emphasis
    "lazy-image-2.html": {"emphasis"},
    # "<i>A</i><sub><i>n</i></sub>": the Markdown writes the subscript bare,
    # so the two touching spans read as one ("An"); djot has "_A_~_n_~"
    "wikipedia-3.html": {"emphasis"},
}


def test_djot_of_every_corpus_page_reads_as_its_markdown():
    """Words, link and image targets, list items, headings, cells and
    emphasis kinds of each page: the djot reader's reading of the djot is
    markdown-it's reading of the Markdown."""
    pages = corpus_pages()
    texts = [read_page(page) for page in pages]
    djot = djot_to_html(to_djot(text, **OPTIONS) for text in texts)
    faults = []
    for page, text, djot_html in zip(pages, texts, djot):
        if djot_html is None:
            faults.append(f"{page.name}: the djot reader rejects the djot")
            continue
        markdown = reading(markdown_to_html(tidewell.convert_to_markdown(text, OPTIONS)), task_items=True)
        for aspect, what in compare_readings(markdown, reading(djot_html)).items():
            if aspect not in MARKDOWN_CANNOT_WRITE.get(page.name, ()):
                faults.append(f"{page.parent.parent.name}/{page.name} {aspect}: {what}")
    assert not faults, f"{len(faults)} differences:\n" + "\n".join(faults[:10])


@pytest.mark.parametrize("seed", range(3))
def test_random_paragraphs_read_back_in_djot(seed):
    """The djot of random paragraphs shows each visible character with the
    text and formatting a browser shows (djot's typography folded)."""
    trees = [fr.random_paragraph(random.Random(f"djot/{seed}/{index}"), True, fr.DJOT_VOCABULARY) for index in range(1000)]
    pages = [fr.paragraph_html(nodes) for nodes in trees]
    djot = [to_djot(page) for page in pages]
    faults = []
    for nodes, page, text, html in zip(trees, pages, djot, djot_to_html(djot)):
        fault = ("text", "rejected") if html is None else fr.compare(folded(fr.shown_formatting(nodes, True)),
                                                                      folded(djot_formatting(html)))
        if fault is not None:
            faults.append(f"{fault[0]}: {fault[1]}\n  html: {page!r}\n  djot: {text!r}")
    assert not faults, f"{len(faults)} of {len(pages)} paragraphs:\n" + "\n".join(faults[:5])
