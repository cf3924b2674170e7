"""The worked example runs, draws its figure, and says what it shows."""

import math
import os
import pathlib
import struct
import subprocess
import sys

import velmorin

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "transfer_curves.py"


def test_transfer_curves_example_writes_its_png(tmp_path):
    output = tmp_path / "figure.png"
    done = subprocess.run([sys.executable, str(EXAMPLE), str(output)], capture_output=True,
                          text=True, timeout=120, cwd=tmp_path, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    data = output.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    assert data[12:16] == b"IHDR"
    width, height = struct.unpack(">II", data[16:24])
    assert (width, height) == (1080, 396)
    assert done.stdout == str(output) + "\n"


def test_what_the_example_says_of_its_figures_holds():
    design = dict(track_width="4um", stripe_height="2um", thickness="20nm", cell="0.05um")
    shown = velmorin.run(velmorin.Design(**design, bias_angle="45deg"), field=0.5)
    m = shown.m
    mean = math.degrees(math.atan2(m[..., 1].mean(), m[..., 0].mean()))
    assert 23.5 < mean < 25.5
    slopes = {bias: velmorin.metrics(velmorin.Design(**design, bias_angle=str(bias)))[
        "sensitivity_at_zero_ohm"] for bias in range(30, 151, 15)}
    assert min(slopes, key=slopes.get) == 90  # the steepest, the slope being negative
    assert round(slopes[45], 3) == -0.042 and round(slopes[90], 3) == -0.058
