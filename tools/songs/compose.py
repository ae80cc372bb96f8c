#!/usr/bin/env python3
"""Song composer: writes a Standard MIDI File with melody, harmony, bass and
drums laid out in sections (intro, verse, build, drop, breakdown, outro): the
instruments and the melody's density change with the section, builds end in a
snare roll, drops double the melody and add percussion.

Everything is decided by the recipe entry (seed, tempo, style, key, length),
so the same recipe always gives the same file. Python 3 standard library only.

    compose.py recipe.json SONG_ID OUT.mid
"""

import json
import random
import sys
import os

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import smf  # noqa: E402

TPQ = 480
STEP = TPQ // 4  # one sixteenth

SCALES = {
    "major": [0, 2, 4, 5, 7, 9, 11],
    "minor": [0, 2, 3, 5, 7, 8, 10],
    "dorian": [0, 2, 3, 5, 7, 9, 10],
    "mixolydian": [0, 2, 4, 5, 7, 9, 10],
    "harmonic": [0, 2, 3, 5, 7, 8, 11],
}

NOTE_NAMES = {"C": 0, "C#": 1, "Db": 1, "D": 2, "D#": 3, "Eb": 3, "E": 4, "F": 5,
              "F#": 6, "Gb": 6, "G": 7, "G#": 8, "Ab": 8, "A": 9, "A#": 10, "Bb": 10, "B": 11}

# GM drum keys.
KICK, RIM, SNARE, CLAP, HAT, PEDAL, OHAT, CRASH, RIDE = 36, 37, 38, 39, 42, 44, 46, 49, 51
TOM_LO, TOM_MID, TOM_HI, FLOOR = 45, 47, 50, 41
TAMB, COWBELL, SHAKER, CONGA_HI, CONGA_LO, CLAVES, TRIANGLE = 54, 56, 70, 62, 64, 75, 81
# Drum keys whose hits can carry a landing in "beat" mode.
BEAT_KEYS = (KICK, SNARE, CLAP)

# Melody rhythm cells, one bar each: (step, length) in sixteenths. Onsets are at
# least three sixteenths apart, so a landing fits on every one of them.
CELLS_4 = {
    "quarters": [(0, 4), (4, 4), (8, 4), (12, 4)],
    "tresillo": [(0, 6), (6, 6), (12, 4)],
    "dotted": [(0, 3), (3, 5), (8, 8)],
    "offbeat": [(2, 4), (6, 4), (12, 4)],
    "halfq": [(0, 8), (8, 4), (12, 4)],
    "push": [(0, 4), (4, 3), (7, 5), (12, 4)],
    "run": [(0, 3), (3, 3), (6, 4), (10, 6)],
    "anticip": [(3, 5), (8, 4), (12, 4)],
    "long": [(0, 12), (12, 4)],
    "halves": [(0, 8), (8, 8)],
    "whole": [(0, 16)],
    "restful": [(4, 4), (8, 8)],
    "synco2": [(0, 6), (6, 10)],
}
CELLS_3 = {
    "q3": [(0, 4), (4, 4), (8, 4)],
    "hq": [(0, 8), (8, 4)],
    "dq": [(0, 6), (6, 6)],
    "dotted3": [(0, 3), (3, 5), (8, 4)],
    "rest1": [(4, 4), (8, 4)],
    "whole3": [(0, 12)],
}
PHRASE_ENDS_4 = ["long", "halves", "whole", "synco2"]
PHRASE_ENDS_3 = ["hq", "whole3", "dq"]

