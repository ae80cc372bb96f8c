#!/usr/bin/env python3
"""Measures the beat analysis (build/bench/beat_bench) on songs with known beats.

Each song is composed again from its recipe entry (the same MIDI that was rendered), so
its true tempo, beats and sounding eighth notes are exact. Our songs are read from the
repository; --extra renders new ones (other tempos and styles) into a temporary folder
with fluidsynth and lame, without touching the repository.

    beat_eval.py                      # the recipe's songs
    beat_eval.py --extra 10           # plus 10 new renders
    beat_eval.py --json out.json

Per song: true BPM, estimate, whether it is right (within 4 %, or of half or double
the tempo), the share of landings within 50 ms of a true beat or of an eighth note
that sounds, the median distance of the beats to the nearest true beat, and the time.
"""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import smf  # noqa: E402

STYLES = ["pop", "synthwave", "folk", "house", "funk", "lofi", "chiptune", "ballad", "rock",
          "bossa", "waltz", "dnb", "festive", "reggae", "punk"]
ON_MUSIC = 0.050   # a landing this close to a beat or a sounding eighth is on the music
SOUNDS = 0.005     # an eighth sounds when a note starts this close to it


def run(cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def truth(full_mid):
    """(beat seconds, sorted note-on times in seconds, end in seconds)."""
    tpq, tracks = smf.read(full_mid)
    tempos = [t for tr in tracks for t in tr["tempos"]]
    mpqn = tempos[0][1] if tempos else 500000
    spt = mpqn / 1e6 / tpq
    onsets = sorted(n[0] * spt for tr in tracks for n in tr["notes"])
    return mpqn / 1e6, onsets, onsets[-1] if onsets else 0.0


def near(sorted_times, t, reach):
    import bisect
    i = bisect.bisect_left(sorted_times, t - reach)
    return i < len(sorted_times) and sorted_times[i] <= t + reach


def score(result, beat, onsets):
    true_bpm = 60.0 / beat
    est = result["bpm"]
    right = any(abs(est - b) <= 0.04 * b for b in (true_bpm, true_bpm / 2, true_bpm * 2))
    sounding = [k * beat / 2 for k in range(int(onsets[-1] / (beat / 2)) + 2)
                if k % 2 == 1 and near(onsets, k * beat / 2, SOUNDS)]
    on = 0
    for t in result["landings"]:
        k = round(t / beat)
        if abs(t - k * beat) <= ON_MUSIC or near(sounding, t, ON_MUSIC):
            on += 1
    dev = sorted(abs(t - round(t / beat) * beat) for t in result["beats"])
    signed = sorted(t - round(t / beat) * beat for t in result["beats"])
    return {
        "true_bpm": round(true_bpm, 2), "bpm": round(est, 2), "right": right,
        "landings": len(result["landings"]),
        "on_music": on / len(result["landings"]) if result["landings"] else 0.0,
        "beat_dev_ms": round(1000 * dev[len(dev) // 2], 1) if dev else None,
        "beat_bias_ms": round(1000 * signed[len(signed) // 2], 1) if signed else None,
        "seconds": round(result["seconds"], 3), "duration": round(result["duration"], 1),
    }


def analyse(bench, mp3s):
    out = run([bench] + mp3s)
    return [json.loads(line) for line in out.splitlines() if line.strip()]


def extra_entries(count, seed):
    rng = random.Random(seed)
    keys = ["C", "D", "E", "F", "G", "A", "Bb"]
    modes = ["major", "minor", "dorian", "mixolydian"]
    out = []
    for i in range(count):
        style = STYLES[i % len(STYLES)]
        bpm = rng.randrange(80, 181)
        out.append({"id": "extra_%02d_%s_%d" % (i, style, bpm), "title": "Extra %d" % i, "style": style,
                    "bpm": bpm, "key": rng.choice(keys), "mode": rng.choice(modes),
                    "seed": rng.randrange(1, 100000), "length": 60, "landing": "beat",
                    "min_gap": 1.0 if bpm > 140 else 0.75, "type": "OPEN", "diamonds": 0,
                    "version": 1, "theme": -1, "preloaded": False})
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bench", default=os.path.join(ROOT, "build", "bench", "beat_bench"))
    ap.add_argument("--recipe", default=os.path.join(HERE, "recipe.json"))
    ap.add_argument("--extra", type=int, default=0, help="new renders to add")
    ap.add_argument("--seed", type=int, default=17)
    ap.add_argument("--no-ours", action="store_true", help="only the extra renders")
    ap.add_argument("--json", help="write the per-song results here")
    ap.add_argument("--work", help="keep the renders in this folder and reuse them (default: a temporary one)")
    args = ap.parse_args()
    with open(args.recipe, encoding="utf-8") as f:
        recipe = json.load(f)
    work = args.work or tempfile.mkdtemp(prefix="qv-beat-eval-")
    os.makedirs(work, exist_ok=True)
    try:
        songs = []  # (id, mp3, full.mid)
        if not args.no_ours:
            for e in recipe["songs"]:
                mid = os.path.join(work, e["id"] + ".mid")
                run([sys.executable, os.path.join(HERE, "compose.py"), args.recipe, e["id"], mid])
                folder = "assets/StreamingAssets" if e.get("preloaded") else "mirror/musicgame/Oskevarn"
                songs.append((e["id"], os.path.join(ROOT, folder, e["id"] + ".mp3"), mid))
        if args.extra:
            extra = dict(recipe, songs=extra_entries(args.extra, args.seed))
            extra_recipe = os.path.join(work, "extra.json")
            with open(extra_recipe, "w") as f:
                json.dump(extra, f)
            for e in extra["songs"]:
                mid = os.path.join(work, e["id"] + ".mid")
                wav = os.path.join(work, e["id"] + ".wav")
                mp3 = os.path.join(work, e["id"] + ".mp3")
                run([sys.executable, os.path.join(HERE, "compose.py"), extra_recipe, e["id"], mid])
                if os.path.exists(mp3):
                    songs.append((e["id"], mp3, mid))
                    continue
                run(["fluidsynth", "-ni", "-q", "-g", "0.5", "-r", "44100", "-F", wav, recipe["soundfont"], mid])
                run(["lame", "--silent", "-b", "128", "-q", "2", wav, mp3])
                os.remove(wav)
                songs.append((e["id"], mp3, mid))
        results = analyse(args.bench, [s[1] for s in songs])
        rows = []
        print("%-28s %8s %8s %5s %6s %8s %7s %6s %6s" % (
            "song", "true", "est", "right", "land", "on-music", "dev ms", "bias", "time"))
        for (sid, _mp3, mid), res in zip(songs, results):
            beat, onsets, _end = truth(mid)
            if res["status"] != "ok":
                row = {"id": sid, "status": res["status"], "message": res["message"], "right": False,
                       "on_music": 0.0, "true_bpm": round(60 / beat, 2), "seconds": res["seconds"]}
                print("%-28s %8.2f %s: %s" % (sid, 60 / beat, res["status"], res["message"]))
            else:
                row = dict(id=sid, status="ok", **score(res, beat, onsets))
                print("%-28s %8.2f %8.2f %5s %6d %7.1f%% %7s %6s %6.3f" % (
                    sid, row["true_bpm"], row["bpm"], "yes" if row["right"] else "NO", row["landings"],
                    100 * row["on_music"], row["beat_dev_ms"], row["beat_bias_ms"], row["seconds"]))
            rows.append(row)
        right = sum(r["right"] for r in rows)
        landings = sum(r.get("landings", 0) for r in rows)
        on = sum(r.get("landings", 0) * r["on_music"] for r in rows)
        print("tempo right: %d of %d; landings on the music: %.1f%% of %d; time per minute of audio: %.3f s" % (
            right, len(rows), 100 * on / max(1, landings), landings,
            sum(r["seconds"] for r in rows) / max(1e-9, sum(r.get("duration", 0) for r in rows) / 60)))
        if args.json:
            with open(args.json, "w") as f:
                json.dump(rows, f, indent=1)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
