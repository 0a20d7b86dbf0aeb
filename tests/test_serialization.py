"""Byte layout of serialized envelope graphs, round trips, and refusal of malformed strings."""

import struct

import numpy as np
import pytest

import pulsewave as pw
from helpers import (
    CLASS_NAMES,
    EXAMPLES,
    G,
    assert_same_envelope,
    count,
    decode,
    example,
    gaussian_ref,
    links,
    mixexp_rec,
    shift_rec,
    sum_rec,
)


@pytest.fixture(params=CLASS_NAMES)
def class_case(request):
    return (request.param, *example(request.param))


def test_examples_cover_every_class_of_the_module():
    missing = sorted(set(CLASS_NAMES) - set(EXAMPLES))
    assert not missing, f"tests/helpers.py EXAMPLES has no example of {missing}"
    assert sorted(EXAMPLES) == CLASS_NAMES


def test_every_class_writes_its_documented_record(class_case):
    name, env, expected = class_case
    assert type(env).__name__ == name
    assert pw.serialization(env) == expected


def test_every_class_round_trips(class_case):
    _, env, expected = class_case
    back = pw.deserialization(pw.serialization(env))
    assert_same_envelope(back, env)
    assert pw.serialization(back) == expected


def test_worked_examples_byte_for_byte():
    g = pw.Gaussian(10.0, 4.0, 0.5)
    shifted = bytes.fromhex(
        "020000000000000009000000000000044000000000000000244000000000000010400000003f01000000"
    )
    assert pw.serialization(g >> 2.5) == shifted
    assert len(shifted) == 42
    doubled = bytes.fromhex("02000000000000000b0200000000000000") + shifted[17:38]
    doubled += bytes.fromhex("0100000001000000")
    assert pw.serialization(g + g) == doubled
    assert len(doubled) == 46


def test_read_back_samples_match_closed_form():
    env = pw.deserialization(pw.serialization((pw.Gaussian(10.0, 4.0, 0.5) >> 2.5) * 2.0))
    t0, got = decode(env, pw.WaveCache(0.5))
    times = t0 + 0.5 * np.arange(got.size)
    np.testing.assert_allclose(got, 2.0 * gaussian_ref(times, 12.5, 4.0, 0.5), rtol=1e-6, atol=1e-7)


def test_shared_node_is_written_once_and_read_back_shared():
    g = pw.Gaussian(10.0, 4.0, 0.5)
    twin = pw.Gaussian(10.0, 4.0, 0.5)
    shared = pw.serialization(g + g)
    distinct = pw.serialization(g + twin)
    assert struct.unpack_from("<Q", shared)[0] == 2
    assert struct.unpack_from("<Q", distinct)[0] == 3
    assert len(shared) < len(distinct)
    # Sharing survives the reader: the rebuilt sum writes one Gaussian again.
    assert pw.serialization(pw.deserialization(shared)) == shared
    # A node shared across different parents (two shifts of one pulse) keeps one index.
    both = (g >> 1.0) + (g >> 2.0)
    data = pw.serialization(both)
    assert data[-16:] == links(1, 3, 2, 2)  # sum -> shifts 1, 3; both shifts -> 2
    assert pw.serialization(pw.deserialization(data)) == data


def test_pre_order_with_a_product_over_a_sum_of_shifts():
    r = struct.pack("<Bddf", 4, 2.0, 3.0, 1.5)
    data = (
        count(6)
        + struct.pack("<BBf", 10, 0, 2.0)
        + sum_rec(2)
        + shift_rec(1.0)
        + G
        + shift_rec(2.0)
        + r
        + links(1, 2, 4, 3, 5)
    )
    env = pw.deserialization(data)
    assert isinstance(env, pw.RealEnvProd)
    assert repr(env) == "EnvProd(EnvSum(EnvShift(Gaussian), EnvShift(Rect)))"
    assert (env.start(), env.end()) == (-1.0, 23.0)
    assert pw.serialization(env) == data


