#!/usr/bin/env python3
"""Writes Velmorin's palette, app/data/color3.pal: 256 entries of red, green,
blue and one unused byte.

  0          calm background: a dark blue-grey
  50..200    the angle ramp, index trunc(150 theta + 50) for theta 0..1: a
             blue -> grey -> yellow path in OKLab with lightness rising
             linearly, so equal steps in angle look like equal steps in
             colour, and the ramp reads by lightness alone for red-green
             colour-blind viewers
  130,160,190,220,250
             contour levels 1/6 to 5/6, one magenta-red hue family, set apart
             from the arrows they cross (indices near 75 + 25 k) by lightness,
             so they stand out without colour vision too: levels 1/6 and 2/6
             run over darker arrows and are light pink, levels 3/6 and up run
             over light arrows and are dark. 130, 160 and 190 lie inside the
             ramp: squares of exactly those indices show as contour marks
  100        level 0 is never drawn, so 100 stays on the ramp
  others     a neutral grey scale, so that every entry is defined

Run: python3 tools/make_palette.py [output]
"""
import math
import sys


def srgb_from_linear(c):
    c = min(max(c, 0.0), 1.0)
    return 12.92 * c if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055


def rgb_from_oklab(L, a, b):
    l_ = L + 0.3963377774 * a + 0.2158037573 * b
    m_ = L - 0.1055613458 * a - 0.0638541728 * b
    s_ = L - 0.0894841775 * a - 1.2914855480 * b
    l, m, s = l_ ** 3, m_ ** 3, s_ ** 3
    r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s
    g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s
    bb = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s
    return tuple(round(255 * srgb_from_linear(v)) for v in (r, g, bb))


def oklab_from_lch(L, C, h_degrees):
    h = math.radians(h_degrees)
    return L, C * math.cos(h), C * math.sin(h)


# Ramp anchors in OKLCh: deep blue, a cool grey, warm yellow.
RAMP_LOW = oklab_from_lch(0.42, 0.13, 262)
RAMP_MID = oklab_from_lch(0.67, 0.02, 250)
RAMP_HIGH = oklab_from_lch(0.93, 0.16, 100)


def ramp(u):
    """Colour at u in [0, 1] along the angle ramp."""
    lo, hi, t = (RAMP_LOW, RAMP_MID, u * 2) if u < 0.5 else (RAMP_MID, RAMP_HIGH, u * 2 - 1)
    L = RAMP_LOW[0] + (RAMP_HIGH[0] - RAMP_LOW[0]) * u
    a = lo[1] + (hi[1] - lo[1]) * t
    b = lo[2] + (hi[2] - lo[2]) * t
    return rgb_from_oklab(L, a, b)


def palette():
    entries = []
    for n in range(256):
        grey = round(40 + 200 * n / 255)
        entries.append((grey, grey, grey))
    entries[0] = rgb_from_oklab(*oklab_from_lch(0.26, 0.02, 250))
    for n in range(50, 201):
        entries[n] = ramp((n - 50) / 150)
    entries[130] = rgb_from_oklab(*oklab_from_lch(0.92, 0.07, 350))
    entries[160] = rgb_from_oklab(*oklab_from_lch(0.96, 0.04, 350))
    entries[190] = rgb_from_oklab(*oklab_from_lch(0.40, 0.16, 350))
    entries[220] = rgb_from_oklab(*oklab_from_lch(0.34, 0.14, 350))
    entries[250] = rgb_from_oklab(*oklab_from_lch(0.28, 0.12, 350))
    return entries


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "app/data/color3.pal"
    data = bytearray()
    for r, g, b in palette():
        data += bytes((r, g, b, 0))
    assert len(data) == 1024
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
