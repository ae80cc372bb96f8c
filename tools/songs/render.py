#!/usr/bin/env python3
"""Builds the songs of recipe.json: compose, render, encode, extract the landing
notes, encrypt them and put the files where the game finds them.

    render.py [--work DIR] [--content-tool PATH] [--plain] [--notes-only] [SONG_ID ...]

With no SONG_ID every song of the recipe is built. Needs fluidsynth, the GM
soundfont of musescore-general-soundfont, sox, ffmpeg, lame and mpg123 (tools/songs/setup) and,
for the encryption, build/bin/quorvan-content. --plain writes unencrypted note
files (the game reads those too).

Timing: the note file's notes sit on the exact ticks of the composed notes.
fluidsynth renders offline from tick 0, but an instrument's sound starts a few
milliseconds after its note-on (sample attack, the synth's 64-frame blocks).
The landing notes are rendered alone, their onsets measured, and the median
lag is trimmed from the start of the mix, so a note at t seconds in the note
file is heard at t seconds in the MP3. The mastering (reverb, gain, a limiter
with its look-ahead compensated) is checked not to move the audio. lame writes its LAME/Xing header with the
encoder delay and padding, and gapless decoders (libmpg123) remove both; the
decoded MP3 is compared with the WAV to prove it.
"""

import argparse
import array
import json
import math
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
TARGET_LUFS = -14.0
CEILING_DBTP = -1.0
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


