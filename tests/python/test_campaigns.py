"""Campaigns from the module: seeds in the data sets, duplicates refused."""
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
    for seed, message in [(2, "graine 2 y est déjà ;"), (1, "graine 1 y est déjà ;"),
                          (0, r"graine 1 y est déjà \(la graine 0 est la 1\)")]:
        with pytest.raises(knapsack_rs.DataSetError, match=message):
            knapsack_rs.trace(instance, 10, seed).write_ioh(tmp_path)
    assert _files(tmp_path) == before
    # Another instance id is another run.
    knapsack_rs.trace(instance, 10, 2).write_ioh(tmp_path, instance_id=2)
