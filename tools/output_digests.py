"""Digests of what every road returns for every corpus page, to show that a
change which is meant to alter no output alters none.

    PYTHONPATH=build/dev/python python3 tools/output_digests.py [--check | --write] [--sets S ...]
        [--file FILE] [--show K]

Each set is a road with its options: the default road (`convert_to_markdown`),
`convert` whole (its dict, key order included), `convert` with the document
structure, plain text, djot, fast_dom over both parsers, quillmoor, the
stream fed in 4 KB pieces, the options of the tier-1 scanner, and random
inline paragraphs (the read-back test's generator, fixed seeds) on every
Markdown road. --write stores a digest per page (per block of paragraphs) and set in FILE (default
tests/python/output_digests.txt); --check (the default) converts again and
lists the pages whose output differs, set by set, and exits 1 if any does.

A change that is meant to change output writes the file anew and says in its
commit which sets moved and why.
"""
from __future__ import annotations

import argparse
import hashlib
import json
import random
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "python"))
import formatting_readback as fr  # noqa: E402
from corpus import CORPUS, read_page  # noqa: E402

import tidewell  # noqa: E402

DEFAULT_FILE = ROOT / "tests" / "python" / "output_digests.txt"
PARAGRAPHS = 2000
BLOCK = 100  # paragraphs per digest
CHUNK = 4096


def _markdown(options):
    return lambda text: tidewell.convert_to_markdown(text, options)


def _convert(options):
    return lambda text: json.dumps(tidewell.convert(text, options), ensure_ascii=False)


def _streamed(text):
    processor = tidewell.MarkdownStreamProcessor()
    parts = [processor.process_chunk(text[i:i + CHUNK]) for i in range(0, len(text), CHUNK)]
    parts.append(processor.finish())
    return "".join(parts)


TIER1 = {"code_block_style": "indented", "highlight_style": "none"}

# name -> what a page gives on it, as text
PAGE_SETS = {
    "default": _markdown(None),
    "convert": _convert(None),
    "structure": _convert({"include_document_structure": True}),
    "plain": _markdown({"output_format": "plain"}),
    "djot": _markdown({"output_format": "djot"}),
    "fast_dom": _markdown({"tier_strategy": "fast_dom"}),
    "fast_dom_asm": _markdown({"tier_strategy": "fast_dom", "parser_backend": "asm_tl"}),
    "asm_tl": _markdown({"parser_backend": "asm_tl"}),
    "quillmoor": _markdown({"tier_strategy": "quillmoor"}),
    "stream": _streamed,
    "tier1": _markdown(TIER1),
}

# Random paragraphs: name -> (options, strikes)
PARAGRAPH_SETS = {
    "paragraphs_tier2": ({"tier_strategy": "tier2"}, True),
    "paragraphs_underscore": ({"tier_strategy": "tier2", "strong_em_symbol": "_"}, True),
    "paragraphs_fast_dom": ({"tier_strategy": "fast_dom"}, False),
    "paragraphs_tier1": (TIER1, False),
    "paragraphs_quillmoor": ({"tier_strategy": "quillmoor"}, True),
    "paragraphs_djot": ({"output_format": "djot"}, True),
}
ALL_SETS = list(PAGE_SETS) + list(PARAGRAPH_SETS)


def _digest(text):
    return hashlib.sha256(text.encode("utf-8", "surrogatepass")).hexdigest()[:12]


def _outcome(convert, text):
    try:
        return convert(text)
    except Exception as error:  # a raise is an output too
        return f"raised {type(error).__name__}: {error}"


def digests(sets):
    """{set: {item: digest}} for the sets asked for."""
    result = {}
    pages = sorted(CORPUS.glob("*/pages/*.html"))
    if not pages and any(name in PAGE_SETS for name in sets):
        sys.exit(f"no corpus at {CORPUS}")
    texts = [(page.relative_to(CORPUS).as_posix(), read_page(page)) for page in pages]
    for name in sets:
        if name in PAGE_SETS:
            convert = PAGE_SETS[name]
            result[name] = {item: _digest(_outcome(convert, text)) for item, text in texts}
            continue
        options, strikes = PARAGRAPH_SETS[name]
        convert = _markdown(options)
        found = {}
        for first in range(0, PARAGRAPHS, BLOCK):
            outputs = []
            for index in range(first, first + BLOCK):
                nodes = fr.random_paragraph(random.Random(f"digest/{name}/{index}"), strikes)
                outputs.append(_outcome(convert, fr.paragraph_html(nodes)))
            found[f"#{first}-{first + BLOCK - 1}"] = _digest("\0".join(outputs))
        result[name] = found
    return result


# The file: the pages numbered once ("page", number, path), then a line per
# set and item (a page's number, or a block of paragraphs) with its digest.
def read_file(path):
    stored, pages = {}, {}
    for line in path.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        name, item, value = line.split("\t")
        if name == "page":
            pages[item] = value
        else:
            stored.setdefault(name, {})[pages.get(item, item)] = value
    return stored


def write_file(path, found):
    numbers = {}
    for items in found.values():
        for item in items:
            if not item.startswith("#"):
                numbers.setdefault(item, str(len(numbers)))
    lines = ["# tools/output_digests.py --write: the pages numbered, then set, page or paragraphs, digest"]
    lines.extend(f"page\t{number}\t{item}" for item, number in numbers.items())
    for name in found:
        lines.extend(f"{name}\t{numbers.get(item, item)}\t{digest}" for item, digest in found[name].items())
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


def differences(stored, found):
    """{set: [items whose digest differs, is new or is gone]}"""
    out = {}
    for name, items in found.items():
        before = stored.get(name, {})
        changed = [item for item in items if before.get(item) != items[item]]
        changed += [item for item in before if item not in items]
        if changed:
            out[name] = changed
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--check", action="store_true")
    mode.add_argument("--write", action="store_true")
    parser.add_argument("--sets", nargs="+", choices=ALL_SETS, default=ALL_SETS)
    parser.add_argument("--file", type=Path, default=DEFAULT_FILE)
    parser.add_argument("--show", type=int, default=5)
    args = parser.parse_args()
    found = digests(args.sets)
    if args.write:
        stored = read_file(args.file) if args.file.exists() else {}
        stored.update(found)
        write_file(args.file, {name: stored[name] for name in ALL_SETS if name in stored})
        print(f"wrote {sum(len(v) for v in found.values())} digests of {len(found)} sets to {args.file}")
        return 0
    diff = differences(read_file(args.file), found)
    for name in args.sets:
        items = diff.get(name, [])
        print(f"{name}: {len(items)} of {len(found[name])} differ" + (": " if items else ""), end="")
        print(", ".join(items[:args.show]) + (" ..." if len(items) > args.show else ""))
    return 1 if diff else 0


if __name__ == "__main__":
    sys.exit(main())
