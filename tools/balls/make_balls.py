#!/usr/bin/env python3
"""Writes assets/Resources/BallMaterials/balls.json: the look of every ball.

    make_balls.py

One entry per ball id (0..32); see assets/Resources/BallMaterials/README.md for
the format. Colours are written as 0..1 floats.
"""

import colorsys
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "..", "assets", "Resources", "BallMaterials", "balls.json"))

# Balls unlocked by a rewarded video get the showier patterns and a stronger glow.
VIDEO_BALLS = {6, 7, 10, 12, 18, 25, 28, 32}

# id: (name, base hex, pattern hex, pattern, glow strength, trail end hex or None)
BALLS = [
    ("Pearl", "f4f4f0", "d8dce6", "solid", 0.15, None),
    ("Ember", "ff5a36", "ffb347", "gradient", 0.35, None),
    ("Ocean", "1e88e5", "80d8ff", "gradient", 0.35, None),
    ("Lime", "8bc34a", "e6ee9c", "solid", 0.25, None),
    ("Candy", "ff80ab", "ffffff", "stripes", 0.3, None),
    ("Bumblebee", "ffd600", "212121", "stripes", 0.25, None),
    ("Galaxy", "311b92", "e1bee7", "swirl", 0.8, "00e5ff"),
    ("Supernova", "ff6d00", "fff59d", "star", 0.9, "ff1744"),
    ("Mint", "64ffda", "e0f2f1", "dots", 0.3, None),
    ("Grape", "7b1fa2", "ce93d8", "dots", 0.35, None),
    ("Aurora", "00c853", "b388ff", "swirl", 0.85, "2979ff"),
    ("Chess", "fafafa", "212121", "checker", 0.2, None),
    ("Neon Pulse", "00e5ff", "ff4081", "ring", 0.95, "ff4081"),
    ("Cherry", "d50000", "ff8a80", "ring", 0.35, None),
    ("Sky", "81d4fa", "ffffff", "gradient", 0.3, None),
    ("Tangerine", "ff9100", "ffe0b2", "dots", 0.3, None),
    ("Slate", "455a64", "90a4ae", "checker", 0.2, None),
    ("Lagoon", "00897b", "a7ffeb", "stripes", 0.35, None),
    ("Phoenix", "ff3d00", "ffea00", "swirl", 0.9, "ffea00"),
    ("Rose Gold", "e8a49c", "fff1e6", "gradient", 0.4, None),
    ("Ice", "e1f5fe", "4fc3f7", "facets", 0.45, None),
    ("Forest", "2e7d32", "a5d6a7", "ring", 0.25, None),
    ("Plum", "4a148c", "f48fb1", "stripes", 0.4, None),
    ("Sunset", "ff7043", "7e57c2", "gradient", 0.45, None),
    ("Lemonade", "fff176", "ff8a65", "dots", 0.3, None),
    ("Nebula", "1a237e", "f50057", "star", 0.9, "7c4dff"),
    ("Ruby", "c2185b", "ff80ab", "facets", 0.5, None),
    ("Emerald", "00a152", "b9f6ca", "facets", 0.5, None),
    ("Comet", "263238", "80deea", "star", 0.85, "ffffff"),
    ("Coral", "ff6f61", "ffe0d6", "checker", 0.3, None),
    ("Storm", "37474f", "ffee58", "swirl", 0.5, None),
    ("Sapphire", "0d47a1", "82b1ff", "facets", 0.55, None),
    ("Rainbow", "ff1744", "2979ff", "rainbow", 1.0, "00e676"),
]


def rgb(hexs):
    return [round(int(hexs[i:i + 2], 16) / 255.0, 3) for i in (0, 2, 4)]


def lighten(c, k):
    return [round(x + (1 - x) * k, 3) for x in c]


def trail(base, second, end_hex, rainbow):
    if rainbow:
        keys = []
        for i in range(6):
            r, g, b = colorsys.hsv_to_rgb(i / 6.0, 0.85, 1.0)
            keys.append({"t": round(i / 5.0, 3), "color": [round(r, 3), round(g, 3), round(b, 3),
                                                          round(1.0 - 0.95 * i / 5.0, 3)]})
        return keys
    end = rgb(end_hex) if end_hex else second
    return [
        {"t": 0.0, "color": lighten(base, 0.15) + [1.0]},
        {"t": 0.4, "color": [round((a + b) / 2, 3) for a, b in zip(base, end)] + [0.7]},
        {"t": 1.0, "color": end + [0.0]},
    ]


def main():
    balls = []
    for i, (name, base_hex, second_hex, pattern, glow, end_hex) in enumerate(BALLS):
        base, second = rgb(base_hex), rgb(second_hex)
        glow_rgb = lighten(rgb(end_hex) if end_hex else base, 0.2)
        balls.append({
            "id": i, "name": name, "color": base, "color2": second, "pattern": pattern,
            "glow": glow_rgb + [glow], "video": i in VIDEO_BALLS,
            "trail": trail(base, second, end_hex, pattern == "rainbow"),
        })
    assert len(balls) == 33 and len({b["name"] for b in balls}) == 33
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("[\n" + ",\n".join(json.dumps(b) for b in balls) + "\n]\n")
    print("%d balls -> %s" % (len(balls), OUT))


if __name__ == "__main__":
    main()
