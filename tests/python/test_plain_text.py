"""Plain text: the plain-text road (text without markup converts without a
parser, in every output format), and plain output of HTML, whose words are
the words a reader of the Markdown sees: nested list items indented by level,
and no two words run together where the Markdown sets them apart."""
import re
import subprocess
from difflib import SequenceMatcher
from html import unescape
from itertools import accumulate
from urllib.parse import unquote

import pytest

import tidewell
from corpus import CORPUS, corpus_pages, read_page


@pytest.mark.parametrize(
    "text, options, expected",
    [
        ("", {}, ""),
        ("\n\n\n", {}, ""),
        ("   ", {}, "\n"),
        ("a", {}, "a\n"),
        ("a\n\n\n", {}, "a\n"),
        ("a\nb", {"strip_newlines": True}, "a b\n"),
        ("a\n", {"strip_newlines": True}, "a\n"),
        ("a\r\nb", {"strip_newlines": True}, "a b\n"),  # CR LF became LF first
        ("x &amp; y", {}, "x & y\n"),
        ("x &amp; y", {"escape_misc": True}, "x \\& y\n"),
        ("a  b\u00a0\u00a0c", {}, "a b c\n"),
        ("a  b\t\tc", {"whitespace_mode": "strict"}, "a  b\t\tc\n"),
        ("  lead and trail \t ", {}, "lead and trail\n"),  # white space never starts a line
        ("a\n    b\n\t\tc", {}, "a\nb\nc\n"),
        ("a\n    b", {"whitespace_mode": "strict"}, "a\n    b\n"),
        ("*a* _b_ 3.5", {"escape_asterisks": True, "escape_underscores": True}, "\\*a\\* \\_b\\_ 3.5\n"),
        ("3.5 and 2) and x.y", {"escape_misc": True}, "3\\.5 and 2\\) and x.y\n"),
        ("*a*", {"escape_ascii": True, "escape_asterisks": True}, "\\*a\\*\n"),
        ("*a* #b", {"output_format": "plain", "escape_ascii": True}, "*a* #b\n"),
        ("&lt;p&gt;", {}, "\\<p>\n"),
        ("&nosuch; &amp", {}, "&nosuch; &amp\n"),
    ],
)
def test_plain_text(text, options, expected):
    assert tidewell.convert_to_markdown(text, options) == expected


@pytest.mark.parametrize("strategy", ["auto", "tier2", "fast_dom", "quillmoor"])
def test_plain_text_ignores_strategy(strategy):
    assert tidewell.convert_to_markdown("just text", {"tier_strategy": strategy}) == "just text\n"


def test_plain_text_result_carries_no_metadata():
    result = tidewell.convert("x", {"include_document_structure": True})
    assert result["document"] is None
    assert result["tables"] == []
    assert result["metadata"]["document"]["title"] is None


def test_reference_on_tier2_road_decodes_only_there():
    # A text holding '&' leaves the shortcut and reaches the plain-text road
    # with decoding on; one without '&' takes the shortcut unchanged.
    assert tidewell.convert_to_markdown("a &#65; b") == "a A b\n"
    assert tidewell.convert_to_markdown("a #65; b") == "a #65; b\n"


# Text that a reader of the format would take for markup, without any '<',
# '&', CR or NUL: it takes the shortcut whatever the road.
MARKER_TEXTS = ["- x", "1. x", "# h", "> q", "a. b", "iv) x", "(3) y", ": def", "::: note", "x\n: y",
                "*a* _b_", "a ~~s~~", "[a](b)", "{=a=}", "x^2^", "`c`", "a\n- b"]
DJOT_HTML = CORPUS.parent / "djot" / "djot-html"


def reader_text(rendered):
    """The words of rendered HTML."""
    return unescape(re.sub(r"<[^>]+>", " ", rendered)).split()


