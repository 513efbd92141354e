"""Instances, results and traces as values (hashable, saved, read-only), and
the module's errors: English, naming the Python arguments, OSError for the
file system."""
import os
import pickle
import subprocess
import sys

import numpy as np
import pytest

import knapsack_rs
from conftest import EXAMPLES, write_instance

Instance = knapsack_rs.Instance
FOUR = EXAMPLES / "four-items.txt"
UNCORRELATED = EXAMPLES / "uncorrelated-100.txt"


def test_equal_instances_hash_alike_however_they_were_made():
    loaded = knapsack_rs.load(UNCORRELATED)
    same = [
        Instance(loaded.profits.tolist(), loaded.weights.tolist(), loaded.capacity),
        Instance(loaded.profits.astype(np.int64), loaded.weights.astype(np.int16), loaded.capacity),
        pickle.loads(pickle.dumps(loaded)),
    ]
    for other in same:
        assert other == loaded and hash(other) == hash(loaded)
    others = [
        Instance(loaded.profits, loaded.weights, loaded.capacity + 1),
        Instance(loaded.weights, loaded.profits, loaded.capacity),
        Instance(loaded.profits[:-1], loaded.weights[:-1], loaded.capacity),
    ]
    assert len({loaded, *same, *others}) == 1 + len(others)
    assert {loaded: "x"}[same[0]] == "x"
    assert hash(Instance([], [], 0)) != hash(Instance([], [], 1))


def test_hashes_are_the_same_in_every_process():
    code = ("import knapsack_rs; "
            f"print(hash(knapsack_rs.load({str(UNCORRELATED)!r})))")
    hashes = {
        subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True,
                       env=dict(os.environ, PYTHONHASHSEED=str(seed))).stdout
        for seed in (1, 2)
    }
    assert hashes == {f"{hash(knapsack_rs.load(UNCORRELATED))}\n"}


@pytest.mark.parametrize("args", [
    ("uncorrelated", 50, 1000, 3), ("strongly", 0, 100, 1), ("inverse", 7, 10**9, 2**64 - 1),
])
def test_save_writes_what_the_generator_writes_and_loads_back(programs, tmp_path, args):
    instance = knapsack_rs.generate(*args)
    instance.save(tmp_path / "saved.txt")
    assert (tmp_path / "saved.txt").read_text() == programs.output("knapsack-rs-gen", *args)
    assert knapsack_rs.load(tmp_path / "saved.txt") == instance


def test_save_keeps_every_32_bit_value_and_replaces_a_file(tmp_path):
    extremes = Instance([-(2**31), 2**31 - 1, 0], [2**31 - 1, -(2**31), -1], -(2**31))
    path = write_instance(tmp_path / "old.txt", [1], [1], 1)
    extremes.save(str(path))
    back = knapsack_rs.load(path)
    assert back == extremes and back.penalty_factor == extremes.penalty_factor


@pytest.mark.parametrize("where,error", [
    ("missing/saved.txt", FileNotFoundError),
    (".", IsADirectoryError),
])
def test_save_raises_the_file_system_error_with_the_path(tmp_path, where, error):
    path = tmp_path / where
    with pytest.raises(error) as raised:
        knapsack_rs.load(FOUR).save(path)
    assert raised.value.filename == str(path)


def test_public_attributes_are_read_only():
    instance = knapsack_rs.load(FOUR)
    trace = knapsack_rs.trace(instance, 100, 3)
    result = knapsack_rs.run(instance, 100, 3)
    attributes = [
        (instance, "n"), (instance, "profits"), (instance, "capacity"),
        (instance, "penalty_factor"), (instance, "weights"),
        (result, "fitness"), (result, "evaluations"), (result, "solution"), (result, "seed"),
        (result, "feasible"), (trace, "table"), (trace, "best"), (trace, "instance"),
        (trace.best, "profit"),
    ]
    for value, name in attributes:
        before = getattr(value, name)
        with pytest.raises(AttributeError):
            setattr(value, name, before)
        with pytest.raises(AttributeError):
            delattr(value, name)
        assert getattr(value, name) is before or getattr(value, name) == before
    with pytest.raises(AttributeError):
        result.anything = 1
    # The arrays cannot be written, nor made writeable again.
    for array in (instance.profits, instance.weights, result.solution, trace.table):
        with pytest.raises(ValueError):
            array.setflags(write=True)
    copy = pickle.loads(pickle.dumps(trace))
    with pytest.raises(ValueError):
        copy.table.setflags(write=True)


