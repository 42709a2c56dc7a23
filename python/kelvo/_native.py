"""ctypes bindings of the Kelvo shared library.

Two layers live here:

* ``library()`` returns the loaded library with every exported function declared with the
  argument and result types of ``kelvo.h`` (``raw`` functions). A ``double*`` argument accepts a
  C-contiguous, writable numpy array of float64, a ctypes array of ``c_double`` or None (a null
  pointer, which the library refuses with a status); anything else is refused by ctypes before
  the call, so a Python int or a list never reaches the library as an address.
* Module-level functions with the same upper-case names (``MATINV``, ``CALCULS_TRAVEES``, ...)
  take numpy arrays, check that every array holds at least the elements that the call reads or
  writes (n+1 for span and support arrays, (n+1)^2 for the three-moment matrix, 9 per loads
  row, 78 per sign table, 11 hinge coefficients), call the library and raise ``KelvoError``
  when the library's status says that it refused the call. A short array therefore fails in
  Python instead of letting the library write past its end.

The library is looked for, in this order, at the path in the environment variable
``KELVO_LIBRARY``, next to this package, and in the build tree of a source checkout
(``build/release*/``). ``LibraryNotFoundError`` names every path that was tried.
"""

from __future__ import annotations

import ctypes
import glob
import math
import os
import sys
import threading
from typing import Optional

import numpy as np

__all__ = [
    "KelvoError",
    "LibraryNotFoundError",
    "library",
    "library_path",
    "candidate_paths",
    "last_status",
    "status_message",
    "EXPORTS",
    "SIGN_TABLE_SIZE",
    "HINGE_SLOTS",
    "ROW_SIZE",
    "MAX_SPANS",
    "MAX_LOADS",
    "MAX_SECTIONS",
]

# Layout constants of the C interface.
ROW_SIZE = 9  # doubles per loads row
SIGN_COLUMNS = 26
SIGN_TABLE_SIZE = 3 * SIGN_COLUMNS
HINGE_SLOTS = 11  # one plastic-hinge coefficient per support 0..10
MAX_SPANS = 10  # limits of the two analyses
MAX_LOADS = 50
MAX_SECTIONS = 12
# Largest span count of the matrix operations (the order n+1 squared fits a 32-bit integer).
MAX_MATRIX_SPANS = 46339

# Status code of a singular three-moment matrix.
STATUS_SINGULAR_MATRIX = 15

# Fields of a loads row.
LOAD_TAG, LOAD_KIND, LOAD_SPAN, LOAD_VALUE, LOAD_POSITION = 0, 1, 2, 3, 4
LOAD_END_VALUE, LOAD_LENGTH, LOAD_CATEGORY, LOAD_NEXT = 5, 6, 7, 8


class KelvoError(RuntimeError):
    """The library refused a call: ``code`` is its status, the message its own text."""

    def __init__(self, function: str, code: int, message: str):
        super().__init__(f"{function}: {message} (status {code})")
        self.function = function
        self.code = code
        self.library_message = message


class LibraryNotFoundError(OSError):
    """No loadable Kelvo library at any of the paths in ``tried``."""

    def __init__(self, tried: list[tuple[str, str]]):
        lines = "\n".join(f"  {path} ({why})" for path, why in tried)
        super().__init__(
            "the Kelvo shared library was not found; build it (cmake --workflow --preset "
            "release) or set KELVO_LIBRARY to its path. Tried:\n" + lines
        )
        self.tried = tried


# ---- Argument types -------------------------------------------------------------------------


class DoubleArray:
    """ctypes argument type of a ``double*``: a float64 numpy array, a ctypes c_double array or
    None (null)."""

    @classmethod
    def from_param(cls, obj):
        if obj is None:
            return None
        if isinstance(obj, np.ndarray):
            if obj.dtype != np.float64:
                raise TypeError(f"a double* argument needs a float64 array, got {obj.dtype}")
            if not obj.flags.c_contiguous:
                raise TypeError("a double* argument needs a C-contiguous array")
            if not obj.flags.writeable:
                raise TypeError("a double* argument needs a writable array")
            return obj.ctypes.data_as(ctypes.POINTER(ctypes.c_double))
        if isinstance(obj, ctypes.Array) and obj._type_ is ctypes.c_double:
            return obj
        if isinstance(obj, ctypes.POINTER(ctypes.c_double)):
            return obj
        raise TypeError(f"a double* argument needs a float64 array, got {type(obj).__name__}")