@pytest.mark.parametrize("strategy", ["auto", "tier2", "fast_dom", "quillmoor"])
def test_shortcut_text_reads_back_as_written(strategy):
    def convert(text, output_format):
        return tidewell.convert_to_markdown(text, {"tier_strategy": strategy, "output_format": output_format})

    assert [convert(text, "plain") for text in MARKER_TEXTS] == [text + "\n" for text in MARKER_TEXTS]
    markdown_it = pytest.importorskip("markdown_it").MarkdownIt("commonmark").enable(["strikethrough", "table"])
    for text in MARKER_TEXTS:
        assert reader_text(markdown_it.render(convert(text, "markdown"))) == text.split(), text
    if not DJOT_HTML.exists():
        pytest.skip(f"no djot reader at {DJOT_HTML}")
    djot = "\0".join(convert(text, "djot") for text in MARKER_TEXTS)
    run = subprocess.run([str(DJOT_HTML), "--batch"], input=djot, capture_output=True, text=True, check=True)
    assert [reader_text(rendered) for rendered in run.stdout.split("\0")[:len(MARKER_TEXTS)]] == \
        [text.split() for text in MARKER_TEXTS]


def plain(html, **options):
    return tidewell.convert_to_markdown(html, {"output_format": "plain", **options})


@pytest.mark.parametrize(
    "html, expected",
    [
        # nested items stand two spaces in per level, of either kind
        ("<ul><li>a<ul><li>b</li></ul></li></ul>", "- a\n  - b\n"),
        ("<ol><li>a<ol><li>b</li><li>c</li></ol></li><li>d</li></ol>", "1. a\n  1. b\n  2. c\n2. d\n"),
        ("<ul><li>a<ol><li>b<ul><li>c</li></ul></li></ol></li><li>d</li></ul>", "- a\n  1. b\n    - c\n- d\n"),
        ("<ol start=9><li>a</li><li>b<ul><li>c</li></ul></li></ol>", "9. a\n10. b\n  - c\n"),
        # an item's later lines stay in it: after a break, a line feed of the
        # source, between its paragraphs, in its code and its table
        ("<ul><li>a<br>b<ul><li>c<br>d</li></ul></li></ul>", "- a\n  b\n  - c\n    d\n"),
        ("<ul><li>a\n      b</li></ul>", "- a\n  b\n"),
        ("<ul><li><p>a</p><p>b</p></li><li>c</li></ul>", "- a\n\n  b\n\n- c\n"),
        ("<ul><li>a<pre>x\n  y</pre></li></ul>", "- a\n\n  x\n    y\n"),
        ("<ul><li>a<table><tr><td>1</td><td>2</td></tr><tr><td></td><td>3</td></tr></table></li></ul>",
         "- a\n\n  1\t2\n  \t3\n"),
        # a list that starts an item stays on its marker's line
        ("<ul><li><ul><li>a<br>b</li></ul></li></ul>", "- - a\n    b\n"),
        # a list right in a list's body is nested; other text there stands at the markers
        ("<ul><li>x</li><ul><li>y</li></ul><li>z</li></ul>", "- x\n  - y\n- z\n"),
        ("<ul><li>a</li>x<li>b</li></ul>", "- a\nx\n- b\n"),
        ("<ul><ul><li>a</li></ul></ul>", "  - a\n"),
        ("<blockquote><ul><li>a<ul><li>b</li></ul></li></ul></blockquote>", "- a\n  - b\n"),
        ("<dl><dt>T</dt><dd><ul><li>a<br>b</li></ul></dd></dl>", "T\n- a\n  b\n"),
        ("<menu><li>a</li><li>b<menu><li>c</li></menu></li></menu>", "- a\n- b\n  - c\n"),
        # a table's cells start no item: a list in a cell starts at the cell
        ("<table><tr><td>x</td><td><ul><li>a<ul><li>b</li></ul></li></ul></td></tr></table>",
         "x\t- a\n  - b\n"),
    ],
)
def test_nested_lists(html, expected):
    assert plain(html) == expected