STYLES = {
    "pop": dict(layer=49, lead=81, lead_vol=92, pad=89, comp=0, bass=33, drums="pop", bassline="eighths",
                comp_steps=[(0, 3), (6, 2), (8, 3), (14, 2)],
                cells=["quarters", "tresillo", "halfq", "push", "dotted", "offbeat"],
                progs=[[0, 4, 5, 3], [5, 3, 0, 4], [0, 5, 3, 4], [3, 4, 0, 0]]),
    "synthwave": dict(layer=62, lead=81, lead_vol=92, pad=90, arp=38, bass=38, drums="synthwave", bassline="pulse",
                      cells=["quarters", "halfq", "long", "tresillo", "restful"],
                      progs=[[0, 5, 2, 6], [0, 3, 5, 4], [5, 6, 0, 0]]),
    "folk": dict(layer=73, lead=24, pad=48, comp=25, bass=32, drums="folk", bassline="rootfifth",
                 comp_steps=[(0, 2), (4, 2), (6, 2), (8, 2), (12, 2), (14, 2)],
                 cells=["quarters", "halfq", "dotted", "push", "restful", "tresillo"],
                 progs=[[0, 3, 0, 4], [0, 5, 3, 4], [3, 0, 4, 0]]),
    "house": dict(layer=81, lead=80, pad=89, comp=4, bass=39, drums="house", bassline="offbeat",
                  comp_steps=[(2, 2), (6, 2), (10, 2), (14, 2)],
                  cells=["tresillo", "offbeat", "anticip", "quarters", "push"],
                  progs=[[0, 5, 3, 4], [0, 6, 5, 4], [0, 3, 6, 5]]),
    "funk": dict(layer=61, lead=63, comp=27, bass=36, drums="funk", bassline="funk",
                 comp_steps=[(0, 1), (3, 1), (6, 1), (10, 1), (12, 1), (14, 1)],
                 cells=["push", "anticip", "tresillo", "offbeat", "run"],
                 progs=[[0, 0, 3, 3], [0, 3, 0, 4], [0, 6, 3, 4]], sevenths=True),
    "lofi": dict(layer=11, lead=4, pad=0, bass=32, drums="lofi", bassline="lofi", swing=0.28,
                 cells=["halfq", "dotted", "restful", "long", "tresillo", "offbeat"],
                 progs=[[1, 4, 0, 5], [3, 2, 1, 4], [5, 3, 1, 4]], sevenths=True),
    "chiptune": dict(layer=81, lead=80, arp=80, bass=38, drums="chip", bassline="octaves",
                     cells=["quarters", "tresillo", "halfq", "offbeat", "halves"],
                     progs=[[0, 4, 5, 3], [0, 3, 4, 0], [5, 3, 4, 4]]),
    "ballad": dict(layer=48, lead=0, pad=48, arp=0, bass=32, drums="ballad", bassline="whole",
                   cells=["halfq", "dotted", "quarters", "long", "restful"],
                   progs=[[0, 4, 5, 3], [3, 0, 4, 5], [0, 2, 3, 4]]),
    "rock": dict(layer=48, lead=29, power=30, bass=34, drums="rock", bassline="eighths",
                 cells=["quarters", "tresillo", "halfq", "halves", "offbeat"],
                 progs=[[0, 5, 3, 6], [0, 6, 5, 6], [3, 5, 0, 0]]),
    "bossa": dict(layer=73, lead=11, comp=24, pad=48, bass=32, drums="bossa", bassline="bossa",
                  comp_steps=[(0, 3), (3, 3), (6, 4), (10, 3), (13, 3)],
                  cells=["anticip", "tresillo", "push", "halfq", "dotted"],
                  progs=[[1, 4, 0, 0], [0, 5, 1, 4], [3, 4, 2, 5]], sevenths=True),
    "waltz": dict(layer=48, lead=46, pad=48, comp=0, bass=32, drums="waltz", bassline="waltz",
                  comp_steps=[(4, 3), (8, 3)], beats=3,
                  cells=["q3", "hq", "dq", "dotted3", "rest1"],
                  progs=[[0, 3, 4, 0], [0, 5, 3, 4], [5, 1, 4, 0]]),
    "dnb": dict(layer=90, lead=81, lead_vol=92, pad=95, bass=38, drums="dnb", bassline="dnb",
                cells=["halves", "long", "halfq", "tresillo", "whole"],
                progs=[[0, 5, 6, 4], [0, 3, 5, 6]]),
    "festive": dict(layer=10, lead=9, pad=48, comp=0, bass=32, drums="festive", bassline="rootfifth",
                    comp_steps=[(0, 3), (4, 3), (8, 3), (12, 3)],
                    cells=["quarters", "halfq", "tresillo", "dotted", "halves"],
                    progs=[[0, 3, 4, 0], [0, 5, 1, 4], [3, 0, 1, 4]]),
    "reggae": dict(layer=56, lead=114, comp=27, pad=16, bass=33, drums="reggae", bassline="reggae",
                   comp_steps=[(4, 2), (12, 2)],
                   cells=["anticip", "offbeat", "tresillo", "halfq", "restful"],
                   progs=[[0, 3, 4, 3], [0, 5, 3, 4], [5, 4, 0, 0]]),
    "punk": dict(layer=30, lead=29, power=30, bass=34, drums="punk", bassline="eighths",
                 cells=["quarters", "halves", "halfq", "tresillo"],
                 progs=[[0, 3, 4, 3], [0, 4, 5, 3], [5, 3, 0, 4]]),
}

