"""The raw bindings: declarations against the header and the export list, known values of the
C functions, and the checks that stop a wrong call in Python."""

import ctypes
import os
import re
import subprocess
import sys

import numpy as np
import pytest

from conftest import ROOT

HEADER = os.path.join(ROOT, "include", "kelvo", "kelvo.h")
EXPORT_LIST = os.path.join(ROOT, "boundary", "exports.txt")


def header_prototypes():
    """name -> (result, [argument types]) of every KELVO_API function of kelvo.h."""
    text = re.sub(r"/\*.*?\*/", "", open(HEADER).read(), flags=re.S)
    prototypes = {}
    pattern = r"KELVO_API\s+([\w\s\*]+?)\s*KELVO_CALL\s+(\w+)\s*\(([^)]*)\)\s*;"
    for result, name, arguments in re.findall(pattern, text):
        types = []
        for argument in arguments.split(","):
            argument = " ".join(argument.split())
            if argument in ("", "void"):
                continue
            types.append(re.sub(r"\s*\b\w+$", "", argument).replace(" *", "*"))
        prototypes[name] = (" ".join(result.split()).replace(" *", "*"), types)
    return prototypes


def export_list():
    """name -> byte count of its arguments under the 32-bit stdcall convention."""
    exports = {}
    for line in open(EXPORT_LIST):
        if line.strip() and not line.startswith("#"):
            name, count = line.split()[:2]
            exports[name] = int(count)
    return exports


def c_type(native, binding):
    return {ctypes.c_int: "int", ctypes.c_double: "double", ctypes.c_char_p: "const char*",
            native.DoubleArray: "double*", native.IntArray: "int*", None: "void"}[binding]


def test_every_export_is_bound_with_the_header_types(native):
    prototypes = header_prototypes()
    bound = {name: (restype, argtypes) for name, restype, argtypes in native.EXPORTS}
    assert set(bound) == set(prototypes)
    for name, (restype, argtypes) in bound.items():
        result, arguments = prototypes[name]
        assert (c_type(native, restype), [c_type(native, a) for a in argtypes]) == \
            (result, arguments), name
        function = getattr(native.library(), name)
        assert function.restype is restype and list(function.argtypes) == argtypes


def test_argument_bytes_match_the_export_list(native):
    # Under 32-bit stdcall a double takes 8 bytes and an int or a pointer 4.
    size = {ctypes.c_double: 8, ctypes.c_int: 4, native.DoubleArray: 4, native.IntArray: 4,
            ctypes.c_void_p: 4}
    exports = export_list()
    bound = {name: argtypes for name, _, argtypes in native.EXPORTS}
    label, _, _, assign_arguments = native.CKELVO_ASSIGN
    bound[label] = assign_arguments[1:]  # the object itself is passed in a register
    assert set(bound) == set(exports)
    for name, argtypes in bound.items():
        assert sum(size[a] for a in argtypes) == exports[name], name


def test_copy_assignment_returns_the_object(native):
    a = ctypes.create_string_buffer(8)
    b = ctypes.create_string_buffer(8)
    assign = native.library().raw["CKelvo::operator="]
    assert assign(ctypes.addressof(a), ctypes.addressof(b)) == ctypes.addressof(a)


def two_equal_spans(length=4.0, stiffness=1.0, end=0.0):
    n = 2
    beam = {name: np.zeros(n + 1) for name in ("spanLength", "modulus", "inertia",
                                                "supportFlex", "flexLeft", "flexCross",
                                                "flexRight", "spanStiffness")}
    beam["spanLength"][1:] = length
    beam["modulus"][1:] = stiffness
    beam["inertia"][1:] = 1.0
    beam["matrix"] = np.zeros((n + 1) ** 2)
    beam["end"] = end
    return n, beam


def construct(native, n, beam):
    native.CONSTRUIT_MATRICE(n, beam["flexLeft"], beam["flexCross"], beam["flexRight"],
                             beam["spanStiffness"], beam["spanLength"], beam["modulus"],
                             beam["inertia"], beam["supportFlex"], beam["end"], beam["end"],
                             beam["matrix"])


def support_analysis(native, n, beam, loads, count, combination=1):
    out = [np.zeros(n + 1) for _ in range(8)]
    native.CALCULS_APPUIS(n, count, combination, beam["matrix"], loads, *out, beam["flexLeft"],
                          beam["flexCross"], beam["flexRight"], beam["spanStiffness"],
                          beam["spanLength"], beam["modulus"], beam["inertia"],
                          beam["supportFlex"], beam["end"], beam["end"])
    names = ("leftRotation", "rightRotation", "leftShear", "rightShear", "reaction",
             "settlement", "momentRhs", "moment")
    return dict(zip(names, out))


def loads_table(*rows):
    table = np.zeros(9 * (len(rows) + 1))
    for r, row in enumerate(rows, start=1):
        table[9 * r:9 * r + 9] = row
    return table


