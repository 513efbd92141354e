"""How searches run: progress, Ctrl-C keeping what was found, trace_many,
seeds from any iterable, the thread limit, and never an abort or a hang at
exit, on Ctrl-C during a join, or in a forked child. Exits, signals and
forks are tried in subprocesses."""
import os
import pickle
import signal
import subprocess
import sys
import textwrap
import threading
import time
import warnings

import numpy as np
import pytest

import knapsack_rs
from conftest import EXAMPLES

HUNDRED = EXAMPLES / "uncorrelated-100.txt"
THOUSAND = EXAMPLES / "strongly-1000.txt"
# Long enough that a call always runs when the signal or the exit comes.
ENDLESS = 2**32 - 1
# Generous: a loaded machine may be slow to start Python and schedule the
# search; a call left running would take hours.
TIMEOUT = 60


@pytest.fixture(scope="module")
def hundred():
    return knapsack_rs.load(HUNDRED)


@pytest.fixture(scope="module")
def thousand():
    return knapsack_rs.load(THOUSAND)


def child(code, *args, env=None, stdin=None, **options):
    """Runs `code` in a fresh interpreter that imports knapsack_rs."""
    prelude = "import os, signal, sys, threading, time\nimport knapsack_rs\n"
    return subprocess.Popen(
        [sys.executable, "-c", prelude + textwrap.dedent(code), *map(str, args)],
        env=env, stdin=stdin, text=True, **options)


