"""The worked example runs and draws its figure."""

import os
import pathlib
import struct
import subprocess
import sys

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
