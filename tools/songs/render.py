#!/usr/bin/env python3
"""Builds the songs of recipe.json: compose, render, encode, extract the landing
notes, encrypt them and put the files where the game finds them.

    render.py [--work DIR] [--content-tool PATH] [--plain] [--notes-only] [SONG_ID ...]

With no SONG_ID every song of the recipe is built. Needs fluidsynth, the GM
soundfont of fluid-soundfont-gm, sox, lame and mpg123 (tools/songs/setup) and,
for the encryption, build/bin/quorvan-content. --plain writes unencrypted note
files (the game reads those too).

Timing: the note file's notes sit on the exact ticks of the composed notes.
fluidsynth renders offline from tick 0, but an instrument's sound starts a few
milliseconds after its note-on (sample attack, the synth's 64-frame blocks).
The landing notes are rendered alone, their onsets measured, and the median
lag is trimmed from the start of the mix, so a note at t seconds in the note
file is heard at t seconds in the MP3. lame writes its LAME/Xing header with the
encoder delay and padding, and gapless decoders (libmpg123) remove both; the
decoded MP3 is compared with the WAV to prove it.
"""

import argparse
import array
import json
import os
import shutil
import subprocess
import sys
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
import compose  # noqa: E402
import smf  # noqa: E402

RATE = 44100
PRELOADED_DIR = os.path.join(ROOT, "assets", "StreamingAssets")
MIRROR_DIR = os.path.join(ROOT, "mirror", "musicgame", "Oskevarn")


def run(cmd, **kw):
    res = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if res.returncode != 0:
        raise SystemExit("failed: %s\n%s%s" % (" ".join(cmd), res.stdout, res.stderr))
    return res.stdout


def read_wav(path):
    """Mono samples (first channel) as an int array, sample rate, channel count."""
    with wave.open(path) as w:
        if w.getsampwidth() != 2:
            raise SystemExit("%s: expected 16-bit PCM" % path)
        ch = w.getnchannels()
        data = array.array("h")
        data.frombytes(w.readframes(w.getnframes()))
        if sys.byteorder == "big":
            data.byteswap()
        return data[::ch], w.getframerate(), ch


def onset_lags(samples, rate, times):
    """Per note time: seconds from the note time to where its sound reaches a
    tenth of its peak above what was already sounding."""
    lags = []
    for t in times:
        i = int(round(t * rate))
        pre = samples[max(0, i - int(0.020 * rate)):max(0, i - int(0.002 * rate))]
        post = samples[max(0, i - int(0.002 * rate)):i + int(0.040 * rate)]
        if not post:
            continue
        base = max((abs(x) for x in pre), default=0)
        peak = max(abs(x) for x in post)
        if peak < 500 or peak < 3 * base:
            continue  # not a clear, isolated attack
        thr = max(0.1 * peak, 2 * base)
        start = max(0, i - int(0.002 * rate))
        for j, x in enumerate(post):
            if abs(x) >= thr:
                lags.append((start + j) / rate - t)
                break
    return lags


def best_shift(a, b, at, span=2048, reach=64):
    """Shift of b against a (in samples) that best matches a window of a at 'at'."""
    ref = a[at:at + span]
    best, best_score = 0, None
    for k in range(-reach, reach + 1):
        seg = b[at + k:at + k + span]
        if len(seg) < len(ref):
            continue
        score = sum(x * y for x, y in zip(ref, seg))
        if best_score is None or score > best_score:
            best, best_score = k, score
    return best


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(p * (len(s) - 1) + 0.5))]


def write_notes(notes_mid, out_mid, args):
    if args.plain:
        shutil.copyfile(notes_mid, out_mid)
    else:
        run([args.content_tool, "encrypt", notes_mid, out_mid])


