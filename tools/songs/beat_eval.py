#!/usr/bin/env python3
"""Measures the beat analysis (build/bench/beat_bench) on songs with known beats.

Two kinds of songs:

- our catalogue songs, composed again from their recipe entries (the same MIDI that was
  rendered), and --extra N new fluidsynth renders of the recipe's styles;
- --corpus tune|eval|all: songs synthesised by build/bench/beat_corpus across styles
  (straight, swung, syncopated, waltz, slow 50-80 and fast 160-220 beats per minute,
  without drums, tempo steps and ramps), encoded with lame into a cache folder
  (~/.cache/quorvan/beat-corpus, made again when the synthesiser changes). The tuning set
  and the evaluation set share no seed, instrument or tempo.

    beat_eval.py                      # the recipe's songs
    beat_eval.py --corpus eval        # the evaluation corpus, beside aubio
    beat_eval.py --corpus eval --play # ... and a full headless auto-play run of each
    beat_eval.py --json out.json

Corpus songs are scored beside aubio ("aubio beat", Debian's aubio-tools) in the same run:
tempo right (the local tempo within 2 % of the true one for 90 % of the song; "x2"/"/2"
when it is the double or half), beat F-measure within 70 ms, landings within 50 ms of a
true beat or a note onset, and the analysis time. --play imports each song into a fresh
data folder and plays it to the end with auto-play: alive, three stars, and the heard
times of the first pass's landings within 50 ms of a true beat or onset.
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


# --- the synthesised corpus ---------------------------------------------------------

CORPUS_STYLES = ["straight", "swung", "syncopated", "waltz", "slow", "fast", "nodrums", "nodrums-sync",
                 "tempo-step", "tempo-ramp"]
CACHE = os.path.join(os.path.expanduser("~"), ".cache", "quorvan", "beat-corpus")


def corpus_entries(which):
    """(name, params) of the tuning or evaluation set: tempos, seeds and instruments differ."""
    tune = which == "tune"
    rng = random.Random(101 if tune else 202)
    per_style = 2 if tune else 4
    instruments = [0, 1] if tune else [2, 3]
    out = []
    for style in CORPUS_STYLES:
        for i in range(per_style):
            # Tempos of the two sets never coincide: the tuning set on even, the
            # evaluation set on odd beats per minute.
            def bpm(lo, hi):
                b = rng.randrange(lo, hi + 1)
                return b + (b % 2 != (0 if tune else 1))
            p = {"seed": rng.randrange(1, 10 ** 6) * 2 + (0 if tune else 1),
                 "instrument": instruments[i % 2], "seconds": 60, "bpm": bpm(84, 150)}
            if style == "swung":
                p["swing"] = 1 / 3
            elif style == "syncopated":
                p["syncopated"] = 1
            elif style == "waltz":
                p["meter"] = 3
                p["bpm"] = bpm(90, 180)
            elif style == "slow":
                p["bpm"] = bpm(50, 80)
                p["drums"] = i % 2
                p["seconds"] = 75
            elif style == "fast":
                p["bpm"] = bpm(160, 220)
                p["syncopated"] = i % 2
            elif style == "nodrums":
                p["drums"] = 0
            elif style == "nodrums-sync":
                p["drums"] = 0
                p["syncopated"] = 1
            elif style in ("tempo-step", "tempo-ramp"):
                p["bpm2"] = round(p["bpm"] * rng.choice([0.75, 0.8, 1.2, 1.3]), 1)
                p["seconds"] = 80
                if style == "tempo-ramp":
                    p["rampBeats"] = rng.choice([8, 16])
            out.append(("%s_%s_%d_%d" % (which, style, round(p["bpm"]), i), p))
    return out


def synth_version(root):
    import hashlib
    with open(os.path.join(root, "bench", "audio", "SongSynth.h"), "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()[:10]


def render_corpus(corpus_bin, entries, root):
    """Each entry's MP3 and truth JSON in the cache, rendered when missing."""
    folder = os.path.join(CACHE, synth_version(root))
    os.makedirs(folder, exist_ok=True)
    songs = []
    for name, p in entries:
        mp3 = os.path.join(folder, name + ".mp3")
        truth_json = os.path.join(folder, name + ".json")
        if not (os.path.exists(mp3) and os.path.exists(truth_json)):
            wav = os.path.join(folder, name + ".wav")
            run([corpus_bin, wav, truth_json] + ["%s=%s" % kv for kv in sorted(p.items())])
            run(["lame", "--silent", "-b", "128", "-q", "2", wav, mp3 + ".part"])
            os.replace(mp3 + ".part", mp3)
            os.remove(wav)
        with open(truth_json) as f:
            songs.append((name, p, mp3, json.load(f)))
    return songs


