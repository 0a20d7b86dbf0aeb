"""The code of docs/guide.md runs against the module as built.

Every ```python block of the guide is executed, in the order of the guide, in one shared
namespace, so later examples may use names defined earlier. Failures are reported at the
guide's own line numbers.
"""

import pathlib
import re

import pytest

import pulsewave as pw

GUIDE = pathlib.Path(__file__).resolve().parent.parent / "docs" / "guide.md"
FENCE = re.compile(r"^```python[ \t]*\n(.*?)^```[ \t]*$", re.S | re.M)


def python_blocks():
    """(first line number, source) of every python block, in order."""
    text = GUIDE.read_text(encoding="utf-8")
    return [(text.count("\n", 0, m.start(1)) + 1, m.group(1)) for m in FENCE.finditer(text)]


BLOCKS = python_blocks()


@pytest.fixture(scope="module")
def namespace():
    return {"__name__": "guide"}


@pytest.mark.parametrize("line, source", BLOCKS, ids=[f"line-{line}" for line, _ in BLOCKS])
def test_block_runs(namespace, line, source):
    # Padding with newlines makes tracebacks point at the guide's own lines.
    code = compile("\n" * (line - 1) + source, str(GUIDE), "exec")
    exec(code, namespace)


def test_guide_stays_free_of_plotting():
    # The examples must run wherever the module does, without matplotlib.
    for line, source in BLOCKS:
        assert "matplotlib" not in source, f"block at line {line} imports matplotlib"


def test_every_public_name_has_an_example():
    code = "\n".join(source for _, source in BLOCKS)
    public = [name for name in dir(pw) if not name.startswith("_")]
    missing = [name for name in public if not re.search(rf"\b{name}\b", code)]
    assert not missing, f"no example in docs/guide.md uses {missing}"


def test_figure_links_point_at_committed_files():
    text = GUIDE.read_text(encoding="utf-8")
    links = re.findall(r"!\[[^\]]*\]\(([^)\s]+)\)", text)
    assert links, "the guide embeds no figure"
    missing = [link for link in links if not (GUIDE.parent / link).is_file()]
    assert not missing, f"figures missing from docs/: {missing}"
