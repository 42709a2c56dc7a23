"""Shared set-up of the Python tests: the package from python/ of this checkout, the Agg
backend, the examples and the kelvo command of the same build as the library."""

import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "python"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
os.environ.setdefault("MPLBACKEND", "Agg")

EXAMPLES = os.path.join(ROOT, "examples")


def example_paths():
    if not os.path.isdir(EXAMPLES):
        return []
    return sorted(os.path.join(EXAMPLES, name) for name in os.listdir(EXAMPLES)
                  if name.endswith(".json"))


@pytest.fixture(scope="session")
def native():
    from kelvo import _native

    return _native


@pytest.fixture(scope="session")
def kelvo_command():
    """The kelvo command built beside the library (KELVO_COMMAND, or programs/kelvo in the
    library's build folder)."""
    from kelvo import _native

    path = os.environ.get("KELVO_COMMAND")
    if not path:
        path = os.path.join(os.path.dirname(_native.library_path()), "programs", "kelvo")
    if not os.access(path, os.X_OK):
        pytest.skip(f"no kelvo command at {path}")
    return path
