#!/usr/bin/env python3
"""Writes Velmorin's palette, app/data/color3.pal: 256 entries of red, green,
blue and one unused byte.

The picture fixes what each entry is for; only the colours are ours:

  0          background, a dark blue-grey
  50..200    the angle ramp, index trunc(150 theta + 50) for theta 0..1,
             used by the squares and the arrows
  130,160,190
             contour levels 1/6, 2/6 and 3/6. They lie inside the ramp, so
             they are ramp colours: a square of exactly that index must not
             look foreign. The ramp makes them contour colours that work: each
             level runs over arrows of index about 50 + 25 k, some 50 to 60
             entries below its own index, so the line is clearly lighter than
             the arrows it crosses
  220,250    contour levels 4/6 and 5/6, outside the ramp. Their arrows (about
             150 and 175) are light, so these lines are darker than the
             arrows and still light enough to show on the background: a
             medium red and a lighter violet, set apart from the
             blue-grey-yellow ramp and from each other by lightness too
  100        level 0 is never drawn, so 100 stays on the ramp
  others     unused: a neutral grey scale, so that every entry is defined

The ramp runs from deep blue through a cool grey to warm yellow in OKLab, its
lightness rising linearly, so equal steps in angle look like equal steps in
colour. Blue against yellow is the contrast red-green colour-blind viewers
keep, and the lightness alone orders the ramp for every viewer.

Contrast below is the WCAG ratio of relative luminances, (Y1 + 0.05) /
(Y2 + 0.05). The goals, checked by the test suite on the shipped file, for
normal colour vision and for protanopia and deuteranopia as simulated by
Vienot, Brettel and Mollon (1999) on linear RGB:
  - the ramp rises strictly in luminance, every entry at least 1.5:1 against
    the background;
  - every drawn contour level at least 3:1 against the background and 1.5:1
    against the arrows near its level (entries 50 + 25 k - 5 to + 5).
A red line is darker to a protanope; the red of level 4/6 is light enough to
keep 3:1 for them too.

Run: python3 tools/make_palette.py [output]      writes the file
     python3 tools/make_palette.py --report FILE  prints the contrasts
"""
import math
import sys

BACKGROUND = 0
RAMP_FIRST, RAMP_LAST = 50, 200
CONTOURS = {k: 100 + 30 * k for k in range(1, 6)}


def srgb_from_linear(c):
    c = min(max(c, 0.0), 1.0)
    return 12.92 * c if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055


def linear_from_byte(byte):
    c = byte / 255
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def rgb_from_oklab(L, a, b):
    l_ = L + 0.3963377774 * a + 0.2158037573 * b
    m_ = L - 0.1055613458 * a - 0.0638541728 * b
    s_ = L - 0.0894841775 * a - 1.2914855480 * b
    l, m, s = l_**3, m_**3, s_**3
    r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s
    g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s
    bb = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s
    return tuple(round(255 * srgb_from_linear(v)) for v in (r, g, bb))


def oklab_from_lch(L, C, h_degrees):
    h = math.radians(h_degrees)
    return L, C * math.cos(h), C * math.sin(h)


# Linear-RGB matrices that simulate dichromat vision (Vienot et al. 1999).
VISIONS = {
    "normal": ((1, 0, 0), (0, 1, 0), (0, 0, 1)),
    "protanopia": ((0.11238, 0.88762, 0), (0.11238, 0.88762, 0), (0.00401, -0.00401, 1)),
    "deuteranopia": ((0.29275, 0.70725, 0), (0.29275, 0.70725, 0), (-0.02234, 0.02234, 1)),
}


def luminance(rgb, vision="normal"):
    linear = [linear_from_byte(v) for v in rgb]
    r, g, b = (sum(m * c for m, c in zip(row, linear)) for row in VISIONS[vision])
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(rgb1, rgb2, vision="normal"):
    y1, y2 = luminance(rgb1, vision), luminance(rgb2, vision)
    return (max(y1, y2) + 0.05) / (min(y1, y2) + 0.05)


# Ramp anchors in OKLCh: deep blue, a cool grey, warm yellow.
RAMP_LOW = oklab_from_lch(0.45, 0.12, 262)
RAMP_MID = oklab_from_lch(0.69, 0.02, 240)
RAMP_HIGH = oklab_from_lch(0.93, 0.14, 100)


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
    entries[BACKGROUND] = rgb_from_oklab(*oklab_from_lch(0.20, 0.025, 250))
    for n in range(RAMP_FIRST, RAMP_LAST + 1):
        entries[n] = ramp((n - RAMP_FIRST) / (RAMP_LAST - RAMP_FIRST))
    entries[CONTOURS[4]] = rgb_from_oklab(*oklab_from_lch(0.62, 0.19, 20))
    entries[CONTOURS[5]] = rgb_from_oklab(*oklab_from_lch(0.70, 0.19, 315))
    return entries


def report(entries):
    bg = entries[BACKGROUND]
    print("background %02x%02x%02x, luminance %.4f" % (*bg, luminance(bg)))
    for vision in VISIONS:
        print(vision + ":")
        ramp_vs_bg = [contrast(entries[n], bg, vision) for n in range(RAMP_FIRST, RAMP_LAST + 1)]
        rising = all(luminance(entries[n], vision) < luminance(entries[n + 1], vision)
                     for n in range(RAMP_FIRST, RAMP_LAST))
        print("  ramp %s in luminance, %.2f to %.2f against the background"
              % ("rises strictly" if rising else "DOES NOT RISE", min(ramp_vs_bg), max(ramp_vs_bg)))
        for k, n in CONTOURS.items():
            arrows = range(50 + 25 * k - 5, 50 + 25 * k + 6)
            worst = min(arrows, key=lambda a: contrast(entries[n], entries[a], vision))
            print("  level %d/6, entry %d (%02x%02x%02x): %.2f against the background, "
                  "at least %.2f against arrows %d-%d (entry %d)"
                  % (k, n, *entries[n], contrast(entries[n], bg, vision),
                     contrast(entries[n], entries[worst], vision), arrows[0], arrows[-1], worst))


def read(path):
    data = open(path, "rb").read(1024)
    return [tuple(data[4 * n:4 * n + 3]) for n in range(256)]


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--report":
        report(read(sys.argv[2]))
        return
    out = sys.argv[1] if len(sys.argv) > 1 else "app/data/color3.pal"
    data = bytearray()
    for r, g, b in palette():
        data += bytes((r, g, b, 0))
    assert len(data) == 1024
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
