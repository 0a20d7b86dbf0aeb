"""Replays the fuzzer's seed corpus and every input it ever flagged through deserialization."""

import pathlib

import pytest

import pulsewave as pw

FUZZ = pathlib.Path(__file__).resolve().parent.parent / "fuzz"


def inputs(folder):
    return sorted(
        p for p in (FUZZ / folder).glob("*") if p.is_file() and not p.name.startswith(".")
    )


SEEDS = inputs("corpus")

# The Shape seed names this shape; fuzz_reader.cpp registers it too.
pw.register_shape("seed", lambda t, a: a * t)
CRASHES = inputs("crashes")


def test_seed_corpus_holds_every_class():
    tags = {p.read_bytes()[8] for p in SEEDS}
    assert tags >= set(range(21))


@pytest.mark.parametrize("path", SEEDS, ids=[p.name for p in SEEDS])
def test_seed_reads_and_writes_back_byte_for_byte(path):
    data = path.read_bytes()
    assert pw.serialization(pw.deserialization(data)) == data


@pytest.mark.parametrize("path", CRASHES, ids=[p.name for p in CRASHES])
def test_flagged_input_is_refused_or_round_trips(path):
    try:
        env = pw.deserialization(path.read_bytes())
    except RuntimeError:
        return
    once = pw.serialization(env)
    assert pw.serialization(pw.deserialization(once)) == once