def interrupt_soon(delay=0.3):
    """Sends this process SIGINT after `delay` seconds."""
    timer = threading.Timer(delay, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    return timer


def interrupted(call, delay=0.3):
    timer = interrupt_soon(delay)
    try:
        with pytest.raises(knapsack_rs.Interrupted) as raised:
            call()
    finally:
        timer.cancel()
    assert isinstance(raised.value, KeyboardInterrupt)
    return raised.value.result


# --- Seeds from any iterable, trace_many ------------------------------------

@pytest.mark.parametrize("make", [
    lambda: [2, 3, 5, 7],
    lambda: (2, 3, 5, 7),
    lambda: np.array([2, 3, 5, 7], dtype=np.int64),
    lambda: (s for s in (2, 3, 5, 7)),
    lambda: iter([np.uint8(2), np.int16(3), 5, 7]),
    lambda: map(int, "2357"),
    lambda: {2: "a", 3: "b", 5: "c", 7: "d"},
], ids=["list", "tuple", "array", "generator", "numpy-ints", "map", "dict"])
def test_seeds_may_be_any_iterable_of_integers(hundred, make):
    want = knapsack_rs.run_many(hundred, 500, [2, 3, 5, 7])
    assert np.array_equal(knapsack_rs.run_many(hundred, 500, make()), want)
    traces = knapsack_rs.trace_many(hundred, 500, make())
    assert [t.best.seed for t in traces] == [2, 3, 5, 7]
    assert knapsack_rs.run_many(hundred, 500, range(2, 8, 1)).shape == (6,)
    assert knapsack_rs.run_many(hundred, 500, iter([])).shape == (0,)
    assert knapsack_rs.trace_many(hundred, 500, []) == []


@pytest.mark.parametrize("seeds,error,match", [
    (5, TypeError, "iterable of integers, not int"),
    ("123", TypeError, "iterable of integers, not str"),
    ((s / 2 for s in range(3)), TypeError, "seeds must hold integers"),
    ((s for s in [1, 2**32]), ValueError, "seeds must lie in"),
    ((s for s in [True]), TypeError, "bool"),
])
def test_seeds_refused(hundred, seeds, error, match):
    for call in (knapsack_rs.run_many, knapsack_rs.trace_many):
        with pytest.raises(error, match=match):
            call(hundred, 10, seeds)
        if not isinstance(seeds, (int, str)):
            break  # a generator is spent


@pytest.mark.parametrize("name,evaluations,threads", [
    ("hundred", 3000, None),        # short runs, one per thread
    ("hundred", 3000, 1),
    ("thousand", 300_000, None),    # long runs, each over the threads
    ("thousand", 300_000, 3),
])
def test_trace_many_is_a_loop_of_traces(hundred, thousand, name, evaluations, threads):
    instance = {"hundred": hundred, "thousand": thousand}[name]
    seeds = [0, 2, 3, 2**32 - 1, 2]
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # 0 without 1: nothing to warn about
        traces = knapsack_rs.trace_many(instance, evaluations, seeds, threads=threads)
    assert len(traces) == len(seeds)
    for seed, got in zip(seeds, traces):
        want = knapsack_rs.trace(instance, evaluations, seed)
        assert np.array_equal(got.table, want.table), seed
        assert got.best == want.best and got.instance is instance
    with pytest.warns(UserWarning, match="seeds 0 and 1"):
        knapsack_rs.trace_many(instance, 10, [0, 1])


# --- The thread limit -------------------------------------------------------

def test_threads_are_at_most_four_per_usable_cpu(hundred):
    cpus = len(os.sched_getaffinity(0))
    assert knapsack_rs.run(hundred, 10, 1, threads=4 * cpus) == knapsack_rs.run(hundred, 10, 1)
    for call in (lambda t: knapsack_rs.run(hundred, 10, 1, threads=t),
                 lambda t: knapsack_rs.trace(hundred, 10, 1, threads=t),
                 lambda t: knapsack_rs.run_many(hundred, 10, [1], threads=t),
                 lambda t: knapsack_rs.trace_many(hundred, 10, [1], threads=t)):
        for threads in (4 * cpus + 1, 10**6):
            message = rf"threads must be in 1\.\.{4 * cpus}, got {threads} \(4 x the {cpus} usable"
            with pytest.raises(ValueError, match=message):
                call(threads)
        with pytest.raises(TypeError, match="threads"):
            call(2.0)
        with pytest.raises(TypeError, match="threads"):
            call(True)


# --- Progress ---------------------------------------------------------------

class Enough(Exception):
    pass


@pytest.mark.parametrize("name", ["run", "trace", "run_many", "trace_many"])
def test_progress_callbacks(thousand, name):
    # Endless calls, stopped by the callback's own exception, however fast
    # the machine.
    seeds = range(2, 10**5)
    calls = {
        "run": (lambda p: knapsack_rs.run(thousand, ENDLESS, 1, progress=p), ENDLESS),
        "trace": (lambda p: knapsack_rs.trace(thousand, ENDLESS, 1, threads=1, progress=p),
                  ENDLESS),
        "run_many": (lambda p: knapsack_rs.run_many(thousand, 10**6, seeds, progress=p),
                     len(seeds)),
        "trace_many": (lambda p: knapsack_rs.trace_many(thousand, 10**6, seeds, threads=2,
                                                        progress=p), len(seeds)),
    }
    call, total = calls[name]
    seen = []
    caller = threading.get_ident()

    def progress(done, total):
        seen.append((time.monotonic(), done, total, threading.get_ident()))
        # Some work done, seen in a few reports; a slow machine takes longer.
        if (done > 0 and len(seen) >= 3) or len(seen) == 300:
            raise Enough

    with pytest.raises(Enough):
        call(progress)
    assert all(t == total and ident == caller for _, _, t, ident in seen)
    dones = [done for _, done, _, _ in seen]
    assert dones == sorted(dones) and 0 < dones[-1] < total
    # About ten a second at most: never two within 50 ms (a slow machine
    # only spaces them more).
    times = [when for when, _, _, _ in seen]
    assert all(b - a >= 0.05 for a, b in zip(times, times[1:]))


def test_a_call_that_ends_reports_its_end_last(hundred, thousand):
    for call, total in ((lambda p: knapsack_rs.run(hundred, 10, 1, progress=p), 10),
                        (lambda p: knapsack_rs.run(thousand, 10**7, 1, progress=p), 10**7),
                        (lambda p: knapsack_rs.trace(hundred, 10, 1, progress=p), 10),
                        (lambda p: knapsack_rs.trace_many(hundred, 10, [1, 2], progress=p), 2),
                        (lambda p: knapsack_rs.run_many(thousand, 10**5, range(2, 60),
                                                        progress=p), 58)):
        seen = []
        call(lambda done, total: seen.append((done, total)))
        assert seen[-1] == (total, total)
        assert all(done < total for done, _ in seen[:-1])


def test_a_failing_callback_stops_the_search(thousand):
    def progress(done, total):
        raise ZeroDivisionError("from the callback")

    for call in (lambda: knapsack_rs.run(thousand, ENDLESS, 1, progress=progress),
                 lambda: knapsack_rs.trace_many(thousand, 10**8, range(2, 50),
                                                progress=progress),
                 lambda: knapsack_rs.run(thousand, 10, 1, progress=progress)):
        with pytest.raises(ZeroDivisionError, match="from the callback"):
            call()
    assert knapsack_rs.run(thousand, 10, 1) == knapsack_rs.run(thousand, 10, 1)


def test_progress_must_be_a_bool_or_a_callable(hundred):
    with pytest.raises(TypeError, match="progress must be"):
        knapsack_rs.run(hundred, 10, 1, progress="yes")


def test_a_bar_only_on_a_terminal(hundred, capfd):
    # pytest's stderr is a file, neither a terminal nor a notebook.
    for progress in (True, False, None):
        knapsack_rs.run(hundred, 10**6, 1, progress=progress)
        knapsack_rs.run_many(hundred, 10, [1, 2], progress=progress)
    assert capfd.readouterr().err == ""


@pytest.mark.parametrize("tqdm", [True, False], ids=["tqdm", "no-tqdm"])
def test_the_bar_on_a_terminal(tqdm):
    if tqdm:
        pytest.importorskip("tqdm")
    import pty

    leader, follower = pty.openpty()
    hide = "" if tqdm else "sys.modules['tqdm'] = None\n"
    proc = child(hide + textwrap.dedent(f"""
        instance = knapsack_rs.load({str(THOUSAND)!r})
        knapsack_rs.run(instance, 50_000_000, 1, threads=1, progress=True)
        knapsack_rs.run_many(instance, 10, [1, 2, 3], progress=True)
        """), stderr=follower)
    os.close(follower)
    chunks = []
    while True:
        try:
            chunk = os.read(leader, 65536)
        except OSError:  # the child closed its end
            break
        if not chunk:
            break
        chunks.append(chunk)
    os.close(leader)
    text = b"".join(chunks).decode()
    assert proc.wait(TIMEOUT) == 0, text
    assert "\r" in text and "100%" in text
    if tqdm:
        assert "50.0M/50.0M [" in text and "run_many: 100%" in text and " 3/3 [" in text
    else:
        assert "run: 100% 50000000/50000000 evaluations" in text
        assert "run_many: 100% 3/3 seeds" in text


# --- Ctrl-C keeps what was found --------------------------------------------

@pytest.mark.parametrize("threads", [None, 1])
def test_an_interrupted_run_is_the_run_of_its_evaluations(thousand, threads):
    # A second: some blocks of draws are done even on a slow machine.
    result = interrupted(lambda: knapsack_rs.run(thousand, ENDLESS, 3, threads=threads), 1.0)
    assert 0 < result.evaluations < ENDLESS
    assert result == knapsack_rs.run(thousand, result.evaluations, 3)
    trace = interrupted(lambda: knapsack_rs.trace(thousand, ENDLESS, 3, threads=threads), 1.0)
    want = knapsack_rs.trace(thousand, trace.best.evaluations, 3)
    assert 0 < trace.best.evaluations < ENDLESS
    assert np.array_equal(trace.table, want.table) and trace.best == want.best


def test_interrupted_says_what_it_kept(thousand):
    with pytest.raises(KeyboardInterrupt, match=r"stopped after \d+ evaluations of 4294967295"):
        timer = interrupt_soon()
        try:
            knapsack_rs.run(thousand, ENDLESS, 3)
        finally:
            timer.cancel()
    copy = pickle.loads(pickle.dumps(knapsack_rs.Interrupted("stopped", [1, 2])))
    assert str(copy) == "stopped" and copy.result == [1, 2]


@pytest.mark.parametrize("name", ["run_many", "trace_many"])
def test_interrupted_many_keep_the_seeds_that_ended(thousand, name):
    seeds = list(range(2, 2000))
    calls = {"run_many": knapsack_rs.run_many, "trace_many": knapsack_rs.trace_many}
    kept = interrupted(lambda: calls[name](thousand, 1_000_000, seeds))
    ended = [int(x["seed"]) for x in kept] if name == "run_many" else [t.best.seed for t in kept]
    assert len(ended) < len(seeds) and ended == sorted(ended)
    # Checked on a few: each is the run of its seed.
    for row in list(kept)[:3] + list(kept)[-3:]:
        if name == "run_many":
            want = knapsack_rs.run(thousand, 1_000_000, int(row["seed"]))
            assert (row["evaluations"], row["fitness"]) == (want.evaluations, want.fitness)
        else:
            want = knapsack_rs.trace(thousand, 1_000_000, row.best.seed)
            assert np.array_equal(row.table, want.table)
    # Long runs, one after the other: none ended.
    kept = interrupted(lambda: calls[name](thousand, ENDLESS, [2, 3]))
    assert len(kept) == 0
    assert knapsack_rs.run(thousand, 10, 1) == knapsack_rs.run(thousand, 10, 1)


# --- Never an abort, never a hang -------------------------------------------

RUNNING = f"""
instance = knapsack_rs.load({str(THOUSAND)!r})
calls = {{
    "run": lambda: knapsack_rs.run(instance, {ENDLESS}, 1),
    "trace": lambda: knapsack_rs.trace(instance, {ENDLESS}, 1, threads=1),
    "run_many": lambda: knapsack_rs.run_many(instance, 10**6, range(2, 10**5)),
    "trace_many": lambda: knapsack_rs.trace_many(instance, {ENDLESS}, [2, 3]),
}}
daemon = sys.argv[2] == "daemon"
def search():
    try:
        calls[sys.argv[1]]()
    except knapsack_rs.Interrupted as e:
        # A daemon thread printing as the interpreter ends may find stdout's
        # lock taken by the ending: Python's own hazard, not the module's.
        if not daemon:
            print("stopped:", type(e).__name__, flush=True)
worker = threading.Thread(target=search, daemon=daemon)
worker.start()
time.sleep(0.3)
print("ready", flush=True)
"""


@pytest.mark.parametrize("kind", ["thread", "daemon"])
@pytest.mark.parametrize("name", ["run", "trace", "run_many", "trace_many"])
def test_exiting_stops_the_calls_of_other_threads(name, kind):
    proc = child(RUNNING, name, kind, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = proc.communicate(timeout=TIMEOUT)
    assert proc.returncode == 0, err
    assert "terminate" not in err and err == ""
    assert out == ("ready\nstopped: Interrupted\n" if kind == "thread" else "ready\n")


@pytest.mark.parametrize("signals", [1, 2])
def test_ctrl_c_during_join(signals):
    proc = child(RUNNING + "worker.join()\n", "run", "thread",
                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert proc.stdout.readline() == "ready\n"
    for _ in range(signals):
        proc.send_signal(signal.SIGINT)
        time.sleep(0.05)
    out, err = proc.communicate(timeout=TIMEOUT)
    # Python ends by SIGINT after an uncaught KeyboardInterrupt.
    assert proc.returncode in (-signal.SIGINT, 128 + signal.SIGINT), (out, err)
    assert "KeyboardInterrupt" in err and "terminate" not in err, err
    # Python 3.11 takes a thread whose join Ctrl-C interrupted for ended, and
    # may finalize while it still prints; its search has stopped by then.
    assert "stopped: Interrupted\n".startswith(out), (out, err)


def test_an_uncaught_interrupted_ends_the_program_as_ctrl_c_does():
    # By SIGINT, once the interpreter has finalized (its output flushed), so
    # that a shell loop running the script stops too.
    proc = child(f"""
        print("before")
        threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
        knapsack_rs.run(knapsack_rs.load({str(THOUSAND)!r}), {ENDLESS}, 1)
        """, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = proc.communicate(timeout=TIMEOUT)
    assert proc.returncode == -signal.SIGINT, err
    assert out == "before\n" and "knapsack_rs.Interrupted: interrupted: stopped" in err


def test_a_call_started_while_exiting_stops_at_once():
    proc = child(f"""
        knapsack_rs._core.stop_all()
        try:
            knapsack_rs.run(knapsack_rs.load({str(THOUSAND)!r}), {ENDLESS}, 1)
        except knapsack_rs.Interrupted as e:
            print(e, e.result)
        """, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = proc.communicate(timeout=TIMEOUT)
    assert proc.returncode == 0, err
    assert out == (f"the interpreter is exiting: stopped before its first evaluation of "
                   f"{ENDLESS} None\n")


FORKED = f"""
import multiprocessing
instance = knapsack_rs.load({str(HUNDRED)!r})
def one(seed):
    return knapsack_rs.run(instance, 20_000, seed).fitness, len(knapsack_rs.trace_many(
        instance, 1000, [seed, seed + 1]))
want = [one(seed) for seed in range(2, 18)]
# Another thread keeps searching while the workers are forked: short runs
# that take turns with the C library's generator all the time.
worker = threading.Thread(target=lambda: knapsack_rs.run_many(instance, 1000, range(10**7)),
                          daemon=True)
worker.start()
time.sleep(0.2)
for round in range(3):
    with multiprocessing.get_context("fork").Pool(4, maxtasksperchild=2) as pool:
        assert pool.map(one, range(2, 18)) == want
print("ok", flush=True)
"""


def test_a_worker_forked_while_a_call_runs_can_search():
    proc = child(FORKED, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = proc.communicate(timeout=TIMEOUT)
    assert proc.returncode == 0, err
    assert out == "ok\n"


@pytest.fixture(scope="module")
def other_random(programs):
    """The environment that preloads another C library random(), where the
    plain search serves (as in test_plain_search.py)."""
    cache = (programs.build / "CMakeCache.txt").read_text()
    if "KNAPSACK_SANITIZE:BOOL=ON" in cache or "KNAPSACK_SANITIZE_THREAD:BOOL=ON" in cache:
        pytest.skip("a sanitized replacement cannot be preloaded into Python")
    library = programs.build / "tests" / "librandom-other.so"
    if not library.exists():
        pytest.fail(f"{library} is missing: build the tests first (make test)")
    return dict(os.environ, LD_PRELOAD=str(library))


PLAIN = f"""
import multiprocessing
assert not knapsack_rs.engine_available()
instance = knapsack_rs.load({str(HUNDRED)!r})
# Stopped by Ctrl-C: the run and the trace of the evaluations made.
for call in (knapsack_rs.run, knapsack_rs.trace):
    threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
    try:
        call(instance, {ENDLESS}, 3)
        raise SystemExit("not interrupted")
    except knapsack_rs.Interrupted as e:
        kept = e.result
    if call is knapsack_rs.run:
        assert 0 < kept.evaluations < {ENDLESS} and kept == knapsack_rs.run(instance, kept.evaluations, 3)
    else:
        again = knapsack_rs.trace(instance, kept.best.evaluations, 3)
        assert (kept.table == again.table).all() and kept.best == again.best
# Forked while another thread's plain search holds the C library's generator.
def one(seed):
    return knapsack_rs.run(instance, 2000, seed).fitness
want = [one(seed) for seed in range(2, 10)]
worker = threading.Thread(target=lambda: knapsack_rs.run(instance, {ENDLESS}, 1), daemon=True)
worker.start()
time.sleep(0.2)
with multiprocessing.get_context("fork").Pool(2, maxtasksperchild=2) as pool:
    assert pool.map(one, range(2, 10)) == want
print("ok", flush=True)
"""


def test_the_plain_search_stops_exactly_and_lets_forks_through(other_random):
    proc = child(PLAIN, env=other_random, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = proc.communicate(timeout=TIMEOUT)
    assert proc.returncode == 0, err
    assert out == "ok\n"


def test_the_bar_in_a_notebook(tmp_path, monkeypatch):
    nbformat = pytest.importorskip("nbformat")
    nbclient = pytest.importorskip("nbclient")
    pytest.importorskip("ipykernel")
    # The kernel is this interpreter's, and imports the module the tests do.
    package = os.path.dirname(os.path.dirname(knapsack_rs.__file__))
    monkeypatch.setenv("PYTHONPATH", package)
    monkeypatch.setenv("PYDEVD_DISABLE_FILE_VALIDATION", "1")
    notebook = nbformat.v4.new_notebook(cells=[nbformat.v4.new_code_cell(textwrap.dedent(f"""
        import knapsack_rs
        instance = knapsack_rs.load({str(HUNDRED)!r})
        print(knapsack_rs.run(instance, 10**6, 2, progress=True).evaluations)
        """))])
    nbclient.NotebookClient(notebook, timeout=TIMEOUT, kernel_name="python3",
                            resources={"metadata": {"path": str(tmp_path)}}).execute()
    outputs = notebook.cells[0].outputs
    assert [o["text"] for o in outputs if o.get("name") == "stdout"] == ["1000000\n"]
    bar = "".join(o.get("text", "") for o in outputs if o.get("name") == "stderr")
    widgets = [o for o in outputs if o["output_type"] == "display_data"]
    # tqdm's widget with ipywidgets, else a line of text.
    assert widgets or "100%" in bar, outputs
