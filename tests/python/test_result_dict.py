"""`convert` builds its dict with the C API: it is, key for key, in the same
order and with values of the same types, what `json.loads` gives of the
result's JSON text (the module's internal `_convert_json` writes that text
as the result writer does), and it raises MemoryError, never crashes, when
an object cannot be made.
"""
import json
import subprocess
import sys
import textwrap

import pytest

import tidewell
from tidewell import _tidewell

from corpus import corpus_pages, read_page


def assert_same(built, loaded, where="result"):
    """Equal, with the same types at every level and the same key order."""
    assert type(built) is type(loaded), f"{where}: {type(built).__name__} != {type(loaded).__name__}"
    if isinstance(built, dict):
        assert list(built) == list(loaded), f"{where}: keys {list(built)} != {list(loaded)}"
        for key in built:
            assert type(key) is str
            assert_same(built[key], loaded[key], f"{where}.{key}")
    elif isinstance(built, list):
        assert len(built) == len(loaded), f"{where}: {len(built)} items != {len(loaded)}"
        for i, (a, b) in enumerate(zip(built, loaded)):
            assert_same(a, b, f"{where}[{i}]")
    else:
        assert built == loaded, f"{where}: {built!r} != {loaded!r}"


def check(html, options=None):
    built = tidewell.convert(html, options)
    assert_same(built, json.loads(_tidewell._convert_json(html, options)))
    return built


OPTION_SETS = [
    None,
    {"include_document_structure": True},
    {"include_document_structure": True, "output_format": "plain", "link_style": "reference"},
]


@pytest.mark.parametrize("options", OPTION_SETS, ids=["default", "structure", "structure_plain"])
def test_every_corpus_page_as_json_loads_gives_it(options):
    for page in corpus_pages():
        check(read_page(page), options)


def test_the_internal_json_function_stays_internal():
    assert "_convert_json" not in tidewell.__all__
    assert not hasattr(tidewell, "_convert_json")


RICH = (
    "<html lang='fr' dir='rtl'><head><title>T\U0001F600\x01\x7f\x85</title>"
    "<meta name='description' content='d\u00e9\U00010348'>"
    "<meta name='keywords' content='a, b,\U0001F600'>"
    "<meta property='og:title' content='o&#xD800;g'><meta name='twitter:card' content='c\x1f'>"
    "<meta name='zz' content='&#x110000;'><meta name='\u00e9' content='x'>"
    "<link rel='canonical' href='http://x.example/\U0001F600'><base href='/b/'>"
    "<script type='application/ld+json'>{\"@type\": \"Article\", \"x\": \"\\u0000\U0001F600\"}</script>"
    "</head><body><h1 id='h\U0001F600'>Head \x02 ing</h1><h2>&#0;&#x80;&#xFFFE;</h2>"
    "<p>a <a href='mailto:a@b.c' title='t\"\\' rel='nofollow noopener' data-x='\U0001F600'>link</a> "
    "<a href='#frag'>anchor</a> <a href='tel:1'>phone</a> <a href='/in'>in</a> <a href='http://e.x/'>ex</a> "
    "<img src='data:image/png;base64,AAAA' alt='\U0001F600' title='\x03' width='4294967295' height='4294967295'> "
    "<img src='rel.png' width='10'> <img src='http://e.x/i.png' alt=''></p>"
    "<svg width='10' height='10'><rect width='1' height='1'/></svg>"
    "<table><caption>cap</caption><tr><th rowspan='2'>h\U0001F600</th><th colspan='3'>x</th></tr>"
    "<tr><td>\x04</td><td></td><td>&#xD800;</td></tr></table>"
    "<ul><li>one</li><li>two<ol><li>in</li></ol></li></ul><pre><code class='language-py'>x = 1\x05</code></pre>"
    "<blockquote>q</blockquote><dl><dt>t</dt><dd>d</dd></dl></body></html>"
)


@pytest.mark.parametrize("options", OPTION_SETS, ids=["default", "structure", "structure_plain"])
def test_odd_strings_and_the_largest_numbers(options):
    result = check(RICH, options)
    meta = result["metadata"]
    assert "\U0001F600" in meta["document"]["title"]
    assert meta["images"][0]["dimensions"] == [4294967295, 4294967295]
    # Texts that the converter replaced (a reference to a surrogate, to a
    # code point past U+10FFFF, to NUL) stand as U+FFFD in both forms.
    assert "\ufffd" in meta["document"]["open_graph"]["title"]


def test_roads_without_metadata_and_empty_input():
    for html in ["", "plain text", "a &amp; b", "<p>x</p>"]:
        for options in [None, {"tier_strategy": "fast_dom"}, {"tier_strategy": "quillmoor"},
                        {"code_block_style": "indented", "highlight_style": "none"},
                        {"extract_metadata": False, "include_document_structure": True}]:
            check(html, options)


def test_a_dict_is_new_on_every_call():
    first = tidewell.convert(RICH)
    first["metadata"]["links"].clear()
    first["content"] = None
    again = tidewell.convert(RICH)
    assert again["metadata"]["links"] and again["content"]


MEMORY_SCRIPT = textwrap.dedent(
    r'''
    import json, sys
    import _testcapi
    import tidewell
    import os
    html, options = json.loads(sys.argv[1])
    expected = tidewell.convert(html, options)
    # The options reach the module through json.dumps, which in CPython 3.12
    # can crash when allocations failed in it before: it hands over the
    # options' text made beforehand, so that the failures fall elsewhere.
    real_dumps, options_text = json.dumps, json.dumps(options)
    json.dumps = lambda obj: options_text

    def rss():
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

    def every_failure():
        outcomes = {"ok": 0, "memory": 0}
        for start in range(int(sys.argv[2])):
            _testcapi.set_nomemory(start, 0)
            try:
                result = tidewell.convert(html, options)
            except MemoryError:
                result = None
            finally:
                _testcapi.remove_mem_hooks()
            if result is None:
                outcomes["memory"] += 1
            else:
                assert result == expected, start
                outcomes["ok"] += 1
        return outcomes

    outcomes = every_failure()
    before = rss()
    for _ in range(10):
        every_failure()
    outcomes["growth"] = rss() - before
    print(real_dumps(outcomes))
    '''
)


@pytest.mark.parametrize("options", [None, {"include_document_structure": True}], ids=["default", "structure"])
def test_memory_running_out_while_building_raises_memory_error(options):
    pytest.importorskip("_testcapi")
    html = RICH[:2000]
    # Every Python allocation of the call fails in turn, from the first on;
    # from some point on the call succeeds (the failures come after it). Ten
    # more rounds of it leave the resident set flat: what a failed call made
    # is released (a leaked dict of this page per failure would add about
    # 10 MB).
    run = subprocess.run([sys.executable, "-c", MEMORY_SCRIPT, json.dumps([html, options]), "1500"],
                         capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr[-3000:]
    outcomes = json.loads(run.stdout)
    assert outcomes["memory"] > 100 and outcomes["ok"] > 0, outcomes
    assert outcomes["growth"] < 1024 * 1024, outcomes
