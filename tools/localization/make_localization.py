#!/usr/bin/env python3
"""Writes the localization table "localization.csv" from texts.py.

    make_localization.py

Output: assets/Resources/localization.csv (the table the app carries) and
mirror/localization.csv (the copy the mirror's root serves), identical.
Header "Key,<languages>"; cells that hold a comma or a quote are quoted with
quotes doubled; rows end with "\\n" (no carriage return).
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
from texts import LANGUAGES, LANGUAGE_NAMES, T  # noqa: E402


def cell(text):
    if any(c in text for c in ',"\r\n'):
        return '"' + text.replace('"', '""') + '"'
    return text


def main():
    rows = [",".join(["Key"] + LANGUAGES)]
    for key, texts in T.items():
        if len(texts) != len(LANGUAGES) or not all(t.strip() for t in texts):
            raise SystemExit("%s: %d texts for %d languages" % (key, len(texts), len(LANGUAGES)))
        rows.append(",".join([key] + [cell(t) for t in texts]))
    for key, name in LANGUAGE_NAMES.items():
        rows.append(",".join([key] + [cell(name)] * len(LANGUAGES)))
    text = "\n".join(rows) + "\n"
    for path in (os.path.join(ROOT, "assets", "Resources", "localization.csv"),
                 os.path.join(ROOT, "mirror", "localization.csv")):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(text)
    print("%d keys, %d languages" % (len(rows) - 1, len(LANGUAGES)))


if __name__ == "__main__":
    main()
