#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs a build into a scratch prefix and checks what a user gets: every program
# the build lists in programs.txt (two per model) in bin/ and nothing else, each
# answering, a clean man page naming where its report's schema is installed and the
# bash completion under each program's name, and the schemas of the JSON reports.
# Usage: tests/install_check.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
mapfile -t programs < "$build/programs.txt"
status=0
installed=$(ls "$prefix/bin" | sort | tr '\n' ' ')
expected=$(printf '%s\n' "${programs[@]}" | sort | tr '\n' ' ')
[ "$installed" = "$expected" ] || { echo "bin/ holds '$installed', the build lists '$expected'"; status=1; }
for program in "${programs[@]}"; do
  [ -x "$prefix/bin/$program" ] || { echo "missing: bin/$program"; status=1; continue; }
  # No arguments: the usage text and status 1.
  set +e
  out=$("$prefix/bin/$program" 2>&1); code=$?
  set -e
  [ "$code" -eq 1 ] && grep -q "^Uso: $prefix/bin/$program " <<< "$out" ||
    { echo "$program: unexpected answer ($code): $out"; status=1; }
  [ -f "$prefix/share/bash-completion/completions/$program" ] || { echo "missing: completion of $program"; status=1; }
  page="$prefix/share/man/man1/$program.1"
  [ -f "$page" ] || { echo "missing: $page"; status=1; continue; }
  sed -n '/^\.SH NOMBRE/{n;p;q}' "$page" | grep -qw -- "$program" || { echo "$page: NOMBRE lacks $program"; status=1; }
  # The page names its report's schema where this install put it, and nowhere else.
  case $program in tagsplit*) schema=tagsplit-report.schema.json ;; *) schema=tagjoin-report.schema.json ;; esac
  named=$(grep -o '[^ ]*report\\-schema\.json\|[^ ]*report\.schema\.json' "$page" | sed 's/\\-/-/g' | sort -u)
  [ "$named" = "$prefix/share/doc/tagtools/$schema" ] && [ -f "$named" ] ||
    { echo "$page names the schema as '$named', not where it is installed"; status=1; }
  warnings=$(groff -k -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || { echo "$page: $warnings"; status=1; }
  if command -v man > /dev/null; then
    found=$(LC_ALL=es_ES.UTF-8 MANPATH="$prefix/share/man" man -w "$program" 2>/dev/null || true)
    [ "$found" = "$page" ] || { echo "man does not find $program ($found)"; status=1; }
  fi
done
for schema in tagsplit-report.schema.json tagjoin-report.schema.json; do
  [ -f "$prefix/share/doc/tagtools/$schema" ] || { echo "missing: share/doc/tagtools/$schema"; status=1; }
done
[ $status -eq 0 ] && echo "installed programs, man pages and report schemas: fine"
exit $status
