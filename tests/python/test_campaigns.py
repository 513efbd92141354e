"""Campaigns from the module: seeds in the data sets, duplicates refused,
data sets merged as knapsack-rs-merge merges them."""
import pathlib

import pytest

import knapsack_rs
from conftest import EXAMPLES


def _files(folder):
    return {p.relative_to(folder): p.read_bytes() for p in folder.rglob("*") if p.is_file()}


def test_write_ioh_records_seeds_and_refuses_the_same_run(tmp_path):
    instance = knapsack_rs.load(EXAMPLES / "four-items.txt")
    for seed in (0, 2):
        knapsack_rs.trace(instance, 10, seed).write_ioh(tmp_path)
    info = tmp_path / "IOHprofiler_f1_four-items.info"
    assert "dynamicAttribute = seed" in info.read_text().splitlines()[0]
    assert info.read_text().splitlines()[2].endswith(", 1:10|17;1, 1:10|17;2")
    before = _files(tmp_path)
    for seed, message in [(2, "seed 2 is already there;"), (1, "seed 1 is already there;"),
                          (0, r"seed 1 is already there \(seed 0 is recorded as 1")]:
        with pytest.raises(knapsack_rs.DataSetError, match=message):
            knapsack_rs.trace(instance, 10, seed).write_ioh(tmp_path)
    assert _files(tmp_path) == before
    # Another instance id is another run.
    knapsack_rs.trace(instance, 10, 2).write_ioh(tmp_path, instance_id=2)


def test_merge_gives_the_program_s_bytes(programs, tmp_path):
    instance = knapsack_rs.load(EXAMPLES / "four-items.txt")
    for seed in (3, 1, 2):
        knapsack_rs.trace(instance, 10, seed).write_ioh(tmp_path / f"task-{seed}")
    tasks = [tmp_path / f"task-{seed}" for seed in (3, 1, 2)]
    knapsack_rs.merge(tmp_path / "module", tasks)
    programs.output("knapsack-rs-merge", tmp_path / "program", *reversed(tasks))
    merged = _files(tmp_path / "module")
    assert merged == _files(tmp_path / "program")
    assert b";1, 1:10|17;2, 1:10|16;3" in merged[pathlib.Path("IOHprofiler_f1_four-items.info")]
    # Again, the same: nothing changes; a generator of paths is an iterable.
    knapsack_rs.merge(str(tmp_path / "module"), (t for t in tasks))
    assert _files(tmp_path / "module") == merged


def test_merge_refuses_with_the_program_s_errors(tmp_path):
    four = knapsack_rs.load(EXAMPLES / "four-items.txt")
    knapsack_rs.trace(four, 10, 1).write_ioh(tmp_path / "a")
    knapsack_rs.trace(four, 11, 2).write_ioh(tmp_path / "b")
    with pytest.raises(knapsack_rs.DataSetError,
                       match="another budget: 11 here, 10 in .*; nothing is merged$"):
        knapsack_rs.merge(tmp_path / "dest", [tmp_path / "a", tmp_path / "b"])
    assert not (tmp_path / "dest").exists()
    with pytest.raises(FileNotFoundError) as raised:
        knapsack_rs.merge(tmp_path / "dest", [tmp_path / "none"])
    assert raised.value.filename == str(tmp_path / "none")
    (tmp_path / "empty").mkdir()
    with pytest.raises(knapsack_rs.DataSetError, match="no IOHprofiler data set"):
        knapsack_rs.merge(tmp_path / "dest", [tmp_path / "empty"])
    for dest, sources, error, message in [
        (tmp_path, tmp_path / "a", TypeError, "single path"),
        (tmp_path, [1], TypeError, r"sources\[0\]"),
        (None, [tmp_path / "a"], TypeError, "dest"),
        ("", [tmp_path / "a"], ValueError, "dest"),
        (tmp_path / "dest", [], ValueError, "at least one"),
    ]:
        with pytest.raises(error, match=message):
            knapsack_rs.merge(dest, sources)
