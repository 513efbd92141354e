"""Your own search beside the baseline: a problem that scores exactly as the
program scores, counts its evaluations against a budget, and records the
run's improvements in an IOHprofiler data set as knapsack-rs-trace --ioh
records random search's."""

from __future__ import annotations

import os
import warnings

import numpy as np

from . import _core  # type: ignore[attr-defined]

__all__ = ["BudgetExhausted", "LoggedProblem"]

# The name random search's runs are recorded under.
BASELINE = "random-search"


class BudgetExhausted(Exception):
    """An evaluation asked of a logged problem beyond its budget.

    Ending the ``with`` block of :meth:`Instance.logged` with it is the
    normal end of a run that used its whole budget: the run is recorded and
    the exception goes no further.

    Attributes
    ----------
    problem : LoggedProblem
        The problem whose budget is spent.
    """

    def __init__(self, message, problem=None):
        super().__init__(message)
        self.problem = problem

    def __reduce__(self):
        return (BudgetExhausted, (str(self),))


BudgetExhausted.__module__ = "knapsack_rs"


class LoggedProblem:
    """The problem ``f`` of :meth:`Instance.logged`, used as
    ``with instance.logged(...) as f:``.

    ``f(x)`` is ``instance.fitness(x)``, the same float, and counts one
    evaluation per solution (one per row of a 2-D array). At the end of the
    ``with`` block, the strict improvements of the run are appended to the
    data set; an exception other than :class:`BudgetExhausted` appends
    nothing.

    Attributes
    ----------
    instance : Instance
    budget : int
        Evaluations the run may make.
    evaluations : int
        Evaluations made so far.
    remaining : int
        ``budget - evaluations``.
    best : float or None
        The best fitness so far (the first one reached), None before the
        first evaluation.
    best_solution : numpy.ndarray or None
        A read-only copy of the solution that scored ``best``.
    improvements : numpy.ndarray
        The strict improvements so far (``evaluation``, ``fitness``).
    seed, algorithm, directory, function_id, function_name, instance_id
        As given to :meth:`Instance.logged`.
    """

    # Set once, by __init__ (see __setattr__).
    instance: object
    directory: str
    budget: int
    seed: int
    algorithm: str
    function_id: int
    function_name: str
    instance_id: int

    __slots__ = ("instance", "budget", "seed", "algorithm", "directory", "function_id",
                 "function_name", "instance_id", "_evaluations", "_best", "_best_solution",
                 "_rows", "_state")

    def __init__(self, instance, directory, budget, seed, algorithm, function_id,
                 function_name, instance_id):
        given = {"instance": instance, "directory": directory, "budget": budget, "seed": seed,
                 "algorithm": algorithm, "function_id": function_id,
                 "function_name": function_name, "instance_id": instance_id}
        for name, value in given.items():
            object.__setattr__(self, name, value)
        self._evaluations = 0
        self._best = None
        self._best_solution = None
        # (evaluation, fitness) of each strict improvement, in order.
        self._rows = []
        self._state = "ready"
        # What the folder cannot take is refused now, before any evaluation.
        _core.check_logged(*self._data_set())

    def __setattr__(self, name, value):
        # What the run was given is what the data set records.
        if not name.startswith("_"):
            raise AttributeError(f"LoggedProblem.{name} is read-only")
        object.__setattr__(self, name, value)

    def _data_set(self):
        return (os.fsencode(self.directory), self.algorithm, self.function_id,
                self.function_name, self.instance_id, self.instance._core, self.budget,
                self.seed)

    @property
    def evaluations(self):
        """Evaluations made so far."""
        return self._evaluations

    @property
    def remaining(self):
        """Evaluations left in the budget."""
        return self.budget - self._evaluations

    @property
    def best(self):
        """The best fitness so far, None before the first evaluation."""
        return self._best

    @property
    def best_solution(self):
        """A read-only copy of the solution that scored ``best``."""
        return self._best_solution

    @property
    def improvements(self):
        """The run's strict improvements so far, a structured array with
        fields ``evaluation`` (counted from 1) and ``fitness``: the rows the
        data set records, as ``Trace.table`` holds random search's."""
        table = np.empty(len(self._rows), dtype=[("evaluation", np.uint64),
                                                 ("fitness", np.float64)])
        if self._rows:
            table["evaluation"], table["fitness"] = zip(*self._rows)
        table.setflags(write=False)
        return table

    def __enter__(self):
        if self._state != "ready":
            raise RuntimeError("a logged problem records one run: call logged() again for another")
        self._state = "running"
        return self

    def __exit__(self, kind, error, traceback):
        if self._state != "running":
            return False
        self._state = "done"
        finished = error is None or (isinstance(error, BudgetExhausted)
                                     and error.problem is self)
        if not finished:
            return False
        if not self._rows:
            warnings.warn("the run made no evaluation: nothing is appended to the data set",
                          UserWarning, stacklevel=2)
            return error is not None
        evaluation = np.array([row[0] for row in self._rows], dtype=np.uint64)
        fitness = np.array([row[1] for row in self._rows], dtype=np.float64)
        # Checked again under the data set's lock, then appended.
        _core.append_logged(*self._data_set(), evaluation, fitness)
        return error is not None

    def __call__(self, x):
        """The fitness of one solution (a float), or of each row of a 2-D
        array (a float64 array), exactly as ``instance.fitness(x)``.

        Raises
        ------
        BudgetExhausted
            The budget cannot take these evaluations (none of them is made).
        RuntimeError
            Outside the ``with`` block.
        TypeError, ValueError
            As :meth:`Instance.fitness`; no evaluation is counted.
        """
        if self._state != "running":
            raise RuntimeError(
                "evaluate inside the with block: with instance.logged(...) as f: ..."
                if self._state == "ready" else "this run is over: call logged() again")
        array = np.asarray(x)
        count = array.shape[0] if array.ndim == 2 else 1
        if count > self.remaining:
            raise BudgetExhausted(
                f"the budget of {self.budget} evaluations is spent"
                if self.remaining == 0 else
                f"{count} evaluations asked, {self.remaining} left of the budget of "
                f"{self.budget}",
                self,
            )
        scores = self.instance.fitness(x)
        if array.ndim != 2:
            self._improve(scores, array, 0)
            self._evaluations += 1
            return scores
        # Each row is an evaluation of its own, in order.
        best = -np.inf if self._best is None else self._best
        running = np.maximum.accumulate(np.concatenate(([best], scores)))
        for row in np.flatnonzero(scores > running[:-1]):
            self._improve(float(scores[row]), array[row], int(row))
        self._evaluations += count
        return scores

    def _improve(self, score, solution, offset):
        if self._best is not None and not score > self._best:
            return
        self._best = float(score)
        copy = np.array(solution, dtype=bool)
        copy.setflags(write=False)
        self._best_solution = copy
        self._rows.append((self._evaluations + offset + 1, self._best))

    def __repr__(self):
        return (f"LoggedProblem(algorithm={self.algorithm!r}, evaluations={self._evaluations}, "
                f"budget={self.budget}, best={self._best!r}, seed={self.seed})")


