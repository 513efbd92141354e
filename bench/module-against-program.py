"""The Python module beside the program, in one run, on this machine.

Prints: the median time of run() at budget 1 on examples/four-items.txt
against a process of knapsack-rs; 10^9 evaluations on
examples/uncorrelated-100.txt, module against program (the same threads);
4 x 10^9 evaluations there with a progress callback against without (the
ratio of each round's pair, their median, in time and in the CPU time of all
the process's threads, which a loaded machine disturbs less); the delay from
Ctrl-C (SIGINT) to Interrupted during a long run on examples/strongly-1000.txt,
on every CPU and on one thread;
run_many of 200 seeds x 10^5 evaluations on every CPU against 200 runs of
the program in a shell loop; and the numpy batch search a user would write
(not exact: numpy's draws are not the C library's) against one thread of
the engine. Measures take turns, round after round, so that a slow spell of
a shared machine falls on all of them. Then one table of runs that share an
instance's engine, the module beside the library (knapsack-bench
run-figures): a budget-1 run at n = 999 and 1000 on a new instance, the
first run at n = 10^7 on an instance just made, 8 seeds in one call against
one run there, and run_many against a pool of one-thread run() calls on
examples/strongly-1000.txt.

Usage: python3 bench/module-against-program.py BUILD_DIR [ROUNDS], with knapsack_rs
importable (make bench builds it into BUILD_DIR/python-lib).
"""
import os
import pathlib
import platform
import signal
import statistics
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import knapsack_rs

ROOT = pathlib.Path(__file__).resolve().parents[1]
FOUR = ROOT / "examples" / "four-items.txt"
HUNDRED = ROOT / "examples" / "uncorrelated-100.txt"


def machine():
    model = "unknown CPU"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    load = os.getloadavg()[0]
    return (f"{model}, {len(os.sched_getaffinity(0))} usable CPUs of {os.cpu_count()}, "
            f"{platform.system()} {platform.release()}, load {load:.1f}, "
            f"Python {platform.python_version()}, numpy {np.__version__}")