def test_empty_sum_is_nine_bytes_and_has_no_extent():
    data = count(1) + sum_rec(0)
    env = pw.deserialization(data)
    assert isinstance(env, pw.EnvSum)
    assert pw.serialization(env) == data
    with pytest.raises(RuntimeError):
        env.start()


def test_amplitudes_and_factors_are_stored_as_float32():
    data = pw.serialization(pw.Gaussian(0.0, 1.0, 0.1) * 0.1)
    factor = struct.unpack_from("<f", data, 10)[0]
    amp = struct.unpack_from("<f", data, 14 + 17)[0]
    assert factor == amp == float(np.float32(0.1)) != 0.1


@pytest.mark.parametrize(
    "record, cls, factor",
    [
        (struct.pack("<BBf", 10, 0, 2.0), pw.RealEnvProd, 2.0),
        (struct.pack("<BBff", 10, 1, 0.0, 2.0), pw.COMPLEXEnvProd, 2j),
        (struct.pack("<BBff", 10, 7, 0.0, 2.0), pw.COMPLEXEnvProd, 2j),
    ],
)
def test_product_kind_byte(record, cls, factor):
    env = pw.deserialization(count(2) + record + G + links(1))
    assert type(env) is cls
    assert pw.serialization(env) == pw.serialization(pw.Gaussian(10.0, 4.0, 0.5) * factor)


def test_bytes_after_the_links_are_ignored():
    data = pw.serialization(pw.Gaussian(10.0, 4.0, 0.5) >> 2.5)
    assert pw.serialization(pw.deserialization(data + b"\xff" * 13)) == data


def test_arguments_must_be_bytes_and_envelopes():
    data = pw.serialization(pw.Gaussian(10.0, 4.0, 0.5))
    assert isinstance(pw.deserialization(data), pw.Gaussian)
    with pytest.raises(TypeError):
        pw.deserialization(bytearray(data))
    with pytest.raises(TypeError):
        pw.serialization(None)


# The first tag after every tag the examples use: unknown however many node types are added.
NEXT_TAG = max(expected[8] for _, expected in EXAMPLES.values()) + 1

# Malformed strings: (bytes, a fragment of the message that says what is wrong).
MALFORMED = {
    "empty": (b"", "truncated"),
    "short count": (b"\x01\x00\x00", "truncated"),
    "count zero": (count(0) + G, "node count is 0"),
    "count beyond data": (count(3) + G, "more than its"),
    "count near 2^64": (count(2**64 - 1) + G * 4, "more than its"),
    "unknown next tag": (count(1) + bytes([NEXT_TAG]) + b"\x00" * 40, "Unknown envelope type."),
    "unknown tag 255": (count(1) + b"\xff" + b"\x00" * 40, "Unknown envelope type."),
    "truncated record": (count(1) + G[:-1], "truncated"),
    "missing link": (count(2) + shift_rec(1.0) + G, "truncated"),
    "sum count overflows": (count(2) + sum_rec(2**62) + G + links(1), "EnvSum child count"),
    "sum count beyond data": (count(1) + sum_rec(4) + links(0, 0, 0), "EnvSum child count"),
    "links beyond data": (count(2) + sum_rec(5) + G + links(1, 1, 1), "truncated: its 5 links"),
    "link past count": (count(2) + shift_rec(1.0) + G + links(2), "only 2 nodes"),
    "link 2^32-1": (count(2) + shift_rec(1.0) + G + links(2**32 - 1), "only 2 nodes"),
    "self link": (count(1) + shift_rec(1.0) + links(0), "cycle"),
    "cycle of two": (count(2) + shift_rec(1.0) + shift_rec(2.0) + links(1, 0), "cycle"),
    "cycle below root": (
        count(3) + sum_rec(1) + shift_rec(1.0) + shift_rec(2.0) + links(1, 2, 1),
        "cycle",
    ),
    # Two copies of one mixed pulse whose envelope is the sum of the copies itself.
    "cycle through a train's pulse": (
        count(5)
        + sum_rec(2)
        + shift_rec(1.0)
        + shift_rec(2.0)
        + b"\x08"
        + mixexp_rec(0, 1, 0, 0, 0)
        + links(1, 2, 3, 3, 0, 4),
        "cycle",
    ),
    "carrier not MixExp": (count(3) + b"\x08" + G + G + links(1, 2), "not a MixExp"),
    "carrier is the mix": (
        count(3) + b"\x08" + G + mixexp_rec(0, 1, 0, 0, 0) + links(1, 0),
        "not a MixExp",
    ),
}


