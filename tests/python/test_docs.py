"""The Python examples of the documentation, run: each file's ```python
blocks in order, in one namespace, in a scratch directory that sees the
repository's examples/ and tests/ (the docs test runs the console blocks);
and the examples of the module's docstrings."""
import doctest
import os
import re

import pytest

import knapsack_rs
from conftest import ROOT

DOCS = ["README.md", "docs/python.md"]


def python_blocks(path):
    return re.findall(r"^```python\n(.*?)^```$", path.read_text(), flags=re.S | re.M)


@pytest.mark.parametrize("doc", DOCS)
def test_python_examples_of_the_docs_run(doc, tmp_path, monkeypatch):
    blocks = python_blocks(ROOT / doc)
    assert blocks, f"{doc} has no python block"
    for name in ("examples", "tests"):
        os.symlink(ROOT / name, tmp_path / name)
    monkeypatch.chdir(tmp_path)
    namespace = {}
    for number, block in enumerate(blocks, 1):
        exec(compile(block, f"{doc}, python block {number}", "exec"), namespace)


def test_docstring_examples():
    failed, tried = doctest.testmod(knapsack_rs, optionflags=doctest.ELLIPSIS)
    assert tried > 0 and failed == 0
