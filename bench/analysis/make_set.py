#!/usr/bin/env python3
"""Writes the song-analysis benchmark set: pieces composed here as MIDI (chords, bass, melody,
drums) and rendered with fluidsynth and the General MIDI sound font, each with its truth (key,
tempo, beats, downbeats, tuning) in truth.json. Every piece is the same on every run.

    make_set.py OUT_DIR [--pieces N] [--six-eight N] [--seconds S] [--long-seconds S] [--seed N]
"""

import argparse
import json
import math
import os
import random
import shutil
import struct
import subprocess
import sys

SOUND_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
RENDER_RATE = 44100
TICKS_PER_BEAT = 480
DRUMS = 9
DEFAULT_SEED = 20261215

MAJOR_NAMES = ["C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]
MINOR_NAMES = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"]

MAJOR_SCALE = [0, 2, 4, 5, 7, 9, 11]
MINOR_SCALE = [0, 2, 3, 5, 7, 8, 10]  # the leading tone is raised on the dominant chord

# Chords as (root in semitones above the tonic, quality); one chord a bar.
MAJOR_PROGRESSIONS = [
    [(0, "maj"), (7, "maj"), (9, "min"), (5, "maj")],
    [(0, "maj"), (5, "maj"), (7, "maj"), (0, "maj")],
    [(2, "min"), (7, "maj"), (0, "maj"), (9, "min")],
    [(0, "maj"), (9, "min"), (5, "maj"), (7, "maj")],
]
MINOR_PROGRESSIONS = [
    [(0, "min"), (5, "min"), (7, "maj"), (0, "min")],
    [(0, "min"), (8, "maj"), (3, "maj"), (10, "maj")],
    [(0, "min"), (10, "maj"), (8, "maj"), (7, "maj")],
    [(0, "min"), (5, "min"), (10, "maj"), (3, "maj")],
]
QUALITY = {"maj": [0, 4, 7], "min": [0, 3, 7]}

CHORD_PROGRAMS = [0, 4, 48, 16, 25, 46]
BASS_PROGRAMS = [32, 33, 34, 38]
MELODY_PROGRAMS = [73, 40, 56, 65, 11, 71]


def variable_length(value):
    data = [value & 0x7F]
    value >>= 7
    while value:
        data.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(data)


def midi_file(events):
    """A type-0 standard MIDI file of (tick, order, bytes) events."""
    track = bytearray()
    last = 0
    for tick, _, data in sorted(events, key=lambda e: (e[0], e[1])):
        track += variable_length(tick - last) + data
        last = tick
    track += variable_length(0) + b"\xff\x2f\x00"
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_BEAT) + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


