#!/usr/bin/env python3
"""Cuts the song list's preview clips from the shipped songs.

    make_previews.py [--seconds S] [SONG_ID ...]

For every song of recipe.json (or the ones named): the clip starts at the
section boundary of the song's form (compose.Song) whose next S seconds
(default 20) are the loudest, measured on the shipped MP3 by EBU R128
momentary loudness; it fades in over 20 ms and out over the last 1.5 s, is
mastered to the songs' rule (-14 LUFS within 0.3 LU, true peak at or below
-1.2 dBTP, measured on the encoded file, by gain and a limiter) and encoded
with lame at 96 kbit/s into mirror/Preview/<id>.mp3, the "Preview/" name the
game asks the mirror's root for. Needs ffmpeg, sox and lame (Debian).
"""

import argparse
import json
import math
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
import compose  # noqa: E402
from render import MIRROR_DIR, PRELOADED_DIR, master, run  # noqa: E402

PREVIEW_DIR = os.path.join(ROOT, "mirror", "Preview")
FADE_IN_S = 0.02
FADE_OUT_S = 1.5


def momentary(path):
    """EBU R128 momentary loudness (LUFS) every 0.1 s of the file."""
    res = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-v", "verbose", "-i", path, "-af", "ebur128=framelog=verbose",
                          "-f", "null", "-"], capture_output=True, text=True)
    if res.returncode != 0:
        raise SystemExit("failed: ffmpeg ebur128 %s\n%s" % (path, res.stderr[-2000:]))
    out = []
    for m in re.finditer(r"t:\s*([\d.]+)\s+TARGET:\S+\s+LUFS\s+M:\s*(-?[\d.]+|-inf|nan)", res.stderr):
        v = m.group(2)
        out.append((float(m.group(1)), -120.0 if v in ("-inf", "nan") else float(v)))
    return out


def strongest_start(entry, source, seconds):
    """The section start whose next `seconds` hold the most sound energy."""
    song = compose.Song(entry)
    bar_s = song.beats * 60.0 / song.bpm
    length = float(run(["soxi", "-D", source]).strip())
    frames = momentary(source)
    starts, t = [], 0.0
    for _kind, bars in song.sections():
        if t + seconds <= length - 1.0:
            starts.append(t)
        t += bars * bar_s
    if not starts:
        raise SystemExit("%s: no section leaves %.0f s before the end" % (entry["id"], seconds))

    def energy(a):
        vals = [10 ** (m / 10) for (ft, m) in frames if a + 0.4 <= ft <= a + seconds]
        return sum(vals) / max(1, len(vals))

    return max(starts, key=energy), length


def make(entry, seconds, work):
    sid = entry["id"]
    source = os.path.join(PRELOADED_DIR if entry.get("preloaded") else MIRROR_DIR, sid + ".mp3")
    decoded = os.path.join(work, sid + "_song.wav")
    run(["ffmpeg", "-hide_banner", "-nostats", "-y", "-i", source, "-c:a", "pcm_f32le", decoded])
    start, _length = strongest_start(entry, decoded, seconds)
    cut = os.path.join(work, sid + "_cut.wav")
    mp3 = os.path.join(work, sid + ".mp3")
    run(["sox", decoded, "-e", "floating-point", "-b", "32", cut, "trim", "%.4f" % start, "%.4f" % seconds,
         "fade", "t", str(FADE_IN_S), str(seconds), str(FADE_OUT_S)])
    measured, _gain, _ceiling = master(
        cut, os.path.join(work, sid + "_limited.wav"), os.path.join(work, sid + "_mix.wav"), mp3, sid,
        ["dither", "-s"],
        ["-b", "96", "--resample", "44.1", "-q", "2", "--tt", entry["title"] + " (preview)", "--ta", "Quorvan"])
    os.makedirs(PREVIEW_DIR, exist_ok=True)
    out = os.path.join(PREVIEW_DIR, sid + ".mp3")
    with open(mp3, "rb") as f, open(out, "wb") as g:
        g.write(f.read())
    return {"id": sid, "start_s": round(start, 3), "seconds": seconds, "lufs": measured["I"],
            "true_peak_dbtp": measured["TP"], "bytes": os.path.getsize(out)}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seconds", type=float, default=20.0)
    ap.add_argument("songs", nargs="*")
    args = ap.parse_args()
    if not 15 <= args.seconds <= 30:
        raise SystemExit("a preview is 15 to 30 seconds long")
    with open(os.path.join(HERE, "recipe.json")) as f:
        recipe = json.load(f)
    entries = [e for e in recipe["songs"] if not args.songs or e["id"] in args.songs]
    if args.songs and len(entries) != len(args.songs):
        raise SystemExit("unknown song in %s" % args.songs)
    with tempfile.TemporaryDirectory() as work:
        for e in entries:
            print(json.dumps(make(e, args.seconds, work)))


if __name__ == "__main__":
    main()
