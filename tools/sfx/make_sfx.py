#!/usr/bin/env python3
"""Synthesizes the game's ten sound effects into 48 kHz, 16-bit mono WAV files.

    make_sfx.py [OUT_DIR]    (default: assets/Resources/Sound/sfx)

Python standard library only (wave, math, random with a fixed seed), so the
files come out the same on every run. Each effect starts and ends at silence
(short fades, no click) and is normalised to a peak of -3 dBFS.
"""

import math
import os
import random
import struct
import sys
import wave

RATE = 48000
PEAK = 10 ** (-3.0 / 20)  # -3 dBFS
TAU = 2 * math.pi
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "assets", "Resources", "Sound", "sfx"))


def silence(seconds):
    return [0.0] * int(seconds * RATE)


def mix_into(buf, sig, at=0.0, gain=1.0):
    start = int(at * RATE)
    need = start + len(sig)
    if need > len(buf):
        buf.extend([0.0] * (need - len(buf)))
    for i, x in enumerate(sig):
        buf[start + i] += gain * x
    return buf


def env_exp(n, decay, attack=0.002):
    """Fast linear attack, then exponential decay with time constant 'decay' s."""
    a = max(1, int(attack * RATE))
    return [(i / a if i < a else math.exp(-(i - a) / (decay * RATE))) for i in range(n)]


def tone(freq, seconds, decay, wave_shape="sine", attack=0.002, glide_to=None, vibrato=0.0):
    """A note: frequency (optionally gliding exponentially), shape, decay envelope."""
    n = int(seconds * RATE)
    env = env_exp(n, decay, attack)
    out = []
    phase = 0.0
    for i in range(n):
        f = freq
        if glide_to:
            f = freq * (glide_to / freq) ** (i / n)
        if vibrato:
            f *= 1 + vibrato * math.sin(TAU * 6 * i / RATE)
        phase += f / RATE
        p = phase % 1.0
        if wave_shape == "sine":
            x = math.sin(TAU * p)
        elif wave_shape == "triangle":
            x = 4 * abs(p - 0.5) - 1
        elif wave_shape == "square":
            # Soft square: the first three odd harmonics, not a hard edge.
            x = (math.sin(TAU * p) + math.sin(3 * TAU * p) / 3 + math.sin(5 * TAU * p) / 5) * 0.8
        else:
            raise ValueError(wave_shape)
        out.append(x * env[i])
    return out


def bell(freq, seconds, decay):
    """Bell-like: inharmonic partials, the higher ones dying sooner."""
    out = [0.0] * int(seconds * RATE)
    for ratio, gain, d in ((1.0, 1.0, 1.0), (2.76, 0.45, 0.5), (5.40, 0.25, 0.3), (8.93, 0.12, 0.2)):
        mix_into(out, tone(freq * ratio, seconds, decay * d), gain=gain)
    return out


def noise(seconds, decay, cutoff, seed):
    """Low-passed white noise with an exponential decay."""
    rng = random.Random(seed)
    n = int(seconds * RATE)
    env = env_exp(n, decay, 0.001)
    k = 1 - math.exp(-TAU * cutoff / RATE)
    y = 0.0
    out = []
    for i in range(n):
        y += k * (rng.uniform(-1, 1) - y)
        out.append(y * env[i])
    return out


def lowpass(sig, cutoff):
    k = 1 - math.exp(-TAU * cutoff / RATE)
    y = 0.0
    out = []
    for x in sig:
        y += k * (x - y)
        out.append(y)
    return out


def finish(sig, fade_in=0.002, fade_out=0.03):
    """Fades both ends to zero and normalises the peak."""
    n = len(sig)
    fi = max(1, int(fade_in * RATE))
    fo = max(1, int(fade_out * RATE))
    out = list(sig)
    for i in range(min(fi, n)):
        out[i] *= i / fi
    for i in range(min(fo, n)):
        out[n - 1 - i] *= i / fo
    peak = max(abs(x) for x in out) or 1.0
    return [x * PEAK / peak for x in out]


def note(name):
    """Frequency of a note name like 'C5' or 'F#4'."""
    names = {"C": 0, "C#": 1, "D": 2, "D#": 3, "E": 4, "F": 5, "F#": 6, "G": 7, "G#": 8,
             "A": 9, "A#": 10, "B": 11}
    key = names[name[:-1]] + 12 * (int(name[-1]) + 1)
    return 440.0 * 2 ** ((key - 69) / 12)


