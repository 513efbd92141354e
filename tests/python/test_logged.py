"""Instance.logged: one's own search scored as the program scores, counted
against a budget and recorded beside random search in IOHprofiler data
sets; and the data sets' errors as Python raises them."""
import os
import re

import numpy as np
import pytest

import knapsack_rs
from conftest import EXAMPLES, write_instance

FOUR = EXAMPLES / "four-items.txt"
UNCORRELATED = EXAMPLES / "uncorrelated-100.txt"
COLUMNS = '"function evaluation" "current f(x)" "best-so-far f(x)" "current af(x)+b" "best af(x)+b"'


def files(folder):
    return {p.relative_to(folder): p.read_bytes() for p in folder.rglob("*") if p.is_file()}


@pytest.fixture
def four():
    return knapsack_rs.load(FOUR)


def test_f_scores_as_fitness_and_counts_against_the_budget(four, tmp_path):
    rng = np.random.default_rng(5)
    batch = rng.integers(0, 2, (6, 4)).astype(bool)
    with four.logged(tmp_path, 10, 1, algorithm="mine") as f:
        assert f(batch[0]) == four.fitness(batch[0]) and f.evaluations == 1
        assert f(batch.tolist()).tolist() == four.fitness(batch).tolist()
        assert (f.evaluations, f.remaining) == (7, 3)
        with pytest.raises(knapsack_rs.BudgetExhausted, match="4 evaluations asked, 3 left"):
            f(batch[:4])
        with pytest.raises(TypeError):
            f([0.5, 0, 0, 0])
        assert f.evaluations == 7
        f(batch[:3])
        with pytest.raises(knapsack_rs.BudgetExhausted, match="budget of 10 evaluations is spent"):
            f(batch[0])
        assert f.best == max(four.fitness(batch)) and four.fitness(f.best_solution) == f.best
    with pytest.raises(RuntimeError, match="over"):
        f(batch[0])
    with pytest.raises(AttributeError):
        f.budget = 20


def test_the_run_is_recorded_as_the_trace_program_records_runs(programs, four, tmp_path):
    x = [[True, True, True, True], [True, True, False, False], [False] * 4,
         [True, True, False, False], [True, False, False, True]]
    # Improvements at 1 (7) and 2 (17); the run stops at 5 of 8 evaluations,
    # so its best is carried to the budget's row.
    with four.logged(tmp_path / "mine", 8, 0, algorithm="mine") as f:
        for row in x[:3]:
            f(row)
        f(np.array(x[3:]))
    programs.trace_rows(FOUR, 8, 7, "--ioh", tmp_path / "random-search")
    info = (tmp_path / "mine" / "IOHprofiler_f1_four-items.info").read_text().splitlines()
    theirs = (tmp_path / "random-search" / "IOHprofiler_f1_four-items.info").read_text()
    header = theirs.splitlines()[0].replace("algId = 'random-search'", "algId = 'mine'")
    block = f"{COLUMNS}\n1 7 7 7 7\n2 17 17 17 17\n8 17 17 17 17\n"
    assert info[0] == header.replace(header.split("dataBytes = ")[1], str(len(block)))
    # Seed 0 recorded as 1, as the trace program records it.
    assert info[1:] == ["%", "data_f1/IOHprofiler_f1_DIM4.dat, 1:8|17;1"]
    assert (tmp_path / "mine" / "data_f1" / "IOHprofiler_f1_DIM4.dat").read_text() == block


def test_budget_exhausted_ends_the_block_and_records_the_run(four, tmp_path):
    with four.logged(tmp_path, 3, 2, algorithm="mine") as f:
        while True:
            f([True, False, True, False])
    assert f.evaluations == 3
    assert (tmp_path / "IOHprofiler_f1_four-items.info").read_text().endswith(", 1:3|13;2\n")


def test_an_exception_in_the_block_appends_nothing(four, tmp_path):
    with four.logged(tmp_path, 5, 1, algorithm="mine") as f:
        f([True] * 4)
    before = files(tmp_path)
    for error in (ValueError("the search failed"), KeyboardInterrupt()):
        with pytest.raises(type(error)):
            with four.logged(tmp_path, 5, 2, algorithm="mine") as f:
                f([True] * 4)
                raise error
        assert files(tmp_path) == before
    with pytest.warns(UserWarning, match="no evaluation"):
        with four.logged(tmp_path, 5, 3, algorithm="mine"):
            pass
    assert files(tmp_path) == before


def test_what_the_folder_cannot_take_is_refused_before_any_evaluation(four, tmp_path):
    uncorrelated = knapsack_rs.load(UNCORRELATED)
    knapsack_rs.trace(four, 100, 1).write_ioh(tmp_path / "random-search")
    with four.logged(tmp_path / "mine", 100, 1, algorithm="mine") as f:
        f([True] * 4)
    before = files(tmp_path)
    refusals = [
        (tmp_path / "random-search", 100, 2, "mine", {}, "another algorithm: algId = "
         "'random-search' in the file, 'mine' for this run (one algorithm per folder)"),
        (tmp_path / "mine", 100, 2, "other", {}, "another algorithm"),
        (tmp_path / "mine", 200, 2, "mine", {}, "another budget: 100 evaluations in the file, 200"),
        (tmp_path / "mine", 100, 1, "mine", {}, "the run of instance_id 1 with seed 1 is already"),
        (tmp_path / "mine", 100, 2, "mine", {"instance": uncorrelated,
                                             "function_name": "four-items"},
         "another number of items: DIM = 4 in the file, 100 for this run"),
        (tmp_path / "mine", 100, 2, "mine", {"instance": knapsack_rs.Instance(
            [10, 7, 3, 9], [5, 2, 4, 6], 10), "function_name": "four-items"},
         "another instance under instance_id 1"),
    ]
    for folder, budget, seed, algorithm, other, message in refusals:
        instance = other.pop("instance", four)
        with pytest.raises(knapsack_rs.DataSetError, match=re.escape(message)):
            instance.logged(folder, budget, seed, algorithm=algorithm, **other)
    assert files(tmp_path) == before


