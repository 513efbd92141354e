"""A run split into parts: made, saved, loaded and joined from the module,
against the whole run and against knapsack-rs-trace --part and --join."""
import os
import pickle
import random
import signal
import threading

import numpy as np
import pytest

import knapsack_rs
from conftest import EXAMPLES

FOUR = EXAMPLES / "four-items.txt"


def parts_of(instance, evaluations, seed, count):
    parts = [knapsack_rs.trace_part(instance, evaluations, seed, k, count)
             for k in range(1, count + 1)]
    random.Random(count).shuffle(parts)
    return parts


def assert_same_trace(got, want):
    assert np.array_equal(got.table, want.table)
    assert got.table.dtype == want.table.dtype
    assert got.best == want.best


# More parts than evaluations (empty parts), no items at all, seed 0.
@pytest.mark.parametrize("name", ["four-items.txt", "uncorrelated-100.txt", "empty"])
@pytest.mark.parametrize("evaluations,count", [(1, 1), (7, 15), (30_000, 3), (30_000, 15)])
def test_joined_parts_are_the_whole_run(name, evaluations, count):
    instance = (knapsack_rs.Instance([], [], 4) if name == "empty"
                else knapsack_rs.load(EXAMPLES / name))
    for seed in (0, 5):
        whole = knapsack_rs.trace(instance, evaluations, seed)
        assert_same_trace(knapsack_rs.join(instance, evaluations, seed,
                                           parts_of(instance, evaluations, seed, count)), whole)


