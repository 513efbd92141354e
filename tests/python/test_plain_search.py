"""Where the fast engine cannot serve (another C library's random(), here a
replacement preloaded into Python and into the program alike), the module
runs the plain search: the same lines and rows as the program under the same
generator, and Ctrl-C still obeyed; no part of a split run is made or
joined."""
import json
import os
import subprocess
import sys

import pytest

import knapsack_rs
from conftest import EXAMPLES

CHILD = r"""
import json, os, signal, sys, threading, time
import knapsack_rs
cases = json.loads(sys.argv[1])
out = {"engine": knapsack_rs.engine_available(), "lines": [], "rows": [], "many": []}
for path, budget, seed in cases:
    instance = knapsack_rs.load(path)
    r = knapsack_rs.run(instance, budget, seed)
    out["lines"].append(f"{r.evaluations} {r.fitness:g}")
    t = knapsack_rs.trace(instance, budget, seed)
    out["rows"].append([[int(x["evaluation"]), float(x["fitness"])] for x in t.table])
    out["many"].append(float(knapsack_rs.run_many(instance, budget, [seed])[0]["fitness"]))
instance = knapsack_rs.load(cases[-1][0])
sent = []
def interrupt():
    sent.append(time.monotonic())
    os.kill(os.getpid(), signal.SIGINT)
for call in (lambda: knapsack_rs.run(instance, 2**32 - 1, 1),
             lambda: knapsack_rs.trace(instance, 2**32 - 1, 1)):
    threading.Timer(0.3, interrupt).start()
    try:
        call()
        out.setdefault("stopped", []).append(None)
    except KeyboardInterrupt:
        out.setdefault("stopped", []).append(time.monotonic() - sent[-1])
# No part is made or joined here.
part = knapsack_rs.TracePart(sys.argv[2].encode())
for call in (lambda: knapsack_rs.trace_part(instance, 10, 1, 1, 2),
             lambda: knapsack_rs.join(instance, 10, 1, [part])):
    try:
        call()
    except knapsack_rs.PartError as e:
        out.setdefault("parts", []).append(f"{e.kind}: {e}")
print(json.dumps(out))
"""

CASES = [
    [str(EXAMPLES / "four-items.txt"), 1, 0],
    [str(EXAMPLES / "four-items.txt"), 1000, 2**32 - 1],
    [str(EXAMPLES / "uncorrelated-100.txt"), 1, 2**31],
    [str(EXAMPLES / "uncorrelated-100.txt"), 20_000, 5],
]


@pytest.fixture(scope="module")
def other_random(programs):
    cache = (programs.build / "CMakeCache.txt").read_text()
    if "KNAPSACK_SANITIZE:BOOL=ON" in cache or "KNAPSACK_SANITIZE_THREAD:BOOL=ON" in cache:
        pytest.skip("a sanitized replacement cannot be preloaded into Python")
    library = programs.build / "tests" / "librandom-other.so"
    if not library.exists():
        pytest.fail(f"{library} is missing: build the tests first (make test)")
    return dict(os.environ, LD_PRELOAD=str(library))


def test_the_plain_search_gives_the_program_results(programs, other_random):
    instance = knapsack_rs.load(CASES[-1][0])
    part = bytes(knapsack_rs.trace_part(instance, 10, 1, 1, 2)).decode()
    done = subprocess.run([sys.executable, "-c", CHILD, json.dumps(CASES), part],
                          env=other_random, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    got = json.loads(done.stdout)
    assert got["engine"] is False
    for (path, budget, seed), line, rows, many in zip(CASES, got["lines"], got["rows"],
                                                      got["many"]):
        program = subprocess.run(
            [str(programs.build / "knapsack-rs"), path, str(budget), str(seed)],
            env=other_random, capture_output=True, text=True, check=True)
        assert line == program.stdout.rstrip("\n"), (path, budget, seed)
        trace = subprocess.run(
            [str(programs.build / "knapsack-rs-trace"), path, str(budget), str(seed)],
            env=other_random, capture_output=True, text=True, check=True)
        want = [[int(f[0]), float(f[1])] for f in
                (row.split(",") for row in trace.stdout.splitlines()[1:])]
        assert rows == want, (path, budget, seed)
        assert many == rows[-1][1]
    # Generous bounds, as for the engine: each would run for hours.
    assert all(s is not None and s < 1.0 for s in got["stopped"]), got["stopped"]
    assert got["parts"] == 2 * [
        "needs_glibc: this C library's random() is not glibc's, the only one with which a run "
        "is split into parts (engine_available() is False)"]
