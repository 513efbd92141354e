"""One run split into parts, made apart (one job each) and joined.

The parts are the files of ``knapsack-rs-trace --part K/N``, made and read
by the same library: a part saved here joins with the program's ``--join``,
and the program's parts load here.
"""

from __future__ import annotations

import os

import numpy as np

# The package's stub does not name its extension module.
from . import _core  # type: ignore[attr-defined]
from ._errors import PartError


class TracePart:
    """Part K of N of one run: what its draws found, for :func:`join`.

    Part K scans evaluations ``(K-1)*B//N + 1`` to ``K*B//N`` of the run of
    budget B alone (none when N > B leaves it empty); N parts cost what the
    whole run costs.

    Attributes
    ----------
    part, parts : int
        K and N.
    evaluations, seed : int
        The run's budget and seed (glibc's seed 0 is recorded as 1, the
        same run).
    n : int
        The instance's number of items.
    draws : range
        The part's evaluations, counted from 1 over the whole run.
    table : numpy.ndarray
        The running maxima of its draws, the fields of :attr:`Trace.table`;
        the run's own rows are among them.
    """

    __slots__ = ("part", "parts", "evaluations", "seed", "n", "draws", "table", "_text", "_name")

    def __init__(self, text, name=None):
        from . import _TRACE_DTYPE, _read_only, _table

        text = bytes(text)
        # The name is the part's file, which messages show; as bytes, the
        # file system's own.
        part, parts, evaluations, seed, n, first, last, rows = _core.read_part(
            text, os.fsencode(name) if name else b""
        )
        self.part, self.parts, self.evaluations, self.seed, self.n = (
            part, parts, evaluations, seed, n,
        )
        self.draws = range(first, last + 1)
        _, evaluation, fitness, profit, weight, feasible, _ = rows
        self.table = _read_only(
            _table(_TRACE_DTYPE, evaluation, fitness, profit, weight, feasible)
        )
        self._text = text
        self._name = name

    def save(self, path):
        """Writes the part's file, as ``knapsack-rs-trace --part`` prints it.

        Parameters
        ----------
        path : str or os.PathLike

        Raises
        ------
        FileNotFoundError, PermissionError, IsADirectoryError, OSError
            The file cannot be written (the path is the exception's
            ``filename``).
        """
        with open(os.fspath(path), "wb") as out:
            out.write(self._text)

    def __bytes__(self):
        return self._text

    def __repr__(self):
        return (
            f"TracePart(part={self.part}/{self.parts}, evaluations={self.evaluations}, "
            f"seed={self.seed}, draws={self.draws.start}..{self.draws.stop - 1})"
        )

    def __reduce__(self):
        return (TracePart, (self._text, self._name))

    def __eq__(self, other):
        if not isinstance(other, TracePart):
            return NotImplemented
        return self._text == other._text

    __hash__ = None  # type: ignore[assignment]


def trace_part(instance, evaluations, seed, part, parts, *, threads=None):
    """Runs part ``part`` of ``parts`` of the run, alone.

    Parameters
    ----------
    instance : Instance
    evaluations : int
        The whole run's budget, 1 .. 2**32 - 1.
    seed : int
        0 .. 2**32 - 1.
    part, parts : int
        K and N, 1 <= K <= N <= 2**32 - 1.
    threads : int, optional
        As for :func:`run`; the part never depends on it.

    Returns
    -------
    TracePart

    Raises
    ------
    TypeError, ValueError, KeyboardInterrupt
        As :func:`run`; ValueError too for K outside 1 .. N.
    PartError
        Where :func:`engine_available` is False: a part starts in the middle
        of the run, which only glibc's generator allows.
    """
    from . import _UINT32_MAX, _budget, _instance, _integer, _seed, _threads

    instance = _instance(instance)
    evaluations, seed, threads = _budget(evaluations), _seed(seed), _threads(threads)
    parts = _integer(parts, "parts", 1, _UINT32_MAX)
    part = _integer(part, "part", 1, parts)
    text = _core.trace_part(instance._core, evaluations, seed, part, parts, threads)
    return TracePart(text)


def load_part(path):
    """Reads a part file (``knapsack-rs-trace --part`` or :meth:`TracePart.save`).

    Parameters
    ----------
    path : str or os.PathLike

    Returns
    -------
    TracePart

    Raises
    ------
    FileNotFoundError, PermissionError, IsADirectoryError
        The file cannot be opened or read (the path is the exception's
        ``filename``).
    PartError
        It is not a whole part file; the message names the file and the
        line, and so do the exception's ``file`` and ``line``.
    """
    path = os.fsdecode(os.fspath(path))
    with open(path, "rb") as file:
        text = file.read()
    return TracePart(text, path)


def join(instance, evaluations, seed, parts):
    """The run's trace from its parts, without scanning a draw.

    Parameters
    ----------
    instance : Instance
    evaluations : int
        1 .. 2**32 - 1.
    seed : int
        0 .. 2**32 - 1.
    parts : iterable of TracePart
        Exactly parts 1 .. N of this run, in any order.

    Returns
    -------
    Trace
        Equal to ``trace(instance, evaluations, seed)``, its best solution
        included, as ``knapsack-rs-trace --join`` prints it.

    Raises
    ------
    TypeError
        Something other than a TracePart among the parts.
    ValueError
        No part at all.
    PartError
        Parts of another run, a part given twice, parts missing; nothing is
        returned then. The message names the part by its place in
        ``parts`` (the exception's ``index``) and its file.
    """
    from . import Result, Trace, _TRACE_DTYPE, _budget, _instance, _seed, _table

    instance = _instance(instance)
    evaluations, seed = _budget(evaluations), _seed(seed)
    parts = list(parts)
    for part in parts:
        if not isinstance(part, TracePart):
            raise TypeError(f"parts must hold TracePart objects, not {type(part).__name__}")
    if not parts:
        raise ValueError("parts must hold at least one part")
    count, evaluation, fitness, profit, weight, feasible, best = _core.join_parts(
        instance._core, evaluations, seed, [p._text for p in parts],
        [os.fsencode(p._name) if p._name else b"" for p in parts],
    )
    table = _table(_TRACE_DTYPE, evaluation, fitness, profit, weight, feasible)
    last = table[-1]
    result = Result(
        count, last["fitness"], best, last["profit"], last["weight"], last["feasible"], seed
    )
    return Trace(table, result, instance)


__all__ = ["PartError", "TracePart", "join", "load_part", "trace_part"]
