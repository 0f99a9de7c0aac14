#!/usr/bin/env python3
"""Scores `karvel-cli analyze` on the set make_set.py wrote, beside Debian's `aubio tempo` and
`aubio beat` on the same files, and times the analysis of the five-minute piece.

    score.py SET_DIR KARVEL_CLI [--per-piece]

Figures: key by the MIREX weighted score (1 same key, 0.5 a fifth above, 0.3 relative, 0.2
parallel); tempo Acc1 (within 4 %) and Acc2 (also at twice, half, three times or a third);
beat and downbeat F-measure at ±70 ms, leaving out the first 5 s as the usual beat evaluation
does; tuning error in cents.
"""

import argparse
import json
import os
import resource
import subprocess
import sys
import time

PITCH_CLASSES = {"C": 0, "C#": 1, "Db": 1, "D": 2, "D#": 3, "Eb": 3, "E": 4, "F": 5, "F#": 6, "Gb": 6,
                 "G": 7, "G#": 8, "Ab": 8, "A": 9, "A#": 10, "Bb": 10, "B": 11}
TOLERANCE = 0.07
SKIP_SECONDS = 5.0


def key_score(ref_tonic, ref_mode, est_tonic, est_mode):
    ref, est = PITCH_CLASSES[ref_tonic], PITCH_CLASSES[est_tonic]
    if ref == est and ref_mode == est_mode:
        return 1.0
    if ref_mode == est_mode and (est - ref) % 12 == 7:
        return 0.5
    if ref_mode == "major" and est_mode == "minor" and (est - ref) % 12 == 9:
        return 0.3
    if ref_mode == "minor" and est_mode == "major" and (est - ref) % 12 == 3:
        return 0.3
    if ref == est:
        return 0.2
    return 0.0


def tempo_accuracy(ref, est):
    if est <= 0:
        return False, False
    acc1 = abs(est - ref) <= 0.04 * ref
    acc2 = any(abs(est - ref * factor) <= 0.04 * ref * factor for factor in (1, 2, 0.5, 3, 1 / 3))
    return acc1, acc2


def f_measure(reference, estimated):
    reference = [t for t in reference if t >= SKIP_SECONDS]
    estimated = [t for t in estimated if t >= SKIP_SECONDS]
    if not reference and not estimated:
        return 1.0
    if not reference or not estimated:
        return 0.0
    # One estimate for each reference at most, nearest first: beats lie far more than 2 × 70 ms apart.
    pairs = sorted((abs(r - e), i, j) for i, r in enumerate(reference) for j, e in enumerate(estimated)
                   if abs(r - e) <= TOLERANCE)
    used_ref, used_est = set(), set()
    for _, i, j in pairs:
        if i not in used_ref and j not in used_est:
            used_ref.add(i)
            used_est.add(j)
    hits = len(used_ref)
    if hits == 0:
        return 0.0
    precision, recall = hits / len(estimated), hits / len(reference)
    return 2 * precision * recall / (precision + recall)


def ours(cli, path, meter):
    output = subprocess.run([cli, "analyze", path, "--meter", meter, "--json"], check=True, capture_output=True).stdout
    return json.loads(output)


def aubio_tempo(path):
    output = subprocess.run(["aubio", "tempo", path], check=True, capture_output=True, text=True).stdout
    return float(output.split()[0])


def aubio_beats(path):
    output = subprocess.run(["aubio", "beat", path], check=True, capture_output=True, text=True).stdout
    return [float(line.split()[0]) for line in output.splitlines() if line.strip()]


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(command, runs):
    """The fastest of `runs` runs: wall seconds and CPU seconds."""
    best = None
    for _ in range(runs):
        cpu = children_cpu()
        start = time.monotonic()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        result = (time.monotonic() - start, children_cpu() - cpu)
        best = result if best is None or result[0] < best[0] else best
    return best


