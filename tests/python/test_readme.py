"""The README's Python example runs as written, from a folder that is not the checkout."""

import os
import re

from conftest import ROOT


def test_readme_example_runs(tmp_path, monkeypatch):
    text = open(os.path.join(ROOT, "README.md"), encoding="utf-8").read()
    blocks = re.findall(r"^```python\n(.*?)^```", text, flags=re.S | re.M)
    assert blocks, "the README has no Python example"
    monkeypatch.chdir(tmp_path)
    for block in blocks:
        exec(compile(block, "README.md", "exec"), {})
    assert (tmp_path / "beam.png").stat().st_size > 0
    assert (tmp_path / "beam.json").exists()
