#!/usr/bin/env python3
"""Checks the resources built into the Windows executable: one icon group (resource 1, language
1033) of six PNG images, and the manifest with per-monitor v2 DPI awareness, run as the invoker.
Usage: resources_test.py INSTALLER.exe"""
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24


def sections(pe):
    header = struct.unpack_from("<I", pe, 0x3C)[0]
    count = struct.unpack_from("<H", pe, header + 6)[0]
    optional_size = struct.unpack_from("<H", pe, header + 20)[0]
    table = header + 24 + optional_size
    for i in range(count):
        name, _, virtual, raw_size, raw = struct.unpack_from("<8sIIII", pe, table + 40 * i)
        yield name.rstrip(b"\0"), virtual, raw, raw_size


def resources(pe):
    """(type, name, language) -> bytes, for every resource with a numeric id."""
    rsrc = next(s for s in sections(pe) if s[0] == b".rsrc")
    _, base_virtual, base_raw, _ = rsrc

    def directory(offset):
        named, numbered = struct.unpack_from("<HH", pe, base_raw + offset + 12)
        for i in range(named + numbered):
            ident, target = struct.unpack_from("<II", pe, base_raw + offset + 16 + 8 * i)
            yield ident, target

    found = {}
    for kind, at in directory(0):
        for name, at2 in directory(at & 0x7FFFFFFF):
            for language, leaf in directory(at2 & 0x7FFFFFFF):
                data_virtual, size = struct.unpack_from("<II", pe, base_raw + leaf)
                start = base_raw + data_virtual - base_virtual
                found[(kind, name, language)] = pe[start : start + size]
    return found


def main(path):
    with open(path, "rb") as f:
        found = resources(f.read())
    failures = []
    groups = [key for key in found if key[0] == RT_GROUP_ICON]
    if groups != [(RT_GROUP_ICON, 1, 1033)]:
        failures.append(f"icon groups: {groups}, expected one: resource 1, language 1033")
    else:
        group = found[groups[0]]
        count = struct.unpack_from("<H", group, 4)[0]
        sizes = sorted(group[6 + 14 * i] or 256 for i in range(count))
        if sizes != [16, 24, 32, 48, 64, 128]:
            failures.append(f"icon sizes: {sizes}")
        ids = [struct.unpack_from("<H", group, 6 + 14 * i + 12)[0] for i in range(count)]
        for ident in ids:
            image = next((v for k, v in found.items() if k[0] == RT_ICON and k[1] == ident), b"")
            if not image.startswith(b"\x89PNG"):
                failures.append(f"icon image {ident} is missing or not a PNG")
    manifests = [value for key, value in found.items() if key[0] == RT_MANIFEST and key[1] == 1]
    if len(manifests) != 1:
        failures.append(f"{len(manifests)} application manifests, expected one")
    else:
        text = manifests[0].decode("utf-8")
        for needed in ("PerMonitorV2", "true/pm", 'level="asInvoker"'):
            if needed not in text:
                failures.append(f"the manifest lacks {needed}")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("one icon group of six PNG images (language 1033) and the DPI-aware asInvoker manifest")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