def f_measure(estimated, true, window=0.070):
    """Beats matched one to one within `window` seconds: 2PR / (P + R)."""
    import bisect
    if not estimated or not true:
        return 0.0
    used = [False] * len(true)
    hits = 0
    for t in estimated:
        i = bisect.bisect_left(true, t - window)
        while i < len(true) and true[i] <= t + window:
            if not used[i]:
                used[i] = True
                hits += 1
                break
            i += 1
    p, r = hits / len(estimated), hits / len(true)
    return 2 * p * r / (p + r) if hits else 0.0


def tempo_share(estimated, true):
    """Share of the true beat intervals where the estimate's local tempo is right, and
    where it is the double or the half."""
    import bisect
    if len(estimated) < 2:
        return 0.0, 0.0
    right = octave = 0
    n = 0
    for a, b in zip(true, true[1:]):
        mid = (a + b) / 2
        i = bisect.bisect_right(estimated, mid)
        if i == 0 or i >= len(estimated):
            continue
        n += 1
        # Over four estimated intervals: a single one is only known to a frame (10 ms).
        lo, hi = max(0, i - 2), min(len(estimated) - 1, i + 2)
        ratio = (b - a) / ((estimated[hi] - estimated[lo]) / (hi - lo))
        if abs(ratio - 1) <= 0.02:
            right += 1
        elif abs(ratio - 2) <= 0.04 or abs(ratio - 0.5) <= 0.01:
            octave += 1
    return (right / n, octave / n) if n else (0.0, 0.0)


def on_music(landings, beats, onsets, reach=0.050):
    marks = sorted(beats + onsets)
    if not landings:
        return 0.0
    return sum(near(marks, t, reach) for t in landings) / len(landings)


def aubio_beats(mp3):
    import time
    t0 = time.perf_counter()
    out = subprocess.run(["aubio", "beat", mp3], capture_output=True, text=True)
    seconds = time.perf_counter() - t0
    if out.returncode != 0:
        return None, seconds
    return [float(x) for x in out.stdout.split()], seconds


def tempo_label(share, octave):
    return "yes" if share >= 0.9 else ("x2|/2" if share + octave >= 0.9 else "NO")


def play_song(game, mp3, seconds):
    """A full headless auto-play run of the MP3 as an imported song, in a fresh data folder."""
    work = tempfile.mkdtemp(prefix="qv-beat-play-")
    try:
        song = os.path.join(work, "song.mp3")
        shutil.copy(mp3, song)
        report = os.path.join(work, "report.json")
        subprocess.run([game, "--headless", "--seed", "5", "--data-dir", os.path.join(work, "data"),
                        "--report", report, "--autoplay", "--play", song, "--seconds", str(seconds + 5)],
                       capture_output=True, text=True, timeout=600)
        with open(report) as f:
            return json.load(f)
    except (OSError, ValueError, subprocess.TimeoutExpired) as e:
        return {"status": "error: %s" % e}
    finally:
        shutil.rmtree(work, ignore_errors=True)


