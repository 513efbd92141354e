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

class InstanceError(ValueError):
    file: Optional[str]
    line: Optional[int]
    field: Optional[str]
    item: Optional[int]
    token: Optional[str]
    token_cut: bool
    kind: Optional[str]
    def __init__(
        self,
        message: str,
        *,
        file: Optional[str] = ...,
        line: Optional[int] = ...,
        field: Optional[str] = ...,
        item: Optional[int] = ...,
        token: Optional[str] = ...,
        token_cut: bool = ...,
        kind: Optional[str] = ...,
    ) -> None: ...

class DataSetError(ValueError):
    file: Optional[str]
    kind: Optional[str]
    def __init__(
        self, message: str, *, file: Optional[str] = ..., kind: Optional[str] = ...
    ) -> None: ...

class BudgetExhausted(Exception):
    problem: Optional[LoggedProblem]
    def __init__(self, message: str, problem: Optional[LoggedProblem] = ...) -> None: ...

class LoggedProblem:
    def __init__(
        self,
        instance: Instance,
        directory: str,
        budget: int,
        seed: int,
        algorithm: str,
        function_id: int,
        function_name: str,
        instance_id: int,
    ) -> None: ...
    @property
    def instance(self) -> Instance: ...
    @property
    def directory(self) -> str: ...
    @property
    def budget(self) -> int: ...
    @property
    def seed(self) -> int: ...
    @property
    def algorithm(self) -> str: ...
    @property
    def function_id(self) -> int: ...
    @property
    def function_name(self) -> str: ...
    @property
    def instance_id(self) -> int: ...
    @property
    def evaluations(self) -> int: ...
    @property
    def remaining(self) -> int: ...
    @property
    def best(self) -> Optional[float]: ...
    @property
    def best_solution(self) -> Optional[npt.NDArray[np.bool_]]: ...
    @property
    def improvements(self) -> np.ndarray: ...
    def __enter__(self) -> LoggedProblem: ...
    def __exit__(self, kind: object, error: object, traceback: object) -> bool: ...
    @overload
    def __call__(self, x: Sequence[bool]) -> float: ...
    @overload
    def __call__(self, x: npt.ArrayLike) -> Union[float, npt.NDArray[np.float64]]: ...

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
    def save(self, path: _Path) -> None: ...
    def logged(
        self,
        directory: _Path,
        budget: _Integer,
        seed: _Integer,
        *,
        algorithm: str,
        function_id: _Integer = ...,
        function_name: Optional[str] = ...,
        instance_id: _Integer = ...,
    ) -> LoggedProblem: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...

def load(path: _Path, layout: Optional[_Layout] = ..., *, name: Optional[str] = ...) -> Instance: ...
def generate(
    kind: _Kind, n: _Integer, r: _Integer, seed: _Integer, *, fraction: Union[str, float] = ...
) -> Instance: ...

class Result:
    @property
    def evaluations(self) -> int: ...
    @property
    def fitness(self) -> float: ...
    @property
    def solution(self) -> npt.NDArray[np.bool_]: ...
    @property
    def profit(self) -> int: ...
    @property
    def weight(self) -> int: ...
    @property
    def feasible(self) -> bool: ...
    @property
    def seed(self) -> int: ...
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
    @property
    def table(self) -> np.ndarray: ...
    @property
    def best(self) -> Result: ...
    @property
    def instance(self) -> Instance: ...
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
