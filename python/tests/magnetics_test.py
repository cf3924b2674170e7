"""velmorin.relax, evolve, loop and demag_tensor: the micromagnetic engine by
keyword, against the command line, Newell's check values and the state's own
files."""

import math
import os
import signal
import threading
import time

import numpy as np
import pytest

import velmorin

MU0 = 4e-7 * math.pi
# Standard problem 4's film on a coarse mesh, by the command line's options
# (a bare number is in SI units: metres).
FILM = dict(track_width="500nm", stripe_height="125nm", thickness=3e-9, cells=(32, 8))
WORDS = ["--track-width", "500nm", "--stripe-height", "125nm", "--thickness", "3",
         "--cells", "32,8"]


def table(text):
    lines = [l for l in text.splitlines() if l]
    names = [c.strip() for c in lines[0][2:].split("\t")]
    rows = [[float(v) for v in l.split("\t")] for l in lines[1:]]
    return names, np.array(rows)


def test_relax_is_the_command_lines_and_its_state_is_x_first(cli, tmp_path):
    state = velmorin.relax(initial=(1, 0.1, 0), **FILM)
    assert state.m.shape == (32, 8, 1, 3) and not state.m.flags.writeable
    assert state.settled and state.steps > 0
    assert np.linalg.norm(state.m, axis=-1) == pytest.approx(np.ones((32, 8, 1)), rel=1e-14)
    assert state.mean == pytest.approx(tuple(state.m.mean(axis=(0, 1, 2))), abs=1e-15)
    names, rows = table(cli.text("relax", *WORDS, "--initial", "1,0.1,0",
                                 "--state", str(tmp_path / "s.ovf")))
    assert rows[0][names.index("mx ()")] == state.mean[0]
    assert rows[0][names.index("E_total (J)")] == state.energies["total"]
    # The command's state file starts a relaxation from where it is: settled at once.
    again = velmorin.relax(start=tmp_path / "s.ovf", **FILM)
    assert again.steps == 0 and again.m == pytest.approx(state.m, abs=1e-14)
    # And so does the array.
    assert velmorin.relax(start=state.m, **FILM).steps == 0


def test_evolve_rows_at_their_times_and_snapshots(cli):
    start = velmorin.relax(initial=(1, 0.1, 0), **FILM)
    d = velmorin.evolve("20 ps", every="5ps", start=start.m, field="-24.6,4.3,0 mT",
                        snapshots=True, **FILM)
    assert d.t == pytest.approx([0, 5e-12, 10e-12, 15e-12, 20e-12], rel=1e-15)
    assert d.mean.shape == (5, 3) and d.snapshots.shape == (5, 32, 8, 1, 3)
    assert d.snapshots[-1] == pytest.approx(d.m, abs=0)
    assert d.mean[:, 0] == pytest.approx(d.snapshots.mean(axis=(1, 2, 3))[:, 0], abs=1e-14)
    assert d.mean[-1, 0] < d.mean[0, 0]
    assert set(d.energies) == {"total", "exchange", "anisotropy", "zeeman", "demag"}
    # A field in T as a vector with its unit, the same field.
    # Bare times in s.
    e = velmorin.evolve(2e-11, every=5e-12, start=start.m,
                        field=(-24.6e-3, 4.3e-3, 0, "T"), **FILM)
    assert e.mean == pytest.approx(d.mean, abs=1e-12)
    assert d.snapshots is not None and e.snapshots is None


def test_loop_branches_and_states():
    # Bare fields in A/m, a bare angle in rad.
    l = velmorin.loop(field_from=-1e5, field_to="100 kA/m", points=5, direction=math.radians(88),
                      states=True, **FILM)
    assert l.along == pytest.approx([-1e5, -5e4, 0, 5e4, 1e5, 5e4, 0, -5e4, -1e5])
    assert list(l.branch) == [1] * 5 + [-1] * 4
    assert l.settled.all() and l.states.shape == (9, 32, 8, 1, 3)
    assert l.mean[0, 1] < -0.9 and l.mean[4, 1] > 0.9
    assert l.field[4] == pytest.approx(1e5 * np.array([math.cos(math.radians(88)),
                                                       math.sin(math.radians(88)), 0]))
    up = velmorin.loop(field_from="100 kA/m", field_to=-1e5, points=3, branches="up",
                       direction="88 deg", **FILM)
    assert list(up.along) == pytest.approx([-1e5, 0, 1e5]) and list(up.branch) == [1, 1, 1]