# --- the effects ------------------------------------------------------------

def fx_button():
    s = tone(1400, 0.07, 0.012, "sine", 0.001, glide_to=900)
    mix_into(s, noise(0.02, 0.004, 6000, 1), gain=0.25)
    return s


def fx_select():
    s = tone(note("A5"), 0.09, 0.04, "triangle")
    mix_into(s, tone(note("E6"), 0.12, 0.05, "triangle"), at=0.055)
    return s


def fx_songcompleted():
    s = silence(0.0)
    for i, n in enumerate(("C5", "E5", "G5", "C6")):
        mix_into(s, bell(note(n), 0.7, 0.35), at=0.11 * i, gain=0.8)
        mix_into(s, tone(note(n) / 2, 0.5, 0.25, "triangle"), at=0.11 * i, gain=0.25)
    for n in ("C5", "E5", "G5", "C6", "E6"):
        mix_into(s, bell(note(n), 2.0, 0.45), at=0.5, gain=0.45)
    mix_into(s, tone(note("C3"), 2.0, 0.4, "sine"), at=0.5, gain=0.5)
    return s


def fx_star():
    s = silence(0.0)
    for i, n in enumerate(("G6", "C7", "E7")):
        mix_into(s, bell(note(n), 0.45, 0.18), at=0.045 * i, gain=0.7)
    mix_into(s, noise(0.3, 0.08, 9000, 2), gain=0.08)
    return s


def fx_die():
    s = tone(520, 0.75, 0.35, "square", 0.003, glide_to=70)
    s = lowpass(s, 2500)
    mix_into(s, noise(0.35, 0.09, 1800, 3), gain=0.5)
    mix_into(s, tone(90, 0.4, 0.12, "sine", 0.002, glide_to=45), gain=0.8)
    return s


def fx_coins():
    s = tone(note("B5"), 0.07, 0.05, "square")
    mix_into(s, tone(note("E6"), 0.33, 0.11, "square"), at=0.065)
    return lowpass(s, 7000)


def fx_impact():
    s = tone(110, 0.55, 0.14, "sine", 0.002, glide_to=48)
    mix_into(s, noise(0.3, 0.06, 3500, 4), gain=0.55)
    for i, n in enumerate(("E6", "B6", "E7")):
        mix_into(s, bell(note(n), 0.35, 0.12), at=0.06 + 0.05 * i, gain=0.3)
    return s


def fx_buy():
    s = noise(0.05, 0.012, 8000, 5)
    for i, n in enumerate(("E6", "G#6", "B6")):
        mix_into(s, bell(note(n), 0.55, 0.22), at=0.03 + 0.06 * i, gain=0.55)
    mix_into(s, noise(0.12, 0.03, 5000, 6), at=0.03, gain=0.25)
    return s


def fx_checkpoint():
    s = silence(0.0)
    for i, n in enumerate(("G5", "D6")):
        mix_into(s, tone(note(n), 0.45, 0.12, "sine", 0.001), at=0.09 * i)
        mix_into(s, tone(note(n) * 4, 0.1, 0.015, "sine", 0.001), at=0.09 * i, gain=0.3)
    return s


def fx_diamond():
    s = silence(0.0)
    for ratio, gain in ((1.0, 1.0), (1.5, 0.6), (2.02, 0.45), (2.97, 0.25)):
        mix_into(s, tone(2350 * ratio, 0.65, 0.2, "sine", 0.001, vibrato=0.003), gain=gain)
    mix_into(s, tone(note("E6"), 0.3, 0.1, "triangle"), gain=0.5)
    return s


EFFECTS = {
    "button": fx_button,
    "select": fx_select,
    "songcompleted": fx_songcompleted,
    "star": fx_star,
    "die": fx_die,
    "coins": fx_coins,
    "impact": fx_impact,
    "buy": fx_buy,
    "checkpoint": fx_checkpoint,
    "diamond": fx_diamond,
}


def write(path, sig):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(round(x * 32767))) for x in sig))


def main(argv):
    out = argv[1] if len(argv) > 1 else DEFAULT_OUT
    os.makedirs(out, exist_ok=True)
    for name, fn in EFFECTS.items():
        sig = finish(fn())
        path = os.path.join(out, name + ".wav")
        write(path, sig)
        print("%-14s %.3f s" % (name, len(sig) / RATE))


if __name__ == "__main__":
    main(sys.argv)
