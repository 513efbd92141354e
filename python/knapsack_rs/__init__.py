"""The exact random search of knapsack-rs for the 0/1 knapsack problem.

Every result is the program's, bit for bit: ``run(instance, evaluations,
seed)`` gives what ``knapsack-rs FILE EVALUATIONS SEED`` prints, and
``trace`` the rows of ``knapsack-rs-trace``. The arguments are checked here,
the numpy way (``TypeError`` for a wrong type, ``ValueError`` for a wrong
value), before the library sees them.

Examples
--------
>>> import knapsack_rs
>>> instance = knapsack_rs.Instance([10, 7, 3, 8], [5, 2, 4, 6], 10)
>>> r = knapsack_rs.run(instance, 1000, 1)
>>> f"{r.evaluations} {r.fitness:g}"
'1000 17'
"""

from __future__ import annotations

import operator
import os
import warnings

import numpy as np

from . import _core
from . import _logged
from ._errors import DataSetError, InstanceError
from ._logged import BudgetExhausted, LoggedProblem
from ._merge import merge

__all__ = [
    "BudgetExhausted",
    "DataSetError",
    "Instance",
    "InstanceError",
    "LoggedProblem",
    "Result",
    "Trace",
    "engine_available",
    "generate",
    "load",
    "merge",
    "run",
    "run_many",
    "trace",
]

__version__ = "0.1.0"

_INT32_MIN = -(2**31)
_INT32_MAX = 2**31 - 1
_UINT32_MAX = 2**32 - 1
_LAYOUTS = ("kp", "items", "pairs", "csv")
_KINDS = ("uncorrelated", "weakly", "strongly", "inverse", "almost", "subset", "similar")

merge.__module__ = __name__


def _integer(value, name, low, high):
    """``value`` as a Python int in low..high: TypeError, ValueError."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be an integer, not bool")
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None
    if not low <= number <= high:
        raise ValueError(f"{name} must be in {low}..{high}, got {number}")
    return number


def _threads(threads):
    """0 for every usable CPU (None), else a count of at least 1."""
    if threads is None:
        return 0
    return _integer(threads, "threads", 1, _UINT32_MAX)


def _integer_array(values, name, low, high, dtype):
    """A 1-D C-contiguous array of ``dtype`` holding exactly ``values``.

    Refuses what is not integer data (a float array is never truncated) and
    values outside low..high; never casts unsafely.
    """
    array = np.asarray(values)
    if array.ndim != 1:
        raise ValueError(f"{name} must be 1-D, got shape {array.shape}")
    if array.size == 0 and not isinstance(values, np.ndarray):
        # np.asarray([]) is float64, yet an empty list holds no float.
        array = np.empty(0, dtype=np.int64)
    if array.dtype.kind == "O":
        items = []
        for item in array:
            if isinstance(item, (bool, np.bool_)):
                raise TypeError(f"{name} must hold integers, not bool")
            try:
                items.append(operator.index(item))
            except TypeError:
                raise TypeError(
                    f"{name} must hold integers, not {type(item).__name__}"
                ) from None
        bad = [x for x in items if not low <= x <= high]
        if bad:
            raise ValueError(f"{name} must lie in {low}..{high}, got {bad[0]}")
        return np.array(items, dtype=dtype)
    if array.dtype.kind not in "iu":
        raise TypeError(f"{name} must hold integers, got dtype {array.dtype}")
    if array.size:
        smallest, largest = int(array.min()), int(array.max())
        if smallest < low or largest > high:
            value = smallest if smallest < low else largest
            raise ValueError(f"{name} must lie in {low}..{high}, got {value}")
    return np.ascontiguousarray(array, dtype=dtype)


def _read_only(array):
    """A read-only view of `array`, which the caller no longer writes: with
    its base read-only too, the view cannot be made writeable again."""
    array.setflags(write=False)
    view = array.view()
    view.setflags(write=False)
    return view


def _check_readable(path):
    """Raises the OSError that opening ``path`` raises (FileNotFoundError,
    PermissionError, IsADirectoryError), as Python's own open() does."""
    with open(path, "rb"):
        pass


