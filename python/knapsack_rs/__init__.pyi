# Type stubs of knapsack_rs: the signatures of the public names, for editors
# and type checkers. The docstrings are in __init__.py.
import os
from typing import Iterable, Literal, Optional, Sequence, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

_Path = Union[str, os.PathLike[str]]
_Layout = Literal["kp", "items", "pairs", "csv"]
_Kind = Literal["uncorrelated", "weakly", "strongly", "inverse", "almost", "subset", "similar"]
_Integer = Union[int, np.integer]

class InstanceError(ValueError): ...
class DataSetError(ValueError): ...

class Instance:
    def __init__(
        self, profits: npt.ArrayLike, weights: npt.ArrayLike, capacity: _Integer
    ) -> None: ...
    @classmethod
    def load(
        cls, path: _Path, layout: Optional[_Layout] = ..., *, name: Optional[str] = ...
    ) -> Instance: ...
    @classmethod
    def generate(
        cls,
        kind: _Kind,
        n: _Integer,
        r: _Integer,
        seed: _Integer,
        *,
        fraction: Union[str, float] = ...,
    ) -> Instance: ...
    @property
    def n(self) -> int: ...
    @property
    def profits(self) -> npt.NDArray[np.int32]: ...
    @property
    def weights(self) -> npt.NDArray[np.int32]: ...
    @property
    def capacity(self) -> int: ...
    @property
    def penalty_factor(self) -> float: ...
    @overload
    def fitness(self, x: Sequence[bool]) -> float: ...
    @overload
    def fitness(self, x: npt.ArrayLike) -> Union[float, npt.NDArray[np.float64]]: ...
    def __eq__(self, other: object) -> bool: ...

def load(path: _Path, layout: Optional[_Layout] = ..., *, name: Optional[str] = ...) -> Instance: ...
def generate(
    kind: _Kind, n: _Integer, r: _Integer, seed: _Integer, *, fraction: Union[str, float] = ...
) -> Instance: ...

class Result:
    evaluations: int
    fitness: float
    solution: npt.NDArray[np.bool_]
    profit: int
    weight: int
    feasible: bool
    seed: int
    def __init__(
        self,
        evaluations: int,
        fitness: float,
        solution: npt.ArrayLike,
        profit: int,
        weight: int,
        feasible: bool,
        seed: int,
    ) -> None: ...
    def __eq__(self, other: object) -> bool: ...

class Trace:
    table: np.ndarray
    best: Result
    instance: Instance
    def __init__(self, table: np.ndarray, best: Result, instance: Instance) -> None: ...
    def __len__(self) -> int: ...
    @overload
    def best_at(self, budgets: _Integer) -> float: ...
    @overload
    def best_at(self, budgets: npt.ArrayLike) -> Union[float, npt.NDArray[np.float64]]: ...
    def to_pandas(self) -> "pandas.DataFrame": ...  # type: ignore[name-defined]
    def write_ioh(
        self,
        directory: _Path,
        *,
        function_id: _Integer = ...,
        function_name: Optional[str] = ...,
        instance_id: _Integer = ...,
    ) -> None: ...

def run(
    instance: Instance, evaluations: _Integer, seed: _Integer, *, threads: Optional[_Integer] = ...
) -> Result: ...
def trace(
    instance: Instance, evaluations: _Integer, seed: _Integer, *, threads: Optional[_Integer] = ...
) -> Trace: ...
def run_many(
    instance: Instance,
    evaluations: _Integer,
    seeds: npt.ArrayLike,
    *,
    threads: Optional[_Integer] = ...,
) -> np.ndarray: ...
def engine_available() -> bool: ...
def merge(dest: _Path, sources: Iterable[_Path]) -> None: ...


# The parts of a split run.
from ._split import (
    PartError as PartError,
    TracePart as TracePart,
    join as join,
    load_part as load_part,
    trace_part as trace_part,
)