@pytest.mark.parametrize(
    "html, expected",
    [
        # options each on a line, as the Markdown writes them
        ("<select><option>one</option><option>two</option></select>", "one\ntwo\n"),
        ("<p>Size<select><option>S</option><option selected>M</option></select>now</p>", "Size\nS\nM\nnow\n"),
        ("<select><optgroup label=' Group '><option>x</option></optgroup><option>y</option></select>",
         "Group\nx\ny\n"),
        ("<datalist><option>a</option><option>b</option></datalist>", "a\nb\n"),
        # labels, buttons and the controls that hold text are words of their own
        ("<label>Name</label><button>Go</button>", "Name Go\n"),
        ("<p>Click <button>here</button> to go</p>", "Click here to go\n"),
        ("<p>Note<textarea>abc</textarea>end</p>", "Note abc end\n"),
        ("<p>Total:<output>5</output>.</p>", "Total: 5.\n"),
        ("<p>a<progress>50%</progress>b<meter>3</meter>c</p>", "a 50% b 3 c\n"),
        ("<p>(<button>Go</button>)</p>", "(Go)\n"),
        ("<p>x<img alt=A><button>B</button>y</p>", "x A B y\n"),
        # one that shows nothing parts nothing
        ("<p>foo<label></label>bar</p>", "foobar\n"),
        ("<p>a<label><button></button>x</label></p>", "a x\n"),
        # a media element's fallback text; an iframe's text, which no browser shows, goes
        ("<p>x<video>Your browser</video>y</p>", "x Your browser y\n"),
        ("<p>a<iframe>frame text</iframe>b</p>", "ab\n"),
        # legends, captions and dialogs outside what holds them are lines
        ("<fieldset><legend>Who</legend><label>Name</label><input></fieldset>", "Who\nName\n"),
        ("<div>a<caption>T</caption>b</div>", "a\nT\nb\n"),
        ("<p>a</p><dialog open>Hi</dialog>b", "a\n\nHi\nb\n"),
        ("<div><td>a</td><td>b</td></div>", "a b\n"),
        ("<form><h1>T</h1><fieldset>a</fieldset><fieldset>b</fieldset></form>", "T\n\na\n\nb\n"),
    ],
)
def test_words_stay_apart(html, expected):
    assert plain(html) == expected


def test_deep_nesting_stops_indenting():
    # Deeper levels stand where the deepest indented one does, so the output
    # stays in proportion to the input.
    html = "<ul><li>a" * 2000 + "</li></ul>" * 2000
    lines = plain(html).splitlines()
    assert len(lines) == 2000
    assert max(len(line) - len(line.lstrip(" ")) for line in lines) == 256
    assert lines[-1] == " " * 256 + "- a"


# --- plain text against the Markdown, over the corpus -------------------------
#
# Every page's plain text is read as words and laid beside the words a
# CommonMark reader shows of its Markdown: plain text writes no word the
# Markdown does not, loses none but the address the Markdown writes for a
# link that has no text (and a quotation's source after it), and never runs
# two Markdown words together. What differs by design is left out of both:
# front matter; inline SVG (the Markdown names it by its title), MathML,
# noscript and iframe content, abbreviation titles and quotation marks (plain
# text writes none of them); markup characters (list markers, emphasis and
# highlight markers, table bars, task boxes). Forms stay in, so that their
# controls are compared too (and because the Markdown writes the text of a
# form that a list item's checkbox makes a task, where the form is removed).

COMPARED = {"extract_metadata": False, "exclude_selectors": ["math", "noscript", "iframe"],
            "preprocessing": {"remove_forms": False},
            "strip_tags": ["abbr", "acronym", "q"]}
SVG = re.compile(r"<svg\b.*?</svg>", re.S | re.I)
# Marker characters, left out of words (and the Markdown writes a link "^"
# as an arrow).
UNMARKED = str.maketrans({"*": None, "=": None, "~": None, "`": None, "_": None, "\u2191": "^"})
# Words of markup characters alone, and task list boxes.
MARKUP = re.compile(r"(?<!\S)(?:[-+|#>\[\]]+|\[[ xX]\])(?!\S)")
# An ordered item's number, which the Markdown leaves out of a task item and
# of an item in a table cell.
ITEM_NUMBER = re.compile(r"^\d+\.$")


def words_of(text):
    return MARKUP.sub(" ", text.translate(UNMARKED)).split()


def masked_words_of(text, optional):
    """words_of(text), and for each word a mask of its characters: "1" where
    `optional` (a byte per character of the text) is set."""
    words, masks = [], []
    for match in re.finditer(r"\S+", text):
        kept = [(c, "1" if optional[at] else "0") for at, c in enumerate(match.group(), match.start())
                if c.translate(UNMARKED)]
        word = "".join(c for c, _ in kept).translate(UNMARKED)
        if word and not MARKUP.fullmatch(word):
            words.append(word)
            masks.append("".join(m for _, m in kept))
    return words, masks


