"""Merging IOHprofiler data sets, as knapsack-rs-merge does."""
from __future__ import annotations

import os

from . import _core


def _folder(path, name):
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"{name} must be a path (str or os.PathLike), not {type(path).__name__}")
    encoded = os.fsencode(path)
    if not encoded:
        raise ValueError(f"{name} must not be empty")
    return encoded


def merge(dest, sources):
    """Merges IOHprofiler data sets into one, as ``knapsack-rs-merge`` does.

    ``dest`` receives the union of the runs of ``sources``, each a folder
    that ``Trace.write_ioh`` or ``knapsack-rs-trace --ioh`` wrote. A run is
    its function id, instance id and seed; one already in ``dest`` with the
    same data is taken once, so merging again changes nothing. Each
    function is written in one order (runs by instance id, then seed): the
    bytes of one process appending the same runs in that order. A folder
    merged into itself loses a block left by a killed append.

    Parameters
    ----------
    dest : str or os.PathLike
        Created when it does not exist; it may already hold runs.
    sources : iterable of str or os.PathLike
        At least one folder (``dest`` itself among them cleans it).

    Raises
    ------
    TypeError
        A path that is neither str nor os.PathLike; ``sources`` given as a
        single path.
    ValueError
        An empty path, or no source.
    DataSetError
        The merge is refused, ``dest`` left as it was (and not created): a
        source without a data set, not whole or recording no seeds;
        another n, name or budget under one function id; another instance
        under one instance id; the same run with other data.
    FileNotFoundError, NotADirectoryError, PermissionError, OSError
        A source missing, unreadable or a file, a ``dest`` that cannot be written
        (refused before anything is written, the path in ``filename``); or
        a write that fails, each function of ``dest`` then as it was or as
        after.

    Examples
    --------
    >>> import knapsack_rs, tempfile, pathlib
    >>> folder = pathlib.Path(tempfile.mkdtemp())
    >>> instance = knapsack_rs.Instance([10, 7, 3, 8], [5, 2, 4, 6], 10)
    >>> for seed in (2, 1):
    ...     knapsack_rs.trace(instance, 10, seed).write_ioh(folder / f"task-{seed}")
    >>> knapsack_rs.merge(folder / "all", [folder / "task-1", folder / "task-2"])
    >>> (folder / "all" / "IOHprofiler_f1_instance.info").read_text().splitlines()[2]
    'data_f1/IOHprofiler_f1_DIM4.dat, 1:10|17;1, 1:10|17;2'
>>> import shutil; shutil.rmtree(folder)
    """
    destination = _folder(dest, "dest")
    if isinstance(sources, (str, bytes, os.PathLike)):
        raise TypeError("sources must be an iterable of paths, not a single path")
    folders = [_folder(source, "sources[%d]" % i) for i, source in enumerate(sources)]
    if not folders:
        raise ValueError("sources must name at least one folder")
    _core.merge(destination, folders)