def test_two_fixed_equal_spans_under_uniform_load(native):
    native.ROTULES_PLASTIQUES(0, np.zeros(11))
    n, beam = two_equal_spans()
    construct(native, n, beam)
    loads = loads_table([1, 1, 0, 1.0, 0, 0, 0, 1, 0])
    out = support_analysis(native, n, beam, loads, 1)
    np.testing.assert_allclose(out["moment"], [-4 / 3] * 3, rtol=1e-14)
    np.testing.assert_allclose(out["reaction"], [2.0, 4.0, 2.0], rtol=1e-14)
    # The expanded load's span field is 0 again afterwards.
    assert loads[9 + 2] == 0.0


def test_linear_load_on_a_simply_supported_span(native):
    spans = np.array([0.0, 6.0])
    stiffness = np.array([0.0, 1.0])
    loads = loads_table([0, 4, 1, 2.0, 1.0, 5.0, 3.0, 1, 0])
    rotations = [np.zeros(2), np.zeros(2)]
    shears = [np.zeros(2), np.zeros(2)]
    native.CALCLIN(1, loads, *rotations, *shears, spans, stiffness)
    assert rotations[0][1] == pytest.approx(-5299 / 240, rel=1e-14)
    assert rotations[1][1] == pytest.approx(5051 / 240, rel=1e-14)
    assert shears[0][1] == pytest.approx(5.75, rel=1e-14)
    assert shears[1][1] == pytest.approx(-4.75, rel=1e-14)


def test_integrals_of_the_linear_load(native):
    assert native.AV(2, 1, 3, 1) == pytest.approx(-17.2, rel=1e-14)
    assert native.AP(1, 0, 0, 1) == pytest.approx(-0.05, rel=1e-14)
    # The raw functions take exactly four doubles.
    assert native.library().AV(2.0, 1.0, 3.0, 1.0) == native.AV(2, 1, 3, 1)
    with pytest.raises(ctypes.ArgumentError):
        native.library().AV(2.0, 1.0, 3.0, "1")


def test_matrix_kernel(native):
    a = np.array([[4.0, 7.0], [2.0, 6.0]])
    inverse = a.copy()
    pivot, singular = native.MATINV(inverse, 2)
    assert not singular and abs(pivot) == pytest.approx(10.0)
    product = np.zeros((2, 2))
    native.PRODMAT(a, inverse, product, 2)
    np.testing.assert_allclose(product, np.eye(2), atol=1e-15)
    copy = np.full((2, 2), 9.0)
    native.COPYMAT(inverse, copy, 2)
    assert np.array_equal(copy, inverse)
    native.ZEROMAT(copy, 2)
    assert np.all(copy == 0.0) and not np.any(np.signbit(copy))
    pivot, singular = native.MATINV(np.ones((2, 2)), 2)
    assert singular and pivot == 0.0


@pytest.mark.parametrize("category, value, column, row, index", [
    (2.0, -3.5, 4, 0, 4),
    (2.0, 4.0, 25, 2, 77),
    (1.0, -2.0, 0, 1, 26),
    (2.0, 0.0, 3, 1, 29),
])
def test_sign_table_rows(native, category, value, column, row, index):
    table = np.zeros(78)
    assert native.CLASSE(category, value, table, column) == row
    expected = np.zeros(78)
    expected[index] = value
    assert np.array_equal(table, expected)


def test_span_analysis_of_a_single_span(native):
    # One simply supported span, L = 8, EI = 2, uniform load 3: M(L/2) = qL^2/8 and the
    # midspan deflection 5qL^4/(384 EI), at sections 0, 2, 4, 6, 8.
    native.ROTULES_PLASTIQUES(0, np.zeros(11))
    n = 1
    span_length = np.array([0.0, 8.0])
    modulus = np.array([0.0, 2.0])
    inertia = np.array([0.0, 1.0])
    support_flex = np.zeros(2)
    flex = [np.zeros(2) for _ in range(4)]
    matrix = np.zeros(4)
    pinned = 1e12
    native.CONSTRUIT_MATRICE(n, *flex, span_length, modulus, inertia, support_flex, pinned,
                             pinned, matrix)
    loads = loads_table([0, 1, 1, 3.0, 0, 0, 0, 1, 0])
    run = [np.zeros(2) for _ in range(8)]
    tables = [np.zeros(78) for _ in range(4)]
    native.CALCULS_TRAVEES(n, 1, 4, 8.0, 0.0, 1, matrix, loads, *run, *tables, *flex,
                           span_length, modulus, inertia, support_flex, pinned, pinned)
    moment, shear, deflection, reaction = (t.reshape(3, 26) for t in tables)
    assert moment[1, 4] == pytest.approx(3 * 64 / 8, rel=1e-9)
    assert deflection[1, 2] == pytest.approx(5 * 3 * 8**4 / (384 * 2), rel=1e-9)
    assert shear[1, 0] == pytest.approx(12.0, rel=1e-9)
    np.testing.assert_allclose(reaction[1, :2], [12.0, 12.0], rtol=1e-9)
    assert not np.any(moment[:, 10:]) and not np.any(moment[[0, 2]])


