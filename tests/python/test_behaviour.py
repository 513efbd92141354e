"""The module as numpy users expect it to behave: errors, pickling, Python
threads, Ctrl-C, IOHprofiler data sets."""
import os
import pickle
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import knapsack_rs
from conftest import EXAMPLES, write_instance

FOUR = EXAMPLES / "four-items.txt"


@pytest.fixture(scope="module")
def four():
    return knapsack_rs.load(FOUR)


Instance = knapsack_rs.Instance


@pytest.mark.parametrize("call,error,match", [
    # Non-integer data, never truncated.
    (lambda: Instance([1.0, 2.0], [1, 2], 3), TypeError, "profits must hold integers"),
    (lambda: Instance(np.array([1.9]), [1], 3), TypeError, "float64"),
    (lambda: Instance([1, 2], [True, False], 3), TypeError, "weights must hold integers"),
    (lambda: Instance(["1"], [1], 3), TypeError, "integers"),
    (lambda: Instance([1], [1], 3.0), TypeError, "capacity"),
    # Shapes, lengths, 32 bits.
    (lambda: Instance([[1, 2]], [[1, 2]], 3), ValueError, "1-D"),
    (lambda: Instance([1, 2], [1], 3), ValueError, "same length"),
    (lambda: Instance([2**31], [1], 3), ValueError, "2147483648"),
    (lambda: Instance([1], [-(2**31) - 1], 3), ValueError, "-2147483649"),
    (lambda: Instance([2**40 + 5], [1], 3), ValueError, "1099511627781"),
    (lambda: Instance([2**70], [1], 3), ValueError, "profits must lie"),
    (lambda: Instance(np.array([2**63], dtype=np.uint64), [1], 3), ValueError, "must lie"),
    (lambda: Instance([1], [1], 2**31), ValueError, "capacity"),
])
def test_instance_refuses_what_numpy_would(call, error, match):
    with pytest.raises(error, match=match):
        call()


def test_the_whole_32_bit_range_and_any_integer_dtype():
    low, high = -(2**31), 2**31 - 1
    for dtype in (np.int64, np.int32, np.int16, np.uint8, np.uint32):
        info = np.iinfo(dtype)
        profits = np.array([max(info.min, low), min(info.max, high)], dtype=dtype)
        instance = Instance(profits, profits[::-1], 0)
        assert instance.profits.tolist() == profits.tolist()
    assert Instance([], [], -5).n == 0


@pytest.mark.parametrize("call,error,match", [
    (lambda i: knapsack_rs.run(i, 0, 1), ValueError, "evaluations"),
    (lambda i: knapsack_rs.run(i, 2**32, 1), ValueError, "evaluations"),
    (lambda i: knapsack_rs.run(i, -1, 1), ValueError, "evaluations"),
    (lambda i: knapsack_rs.run(i, 10.0, 1), TypeError, "evaluations"),
    (lambda i: knapsack_rs.run(i, "10", 1), TypeError, "evaluations"),
    (lambda i: knapsack_rs.run(i, 10, 1.0), TypeError, "seed"),
    (lambda i: knapsack_rs.run(i, 10, -1), ValueError, "seed"),
    (lambda i: knapsack_rs.run(i, 10, 2**32), ValueError, "seed"),
    (lambda i: knapsack_rs.run(i, 10, 1, threads=0), ValueError, "threads"),
    (lambda i: knapsack_rs.trace(i, 0, 1), ValueError, "evaluations"),
    (lambda i: knapsack_rs.trace(i, 10, 1.5), TypeError, "seed"),
    (lambda i: knapsack_rs.trace(i, 10, 1, threads=-2), ValueError, "threads"),
    (lambda i: knapsack_rs.run_many(i, 10, [1.0, 2.0]), TypeError, "seeds"),
    (lambda i: knapsack_rs.run_many(i, 10, [2**32]), ValueError, "seeds"),
    (lambda i: knapsack_rs.run_many(i, 10, [-1]), ValueError, "seeds"),
    (lambda i: knapsack_rs.run_many(i, 10, [[1, 2]]), ValueError, "1-D"),
    (lambda i: knapsack_rs.run_many(i, 2**32, [1]), ValueError, "evaluations"),
    (lambda i: knapsack_rs.run_many(i, 10, [1], threads=0), ValueError, "threads"),
    (lambda i: knapsack_rs.run("four-items.txt", 10, 1), TypeError, "Instance"),
    (lambda i: i.fitness([1.0, 0.0, 0.0, 0.0]), TypeError, "booleans"),
    (lambda i: i.fitness([True, False]), ValueError, "shape"),
    (lambda i: i.fitness(np.zeros((2, 2, 4), dtype=bool)), ValueError, "shape"),
    (lambda i: i.fitness([2, 0, 0, 0]), ValueError, "0 and 1"),
    (lambda i: knapsack_rs.trace(i, 10, 1).best_at(11), ValueError, "budgets"),
    (lambda i: knapsack_rs.trace(i, 10, 1).best_at(0), ValueError, "budgets"),
    (lambda i: knapsack_rs.trace(i, 10, 1).best_at(2.5), TypeError, "budgets"),
    (lambda i: knapsack_rs.generate("random", 5, 100, 1), ValueError, "kind"),
    (lambda i: knapsack_rs.generate("strongly", 3, 1952257862, 1), ValueError,
     "r=1952257862 is too large for the 'strongly' kind"),
    (lambda i: knapsack_rs.generate("uncorrelated", 4, 2**31 - 1, 1, fraction="1"),
     ValueError, "the capacity would be"),
    (lambda i: knapsack_rs.generate("uncorrelated", -1, 100, 1), ValueError, "n must"),
    (lambda i: knapsack_rs.generate("uncorrelated", 5, 100, 0.5), TypeError, "seed"),
    (lambda i: knapsack_rs.generate("uncorrelated", 5, 100, 1, fraction="1.5"), ValueError,
     "fraction"),
    (lambda i: knapsack_rs.generate("uncorrelated", 5, 100, 1, fraction=1e-10), ValueError,
     "fraction"),
    (lambda i: knapsack_rs.generate("uncorrelated", 5, 100, 1, fraction=None), TypeError,
     "fraction"),
])
def test_calls_refuse_what_numpy_would(four, call, error, match):
    with pytest.raises(error, match=match):
        call(four)