def read_wav_any(path):
    """Like read_wav for 16-bit or 32-bit float PCM; float samples scaled to 16 bits."""
    with open(path, "rb") as f:
        b = f.read()
    pos, fmt, bits, ch, rate = 12, None, 0, 1, RATE
    while pos + 8 <= len(b):
        cid, size = b[pos:pos + 4], int.from_bytes(b[pos + 4:pos + 8], "little")
        body = b[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = int.from_bytes(body[0:2], "little")
            ch = int.from_bytes(body[2:4], "little")
            rate = int.from_bytes(body[4:8], "little")
            bits = int.from_bytes(body[14:16], "little")
            if fmt == 0xFFFE:
                fmt = int.from_bytes(body[24:26], "little")
        elif cid == b"data":
            if fmt == 3 and bits == 32:
                data = array.array("f")
                data.frombytes(body[:len(body) // 4 * 4])
                if sys.byteorder == "big":
                    data.byteswap()
                return array.array("h", (max(-32768, min(32767, int(x * 32767))) for x in data[::ch])), rate, ch
            if fmt == 1 and bits == 16:
                data = array.array("h")
                data.frombytes(body[:len(body) // 2 * 2])
                if sys.byteorder == "big":
                    data.byteswap()
                return data[::ch], rate, ch
            break
        pos += 8 + size + (size & 1)
    raise SystemExit("%s: expected 16-bit or float PCM" % path)


def loudness(path):
    """Integrated loudness (LUFS) and true peak (dBTP) by EBU R128 (ffmpeg's ebur128)."""
    res = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af", "ebur128=peak=true:framelog=verbose",
                          "-f", "null", "-"], capture_output=True, text=True)
    if res.returncode != 0:
        raise SystemExit("failed: ffmpeg ebur128 %s\n%s" % (path, res.stderr[-2000:]))
    summary = res.stderr[res.stderr.rfind("Summary:"):]
    out = {}
    for line in summary.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[0] in ("I:", "Peak:"):
            out["I" if parts[0] == "I:" else "TP"] = float(parts[1])
    if set(out) != {"I", "TP"}:
        raise SystemExit("%s: no loudness summary from ffmpeg" % path)
    return out


def master(src, limited, mixed, mp3, name, sox_effects, lame_options):
    """Gain to the loudness target and a limiter whose look-ahead delay is compensated,
    then the sox effects (16-bit output) and lame: loudness and true peak are measured on
    the encoded MP3 and the gain and ceiling corrected until both meet the target.
    Returns the last measurement, the gain (dB) and the limiter ceiling (dBFS)."""
    measured = loudness(src)
    gain = TARGET_LUFS - measured["I"]
    ceiling = CEILING_DBTP - 1.0
    for _attempt in range(6):
        run(["ffmpeg", "-hide_banner", "-nostats", "-y", "-i", src, "-af",
             "volume=%.3fdB,alimiter=limit=%.5f:attack=5:release=80:level=disabled:latency=1"
             % (gain, 10 ** (ceiling / 20)), "-c:a", "pcm_f32le", limited])
        run(["sox", limited, "-b", "16", mixed] + sox_effects)
        run(["lame", "--silent"] + lame_options + [mixed, mp3])
        measured = loudness(mp3)
        off = TARGET_LUFS - measured["I"]
        over = measured["TP"] - (CEILING_DBTP - 0.2)
        if abs(off) <= 0.3 and over <= 0:
            return measured, gain, ceiling
        gain += off
        if over > 0:
            ceiling -= over + 0.1
    raise SystemExit("%s: mastering did not reach %.1f LUFS / %.1f dBTP: %.2f LUFS, %.2f dBTP"
                     % (name, TARGET_LUFS, CEILING_DBTP, measured["I"], measured["TP"]))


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


def section_levels(entry, samples, seconds):
    """What can stand in for listening: the RMS level of every section, the
    longest stretch below -50 dBFS before the final fade, and clipped samples."""
    song = compose.Song(entry)
    bar_s = song.beats * 60.0 / song.bpm
    levels, t = [], 0.0
    for kind, bars in song.sections():
        a, b = int(t * RATE), int(min(seconds, t + bars * bar_s) * RATE)
        seg = samples[a:b]
        rms = (sum(x * x for x in seg[::16]) / max(1, len(seg[::16]))) ** 0.5
        levels.append([kind, bars, round(20 * math.log10(max(rms, 1) / 32768), 1)])
        t += bars * bar_s
    win = RATE // 10
    quiet, longest = 0, 0
    for i in range(0, int(min(len(samples), t * RATE)) - win, win):
        peak = max(abs(x) for x in samples[i:i + win:4])
        quiet = quiet + 1 if peak < 32768 * 10 ** (-50 / 20) else 0
        longest = max(longest, quiet)
    clipped = sum(1 for x in samples if x >= 32767 or x <= -32768)
    return {"sections_rms_dbfs": levels, "longest_quiet_s": longest / 10, "clipped_samples": clipped}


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

    # Mastering: a light reverb (it adds a tail, the dry signal keeps its time),
    # then gain to the loudness target and a limiter whose look-ahead delay is
    # compensated. Loudness and true peak are measured on the encoded MP3 and the
    # gain and ceiling corrected until both meet the target.
    total = float(run(["soxi", "-D", raw]).strip())
    trimmed = os.path.join(work, "trimmed.wav")
    wet = os.path.join(work, "reverb.wav")
    run(["sox", raw, "-e", "floating-point", "-b", "32", trimmed, "trim", "%ds" % trim_samples])
    run(["sox", trimmed, "-e", "floating-point", "-b", "32", wet, "reverb", "18", "50", "70", "100",
         "0", "-4"])
    mixed = os.path.join(work, "mix.wav")
    mp3 = os.path.join(work, entry["id"] + ".mp3")
    limited = os.path.join(work, "limited.wav")
    measured, gain, ceiling = master(
        wet, limited, mixed, mp3, sid,
        ["fade", "t", "0", str(total - trim_samples / RATE), "1.5", "dither", "-s"],
        ["-b", "128", "-q", "2", "--tt", entry["title"], "--ta", "Quorvan"])
    # Neither the reverb nor the limiter may move the music in time.
    a, _r, _c = read_wav_any(trimmed)
    m, _r, _c = read_wav_any(limited)
    checks = [int(t * RATE) for t in (times[len(times) // 4], times[len(times) // 2], times[-1])]
    master_shift = max((best_shift(a, m, max(64, c - 512)) for c in checks), key=abs)
    if master_shift != 0 or len(a) != len(m):
        raise SystemExit("%s: mastering moved the audio by %d samples (length %d vs %d)"
                         % (sid, master_shift, len(m), len(a)))

    decoded = os.path.join(work, "decoded.wav")
    run(["mpg123", "-q", "-w", decoded, mp3])
    a, _r, _c = read_wav(mixed)
    b, rate_b, ch_b = read_wav(decoded)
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
        "onset_residual_ms_max": round(max(residual) * 1000, 2),
        "mp3_shift_samples": shift, "master_shift_samples": master_shift,
        "channels": ch_b, "rate": rate_b, "encrypted": not args.plain,
        "lufs": measured["I"], "true_peak_dbtp": measured["TP"],
        "limiter_ceiling_dbfs": round(ceiling, 2), "gain_db": round(gain, 2),
    }
    report.update(section_levels(entry, a, length))
    with open(os.path.join(work, "report.json"), "w") as f:
        json.dump(report, f, indent=1)
    print("  -> %s (%.1f s, %d KiB), trim %.2f ms, onset residual p50 %.2f / max %.2f ms, "
          "%.1f LUFS, %.1f dBTP" % (
              os.path.relpath(out_mp3, ROOT), length, report["mp3_bytes"] // 1024, report["trim_ms"],
              report["onset_residual_ms_p50"], report["onset_residual_ms_max"], report["lufs"],
              report["true_peak_dbtp"]))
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
