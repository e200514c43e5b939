"""Djot read back as a user reads it: the corpus pages and random paragraphs.

    PYTHONPATH=build/dev/python python3 tools/djot_check.py [--pages] [--paragraphs N] [--seed S]
        [--show K] [--only NAME] [--build DIR]

--pages converts every corpus page to Markdown and to djot (metadata off),
reads the Markdown with markdown-it and the djot with the djot reference
reader, and prints the pages whose readings differ, per aspect (words, link
and image targets, list items, headings, cells, emphasis kinds; the rules
are in tests/python/djot_reading.py), with the first difference of each.
--paragraphs N converts N random paragraphs of
tests/python/formatting_readback.py to djot on the DOM road and compares the
djot reader's text and formatting per character with what a browser shows;
it prints the rate and the first faults. --build DIR imports tidewell from
DIR (another commit's build/dev/python).
"""
from __future__ import annotations

import argparse
import collections
import random
import sys
from pathlib import Path

_build = argparse.ArgumentParser(add_help=False)
_build.add_argument("--build")
if (_build_dir := _build.parse_known_args()[0].build):
    sys.path.insert(0, _build_dir)
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "python"))
import djot_reading as dr  # noqa: E402
import formatting_readback as fr  # noqa: E402
from corpus import CORPUS, read_page  # noqa: E402

import tidewell  # noqa: E402

OPTIONS = {"extract_metadata": False}


def page_differences(only=None):
    pages = sorted(CORPUS.glob("*/pages/*.html"))
    if only:
        pages = [p for p in pages if only in p.name]
    texts = [read_page(p) for p in pages]
    markdown = [tidewell.convert_to_markdown(t, OPTIONS) for t in texts]
    djot = [tidewell.convert_to_markdown(t, {**OPTIONS, "output_format": "djot"}) for t in texts]
    djot_html = dr.djot_to_html(djot)
    out = []
    for page, md, dj, dj_html in zip(pages, markdown, djot, djot_html):
        if dj_html is None:
            out.append((page, {"reader": "the djot reader rejected the document"}))
            continue
        differences = dr.compare_readings(dr.reading(dr.markdown_to_html(md), task_items=True), dr.reading(dj_html))
        if differences:
            out.append((page, differences))
    return pages, out


def report_pages(show, only):
    pages, differences = page_differences(only)
    per_aspect = collections.Counter(aspect for _, d in differences for aspect in d)
    print(f"{len(differences)} of {len(pages)} pages differ; per aspect: {dict(per_aspect)}")
    for page, d in differences[:show]:
        print(f"{page.parent.parent.name}/{page.name}")
        for aspect, what in d.items():
            print(f"  {aspect}: {what}")


def paragraph_fault(seed, index):
    """None, or (html, djot, what differs) for one random paragraph."""
    nodes = fr.random_paragraph(random.Random(f"{seed}/{index}"), True, fr.DJOT_VOCABULARY)
    page = fr.paragraph_html(nodes)
    djot = tidewell.convert_to_markdown(page, {"output_format": "djot"})
    return nodes, page, djot


def report_paragraphs(count, seed, show):
    cases = [paragraph_fault(seed, i) for i in range(count)]
    rendered = dr.djot_to_html([djot for _, _, djot in cases])
    faults = collections.Counter()
    shown = 0
    for (nodes, page, djot), html in zip(cases, rendered):
        fault = ("text", "rejected") if html is None else fr.compare(dr.folded(fr.shown_formatting(nodes, True)),
                                                                      dr.folded(dr.djot_formatting(html)))
        if fault is None:
            continue
        faults[fault[0]] += 1
        if shown < show:
            shown += 1
            print(f"{fault[0]}: {fault[1]}\n  html: {page!r}\n  djot: {djot!r}")
    total = sum(faults.values())
    print(f"{count} paragraphs, seed {seed}: {faults['text']} text and {faults['formatting']} formatting "
          f"faults ({100 * total / count:.2f} %)")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build")
    parser.add_argument("--pages", action="store_true")
    parser.add_argument("--paragraphs", type=int, default=0)
    parser.add_argument("--seed", type=int, default=0)
    parser.add_argument("--show", type=int, default=20)
    parser.add_argument("--only")
    args = parser.parse_args()
    if args.pages:
        report_pages(args.show, args.only)
    if args.paragraphs:
        report_paragraphs(args.paragraphs, args.seed, args.show)


if __name__ == "__main__":
    main()