def test_unopenable_files_raise_what_open_raises(tmp_path):
    with pytest.raises(FileNotFoundError):
        knapsack_rs.load(tmp_path / "missing.txt")
    with pytest.raises(IsADirectoryError):
        knapsack_rs.load(tmp_path)
    with pytest.raises(IsADirectoryError):
        knapsack_rs.load(tmp_path, "kp")
    locked = write_instance(tmp_path / "locked.txt", [1], [1], 1)
    locked.chmod(0)
    try:
        if os.access(locked, os.R_OK):
            pytest.skip("running as root: permissions are not enforced")
        with pytest.raises(PermissionError):
            knapsack_rs.load(locked)
    finally:
        locked.chmod(0o644)


@pytest.mark.parametrize("contents,layout,message", [
    ("3 1 2", None, ": the file ends before the profit of item 2 (the file announces 3 items)"),
    ("2 1 x 3 4 5", None, ":1: the profit of item 1 is not a decimal integer: 'x'"),
    ("1 2147483648 1 1", None,
     ":1: the profit of item 0 is out of range (-2147483648 .. 2147483647): '2147483648'"),
    ("", None, ": the file ends before the item count"),
    ("2 10\n1 2\n", "pairs",
     ":2: the file ends before the profit of item 1 (the file announces 2 items)"),
    ("four\n", "kp", ":1: the item count is not a decimal integer: 'four'"),
    ("1\n1 5 x\n3\n", "items", ":2: the weight of item 0 is not a decimal integer: 'x'"),
    ("1\n10\n1 2 3\n", "kp", ":3: extra text after the weight of item 0: '3'"),
    ("1 " + "9" * 30 + " 1 1", None,
     ":1: the profit of item 0 is out of range (-2147483648 .. 2147483647): '"
     + "9" * 24 + "…'"),
])
def test_malformed_files_raise_instance_error_in_english(programs, tmp_path, contents, layout,
                                                         message):
    path = tmp_path / "broken.txt"
    path.write_text(contents)
    with pytest.raises(knapsack_rs.InstanceError) as raised:
        knapsack_rs.load(path, layout)
    error = raised.value
    assert isinstance(error, ValueError)
    assert str(error) == f"{path}{message}"
    # The program's French line on stderr holds the same facts.
    program = ["knapsack-rs", path, 1, 1] if layout is None else ["knapsack-rs-convert", layout, path]
    done = subprocess.run([str(programs.build / program[0]), *map(str, program[1:])],
                          capture_output=True, text=True)
    assert done.returncode == 1
    where = f"{path}:{error.line}: " if error.line else f"{path}: "
    assert done.stderr.startswith(f"{program[0]}: {where}")
    assert "hors limites" in done.stderr or "entier décimal" in done.stderr or \
        "fin du fichier" in done.stderr or "texte en trop" in done.stderr
    if error.token is not None:
        assert f"« {error.token}{'…' if error.token_cut else ''} »" in done.stderr
    if error.item is not None:
        assert f"de l'objet {error.item}" in done.stderr