def seconds(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def per_call(call, count):
    """The median seconds of `count` calls, each timed on its own."""
    times = []
    for _ in range(count):
        start = time.perf_counter_ns()
        call()
        times.append(time.perf_counter_ns() - start)
    return statistics.median(times) / 1e9


def interrupt_delay(call):
    """The seconds from a SIGINT sent 0.2 s into call() to its Interrupted."""
    sent = []

    def interrupt():
        sent.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(0.2, interrupt)
    timer.start()
    try:
        call()
    except knapsack_rs.Interrupted:
        return time.perf_counter() - sent[0]
    finally:
        timer.cancel()
    raise RuntimeError("the call ended before Ctrl-C")


def program(build, *args):
    return subprocess.run([str(build / "knapsack-rs"), *map(str, args)], check=True,
                          stdout=subprocess.PIPE, text=True).stdout


def numpy_search(profits, weights, capacity, factor, evaluations, rng, batch=10_000):
    """The random search as numpy users write it: batches of random bit
    matrices, profits and weights by integer matrix products."""
    best = -np.inf
    left = evaluations
    while left > 0:
        size = min(batch, left)
        bits = rng.integers(0, 2, size=(size, len(profits)), dtype=np.int8)
        p = bits @ profits
        w = bits @ weights
        fitness = p - np.maximum(w - capacity, 0) * factor
        best = max(best, fitness.max())
        left -= size
    return best


def uniform_arrays(n):
    """Profits and weights uniform in 1..1000, capacity half the weight (at most
    2^31 - 1)."""
    rng = np.random.default_rng(n)
    profits = rng.integers(1, 1001, n, dtype=np.int32)
    weights = rng.integers(1, 1001, n, dtype=np.int32)
    return profits, weights, min(int(weights.sum(dtype=np.int64) // 2), 2**31 - 1)


def first_run(arrays, call, rounds):
    """The median time of call(instance) on a new instance each round."""
    times = []
    for _ in range(rounds):
        instance = knapsack_rs.Instance(*arrays)
        times.append(seconds(lambda: call(instance)))
    return statistics.median(times)


def run_table(build):
    """The module's runs beside the library's, in one table."""
    out = subprocess.run([str(build / "knapsack-bench"), "run-figures"], check=True,
                         capture_output=True, text=True, cwd=ROOT).stdout
    library = dict(line.split("\t") for line in out.splitlines())
    kernel = library.pop("kernel")
    library = {key: float(value) for key, value in library.items()}
    module = {}
    for n in (999, 1000):
        module[f"n{n}"] = first_run(uniform_arrays(n), lambda i: knapsack_rs.run(i, 1, 1), 51)
    big = uniform_arrays(10**7)
    eight = np.arange(1, 9)
    for budget in (1, 100):
        module[f"one{budget}"] = first_run(big, lambda i: knapsack_rs.run(i, budget, 1), 3)
        module[f"eight{budget}"] = first_run(
            big, lambda i: knapsack_rs.run_many(i, budget, eight), 3)
    thousand = knapsack_rs.load(ROOT / "examples" / "strongly-1000.txt")
    seeds = list(range(1, 201))
    cpus = len(os.sched_getaffinity(0))
    knapsack_rs.run(thousand, 10**5, 1)  # its engine built, as for the pool

    def pool():
        with ThreadPoolExecutor(cpus) as executor:
            list(executor.map(lambda s: knapsack_rs.run(thousand, 10**5, s, threads=1), seeds))

    many, pooled = [], []
    for _ in range(11):
        many.append(seconds(lambda: knapsack_rs.run_many(thousand, 10**5, seeds)))
        pooled.append(seconds(pool))
    module["many"] = statistics.median(many)
    module["pool"] = statistics.median(pooled)

    def ratio(figures, a, b):
        return figures[a] / figures[b]

    model = machine().split(",")[0]
    print(f"\nruns sharing an instance's engine: {model}, {cpus} usable CPUs, "
          f"kernel {kernel}, {platform.system()} {platform.release()}; medians\n")
    print(f"{'':52} {'C++':>10} {'Python':>10}   target")
    rows = [
        ("budget 1, n = 999, new instance (ms)", lambda f: f["n999"] * 1e3, ""),
        ("budget 1, n = 1000, new instance (ms)", lambda f: f["n1000"] * 1e3, ""),
        ("  n = 1000 / n = 999", lambda f: ratio(f, "n1000", "n999"), "<= 2"),
        ("n = 10^7, first run, budget 1 (ms)", lambda f: f["one1"] * 1e3, "< 150"),
        ("n = 10^7, first run, budget 100 (ms)", lambda f: f["one100"] * 1e3, ""),
        ("  8 seeds in one call / one run, budget 1", lambda f: ratio(f, "eight1", "one1"),
         "<= 2"),
        ("  8 seeds in one call / one run, budget 100",
         lambda f: ratio(f, "eight100", "one100"), "<= 2"),
        ("strongly-1000, 200 seeds x 10^5, many-seeds call (ms)",
         lambda f: f["many"] * 1e3, ""),
        ("strongly-1000, 200 seeds x 10^5, pool of runs (ms)", lambda f: f["pool"] * 1e3, ""),
        ("  many-seeds call / pool", lambda f: ratio(f, "many", "pool"), "<= 1.1"),
    ]
    for label, figure, target in rows:
        print(f"{label:52} {figure(library):10.3f} {figure(module):10.3f}   {target}")


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    print(f"knapsack_rs beside knapsack-rs on {machine()}")
    print(f"engine available: {knapsack_rs.engine_available()}; {rounds} rounds, medians\n")
    # Ctrl-C is measured with Python's own handler, even when this runs
    # where SIGINT was ignored (a background job of a script).
    signal.signal(signal.SIGINT, signal.default_int_handler)
    four = knapsack_rs.load(FOUR)
    hundred = knapsack_rs.load(HUNDRED)
    thousand = knapsack_rs.load(ROOT / "examples" / "strongly-1000.txt")
    p64 = hundred.profits.astype(np.int64)
    w64 = hundred.weights.astype(np.int64)
    seeds = np.arange(2, 202)
    numpy_evaluations = 2_000_000
    engine_evaluations = 100_000_000

    m = {key: [] for key in ("call", "process", "module 1e9", "program 1e9", "run_many",
                             "loop", "numpy", "engine 1t", "progress 4e9", "progress ratio",
                             "progress cpu ratio", "ctrl-c",
                             "ctrl-c 1t")}
    reports = []
    # The answers must agree before any time counts.
    assert f"{(r := knapsack_rs.run(hundred, 10**6, 3)).evaluations} {r.fitness:g}\n" == \
        program(build, HUNDRED, 10**6, 3)
    for _ in range(rounds):
        m["call"].append(per_call(lambda: knapsack_rs.run(four, 1, 1), 2000))
        m["process"].append(per_call(lambda: program(build, FOUR, 1, 1), 50))
        m["module 1e9"].append(seconds(lambda: knapsack_rs.run(hundred, 10**9, 1)))
        m["program 1e9"].append(seconds(lambda: program(build, HUNDRED, 10**9, 1)))
        cpu = time.process_time()
        plain = seconds(lambda: knapsack_rs.run(hundred, 4 * 10**9, 1))
        cpu, plain_cpu = time.process_time(), time.process_time() - cpu
        watched = seconds(lambda: knapsack_rs.run(
            hundred, 4 * 10**9, 1, progress=lambda done, total: reports.append(done)))
        watched_cpu = time.process_time() - cpu
        m["progress 4e9"].append(watched)
        m["progress ratio"].append(watched / plain)
        m["progress cpu ratio"].append(watched_cpu / plain_cpu)
        for _ in range(3):
            m["ctrl-c"].append(interrupt_delay(lambda: knapsack_rs.run(thousand, 2**32 - 1, 1)))
            m["ctrl-c 1t"].append(interrupt_delay(
                lambda: knapsack_rs.run(thousand, 2**32 - 1, 1, threads=1)))
        m["run_many"].append(seconds(lambda: knapsack_rs.run_many(hundred, 10**5, seeds)))
        loop = f'for s in $(seq 2 201); do "$0" "$1" 100000 $s; done >/dev/null'
        m["loop"].append(seconds(lambda: subprocess.run(
            ["bash", "-c", loop, str(build / "knapsack-rs"), str(HUNDRED)], check=True)))
        rng = np.random.default_rng(1)
        m["numpy"].append(seconds(lambda: numpy_search(
            p64, w64, hundred.capacity, hundred.penalty_factor, numpy_evaluations, rng)))
        m["engine 1t"].append(seconds(
            lambda: knapsack_rs.run(hundred, engine_evaluations, 1, threads=1)))
    med = {key: statistics.median(values) for key, values in m.items()}

    print(f"run() at budget 1, four-items.txt, per call: {med['call'] * 1e6:.1f} µs "
          f"(a process of knapsack-rs: {med['process'] * 1e3:.2f} ms, "
          f"{med['process'] / med['call']:.0f}x)")
    print(f"10^9 evaluations, uncorrelated-100.txt, every CPU: module {med['module 1e9']:.3f} s, "
          f"program {med['program 1e9']:.3f} s, module/program "
          f"{med['module 1e9'] / med['program 1e9']:.3f}")
    print(f"4 x 10^9 evaluations, uncorrelated-100.txt, with a progress callback: "
          f"{med['progress 4e9']:.3f} s, {med['progress ratio'] - 1:+.2%} against none "
          f"(rounds {min(m['progress ratio']) - 1:+.2%} to {max(m['progress ratio']) - 1:+.2%}, "
          f"{len(reports) / rounds:.0f} reports a run); CPU time of all threads "
          f"{med['progress cpu ratio'] - 1:+.2%} (rounds {min(m['progress cpu ratio']) - 1:+.2%} "
          f"to {max(m['progress cpu ratio']) - 1:+.2%})")
    print(f"Ctrl-C to Interrupted, strongly-1000.txt: {med['ctrl-c'] * 1e3:.0f} ms on every CPU "
          f"(most {max(m['ctrl-c']) * 1e3:.0f} ms), {med['ctrl-c 1t'] * 1e3:.0f} ms on one "
          f"thread (most {max(m['ctrl-c 1t']) * 1e3:.0f} ms)")
    print(f"200 seeds x 10^5 evaluations, uncorrelated-100.txt: run_many "
          f"{med['run_many']:.3f} s, a shell loop of the program {med['loop']:.3f} s, "
          f"{med['loop'] / med['run_many']:.1f}x faster")
    numpy_rate = numpy_evaluations / med["numpy"]
    engine_rate = engine_evaluations / med["engine 1t"]
    print(f"one thread, uncorrelated-100.txt: numpy batch search {numpy_rate:.3g} "
          f"evaluations/s (not exact), the engine {engine_rate:.3g} evaluations/s, "
          f"{engine_rate / numpy_rate:.0f}x")
    run_table(build)


if __name__ == "__main__":
    main()