_BYREF = type(ctypes.byref(ctypes.c_int()))


class IntArray:
    """ctypes argument type of an ``int*``: an int32 numpy array, a ctypes c_int array, a
    ``ctypes.byref(c_int)`` or None (null)."""

    @classmethod
    def from_param(cls, obj):
        if obj is None:
            return None
        if isinstance(obj, np.ndarray):
            if obj.dtype != np.int32 or not obj.flags.c_contiguous or not obj.flags.writeable:
                raise TypeError("an int* argument needs a writable, contiguous int32 array")
            return obj.ctypes.data_as(ctypes.POINTER(ctypes.c_int))
        if isinstance(obj, ctypes.Array) and obj._type_ is ctypes.c_int:
            return obj
        if isinstance(obj, ctypes.POINTER(ctypes.c_int)):
            return obj
        if isinstance(obj, _BYREF) and isinstance(getattr(obj, "_obj", None), ctypes.c_int):
            return obj
        raise TypeError(f"an int* argument needs an int32 array, got {type(obj).__name__}")


_I = ctypes.c_int
_D = ctypes.c_double
_P = DoubleArray

# Every export of the library: (name, result type, argument types), in the order of kelvo.h.
EXPORTS: list[tuple[str, object, list[object]]] = [
    ("DERNIERE_ERREUR", _I, []),
    ("MESSAGE_ERREUR", ctypes.c_char_p, [_I]),
    ("MATINV", None, [_P, _I, _P, IntArray]),
    ("PRODMAT", None, [_P, _P, _P, _I]),
    ("COPYMAT", None, [_P, _P, _I]),
    ("ZEROMAT", None, [_P, _I]),
    ("CONSTRUIT_MATRICE", None, [_I, _P, _P, _P, _P, _P, _P, _P, _P, _D, _D, _P]),
    ("REMPLIR_MATRICE_MA", None, [_I, _P, _P, _P, _P, _P, _P, _D, _D]),
    ("FORM", None, [_I] + [_P] * 14),
    ("CALCUNI", None, [_I] + [_P] * 7),
    ("CALCONC", None, [_I] + [_P] * 7),
    ("CALCOUP", None, [_I] + [_P] * 7),
    ("CALCDENI", None, [_I, _I] + [_P] * 5),
    ("CALCLIN", None, [_I] + [_P] * 7),
    ("AV", _D, [_D, _D, _D, _D]),
    ("AP", _D, [_D, _D, _D, _D]),
    ("CALCROTA", None, [_I, _I] + [_P] * 8),
    ("ROTULES_PLASTIQUES", None, [_I, _P]),
    ("CALCULS_APPUIS", None, [_I, _I, _I] + [_P] * 18 + [_D, _D]),
    ("CLASSE", _I, [_D, _D, _P, _I]),
    ("CALCULS_TRAVEES", None, [_I, _I, _I, _D, _D, _I] + [_P] * 22 + [_D, _D]),
]

# The copy assignment of the exported class CKelvo (no data): object, other -> object.
CKELVO_ASSIGN = ("CKelvo::operator=", "_ZN6CKelvoaSERKS_", ctypes.c_void_p,
                 [ctypes.c_void_p, ctypes.c_void_p])


# ---- Finding and loading the library --------------------------------------------------------


def _library_names() -> list[str]:
    if sys.platform.startswith("win"):
        return ["kelvo.dll", "Kelvo.dll"]
    if sys.platform == "darwin":
        return ["libkelvo.dylib"]
    return ["libkelvo.so", "libkelvo.so.1"]


def _source_root() -> str:
    # python/kelvo/_native.py -> the checkout's root, two folders above the package.
    return os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def candidate_paths() -> list[tuple[str, str]]:
    """The paths looked at, in order, each with where it comes from."""
    names = _library_names()
    explicit = os.environ.get("KELVO_LIBRARY")
    if explicit:
        # An explicit choice is the only one: falling back would hide a wrong setting.
        return [(explicit, "KELVO_LIBRARY")]
    package = os.path.dirname(os.path.abspath(__file__))
    paths = [(os.path.join(package, name), "next to the package") for name in names]
    root = _source_root()
    builds = [os.path.join(root, "build", "release")]
    others = sorted(glob.glob(os.path.join(root, "build", "release?*")),
                    key=lambda p: os.path.getmtime(p) if os.path.exists(p) else 0.0,
                    reverse=True)
    builds += [p for p in others if os.path.isdir(p)]
    for folder in builds:
        paths += [(os.path.join(folder, name), "build tree") for name in names]
    return paths


