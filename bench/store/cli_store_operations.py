#!/usr/bin/env python3
"""Runs one scripted sequence of library and playlist operations through a karvel-cli.

    cli_store_operations.py CLI DATA_HOME SONG LRC [--count N] [--seed S]

The choice of each operation depends only on the seed and on what the earlier ones made, so
two builds of karvel-cli given the same arguments (and the same entropy and clock, see
compare_store_files.sh) must leave the same files."""
import argparse
import os
import random
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("data_home")
    parser.add_argument("song")
    parser.add_argument("lrc")
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=20261215)
    args = parser.parse_args()

    environment = dict(os.environ, XDG_DATA_HOME=args.data_home)
    choose = random.Random(args.seed)
    tracks, playlists, members = [], [], {}

    def cli(*words):
        run = subprocess.run([args.cli, *words], env=environment, capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"karvel-cli {' '.join(words)}: {run.stderr.strip()}")
        return run.stdout.strip()

    for step in range(args.count):
        kinds = ["import", "create"]
        if tracks:
            kinds += ["edit", "edit", "lyrics", "clear-lyrics", "delete"]
        if tracks and playlists:
            kinds += ["add", "add", "remove", "drop"]
        kind = choose.choice(kinds)
        if kind == "import":
            tracks.append(cli("library", "import", args.song))
        elif kind == "create":
            playlist = cli("playlist", "create", f"練習 {step}")
            playlists.append(playlist)
            members[playlist] = []
        elif kind == "edit":
            words = ["library", "edit", choose.choice(tracks), "--title", f"曲 {step} / \"引用\""]
            if choose.random() < 0.5:
                words += ["--artist", f"歌手 {step}"]
            cli(*words)
        elif kind == "lyrics":
            cli("library", "lyrics", choose.choice(tracks), "--file", args.lrc)
        elif kind == "clear-lyrics":
            cli("library", "lyrics", choose.choice(tracks), "--clear")
        elif kind == "delete":
            track = tracks.pop(choose.randrange(len(tracks)))
            cli("library", "delete", track)
        elif kind == "add":
            playlist, track = choose.choice(playlists), choose.choice(tracks)
            cli("playlist", "add", track, playlist)
        elif kind == "remove":
            playlist, track = choose.choice(playlists), choose.choice(tracks)
            cli("playlist", "remove", track, playlist)
        elif kind == "drop":
            playlist = playlists.pop(choose.randrange(len(playlists)))
            cli("playlist", "delete", playlist)


if __name__ == "__main__":
    main()