def test_the_folder_is_checked_again_at_the_end(four, tmp_path):
    with pytest.raises(knapsack_rs.DataSetError, match="another algorithm"):
        with four.logged(tmp_path, 100, 1, algorithm="mine") as f:
            f([True] * 4)
            # Meanwhile random search's run lands in the folder.
            knapsack_rs.trace(four, 100, 1).write_ioh(tmp_path)
    assert "algId = 'random-search'" in (tmp_path / "IOHprofiler_f1_four-items.info").read_text()


@pytest.mark.parametrize("kwargs,error,match", [
    ({"algorithm": "random-search"}, ValueError, "baseline"),
    ({"algorithm": "local search"}, ValueError, "algorithm takes only"),
    ({"algorithm": 3}, TypeError, "algorithm must be a str"),
    ({"algorithm": "a", "function_id": 0}, ValueError, "function_id"),
    ({"algorithm": "a", "instance_id": -1}, ValueError, "instance_id"),
    ({"algorithm": "a", "function_name": "x/y"}, ValueError, "function_name"),
    ({"algorithm": "a", "budget": 0}, ValueError, "budget"),
    ({"algorithm": "a", "seed": 2**32}, ValueError, "seed"),
    ({}, TypeError, "algorithm"),
])
def test_logged_refuses_wrong_arguments(four, tmp_path, kwargs, error, match):
    arguments = {"budget": 10, "seed": 1, **kwargs}
    with pytest.raises(error, match=match):
        four.logged(tmp_path, arguments.pop("budget"), arguments.pop("seed"), **arguments)
    assert not any(tmp_path.iterdir())


def test_a_data_set_that_cannot_be_written_raises_the_os_error(four, tmp_path):
    plain = write_instance(tmp_path / "plain.txt", [1], [1], 1)
    trace = knapsack_rs.trace(four, 10, 1)
    for call in (lambda: trace.write_ioh(plain / "ioh"),
                 lambda: four.logged(plain / "ioh", 10, 1, algorithm="mine")):
        with pytest.raises(NotADirectoryError) as raised:
            call()
        assert raised.value.filename.startswith(str(plain))
    with pytest.raises(NotADirectoryError) as raised:
        trace.write_ioh(plain)
    assert raised.value.filename == str(plain)
    locked = tmp_path / "locked"
    locked.mkdir(mode=0o500)
    if os.access(locked, os.W_OK):
        pytest.skip("running as root: permissions are not enforced")
    with pytest.raises(PermissionError) as raised:
        trace.write_ioh(locked)
    assert raised.value.filename == str(locked)


def test_the_example_records_both_algorithms_for_one_comparison(tmp_path, monkeypatch):
    monkeypatch.syspath_prepend(str(EXAMPLES))
    import local_search

    instance = knapsack_rs.load(UNCORRELATED)
    traces, problems = local_search.compare(instance, tmp_path, 2000, [2, 3])
    assert [f.evaluations for f in problems] == [2000, 2000]
    budgets = np.array([1, 10, 500, 2000])
    assert local_search.best_at(traces[0].table, budgets).tolist() == traces[0].best_at(
        budgets).tolist()
    infos = [(tmp_path / name / "IOHprofiler_f1_uncorrelated-100.info").read_text()
             for name in ("random-search", "local-search")]
    # Everything but the algorithm, the runs and the data's length is shared.
    headers = [info.splitlines()[0].rsplit(", dataBytes", 1)[0] for info in infos]
    assert headers[0].replace("'random-search'", "'local-search'") == headers[1]
    assert infos[1].splitlines()[2].endswith(f"|{problems[1].best:g};3")


def test_folders_of_ones_own_search_merge_as_random_search_folders_do(four, tmp_path):
    for seed in (1, 2):
        with four.logged(tmp_path / f"part-{seed}", 10, seed, algorithm="mine") as f:
            f([True] * 4)
    knapsack_rs.merge(tmp_path / "all", [tmp_path / "part-2", tmp_path / "part-1"])
    info = (tmp_path / "all" / "IOHprofiler_f1_four-items.info").read_text()
    assert "algId = 'mine'" in info and info.endswith(", 1:10|7;1, 1:10|7;2\n")
    knapsack_rs.trace(four, 10, 3).write_ioh(tmp_path / "random-search")
    with pytest.raises(knapsack_rs.DataSetError,
                       match="another algorithm .one per folder.: random-search here, mine in"):
        knapsack_rs.merge(tmp_path / "all", [tmp_path / "random-search"])
