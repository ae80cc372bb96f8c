#!/usr/bin/env python3
"""Writes the catalogue CSVs and the list of preloaded songs from recipe.json.

    make_catalogue.py [--recipe recipe.json]

assets/Resources/Sound/songconfig_midi.csv (MIDI mode) and songconfig.csv (beat
mode) get the same rows, in recipe order, with the header
"Path,Name,BMP,StartTime,Diamonds,Type,MP3 version,Theme". StartTime is the time
of the song's first landing note (where a constant beat starts in beat mode).
Names holding a comma or a quote are quoted, quotes doubled.
assets/alreadySongs.txt lists the preloaded songs' file names, one per line.
"""

import argparse
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
import compose  # noqa: E402
import extract_notes  # noqa: E402

HEADER = "Path,Name,BMP,StartTime,Diamonds,Type,MP3 version,Theme"
TYPES = ("VIDEO", "OPEN", "LOCK", "PUSH", "HIDE")


def cell(text):
    text = str(text)
    if any(c in text for c in ',"\r\n'):
        return '"' + text.replace('"', '""') + '"'
    return text


def first_note_seconds(entry):
    song = compose.Song(entry)
    tracks, _end, _form = song.compose()
    parsed = []
    for t in tracks:
        name = ""
        notes = []
        for tick, _order, _seq, data in sorted(t.events):
            if data[0] == 0xFF and data[1] == 0x03:
                name = data[3:].decode("utf-8")
            elif data[0] & 0xF0 == 0x90:
                notes.append((tick, data[0] & 0x0F, data[1], data[2]))
        parsed.append({"name": name, "notes": notes, "tempos": []})
    notes = extract_notes.landing_notes(entry, compose.TPQ, parsed)
    return notes[0][0] * song.mpqn / 1e6 / compose.TPQ


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--recipe", default=os.path.join(HERE, "recipe.json"))
    args = ap.parse_args()
    with open(args.recipe, encoding="utf-8") as f:
        recipe = json.load(f)
    rows = [HEADER]
    preloaded = []
    for e in recipe["songs"]:
        path = e["id"] + ".mp3"
        if "/" in path or ".." in path or e["type"] not in TYPES:
            raise SystemExit("bad entry %s" % e["id"])
        start = first_note_seconds(e)
        rows.append(",".join([path, cell(e["title"]), "%g" % e["bpm"], "%.3f" % start,
                              str(e["diamonds"]), e["type"], str(e["version"]), str(e["theme"])]))
        if e.get("preloaded"):
            preloaded.append(path)
    text = "\n".join(rows) + "\n"
    sound = os.path.join(ROOT, "assets", "Resources", "Sound")
    os.makedirs(sound, exist_ok=True)
    for name in ("songconfig_midi.csv", "songconfig.csv"):
        with open(os.path.join(sound, name), "w", encoding="utf-8", newline="") as f:
            f.write(text)
    with open(os.path.join(ROOT, "assets", "alreadySongs.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(preloaded) + "\n")
    print("%d songs, %d preloaded" % (len(rows) - 1, len(preloaded)))


if __name__ == "__main__":
    main()