# Drum grooves: key -> 16 (or 12) steps; x accent, o normal, - ghost, . rest.
GROOVES = {
    "pop": {KICK: "x.....x.x.......", SNARE: "....x.......x...", HAT: "o.o.o.o.o.o.o.o."},
    "synthwave": {KICK: "x.......x.......", SNARE: "....x.......x...", HAT: "o.o.o.o.o.o.o.o.",
                  CLAP: "....o.......o..."},
    "folk": {KICK: "x.......x.......", RIM: "....o.......o...", SHAKER: "o-o-o-o-o-o-o-o-"},
    "house": {KICK: "x...x...x...x...", CLAP: "....x.......x...", HAT: "..o...o...o...o.",
              OHAT: "..............o."},
    "funk": {KICK: "x.....x...x..x..", SNARE: "....x..-.-..x..-", HAT: "o-o-o-o-o-o-o-o-"},
    "lofi": {KICK: "x.......x.x.....", SNARE: "....x.......x...", HAT: "o.o.o.o.o.o.o.o."},
    "chip": {KICK: "x.......x.x.....", SNARE: "....x.......x...", HAT: "o.o.o.o.o.o.o.o."},
    "ballad": {KICK: "x.......x.......", RIM: "....o.......o...", RIDE: "o...o...o...o..."},
    "rock": {KICK: "x.......x.x.....", SNARE: "....x.......x...", HAT: "x.o.x.o.x.o.x.o."},
    "bossa": {KICK: "x..o..x.x..o..x.", RIM: "..x..x....x..x..", SHAKER: "oooooooooooooooo"},
    "waltz": {KICK: "x...........", RIM: "....o...o...", TRIANGLE: "x..........."},
    "dnb": {KICK: "x.........x.....", SNARE: "....x.......x...", HAT: "o.o.o.o.o.o.o.o-"},
    "festive": {KICK: "x.......x.......", SNARE: "....o.......o...", TAMB: "o.o.o.o.o.o.o.o."},
    "reggae": {KICK: "........x.......", RIM: "........x.......", HAT: "o.o.o.o.o.o.o.o."},
    "punk": {KICK: "x.x.x.x.x.x.x.x.", SNARE: "....x.......x...", HAT: "x.x.x.x.x.x.x.x."},
}
VEL = {"x": 112, "o": 88, "-": 50}

FILLS = [
    [(8, SNARE), (10, SNARE), (12, TOM_HI), (13, TOM_HI), (14, TOM_MID), (15, FLOOR)],
    [(12, SNARE), (13, SNARE), (14, SNARE), (15, SNARE)],
    [(8, TOM_HI), (10, TOM_MID), (12, TOM_LO), (14, FLOOR)],
    [(10, SNARE), (11, SNARE), (12, TOM_HI), (14, TOM_LO), (15, TOM_LO)],
]