class Instance:
    """A 0/1 knapsack instance and its scoring.

    A solution scores its total profit less ``penalty_factor`` per unit of
    weight above the capacity, exactly as knapsack-rs scores it.

    Parameters
    ----------
    profits, weights : array_like of int
        1-D integer arrays of equal length, values in the signed 32-bit
        range. Float or bool data raises ``TypeError``: nothing is truncated.
    capacity : int
        In the signed 32-bit range.

    Attributes
    ----------
    n : int
        The number of items.
    profits, weights : numpy.ndarray
        Read-only int32 arrays.
    capacity : int
    penalty_factor : float
        The largest truncated quotient profit // weight over the items of
        positive weight and non-negative profit, 0.0 when there is none,
        computed as the program computes it when it loads a file.

    Raises
    ------
    TypeError
        Non-integer data or capacity.
    ValueError
        Arrays not 1-D, of different lengths, or values outside 32 bits.

    See Also
    --------
    load : an instance file.
    generate : an instance of knapsack-rs-gen.

    Examples
    --------
    >>> instance = Instance([10, 7, 3, 8], [5, 2, 4, 6], 10)
    >>> instance
    Instance(n=4, capacity=10, penalty_factor=3.0)
    >>> instance.fitness([True, True, False, False])
    17.0
    """

    __slots__ = ("_core", "_profits", "_weights", "_source", "_hash")

    def __init__(self, profits, weights, capacity):
        profits = _integer_array(profits, "profits", _INT32_MIN, _INT32_MAX, np.int32)
        weights = _integer_array(weights, "weights", _INT32_MIN, _INT32_MAX, np.int32)
        if profits.shape != weights.shape:
            raise ValueError(
                f"profits and weights must have the same length, "
                f"got {profits.size} and {weights.size}"
            )
        capacity = _integer(capacity, "capacity", _INT32_MIN, _INT32_MAX)
        self._adopt(_core.Knapsack(profits, weights, capacity), None)

    def _adopt(self, knapsack, source):
        self._core = knapsack
        self._profits = _read_only(knapsack.profits)
        self._weights = _read_only(knapsack.weights)
        self._source = source
        self._hash = None

    @classmethod
    def _of(cls, knapsack, source):
        instance = cls.__new__(cls)
        instance._adopt(knapsack, source)
        return instance

    @classmethod
    def load(cls, path, layout=None, *, name=None):
        """Reads an instance file.

        Parameters
        ----------
        path : str or os.PathLike
        layout : {None, "kp", "items", "pairs", "csv"}, optional
            None: the format knapsack-rs reads, with the program's own
            reader. Otherwise one of the layouts of knapsack-rs-convert,
            read by the converter's own code.
        name : str, optional
            With ``layout="csv"``: the block of that name (the first block
            when None).

        Returns
        -------
        Instance

        Raises
        ------
        FileNotFoundError, PermissionError, IsADirectoryError
            The file cannot be opened.
        InstanceError
            The file does not hold an instance of that layout; the message
            is the reader's line (file, line, number).
        ValueError
            An unknown layout, or ``name`` without ``layout="csv"``.
        """
        path = os.fsdecode(os.fspath(path))
        if layout is not None and layout not in _LAYOUTS:
            raise ValueError(f"layout must be None or one of {_LAYOUTS}, got {layout!r}")
        if name is not None:
            if layout != "csv":
                raise ValueError("name chooses a block of a csv file: layout must be 'csv'")
            if not isinstance(name, str):
                raise TypeError(f"name must be a str, not {type(name).__name__}")
            name = name.strip()
            if not name:
                raise ValueError("name must not be empty")
        _check_readable(path)
        # The converter's reader takes "-" for standard input; here it is a
        # file of that name.
        if path == "-":
            path = os.path.join(".", path)
        # As bytes: a file name need not be valid UTF-8.
        if layout is None:
            knapsack = _core.load(os.fsencode(path))
        else:
            knapsack = _core.load_layout(os.fsencode(path), layout, name)
        return cls._of(knapsack, path)

    @classmethod
    def generate(cls, kind, n, r, seed, *, fraction="0.5"):
        """The instance that ``knapsack-rs-gen kind n r seed`` writes.

        Parameters
        ----------
        kind : {"uncorrelated", "weakly", "strongly", "inverse", "almost", \
"subset", "similar"}
        n : int
            Items, 0 .. 2**31 - 1.
        r : int
            The data range, 1 .. 2**31 - 1.
        seed : int
            0 .. 2**64 - 1.
        fraction : str or float, optional
            The capacity as a fraction of the total weight, the program's
            FRACTION: a decimal from 0 to 1 with at most 9 decimals, taken
            exactly from its text ("0.29" of 100 is 29); a float is taken
            as its shortest text, ``repr(0.29) == "0.29"``.

        Returns
        -------
        Instance

        Raises
        ------
        TypeError
            A non-integer n, r or seed; a fraction neither str nor number.
        ValueError
            An unknown kind, a value out of range, a fraction not a decimal
            of 0 .. 1, or an r too large for the class (values or capacity
            beyond 32 bits), as the program refuses.
        """
        if kind not in _KINDS:
            raise ValueError(f"kind must be one of {_KINDS}, got {kind!r}")
        n = _integer(n, "n", 0, _INT32_MAX)
        r = _integer(r, "r", 1, _INT32_MAX)
        seed = _integer(seed, "seed", 0, 2**64 - 1)
        if isinstance(fraction, (bool, np.bool_)) or not isinstance(
            fraction, (str, int, float, np.integer, np.floating)
        ):
            raise TypeError(f"fraction must be a str or a number, not {type(fraction).__name__}")
        text = fraction if isinstance(fraction, str) else repr(
            float(fraction) if isinstance(fraction, (float, np.floating)) else int(fraction)
        )
        return cls._of(_core.generate(kind, n, r, seed, text), None)

    @property
    def n(self):
        """The number of items."""
        return self._core.item_count

    @property
    def profits(self):
        """The profits, a read-only int32 array."""
        return self._profits

    @property
    def weights(self):
        """The weights, a read-only int32 array."""
        return self._weights

    @property
    def capacity(self):
        """The capacity."""
        return self._core.capacity

    @property
    def penalty_factor(self):
        """What each unit of weight above the capacity costs."""
        return self._core.penalty_factor

    def fitness(self, x):
        """Scores solutions exactly as the program scores its draws.

        Parameters
        ----------
        x : array_like of bool
            One solution of length n, or a 2-D array of solutions, one per
            row. Integer arrays of 0 and 1 are taken too.

        Returns
        -------
        float or numpy.ndarray
            The score of the solution, or one float64 per row.

        Raises
        ------
        TypeError
            Float or other non-boolean data.
        ValueError
            A wrong shape or length, or integers other than 0 and 1.
        """
        array = np.asarray(x)
        if array.dtype.kind in "iu":
            if array.size and (array.min() < 0 or array.max() > 1):
                raise ValueError("x must hold only 0 and 1 (or booleans)")
            array = array.astype(bool)
        elif array.dtype.kind != "b":
            if array.size == 0 and not isinstance(x, np.ndarray):
                array = array.astype(bool)
            else:
                raise TypeError(f"x must hold booleans, got dtype {array.dtype}")
        if array.ndim not in (1, 2) or array.shape[-1] != self.n:
            raise ValueError(
                f"x must have shape ({self.n},) or (m, {self.n}), got {array.shape}"
            )
        rows = 1 if array.ndim == 1 else array.shape[0]
        scores = _core.fitness(self._core, np.ascontiguousarray(array.reshape(rows, self.n)))
        return float(scores[0]) if array.ndim == 1 else scores

    def __repr__(self):
        source = f", file={self._source!r}" if self._source is not None else ""
        return (
            f"Instance(n={self.n}, capacity={self.capacity}, "
            f"penalty_factor={self.penalty_factor!r}{source})"
        )

    def __reduce__(self):
        return (_restore_instance, (self._profits, self._weights, self.capacity, self._source))

    def __eq__(self, other):
        if not isinstance(other, Instance):
            return NotImplemented
        return (
            self.capacity == other.capacity
            and np.array_equal(self._profits, other._profits)
            and np.array_equal(self._weights, other._weights)
        )

    def __hash__(self):
        # The data set's digest of n, the capacity, the profits and the
        # weights: what equality compares, the same in every process.
        if self._hash is None:
            self._hash = hash(_core.instance_digest(self._core))
        return self._hash

    def logged(self, directory, budget, seed, *, algorithm, function_id=1, function_name=None,
               instance_id=1):
        """A problem for your own search, recorded beside the baseline.

        Used as ``with instance.logged(...) as f:``, ``f(x)`` scores exactly
        as ``instance.fitness(x)`` and counts the evaluations; at the end of
        the block the run's strict improvements are appended to the
        IOHprofiler data set in ``directory``, in the format, with the checks
        and the lock of :meth:`Trace.write_ioh`, under ``algId = algorithm``.

        Give each algorithm its own folder: with random search's runs in
        ``DIR/random-search`` (``Trace.write_ioh``) and yours in
        ``DIR/<algorithm>``, IOHanalyzer loads ``DIR`` as one comparison.

        Parameters
        ----------
        directory : str or os.PathLike
            The data set's folder, created when it does not exist.
        budget : int
            1 .. 2**32 - 1 evaluations. A run that stops before it is
            recorded at its budget, its best carried to the budget's row, as
            random search's runs are.
        seed : int
            0 .. 2**32 - 1, the seed your search drew with, recorded with the
            run as the trace program records seeds (0 as 1): the data set
            refuses a second run of the same instance id and seed.
        algorithm : str
            Letters, digits, '-' and '_'; not "random-search", the
            baseline's name.
        function_id, function_name, instance_id
            As for :meth:`Trace.write_ioh`.

        Returns
        -------
        LoggedProblem
            ``f``: ``f(x)``, ``f.evaluations``, ``f.remaining``, ``f.best``,
            ``f.best_solution``.

        Raises
        ------
        DataSetError
            Now, before any evaluation, when the folder cannot take the run:
            another algorithm, budget, n, instance under this instance id,
            name for the function id, or this seed already there. Again at
            the end of the block, checked under the lock, when the folder
            changed meanwhile; nothing is appended then.
        PermissionError, NotADirectoryError, OSError
            The folder or its files cannot be written.
        TypeError, ValueError
            Arguments of the wrong type or out of range.

        Notes
        -----
        ``f(x)`` beyond the budget raises :class:`BudgetExhausted`, and
        nothing is evaluated; ending the block with it records the run and
        goes no further. Any other exception in the block appends nothing.
        A block that made no evaluation appends nothing and warns.

        Examples
        --------
        >>> import tempfile, numpy as np
        >>> instance = Instance([10, 7, 3, 8], [5, 2, 4, 6], 10)
        >>> folder = tempfile.mkdtemp()
        >>> with instance.logged(folder, 100, 1, algorithm="all-in") as f:
        ...     f(np.ones(4, dtype=bool))
        7.0
        """
        return _logged.logged(self, directory, budget, seed, algorithm, function_id,
                              function_name, instance_id, _integer,
                              lambda name: _function_name(self, name))

    def save(self, path):
        """Writes the instance in the format knapsack-rs reads.

        The file holds n, the profits, the weights and the capacity, one
        line each, as knapsack-rs-gen and knapsack-rs-convert write it:
        ``load(path)`` gives an equal instance back. An existing file is
        replaced.

        Parameters
        ----------
        path : str or os.PathLike

        Raises
        ------
        FileNotFoundError, PermissionError, IsADirectoryError, OSError
            The file cannot be written (the path is the exception's
            ``filename``).
        """
        path = os.fspath(path)
        text = "\n".join(
            (
                str(self.n),
                " ".join(map(str, self._profits.tolist())),
                " ".join(map(str, self._weights.tolist())),
                str(self.capacity),
            )
        )
        with open(path, "w", encoding="ascii", newline="\n") as file:
            file.write(text + "\n")


