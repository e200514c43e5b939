"""Djot read back as a djot user sees it, beside Markdown read by markdown-it.

The djot is read by the djot reference reader (Lua, in ../shared/djot beside
the checkout: see its README), many documents in one process; the Markdown by
markdown-it (CommonMark with tables and strikethrough). Both readers give
HTML, which is parsed into a small tree and then into a `Reading`: what a
user sees of a page, aspect by aspect (words, link and image targets, list
items, headings, table cells, emphasis kinds).

What differs between the two readings by design is folded before the
comparison:

- djot's typography: straight quotes read as curly ones, `--` and `---` as
  dashes, `...` as an ellipsis. Both readings have their quotes, dashes and
  ellipses written back as the ASCII they stand for.
- markdown-it refuses some link destinations (`javascript:`, data URIs
  other than raster images) and shows their Markdown as text; the comparison
  reads with a markdown-it that takes every destination, as djot does.
- Emphasis is compared as the kinds and words of its spans, in any order.
- Link targets are compared with their percent-encoding decoded: markdown-it
  encodes what djot writes as it stands.
- The `==` that Markdown writes around highlighted and inserted text (which
  CommonMark shows as it stands and djot reads as markup) is not part of a
  word; "[ ]" and "[x]" that start an item in markdown-it's reading are
  the checkbox of a task item, as a reader of task lists shows it.
- Emphasis whose text is punctuation alone is not compared: beside a word
  (`a**.**`) CommonMark can write it only with a character reference, which
  the writers do not use, so the Markdown leaves its markers out where djot
  keeps them.
"""
from __future__ import annotations

import functools
import html
import html.parser
import os
import re
import shutil
import subprocess
import unicodedata
import urllib.parse
from dataclasses import dataclass, field

import pytest

from corpus import CORPUS, corpus_missing

DJOT_READER = CORPUS.parent / "djot" / "djot-html"


# ---- the readers -----------------------------------------------------------------

def djot_reader_path():
    """The reference reader's script; skips (or fails, where the corpus is
    required) when it or its Lua is missing."""
    if not DJOT_READER.exists():
        corpus_missing(DJOT_READER)
    if shutil.which("lua5.4") is None:
        message = "lua5.4 is not installed (tools/setup.sh installs it): the djot reader needs it"
        if os.environ.get("TIDEWELL_REQUIRE_CORPUS") == "1":
            pytest.fail(message)
        pytest.skip(message)
    return DJOT_READER


def djot_to_html(documents):
    """The HTML the djot reference reader gives for each document, in one
    run of the reader. A document it rejects gives None."""
    documents = list(documents)
    if not documents:
        return []
    for document in documents:
        assert "\0" not in document, "a djot document holds a NUL byte"
    reader = djot_reader_path()
    out = subprocess.run([str(reader), "--batch"], input="\0".join(documents).encode(),
                         capture_output=True, check=True).stdout.decode().split("\0")
    assert len(out) == len(documents), "the djot reader lost documents"
    return [None if page == "\x01ERROR" else page for page in out]


@functools.cache
def _markdown_reader():
    markdown_it = pytest.importorskip("markdown_it")
    reader = markdown_it.MarkdownIt("commonmark").enable(["strikethrough", "table"])
    reader.validateLink = lambda url: True
    return reader


def markdown_to_html(text):
    return _markdown_reader().render(text)


# ---- HTML into a tree --------------------------------------------------------------

@dataclass
class Node:
    tag: str
    attrs: dict = field(default_factory=dict)
    children: list = field(default_factory=list)  # Node or str


VOID = {"br", "hr", "img", "input", "meta", "link", "source", "wbr", "area", "col", "embed", "param", "track"}


class _TreeBuilder(html.parser.HTMLParser):
    """The rendered HTML as a tree: the readers write well-formed HTML, and
    raw HTML passed through (a page's preserved tags) nests as it stands;
    an end tag with no open element of its name is ignored."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Node("#root")
        self.stack = [self.root]

    def handle_starttag(self, tag, attrs):
        node = Node(tag, {k: v or "" for k, v in attrs})
        self.stack[-1].children.append(node)
        if tag not in VOID:
            self.stack.append(node)

    def handle_startendtag(self, tag, attrs):
        self.stack[-1].children.append(Node(tag, {k: v or "" for k, v in attrs}))

    def handle_endtag(self, tag):
        for at in range(len(self.stack) - 1, 0, -1):
            if self.stack[at].tag == tag:
                del self.stack[at:]
                return

    def handle_data(self, data):
        self.stack[-1].children.append(data)


def html_tree(text):
    builder = _TreeBuilder()
    builder.feed(text)
    builder.close()
    return builder.root


def text_of(node, line_break="\n"):
    """A node's text, each `br` written as `line_break`."""
    if isinstance(node, str):
        return node
    if node.tag == "br":
        return line_break
    return "".join(text_of(child, line_break) for child in node.children)


def words_of(text):
    return normalized_text(text).split()


# ---- folding what differs by design -------------------------------------------------

_TYPOGRAPHY = str.maketrans({"\u2018": "'", "\u2019": "'", "\u201a": "'", "\u201b": "'",
                             "\u201c": '"', "\u201d": '"', "\u201e": '"', "\u201f": '"',
                             "\u2013": "--", "\u2014": "---", "\u2026": "...", "\u00a0": " "})


def normalized_text(text):
    """Text with its quotes, dashes and ellipses as the ASCII they stand
    for (djot reads `---` as an em dash, `----` as two en dashes)."""
    return unicodedata.normalize("NFC", text).translate(_TYPOGRAPHY)


