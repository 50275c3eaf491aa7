#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks that a file holds exactly one JSON document, ended by one line end, with no
# duplicate member names, and that it meets the schema.
# Usage: tests/check_report_json.py SCHEMA DOCUMENT
import json
import sys

import jsonschema


def no_duplicates(pairs):
    names = [name for name, _ in pairs]
    if len(names) != len(set(names)):
        raise ValueError(f"duplicate member names in {names}")
    return dict(pairs)


def refuse_constant(name):
    raise ValueError(f"not JSON: {name}")


def main():
    schema_path, document_path = sys.argv[1], sys.argv[2]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    with open(document_path, "rb") as f:
        raw = f.read()
    if not raw.endswith(b"\n") or raw.endswith(b"\n\n"):
        print("the document does not end with exactly one line end")
        return 1
    try:
        document = json.loads(raw.decode("utf-8"), object_pairs_hook=no_duplicates,
                              parse_constant=refuse_constant)
    except (UnicodeDecodeError, ValueError) as error:
        print(f"not one JSON document: {error}")
        return 1
    validator = jsonschema.Draft202012Validator(schema)
    errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
    for error in errors:
        print(f"{list(error.path)}: {error.message}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