def _restore_instance(profits, weights, capacity, source):
    instance = Instance(profits, weights, capacity)
    instance._source = source
    return instance


def load(path, layout=None, *, name=None):
    """Reads an instance file: the same as :meth:`Instance.load`."""
    return Instance.load(path, layout, name=name)


def generate(kind, n, r, seed, *, fraction="0.5"):
    """A generated instance: the same as :meth:`Instance.generate`."""
    return Instance.generate(kind, n, r, seed, fraction=fraction)


load.__doc__ = Instance.load.__doc__
generate.__doc__ = Instance.generate.__doc__


def _set_once(value, name, attribute):
    """Sets an attribute of a read-only value, from its own __init__."""
    object.__setattr__(value, name, attribute)


def _read_only_attribute(value, name, _new=None):
    """Results and traces are values: their attributes are never changed."""
    raise AttributeError(
        f"{type(value).__name__}.{name} is read-only: {type(value).__name__} is a value "
        "(make a new one instead)"
    )


def _undeletable_attribute(value, name):
    _read_only_attribute(value, name)


class Result:
    """The result of one run: what knapsack-rs prints, and more.

    Attributes
    ----------
    evaluations : int
        The evaluations made (the budget).
    fitness : float
        The best fitness, the first one reached in drawing order.
        ``f"{r.evaluations} {r.fitness:g}"`` is the program's line.
    solution : numpy.ndarray
        The best solution, a read-only bool array of length n.
    profit, weight : int
        Its total profit and weight, summed exactly.
    feasible : bool
        Whether its weight is within the capacity.
    seed : int
        The seed of the run.
    """

    __slots__ = ("evaluations", "fitness", "solution", "profit", "weight", "feasible", "seed")

    def __init__(self, evaluations, fitness, solution, profit, weight, feasible, seed):
        _set_once(self, "evaluations", int(evaluations))
        _set_once(self, "fitness", float(fitness))
        _set_once(self, "solution", _read_only(np.array(solution, dtype=bool)))
        _set_once(self, "profit", int(profit))
        _set_once(self, "weight", int(weight))
        _set_once(self, "feasible", bool(feasible))
        _set_once(self, "seed", int(seed))

    __setattr__ = _read_only_attribute
    __delattr__ = _undeletable_attribute

    def __repr__(self):
        return (
            f"Result(evaluations={self.evaluations}, fitness={self.fitness:g}, "
            f"profit={self.profit}, weight={self.weight}, "
            f"feasible={self.feasible}, seed={self.seed})"
        )

    def __reduce__(self):
        return (
            Result,
            (self.evaluations, self.fitness, self.solution, self.profit, self.weight,
             self.feasible, self.seed),
        )

    def __eq__(self, other):
        if not isinstance(other, Result):
            return NotImplemented
        return all(
            getattr(self, key) == getattr(other, key) for key in self.__slots__ if key != "solution"
        ) and np.array_equal(self.solution, other.solution)

    __hash__ = None