def test_short_arrays_fail_before_the_call(native):
    n, beam = two_equal_spans()
    with pytest.raises(ValueError, match="threeMomentMatrix: the call uses 9 elements"):
        native.CONSTRUIT_MATRICE(n, beam["flexLeft"], beam["flexCross"], beam["flexRight"],
                                 beam["spanStiffness"], beam["spanLength"], beam["modulus"],
                                 beam["inertia"], beam["supportFlex"], 0.0, 0.0, np.zeros(8))
    with pytest.raises(ValueError, match="hingeCoefficients: the call uses 11"):
        native.ROTULES_PLASTIQUES(-1, np.ones(3))
    with pytest.raises(ValueError, match="signTable"):
        native.CLASSE(1.0, 1.0, np.zeros(77), 0)
    # A load on span 3 reads element 3 of every span array.
    loads = loads_table([0, 1, 3, 1.0, 0, 0, 0, 1, 0])
    with pytest.raises(ValueError, match="leftRotation: the call uses 4"):
        native.CALCUNI(1, loads, *[np.zeros(3)] * 6)


def test_wrong_types_fail_before_the_call(native):
    with pytest.raises(TypeError, match="float64"):
        native.ZEROMAT(np.zeros(4, dtype=np.float32), 2)
    with pytest.raises(TypeError, match="C-contiguous"):
        native.ZEROMAT(np.zeros((4, 4))[:, 0], 2)
    # The raw function refuses a list, an integer address or a float32 array outright.
    raw = native.library().ZEROMAT
    for wrong in ([0.0] * 4, 12345, np.zeros(4, dtype=np.float32)):
        with pytest.raises(ctypes.ArgumentError):
            raw(wrong, 2)


def test_a_refused_call_raises_with_the_library_message(native):
    n, beam = two_equal_spans()
    construct(native, n, beam)
    loads = loads_table([0, 2, 5, 1.0, 1.0, 0, 0, 1, 0])  # a force on span 5 of a 2-span beam
    with pytest.raises(native.KelvoError) as refused:
        support_analysis(native, n, beam, loads, 1)
    assert refused.value.code == 1000 + 100 * 2 + 1
    assert refused.value.library_message.startswith("loads row 1: loadSpan must name a span")
    assert native.DERNIERE_ERREUR() == refused.value.code


def test_singular_matrix_is_reported(native):
    # Fixed ends, rigid supports and spans so stiff that their flexibilities fall below the
    # pivot threshold: nothing in the matrix can be inverted.
    n, beam = two_equal_spans(stiffness=1e30)
    with pytest.raises(native.KelvoError) as refused:
        construct(native, n, beam)
    assert refused.value.code == native.STATUS_SINGULAR_MATRIX


def run_python(code, **environment):
    env = dict(os.environ, PYTHONPATH=os.path.join(ROOT, "python"), **environment)
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True)


def test_missing_library_names_the_paths_tried(tmp_path):
    missing = str(tmp_path / "libkelvo.so")
    done = run_python("import kelvo, kelvo._native as k\n"
                      "try:\n    k.library()\n"
                      "except kelvo.LibraryNotFoundError as e:\n    print(e)\n",
                      KELVO_LIBRARY=missing)
    assert done.returncode == 0, done.stderr
    assert missing in done.stdout and "KELVO_LIBRARY" in done.stdout


def test_library_is_found_in_the_build_tree(native):
    # Without KELVO_LIBRARY the package looks next to itself, then in build/release*/.
    environment = {k: v for k, v in os.environ.items() if k != "KELVO_LIBRARY"}
    code = "import kelvo._native as k; print(k.library_path())"
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env=dict(environment, PYTHONPATH=os.path.join(ROOT, "python")))
    if done.returncode != 0:
        pytest.skip("no library in this checkout's build tree")
    found = done.stdout.strip()
    assert found.startswith(os.path.join(ROOT, "build", "release"))


def test_library_next_to_the_package_comes_first(native, tmp_path):
    import shutil

    package = tmp_path / "kelvo"
    shutil.copytree(os.path.join(ROOT, "python", "kelvo"), package,
                    ignore=shutil.ignore_patterns("__pycache__"))
    shutil.copy(native.library_path(), package / "libkelvo.so")
    environment = {k: v for k, v in os.environ.items() if k != "KELVO_LIBRARY"}
    code = "import kelvo._native as k; print(k.library_path())"
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env=dict(environment, PYTHONPATH=str(tmp_path)))
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == str(package / "libkelvo.so")
