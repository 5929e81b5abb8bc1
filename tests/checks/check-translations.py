#!/usr/bin/env python3
"""Reads the program's sources with lupdate into a copy of each catalogue and
lists every source text that the catalogue lacks or has not finished; exit 1
when there is one. With --update, the catalogues themselves are brought up to
date (new texts come in unfinished, texts no longer in the sources go)."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def run_lupdate(lupdate, options, source_list, ts):
    subprocess.run([lupdate, *options, "@" + source_list, "-ts", ts], check=True)


def full_text(element):
    """The text of a <source> or <translation>, its <byte value="xd"/> as characters."""
    if element is None:
        return ""
    text = element.text or ""
    for child in element:
        if child.tag == "byte":
            value = child.get("value", "0")
            text += chr(int(value[1:], 16) if value[:1] in ("x", "X") else int(value))
        text += child.tail or ""
    return text


def unfinished(ts):
    """(context, source) of each message without a finished translation."""
    out = []
    for context in ET.parse(ts).getroot().iter("context"):
        name = context.findtext("name", "")
        for message in context.iter("message"):
            translation = message.find("translation")
            kind = translation.get("type", "") if translation is not None else "unfinished"
            if kind in ("vanished", "obsolete"):
                continue
            if kind == "unfinished" or not full_text(translation).strip():
                out.append((name, full_text(message.find("source"))))
    return out


def shown(text):
    return text.replace("\r", "\\r").replace("\n", "\\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lupdate", required=True)
    parser.add_argument("--list", required=True, help="lupdate's list of include folders and sources")
    parser.add_argument("--options", required=True, help="a file with lupdate's options on one line")
    parser.add_argument("--update", action="store_true", help="update the catalogues in place")
    parser.add_argument("catalogues", nargs="+")
    args = parser.parse_args()
    with open(args.options) as f:
        options = f.read().split()

    failed = False
    with tempfile.TemporaryDirectory() as scratch:
        for ts in args.catalogues:
            target = ts if args.update else os.path.join(scratch, os.path.basename(ts))
            if not args.update:
                shutil.copyfile(ts, target)
            run_lupdate(args.lupdate, options, args.list, target)
            missing = unfinished(target)
            if missing:
                failed = True
                print(f"{os.path.basename(ts)}: {len(missing)} text(s) missing or unfinished:")
                for context, source in missing:
                    print(f"  [{context}] {shown(source)}")
            else:
                print(f"{os.path.basename(ts)}: every text translated")
    return 0 if args.update or not failed else 1


if __name__ == "__main__":
    sys.exit(main())