def _instance(instance):
    if not isinstance(instance, Instance):
        raise TypeError(f"instance must be an Instance, not {type(instance).__name__}")
    return instance


def _budget(evaluations):
    return _integer(evaluations, "evaluations", 1, _UINT32_MAX)


def _seed(seed):
    return _integer(seed, "seed", 0, _UINT32_MAX)


def run(instance, evaluations, seed, *, threads=None):
    """Runs the random search as knapsack-rs does.

    Parameters
    ----------
    instance : Instance
    evaluations : int
        The budget, 1 .. 2**32 - 1.
    seed : int
        0 .. 2**32 - 1. glibc seeds 0 and 1 alike.
    threads : int, optional
        Threads to search with; None: every CPU the process may use for a
        long run, as the program does. The result never depends on it.

    Returns
    -------
    Result
        ``f"{r.evaluations} {r.fitness:g}"`` is the program's line for the
        same file, budget and seed.

    Raises
    ------
    TypeError
        A non-integer budget, seed or thread count.
    ValueError
        A budget, seed or thread count out of range.
    KeyboardInterrupt
        Ctrl-C during the run (in the main thread), within about 100 ms.
    """
    instance = _instance(instance)
    evaluations, seed, threads = _budget(evaluations), _seed(seed), _threads(threads)
    return Result(*_core.run(instance._core, evaluations, seed, threads), seed)