LoggedProblem.__module__ = "knapsack_rs"


def logged(instance, directory, budget, seed, algorithm, function_id, function_name,
           instance_id, check_integer, safe_name):
    """Instance.logged, its arguments checked by the package's rules."""
    directory = os.fsdecode(os.fspath(directory))
    if not directory:
        raise ValueError("directory must not be empty")
    budget = check_integer(budget, "budget", 1, 2**32 - 1)
    seed = check_integer(seed, "seed", 0, 2**32 - 1)
    function_id = check_integer(function_id, "function_id", 1, 2**31 - 1)
    instance_id = check_integer(instance_id, "instance_id", 0, 2**31 - 1)
    if not isinstance(algorithm, str):
        raise TypeError(f"algorithm must be a str, not {type(algorithm).__name__}")
    if not _core.is_safe_function_name(algorithm):
        raise ValueError(f"algorithm takes only letters, digits, '-' and '_', got {algorithm!r}")
    if algorithm == BASELINE:
        raise ValueError(
            f"algorithm {BASELINE!r} names the baseline's runs (run, trace, write_ioh): "
            "give your search a name of its own"
        )
    function_name = safe_name(function_name)
    return LoggedProblem(instance, directory, budget, seed, algorithm, function_id,
                         function_name, instance_id)