def test_bare_numbers_are_si_units_as_strs_with_their_units():
    # Every keyword's bare number in SI units gives the state its str with
    # units gives, to the bit.
    bare = dict(track_width=5e-7, stripe_height=1.25e-7, thickness=3e-9, ms=8e5,
                exchange=1.3e-11, anisotropy=500.0, easy_axis=0.5,
                field=(-2e3, 1e3, 0), bias_field=(0, 500, 0), initial=math.radians(10))
    units = dict(track_width="500 nm", stripe_height="0.125 um", thickness="3 nm",
                 ms="800 kA/m", exchange="13 pJ/m", anisotropy="0.5 kJ/m3",
                 easy_axis="0.5 rad", field="-2,1,0 kA/m", bias_field="0,0.5,0 kA/m",
                 initial="10 deg")
    a = velmorin.relax(cells=(16, 4), max_steps=200, **bare)
    b = velmorin.relax(cells=(16, 4), max_steps=200, **units)
    assert a.steps > 0 and (a.m == b.m).all() and a.energies == b.energies
    # The cell's size in metres, too: 500 nm / 31.25 nm is 16 cells.
    assert velmorin.relax(cell=3.125e-8, max_steps=1, **bare).m.shape == (16, 4, 1, 3)


# OOMMF's check values of Newell's tensor (100 digits), relative 1e-10.
@pytest.mark.parametrize("offset,cell,ij,want", [
    ((0, 0, 0), (50, 10, 1), (0, 0), 0.021829576458713811627),
    ((1, 0, 0), (1, 1, 1), (0, 0), -0.135017180544495268387),
    ((1, 1, 0), (1, 2, 3), (0, 1), -0.077258075615212400147),
    ((10, 1, 1), (1, 2, 3), (1, 0), -0.000127764002471723602),
])
def test_demag_tensor_check_values(offset, cell, ij, want):
    n = velmorin.demag_tensor(offset, cell)
    assert n.shape == (3, 3) and (n == n.T).all()
    assert n[ij] == pytest.approx(want, rel=1e-10)


def test_self_tensor_has_trace_one():
    assert np.trace(velmorin.demag_tensor((0, 0, 0), (2e-9, 3e-9, 1e-9))) == pytest.approx(1, rel=1e-12)


@pytest.mark.parametrize("call,message", [
    (lambda: velmorin.relax(ms=0), "--ms '0 A/m' is not a magnetization above 0"),
    (lambda: velmorin.relax(exchange=-1e-12), "--exchange '-1e-12 J/m'"),
    (lambda: velmorin.relax(thickness=-3e-9), "--thickness '-3e-0?9 m'"),
    (lambda: velmorin.relax(damping=-1), "--damping '-1'"),
    (lambda: velmorin.relax(cells=(4000, 4000)), "more than the budget"),
    (lambda: velmorin.relax(field=10), "without a direction"),
    (lambda: velmorin.evolve(0), "--time '0 s' is not a time above 0"),
    (lambda: velmorin.relax(start=np.zeros((3, 3, 1, 3)), **FILM), "not the film's"),
    (lambda: velmorin.loop(field_from=5, field_to=5), "the same"),
    (lambda: velmorin.loop(points=2**70), "--points '1180591620717411303424' is outside 2 to"),
    (lambda: velmorin.relax(max_steps=0), "--max-steps '0' is outside 1 to 100000000"),
])
def test_refusals_in_the_command_lines_words(call, message):
    with pytest.raises(ValueError, match=message.replace("(", r"\(")):
        call()


def test_unknown_keywords_and_types():
    with pytest.raises(TypeError, match="unexpected keyword argument 'bias'"):
        velmorin.relax(bias=0.1)
    with pytest.raises(TypeError, match="unexpected keyword argument 'field'"):
        velmorin.loop(field=(1, 0, 0))
    with pytest.raises(TypeError):
        velmorin.relax(ms=True)
    with pytest.raises(TypeError, match="loop\\(\\) argument 'points' must be an int"):
        velmorin.loop(points=True)


@pytest.mark.parametrize("call", [
    lambda: velmorin.evolve("1000 ns"),
    lambda: velmorin.relax(cell="10nm", torque=1e-15, max_steps=100000000),
    lambda: velmorin.loop(points=2000, states=True),
], ids=["evolve", "relax", "loop"])
def test_ctrl_c_stops_a_run_between_two_steps_within_a_second(call):
    # Each runs for minutes unless stopped.
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(0.5, interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            call()
    finally:
        timer.cancel()
    assert sent and time.monotonic() - sent[0] < 1.0
