import numpy as np
import pytest

import pulsewave as pw
from helpers import decode, gaussian_ref, graph

EDGE = "Block can not cover the envelope! Block edge falls in env duration."
NOWHERE = "There is env not in any block!"
TWO_BLOCKS = ([0.0, 10.0], [10.0, 20.0])


def rect(start, end):
    return pw.Rect(start, end - start, 1.0)


def empty_sum():
    return pw.align(rect(0.0, 1.0), [])


def shares(block, piece):
    """True when block holds exactly `piece` itself, not a copy."""
    (first, second) = graph(block + piece)[1]
    return first == second


@pytest.mark.parametrize(
    "env, bounds",
    [
        (rect(2.0, 4.0), ([2.0], [4.0])),
        (rect(2.0, 4.0), ([-1e9], [1e9])),
        (rect(2.0, 4.0) + rect(12.0, 15.0), ([0.0], [20.0])),
        (pw.GaussianDRAG(0.0, 1.0, 1.0, 0.2, 0.0, 0.0), (np.array([-3.0]), np.array([3.0]))),
    ],
    ids=["exact", "wide", "sum", "complex"],
)
def test_one_covering_block_returns_the_very_object(env, bounds):
    (block,) = pw.split(env, *bounds)
    assert block is env


@pytest.mark.parametrize("bounds", [([2.5], [20.0]), ([0.0], [14.0]), ([3.0], [3.5])])
def test_one_block_that_cuts_the_envelope(bounds):
    with pytest.raises(RuntimeError) as info:
        pw.split(rect(2.0, 4.0) + rect(12.0, 15.0), *bounds)
    assert str(info.value) == "Block can not cover the envelope!"


def test_pieces_go_to_their_blocks_and_are_shared():
    a, b = rect(2.0, 4.0), rect(12.0, 15.0)
    blocks = pw.split(a + b, *TWO_BLOCKS)
    assert [type(x) for x in blocks] == [pw.EnvSum, pw.EnvSum]
    assert [(x.start(), x.end()) for x in blocks] == [(2.0, 4.0), (12.0, 15.0)]
    assert shares(blocks[0], a) and shares(blocks[1], b)


@pytest.mark.parametrize(
    "piece",
    [(8.0, 12.0), (-1.0, 1.0), (19.0, 21.0), (-5.0, 25.0)],
    ids=["across-shared-edge", "across-first-start", "across-last-end", "over-everything"],
)
def test_block_edge_inside_a_piece(piece):
    with pytest.raises(RuntimeError) as info:
        pw.split(rect(2.0, 4.0) + rect(*piece), *TWO_BLOCKS)
    assert str(info.value) == EDGE


@pytest.mark.parametrize("piece", [(6.0, 10.0), (5.0, 7.0)], ids=["ends-at-start", "starts-at-end"])
def test_piece_touching_a_block_edge_is_no_edge_error(piece):
    # Blocks [0, 5] and [10, 20]: the piece only touches an edge, so it is merely outside.
    with pytest.raises(RuntimeError) as info:
        pw.split(rect(*piece), [0.0, 10.0], [5.0, 20.0])
    assert str(info.value) == NOWHERE


def test_pieces_touching_the_shared_edge_are_placed():
    blocks = pw.split(rect(1.0, 10.0) + rect(10.0, 12.0), *TWO_BLOCKS)
    assert [(x.start(), x.end()) for x in blocks] == [(1.0, 10.0), (10.0, 12.0)]


def test_zero_length_piece_on_a_shared_edge_goes_to_both_blocks():
    dot = rect(10.0, 10.0)
    blocks = pw.split(dot, *TWO_BLOCKS)
    assert shares(blocks[0], dot) and shares(blocks[1], dot)


def test_piece_in_the_gap():
    with pytest.raises(RuntimeError) as info:
        pw.split(rect(2.0, 4.0) + rect(6.0, 7.0), [0.0, 10.0], [5.0, 20.0])
    assert str(info.value) == NOWHERE


def test_piece_with_nan_time_lies_in_no_block():
    with pytest.raises(RuntimeError) as info:
        pw.split(pw.Rect(float("nan"), 1.0, 1.0), *TWO_BLOCKS)
    assert str(info.value) == NOWHERE


def test_overlapping_blocks_both_receive_the_piece():
    piece = rect(2.0, 4.0)
    blocks = pw.split(piece, [0.0, 0.0], [10.0, 20.0])
    assert shares(blocks[0], piece) and shares(blocks[1], piece)


def test_blocks_keep_the_order_of_the_pieces():
    a, b, c = rect(2.0, 3.0), rect(1.0, 2.0), rect(12.0, 13.0)
    blocks = pw.split(a + b + c, *TWO_BLOCKS)
    assert [leaf[2] for leaf in graph(blocks[0])[1]] == [2.0, 1.0]