class Song:
    def __init__(self, recipe):
        self.r = recipe
        self.rng = random.Random(recipe["seed"])
        self.style = STYLES[recipe["style"]]
        self.bpm = float(recipe["bpm"])
        self.mpqn = int(round(60000000 / self.bpm))
        self.beats = self.style.get("beats", 4)
        self.steps = self.beats * 4
        self.bar_ticks = self.beats * TPQ
        self.scale = SCALES[recipe.get("mode", "major")]
        self.tonic = NOTE_NAMES[recipe.get("key", "C")]
        self.swing = self.style.get("swing", 0.0)
        self.cells = CELLS_3 if self.beats == 3 else CELLS_4
        self.ends = PHRASE_ENDS_3 if self.beats == 3 else PHRASE_ENDS_4

    # --- time -----------------------------------------------------------------
    def tick(self, bar, step):
        """Absolute tick of a sixteenth step in a bar; off-beat eighths swing."""
        t = bar * self.bar_ticks + step * STEP
        if self.swing and step % 4 == 2:
            t += int(round(self.swing * 2 * STEP))
        return t

    # --- pitch ----------------------------------------------------------------
    def degree_pitch(self, degree, base):
        octave, idx = divmod(degree, 7)
        return base + self.tonic + 12 * octave + self.scale[idx]

    def chord_degrees(self, root):
        chord = [root, root + 2, root + 4]
        if self.style.get("sevenths"):
            chord.append(root + 6)
        return chord

    # --- form -----------------------------------------------------------------
    def sections(self):
        """The song's form: (kind, bars) pairs. Verses and drops alternate with a
        build before every drop and a breakdown between them; the last section
        before the outro is always a drop."""
        bar_s = self.beats * 60.0 / self.bpm
        target = max(8, int(round((float(self.r["length"]) - 2.0) / bar_s)))
        intro = 4 if target > 40 else 2
        form = [("intro", intro)]
        cycle = [("verse", 8), ("build", 4), ("chorus", 8), ("breakdown", 4), ("verse", 8),
                 ("build", 4), ("chorus", 8), ("breakdown", 8), ("build", 4), ("chorus", 8)]
        used = intro
        i = 0
        while target - used >= cycle[i % len(cycle)][1] + 2:
            form.append(cycle[i % len(cycle)])
            used += cycle[i % len(cycle)][1]
            i += 1
        # End on a drop: a verse, build or breakdown right before the outro sounds unfinished.
        if form[-1][0] == "build" and target - used >= 4 + 2:
            form.append(("chorus", 4))
            used += 4
        elif len(form) > 1 and form[-1][0] != "chorus":
            form[-1] = ("chorus", form[-1][1])
        # A long remainder extends the last drop by whole four-bar phrases.
        while target - used >= 4 + 5 and form[-1][0] == "chorus":
            form[-1] = ("chorus", form[-1][1] + 4)
            used += 4
        form.append(("outro", max(2, target - used)))
        return form

    def section_at(self, tick):
        """Kind of the section holding a tick (the tail after the form counts as outro)."""
        bar = tick // self.bar_ticks
        for kind, nbars in self.sections():
            if bar < nbars:
                return kind
            bar -= nbars
        return "outro"

    def phrase_cells(self, kind):
        """Melody cells for a section: dense in drops, sparse in breakdowns."""
        names = self.style["cells"]
        if kind == "chorus":
            dense = [n for n in names if len(self.cells[n]) >= 3]
            return dense + (["q3", "dotted3"] if self.beats == 3 else ["push", "run"])
        if kind == "breakdown":
            return ["whole3", "hq", "dq"] if self.beats == 3 else ["long", "halves", "restful", "halfq"]
        return names

    def make_phrase(self, rng, kind, bars):
        """A melody phrase: list of (bar offset, step, length, degree)."""
        names = self.phrase_cells(kind)
        notes = []
        lo, hi = (2, 11) if kind != "chorus" else (4, 13)
        deg = rng.choice([4, 5, 7]) if kind == "chorus" else rng.choice([2, 4, 0])
        for b in range(bars):
            last_bar = b == bars - 1
            cell = self.cells[rng.choice(self.ends if last_bar else names)]
            for n, (step, length) in enumerate(cell):
                move = rng.choice([-2, -1, -1, 1, 1, 2, 0, 3, -3])
                deg = min(hi, max(lo, deg + move))
                notes.append([b, step, length, deg, step % 4 == 0 or length >= 6])
        return notes

    def build_phrase(self, chords):
        """The rising line of a build: half notes, then a note on every beat,
        climbing by step from the first chord's root towards the drop."""
        notes = []
        deg = chords[0] + 2
        for b in range(4):
            every = 2 if b < 2 else 1
            for beat in range(0, self.beats, every):
                notes.append([b, beat * 4, 4 * every, min(12, deg), True])
                deg += 1 if beat % 2 == 0 else 0
        return notes

    def fit_to_chords(self, phrase, chords):
        """Strong notes move to the nearest tone of the bar's chord; the phrase
        ends on the chord's root or third."""
        for i, (b, step, length, deg, strong) in enumerate(phrase):
            chord = self.chord_degrees(chords[b % len(chords)])[:3]
            if strong or i == len(phrase) - 1:
                cands = [c + 7 * o for c in chord for o in range(-1, 3)]
                if i == len(phrase) - 1:
                    cands = [c + 7 * o for c in chord[:2] for o in range(-1, 3)]
                phrase[i][3] = min(cands, key=lambda c: (abs(c - deg), c))
        return phrase

    def compose(self):
        rng = self.rng
        st = self.style
        form = self.sections()
        kinds = ("intro", "verse", "build", "chorus", "breakdown", "outro")
        progs = {k: rng.choice(st["progs"]) for k in kinds}
        progs["outro"] = progs["chorus"]
        phrases = {}
        for kind in ("verse", "chorus", "breakdown"):
            prng = random.Random(rng.random())
            base = self.fit_to_chords(self.make_phrase(prng, kind, 4), progs[kind])
            answer = [list(n) for n in base]
            tail = self.fit_to_chords(self.make_phrase(prng, kind, 4), progs[kind])
            answer = [n for n in answer if n[0] < 2] + [n for n in tail if n[0] >= 2]
            answer = self.fit_to_chords(answer, progs[kind])
            phrases[kind] = (base, answer)
        rise = self.build_phrase(progs["build"])
        phrases["build"] = (rise, rise)

        tracks = []
        conductor = smf.Track(self.r["title"])
        conductor.tempo(0, self.mpqn)
        conductor.time_signature(0, self.beats, 2)
        tracks.append(conductor)

        mel = smf.Track("Melody")
        harm = smf.Track("Harmony")
        bass = smf.Track("Bass")
        drums = smf.Track("Drums")
        arp = smf.Track("Arp")
        layer = smf.Track("Layer")
        ch = {"mel": 0, "pad": 1, "comp": 2, "bass": 3, "arp": 4, "power": 5, "layer": 6}
        setup = [(mel, ch["mel"], st["lead"], st.get("lead_vol", 100), 64, 40),
                 (layer, ch["layer"], st.get("layer", 48), 66, 40, 70)]
        if "pad" in st:
            setup.append((harm, ch["pad"], st["pad"], 62, 44, 70))
        if "comp" in st:
            setup.append((harm, ch["comp"], st["comp"], 72, 84, 40))
        if "power" in st:
            setup.append((harm, ch["power"], st["power"], 78, 50, 30))
        setup.append((bass, ch["bass"], st["bass"], 100, 64, 10))
        if "arp" in st:
            setup.append((arp, ch["arp"], st["arp"], 58, 76, 50))
        for track, c, prog, vol, pan, rev in setup:
            track.program(0, c, prog)
            track.control(0, c, 7, vol)
            track.control(0, c, 10, pan)
            track.control(0, c, 91, rev)
        drums.control(0, 9, 7, 104)
        drums.control(0, 9, 91, 30)

        mel_shift = int(self.r.get("melody_octave", 0)) * 12
        bar = 0
        counts = {}
        for si, (kind, nbars) in enumerate(form):
            last_section = si == len(form) - 1
            prog = progs[kind]
            counts[kind] = counts.get(kind, 0) + 1
            for b in range(nbars):
                gbar = bar + b
                root = prog[b % len(prog)]
                chord = self.chord_degrees(root)
                final_bar = last_section and b == nbars - 1
                part = Part(kind, b, nbars, final_bar)
                self.harmony(harm, arp, ch, chord, gbar, part)
                self.bassline(bass, ch["bass"], root, gbar, part)
                fill = (b == nbars - 1) and not last_section and kind != "build"
                self.drum_bar(drums, gbar, part, fill)
                if kind in phrases or (kind == "outro" and b < 4 and nbars >= 4):
                    src = phrases.get(kind) or phrases["chorus"]
                    half = src[(b // 4) % 2]
                    if kind == "verse" and counts[kind] > 1 and (b // 4) % 2 == 1:
                        half = src[0]
                    for (pb, step, length, deg, _s) in half:
                        if pb != b % 4:
                            continue
                        if kind == "outro" and pb == 3:
                            continue
                        key = self.degree_pitch(deg, 60) + mel_shift
                        vel = 90 + (14 if step % 4 == 0 else 0) + (10 if kind == "chorus" else 0)
                        if kind == "build":
                            vel = 84 + 6 * b
                        t = self.tick(gbar, step)
                        mel.note(t, ch["mel"], key, vel, length * STEP - STEP // 3)
                        if kind == "chorus":
                            layer.note(t, ch["layer"], key + 12, vel - 20, length * STEP - STEP // 3)
                if final_bar:
                    mel.note(self.tick(gbar, 0), ch["mel"], self.degree_pitch(7, 60) + mel_shift,
                             100, self.bar_ticks * 2)
            bar += nbars
        end_tick = bar * self.bar_ticks + 2 * self.bar_ticks
        tracks += [mel, harm, bass, drums, layer]
        if arp.events:
            tracks.append(arp)
        return tracks, end_tick, form

    def harmony(self, harm, arp, ch, chord, bar, part):
        st = self.style
        kind, final = part.kind, part.final
        pitches = [self.degree_pitch(d, 48) for d in chord]
        # Without a pad the intro's first half needs another bed under the kick.
        bare = kind == "intro" and part.first_half and "pad" in st
        hold = self.bar_ticks * (2 if final else 1) - 10
        pad_vel = {"intro": 56, "verse": 44, "build": 54, "chorus": 60, "breakdown": 66,
                   "outro": 52}[kind]
        if "pad" in st and not (kind == "verse" and "comp" in st):
            harm.note(self.tick(bar, 0), ch["pad"], pitches[0] - 12 if kind == "intro" else pitches[0],
                      pad_vel + 4, hold)
            for p in pitches[1:]:
                harm.note(self.tick(bar, 0), ch["pad"], p, pad_vel, hold)
        if "comp" in st and kind != "breakdown" and not (kind == "intro" and "pad" in st):
            steps = [(0, self.steps)] if final else st["comp_steps"]
            vel = 76 if kind == "verse" else 82
            for step, length in steps:
                for p in pitches:
                    harm.note(self.tick(bar, step), ch["comp"], p + 12, vel, length * STEP - 20)
        if "power" in st and kind != "breakdown" and not bare:
            root = self.degree_pitch(chord[0], 36)
            if final or kind == "intro":
                steps, voicing, vel = [(0, self.steps)], (root, root + 7, root + 12), 74
            elif kind == "verse":  # muted chugs, root and fifth
                steps, voicing, vel = [(s, 1) for s in range(0, self.steps, 2)], (root, root + 7), 64
            elif kind == "build":
                steps, voicing, vel = [(s, 3) for s in range(0, self.steps, 4)], (root, root + 7, root + 12), 70 + 4 * part.b
            else:
                steps, voicing, vel = [(s, 2) for s in range(0, self.steps, 2)], (root, root + 7, root + 12), 84
            for step, length in steps:
                for p in voicing:
                    harm.note(self.tick(bar, step), ch["power"], p, vel if step % 4 == 0 else vel - 12,
                              length * STEP - 20)
        if "arp" in st and kind != "verse" and not final and not bare:
            order = pitches + [pitches[0] + 12, pitches[1] + 12] + pitches[1:][::-1]
            rate = 2 if self.bpm < 110 or kind in ("intro", "breakdown") else 1
            for i, step in enumerate(range(0, self.steps, rate)):
                harm_key = order[i % len(order)] + (12 if self.style["arp"] != 38 else -12)
                arp.note(self.tick(bar, step), ch["arp"], harm_key, 60 + (12 if step % 4 == 0 else 0),
                         rate * STEP - 10)

    def bassline(self, bass, c, root, bar, part):
        r = self.degree_pitch(root, 36)
        if r > 47:
            r -= 12
        kind = self.style["bassline"]
        if part.final:
            bass.note(self.tick(bar, 0), c, r, 100, self.bar_ticks * 2)
            return
        if part.kind == "intro" and part.first_half:
            return
        if part.kind == "breakdown":
            bass.note(self.tick(bar, 0), c, r, 84, self.bar_ticks - 15)
            return
        if part.kind == "build":
            for step in range(0, self.steps, 2):
                bass.note(self.tick(bar, step), c, r, 80 + 4 * part.b, 2 * STEP - 15)
            return
        pats = {
            "eighths": [(s, 2, 0) for s in range(0, 16, 2)],
            "pulse": [(s, 2, 0 if s % 8 else 0) for s in range(0, 16, 2)],
            "rootfifth": [(0, 6, 0), (8, 6, 7)],
            "offbeat": [(2, 2, 0), (6, 2, 0), (10, 2, 0), (14, 2, 12)],
            "funk": [(0, 2, 0), (3, 1, 12), (6, 2, 0), (10, 1, 7), (11, 2, 10), (14, 2, 12)],
            "lofi": [(0, 6, 0), (10, 2, 7), (12, 4, 0)],
            "octaves": [(s, 2, 12 if (s // 2) % 2 else 0) for s in range(0, 16, 2)],
            "whole": [(0, 14, 0), (14, 2, 7)],
            "bossa": [(0, 6, 0), (6, 2, 7), (8, 6, 7), (14, 2, 0)],
            "waltz": [(0, 4, 0), (8, 4, 7)],
            "dnb": [(0, 10, 0), (10, 6, 0)],
            "reggae": [(0, 3, 0), (4, 2, 7), (8, 3, 12), (11, 2, 10), (14, 2, 7)],
        }
        boost = 8 if part.kind == "chorus" else 0
        for step, length, off in pats[kind]:
            if step >= self.steps:
                continue
            vel = (100 if step == 0 else 86) + boost
            bass.note(self.tick(bar, step), c, r + off, min(127, vel), length * STEP - 15)

    def drum_bar(self, drums, bar, part, fill):
        groove = GROOVES[self.style["drums"]]
        kind, b = part.kind, part.b
        if part.final:
            drums.note(self.tick(bar, 0), 9, CRASH, 110, TPQ)
            drums.note(self.tick(bar, 0), 9, KICK, 112, TPQ // 2)
            return
        if kind == "build":
            # Snare roll that doubles its rate through the build, growing louder.
            rate = [4, 4, 2, 1][min(3, b * 4 // part.bars)]
            for step in range(0, self.steps, rate):
                vel = min(120, 60 + int(50 * (b * self.steps + step) / (part.bars * self.steps)))
                drums.note(self.tick(bar, step), 9, SNARE, vel, STEP)
                if step % 4 == 0:
                    drums.note(self.tick(bar, step), 9, KICK, 96, STEP)
            return
        if kind == "breakdown":
            # A heartbeat: kick on one, rim halfway through the bar.
            drums.note(self.tick(bar, 0), 9, KICK, 76, STEP)
            half = KICK if self.r.get("landing") == "beat" else RIM
            drums.note(self.tick(bar, self.steps // 2), 9, half, 64, STEP)
            return
        if b == 0 and kind in ("chorus", "verse", "outro"):
            drums.note(self.tick(bar, 0), 9, CRASH, 108 if kind == "chorus" else 80, TPQ)
        for key, pattern in groove.items():
            if kind == "intro" and key not in (KICK,) and part.first_half:
                continue
            if kind == "intro" and key in (SNARE, CLAP, RIM) and b == part.bars - 1:
                continue
            if kind == "verse" and key == OHAT:
                continue
            if kind == "verse" and self.style["drums"] == "dnb" and key == SNARE:
                pattern = "........x......."  # half time until the drop
            if kind == "chorus" and self.style["drums"] == "dnb" and key == KICK:
                pattern = "x.......x.x....."
            if kind == "outro" and key in (SNARE, CLAP) and not part.first_half:
                continue
            for step, ch in enumerate(pattern[:self.steps]):
                if ch == ".":
                    continue
                if fill and step >= (self.steps // 2) and key != HAT:
                    continue
                vel = VEL[ch] + {"intro": -14, "verse": -8, "chorus": 8, "outro": -4}.get(kind, 0)
                drums.note(self.tick(bar, step), 9, key, max(30, min(127, vel)), STEP)
        if kind == "chorus" and self.beats == 4:
            perc = SHAKER if self.style["drums"] in ("bossa", "lofi", "ballad", "folk") else TAMB
            for step in range(2, self.steps, 4):
                drums.note(self.tick(bar, step), 9, perc, 62, STEP)
            drums.note(self.tick(bar, 14), 9, OHAT, 70, STEP)
        if fill:
            pattern = FILLS[(bar + self.r["seed"]) % len(FILLS)]
            for i, (step, key) in enumerate(pattern):
                step -= 16 - self.steps
                drums.note(self.tick(bar, step), 9, key, 78 + 4 * i, STEP)


class Part:
    """Where a bar sits: its section's kind, its index in the section, the
    section's length, and whether it is the song's last bar."""

    def __init__(self, kind, b, bars, final):
        self.kind, self.b, self.bars, self.final = kind, b, bars, final
        self.first_half = b < bars // 2


def load_recipe(path, song_id):
    with open(path, encoding="utf-8") as f:
        recipe = json.load(f)
    for entry in recipe["songs"]:
        if entry["id"] == song_id:
            return recipe, entry
    raise SystemExit("no song %r in %s" % (song_id, path))


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    _recipe, entry = load_recipe(argv[1], argv[2])
    song = Song(entry)
    tracks, end_tick, form = song.compose()
    smf.write(argv[3], tracks, TPQ, end_tick)
    seconds = end_tick * song.mpqn / 1e6 / TPQ
    print("%s: %s, %.1f BPM, %d bars, %.1f s, form %s" % (
        entry["id"], entry["style"], song.bpm, sum(n for _k, n in form), seconds,
        " ".join("%s%d" % (k, n) for k, n in form)))


if __name__ == "__main__":
    main(sys.argv)
