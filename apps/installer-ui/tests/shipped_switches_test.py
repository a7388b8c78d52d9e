#!/usr/bin/env python3
"""The shipped program reads none of the test-only switches: it does not even hold their names,
and a program cannot look up an environment variable whose name it does not hold. Its test variant,
built from the same code plus the switches, holds every name, which shows that the search finds
them where they are. Names are searched as ASCII and as UTF-16 (Windows' wide strings).
Usage: shipped_switches_test.py SHIPPED TEST_VARIANT NAME..."""
import sys


def held(program, name):
    return any(name.encode(encoding) in program for encoding in ("ascii", "utf-16-le"))


def main(shipped_path, variant_path, *names):
    with open(shipped_path, "rb") as f:
        shipped = f.read()
    with open(variant_path, "rb") as f:
        variant = f.read()
    failures = [f"the shipped program {shipped_path} holds {name}" for name in names if held(shipped, name)]
    failures += [f"the test variant {variant_path} lacks {name}: the search would miss it" for name in names
                 if not held(variant, name)]
    for failure in failures:
        print(f"FAIL: {failure}")
    if not failures:
        print(f"the shipped program holds none of {', '.join(names)}; the test variant holds them all")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