def test_empty_blocks_hold_a_silent_rect_at_their_start():
    blocks = pw.split(rect(2.0, 4.0), [0.0, 10.0, 30.0], [5.0, 20.0, 40.0])
    assert [graph(b)[1][0][2:] for b in blocks[1:]] == [(10.0, 0.0, 0.0), (30.0, 0.0, 0.0)]
    assert [(b.start(), b.end()) for b in blocks[1:]] == [(10.0, 10.0), (30.0, 30.0)]
    assert all(graph(b)[1][0][0] == "Rect" for b in blocks[1:])


def test_complex_input_makes_every_block_complex():
    drag = pw.GaussianDRAG(5.0, 1.0, 1.0, 0.2, 0.0, 0.0)
    g = pw.Gaussian(15.0, 1.0, 0.5)
    blocks = pw.split(drag + g, [0.0, 10.0, 30.0], [10.0, 20.0, 40.0])
    assert all(b.is_complex() for b in blocks)
    assert shares(blocks[0], drag)  # already complex: left as it was
    ((kind, factor, leaf),) = graph(blocks[1])[1]
    assert (kind, factor, leaf[0]) == ("complex", 1 + 0j, "Gaussian")
    ((kind, factor, leaf),) = graph(blocks[2])[1]
    assert (kind, factor, leaf[:3]) == ("complex", 1 + 0j, ("Rect", leaf[1], 30.0))


def test_converted_block_samples_keep_their_values(wc):
    g = pw.Gaussian(15.0, 1.0, 0.5)
    blocks = pw.split(pw.GaussianDRAG(5.0, 1.0, 1.0, 0.2, 0.0, 0.0) + g, *TWO_BLOCKS)
    t0, y = decode(blocks[1], wc)
    assert y.dtype == np.complex64
    np.testing.assert_array_equal(y.imag, 0.0)
    np.testing.assert_array_equal(
        y.real, gaussian_ref(t0 + 0.5 * np.arange(len(y)), 15.0, 1.0, 0.5)
    )


@pytest.mark.parametrize(
    "env, outcome",
    [
        (rect(2.0, 4.0), NOWHERE),
        (rect(2.0, 4.0) + rect(5.0, 6.0), NOWHERE),
        (empty_sum(), []),
    ],
    ids=["primitive", "sum", "empty-sum"],
)
def test_no_blocks(env, outcome):
    if outcome == []:
        assert pw.split(env, np.array([]), np.array([])) == []
        return
    with pytest.raises(RuntimeError) as info:
        pw.split(env, [], [])
    assert str(info.value) == outcome


def test_empty_sum_over_several_blocks_gets_fillers_only():
    blocks = pw.split(empty_sum(), [0.0, 10.0], [5.0, 20.0])
    assert [graph(b)[1][0][2] for b in blocks] == [0.0, 10.0]


def test_one_block_over_an_empty_sum_has_no_extent_to_test():
    with pytest.raises(RuntimeError, match="no children"):
        pw.split(empty_sum(), [0.0], [1.0])


@pytest.mark.parametrize("ends", [[10.0], [10.0, 20.0, 30.0]])
def test_lengths_must_match(ends):
    with pytest.raises(RuntimeError) as info:
        pw.split(rect(2.0, 4.0), [0.0, 10.0], ends)
    assert str(info.value) == "starts and ends must have the same size."


@pytest.mark.parametrize(
    "starts, ends",
    [
        ([0, 10], [10, 20]),
        (np.array([0, 10], np.int32), np.array([10, 20], np.int64)),
        (np.array([0, 10], np.float32), np.array([10, 20], np.float32)),
        ((0.0, 10.0), np.array([30.0, 20.0, 10.0])[:0:-1]),
    ],
    ids=["lists", "int-arrays", "float32", "tuple-and-view"],
)
def test_bounds_are_converted_to_float64(starts, ends):
    blocks = pw.split(rect(2.0, 4.0) + rect(12.0, 15.0), starts, ends)
    assert [(x.start(), x.end()) for x in blocks] == [(2.0, 4.0), (12.0, 15.0)]


@pytest.mark.parametrize(
    "starts, ends, error",
    [
        (5.0, [10.0], IndexError),
        ([0.0], None, IndexError),
        (np.zeros((2, 2)), np.ones((2, 2)), ValueError),
        ("abc", [1.0], TypeError),
    ],
)
def test_bad_bounds(starts, ends, error):
    with pytest.raises(error):
        pw.split(rect(2.0, 4.0), starts, ends)


def test_none_envelope_is_refused():
    with pytest.raises(TypeError):
        pw.split(None, [0.0], [1.0])


