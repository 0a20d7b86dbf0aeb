"""Replays the fuzzer's seed corpus and every input it ever flagged through deserialization."""

import pathlib

import pytest

import pulsewave as pw
from helpers import CLASS_NAMES

FUZZ = pathlib.Path(__file__).resolve().parent.parent / "fuzz"


def inputs(folder):
    return sorted(
        p for p in (FUZZ / folder).glob("*") if p.is_file() and not p.name.startswith(".")
    )


SEEDS = inputs("corpus")
CRASHES = inputs("crashes")


@pytest.mark.parametrize("name", CLASS_NAMES)
def test_every_class_has_a_seed(name):
    seed = FUZZ / "corpus" / f"{name}.bin"
    assert seed.is_file(), f"fuzz/corpus has no seed {seed.name} for class {name}"
    assert type(pw.deserialization(seed.read_bytes())).__name__ == name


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
