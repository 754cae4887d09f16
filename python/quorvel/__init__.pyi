# SPDX-License-Identifier: MIT
# Type hints for editors and type checkers; the documentation is in __init__.py.
import os
from typing import Any, Iterable, Mapping, Optional, Sequence, Tuple, TypedDict, Union

import numpy as np
import numpy.typing as npt

OBSERVATIONS: Tuple[str, ...]

_Array = npt.ArrayLike
_Path = Union[str, os.PathLike[str]]

class SurveyResult(TypedDict):
    status: int
    summary: dict[str, Any]
    text: str
    state: bytes

class MergedSurvey(TypedDict):
    status: int
    summary: dict[str, Any]
    text: str

def propagate(values: _Array, sigmas: _Array, correlations: Optional[Sequence[str]] = ..., *,
              threads: int = ...) -> npt.NDArray[np.floating[Any]]: ...
def accuracy(cov: _Array, *, threads: int = ...) -> dict[str, npt.NDArray[np.float64]]: ...
def budget(values: _Array, sigmas: _Array, correlations: Optional[Sequence[str]] = ..., *,
           threads: int = ...) -> dict[str, Any]: ...
def monte_carlo(values: _Array, sigmas: _Array, samples: int, seed: int = ...,
                correlations: Optional[Sequence[str]] = ..., *, threads: int = ...) -> dict[str, npt.NDArray[Any]]: ...
def sweep(values: _Array, sigmas: _Array, axes: Union[Mapping[str, _Array], Iterable[Tuple[str, _Array]]], *,
          threads: int = ...) -> dict[str, Any]: ...
def survey(points: _Path, trajectory: _Path, sensor: _Path, output: _Path, *,
           trajectory_accuracy: Optional[_Path] = ..., crs: Optional[str] = ..., trajectory_crs: Optional[str] = ...,
           summary: Optional[_Path] = ..., format: str = ..., gps_week: Optional[int] = ..., radians: bool = ...,
           gap: float = ..., threads: int = ...) -> SurveyResult: ...
def survey_points(xyz: _Array, gps_time: _Array, trajectory: _Path, sensor: _Path, *, crs: str,
                  adjusted_time: bool = ..., point_source_id: Optional[_Array] = ...,
                  trajectory_accuracy: Optional[_Path] = ..., trajectory_crs: Optional[str] = ...,
                  gps_week: Optional[int] = ..., radians: bool = ..., gap: float = ...,
                  threads: int = ...) -> dict[str, Any]: ...
def merge_surveys(states: Iterable[bytes]) -> MergedSurvey: ...
