#!/usr/bin/env python3
"""Puts each track's audio file on its playlist in an Ardour 7 session file.

Does what the editor's import does with "copy files to session": the file goes into the
session's interchange folder, becomes one source per channel and one region at the session
start on the track of the same name (Kick.wav on the track "Kick"). The session range then
spans the longest file. Ardour's headless Lua tool has no import, hence this step.

usage: add_stems.py SESSION_DIR SNAPSHOT STEMS_DIR
"""
import shutil
import struct
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def wav_channels_and_frames(path):
    data = path.read_bytes()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    channels = bytes_per_frame = frames = None
    pos = 12
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if chunk == b"fmt ":
            channels, _, _, bytes_per_frame = struct.unpack("<HIIH", data[pos + 10:pos + 22])
        elif chunk == b"data":
            frames = size // bytes_per_frame
        pos += 8 + size + (size & 1)
    if not channels or frames is None:
        sys.exit(f"{path}: no fmt or data chunk")
    return channels, frames


def main(session_dir, snapshot, stems_dir):
    session_file = Path(session_dir) / f"{snapshot}.ardour"
    tree = ET.parse(session_file)
    session = tree.getroot()
    rate = int(session.get("sample-rate"))
    # Ardour 7 writes times as "a" + superclock ticks.
    ticks_per_sample = int(session.find("TempoMap").get("superclocks-per-second")) // rate
    next_id = int(session.get("id-counter"))

    def new_id():
        nonlocal next_id
        next_id += 1
        return str(next_id)

    # Ardour keeps a session's own files in the one folder it made under interchange/.
    (media,) = (Path(session_dir) / "interchange").iterdir()
    audiofiles = media / "audiofiles"
    playlists = {p.get("id"): p for p in session.find("Playlists")}
    longest = 0
    for route in session.find("Routes"):
        playlist = playlists.get(route.get("audio-playlist"))
        if playlist is None:
            continue  # the master bus
        stem = Path(stems_dir) / f"{route.get('name')}.wav"
        if not stem.is_file():
            sys.exit(f"{stem}: no such file for the track {route.get('name')}")
        shutil.copy2(stem, audiofiles / stem.name)
        channels, frames = wav_channels_and_frames(stem)
        longest = max(longest, frames)
        region = {"name": route.get("name"), "id": new_id(), "type": "audio", "channels": str(channels),
                  "start": "a0", "length": f"a{frames * ticks_per_sample}@a0",
                  "whole-file": "0", "fade-in-active": "0", "fade-out-active": "0"}
        for channel in range(channels):
            source = ET.SubElement(session.find("Sources"), "Source",
                                   {"name": stem.name, "type": "audio", "flags": "", "id": new_id(),
                                    "channel": str(channel), "origin": str(stem)})
            region[f"source-{channel}"] = region[f"master-source-{channel}"] = source.get("id")
        ET.SubElement(playlist, "Region", region)

    ET.SubElement(session.find("Locations"), "Location",
                  {"id": new_id(), "name": "session", "start": "a0", "end": f"a{longest * ticks_per_sample}",
                   "flags": "IsSessionRange"})
    session.set("id-counter", str(next_id + 1))
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
