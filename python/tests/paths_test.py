"""Paths and interrupts as Python's own calls take them: any path as str,
bytes or os.PathLike, a NUL in one refused as open() refuses it, Ctrl+C
between two steps of a study, and integers out of range in the command
line's words."""

import os
import pathlib
import signal
import threading
import time

import pytest

import velmorin

SMALL = dict(track_width="2um", stripe_height="1um", cell="0.25um")


class Named(os.PathLike):
    """A path-like object that is neither str nor pathlib."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return str(self.path)


def forms(path):
    return [str(path), os.fsencode(path), pathlib.Path(path), Named(path)]


def test_every_path_takes_str_bytes_and_path_like(tmp_path):
    design = velmorin.Design(**SMALL)
    run = velmorin.run(design, field=0.5)
    study = tmp_path / "study.csv"
    study.write_text("track-width,stripe-height,cell\n2um,1um,0.25um\n")
    for k, form in enumerate(forms(tmp_path / "d.json")):
        design.save(form)
        assert velmorin.Design.load(form) == design, k
    expected = velmorin.study(str(study))
    for k, form in enumerate(forms(tmp_path / "m.ovf")):
        velmorin.write_ovf(form, run)
        assert velmorin.resistance(form).resistance == velmorin.resistance(
            str(tmp_path / "m.ovf")).resistance, k
    for form in forms(study):
        assert velmorin.study(form) == expected


@pytest.mark.parametrize(
    "call",
    [
        lambda p: velmorin.write_ovf(p, velmorin.run(velmorin.Design(**SMALL))),
        lambda p: velmorin.Design(**SMALL).save(p),
        lambda p: velmorin.Design.load(p),
        lambda p: velmorin.study(p),
        lambda p: velmorin.resistance(p),
    ],
    ids=["write_ovf", "save", "load", "study", "resistance"],
)
@pytest.mark.parametrize("kind", [str, os.fsencode], ids=["str", "bytes"])
def test_a_nul_in_a_path_is_refused_as_open_refuses_it(tmp_path, call, kind):
    precious = tmp_path / "precious"
    precious.write_bytes(b"keep me")
    with pytest.raises(ValueError) as by_open:
        open(kind(str(precious) + "\0.ovf"), "rb")
    with pytest.raises(ValueError) as refused:
        call(kind(str(precious) + "\0.ovf"))
    assert str(refused.value) == str(by_open.value) == "embedded null byte"
    assert precious.read_bytes() == b"keep me"
    assert sorted(os.listdir(tmp_path)) == ["precious"]


def test_a_design_file_with_anything_after_its_object_is_refused(tmp_path):
    path = tmp_path / "d.json"
    path.write_bytes(b'{"cell": 0.5}\0garbage }}}')
    with pytest.raises(ValueError) as refused:
        velmorin.Design.load(path)
    assert str(refused.value).endswith(
        ": the text goes on after its JSON object (a NUL at byte 14)")


def test_a_design_files_parameters_are_named_as_its_keys(tmp_path):
    path = tmp_path / "d.json"
    path.write_text('{"cell": "1.5um"}')
    with pytest.raises(ValueError) as refused:
        velmorin.Design.load(path)
    assert str(refused.value) == ("'%s': key 'cell' and --stripe-height: a cell of 1.5 µm is "
                                  "above half the stripe height of 2 µm" % path)


@pytest.mark.parametrize(
    "jobs, words",
    [
        (0, "--jobs '0' is outside 1 to 1024"),
        (2**70, "--jobs '1180591620717411303424' is outside 1 to 1024"),
        (-(2**70), "--jobs '-1180591620717411303424' is outside 1 to 1024"),
    ],
    ids=["zero", "huge", "hugely-negative"],
)
def test_integers_out_of_range_are_value_errors_in_the_command_lines_words(cli, tmp_path, jobs,
                                                                            words):
    study = tmp_path / "study.csv"
    study.write_text("bias\n1\n")
    with pytest.raises(ValueError) as refused:
        velmorin.study([velmorin.Design()], jobs=jobs)
    assert str(refused.value) == words
    if jobs > 0:
        assert cli.refusal("study", str(study), "--jobs", str(jobs)) == words


def test_ctrl_c_stops_a_study_between_two_steps_within_a_second():
    # Eight designs of about a second each, on two threads: four seconds or
    # more unless stopped.
    designs = [velmorin.Design(cell="12.5nm", bias_angle=str(30 + k)) for k in range(8)]
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(0.5, interrupt)
    start = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            velmorin.study(designs, jobs=2)
    finally:
        timer.cancel()
    assert sent, "the study ended before the interrupt: %.2f s" % (time.monotonic() - start)
    assert time.monotonic() - sent[0] < 1.0