class Piece:
    def __init__(self, index, tonic, mode, bpm, drift, cents, beats_per_bar, seconds, seed, compound=False):
        self.index = index
        # In 6/8 the beat is a dotted quarter of three eighths, two a bar.
        self.compound = compound
        self.tonic = tonic
        self.mode = mode
        self.bpm = bpm
        self.drift = drift
        self.cents = cents
        self.beats_per_bar = beats_per_bar
        self.seconds = seconds
        self.random = random.Random(seed)
        self.events = []

    def name(self):
        names = MAJOR_NAMES if self.mode == "major" else MINOR_NAMES
        return f"{self.index:02d}_{names[self.tonic]}_{self.mode}_{round(self.bpm)}bpm_{self.meter().replace('/', '-')}" + (
            "_drift" if self.drift else "") + (f"_{self.cents:+d}c" if self.cents else "")

    def meter(self):
        return "6/8" if self.compound else f"{self.beats_per_bar}/4"

    def tempo_at(self, beat):
        # A slow swing of ±2 % over 32 beats when drifting.
        return self.bpm * (1 + 0.02 * math.sin(2 * math.pi * beat / 32)) if self.drift else self.bpm

    def note(self, channel, tick, length, pitch, velocity):
        self.events.append((tick, 2, bytes([0x90 | channel, pitch, velocity])))
        self.events.append((tick + max(1, length - 10), 1, bytes([0x80 | channel, pitch, 0])))

    def compose(self):
        beat_seconds = []
        elapsed = 0.0
        beat = 0
        while elapsed < self.seconds:
            beat_seconds.append(elapsed)
            bpm = self.tempo_at(beat)
            self.events.append((beat * TICKS_PER_BEAT, 0, b"\xff\x51\x03" + struct.pack(">I", round(60e6 / bpm))[1:]))
            elapsed += 60 / bpm
            beat += 1
        bars = len(beat_seconds) // self.beats_per_bar
        beat_seconds = beat_seconds[: bars * self.beats_per_bar]

        r = self.random
        programs = [r.choice(CHORD_PROGRAMS), r.choice(BASS_PROGRAMS), r.choice(MELODY_PROGRAMS)]
        bend = 8192 + round(self.cents / 200 * 8192)
        for channel, program in enumerate(programs):
            self.events.append((0, 0, bytes([0xC0 | channel, program])))
            # Pitch-bend range two semitones, then the retuning as a bend.
            for controller, value in ((101, 0), (100, 0), (6, 2), (38, 0)):
                self.events.append((0, 0, bytes([0xB0 | channel, controller, value])))
            self.events.append((0, 0, bytes([0xE0 | channel, bend & 0x7F, bend >> 7])))
        self.events.append((0, 0, bytes([0xB0 | 0, 7, 85])))
        self.events.append((0, 0, bytes([0xB0 | 1, 7, 110])))
        self.events.append((0, 0, bytes([0xB0 | 2, 7, 95])))

        progressions = MAJOR_PROGRESSIONS if self.mode == "major" else MINOR_PROGRESSIONS
        progression = r.choice(progressions)
        scale = MAJOR_SCALE if self.mode == "major" else MINOR_SCALE
        comp = r.choice(["held", "beats", "offbeats"])
        melody_pitch = 60 + 12 + self.tonic if self.tonic < 6 else 60 + self.tonic
        bar_ticks = self.beats_per_bar * TICKS_PER_BEAT
        for bar in range(bars):
            start = bar * bar_ticks
            root, quality = progression[bar % len(progression)]
            if bar == bars - 1:
                # Songs end on their tonic chord.
                root, quality = 0, "maj" if self.mode == "major" else "min"
            chord = [(self.tonic + root + step) % 12 for step in QUALITY[quality]]
            # Triad between G3 and F#4.
            voicing = sorted(55 + (pc - 7) % 12 for pc in chord)
            eighth = TICKS_PER_BEAT // 3
            if self.compound:
                # Oom-pah-pah: the chord on the second and third eighth of each beat.
                for b in range(self.beats_per_bar):
                    for e in (1, 2):
                        for pitch in voicing:
                            self.note(0, start + b * TICKS_PER_BEAT + e * eighth, eighth, pitch, 68)
            elif self.beats_per_bar == 3:
                for b in (1, 2):
                    for pitch in voicing:
                        self.note(0, start + b * TICKS_PER_BEAT, TICKS_PER_BEAT // 2, pitch, 70)
            elif comp == "held":
                for pitch in voicing:
                    self.note(0, start, bar_ticks, pitch, 72)
            elif comp == "beats":
                for b in range(self.beats_per_bar):
                    for pitch in voicing:
                        self.note(0, start + b * TICKS_PER_BEAT, TICKS_PER_BEAT * 3 // 4, pitch, 80 if b == 0 else 64)
            else:
                for b in range(self.beats_per_bar):
                    for pitch in voicing:
                        self.note(0, start + b * TICKS_PER_BEAT + TICKS_PER_BEAT // 2, TICKS_PER_BEAT // 2, pitch, 66)

            bass = 36 + (self.tonic + root) % 12
            if self.compound:
                self.note(1, start, TICKS_PER_BEAT, bass, 100)
                self.note(1, start + TICKS_PER_BEAT, TICKS_PER_BEAT, bass + (7 if r.random() < 0.5 else 0), 88)
            elif self.beats_per_bar == 3:
                self.note(1, start, TICKS_PER_BEAT, bass, 100)
            else:
                self.note(1, start, TICKS_PER_BEAT * 2, bass, 100)
                self.note(1, start + 2 * TICKS_PER_BEAT, TICKS_PER_BEAT, bass + (7 if r.random() < 0.5 else 0), 88)
                self.note(1, start + 3 * TICKS_PER_BEAT, TICKS_PER_BEAT, bass + 12 if r.random() < 0.5 else bass, 84)

            tick = start
            while tick < start + bar_ticks:
                if self.compound:
                    length = r.choice([eighth, eighth, 2 * eighth, TICKS_PER_BEAT])
                else:
                    length = r.choice([TICKS_PER_BEAT, TICKS_PER_BEAT // 2, TICKS_PER_BEAT // 2, TICKS_PER_BEAT * 2])
                length = min(length, start + bar_ticks - tick)
                on_beat = (tick - start) % TICKS_PER_BEAT == 0
                if on_beat:
                    candidates = [p for p in range(melody_pitch - 7, melody_pitch + 8) if p % 12 in chord]
                else:
                    degrees = [(self.tonic + s) % 12 for s in scale]
                    if self.mode == "minor" and root == 7:
                        degrees[6] = (self.tonic + 11) % 12
                    candidates = [p for p in range(melody_pitch - 4, melody_pitch + 5) if p % 12 in degrees]
                candidates = [p for p in candidates if 62 <= p <= 86] or candidates
                melody_pitch = r.choice(candidates)
                if r.random() > 0.12:
                    self.note(2, tick, length, melody_pitch, 90 if on_beat else 76)
                tick += length

            for b in range(self.beats_per_bar):
                beat_tick = start + b * TICKS_PER_BEAT
                if self.compound:
                    self.note(DRUMS, beat_tick, 120, 36 if b == 0 else 38, 110 if b == 0 else 90)
                    for e in range(3):
                        self.note(DRUMS, beat_tick + e * eighth, 100, 42, 70 if e == 0 else 50)
                    continue
                if self.beats_per_bar == 3:
                    if b == 0:
                        self.note(DRUMS, beat_tick, 120, 36, 110)
                    else:
                        self.note(DRUMS, beat_tick, 120, 38 if b == 1 else 42, 80)
                else:
                    if b in (0, 2):
                        self.note(DRUMS, beat_tick, 120, 36, 110 if b == 0 else 96)
                    else:
                        self.note(DRUMS, beat_tick, 120, 38, 96)
                self.note(DRUMS, beat_tick, 120, 42, 70)
                self.note(DRUMS, beat_tick + TICKS_PER_BEAT // 2, 120, 42, 52)
            if bar % 4 == 0:
                self.note(DRUMS, start, 240, 49, 90)

        downbeats = beat_seconds[:: self.beats_per_bar]
        return beat_seconds, downbeats


def plan(count, seconds, seed, six_eight=0):
    """The pieces: every key at least once, tempos spread over 60-200, some drifting, some retuned,
    some in 3/4, in a fixed shuffle; then `six_eight` pieces in 6/8."""
    shuffle = random.Random(seed)
    keys = [(t, m) for m in ("major", "minor") for t in range(12)]
    while len(keys) < count:
        keys.append((shuffle.randrange(12), shuffle.choice(["major", "minor"])))
    keys = keys[:count]
    tempos = [60 + 140 * i / (count - 1) for i in range(count)]
    shuffle.shuffle(tempos)
    cents_choices = [-40, -33, -25, -17, -8, 8, 15, 22, 30, 40]
    pieces = []
    for i, (tonic, mode) in enumerate(keys):
        three = i % 5 == 2
        bpm = tempos[i]
        if three:
            bpm = 90 + (bpm - 60) * 90 / 140
        cents = cents_choices[(i // 3) % len(cents_choices)] if i % 3 == 1 else 0
        piece_seed = 1000 + i + (seed - DEFAULT_SEED) * 100
        pieces.append(Piece(i, tonic, mode, round(bpm, 1), i % 4 == 3, cents, 3 if three else 4, seconds, piece_seed))
    # 6/8 pieces follow, so that the pieces before them stay what they were. Their beat, the
    # dotted quarter, runs at 60-120 BPM: eighth notes at 180-360.
    compound = random.Random(seed + 68)
    for j in range(six_eight):
        i = count + j
        bpm = 60 + 60 * j / max(1, six_eight - 1)
        cents = compound.choice(cents_choices) if j % 2 == 1 else 0
        piece_seed = 5000 + j + (seed - DEFAULT_SEED) * 100
        pieces.append(Piece(i, compound.randrange(12), compound.choice(["major", "minor"]), round(bpm, 1), j % 3 == 2, cents, 2,
                            seconds, piece_seed, compound=True))
    return pieces


def render(midi_path, wav_path):
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.5", "-r", str(RENDER_RATE), "-F", wav_path, SOUND_FONT, midi_path],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--pieces", type=int, default=40)
    parser.add_argument("--six-eight", type=int, default=6, help="pieces in 6/8 after the others")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--long-seconds", type=float, default=300, help="length of the one piece the timing uses")
    parser.add_argument("--seed", type=int, default=DEFAULT_SEED,
                        help="another seed makes a second set, to check settings chosen on the first")
    options = parser.parse_args()
    if not shutil.which("fluidsynth") or not os.path.exists(SOUND_FONT):
        sys.exit("fluidsynth and fluid-soundfont-gm are needed (scripts/install-deps.sh)")
    os.makedirs(options.out, exist_ok=True)

    truth = []
    for piece in plan(options.pieces, options.seconds, options.seed, options.six_eight):
        beats, downbeats = piece.compose()
        base = os.path.join(options.out, piece.name())
        with open(base + ".mid", "wb") as f:
            f.write(midi_file(piece.events))
        if not os.path.exists(base + ".wav"):
            render(base + ".mid", base + ".wav")
        tempi = sorted(piece.tempo_at(b) for b in range(len(beats)))
        names = MAJOR_NAMES if piece.mode == "major" else MINOR_NAMES
        truth.append({
            "file": os.path.basename(base) + ".wav",
            "tonic": names[piece.tonic],
            "mode": piece.mode,
            "bpm": tempi[len(tempi) // 2],
            "drift": piece.drift,
            "meter": piece.meter(),
            "tuningCents": piece.cents,
            "beats": [round(t, 4) for t in beats],
            "downbeats": [round(t, 4) for t in downbeats],
        })
        print(piece.name(), flush=True)

    long_piece = Piece(99, 9, "minor", 128, False, 0, 4, options.long_seconds, 99)
    long_piece.compose()
    long_base = os.path.join(options.out, "long")
    with open(long_base + ".mid", "wb") as f:
        f.write(midi_file(long_piece.events))
    if not os.path.exists(long_base + ".mp3"):
        render(long_base + ".mid", long_base + ".wav")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", long_base + ".wav", "-b:a", "192k", long_base + ".mp3"], check=True)
        os.remove(long_base + ".wav")

    with open(os.path.join(options.out, "truth.json"), "w") as f:
        json.dump({"pieces": truth, "long": "long.mp3", "longSeconds": options.long_seconds}, f, indent=1)


if __name__ == "__main__":
    main()