def build(entry, recipe, args):
    sid = entry["id"]
    work = os.path.join(args.work, sid)
    os.makedirs(work, exist_ok=True)
    sf2 = recipe["soundfont"]
    full_mid = os.path.join(work, "full.mid")
    notes_mid = os.path.join(work, "notes.mid")
    solo_mid = os.path.join(work, "solo.mid")
    print(run([sys.executable, os.path.join(HERE, "compose.py"), args.recipe, sid, full_mid]).strip())
    print(run([sys.executable, os.path.join(HERE, "extract_notes.py"), args.recipe, sid, full_mid,
               notes_mid, solo_mid]).strip())

    dest = PRELOADED_DIR if entry.get("preloaded") else MIRROR_DIR
    os.makedirs(dest, exist_ok=True)
    out_mp3 = os.path.join(dest, entry["id"] + ".mp3")
    out_mid = os.path.join(dest, entry["id"] + ".mid")
    if args.notes_only:
        write_notes(notes_mid, out_mid, args)
        print("  -> %s" % os.path.relpath(out_mid, ROOT))
        return None

    raw = os.path.join(work, "raw.wav")
    solo = os.path.join(work, "solo.wav")
    run(["fluidsynth", "-ni", "-q", "-o", "audio.file.format=float", "-g", "0.5", "-r", str(RATE),
         "-F", raw, sf2, full_mid])
    run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.5", "-r", str(RATE),
         "-F", solo, sf2, solo_mid])

    tpq, tracks = smf.read(notes_mid)
    mpqn = tracks[0]["tempos"][0][1]
    spt = mpqn / 1e6 / tpq
    times = [n[0] * spt for n in tracks[1]["notes"]]
    solo_samples, _r, _c = read_wav(solo)
    lags = onset_lags(solo_samples, RATE, times)
    if len(lags) < len(times) // 2:
        raise SystemExit("%s: only %d of %d landing onsets measurable" % (sid, len(lags), len(times)))
    trim = sorted(lags)[len(lags) // 2]
    trim_samples = max(0, int(round(trim * RATE)))
    residual = [abs(x - trim_samples / RATE) for x in lags]

    mixed = os.path.join(work, "mix.wav")
    # Length of the mix: the composed end (2 bars after the last bar) less the trim.
    total = float(run(["soxi", "-D", raw]).strip())
    run(["sox", raw, "-b", "16", mixed, "trim", "%ds" % trim_samples, "gain", "-n", "-1.5",
         "fade", "t", "0", str(total - trim_samples / RATE), "1.5", "dither", "-s"])
    mp3 = os.path.join(work, entry["id"] + ".mp3")
    run(["lame", "--silent", "-b", "128", "-q", "2", "--tt", entry["title"], "--ta", "Quorvan",
         mixed, mp3])

    decoded = os.path.join(work, "decoded.wav")
    run(["mpg123", "-q", "-w", decoded, mp3])
    a, _r, _c = read_wav(mixed)
    b, rate_b, ch_b = read_wav(decoded)
    checks = [int(t * RATE) for t in (times[len(times) // 4], times[len(times) // 2], times[-1])]
    shifts = [best_shift(a, b, max(64, c - 512)) for c in checks]
    shift = max(shifts, key=abs)
    length = len(b) / rate_b
    if shift != 0 or len(a) != len(b):
        raise SystemExit("%s: decoded MP3 differs from the WAV: shift %d samples, length %d vs %d"
                         % (sid, shift, len(b), len(a)))
    if times[-1] >= length:
        raise SystemExit("%s: last note %.3f s beyond the audio (%.3f s)" % (sid, times[-1], length))

    shutil.copyfile(mp3, out_mp3)
    write_notes(notes_mid, out_mid, args)
    report = {
        "id": sid, "file": entry["id"] + ".mp3", "seconds": round(length, 3),
        "notes": len(times), "first_note": round(times[0], 4), "last_note": round(times[-1], 4),
        "trim_ms": round(trim_samples / RATE * 1000, 2),
        "onset_residual_ms_p50": round(percentile(residual, 0.5) * 1000, 2),
        "onset_residual_ms_p90": round(percentile(residual, 0.9) * 1000, 2),
        "onsets_measured": len(lags), "mp3_bytes": os.path.getsize(out_mp3),
        "mp3_shift_samples": shift, "channels": ch_b, "rate": rate_b,
        "encrypted": not args.plain,
    }
    with open(os.path.join(work, "report.json"), "w") as f:
        json.dump(report, f, indent=1)
    print("  -> %s (%.1f s, %d KiB), trim %.2f ms, onset residual p50 %.2f / p90 %.2f ms" % (
        os.path.relpath(out_mp3, ROOT), length, report["mp3_bytes"] // 1024, report["trim_ms"],
        report["onset_residual_ms_p50"], report["onset_residual_ms_p90"]))
    return report


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("songs", nargs="*")
    ap.add_argument("--recipe", default=os.path.join(HERE, "recipe.json"))
    ap.add_argument("--work", default="/tmp/quorvan-songs")
    ap.add_argument("--content-tool", default=os.path.join(ROOT, "build", "bin", "quorvan-content"))
    ap.add_argument("--plain", action="store_true", help="write unencrypted note files")
    ap.add_argument("--notes-only", action="store_true",
                    help="only compose and write the note files (the MP3s stay as they are)")
    args = ap.parse_args()
    with open(args.recipe, encoding="utf-8") as f:
        recipe = json.load(f)
    wanted = set(args.songs)
    entries = [e for e in recipe["songs"] if not wanted or e["id"] in wanted]
    if wanted - {e["id"] for e in entries}:
        raise SystemExit("unknown songs: %s" % ", ".join(sorted(wanted - {e["id"] for e in entries})))
    if not args.plain and not os.access(args.content_tool, os.X_OK):
        raise SystemExit("no %s: build it or pass --plain" % args.content_tool)
    reports = [r for r in (build(e, recipe, args) for e in entries) if r]
    with open(os.path.join(args.work, "reports.json"), "w") as f:
        json.dump(reports, f, indent=1)


if __name__ == "__main__":
    main()
