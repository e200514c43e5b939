"""Every road's output on every corpus page (and on random paragraphs) is the
output recorded in output_digests.txt: a change meant to alter no output
(speed, memory, a new structure of the code) is shown to alter none. A change
meant to alter output writes the file anew with
`tools/output_digests.py --write` and says in its commit which sets moved."""
import importlib.util
from pathlib import Path

from corpus import corpus_pages

TOOL = Path(__file__).resolve().parents[2] / "tools" / "output_digests.py"


def _tool():
    spec = importlib.util.spec_from_file_location("output_digests", TOOL)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_every_output_is_the_recorded_one():
    corpus_pages()  # skips (or fails in CI) without the corpus
    tool = _tool()
    differences = tool.differences(tool.read_file(tool.DEFAULT_FILE), tool.digests(tool.ALL_SETS))
    assert not differences, {name: items[:5] for name, items in differences.items()}
