#!/usr/bin/env python3
"""Extracts the landing notes of a composed song into a note MIDI file.

    extract_notes.py recipe.json SONG_ID FULL.mid NOTES.mid [SOLO.mid]

The landing notes are the notes a player lands on: the melody's onsets
("melody" landing) or the kick and snare hits ("beat" landing). The road drops a
note that comes less than 0.6 beat after the one before, so notes closer than
the recipe's "min_gap" (in beats) are left out here, keeping the first of a
cluster. In "melody" landing, a melody rest longer than two beats (an intro, a
pause between phrases) is bridged by drum hits and bass notes so the road
never stalls; in a drop a rest longer than one beat is bridged.

The note file has a conductor track (tempo, time signature) and one track of
note-ons at exactly the ticks of the audible notes of the composed file, so
their times agree with the rendered audio. Keys stay at or below 90 (the note
reader replaces higher keys by random ones).

SOLO.mid, when asked for, holds the same notes played by their own instrument,
short and alone: render.py renders it to measure where the notes sound.
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import smf  # noqa: E402
import compose  # noqa: E402

MAX_REST_BEATS = 2.0
DROP_REST_BEATS = 1.0


def pick(candidates, min_gap, keep=None):
    """Greedy pass in time order: keeps a candidate when it lies at least
    min_gap ticks after the last kept one and before the next fixed one."""
    fixed = sorted(keep or [])
    out = list(fixed)
    for c in sorted(candidates, key=lambda n: n[0]):
        if all(abs(c[0] - k[0]) >= min_gap for k in out):
            out.append(c)
            out.sort(key=lambda n: n[0])
    return out


def landing_notes(entry, tpq, tracks):
    by_name = {t["name"]: t for t in tracks}
    min_gap = int(round(float(entry.get("min_gap", 0.75)) * tpq))
    melody = [(t, ch, k, v, "melody") for (t, ch, k, v) in by_name["Melody"]["notes"]]
    beat = [(t, ch, k, v, "beat") for (t, ch, k, v) in by_name["Drums"]["notes"]
            if k in compose.BEAT_KEYS or (entry.get("landing") != "beat" and k == compose.RIM)]
    # One beat candidate per tick (kick and snare together count once).
    seen = {}
    for n in beat:
        if n[0] not in seen or n[2] == compose.SNARE:
            seen[n[0]] = n
    beat = sorted(seen.values())
    if entry.get("landing") == "beat":
        return pick(beat, min_gap)
    kept = []
    for n in sorted(melody):
        if not kept or n[0] - kept[-1][0] >= min_gap:
            kept.append(n)
    # Bridge long rests (and the intro before the first melody note): drum hits
    # first, then the bass's onsets where the drums leave a rest.
    # In a drop the landings thicken: rests longer than a beat get drum hits too.
    song = compose.Song(entry)
    bass = [(t, ch, k, v, "bass") for (t, ch, k, v) in by_name["Bass"]["notes"] if t not in seen]
    for groove in (beat, bass):
        bounds = [-10 ** 9] + [n[0] for n in kept] + [10 ** 9]
        fill = []
        for a, b in zip(bounds, bounds[1:]):
            beats = DROP_REST_BEATS if song.section_at(max(0, a)) == "chorus" else MAX_REST_BEATS
            if b - a > int(beats * tpq):
                fill += [c for c in groove if a < c[0] < b]
        kept = pick(fill, min_gap, kept)
    return kept


def main(argv):
    if len(argv) not in (5, 6):
        raise SystemExit(__doc__)
    _recipe, entry = compose.load_recipe(argv[1], argv[2])
    tpq, tracks = smf.read(argv[3])
    tempos = [tp for t in tracks for tp in t["tempos"]]
    if len(tempos) != 1:
        raise SystemExit("expected exactly one tempo event, found %d" % len(tempos))
    mpqn = tempos[0][1]
    notes = landing_notes(entry, tpq, tracks)
    if len(notes) < 2:
        raise SystemExit("fewer than two landing notes")

    beats = compose.STYLES[entry["style"]].get("beats", 4)
    conductor = smf.Track(entry["title"])
    conductor.tempo(0, mpqn)
    conductor.time_signature(0, beats, 2)
    landing = smf.Track("Notes")
    for tick, _ch, key, vel, _src in notes:
        while key > 90:
            key -= 12
        landing.note(tick, 0, key, vel, tpq // 8)
    smf.write(argv[4], [conductor, landing], tpq)

    if len(argv) == 6:
        style = compose.STYLES[entry["style"]]
        solo = smf.Track("Solo")
        solo.program(0, 0, style["lead"])
        solo.control(0, 0, 91, 0)
        solo.program(0, 1, style["bass"])
        solo.control(0, 1, 91, 0)
        solo.control(0, 9, 91, 0)
        channel = {"melody": 0, "bass": 1, "beat": 9}
        for tick, ch, key, vel, src in notes:
            solo.note(tick, channel[src], key, 110, tpq // 6)
        end = max(n[0] for n in notes) + 4 * tpq
        smf.write(argv[5], [conductor, solo], tpq, end)

    spt = mpqn / 1e6 / tpq
    gaps = [(b[0] - a[0]) * spt for a, b in zip(notes, notes[1:])]
    src = {k: sum(1 for n in notes if n[4] == k) for k in ("melody", "beat", "bass")}
    print("%s: %d landing notes (%d melody, %d beat, %d bass), first %.3f s, last %.3f s, "
          "gap %.3f..%.3f s" % (
        entry["id"], len(notes), src["melody"], src["beat"], src["bass"], notes[0][0] * spt,
        notes[-1][0] * spt, min(gaps), max(gaps)))


if __name__ == "__main__":
    main(sys.argv)