def evaluate_corpus(args, which):
    entries = []
    for w in (["tune", "eval"] if which == "all" else [which]):
        entries += corpus_entries(w)
    songs = render_corpus(args.corpus_bin, entries, ROOT)
    results = analyse(args.bench, [s[2] for s in songs])
    have_aubio = shutil.which("aubio") is not None
    rows = []
    print("%-30s %6s | %6s %5s %5s %5s %6s | %6s %5s %6s%s" % (
        "song", "true", "est", "tempo", "F", "land", "time", "aubio", "F", "time",
        "  | play: status stars on-music" if args.play else ""))
    for (name, p, mp3, tr), res in zip(songs, results):
        beats, onsets = tr["beats"], tr["onsets"]
        row = {"id": name, "params": p, "true_bpm": p["bpm"], "true_bpm2": p.get("bpm2", 0)}
        if res["status"] == "ok":
            share, octave = tempo_share(res["beats"], beats)
            row.update(status="ok", bpm=round(res["bpm"], 2), tempo=share, tempo_octave=octave,
                       f=f_measure(res["beats"], beats), on_music=on_music(res["landings"], beats, onsets),
                       seconds=res["seconds"], duration=res["duration"])
        else:
            row.update(status=res["status"], message=res["message"], bpm=0, tempo=0, tempo_octave=0, f=0,
                       on_music=0, seconds=res["seconds"], duration=res["duration"])
        if have_aubio:
            ab, secs = aubio_beats(mp3)
            if ab is not None:
                share, octave = tempo_share(ab, beats)
                ibi = sorted(b - a for a, b in zip(ab, ab[1:]))
                row["aubio"] = {"bpm": round(60 / ibi[len(ibi) // 2], 2) if ibi else 0, "tempo": share,
                                "tempo_octave": octave, "f": f_measure(ab, beats), "seconds": secs}
        line = "%-30s %6.1f | %6.1f %5s %5.2f %4.0f%% %6.3f |" % (
            name, p["bpm"], row["bpm"], tempo_label(row["tempo"], row["tempo_octave"]) if row["status"] == "ok"
            else row["status"], row["f"], 100 * row["on_music"], row["seconds"])
        a = row.get("aubio")
        line += " %6.1f %5.2f %6.3f" % (a["bpm"], a["f"], a["seconds"]) if a else "      -     -      -"
        if args.play and row["status"] == "ok":
            rep = play_song(args.game, mp3, tr["seconds"])
            marks = sorted(beats + onsets)
            fix = rep.get("timing", {})
            # The first pass through the song, while the music plays: the heard time of
            # each landing (the music's position less the output's latency correction).
            fix_s = rep.get("audio", {}).get("fixLatencyMs", 0) / 1000
            lands = [l["musicTime"] - fix_s for l in rep.get("landings", [])
                     if l.get("lap", 0) == 0 and l["musicTime"] > 0]
            row["play"] = {"status": rep.get("status"), "stars": rep.get("stars"), "landings": len(lands),
                           "on_music": sum(near(marks, t, 0.050) for t in lands) / len(lands) if lands else 0.0,
                           "timing": fix}
            line += "  | %s %s %4.0f%%" % (row["play"]["status"], row["play"]["stars"], 100 * row["play"]["on_music"])
        print(line)
        sys.stdout.flush()
        rows.append(row)
    for w in (["tune", "eval"] if which == "all" else [which]):
        part = [r for r in rows if r["id"].startswith(w + "_")]
        if not part:
            continue
        n = len(part)
        fs = [r["f"] for r in part]
        print("%s: %d songs; tempo right %d (x2|/2 %d); F mean %.3f, min %.3f; landings on the music %.1f%%; "
              "time per minute %.3f s" % (
                  w, n, sum(r["tempo"] >= 0.9 for r in part),
                  sum(r["tempo"] < 0.9 and r["tempo"] + r["tempo_octave"] >= 0.9 for r in part),
                  sum(fs) / n, min(fs), 100 * sum(r["on_music"] for r in part) / n,
                  sum(r["seconds"] for r in part) / max(1e-9, sum(r["duration"] for r in part) / 60)))
        ab = [r["aubio"] for r in part if "aubio" in r]
        if ab:
            print("%s aubio: tempo right %d (x2|/2 %d); F mean %.3f, min %.3f; time per minute %.3f s" % (
                w, sum(a["tempo"] >= 0.9 for a in ab),
                sum(a["tempo"] < 0.9 and a["tempo"] + a["tempo_octave"] >= 0.9 for a in ab),
                sum(a["f"] for a in ab) / len(ab), min(a["f"] for a in ab),
                sum(a["seconds"] for a in ab) / max(1e-9, sum(r["duration"] for r in part) / 60)))
        played = [r["play"] for r in part if "play" in r]
        if played:
            print("%s play: %d of %d alive with three stars; landings on the music: mean %.1f%%, min %.1f%%" % (
                w, sum(q["status"] == "LIVE" and q["stars"] == 3 for q in played), len(played),
                100 * sum(q["on_music"] for q in played) / len(played), 100 * min(q["on_music"] for q in played)))
    return rows


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bench", default=os.path.join(ROOT, "build", "bench", "beat_bench"))
    ap.add_argument("--recipe", default=os.path.join(HERE, "recipe.json"))
    ap.add_argument("--extra", type=int, default=0, help="new renders to add")
    ap.add_argument("--seed", type=int, default=17)
    ap.add_argument("--no-ours", action="store_true", help="only the extra renders")
    ap.add_argument("--json", help="write the per-song results here")
    ap.add_argument("--work", help="keep the renders in this folder and reuse them (default: a temporary one)")
    ap.add_argument("--corpus", choices=["tune", "eval", "all"], help="the synthesised corpus instead")
    ap.add_argument("--corpus-bin", default=os.path.join(ROOT, "build", "bench", "beat_corpus"))
    ap.add_argument("--play", action="store_true", help="also play each corpus song to its end")
    ap.add_argument("--game", default=os.path.join(ROOT, "build", "bin", "quorvan"))
    args = ap.parse_args()
    if args.corpus:
        rows = evaluate_corpus(args, args.corpus)
        if args.json:
            with open(args.json, "w") as f:
                json.dump(rows, f, indent=1)
        return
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