def reference_split(pieces, starts, ends):
    """The block rule written out directly: a list of (t0, tlen, amp) per block, or a message."""
    blocks = [[] for _ in starts]
    for t0, tlen in pieces:
        s, e = t0, t0 + tlen
        placed = False
        for i, (lo, hi) in enumerate(zip(starts, ends)):
            if s >= lo and e <= hi:
                blocks[i].append((t0, tlen, 1.0))
                placed = True
            elif lo > s and e > lo or hi > s and e > hi:
                return EDGE
        if not placed:
            return NOWHERE
    return [b or [(lo, 0.0, 0.0)] for b, lo in zip(blocks, starts)]


def observed_split(env, starts, ends):
    try:
        blocks = pw.split(env, np.array(starts), np.array(ends))
    except RuntimeError as error:
        return str(error)
    return [[leaf[2:] for leaf in graph(b)[1]] for b in blocks]


def test_random_layouts_follow_the_block_rule_in_any_block_order():
    rng = np.random.default_rng(7)
    outcomes = set()
    for _ in range(400):
        n = int(rng.integers(2, 6))
        starts = sorted(rng.integers(0, 30, n).astype(float))
        ends = sorted(np.array(starts) + rng.integers(0, 12, n))
        pieces = [
            (float(rng.integers(-2, 40)), float(rng.integers(-2, 7)))
            for _ in range(int(rng.integers(1, 4)))
        ]
        env = sum((pw.Rect(t0, tlen, 1.0) for t0, tlen in pieces[1:]), pw.Rect(*pieces[0], 1.0))
        expected = reference_split(pieces, starts, ends)
        assert observed_split(env, starts, ends) == expected
        # Reversed bounds are no longer ascending, which must not change any block.
        flipped = reference_split(pieces, starts[::-1], ends[::-1])
        assert observed_split(env, starts[::-1], ends[::-1]) == flipped
        outcomes.add(expected if isinstance(expected, str) else "placed")
    assert outcomes == {EDGE, NOWHERE, "placed"}


def test_blocks_in_any_order_follow_the_block_rule():
    # Shuffled, overlapping, tied and even inverted (start > end) blocks.
    rng = np.random.default_rng(11)
    outcomes = set()
    for _ in range(400):
        n = int(rng.integers(2, 9))
        starts = [float(x) for x in rng.integers(0, 30, n)]
        ends = [s + float(d) for s, d in zip(starts, rng.integers(-3, 12, n))]
        pieces = [
            (float(rng.integers(-2, 40)), float(rng.integers(-2, 7)))
            for _ in range(int(rng.integers(1, 5)))
        ]
        env = sum((pw.Rect(t0, tlen, 1.0) for t0, tlen in pieces[1:]), pw.Rect(*pieces[0], 1.0))
        expected = reference_split(pieces, starts, ends)
        assert observed_split(env, starts, ends) == expected, (pieces, starts, ends)
        outcomes.add(expected if isinstance(expected, str) else "placed")
    assert outcomes == {EDGE, NOWHERE, "placed"}


def test_many_shuffled_blocks_with_overlaps_place_every_piece():
    rng = np.random.default_rng(3)
    # 300 disjoint slots, each also covered by a wider block holding three slots.
    starts = [10.0 * k for k in range(300)] + [30.0 * k for k in range(100)]
    ends = [10.0 * k + 8.0 for k in range(300)] + [30.0 * k + 28.0 for k in range(100)]
    order = rng.permutation(len(starts))
    starts, ends = [starts[i] for i in order], [ends[i] for i in order]
    pieces = [(10.0 * k + float(rng.integers(0, 4)), float(rng.integers(0, 5))) for k in range(300)]
    pieces = [pieces[i] for i in rng.permutation(300)] + pieces[:50]
    env = sum((pw.Rect(t0, tlen, 1.0) for t0, tlen in pieces[1:]), pw.Rect(*pieces[0], 1.0))
    expected = reference_split(pieces, starts, ends)
    assert not isinstance(expected, str)
    assert observed_split(env, starts, ends) == expected


@pytest.mark.parametrize("bad", [float("nan"), float("inf"), -float("inf")])
@pytest.mark.parametrize("blocks", [1, 3])
@pytest.mark.parametrize("which", ["starts", "ends"])
def test_non_finite_bounds_are_refused(bad, blocks, which):
    bounds = {"starts": [0.0, 10.0, 20.0][:blocks], "ends": [10.0, 20.0, 30.0][:blocks]}
    bounds[which][-1] = bad
    with pytest.raises(ValueError) as info:
        pw.split(rect(2.0, 4.0), bounds["starts"], bounds["ends"])
    index = blocks - 1
    assert str(info.value) == f"Block bounds must be finite numbers: {which}[{index}] is {bad}."
