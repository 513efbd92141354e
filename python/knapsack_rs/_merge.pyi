# Type stub of knapsack_rs._merge (merge is re-exported by the package).
import os
from typing import Iterable, Union

_Path = Union[str, os.PathLike[str]]

def merge(dest: _Path, sources: Iterable[_Path]) -> None: ...
