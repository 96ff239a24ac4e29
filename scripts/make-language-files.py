#!/usr/bin/env python3
"""Makes the shipped language files from their readable sources.

  language/source/<Language>.txt (UTF-8)  ->  language/utility/<Language>.ini

The .ini files are UTF-16LE with a byte-order mark and CRLF line ends: the only Unicode
form that Windows' GetPrivateProfileStringW reads. Every key of the program's list
(text/LanguageKeys.h) must be present with a non-empty value; unknown or doubled keys,
values with blanks or a quote at either end (the ini reader would strip them) and a
message-box text without its caption are errors.

  python3 scripts/make-language-files.py          write the .ini files
  python3 scripts/make-language-files.py --check  only tell whether they are up to date
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
KEYS_HEADER = ROOT / "text" / "LanguageKeys.h"
SOURCE_DIR = ROOT / "language" / "source"
OUTPUT_DIR = ROOT / "language" / "utility"
SECTION = "STRING"


def read_key_list(name):
    text = KEYS_HEADER.read_text(encoding="utf-8")
    block = re.search(name + r"\[\]\s*=\s*\{(.*?)\};", text, re.S)
    if not block:
        sys.exit(f"{KEYS_HEADER}: no list {name}")
    return re.findall(r'L"([A-Z0-9_]+)"', block.group(1))


def parse_source(path, keys, message_keys):
    errors = []
    values = {}
    section = None
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        where = f"{path.name}:{number}"
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        if line.startswith("["):
            section = line.strip()[1:-1]
            continue
        if section != SECTION:
            errors.append(f"{where}: entry outside [{SECTION}]")
            continue
        key, sep, value = line.partition("=")
        if not sep:
            errors.append(f"{where}: no '='")
            continue
        if key not in keys:
            errors.append(f"{where}: {key} is not a key the program looks up")
        elif key in values:
            errors.append(f"{where}: {key} given twice")
        elif not value:
            errors.append(f"{where}: {key} is empty")
        elif value != value.strip() or value[0] in "\"'" or value[-1] in "\"'":
            errors.append(f"{where}: {key} starts or ends with a blank or a quote")
        elif key in message_keys and value.rfind("\\n") <= 0:
            errors.append(f"{where}: {key} has no caption after a \\n")
        values[key] = value
    for key in keys:
        if key not in values:
            errors.append(f"{path.name}: {key} is missing")
    return values, errors


def render(keys, values):
    lines = [f"[{SECTION}]"] + [f"{key}={values[key]}" for key in keys]
    return b"\xff\xfe" + ("\r\n".join(lines) + "\r\n").encode("utf-16-le")


def main():
    check = "--check" in sys.argv[1:]
    keys = read_key_list("kLanguageKeys")
    message_keys = set(read_key_list("kMessageBoxLanguageKeys"))
    failed = False
    sources = sorted(SOURCE_DIR.glob("*.txt"))
    if not sources:
        sys.exit(f"no sources in {SOURCE_DIR}")
    for source in sources:
        values, errors = parse_source(source, keys, message_keys)
        if errors:
            print("\n".join(errors), file=sys.stderr)
            failed = True
            continue
        target = OUTPUT_DIR / (source.stem + ".ini")
        data = render(keys, values)
        if check:
            if not target.exists() or target.read_bytes() != data:
                print(f"{target.relative_to(ROOT)} is not up to date", file=sys.stderr)
                failed = True
        else:
            OUTPUT_DIR.mkdir(parents=True, exist_ok=True)
            target.write_bytes(data)
            print(f"wrote {target.relative_to(ROOT)} ({len(keys)} keys)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
