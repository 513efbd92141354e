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
    cases = [
        ([three[0], three[2]], "il manque la partie 2/3"),
        ([*three, three[1]], r"partie 2/3: la partie 2/3 est donnée deux fois"),
        ([three[0], knapsack_rs.trace_part(instance, 10, 2, 2, 3), three[2]],
         "partie 2/3: une partie de la graine 2, pas 1"),
        ([three[0], knapsack_rs.trace_part(instance, 11, 1, 2, 3), three[2]],
         "une partie d'une course de 11 évaluations, pas 10"),
        ([three[0], knapsack_rs.trace_part(instance, 10, 1, 2, 4), three[2]],
         "partie 2/4: la partie 2/4 d'une course coupée en 4 parties"),
    ]
    for parts, message in cases:
        with pytest.raises(knapsack_rs.PartError, match=message):
            knapsack_rs.join(instance, 10, 1, parts)
    other = knapsack_rs.Instance([1, 2, 3, 4], [4, 3, 2, 1], 5)
    with pytest.raises(knapsack_rs.PartError, match="une autre instance"):
        knapsack_rs.join(other, 10, 1, three)
    assert issubclass(knapsack_rs.PartError, ValueError)
    with pytest.raises(TypeError, match="TracePart"):
        knapsack_rs.join(instance, 10, 1, [three[0], bytes(three[1])])
    with pytest.raises(ValueError, match="at least one part"):
        knapsack_rs.join(instance, 10, 1, [])
    (tmp_path / "cut").write_bytes(bytes(three[2])[:60])
    with pytest.raises(knapsack_rs.PartError, match=r"cut: fichier incomplet : la ligne 4"):
        knapsack_rs.load_part(tmp_path / "cut")
    with pytest.raises(FileNotFoundError):
        knapsack_rs.load_part(tmp_path / "none")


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
