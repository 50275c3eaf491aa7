#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Prints the member names of one object of a JSON schema's $defs: "properties" and then
# "required", each as one line of names in the schema's order.
# Usage: tests/schema_members.py SCHEMA DEF_NAME
import json
import sys

with open(sys.argv[1], encoding="utf-8") as f:
    definition = json.load(f)["$defs"][sys.argv[2]]
print(" ".join(definition["properties"]))
print(" ".join(definition["required"]))