_TRACE_DTYPE = np.dtype(
    [
        ("evaluation", np.uint64),
        ("fitness", np.float64),
        ("profit", np.int64),
        ("weight", np.int64),
        ("feasible", np.bool_),
    ]
)

_RUNS_DTYPE = np.dtype(
    [
        ("seed", np.uint32),
        ("evaluations", np.uint32),
        ("fitness", np.float64),
        ("profit", np.int64),
        ("weight", np.int64),
        ("feasible", np.bool_),
    ]
)


class Trace:
    """Every strict improvement of one run, as knapsack-rs-trace prints them.

    Attributes
    ----------
    table : numpy.ndarray
        A read-only structured array with fields ``evaluation`` (counted
        from 1), ``fitness``, ``profit``, ``weight`` and ``feasible``, one row
        per improvement in drawing order. The first row is evaluation 1, the
        last the best of the run.
    best : Result
        The run's result, as :func:`run` gives it.
    instance : Instance
    """

    __slots__ = ("table", "best", "instance")

    def __init__(self, table, best, instance):
        _set_once(self, "table", _read_only(np.array(table)))
        _set_once(self, "best", best)
        _set_once(self, "instance", instance)

    __setattr__ = _read_only_attribute
    __delattr__ = _undeletable_attribute

    def __len__(self):
        return len(self.table)

    def __repr__(self):
        return (
            f"Trace(rows={len(self.table)}, evaluations={self.best.evaluations}, "
            f"best={self.best.fitness:g}, seed={self.best.seed})"
        )

    def __reduce__(self):
        return (Trace, (self.table, self.best, self.instance))

    def best_at(self, budgets):
        """The best fitness after each budget.

        The trace holds every prefix of the run: the best after b
        evaluations is what ``run(instance, b, seed)`` gives.

        Parameters
        ----------
        budgets : int or array_like of int
            Each in 1 .. evaluations of the run.

        Returns
        -------
        float or numpy.ndarray
            float64, the shape of ``budgets``.

        Raises
        ------
        TypeError
            Non-integer budgets.
        ValueError
            A budget outside 1 .. evaluations.
        """
        scalar = np.ndim(budgets) == 0
        values = np.atleast_1d(np.asarray(budgets))
        shape = values.shape
        if values.size == 0:
            return np.empty(shape, dtype=np.float64)
        flat = _integer_array(
            values.reshape(-1), "budgets", 1, self.best.evaluations, np.uint64
        )
        rows = np.searchsorted(self.table["evaluation"], flat, side="right") - 1
        found = self.table["fitness"][rows].reshape(shape)
        return float(found[0]) if scalar else found

    def to_pandas(self):
        """The table as a pandas DataFrame (pandas is imported only now)."""
        import pandas as pd

        return pd.DataFrame(self.table)

    def write_ioh(self, directory, *, function_id=1, function_name=None, instance_id=1):
        """Appends the run to an IOHprofiler data set, as ``--ioh`` does.

        The entry records the run's seed (seed 0 as 1, the same run), so
        that the same run is never appended twice.

        Parameters
        ----------
        directory : str or os.PathLike
            Created when it does not exist.
        function_id : int
            1 .. 2**31 - 1.
        function_name : str, optional
            Letters, digits, '-' and '_'. None: the instance file's name as
            knapsack-rs-trace derives it, "instance" for an instance not
            read from a file.
        instance_id : int
            0 .. 2**31 - 1.

        Raises
        ------
        DataSetError
            The data set cannot take the run (another n or budget, another
            instance under this instance id, another name for the function
            id, this run already there, files that record no seeds, files
            not of the format or not whole, nothing writable); nothing is
            written then.
        """
        directory = os.fsdecode(os.fspath(directory))
        if not directory:
            raise ValueError("directory must not be empty")
        function_id = _integer(function_id, "function_id", 1, _INT32_MAX)
        instance_id = _integer(instance_id, "instance_id", 0, _INT32_MAX)
        function_name = _function_name(self.instance, function_name)
        _core.write_ioh(
            os.fsencode(directory), function_id, function_name, instance_id, self.instance._core,
            self.best.evaluations, self.best.seed,
            np.ascontiguousarray(self.table["evaluation"]),
            np.ascontiguousarray(self.table["fitness"]),
        )