def test_unknown_csv_block_and_misplaced_name(four):
    csv = EXAMPLES.parent / "tests" / "data" / "convert" / "csv.txt"
    with pytest.raises(knapsack_rs.InstanceError,
                       match="no instance named 'no-such-block' .the file has 2, from "):
        knapsack_rs.load(csv, "csv", name="no-such-block")
    with pytest.raises(ValueError, match="layout"):
        knapsack_rs.load(FOUR, name="four-items")
    with pytest.raises(ValueError, match="layout"):
        knapsack_rs.load(FOUR, "txt")


def test_instances_results_and_traces_pickle(four):
    uncorrelated = knapsack_rs.load(EXAMPLES / "uncorrelated-100.txt")
    result = knapsack_rs.run(uncorrelated, 10_000, 3)
    trace = knapsack_rs.trace(uncorrelated, 10_000, 3)
    for value in (four, uncorrelated, result):
        copy = pickle.loads(pickle.dumps(value))
        assert copy == value and repr(copy) == repr(value)
    again = pickle.loads(pickle.dumps(uncorrelated))
    assert again.penalty_factor == uncorrelated.penalty_factor
    assert knapsack_rs.run(again, 10_000, 3) == result
    assert not again.profits.flags.writeable
    assert not pickle.loads(pickle.dumps(result)).solution.flags.writeable
    copy = pickle.loads(pickle.dumps(trace))
    assert np.array_equal(copy.table, trace.table) and copy.best == trace.best
    assert not copy.table.flags.writeable


def test_empty_instances_and_empty_budgets():
    empty = Instance([], [], -3)
    assert empty.fitness([]) == 0.0 and empty.fitness(np.zeros((2, 0), dtype=bool)).tolist() == [0, 0]
    trace = knapsack_rs.trace(empty, 5, 1)
    assert trace.best_at([]).shape == (0,) and len(trace) == 1


def test_file_names_need_not_be_utf8(tmp_path):
    name = os.fsdecode(b"inst\xe9.txt")
    path = write_instance(tmp_path / name, [10, 7], [5, 2], 6)
    instance = knapsack_rs.load(path)
    assert instance.n == 2
    knapsack_rs.trace(instance, 10, 1).write_ioh(tmp_path / "ioh")
    assert (tmp_path / "ioh" / "IOHprofiler_f1_inst_.info").exists()


def test_a_file_named_dash_is_a_file(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "-").write_text("4\n10\n10 5\n7 2\n3 4\n8 6\n")
    assert knapsack_rs.load("-", "kp") == knapsack_rs.Instance([10, 7, 3, 8], [5, 2, 4, 6], 10)


def test_results_are_read_only(four):
    r = knapsack_rs.run(four, 10, 1)
    with pytest.raises(ValueError):
        r.solution[0] = not r.solution[0]
    with pytest.raises(ValueError):
        four.profits[0] = 0
    with pytest.raises(AttributeError):
        four.n = 5
    assert repr(four).startswith("Instance(n=4, capacity=10, penalty_factor=3.0")