def folded(shown):
    """(character, formatting) pairs with the typography folded as in
    `normalized_text`, each ASCII character keeping the formatting."""
    return [(c, formatting) for character, formatting in shown for c in character.translate(_TYPOGRAPHY)]


def normalized_target(url):
    url = html.unescape(url or "").strip()
    return urllib.parse.unquote(url)


# ---- what a user sees ---------------------------------------------------------------

EMPHASIS = {"strong": "strong", "b": "strong", "em": "em", "i": "em", "del": "del", "s": "del",
            "code": "code"}


@dataclass
class Reading:
    words: list = field(default_factory=list)
    targets: list = field(default_factory=list)     # ("a" or "img", target)
    items: list = field(default_factory=list)       # the list depth of each item, in order
    headings: list = field(default_factory=list)    # (level, words)
    cells: list = field(default_factory=list)       # every cell's words, in order
    emphasis: list = field(default_factory=list)    # (kind, words) of strong, em, del and code

    ASPECTS = ("words", "targets", "items", "headings", "cells", "emphasis")


def reading(rendered_html, task_items=False):
    """The `Reading` of a reader's HTML. With `task_items` (markdown-it's
    HTML), an item's text that starts with "[ ]" or "[x]" starts with a
    checkbox, as a reader of task lists shows it."""
    out = Reading()
    text = []
    item_start = [False]

    def walk(node, list_depth):
        for child in node.children:
            if isinstance(child, str):
                if item_start[0] and child.strip():
                    item_start[0] = False
                    child = re.sub(r"^(\s*)\[[ xX]\](?= |$)", r"\1", child)
                text.append(child)
                continue
            tag = child.tag
            item_start[0] = task_items and tag in ("li", "p") and (tag == "li" or item_start[0])
            if tag == "a" and "href" in child.attrs:
                out.targets.append(("a", normalized_target(child.attrs["href"])))
            elif tag == "img":
                out.targets.append(("img", normalized_target(child.attrs.get("src"))))
            elif tag == "li":
                out.items.append(list_depth)
            elif re.fullmatch(r"h[1-6]", tag):
                out.headings.append((int(tag[1]), words_of(text_of(child))))
            elif tag in ("td", "th"):
                out.cells.append(words_of(text_of(child)))
            elif tag in EMPHASIS:
                out.emphasis.append((EMPHASIS[tag], words_of(text_of(child))))
            if tag in ("br", "hr"):
                text.append("\n")
            elif tag not in ("script", "style"):
                text.append(" " if _is_block(tag) else "")
                walk(child, list_depth + (tag in ("ul", "ol")))
                text.append(" " if _is_block(tag) else "")

    walk(html_tree(rendered_html), 0)
    out.words = words_of("".join(text))
    return out


_BLOCKS = {"p", "div", "li", "ul", "ol", "dl", "dt", "dd", "blockquote", "pre", "table", "thead", "tbody",
           "tr", "td", "th", "h1", "h2", "h3", "h4", "h5", "h6", "section", "figure", "figcaption", "hr"}


def _is_block(tag):
    return tag in _BLOCKS


def compare_readings(markdown, djot):
    """{aspect: what differs} between the two readings; empty when they agree."""
    out = {}
    for aspect in Reading.ASPECTS:
        want, got = getattr(markdown, aspect), getattr(djot, aspect)
        if aspect == "words":
            want, got = _without_marks(want), _without_marks(got)
        elif aspect == "emphasis":
            # (in any order: `***x***` reads as emphasis in strong emphasis
            # or the other way round, as a reader pairs the runs)
            want, got = sorted(_with_letters(want)), sorted(_with_letters(got))
        if want != got:
            out[aspect] = first_difference(want, got)
    return out


def _without_marks(words):
    # "==" of highlighted and inserted text shows in CommonMark as it stands
    return [w for w in (w.replace("==", "") for w in words) if w]


def _with_letters(emphasis):
    # Emphasis over punctuation alone beside a word (`a**.**`) CommonMark
    # writes only with a character reference beside the markers, which the
    # writers do not use: Markdown leaves such markers out, djot keeps them.
    return [(kind, words) for kind, words in emphasis
            if any(not unicodedata.category(c).startswith(("P", "S")) for c in "".join(words))]


def first_difference(want, got, context=4):
    at = next((i for i, (a, b) in enumerate(zip(want, got)) if a != b), min(len(want), len(got)))
    return (f"at {at}: markdown {want[max(0, at - context):at + context]!r} "
            f"djot {got[max(0, at - context):at + context]!r} ({len(want)} and {len(got)} in all)")


# ---- formatting per character ------------------------------------------------------

def djot_formatting(rendered_html):
    """(character, formatting) for every character the djot reader shows,
    blocks apart by a space, in the terms of formatting_readback: "bold",
    "italic", "code", "strike" and ("link", target)."""
    out = []
    kinds = {"strong": "bold", "em": "italic", "code": "code", "del": "strike"}

    def walk(node, formatting):
        for child in node.children:
            if isinstance(child, str):
                out.extend((c, formatting) for c in child.replace("\n", " "))
                continue
            if child.tag == "br":
                out.append((" ", frozenset()))
                continue
            inner = set(formatting)
            if child.tag in kinds:
                inner.add(kinds[child.tag])
            elif child.tag == "a" and "href" in child.attrs:
                inner = {f for f in inner if not isinstance(f, tuple)} | {("link", child.attrs["href"])}
            if _is_block(child.tag) and out:
                out.append((" ", frozenset()))
            walk(child, frozenset(inner))

    walk(html_tree(rendered_html), frozenset())
    while out and out[0][0] == " ":
        out.pop(0)
    return out