def _function_name(instance, function_name):
    """The data set's function name: the given one, checked, or the one the
    trace program derives from the instance file ("instance" without one)."""
    if function_name is None:
        source = instance._source
        return _core.ioh_function_name(os.fsencode(source)) if source else "instance"
    if not isinstance(function_name, str):
        raise TypeError(f"function_name must be a str, not {type(function_name).__name__}")
    if not _core.is_safe_function_name(function_name):
        raise ValueError(
            f"function_name takes only letters, digits, '-' and '_', got {function_name!r}"
        )
    return function_name


def _table(dtype, *columns):
    """A structured array of `dtype` whose fields, in order, are `columns`."""
    table = np.empty(len(columns[0]), dtype=dtype)
    for name, column in zip(dtype.names, columns):
        table[name] = column
    return table


def trace(instance, evaluations, seed, *, threads=None):
    """Runs the search and keeps every strict improvement.

    Parameters
    ----------
    instance : Instance
    evaluations : int
        1 .. 2**32 - 1.
    seed : int
        0 .. 2**32 - 1.
    threads : int, optional
        As for :func:`run`; the rows never depend on it.

    Returns
    -------
    Trace
        Its ``table`` holds the rows knapsack-rs-trace prints for the same
        file, budget and seed.

    Raises
    ------
    TypeError, ValueError, KeyboardInterrupt
        As :func:`run`.
    """
    instance = _instance(instance)
    evaluations, seed, threads = _budget(evaluations), _seed(seed), _threads(threads)
    count, evaluation, fitness, profit, weight, feasible, best = _core.trace(
        instance._core, evaluations, seed, threads
    )
    table = _table(_TRACE_DTYPE, evaluation, fitness, profit, weight, feasible)
    last = table[-1]
    result = Result(
        count, last["fitness"], best, last["profit"], last["weight"], last["feasible"], seed
    )
    return Trace(table, result, instance)