class _Library:
    """The loaded library: ``raw`` holds the declared ctypes functions by name."""

    def __init__(self, path: str, handle: ctypes.CDLL):
        self.path = path
        self.handle = handle
        self.raw: dict[str, object] = {}
        missing = []
        for name, restype, argtypes in EXPORTS:
            try:
                function = getattr(handle, name)
            except AttributeError:
                missing.append(name)
                continue
            function.restype = restype
            function.argtypes = argtypes
            self.raw[name] = function
        label, symbol, restype, argtypes = CKELVO_ASSIGN
        try:
            function = getattr(handle, symbol)
            function.restype = restype
            function.argtypes = argtypes
            self.raw[label] = function
        except AttributeError:
            missing.append(label)
        if missing:
            raise OSError(f"{path} is not a Kelvo library: it lacks {', '.join(missing)}")

    def __getattr__(self, name):
        try:
            return self.raw[name]
        except KeyError:
            raise AttributeError(name) from None


_loaded: Optional[_Library] = None
_load_lock = threading.Lock()


def library() -> _Library:
    """Loads the library on first use (see the module's text for where it is looked for)."""
    global _loaded
    if _loaded is not None:
        return _loaded
    with _load_lock:
        if _loaded is not None:
            return _loaded
        tried = []
        for path, origin in candidate_paths():
            if not os.path.isfile(path):
                tried.append((path, f"{origin}: no such file"))
                continue
            try:
                handle = ctypes.CDLL(os.path.abspath(path))
            except OSError as error:
                tried.append((path, f"{origin}: {error}"))
                continue
            _loaded = _Library(os.path.abspath(path), handle)
            return _loaded
        raise LibraryNotFoundError(tried)


def library_path() -> str:
    return library().path


def last_status() -> int:
    return library().DERNIERE_ERREUR()


def status_message(code: int) -> str:
    return library().MESSAGE_ERREUR(code).decode("utf-8", errors="replace")


def _check(function: str) -> None:
    code = last_status()
    if code != 0:
        raise KelvoError(function, code, status_message(code))


# ---- Checks of the arrays a call will touch --------------------------------------------------


def _doubles(name: str, array, size: int, *, allow_none: bool = False):
    if array is None and allow_none:
        return None
    if not isinstance(array, np.ndarray):
        raise TypeError(f"{name}: needs a numpy float64 array, got {type(array).__name__}")
    if array.dtype != np.float64:
        raise TypeError(f"{name}: needs a float64 array, got {array.dtype}")
    if not array.flags.c_contiguous or not array.flags.writeable:
        raise TypeError(f"{name}: needs a writable, C-contiguous array")
    if array.size < size:
        raise ValueError(f"{name}: the call uses {size} elements, the array holds {array.size}")
    return array


