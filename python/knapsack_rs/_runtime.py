"""How the module's searches run: progress, Ctrl-C and the interpreter's exit.

A search runs in the library without the GIL. The library answers every call
with ``(payload, complete, error)``: its result, or what the draws made in
full give when it was stopped, whether it ran to its end, and the exception
that stopped it. Here that becomes the result, :class:`Interrupted` or the
exception itself.
"""

from __future__ import annotations

import sys
import threading
import time

from . import _core  # type: ignore[attr-defined]  # the compiled module has no stub

# How long the interpreter's exit waits at most for the running searches to
# stop and return to Python. They stop within a block of the engine's work,
# tens of milliseconds.
_EXIT_WAIT = 1.0


class Interrupted(KeyboardInterrupt):
    """Ctrl-C stopped a search: what its draws made so far give is kept.

    A subclass of ``KeyboardInterrupt``: code that catches that catches this
    too, and an uncaught one ends the program as Ctrl-C does.

    Attributes
    ----------
    result : Result, Trace, numpy.ndarray, list or None
        For :func:`run`, the :class:`Result` of the first
        ``result.evaluations`` draws, exactly ``run`` with that budget; for
        :func:`trace`, the :class:`Trace` of those draws; None when the
        search was stopped before it had made any. For :func:`run_many`, the
        rows of the seeds whose runs ended, in the order of the seeds; for
        :func:`trace_many`, the list of their traces.
    """

    def __init__(self, message, result=None):
        super().__init__(message)
        self.result = result

    def __reduce__(self):
        return (type(self), (str(self), self.result))


def finish(payload, complete, error, build, describe):
    """The call's result, ``build(payload)``, or the exception to raise.

    ``describe(result)`` says what a stopped call kept, for the message.
    """
    result = None if payload is None else build(payload)
    if error is None and complete:
        return result
    if error is not None and not isinstance(error, KeyboardInterrupt):
        # A signal handler's or the progress callback's own exception.
        raise error
    why = "the interpreter is exiting" if error is None else "interrupted"
    raise Interrupted(f"{why}: {describe(result)}", result) from None


def seeds(values):
    """Any iterable of seeds (a generator, a range) as something numpy reads."""
    if hasattr(values, "__array__") or isinstance(values, (list, tuple)):
        return values
    if isinstance(values, (str, bytes)):
        raise TypeError(f"seeds must be an iterable of integers, not {type(values).__name__}")
    try:
        return list(values)
    except TypeError:
        raise TypeError(
            f"seeds must be an iterable of integers, not {type(values).__name__}"
        ) from None


def reporter(progress, total, unit, name):
    """What the library calls with (done, total): None, the user's callable,
    or a bar for ``progress=True``; and what to call once the call ends."""
    if progress is None or progress is False:
        return None, None
    if progress is True:
        return _bar(total, unit, name)
    if callable(progress):
        return progress, None
    raise TypeError(
        f"progress must be None, a bool or a callable taking (done, total), "
        f"not {type(progress).__name__}"
    )


def _in_notebook():
    shell = sys.modules.get("IPython")
    try:
        return shell is not None and "IPKernelApp" in shell.get_ipython().config
    except Exception:  # no IPython shell, or not a kernel's
        return False


def _bar(total, unit, name):
    stream = sys.stderr
    notebook = _in_notebook()
    try:
        terminal = stream is not None and stream.isatty()
    except (AttributeError, ValueError):
        terminal = False
    if not (terminal or notebook):
        return None, None
    try:
        if notebook:
            try:
                import ipywidgets  # type: ignore[import]  # noqa: F401  (tqdm.notebook needs it)
                from tqdm.notebook import tqdm  # type: ignore[import]
            except ImportError:
                from tqdm import tqdm  # type: ignore[import]
        else:
            from tqdm import tqdm  # type: ignore[import]
    except ImportError:
        line = _Line(stream, total, unit, name)
        return line.update, line.close
    # 1.2M evaluations, but 3/3 seeds.
    bar = tqdm(total=total, unit=unit, unit_scale=unit == "evaluations", desc=name, file=stream)

    def update(done, total):
        bar.update(done - bar.n)

    return update, bar.close


class _Line:
    """One line on stderr, redrawn in place: tqdm's bar when tqdm is not
    installed."""

    def __init__(self, stream, total, unit, name):
        self.stream = stream
        self.total = total
        self.unit = unit
        self.name = name
        self.start = time.monotonic()
        self.width = 0
        self.draw(0)

    def draw(self, done):
        elapsed = time.monotonic() - self.start
        share = done / self.total if self.total else 1.0
        text = f"{self.name}: {share:4.0%} {done}/{self.total} {self.unit}, {elapsed:.0f} s"
        if 0 < done < self.total:
            text += f", about {elapsed * (self.total - done) / done:.0f} s left"
        self.stream.write("\r" + text.ljust(self.width))
        self.stream.flush()
        self.width = len(text)

    def update(self, done, total):
        self.draw(done)

    def close(self):
        self.stream.write("\n")
        self.stream.flush()


def _stop_at_exit():
    """Stops the searches of other threads before the interpreter waits for
    those threads, and lets them return to Python before it goes away."""
    _core.stop_all()
    deadline = time.monotonic() + _EXIT_WAIT
    while _core.running_calls() and time.monotonic() < deadline:
        try:
            time.sleep(0.002)
        except KeyboardInterrupt:
            # A second Ctrl-C while exiting: the searches are stopping.
            pass


def _excepthook(kind, value, traceback, previous=sys.excepthook):
    """An uncaught Interrupted ends the program by SIGINT, as an uncaught
    KeyboardInterrupt does (Python tells that one by its exact type)."""
    if isinstance(value, Interrupted):
        _core.end_by_sigint()
    previous(kind, value, traceback)


def _install():
    # threading's own exit hooks run before it joins the threads that are
    # not daemons, which atexit's run after; both kinds of threads are
    # stopped then.
    register = getattr(threading, "_register_atexit", None)
    if register is not None:
        register(_stop_at_exit)
    else:  # pragma: no cover - every supported Python has it
        import atexit

        atexit.register(_stop_at_exit)
    sys.excepthook = _excepthook


_install()
