"""A PEP 517 build backend for the kelvo package that needs nothing beyond the standard library,
CMake and a C++ compiler: it builds the shared library from the checkout around this folder and
writes a wheel holding the package's modules with libkelvo.so beside them.

Environment: KELVO_WHEEL_BUILD_DIR (the CMake build folder, default build/python-wheel in the
checkout), CMAKE_BUILD_PARALLEL_LEVEL (jobs, default 8 at most).
"""

from __future__ import annotations

import base64
import hashlib
import os
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

NAME = "kelvo"
VERSION = "1.0.0"
PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(PYTHON_DIR)

METADATA = f"""Metadata-Version: 2.1
Name: {NAME}
Version: {VERSION}
Summary: Analysis of continuous beams (the Kelvo model for Python)
Requires-Python: >=3.9
"""


def _tag() -> str:
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"py3-none-{platform}"


def _build_library() -> str:
    build = os.environ.get("KELVO_WHEEL_BUILD_DIR", os.path.join(ROOT, "build", "python-wheel"))
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(8, os.cpu_count() or 2)))
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                    "-DKELVO_BUILD_TESTS=OFF"], check=True, stdout=sys.stderr)
    subprocess.run(["cmake", "--build", build, "--target", "kelvo", "-j", jobs], check=True,
                   stdout=sys.stderr)
    library = os.path.join(build, "libkelvo.so")
    if not os.path.isfile(library):
        raise RuntimeError(f"the build left no {library}")
    return os.path.realpath(library)


def _record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _files(library: str) -> list[tuple[str, bytes, int]]:
    """(name in the wheel, content, mode) of every file of the package."""
    files = []
    package = os.path.join(PYTHON_DIR, NAME)
    for name in sorted(os.listdir(package)):
        if name.endswith(".py"):
            with open(os.path.join(package, name), "rb") as source:
                files.append((f"{NAME}/{name}", source.read(), 0o644))
    with open(library, "rb") as source:
        files.append((f"{NAME}/libkelvo.so", source.read(), 0o755))
    return files


def _dist_info(files) -> list[tuple[str, bytes, int]]:
    info = f"{NAME}-{VERSION}.dist-info"
    wheel = (f"Wheel-Version: 1.0\nGenerator: kelvo_build\nRoot-Is-Purelib: false\n"
             f"Tag: {_tag()}\n")
    entries = [(f"{info}/METADATA", METADATA.encode(), 0o644),
               (f"{info}/WHEEL", wheel.encode(), 0o644)]
    record = [_record_line(n, d) for n, d, _ in files + entries] + [f"{info}/RECORD,,"]
    entries.append((f"{info}/RECORD", ("\n".join(record) + "\n").encode(), 0o644))
    return entries


def _write_wheel(directory: str, files) -> str:
    name = f"{NAME}-{VERSION}-{_tag()}.whl"
    path = os.path.join(directory, name)
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as wheel:
        for entry, data, mode in files:
            info = zipfile.ZipInfo(entry, date_time=(2024, 1, 1, 0, 0, 0))
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
    return name


# ---- PEP 517 hooks -----------------------------------------------------------------------------


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    info = os.path.join(metadata_directory, f"{NAME}-{VERSION}.dist-info")
    os.makedirs(info, exist_ok=True)
    with open(os.path.join(info, "METADATA"), "w", encoding="utf-8") as metadata:
        metadata.write(METADATA)
    return os.path.basename(info)


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    files = _files(_build_library())
    return _write_wheel(wheel_directory, files + _dist_info(files))


def build_sdist(sdist_directory, config_settings=None):
    raise RuntimeError("kelvo is installed from its checkout: python3 -m pip install ./python")


def install_into(site_packages: str, library: str) -> None:
    """Copies the package with the library into a site-packages folder (for the Debian package)."""
    target = os.path.join(site_packages, NAME)
    os.makedirs(target, exist_ok=True)
    for name, data, mode in _files(library):
        path = os.path.join(site_packages, name)
        with open(path, "wb") as out:
            out.write(data)
        os.chmod(path, mode)


if __name__ == "__main__":
    # python3 kelvo_build.py SITE_PACKAGES LIBRARY: the install step of the CMake build.
    install_into(sys.argv[1], sys.argv[2])