def _count(name: str, value, low: int, high: int) -> int:
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{name}: needs an int, got {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{name}: {value} is outside {low} to {high}")
    return int(value)


def _int32(name: str, value) -> int:
    return _count(name, value, -(2**31), 2**31 - 1)


def _real(name: str, value) -> float:
    if isinstance(value, bool) or not isinstance(value, (int, float, np.floating, np.integer)):
        raise TypeError(f"{name}: needs a float, got {type(value).__name__}")
    return float(value)


def _whole_field(value: float) -> Optional[int]:
    """A whole-number field of a loads row as the library truncates it, or None when it is not
    a number that fits a 32-bit integer (the library refuses the row then)."""
    if not math.isfinite(value) or not -(2.0**31) < value < 2.0**31:
        return None
    return int(value)


def _beam_arrays(n: int, **arrays) -> None:
    for name, array in arrays.items():
        _doubles(name, array, n + 1)


def _matrix(name: str, array, order: int) -> None:
    _doubles(name, array, order * order)


# ---- Checked calls, one per export ------------------------------------------------------------


def DERNIERE_ERREUR() -> int:
    return last_status()


def MESSAGE_ERREUR(code: int) -> str:
    return status_message(_int32("code", code))


def MATINV(matrix: np.ndarray, matrixOrder: int) -> tuple[float, bool]:
    """Inverts ``matrix`` (order x order, row after row) in place; returns the pivot product and
    whether a pivot fell below 1e-20 (the matrix is then not an inverse)."""
    order = _count("matrixOrder", matrixOrder, 0, MAX_MATRIX_SPANS + 1)
    _matrix("matrix", matrix, order)
    pivot = np.zeros(1)
    singular = np.zeros(1, dtype=np.int32)
    library().MATINV(matrix, order, pivot, singular)
    _check("MATINV")
    return float(pivot[0]), bool(singular[0])


def PRODMAT(firstFactor, secondFactor, product, matrixOrder: int) -> None:
    order = _count("matrixOrder", matrixOrder, 0, MAX_MATRIX_SPANS + 1)
    for name, array in (("firstFactor", firstFactor), ("secondFactor", secondFactor),
                        ("product", product)):
        _matrix(name, array, order)
    if np.shares_memory(product, firstFactor) or np.shares_memory(product, secondFactor):
        raise ValueError("product: must not overlap the factors")
    library().PRODMAT(firstFactor, secondFactor, product, order)
    _check("PRODMAT")


def COPYMAT(source, target, matrixOrder: int) -> None:
    order = _count("matrixOrder", matrixOrder, 0, MAX_MATRIX_SPANS + 1)
    _matrix("source", source, order)
    _matrix("target", target, order)
    library().COPYMAT(source, target, order)
    _check("COPYMAT")


def ZEROMAT(matrix, matrixOrder: int) -> None:
    order = _count("matrixOrder", matrixOrder, 0, MAX_MATRIX_SPANS + 1)
    _matrix("matrix", matrix, order)
    library().ZEROMAT(matrix, order)
    _check("ZEROMAT")


def CONSTRUIT_MATRICE(spanCount, flexLeft, flexCross, flexRight, spanStiffness, spanLength,
                      modulus, inertia, supportFlex, endFlexLeft, endFlexRight,
                      threeMomentMatrix) -> None:
    n = _count("spanCount", spanCount, 1, MAX_MATRIX_SPANS)
    _beam_arrays(n, flexLeft=flexLeft, flexCross=flexCross, flexRight=flexRight,
                 spanStiffness=spanStiffness, spanLength=spanLength, modulus=modulus,
                 inertia=inertia, supportFlex=supportFlex)
    _matrix("threeMomentMatrix", threeMomentMatrix, n + 1)
    library().CONSTRUIT_MATRICE(n, flexLeft, flexCross, flexRight, spanStiffness, spanLength,
                                modulus, inertia, supportFlex, _real("endFlexLeft", endFlexLeft),
                                _real("endFlexRight", endFlexRight), threeMomentMatrix)
    _check("CONSTRUIT_MATRICE")


def REMPLIR_MATRICE_MA(matrixOrder, threeMomentMatrix, spanLength, flexLeft, flexCross,
                       flexRight, supportFlex, endFlexLeft, endFlexRight) -> None:
    order = _count("matrixOrder", matrixOrder, 2, MAX_MATRIX_SPANS + 1)
    _matrix("threeMomentMatrix", threeMomentMatrix, order)
    _beam_arrays(order - 1, spanLength=spanLength, flexLeft=flexLeft, flexCross=flexCross,
                 flexRight=flexRight, supportFlex=supportFlex)
    library().REMPLIR_MATRICE_MA(order, threeMomentMatrix, spanLength, flexLeft, flexCross,
                                 flexRight, supportFlex, _real("endFlexLeft", endFlexLeft),
                                 _real("endFlexRight", endFlexRight))
    _check("REMPLIR_MATRICE_MA")


def FORM(spanCount, threeMomentMatrix, leftRotation, rightRotation, leftShear, rightShear,
         supportReaction, momentRhs, supportMoment, flexLeft, flexCross, flexRight, supportFlex,
         settlement, spanLength) -> None:
    n = _count("spanCount", spanCount, 1, MAX_MATRIX_SPANS)
    _matrix("threeMomentMatrix", threeMomentMatrix, n + 1)
    _beam_arrays(n, leftRotation=leftRotation, rightRotation=rightRotation, leftShear=leftShear,
                 rightShear=rightShear, supportReaction=supportReaction, momentRhs=momentRhs,
                 supportMoment=supportMoment, flexLeft=flexLeft, flexCross=flexCross,
                 flexRight=flexRight, supportFlex=supportFlex, settlement=settlement,
                 spanLength=spanLength)
    library().FORM(n, threeMomentMatrix, leftRotation, rightRotation, leftShear, rightShear,
                   supportReaction, momentRhs, supportMoment, flexLeft, flexCross, flexRight,
                   supportFlex, settlement, spanLength)
    _check("FORM")


def _load_row(loads, loadRow) -> tuple[int, Optional[int]]:
    """Checks that ``loads`` holds row ``loadRow``; returns the row and its span field as the
    library truncates it (None when the library will refuse it)."""
    row = _count("loadRow", loadRow, 0, 2**31 - 1)
    _doubles("loads", loads, ROW_SIZE * (row + 1))
    return row, _whole_field(float(loads.flat[ROW_SIZE * row + LOAD_SPAN]))


def _span_case(name: str, loadRow, loads, leftRotation, rightRotation, leftShear, rightShear,
               spanLength, spanStiffness) -> None:
    row, span = _load_row(loads, loadRow)
    if span is not None and span >= 0:
        # The case reads and writes element `span` of every span array.
        _beam_arrays(span, leftRotation=leftRotation, rightRotation=rightRotation,
                     leftShear=leftShear, rightShear=rightShear, spanLength=spanLength,
                     spanStiffness=spanStiffness)
    getattr(library(), name)(row, loads, leftRotation, rightRotation, leftShear, rightShear,
                             spanLength, spanStiffness)
    _check(name)


def CALCUNI(loadRow, loads, leftRotation, rightRotation, leftShear, rightShear, spanLength,
            spanStiffness) -> None:
    _span_case("CALCUNI", loadRow, loads, leftRotation, rightRotation, leftShear, rightShear,
               spanLength, spanStiffness)


def CALCONC(loadRow, loads, leftRotation, rightRotation, leftShear, rightShear, spanLength,
            spanStiffness) -> None:
    _span_case("CALCONC", loadRow, loads, leftRotation, rightRotation, leftShear, rightShear,
               spanLength, spanStiffness)


def CALCOUP(loadRow, loads, leftRotation, rightRotation, leftShear, rightShear, spanLength,
            spanStiffness) -> None:
    _span_case("CALCOUP", loadRow, loads, leftRotation, rightRotation, leftShear, rightShear,
               spanLength, spanStiffness)


def CALCLIN(loadRow, loads, leftRotation, rightRotation, leftShear, rightShear, spanLength,
            spanStiffness) -> None:
    _span_case("CALCLIN", loadRow, loads, leftRotation, rightRotation, leftShear, rightShear,
               spanLength, spanStiffness)


def CALCDENI(spanCount, loadRow, loads, leftRotation, rightRotation, spanLength,
             settlement) -> None:
    n = _count("spanCount", spanCount, 1, MAX_MATRIX_SPANS)
    row, _ = _load_row(loads, loadRow)
    _beam_arrays(n, leftRotation=leftRotation, rightRotation=rightRotation,
                 spanLength=spanLength, settlement=settlement)
    library().CALCDENI(n, row, loads, leftRotation, rightRotation, spanLength, settlement)
    _check("CALCDENI")


def AV(x0, x1, x2, x3) -> float:
    return library().AV(_real("x0", x0), _real("x1", x1), _real("x2", x2), _real("x3", x3))


def AP(x0, x1, x2, x3) -> float:
    return library().AP(_real("x0", x0), _real("x1", x1), _real("x2", x2), _real("x3", x3))


def CALCROTA(spanCount, loadRow, loads, leftRotation, rightRotation, leftShear, rightShear,
             settlement, spanLength, spanStiffness) -> None:
    n = _count("spanCount", spanCount, 1, MAX_MATRIX_SPANS)
    row, _ = _load_row(loads, loadRow)
    _beam_arrays(n, leftRotation=leftRotation, rightRotation=rightRotation, leftShear=leftShear,
                 rightShear=rightShear, settlement=settlement, spanLength=spanLength,
                 spanStiffness=spanStiffness)
    library().CALCROTA(n, row, loads, leftRotation, rightRotation, leftShear, rightShear,
                       settlement, spanLength, spanStiffness)
    _check("CALCROTA")


def ROTULES_PLASTIQUES(hingeMode, hingeCoefficients) -> None:
    mode = _int32("hingeMode", hingeMode)
    _doubles("hingeCoefficients", hingeCoefficients, HINGE_SLOTS)
    library().ROTULES_PLASTIQUES(mode, hingeCoefficients)
    _check("ROTULES_PLASTIQUES")


def _analysis_counts(spanCount, loadCount, loads) -> tuple[int, int]:
    n = _count("spanCount", spanCount, 1, MAX_SPANS)
    m = _count("loadCount", loadCount, 0, MAX_LOADS)
    _doubles("loads", loads, ROW_SIZE * (m + 1), allow_none=(m == 0))
    return n, m


def CALCULS_APPUIS(spanCount, loadCount, combination, threeMomentMatrix, loads,
                   combinedLeftRotation, combinedRightRotation, combinedLeftShear,
                   combinedRightShear, combinedReaction, combinedSettlement, combinedMomentRhs,
                   combinedMoment, flexLeft, flexCross, flexRight, spanStiffness, spanLength,
                   modulus, inertia, supportFlex, endFlexLeft, endFlexRight) -> None:
    n, m = _analysis_counts(spanCount, loadCount, loads)
    _matrix("threeMomentMatrix", threeMomentMatrix, n + 1)
    _beam_arrays(n, combinedLeftRotation=combinedLeftRotation,
                 combinedRightRotation=combinedRightRotation,
                 combinedLeftShear=combinedLeftShear, combinedRightShear=combinedRightShear,
                 combinedReaction=combinedReaction, combinedSettlement=combinedSettlement,
                 combinedMomentRhs=combinedMomentRhs, combinedMoment=combinedMoment,
                 flexLeft=flexLeft, flexCross=flexCross, flexRight=flexRight,
                 spanStiffness=spanStiffness, spanLength=spanLength, supportFlex=supportFlex)
    # modulus and inertia are not read; they may be None.
    _doubles("modulus", modulus, 0, allow_none=True)
    _doubles("inertia", inertia, 0, allow_none=True)
    library().CALCULS_APPUIS(n, m, _int32("combination", combination), threeMomentMatrix, loads,
                             combinedLeftRotation, combinedRightRotation, combinedLeftShear,
                             combinedRightShear, combinedReaction, combinedSettlement,
                             combinedMomentRhs, combinedMoment, flexLeft, flexCross, flexRight,
                             spanStiffness, spanLength, modulus, inertia, supportFlex,
                             _real("endFlexLeft", endFlexLeft),
                             _real("endFlexRight", endFlexRight))
    _check("CALCULS_APPUIS")


def CLASSE(category, value, signTable, column) -> int:
    _doubles("signTable", signTable, SIGN_TABLE_SIZE)
    row = library().CLASSE(_real("category", category), _real("value", value), signTable,
                           _count("column", column, 0, SIGN_COLUMNS - 1))
    _check("CLASSE")
    return row


def CALCULS_TRAVEES(spanCount, loadCount, intervalCount, analysedSpanLength, abscissa,
                    analysedSpan, threeMomentMatrix, loads, leftRotation, rightRotation,
                    leftShear, rightShear, supportReaction, settlement, momentRhs, supportMoment,
                    momentTable, shearTable, deflectionTable, reactionTable, flexLeft, flexCross,
                    flexRight, spanStiffness, spanLength, modulus, inertia, supportFlex,
                    endFlexLeft, endFlexRight) -> None:
    n, m = _analysis_counts(spanCount, loadCount, loads)
    intervals = _count("intervalCount", intervalCount, 0, MAX_SECTIONS)
    span = _count("analysedSpan", analysedSpan, 1, n)
    _matrix("threeMomentMatrix", threeMomentMatrix, n + 1)
    _beam_arrays(n, leftRotation=leftRotation, rightRotation=rightRotation, leftShear=leftShear,
                 rightShear=rightShear, supportReaction=supportReaction, settlement=settlement,
                 momentRhs=momentRhs, supportMoment=supportMoment, flexLeft=flexLeft,
                 flexCross=flexCross, flexRight=flexRight, spanStiffness=spanStiffness,
                 spanLength=spanLength, supportFlex=supportFlex)
    for name, table in (("momentTable", momentTable), ("shearTable", shearTable),
                        ("deflectionTable", deflectionTable), ("reactionTable", reactionTable)):
        _doubles(name, table, SIGN_TABLE_SIZE)
    _doubles("modulus", modulus, 0, allow_none=True)
    _doubles("inertia", inertia, 0, allow_none=True)
    library().CALCULS_TRAVEES(n, m, intervals, _real("analysedSpanLength", analysedSpanLength),
                              _real("abscissa", abscissa), span, threeMomentMatrix, loads,
                              leftRotation, rightRotation, leftShear, rightShear,
                              supportReaction, settlement, momentRhs, supportMoment,
                              momentTable, shearTable, deflectionTable, reactionTable, flexLeft,
                              flexCross, flexRight, spanStiffness, spanLength, modulus, inertia,
                              supportFlex, _real("endFlexLeft", endFlexLeft),
                              _real("endFlexRight", endFlexRight))
    _check("CALCULS_TRAVEES")
