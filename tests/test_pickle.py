"""pickle, copy and deepcopy of every envelope class through its serialized state."""

import copy
import copyreg
import pickle
import struct

import numpy as np
import pytest

import pulsewave as pw
from helpers import CLASS_NAMES, assert_same_envelope, example, make_mixexp


@pytest.fixture(params=CLASS_NAMES)
def env(request):
    return example(request.param)[0]


@pytest.mark.parametrize(
    "clone",
    [
        lambda e: pickle.loads(pickle.dumps(e)),
        lambda e: pickle.loads(pickle.dumps(e, protocol=2)),
        copy.copy,
        copy.deepcopy,
    ],
    ids=["pickle", "pickle-protocol-2", "copy", "deepcopy"],
)
def test_every_class_clones_to_the_same_envelope(env, clone):
    back = clone(env)
    assert back is not env
    assert_same_envelope(back, env)
    assert back.__getstate__() == env.__getstate__() == pw.serialization(env)


@pytest.mark.parametrize(
    "transform",
    [
        lambda e: pw.mix(e, 0.1, 0.3, False),
        lambda e: pw.align(e, np.array([0.0, 4.0]), np.array([1.0, -0.5], np.float32)),
        lambda e: e >> 3.0,
    ],
    ids=["mix", "align", "shift"],
)
def test_unpickled_graph_transforms_like_the_original(transform):
    g = pw.GaussianDRAG(5.0, 2.0, 0.75, 0.3, 0.01, 0.2)
    env = (g >> 1.0) * 2.0 + pw.Rect(2.0, 3.0, 1.5)
    back = pickle.loads(pickle.dumps(env))
    assert pw.serialization(transform(back)) == pw.serialization(transform(env))
    assert_same_envelope(transform(back), transform(env))


def test_sum_of_one_primitive_twice_unpickles_shared():
    g = pw.Rect(2.0, 3.0, 1.5)
    back = pickle.loads(pickle.dumps(g + g))
    state = back.__getstate__()
    assert struct.unpack_from("<Q", state)[0] == 2
    assert state[-8:] == struct.pack("<II", 1, 1)


def test_mixexp_state_is_its_record_alone():
    carrier = make_mixexp()
    state = pickle.loads(pickle.dumps(carrier)).__getstate__()
    assert len(state) == 8 + 34
    assert state[8] == 7


def assert_uninitialised(blank):
    # pybind11 refuses to use an instance whose holder was never set, rather than read it.
    for use in (blank.start, blank.__getstate__, lambda: repr(blank), lambda: blank + blank):
        with pytest.raises((TypeError, RuntimeError)):
            use()


@pytest.mark.parametrize(
    "cls, other",
    [
        (pw.Gaussian, pw.Rect(0.0, 1.0, 1.0)),
        (pw.COMPLEXEnvProd, pw.Rect(0.0, 1.0, 1.0) * 2.0),
        (pw.RealEnvProd, pw.Rect(0.0, 1.0, 1.0) * 2j),
        (pw.EnvSum, pw.Rect(0.0, 1.0, 1.0) >> 1.0),
        (pw.MixExp, pw.mix(pw.Rect(0.0, 1.0, 1.0), 0.1, 0.0, True)),
    ],
)
def test_state_of_another_class_is_refused_before_initialisation(cls, other):
    blank = cls.__new__(cls)
    with pytest.raises(
        TypeError, match=f"{cls.__name__}.__setstate__ cannot restore the state of a"
    ):
        blank.__setstate__(pw.serialization(other))
    assert_uninitialised(blank)


def test_malformed_state_raises_and_leaves_instance_uninitialised():
    blank = pw.Gaussian.__new__(pw.Gaussian)
    with pytest.raises(RuntimeError, match="Unknown envelope type."):
        blank.__setstate__(struct.pack("<QB", 1, 127) + b"\x00" * 40)
    with pytest.raises(RuntimeError, match="truncated"):
        blank.__setstate__(pw.serialization(pw.Gaussian(0.0, 1.0, 1.0))[:-1])
    with pytest.raises(TypeError):
        blank.__setstate__(bytearray(pw.serialization(pw.Gaussian(0.0, 1.0, 1.0))))
    assert_uninitialised(blank)


def test_getstate_refuses_none_as_self():
    with pytest.raises(TypeError):
        pw.Gaussian.__getstate__(None)


class Labelled(pw.Rect):
    def __init__(self, *args, label):
        super().__init__(*args)
        self.label = label
        self.history = [1, 2]


class Slotted(pw.GaussianDRAG):
    __slots__ = ("label", "unset")


class OwnState(pw.Gaussian):
    def __getstate__(self):
        return ("own", super().__getstate__())

    def __setstate__(self, state):
        assert state[0] == "own"
        super().__setstate__(state[1])
        self.restored = True


def labelled():
    return Labelled(1.0, 2.0, 0.5, label="readout")


def slotted():
    s = Slotted(5.0, 2.0, 0.75, 0.3, 0.01, 0.2)
    s.label = "drive"
    return s


CLONES = {
    **{
        f"protocol-{p}": (lambda e, p=p: pickle.loads(pickle.dumps(e, protocol=p)))
        for p in range(2, 6)
    },
    "copy": copy.copy,
    "deepcopy": copy.deepcopy,
}


@pytest.mark.parametrize("clone", CLONES.values(), ids=CLONES)
@pytest.mark.parametrize("make", [labelled, slotted], ids=["dict", "slots"])
def test_subclass_instances_keep_their_attributes(make, clone):
    original = make()
    back = clone(original)
    assert type(back) is type(original)
    assert back.__getstate__() == original.__getstate__()
    assert back.label == original.label
    if isinstance(original, Labelled):
        assert back.history == original.history
        assert (back.history is original.history) == (clone is copy.copy)
    else:
        assert not hasattr(back, "unset")


# Protocols 0 and 1 aborted the process once: the table of bad inputs runs them.
@pytest.mark.parametrize("protocol", range(2, 6))
@pytest.mark.parametrize(
    "make", [lambda: pw.Rect(1.0, 2.0, 0.5), lambda: Labelled(1.0, 2.0, 0.5, label="x") * 2.0]
)
def test_plain_instance_state_is_the_serialized_string(make, protocol):
    env = make()
    func, args, state, *_ = env.__reduce_ex__(protocol)
    assert func is copyreg.__newobj__ and args == (type(env),)
    assert state == pw.serialization(env) and type(state) is bytes


def test_subclass_without_attributes_pickles_its_bare_state():
    env = Labelled(1.0, 2.0, 0.5, label="x")
    del env.label, env.history
    assert env.__reduce_ex__(2)[2] == pw.serialization(env)


def test_subclass_with_its_own_state_methods_keeps_them():
    back = pickle.loads(pickle.dumps(OwnState(1.0, 2.0, 0.5)))
    assert back.restored and back.__getstate__()[1] == pw.serialization(pw.Gaussian(1.0, 2.0, 0.5))
