"""Minimal Standard MIDI File writer and reader (format 1, ticks per quarter).

Only what the song tools need: note on/off, program, controller, tempo,
time signature, track name, end of track. Times are absolute ticks.
"""

import struct


def _varlen(value):
    """Variable-length quantity, most significant group first."""
    if value < 0:
        raise ValueError("negative delta time")
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    return bytes(reversed(out))


class Track:
    def __init__(self, name=None):
        # (tick, order, bytes): order keeps note-offs before note-ons on one tick,
        # so a repeated key is not cut by its own release.
        self.events = []
        if name:
            data = name.encode("utf-8")[:127]
            self.meta(0, 0x03, data)

    def _add(self, tick, order, data):
        self.events.append((int(tick), order, len(self.events), bytes(data)))

    def meta(self, tick, kind, data):
        if len(data) > 127:
            raise ValueError("meta data longer than 127 bytes")
        self._add(tick, 0, bytes([0xFF, kind, len(data)]) + bytes(data))

    def tempo(self, tick, mpqn):
        self.meta(tick, 0x51, struct.pack(">I", mpqn)[1:])

    def time_signature(self, tick, num, denom_pow2, clocks=24, n32=8):
        self.meta(tick, 0x58, bytes([num, denom_pow2, clocks, n32]))

    def program(self, tick, channel, program):
        self._add(tick, 1, bytes([0xC0 | channel, program & 0x7F]))

    def control(self, tick, channel, number, value):
        self._add(tick, 1, bytes([0xB0 | channel, number & 0x7F, value & 0x7F]))

    def note(self, tick, channel, key, velocity, length):
        if not 0 <= key <= 127:
            raise ValueError("key out of range: %d" % key)
        velocity = max(1, min(127, int(velocity)))
        length = max(1, int(length))
        self._add(tick, 3, bytes([0x90 | channel, key, velocity]))
        self._add(tick + length, 2, bytes([0x80 | channel, key, 0]))

    def end_tick(self):
        return max((e[0] for e in self.events), default=0)

    def encode(self, end_tick=None):
        events = sorted(self.events, key=lambda e: (e[0], e[1], e[2]))
        last = max(end_tick or 0, events[-1][0] if events else 0)
        body = bytearray()
        now = 0
        for tick, _order, _seq, data in events:
            body += _varlen(tick - now) + data
            now = tick
        body += _varlen(last - now) + b"\xFF\x2F\x00"
        return b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


def write(path, tracks, tpq, end_tick=None):
    data = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), tpq)
    for t in tracks:
        data += t.encode(end_tick)
    with open(path, "wb") as f:
        f.write(data)
    return data


def read(path):
    """Returns (tpq, tracks) with tracks = [{"name", "notes": [(tick, ch, key, vel)],
    "tempos": [(tick, mpqn)]}]. Note-ons with velocity 0 count as note-offs."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"MThd":
        raise ValueError("not a MIDI file: " + path)
    hlen, _fmt, ntracks, division = struct.unpack(">IHHH", data[4:14])
    pos = 8 + hlen
    tracks = []
    for _ in range(ntracks):
        if data[pos:pos + 4] != b"MTrk":
            raise ValueError("bad track chunk")
        length = struct.unpack(">I", data[pos + 4:pos + 8])[0]
        chunk = data[pos + 8:pos + 8 + length]
        pos += 8 + length
        tick = 0
        i = 0
        status = 0
        track = {"name": "", "notes": [], "tempos": []}
        while i < len(chunk):
            delta = 0
            while True:
                b = chunk[i]
                i += 1
                delta = (delta << 7) | (b & 0x7F)
                if not b & 0x80:
                    break
            tick += delta
            b = chunk[i]
            if b & 0x80:
                status = b
                i += 1
            if status == 0xFF:
                kind, mlen = chunk[i], chunk[i + 1]
                mdata = chunk[i + 2:i + 2 + mlen]
                i += 2 + mlen
                if kind == 0x03:
                    track["name"] = mdata.decode("utf-8", "replace")
                elif kind == 0x51:
                    track["tempos"].append((tick, int.from_bytes(mdata, "big")))
            elif status in (0xF0, 0xF7):
                mlen = chunk[i]
                i += 1 + mlen
            else:
                kind = status & 0xF0
                nbytes = 1 if kind in (0xC0, 0xD0) else 2
                args = chunk[i:i + nbytes]
                i += nbytes
                if kind == 0x90 and args[1] > 0:
                    track["notes"].append((tick, status & 0x0F, args[0], args[1]))
        tracks.append(track)
    return division, tracks