def test_the_parts_are_the_programs_files(programs, tmp_path):
    path = EXAMPLES / "uncorrelated-100.txt"
    instance = knapsack_rs.load(path)
    for k in (1, 2, 3):
        part = knapsack_rs.trace_part(instance, 50_000, 9, k, 3)
        part.save(tmp_path / f"py{k}")
        text = programs.output("knapsack-rs-trace", path, 50_000, 9, "--part", f"{k}/3")
        assert (tmp_path / f"py{k}").read_text() == text
        (tmp_path / f"cli{k}").write_text(text)
        loaded = knapsack_rs.load_part(tmp_path / f"cli{k}")
        assert loaded == part and (loaded.part, loaded.parts) == (k, 3)
        assert loaded.draws == range((k - 1) * 50_000 // 3 + 1, k * 50_000 // 3 + 1)
        assert loaded.table["evaluation"][0] == loaded.draws.start
    # Saved here, joined by the program; made by the program, joined here.
    joined = programs.output("knapsack-rs-trace", path, 50_000, 9, "--join",
                             *(tmp_path / f"py{k}" for k in (3, 1, 2)))
    assert joined == programs.output("knapsack-rs-trace", path, 50_000, 9)
    assert_same_trace(
        knapsack_rs.join(instance, 50_000, 9,
                         (knapsack_rs.load_part(tmp_path / f"cli{k}") for k in (2, 3, 1))),
        knapsack_rs.trace(instance, 50_000, 9))


def test_a_part_pickles_and_knows_its_run():
    part = knapsack_rs.trace_part(knapsack_rs.load(FOUR), 10, 0, 2, 3)
    assert (part.evaluations, part.seed, part.n) == (10, 1, 4)
    assert pickle.loads(pickle.dumps(part)) == part
    assert repr(part) == "TracePart(part=2/3, evaluations=10, seed=1, draws=4..6)"
    assert not part.table.flags.writeable


def test_a_join_refuses_parts_of_another_run(tmp_path):
    instance = knapsack_rs.load(FOUR)
    three = sorted(parts_of(instance, 10, 1, 3), key=lambda p: p.part)
    three[1].save(tmp_path / "p2")
    loaded = knapsack_rs.load_part(tmp_path / "p2")
    other = knapsack_rs.Instance([1, 2, 3, 4], [4, 3, 2, 1], 5)
    # (instance, parts, message, kind, index)
    cases = [
        (instance, [three[0], three[2]], "parts lacks part 2/3", "missing", None),
        (instance, [knapsack_rs.trace_part(instance, 10, 1, 5, 7)],
         "parts lacks 6 of the 7 parts (1/7, 2/7, 3/7, …)", "missing", None),
        (instance, [*three, three[1]],
         "parts[3]: part 2/3 is given twice (already as parts[1])", "given_twice", 3),
        (instance, [three[0], loaded, three[1]],
         f"parts[2]: part 2/3 is given twice (already as parts[1] ({tmp_path / 'p2'}))",
         "given_twice", 2),
        (instance, [three[0], knapsack_rs.trace_part(instance, 10, 2, 2, 3)],
         "parts[1]: a part of the run with seed 2, not seed 1", "other_seed", 1),
        (instance, [three[0], knapsack_rs.trace_part(instance, 11, 1, 2, 3)],
         "parts[1]: a part of a run of 11 evaluations, not 10", "other_budget", 1),
        (instance, [three[0], knapsack_rs.trace_part(instance, 10, 1, 2, 4)],
         "parts[1]: part 2/4 of a run split into 4 parts, but parts[0] is of one split into 3",
         "other_count", 1),
        (other, [loaded], f"parts[0] ({tmp_path / 'p2'}): a part of another instance (digest "
         "1c760a7d7e1ea2c8, 4 items; this instance has digest ce50e0bc7d218e44, 4 items)",
         "other_instance", 0),
    ]
    for run, parts, message, kind, index in cases:
        with pytest.raises(knapsack_rs.PartError) as raised:
            knapsack_rs.join(run, 10, 1, parts)
        assert (str(raised.value), raised.value.kind, raised.value.index) == (
            message, kind, index)
    assert issubclass(knapsack_rs.PartError, ValueError)
    with pytest.raises(TypeError, match="TracePart"):
        knapsack_rs.join(instance, 10, 1, [three[0], bytes(three[1])])
    with pytest.raises(ValueError, match="at least one part"):
        knapsack_rs.join(instance, 10, 1, [])


# A file as --part writes it, then edited (old replaced by new; old None:
# cut after new bytes): the line and kind of its refusal, and its message.
PART = FOUR, 10, 1, 3, 3
FILE_CASES = [
    (None, 60, 4, "incomplete", "the file is cut short: line 4 ('evaluations') is missing or cut"),
    ("knapsack-rs-trace part 1\n", "x\n", None, "not_part_file",
     "not a part file of knapsack-rs-trace"),
    ("part 1\n", "part 2\n", None, "other_version",
     "a part file of version '2'; this module reads version 1"),
    ("instance ", "instanc ", 2, "key_expected",
     "'instance' expected, not 'instanc 1c760a7d7e1ea2c8'"),
    ("seed 1", "seed 01", 5, "not_number",
     "seed must be a decimal integer from 0 to 4294967295, not '01'"),
    ("seed 1", "seed 0", 5, "zero_seed", "seed 0 is written as 1"),
    ("3/3", "4/3", 6, "part_out_of_range", "part K/N needs 1 <= K <= N"),
    ("draws 7 10", "draws 7 9", 7, "other_draws",
     "part 3/3 of a run of 10 evaluations must have 'draws 7 10'"),
    ("\n7,", "\n+7,", 9, "not_row",
     "not a trace row (evaluation,fitness,profit,weight,feasible): '+7,8,8,6,1'"),
    ("\n7,", "\n8,", 9, "first_row", "the first row must be that of evaluation 7"),
    ("\nbest ", "\nbest 0", 11, "best_digits", "best must be 1 hexadecimal digit"),
    ("end\n", "end\n" + "x" * 50 + "\n", 12, "after_end", "'end' must be the last line"),
    ("rows 2", "rows " + "9" * 50, 8, "not_number",
     "rows must be a decimal integer from 0 to 4, not '" + "9" * 40 + "…'"),
]


@pytest.mark.parametrize("old,new,line,kind,message", FILE_CASES)
def test_a_part_file_cut_or_edited_is_refused(tmp_path, old, new, line, kind, message):
    text = bytes(knapsack_rs.trace_part(knapsack_rs.load(PART[0]), *PART[1:]))
    assert text.count(b"\n7,") == 1 and b"rows 2\n" in text
    edited = text[:new] if old is None else text.replace(old.encode(), new.encode(), 1)
    path = tmp_path / "part"
    path.write_bytes(edited)
    with pytest.raises(knapsack_rs.PartError) as raised:
        knapsack_rs.load_part(path)
    error = pickle.loads(pickle.dumps(raised.value))
    where = f"{path}:{line}" if line and kind != "incomplete" else str(path)
    assert (str(error), error.kind, error.file, error.line, error.index) == (
        f"{where}: {message}", kind, str(path), line, None)
    # Without a file, the text is TracePart's own argument.
    with pytest.raises(knapsack_rs.PartError, match=f"^text{where[len(str(path)):]}: "):
        knapsack_rs.TracePart(edited)


@pytest.mark.parametrize("where,error", [
    ("missing", FileNotFoundError), (".", IsADirectoryError), ("none/part", FileNotFoundError),
])
def test_file_system_failures_raise_the_oserror_with_the_path(tmp_path, where, error):
    path = tmp_path / where
    part = knapsack_rs.trace_part(knapsack_rs.load(FOUR), 10, 1, 1, 3)
    # A missing file is written, not refused.
    for call in [knapsack_rs.load_part] + ([part.save] if where != "missing" else []):
        with pytest.raises(error) as raised:
            call(path)
        assert raised.value.filename == str(path)


def test_a_part_file_name_need_not_be_utf8(tmp_path):
    path = os.path.join(os.fsencode(tmp_path), b"part\xff")
    knapsack_rs.trace_part(knapsack_rs.load(FOUR), 10, 1, 2, 3).save(path)
    part = knapsack_rs.load_part(path)
    with pytest.raises(knapsack_rs.PartError) as raised:
        knapsack_rs.join(knapsack_rs.load(FOUR), 10, 1, [part])
    assert str(raised.value) == "parts lacks 2 of the 3 parts (1/3, 3/3)"
    with pytest.raises(knapsack_rs.PartError) as raised:
        knapsack_rs.join(knapsack_rs.load(FOUR), 10, 2, [part])
    assert raised.value.file == os.fsdecode(path)
    assert str(raised.value).startswith(f"parts[0] ({os.fsdecode(path)}): ")


@pytest.mark.parametrize("part,parts,error", [
    (0, 3, ValueError), (4, 3, ValueError), (1, 0, ValueError), (1, 2**32, ValueError),
    (1.0, 3, TypeError), (True, 3, TypeError),
])
def test_trace_part_checks_its_numbers(part, parts, error):
    with pytest.raises(error):
        knapsack_rs.trace_part(knapsack_rs.load(FOUR), 10, 1, part, parts)


def test_ctrl_c_stops_a_part():
    instance = knapsack_rs.load(EXAMPLES / "strongly-1000.txt")
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            # Minutes of work, whatever the CPUs.
            knapsack_rs.trace_part(instance, 2**32 - 1, 1, 1, 2)
    finally:
        timer.cancel()
    assert knapsack_rs.trace_part(instance, 10, 1, 1, 2) == knapsack_rs.trace_part(
        instance, 10, 1, 1, 2)