def test_instance_errors_keep_their_facts_through_pickling(tmp_path):
    path = write_instance(tmp_path / "bad.txt", [1, "+x"], [1, 2], 3)
    with pytest.raises(knapsack_rs.InstanceError) as raised:
        knapsack_rs.load(path)
    error = pickle.loads(pickle.dumps(raised.value))
    assert (error.file, error.line, error.field, error.item, error.token, error.kind) == (
        str(path), 2, "profit", 1, "+x", "not_integer")
    assert str(error) == f"{path}:2: the profit of item 1 is not a decimal integer: '+x'"


@pytest.mark.parametrize("contents,name,message", [
    ("", None, ": no instance in the file"),
    ("a\nn 1\nc 5\nz 0\ntime 0.1\n1,2,3,0\n-----\n", "b",
     ": no instance named 'b' (the file has only one, 'a')"),
    ("a\nn 2\nc 5\nz 0\ntime 0.1\n1,2,3,0\n-----\n", None,
     ":7: '-----' before the end of the items: the block announces 2, it has 1"),
    ("a\nm 1\n", None, ":2: 'n' expected at the start of the line of the item count: 'm 1'"),
    ("a\nn 1\nc 5\nz 0\ntime 1e3\n", None, ":5: the time is not a decimal number: '1e3'"),
    ("a\nn 1\nc 5\nz 0\ntime 1\n2,2,3,0\n", None,
     ":6: the number of item 0 should be 1 (items are numbered from 1 in order): '2'"),
    ("a\nn 1\nc 5\nz 0\ntime 1\n1,2,3,0\nend\n", None,
     ":7: a '-----' line expected after the last item announced: 'end'"),
    ("a\nn 1\nc 5\nz 0\ntime 1\n1,2,3\n", None, ":6: the choice x of item 0 is missing"),
])
def test_csv_failures_in_english(tmp_path, contents, name, message):
    path = tmp_path / "blocks.csv"
    path.write_text(contents)
    with pytest.raises(knapsack_rs.InstanceError) as raised:
        knapsack_rs.load(path, "csv", name=name)
    assert str(raised.value) == f"{path}{message}"


def test_too_long_lines_and_unopenable_layout_files(tmp_path):
    path = tmp_path / "long.txt"
    path.write_text("1" * 70_000 + "\n")
    with pytest.raises(knapsack_rs.InstanceError, match=r":1: line longer than 65536 bytes$"):
        knapsack_rs.load(path, "kp")
    for layout in (None, "kp"):
        with pytest.raises(FileNotFoundError) as raised:
            knapsack_rs.load(tmp_path / "missing.txt", layout)
        assert raised.value.filename == str(tmp_path / "missing.txt")


# Words and marks of the programs' French messages and command lines.
FRENCH = ["«", "»", "impossible", "fichier", "objet", "dossier", "hors limites", "--", " de ",
          " est ", " une ", "donnée"]


def test_no_message_is_french_or_names_a_flag(tmp_path):
    messages = []
    bad = write_instance(tmp_path / "bad.txt", [1, "x"], [1, 2], 3)
    four = knapsack_rs.load(FOUR)
    knapsack_rs.trace(four, 10, 1).write_ioh(tmp_path / "ioh")
    knapsack_rs.trace(four, 11, 1).write_ioh(tmp_path / "other")
    part = knapsack_rs.trace_part(four, 10, 1, 2, 3)
    calls = [
        lambda: knapsack_rs.load(bad),
        lambda: knapsack_rs.load(bad, "items"),
        lambda: knapsack_rs.load(tmp_path / "nothing"),
        lambda: knapsack_rs.generate("strongly", 3, 2**31 - 1, 1),
        lambda: knapsack_rs.generate("uncorrelated", 4, 2**31 - 1, 1, fraction="1"),
        lambda: knapsack_rs.generate("subset", 3, 10, 1, fraction="2"),
        lambda: knapsack_rs.trace(four, 20, 1).write_ioh(tmp_path / "ioh"),
        lambda: four.logged(tmp_path / "ioh", 10, 1, algorithm="mine"),
        lambda: knapsack_rs.merge(tmp_path / "all", [tmp_path / "ioh", tmp_path / "other"]),
        lambda: knapsack_rs.merge(tmp_path / "all", [tmp_path / "missing"]),
        lambda: knapsack_rs.load_part(bad),
        lambda: knapsack_rs.TracePart(bytes(part)[:60]),
        lambda: knapsack_rs.join(four, 10, 2, [part]),
        lambda: knapsack_rs.join(four, 10, 1, [part, part]),
        lambda: knapsack_rs.join(four, 10, 1, [part]),
    ]
    for call in calls:
        with pytest.raises(Exception) as raised:
            call()
        messages.append(str(raised.value))
    for message in messages:
        assert not [word for word in FRENCH if word in message], message