def mean(values):
    return sum(values) / len(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("set_dir")
    parser.add_argument("cli")
    parser.add_argument("--per-piece", action="store_true")
    options = parser.parse_args()
    with open(os.path.join(options.set_dir, "truth.json")) as f:
        truth = json.load(f)

    rows = []
    for piece in truth["pieces"]:
        path = os.path.join(options.set_dir, piece["file"])
        result = ours(options.cli, path, piece["meter"])
        acc1, acc2 = tempo_accuracy(piece["bpm"], result["bpm"])
        theirs_bpm = aubio_tempo(path)
        theirs_acc1, theirs_acc2 = tempo_accuracy(piece["bpm"], theirs_bpm)
        row = {
            "file": piece["file"],
            "key": key_score(piece["tonic"], piece["mode"], result["key"]["tonic"], result["key"]["mode"]),
            "keyText": f'{result["key"]["tonic"]} {result["key"]["mode"]}',
            "bpm": result["bpm"], "acc1": acc1, "acc2": acc2,
            "beatF": f_measure(piece["beats"], result["beats"]),
            "downbeatF": f_measure(piece["downbeats"], result["downbeats"]),
            "tuningError": result["tuningCents"] - piece["tuningCents"],
            "retuned": piece["tuningCents"] != 0,
            "aubioBpm": theirs_bpm, "aubioAcc1": theirs_acc1, "aubioAcc2": theirs_acc2,
            "aubioBeatF": f_measure(piece["beats"], aubio_beats(path)),
        }
        rows.append(row)
        if options.per_piece:
            print(f'{row["file"]:42s} key {row["keyText"]:9s} {row["key"]:.1f}  bpm {row["bpm"]:6.1f} (aubio {theirs_bpm:6.1f})'
                  f'  beatF {row["beatF"]:.2f} (aubio {row["aubioBeatF"]:.2f})  downF {row["downbeatF"]:.2f}'
                  f'  tuning {row["tuningError"]:+.1f}', flush=True)

    retuned = [r for r in rows if r["retuned"]]
    figures = [
        ("key MIREX weighted", mean([r["key"] for r in rows]), None, ">= 0.90", lambda v: v >= 0.90),
        ("tempo Acc1", mean([r["acc1"] for r in rows]), mean([r["aubioAcc1"] for r in rows]), ">= 0.95", lambda v: v >= 0.95),
        ("tempo Acc2", mean([r["acc2"] for r in rows]), mean([r["aubioAcc2"] for r in rows]), "= 1.0", lambda v: v >= 1.0),
        ("beat F (±70 ms)", mean([r["beatF"] for r in rows]), mean([r["aubioBeatF"] for r in rows]), ">= 0.90", lambda v: v >= 0.90),
        ("downbeat F (±70 ms)", mean([r["downbeatF"] for r in rows]), None, ">= 0.80", lambda v: v >= 0.80),
        ("retuned within ±5 cents", mean([abs(r["tuningError"]) <= 5 for r in retuned]), None, "= 1.0", lambda v: v >= 1.0),
    ]
    print(f"\n{len(rows)} pieces ({len(retuned)} retuned, "
          f'{sum(p["meter"] == "3/4" for p in truth["pieces"])} in 3/4, {sum(p["meter"] == "6/8" for p in truth["pieces"])} in 6/8, {sum(p["drift"] for p in truth["pieces"])} drifting)')
    print(f'{"figure":26s} {"KARVEL":>8s} {"aubio":>8s}  target')
    for name, value, reference, target, met in figures:
        theirs = f"{reference:8.3f}" if reference is not None else f'{"-":>8s}'
        print(f"{name:26s} {value:8.3f} {theirs}  {target:8s} {'met' if met(value) else 'MISSED'}")
    print(f'largest tuning error: {max(abs(r["tuningError"]) for r in rows):.1f} cents '
          f'(retuned: {max(abs(r["tuningError"]) for r in retuned):.1f})')

    long_path = os.path.join(options.set_dir, truth["long"])
    wall, cpu = timed([options.cli, "analyze", long_path, "--json"], 3)
    aubio_wall, aubio_cpu = timed(["aubio", "beat", long_path], 1)
    print(f'\n{truth["longSeconds"]:.0f} s MP3: KARVEL {wall:.2f} s wall, {cpu:.2f} s CPU (goal <= 3 s); '
          f"aubio beat {aubio_wall:.2f} s wall, {aubio_cpu:.2f} s CPU; ratio {wall / aubio_wall:.2f}")


if __name__ == "__main__":
    sys.exit(main())
