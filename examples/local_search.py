"""A short local search of one's own beside random search, both recorded in
IOHprofiler data sets, one folder per algorithm.

    python3 local_search.py [OUTPUT]

run from this directory with the module installed (docs/python.md), writes
OUTPUT/random-search and OUTPUT/local-search (OUTPUT is ioh-compare by
default): IOHanalyzer loads OUTPUT as one comparison of the two. The data
sets refuse a run they already hold: remove OUTPUT to run it again.
"""

import pathlib
import sys

import numpy as np

import knapsack_rs


def local_search(f, n, rng):
    """A bit-flip hill climber with restarts, until f's budget is spent.

    From a random selection, flips one or two random items at a time (two:
    one item swapped for another, past a full knapsack) and keeps the flip
    when it scores no worse, so that it walks across plateaus; after 10 n
    flips without a strict improvement it starts again from a new random
    selection. f raises knapsack_rs.BudgetExhausted when the budget is
    spent, which ends the search and the logged run.
    """
    while True:
        x = rng.random(n) < 0.5
        fx = f(x)
        stale = 0
        while stale < 10 * n:
            items = rng.choice(n, size=rng.integers(1, 3), replace=False)
            x[items] = ~x[items]
            fy = f(x)
            if fy >= fx:
                stale = 0 if fy > fx else stale + 1
                fx = fy
            else:
                x[items] = ~x[items]
                stale += 1


def best_at(improvements, budgets):
    """The best fitness after each budget, from a run's improvements (the
    rows of Trace.table or LoggedProblem.improvements)."""
    rows = np.searchsorted(improvements["evaluation"], budgets, side="right") - 1
    return improvements["fitness"][rows]


def compare(instance, output, budget, seeds):
    """Records each seed's run of both searches under output; returns random
    search's traces and the local search's logged problems, seed by seed."""
    output = pathlib.Path(output)
    traces, problems = [], []
    for seed in seeds:
        trace = knapsack_rs.trace(instance, budget, seed)
        trace.write_ioh(output / "random-search")
        traces.append(trace)
        with instance.logged(output / "local-search", budget, seed,
                             algorithm="local-search") as f:
            local_search(f, instance.n, np.random.default_rng(seed))
        problems.append(f)
    return traces, problems


if __name__ == "__main__":
    output = sys.argv[1] if len(sys.argv) > 1 else "ioh-compare"
    instance = knapsack_rs.load("uncorrelated-100.txt")
    # Seeds from 2: glibc seeds random search's 0 and 1 alike.
    traces, problems = compare(instance, output, 10_000, range(2, 17))
    print(f"median best after 10000 evaluations, 15 seeds: random search "
          f"{np.median([t.best.fitness for t in traces]):g}, "
          f"local search {np.median([f.best for f in problems]):g}")
