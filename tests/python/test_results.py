"""The module's results against the programs': the line of knapsack-rs, the
rows of knapsack-rs-trace, run_many against run, the instance's readers and
scoring against the program's."""
import numpy as np
import pytest

import knapsack_rs
from conftest import EXAMPLES, write_instance

SEEDS = [0, 1, 7, 2**31, 2**32 - 1]
BUDGETS = [1, 2, 1000, 100_000]


@pytest.fixture(scope="module")
def extremes(tmp_path_factory):
    """Values over the whole signed 32-bit range, sums far past 32 bits."""
    rng = np.random.default_rng(3)
    n = 60
    profits = rng.integers(-(2**31), 2**31, n, dtype=np.int64)
    weights = rng.integers(-(2**31), 2**31, n, dtype=np.int64)
    profits[:3] = [-(2**31), 2**31 - 1, 0]
    weights[:3] = [2**31 - 1, -(2**31), 1]
    path = tmp_path_factory.mktemp("extremes") / "extremes.txt"
    return write_instance(path, profits.tolist(), weights.tolist(), 2**31 - 1)


@pytest.fixture(scope="module")
def instance_files(extremes, tmp_path_factory):
    empty = write_instance(tmp_path_factory.mktemp("empty") / "empty.txt", [], [], -3)
    return {
        "empty": empty,
        "four-items": EXAMPLES / "four-items.txt",
        "uncorrelated-100": EXAMPLES / "uncorrelated-100.txt",
        "similar-100": EXAMPLES / "similar-100.txt",
        "strongly-1000": EXAMPLES / "strongly-1000.txt",
        "extremes": extremes,
    }


NAMES = ["empty", "four-items", "uncorrelated-100", "similar-100", "strongly-1000", "extremes"]


@pytest.mark.parametrize("name", NAMES)
def test_run_gives_the_program_line(programs, instance_files, name):
    path = instance_files[name]
    instance = knapsack_rs.load(path)
    for budget in BUDGETS:
        for seed in SEEDS:
            r = knapsack_rs.run(instance, budget, seed)
            assert f"{r.evaluations} {r.fitness:g}" == programs.line(path, budget, seed), (
                name, budget, seed)
            # The solution is the one scored, its sums exact.
            assert instance.fitness(r.solution) == r.fitness
            assert r.profit == int(instance.profits[r.solution].astype(np.int64).sum())
            assert r.weight == int(instance.weights[r.solution].astype(np.int64).sum())
            assert r.feasible == (r.weight <= instance.capacity)
            assert r.seed == seed and r.solution.shape == (instance.n,)


@pytest.mark.parametrize("name", NAMES)
def test_instance_from_arrays_is_the_loaded_one(instance_files, name):
    loaded = knapsack_rs.load(instance_files[name])
    built = knapsack_rs.Instance(loaded.profits.tolist(), loaded.weights.tolist(), loaded.capacity)
    assert built == loaded
    assert built.penalty_factor == loaded.penalty_factor
    for seed in (0, 2**31):
        assert knapsack_rs.run(built, 5000, seed) == knapsack_rs.run(loaded, 5000, seed)


def test_penalty_factor_and_scores_of_the_four_items():
    instance = knapsack_rs.load(EXAMPLES / "four-items.txt")
    assert (instance.n, instance.capacity, instance.penalty_factor) == (4, 10, 3.0)
    assert instance.profits.dtype == np.int32 and not instance.profits.flags.writeable
    x = np.array([[1, 1, 1, 1], [1, 1, 0, 0], [0, 0, 0, 0], [1, 0, 1, 1]], dtype=bool)
    # 28 - 7 * 3; 17; 0; 21 - 5 * 3.
    assert instance.fitness(x).tolist() == [7.0, 17.0, 0.0, 6.0]
    assert [instance.fitness(row) for row in x] == [7.0, 17.0, 0.0, 6.0]
    assert instance.fitness([1, 1, 0, 0]) == 17.0


@pytest.mark.parametrize("budget,seed", [(1, 0), (2, 2**32 - 1), (1000, 2**31), (300_000, 5)])
@pytest.mark.parametrize("name", ["empty", "four-items", "uncorrelated-100", "extremes"])
def test_trace_gives_the_trace_program_rows(programs, instance_files, name, budget, seed):
    path = instance_files[name]
    instance = knapsack_rs.load(path)
    trace = knapsack_rs.trace(instance, budget, seed)
    want = programs.trace_rows(path, budget, seed)
    got = [
        [str(int(row["evaluation"])), None, str(int(row["profit"])), str(int(row["weight"])),
         "1" if row["feasible"] else "0"]
        for row in trace.table
    ]
    assert len(got) == len(want)
    for g, w, row in zip(got, want, trace.table):
        g[1] = w[1] if float(w[1]) == row["fitness"] else repr(row["fitness"])
        assert g == w
    assert trace.best == knapsack_rs.run(instance, budget, seed)


