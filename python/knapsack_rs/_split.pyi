# Type stubs of knapsack_rs._split, re-exported by the package.
import os
from typing import Iterable, Optional, Union

import numpy as np

from . import Instance, Trace

_Path = Union[str, os.PathLike[str]]
_Integer = Union[int, np.integer]

class PartError(ValueError):
    kind: Optional[str]
    file: Optional[str]
    line: Optional[int]
    index: Optional[int]
    def __init__(
        self,
        message: str,
        *,
        kind: Optional[str] = ...,
        file: Optional[str] = ...,
        line: Optional[int] = ...,
        index: Optional[int] = ...,
    ) -> None: ...

class TracePart:
    part: int
    parts: int
    evaluations: int
    seed: int
    n: int
    draws: range
    table: np.ndarray
    def __init__(self, text: bytes, name: Optional[str] = ...) -> None: ...
    def save(self, path: _Path) -> None: ...
    def __bytes__(self) -> bytes: ...
    def __eq__(self, other: object) -> bool: ...

def trace_part(
    instance: Instance,
    evaluations: _Integer,
    seed: _Integer,
    part: _Integer,
    parts: _Integer,
    *,
    threads: Optional[_Integer] = ...,
) -> TracePart: ...
def load_part(path: _Path) -> TracePart: ...
def join(
    instance: Instance, evaluations: _Integer, seed: _Integer, parts: Iterable[TracePart]
) -> Trace: ...
