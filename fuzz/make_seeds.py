#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

Each seed is a short byte string in the layout the targets read (fuzz_support.h): a mode byte,
counts, then doubles chosen by one byte each (a special value, a small whole number, a multiple
of 1/8, or eight raw bytes). The seeds name the edge cases: zero, negative, tiny and huge
numbers, NaN and infinities, counts just outside their ranges, missing arrays, links that go
round in a circle, and sensible beams of one to ten spans with every kind of load. Sensible
seeds end in a fixed pseudo-random tail, which sensible mode turns into real beams and loads.

Run it from anywhere; it replaces the files it writes and leaves other files alone.
"""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Indexes of kSpecialValues in fuzz_support.h.
SPECIAL = {
    "0": 0, "-0": 1, "1": 2, "-1": 3, "0.5": 4, "2": 5, "3": 6, "10": 7,
    "1e-300": 8, "denorm": 9, "-1e-300": 10, "1e300": 11, "-1e300": 12, "max": 13,
    "-max": 14, "inf": 15, "-inf": 16, "nan": 17, "-nan": 18, "1e-20": 19, "9.99e-21": 20,
    "99.9": 21, "99.9-": 22, "1e9": 23, "int_max+": 24, "2^31": 25, "int_min-": 26,
    "-2^31-1": 27, "1-": 28, "1+": 29, "1e-10": 30, "1e10": 31,
}
# kOutside of FuzzInput::count: byte 240 + index.
OUTSIDE = {-1: 0, -2: 1, "0": 2, "1": 3, -1000: 4, 1000: 5, "int_min": 6, "int_max": 7,
           46339: 10, 46340: 11, 11: 12, 51: 13, 13: 14, -3: 15}
# kOutside of readLoadCount: byte 240 + index.
LOAD_OUTSIDE = {-1: 0, 51: 1, 52: 2, 1000: 3, "int_min": 4, "int_max": 5, -2: 6, 50: 7}


def special(name):
    return bytes([SPECIAL[name]])


def whole(k):
    assert -8 <= k <= 55
    return bytes([k + 40])


def eighth(v):
    b = 96 + round(v * 8)
    assert 96 <= b < 192
    return bytes([b])


def raw(x):
    return bytes([0xC0]) + struct.pack(">d", x)


def value(v):
    """Any double: the shortest encoding the reader understands."""
    if isinstance(v, str):
        return special(v)
    if float(v).is_integer() and -8 <= v <= 55:
        return whole(int(v))
    if 0 <= v < 12 and (v * 8).is_integer():
        return eighth(v)
    return raw(float(v))


def count(low, high, v):
    if isinstance(v, str) or not low <= v <= high:
        return bytes([240 + OUTSIDE[v]])
    return bytes([v - low])


def load_count(v):
    if isinstance(v, str) or not 0 <= v <= 50:
        return bytes([240 + LOAD_OUTSIDE[v]])
    if v <= 8:
        return bytes([v])  # b < 200: b % 9
    if v <= 35:
        return bytes([204 + v])  # 204 <= b < 240: b % 51
    if 47 <= v <= 50:
        return bytes([200 + v - 47])
    return bytes([240 + LOAD_OUTSIDE[v]])


def between(low, high, v):
    w = round((v - low) / (high - low) * 65535)
    return struct.pack(">H", max(0, min(65535, w)))


def tail(seed, length=2000):
    rng = random.Random(seed)
    return bytes(rng.randrange(256) for _ in range(length))


FREE, STRUCTURED, SENSIBLE = b"\x00", b"\x40", b"\x80"

seeds = {}


def add(target, name, data):
    seeds.setdefault(target, {})[name] = data


# ---- fuzz_matrix: order, pattern, null byte, preset flag, entries ------------------------------

def matrix(name, order_byte, pattern, entries=b"", null=0, preset=0):
    add("fuzz_matrix", name, order_byte + bytes([pattern, null, preset]) + entries)


matrix("order_0", count(0, 16, 0), 0)
matrix("order_1_one", count(0, 16, 1), 0, value(2))
matrix("order_1_tiny_pivot", count(0, 16, 1), 0, special("9.99e-21"))
matrix("order_1_threshold_pivot", count(0, 16, 1), 0, special("1e-20"))
matrix("order_1_nan", count(0, 16, 1), 0, special("nan"))
matrix("order_1_inf", count(0, 16, 1), 0, special("inf"))
matrix("order_2_zeros", count(0, 16, 2), 0, special("0") * 4)
matrix("order_2_mixed", count(0, 16, 2), 0, value(4) + special("nan") + special("-inf") + value(1))
matrix("order_3_huge", count(0, 16, 3), 0, special("max") + special("1e300") * 8)
matrix("order_3_subnormal", count(0, 16, 3), 0, special("denorm") * 9)
matrix("order_4_dominant", count(0, 16, 4), 1, tail(1, 64))
matrix("order_16_dominant", count(0, 16, 16), 1, tail(2, 1200))
matrix("order_5_ties", count(0, 16, 5), 2, tail(3, 30))
matrix("order_4_repeated_row", count(0, 16, 4), 3, bytes(range(41, 57)))
matrix("order_16_free", count(0, 16, 16), 0, tail(4, 400))
matrix("preset_singular", count(0, 16, 3), 1, tail(5, 40), preset=1)
matrix("negative_order", count(0, 16, -1), 0)
matrix("order_int_min", count(0, 16, "int_min"), 0)
for k in range(4):
    matrix(f"null_{k}", count(0, 16, 3), 0, b"", null=248 + k)

# ---- fuzz_classe: column, category, value, null, plain flag, table, code ----------------------

def classe(name, column, category, val, null=0, plain=1, table=b"", code=b"\x00\x00\x00\x00"):
    col = bytes([column + 3]) if isinstance(column, int) and -3 <= column <= 28 else \
        bytes([200]) + struct.pack(">i", column)
    add("fuzz_classe", name, col + value(category) + value(val) + bytes([null, plain]) + table + code)


for category in (1, 2, 0, 3, -1, 1.5, "nan", "inf", "-0"):
    for val in (1, -1, 0, "-0", "nan", "inf", "1e-300"):
        classe(f"category_{category}_value_{val}", 5, category, val)
classe("column_0", 0, 2, 1)
classe("column_25", 25, 2, -1)
classe("column_26", 26, 2, 1)
classe("column_minus_1", -1, 1, 1)
classe("column_int_min", -2**31, 1, 1)
classe("column_int_max", 2**31 - 1, 1, 1)
classe("null_table", 3, 1, 1, null=255)
classe("table_of_nan", 3, 2, 5, plain=0, table=special("nan") * 78)
classe("message_row_fault", 3, 1, 1, code=struct.pack(">i", 1000 + 100 * 6 + 50))
classe("message_unknown", 3, 1, 1, code=struct.pack(">i", -2**31))

# ---- fuzz_load_cases: mode, row, span count, rows..., span data, start flag, ... -------------

def load_case(name, mode, row, n, rows=b"", rest=b""):
    add("fuzz_load_cases", name, mode + count(0, 3, row) + count(1, 12, n) + rows + rest)


def row9(kind, span, val=1, pos=0.5, end=2, length=1, category=1, nxt=0, tag=0):
    return b"".join(value(v) for v in (tag, kind, span, val, pos, end, length, category, nxt))


for kind in range(1, 6):
    load_case(f"sensible_kind_{kind}", SENSIBLE, 1, 3, b"",
              bytes([0] * 9) + bytes([kind - 1, 1]) + tail(10 + kind, 200))
    load_case(f"sensible_kind_{kind}_row_3", SENSIBLE, 3, 12, b"", tail(20 + kind, 400))
load_case("linear_zero_length", FREE, 1, 2, row9(0, 0, 0) + row9(4, 1, 3, 0.5, 2, 0), b"\x01")
for span in ("nan", "-1", "2^31", "int_min-", "-0", "inf", "1-"):
    s = span if span != "-1" else -1
    load_case(f"span_{span}", FREE, 1, 2, row9(0, 0, 0) + row9(1, s), b"\x01")
load_case("span_fraction", FREE, 1, 3, row9(0, 0, 0) + row9(2, 2.5, 1, 0.25), b"\x01")
load_case("span_large", FREE, 0, 2, row9(1, 40), b"\x01")
load_case("negative_row", FREE, -1, 2)
load_case("row_int_min", FREE, "int_min", 2)
load_case("kind_nan", FREE, 1, 2, row9(0, 0, 0) + row9("nan", 1), b"\x01")
load_case("kind_6", FREE, 1, 2, row9(0, 0, 0) + row9(6, 1), b"\x01")
load_case("kind_0", FREE, 1, 2, row9(0, 0, 0) + row9(0, 1), b"\x01")
load_case("kind_2^31", FREE, 1, 2, row9(0, 0, 0) + row9("2^31", 1), b"\x01")
load_case("settlement_beyond_beam", FREE, 1, 2, row9(0, 0, 0) + row9(5, 3), b"\x01")
load_case("settlement_support_0", FREE, 1, 2, row9(0, 0, 0) + row9(5, 0, 0.125), b"\x01")
load_case("span_count_0", FREE, 1, "0", row9(0, 0, 0) + row9(5, 0), b"\x01")
load_case("span_count_46340", FREE, 1, 46340, row9(0, 0, 0) + row9(1, 1), b"\x01")
load_case("zero_length_span", FREE, 0, 1, row9(2, 1, 1, 0), value(0) * 4 + b"\x01")
load_case("nan_everywhere", FREE, 0, 1, special("nan") * 9 + special("nan") * 4, b"\x00" + special("nan") * 40)
load_case("integrals_sensible", SENSIBLE, 0, 1, b"", tail(30, 300))

# ---- fuzz_three_moment: mode, n, null, beam, filler, run or loads ----------------------------

def three(name, mode, n, beam=b"", rest=b"", null=0):
    add("fuzz_three_moment", name, mode + count(1, 12, n) + bytes([null]) + beam + rest)


for n in (1, 2, 3, 5, 10, 12):
    for k in range(3):
        three(f"sensible_{n}_spans_{k}", SENSIBLE, n, tail(100 * n + k, 600))
three("span_count_1000", SENSIBLE, 1000, b"")  # valid, but skipped as too costly
for n in ("0", -1, "int_min", 46340, "int_max"):
    three(f"span_count_{n}", FREE, n, b"", tail(7, 50))
for name, v in (("zero", "0"), ("negative", -1), ("tiny", "1e-300"), ("huge", "1e300"),
                ("nan", "nan"), ("inf", "inf"), ("max", "max"), ("denorm", "denorm")):
    beam = (value(v) * 4) * 3 + value(0) * 2
    three(f"lengths_{name}", FREE, 2, beam, tail(8, 100))
    beam = (value(1) + value(v) + value(1) + value(0)) * 3 + value(0) * 2
    three(f"modulus_{name}", FREE, 2, beam, tail(9, 100))
    beam = (value(1) + value(1) + value(1) + value(v)) * 3 + value(v) * 2
    three(f"flexibilities_{name}", FREE, 2, beam, tail(10, 100))
three("structured", STRUCTURED, 4, tail(11, 300))
for k in range(8):
    three(f"null_{k}", FREE, 2, b"", b"", null=248 + k)

# ---- analyses: mode, hinge, n, m, (combination | N, s, L, x), null, beam, table, ... ---------

def hinge_free(mode_byte, coefficients=b"", missing=0):
    return bytes([mode_byte]) + (coefficients or value(1) * 11) + bytes([missing])


for target in ("fuzz_support_analysis", "fuzz_span_analysis"):
    support = target == "fuzz_support_analysis"
    for k in range(24):
        add(target, f"sensible_{k}", SENSIBLE + tail(1000 * (2 if support else 3) + k, 2500))
    add(target, "structured", STRUCTURED + tail(77, 2500))
    add(target, "free", FREE + tail(78, 1500))

    def free(name, n=2, m=2, extra=b"", null=0, hinge=None, rows=b"", beam=None):
        head = FREE + (hinge or hinge_free(0)) + count(1, 10, n) + load_count(m)
        if support:
            head += count(-1, 3, 1)
        else:
            head += count(0, 12, 4) + count(1, 10, 1) + value(4) + value(1)
        head += extra + bytes([null])
        beam_bytes = beam if beam is not None else (value(4) + value(1) + value(1) + value(0)) * 3 + value(0) * 2
        add(target, name, head + beam_bytes + b"\x00" + value(0) * 9 + rows)

    free("span_count_0", n="0")
    free("span_count_11", n=11)
    free("span_count_int_min", n="int_min")
    free("load_count_51", m=51)
    free("load_count_minus_1", m=-1)
    free("load_count_int_max", m="int_max")
    free("no_loads", m=0)
    free("hinge_missing", hinge=hinge_free(0, missing=255))
    free("hinge_int_min", hinge=hinge_free(7, special("nan") * 11))
    circle = row9(1, 1, 1, 0, 0, 0, 1, 2) + row9(1, 1, 1, 0, 0, 0, 1, 1)
    free("links_in_a_circle", rows=circle)
    free("link_to_itself", m=1, rows=row9(1, 1, 1, 0, 0, 0, 1, 1))
    free("link_back", rows=row9(1, 1, 1) + row9(1, 1, 1, 0, 0, 0, 1, 1))
    free("link_out_of_range", rows=row9(1, 1, 1, 0, 0, 0, 1, 3) + row9(1, 1))
    free("link_nan", rows=row9(1, 1, 1, 0, 0, 0, 1, "nan") + row9(1, 1))
    free("span_beyond_beam", rows=row9(2, 3, 1) + row9(1, 1))
    free("span_nan", rows=row9(2, "nan", 1) + row9(1, 1))
    free("kind_nan", rows=row9("nan", 1, 1) + row9(1, 1))
    free("kind_2^31", rows=row9("2^31", 1, 1) + row9(1, 1))
    free("settlement_beyond_beam", rows=row9(5, 3, 1) + row9(1, 1))
    free("expanded_on_one_span", n=1, m=1, rows=row9(1, 0, 1))
    free("expanded_in_a_group", m=2, rows=row9(1, 0, 1, 0, 0, 0, 2, 2) + row9(1, 1, 1))
    free("singular_beam", beam=value(0) * 14)
    free("nan_beam", beam=special("nan") * 14)
    for k in range(1, 25 if not support else 19):
        free(f"null_{k}", null=(232 if not support else 236) + k - 1)
    if not support:
        for name, extra in (("intervals_13", count(0, 12, 13) + count(1, 10, 1)),
                            ("intervals_minus_1", count(0, 12, -1) + count(1, 10, 1)),
                            ("span_0", count(0, 12, 4) + count(1, 10, "0")),
                            ("span_3_of_2", count(0, 12, 4) + count(1, 10, 3))):
            head = FREE + hinge_free(0) + count(1, 10, 2) + load_count(1) + extra
            head += value(4) + value(1) + b"\x00"
            add(target, name, head + (value(4) + value(1) + value(1) + value(0)) * 3 +
                value(0) * 2 + b"\x00" + value(0) * 9 + row9(1, 1))
        for name, length, x in (("length_nan", "nan", 1), ("abscissa_inf", 4, "inf"),
                                ("length_zero", 0, 0), ("abscissa_outside", 4, 10)):
            head = FREE + hinge_free(0) + count(1, 10, 2) + load_count(1)
            head += count(0, 12, 0) + count(1, 10, 1) + value(length) + value(x) + b"\x00"
            add(target, name, head + (value(4) + value(1) + value(1) + value(0)) * 3 +
                value(0) * 2 + b"\x00" + value(0) * 9 + row9(2, 1, 1, 2))
    else:
        for combination in (-1, 0, 2, 3, 1000, "int_min"):
            head = FREE + hinge_free(0) + count(1, 10, 2) + load_count(2) + count(-1, 3, combination)
            head += b"\x00"
            add(target, f"combination_{combination}", head + (value(4) + value(1) + value(1) + value(0)) * 3 +
                value(0) * 2 + b"\x00" + value(0) * 9 + row9(1, 1, 1, 0, 0, 0, 2) + row9(2, 2, -1, 1))


def main():
    for target, files in sorted(seeds.items()):
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in sorted(files.items()):
            safe = "".join(c if c.isalnum() or c in "_-." else "_" for c in name)
            with open(os.path.join(folder, safe), "wb") as out:
                out.write(data)
        print(f"{target}: {len(files)} seeds")


if __name__ == "__main__":
    main()