def test_best_at_is_the_run_of_each_prefix():
    instance = knapsack_rs.load(EXAMPLES / "uncorrelated-100.txt")
    trace = knapsack_rs.trace(instance, 20_000, 11)
    budgets = np.array([1, 2, 3, 10, 99, 100, 1234, 19_999, 20_000])
    want = [knapsack_rs.run(instance, int(b), 11).fitness for b in budgets]
    assert trace.best_at(budgets).tolist() == want
    assert trace.best_at(20_000) == trace.best.fitness
    assert trace.best_at(budgets.reshape(3, 3)).shape == (3, 3)


def test_to_pandas_holds_the_table():
    pandas = pytest.importorskip("pandas")
    trace = knapsack_rs.trace(knapsack_rs.load(EXAMPLES / "four-items.txt"), 100, 3)
    frame = trace.to_pandas()
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame.columns) == ["evaluation", "fitness", "profit", "weight", "feasible"]
    assert frame["fitness"].tolist() == trace.table["fitness"].tolist()


# 10^4 x 100 items is a short run (one per thread); 2 x 10^5 x 100 a long one.
@pytest.mark.parametrize("budget", [1, 10_000, 200_000])
@pytest.mark.parametrize("threads", [None, 1, 3])
def test_run_many_is_run_for_each_seed(budget, threads):
    instance = knapsack_rs.load(EXAMPLES / "uncorrelated-100.txt")
    seeds = [2**32 - 1, 5, 2**31, 5, 123, 7, 8, 9, 10, 11]
    table = knapsack_rs.run_many(instance, budget, seeds, threads=threads)
    assert table.dtype.names == ("seed", "evaluations", "fitness", "profit", "weight", "feasible")
    assert table["seed"].tolist() == seeds
    for row, seed in zip(table, seeds):
        r = knapsack_rs.run(instance, budget, seed)
        assert (row["evaluations"], row["fitness"], row["profit"], row["weight"],
                row["feasible"]) == (r.evaluations, r.fitness, r.profit, r.weight, r.feasible)


def test_run_many_warns_when_seeds_hold_0_and_1():
    instance = knapsack_rs.load(EXAMPLES / "four-items.txt")
    with pytest.warns(UserWarning, match="seeds 0 and 1"):
        table = knapsack_rs.run_many(instance, 100, range(5))
    assert table[0]["fitness"] == table[1]["fitness"]
    assert len(knapsack_rs.run_many(instance, 100, [])) == 0


def test_results_never_depend_on_threads():
    instance = knapsack_rs.load(EXAMPLES / "strongly-1000.txt")
    runs = [knapsack_rs.run(instance, 300_000, 9, threads=t) for t in (None, 1, 2, 7)]
    assert all(r == runs[0] for r in runs)
    traces = [knapsack_rs.trace(instance, 300_000, 9, threads=t) for t in (None, 1, 5)]
    assert all(np.array_equal(t.table, traces[0].table) for t in traces)


def test_the_engine_serves_here():
    # glibc: the fast engine serves; the results above say it is exact.
    assert knapsack_rs.engine_available()


@pytest.mark.parametrize("layout", ["kp", "items", "pairs", "csv"])
def test_layouts_read_as_the_converter_reads(programs, tmp_path, layout):
    source = EXAMPLES.parent / "tests" / "data" / "convert" / f"{layout}.txt"
    converted = tmp_path / "converted.txt"
    converted.write_text(programs.output("knapsack-rs-convert", layout, source))
    assert knapsack_rs.load(source, layout) == knapsack_rs.load(converted)


def test_csv_block_by_name(programs, tmp_path):
    source = EXAMPLES.parent / "tests" / "data" / "convert" / "csv.txt"
    names = [line for line in source.read_text().splitlines()
             if line and not line[0].isdigit() and " " not in line and "," not in line
             and line != "-----"]
    for name in names:
        converted = tmp_path / "converted.txt"
        converted.write_text(programs.output("knapsack-rs-convert", "--instance", name, "csv", source))
        assert knapsack_rs.load(source, "csv", name=name) == knapsack_rs.load(converted), name


@pytest.mark.parametrize("args", [
    ("uncorrelated", 5, 100, 1), ("weakly", 50, 1000, 2**64 - 1), ("strongly", 0, 100, 1),
    ("inverse", 30, 10, 3), ("almost", 40, 10_000, 4), ("subset", 20, 1000, 5),
    ("similar", 25, 1, 6), ("strongly", 3, 1952257861, 1),
    ("uncorrelated", 7, 100, 8, "0.29"), ("weakly", 9, 50, 9, 0.29), ("subset", 5, 10, 3, 1),
    ("uncorrelated", 4, 10, 2, "0"), ("inverse", 6, 1000, 4, ".123456789"),
])
def test_generate_is_the_generator_program(programs, tmp_path, args):
    written = tmp_path / "generated.txt"
    written.write_text(programs.output("knapsack-rs-gen", *args))
    fraction = {"fraction": args[4]} if len(args) > 4 else {}
    assert knapsack_rs.generate(*args[:4], **fraction) == knapsack_rs.load(written)