@pytest.mark.parametrize("data, message", MALFORMED.values(), ids=list(MALFORMED))
def test_malformed_strings_are_refused(data, message):
    with pytest.raises(RuntimeError, match=message.replace(".", r"\.")):
        pw.deserialization(data)


def chain(levels):
    """A Gaussian under `levels` nested shifts."""
    return count(levels + 1) + shift_rec(0.5) * levels + G + links(*range(1, levels + 1))


def test_depth_limit_of_one_thousand_levels():
    env = pw.deserialization(chain(999))  # 1000 levels with the Gaussian
    assert env.start() == pytest.approx(-2.0 + 0.5 * 999)
    assert pw.serialization(env) == chain(999)
    with pytest.raises(RuntimeError, match="1000 levels"):
        pw.deserialization(chain(1000))
    with pytest.raises(RuntimeError, match="1000 levels"):
        pw.deserialization(chain(100_000))


def test_depth_limit_also_holds_for_unreachable_nodes():
    # Node 0 is a lone Gaussian; a deep chain hangs beside it, linked to nothing.
    deep = 2000
    data = count(deep + 2) + G + shift_rec(1.0) * deep + G + links(*range(2, deep + 2))
    with pytest.raises(RuntimeError, match="1000 levels"):
        pw.deserialization(data)


@pytest.mark.parametrize(
    "build",
    [
        lambda e: pw.mix(e, 0.1, 0.0, False),
        lambda e: pw.mix(e, 0.1, 0.0, True) >> 1.0,
        lambda e: pw.mix((e >> 1.0) * 2.0, 0.1, 0.0, False) * 1j,
    ],
    ids=["mix", "mix-shift", "shift-product-mix"],
)
def test_nesting_a_hundred_thousand_times_raises(build):
    env = pw.Gaussian(0.0, 1.0, 1.0)
    with pytest.raises(RuntimeError, match="levels deep"):
        for _ in range(100_000):
            env = build(env)
    # What was built before the limit still works end to end.
    assert pw.serialization(pw.deserialization(pw.serialization(env))) == pw.serialization(env)
    assert repr(env).count("Gaussian") == 1


def doubling_sums(levels):
    """`levels` sums, each holding the next node twice: 2**levels paths to the Gaussian."""
    link_part = b"".join(links(i + 1, i + 1) for i in range(levels))
    return count(levels + 1) + sum_rec(2) * levels + G + link_part


def test_shared_graph_reads_back_with_its_sharing():
    # 2**10 paths; graphs with astronomically many are in test_trust.py (in a subprocess).
    env = pw.deserialization(doubling_sums(10))
    assert repr(env).count("Gaussian") == 1024
    assert pw.serialization(env) == doubling_sums(10)


def sweep_source():
    """A small valid string that exercises every kind of record."""
    g = pw.Gaussian(10.0, 4.0, 0.5)
    env = pw.mix(g * (1 + 1j), 0.1, 0.2, False) + (pw.Rect(1.0, 2.0, 0.5) >> 1.0) + g
    return pw.serialization(env)


def test_every_proper_prefix_is_refused():
    data = sweep_source()
    pw.deserialization(data)
    for end in range(len(data)):
        with pytest.raises(RuntimeError):
            pw.deserialization(data[:end])


def test_flipped_bytes_are_refused_or_round_trip():
    data = sweep_source()
    accepted = 0
    for i in range(len(data)):
        for flip in (0x01, 0x80, 0xFF):
            damaged = bytearray(data)
            damaged[i] ^= flip
            try:
                env = pw.deserialization(bytes(damaged))
            except RuntimeError:
                continue
            accepted += 1
            again = pw.serialization(env)
            assert pw.serialization(pw.deserialization(again)) == again
    assert accepted > 0