def markdown_text(markdown, reader):
    """The text a reader shows; that text without the parts the Markdown
    may have written for want of text (a link's address as its text, a
    quotation's source); and a byte per character of the text set in those
    parts."""
    pieces, spans = [], []  # spans: (first piece, end piece) of optional text

    def inline(tokens):
        links = []
        for token in tokens:
            if token.type in ("text", "code_inline"):
                pieces.append(token.content)
            elif token.type in ("softbreak", "hardbreak"):
                pieces.append("\n")
            elif token.type == "html_inline":
                pieces.append("\n" if token.content.startswith("<br") else token.content)
            elif token.type == "image":
                inline(token.children or [])
            elif token.type == "link_open":
                links.append((len(pieces), unquote(token.attrs.get("href", ""))))
            elif token.type == "link_close":
                start, href = links.pop()
                if unquote("".join(pieces[start:])) in (href, href.removeprefix("mailto:")):
                    spans.append((start, len(pieces)))

    for token in reader.parse(markdown):
        if token.type == "inline":
            children = token.children or []
            start = len(pieces)
            inline(children)
            # "— <address>" after a quotation: its source
            if [child.type for child in children[:2]] == ["text", "link_open"] and children[0].content == "\u2014 ":
                spans.append((start, len(pieces)))
        elif token.type in ("fence", "code_block", "html_block"):
            pieces.append(token.content)
        elif token.type == "list_item_open" and token.info:
            pieces.append(token.info + ".")
        pieces.append("\n")
    offsets = [0]
    for piece in pieces:
        offsets.append(offsets[-1] + len(piece))
    optional = bytearray(offsets[-1])
    required = list(pieces)
    for first, end in spans:
        optional[offsets[first]:offsets[end]] = b"\x01" * (offsets[end] - offsets[first])
        required[first:end] = [" "] * (end - first)
    return "".join(pieces), "".join(required), optional


def word_ends(words):
    return set(accumulate(map(len, words)))


def without_optional(words, masks, target):
    """Whether leaving out runs of optional characters, each run whole, makes
    the words' characters `target`."""
    text, mask = "".join(words), "".join(masks)
    reachable = {0}
    for run in re.finditer(r"0+|1+", mask):
        piece = text[run.start():run.end()]
        grown = {at + len(piece) for at in reachable if target.startswith(piece, at)}
        reachable = grown | reachable if run.group().startswith("1") else grown
        if not reachable:
            return False
    return len(target) in reachable


def plain_text_faults(theirs, masks, ours):
    """Where the plain words differ from the Markdown's: runs of words whose
    characters differ, and Markdown words that plain text runs together."""
    faults = []
    matcher = SequenceMatcher(None, theirs, ours, autojunk=False)
    for op, i1, i2, j1, j2 in matcher.get_opcodes():
        if op == "equal":
            continue
        if "".join(theirs[i1:i2]) == "".join(ours[j1:j2]):
            if not word_ends(theirs[i1:i2]) <= word_ends(ours[j1:j2]):
                faults.append(("glued", theirs[i1:i2], ours[j1:j2]))
        else:
            numbered = "".join(ours[j1:j2])
            bare = "".join(word for word in ours[j1:j2] if not ITEM_NUMBER.match(word))
            if not any(without_optional(theirs[i1:i2], masks[i1:i2], text) for text in (numbered, bare)):
                faults.append(("differ", theirs[i1:i2], ours[j1:j2]))
    return faults


def test_corpus_plain_words_are_the_markdown_words():
    reader = pytest.importorskip("markdown_it").MarkdownIt("commonmark").enable(["strikethrough", "table"])
    reader.validateLink = lambda url: True  # (every address reads as one)
    faults = {}
    for path in corpus_pages():
        html = SVG.sub("", read_page(path))
        text, required, optional = markdown_text(tidewell.convert_to_markdown(html, COMPARED), reader)
        ours = words_of(tidewell.convert_to_markdown(html, {**COMPARED, "output_format": "plain"}))
        # (Most pages differ in nothing but white space.)
        if any("".join(theirs) == "".join(ours) and word_ends(theirs) <= word_ends(ours)
               for theirs in (words_of(required), words_of(text))):
            continue
        theirs, masks = masked_words_of(text, optional)
        found = plain_text_faults(theirs, masks, ours)
        if found:
            faults[path.name] = found[:5]
    assert faults == {}