def test_two_python_threads_search_at_once():
    instance = knapsack_rs.load(EXAMPLES / "uncorrelated-100.txt")
    cases = [(300_000, seed) for seed in range(2, 10)]
    want = {case: knapsack_rs.run(instance, *case, threads=1) for case in cases}
    got = {}

    def work(mine):
        for case in mine:
            got[case] = knapsack_rs.run(instance, *case, threads=1)
            got[case, "trace"] = knapsack_rs.trace(instance, *case, threads=1).best

    threads = [threading.Thread(target=work, args=(cases[k::2],)) for k in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for case in cases:
        assert got[case] == want[case] and got[case, "trace"] == want[case]


def _interrupted_after(call, delay=0.3):
    """The seconds from a SIGINT sent `delay` s into call() to its
    KeyboardInterrupt."""
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(delay, interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            call()
        return time.monotonic() - sent[0]
    finally:
        timer.cancel()


@pytest.mark.parametrize("name", ["run", "trace", "run_many", "run one thread", "trace one thread"])
def test_ctrl_c_raises_keyboard_interrupt_soon(name):
    # 1000 items: even on many CPUs each call would last seconds, so the
    # signal always comes during it.
    instance = knapsack_rs.load(EXAMPLES / "strongly-1000.txt")
    calls = {
        "run": lambda: knapsack_rs.run(instance, 2**32 - 1, 1),
        "run one thread": lambda: knapsack_rs.run(instance, 2**32 - 1, 1, threads=1),
        "trace": lambda: knapsack_rs.trace(instance, 2**32 - 1, 1),
        "trace one thread": lambda: knapsack_rs.trace(instance, 2**32 - 1, 1, threads=1),
        "run_many": lambda: knapsack_rs.run_many(instance, 2**32 - 1, range(2, 100)),
    }
    # A generous bound: a loaded machine may be slow to schedule the search;
    # uninterrupted, each call would take far longer.
    assert _interrupted_after(calls[name]) < 1.0
    # The module is still usable afterwards.
    assert knapsack_rs.run(instance, 10, 1) == knapsack_rs.run(instance, 10, 1)


def test_write_ioh_appends_as_the_trace_program_does(programs, tmp_path):
    source = EXAMPLES / "uncorrelated-100.txt"
    instance = knapsack_rs.load(source)
    runs = [(1000, 1, {}), (1000, 2, {"instance_id": 4}), (1000, 3, {"instance_id": 0})]
    for budget, seed, ids in runs:
        options = [f"--{key.replace('_', '-')}={value}" for key, value in ids.items()]
        options = [part for option in options for part in option.split("=")]
        programs.trace_rows(source, budget, seed, "--ioh", tmp_path / "program", *options)
        knapsack_rs.trace(instance, budget, seed).write_ioh(tmp_path / "module", **ids)
    for named in [("--function-id", "3", "--function-name", "knap-1")]:
        programs.trace_rows(source, 50, 9, "--ioh", tmp_path / "program", *named)
        knapsack_rs.trace(instance, 50, 9).write_ioh(tmp_path / "module", function_id=3,
                                                     function_name="knap-1")
    files = sorted(p.relative_to(tmp_path / "program")
                   for p in (tmp_path / "program").rglob("*") if p.is_file())
    assert sorted(p.relative_to(tmp_path / "module")
                  for p in (tmp_path / "module").rglob("*") if p.is_file()) == files
    assert len(files) >= 4
    for name in files:
        assert (tmp_path / "module" / name).read_bytes() == (tmp_path / "program" / name).read_bytes()


def test_write_ioh_refuses_what_the_data_set_cannot_hold(tmp_path, four):
    uncorrelated = knapsack_rs.load(EXAMPLES / "uncorrelated-100.txt")
    knapsack_rs.trace(uncorrelated, 100, 1).write_ioh(tmp_path, function_name="same")
    before = {p: p.read_bytes() for p in tmp_path.rglob("*") if p.is_file()}
    with pytest.raises(knapsack_rs.DataSetError, match="another number of items: DIM = 100 in the file, 4 for this run"):
        knapsack_rs.trace(four, 100, 1).write_ioh(tmp_path, function_name="same")
    with pytest.raises(knapsack_rs.DataSetError, match="function 1 is named 'same' there, not 'other': another function_id or function_name"):
        knapsack_rs.trace(uncorrelated, 100, 1).write_ioh(tmp_path, function_name="other")
    with pytest.raises(knapsack_rs.DataSetError, match="another budget: 100 evaluations in the file, 200 for this run"):
        knapsack_rs.trace(uncorrelated, 200, 1).write_ioh(tmp_path, function_name="same")
    changed = Instance(uncorrelated.profits[::-1], uncorrelated.weights, uncorrelated.capacity)
    with pytest.raises(knapsack_rs.DataSetError, match="another instance under instance_id 1"):
        knapsack_rs.trace(changed, 100, 1).write_ioh(tmp_path, function_name="same")
    assert {p: p.read_bytes() for p in tmp_path.rglob("*") if p.is_file()} == before
    with pytest.raises(ValueError, match="function_name"):
        knapsack_rs.trace(four, 10, 1).write_ioh(tmp_path, function_name="a b")
    with pytest.raises(ValueError, match="function_id"):
        knapsack_rs.trace(four, 10, 1).write_ioh(tmp_path, function_id=0)
    with pytest.raises(ValueError, match="directory"):
        knapsack_rs.trace(four, 10, 1).write_ioh("")
    # An instance not read from a file is named "instance".
    built = Instance([1, 2], [1, 1], 1)
    knapsack_rs.trace(built, 10, 1).write_ioh(tmp_path / "built")
    assert (tmp_path / "built" / "IOHprofiler_f1_instance.info").exists()


def test_every_public_name_has_a_docstring():
    for name in knapsack_rs.__all__:
        value = getattr(knapsack_rs, name)
        assert value.__doc__ and value.__doc__.strip(), name
    for cls in (knapsack_rs.Instance, knapsack_rs.Trace):
        for attribute in vars(cls):
            # Attributes of __slots__ are documented in the class's docstring.
            member = isinstance(getattr(cls, attribute), type(knapsack_rs.Trace.best))
            if not attribute.startswith("_") and not member:
                assert getattr(cls, attribute).__doc__, f"{cls.__name__}.{attribute}"


def test_the_stubs_match_the_module(tmp_path):
    pytest.importorskip("mypy.stubtest")
    # mypy's cache goes to the scratch directory, not the checkout.
    done = subprocess.run([sys.executable, "-m", "mypy.stubtest", "knapsack_rs"],
                          capture_output=True, text=True, cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
