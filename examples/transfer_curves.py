#!/usr/bin/env python3
"""Transfer curves of one physical sensor design at three bias angles, and
where the sense current flows in one of them, drawn with matplotlib.

    python3 examples/transfer_curves.py [OUTPUT.png]     (default transfer_curves.png)

Left: the resistance change R(H)/R(0) - 1 over the media field H from -1 to 1
(a fraction of full field) for bias angles of 30, 45 and 60 degrees. The
bias sets where on the cos^2 law the element works, but not at its own
value: the edges hold the angle at 0 (and at H times the largest angle
along the air-bearing edge), and over a decay length of 0.5 um they pull the
whole element's angle down. At a bias of 45 degrees the mean angle is about
18 degrees at zero field and 24 degrees at H = 0.5, so the curves are
steepest at zero for a bias near 90 degrees (slope -0.058 ohm per full field
there, -0.042 at 45 degrees, -0.029 at 30), and the larger the bias the
straighter the curve around zero. Right: the 45-degree design at H = 0.5:
its magnetization angle over the element (row 0, the air-bearing edge where
the field enters, at the bottom) and the current density's direction,
computed by current flow at a sense current of 1 mA.

Needs the velmorin module (installed, or on PYTHONPATH) and matplotlib.
"""

import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display needed

import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import velmorin  # noqa: E402

DESIGN = dict(track_width="4um", stripe_height="2um", thickness="20nm", cell="0.05um")
BIAS_ANGLES = ["30deg", "45deg", "60deg"]
SHOWN = dict(bias_angle="45deg", field=0.5)


def plot_curves(axes, fields):
    for angle in BIAS_ANGLES:
        design = velmorin.Design(**DESIGN, bias_angle=angle)
        h, r = velmorin.transfer_curve(design, fields)
        r0 = r[np.flatnonzero(h == 0)[0]]
        axes.plot(h, (r / r0 - 1) * 100, label="bias " + angle.replace("deg", "°"))
    axes.axhline(0, color="0.7", lw=0.8)
    axes.axvline(0, color="0.7", lw=0.8)
    axes.set_xlabel("media field H (fraction of full field)")
    axes.set_ylabel("R(H) / R(0) − 1  (%)")
    axes.set_title("Transfer curves, current flow")
    axes.legend(frameon=False)


def plot_current(figure, axes):
    design = velmorin.Design(**DESIGN, bias_angle=SHOWN["bias_angle"])
    run = velmorin.run(design, field=SHOWN["field"])
    hx, hy = (s * 1e6 for s in run.cell_size)  # µm
    rows, cols = run.angles.shape
    # Nodes at (j hx, i hy); each pixel is the cell of hx x hy around a node.
    extent = [-hx / 2, (cols - 0.5) * hx, -hy / 2, (rows - 0.5) * hy]
    image = axes.imshow(np.degrees(run.angles), origin="lower", extent=extent, cmap="viridis")
    figure.colorbar(image, ax=axes, label="magnetization angle θ (°)", shrink=0.8)
    # The current density at the cell centres, between the nodes.
    j = run.cell_current_density
    x = (np.arange(cols - 1) + 0.5) * hx
    y = (np.arange(rows - 1) + 0.5) * hy
    step = max(1, (cols - 1) // 16)
    sub = j[step // 2 :: step, step // 2 :: step]
    magnitude = np.hypot(sub[..., 0], sub[..., 1])
    axes.quiver(x[step // 2 :: step], y[step // 2 :: step], sub[..., 0] / magnitude,
                sub[..., 1] / magnitude, color="white", scale=28, width=0.004)
    axes.set_xlabel("x along the track (µm)")
    axes.set_ylabel("y from the air-bearing edge (µm)")
    axes.set_title("θ and the current's direction, bias %s, H = %g, R = %.4f Ω"
                   % (SHOWN["bias_angle"].replace("deg", "°"), SHOWN["field"], run.resistance))


def main(argv):
    output = argv[1] if len(argv) > 1 else "transfer_curves.png"
    figure, (curves, current) = plt.subplots(
        1, 2, figsize=(12, 4.4), gridspec_kw=dict(width_ratios=[1, 1.35]), layout="constrained")
    plot_curves(curves, np.linspace(-1, 1, 101))
    plot_current(figure, current)
    figure.savefig(output, dpi=90)
    print(output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