def run_many(instance, evaluations, seeds, *, threads=None):
    """Runs the search once per seed, on all CPUs.

    Parameters
    ----------
    instance : Instance
    evaluations : int
        1 .. 2**32 - 1, for every run.
    seeds : array_like of int
        1-D, each in 0 .. 2**32 - 1.
    threads : int, optional
        Threads in all; None: every CPU the process may use. Short runs go
        one per thread, long runs each over all the threads; the results
        never depend on it.

    Returns
    -------
    numpy.ndarray
        A structured array with one row per seed, in order: ``seed``,
        ``evaluations``, ``fitness``, ``profit``, ``weight``, ``feasible``,
        each row what ``run`` gives for that seed.

    Warns
    -----
    UserWarning
        When the seeds hold both 0 and 1: glibc seeds them alike, so those
        two runs are the same.

    Raises
    ------
    TypeError, ValueError, KeyboardInterrupt
        As :func:`run`.
    """
    instance = _instance(instance)
    evaluations, threads = _budget(evaluations), _threads(threads)
    seeds = _integer_array(seeds, "seeds", 0, _UINT32_MAX, np.uint32)
    if np.any(seeds == 0) and np.any(seeds == 1):
        warnings.warn(
            "seeds 0 and 1 give the same run (glibc's srandom(0) is srandom(1))",
            UserWarning,
            stacklevel=2,
        )
    counts, fitness, profit, weight, feasible = _core.run_many(
        instance._core, evaluations, seeds, threads
    )
    return _table(_RUNS_DTYPE, seeds, counts, fitness, profit, weight, feasible)


def engine_available():
    """Whether the fast engine serves runs here.

    It does when the C library's random() is the one it models (glibc);
    otherwise the exact plain search runs, far slower, with the same results.

    Returns
    -------
    bool
    """
    return _core.engine_available()


# The parts of a split run, in a module of their own.
from ._split import PartError, TracePart, join, load_part, trace_part  # noqa: E402

__all__ += ["PartError", "TracePart", "join", "load_part", "trace_part"]
