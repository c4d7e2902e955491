#!/usr/bin/env bash
# Checks that every C++ file of the project follows .clang-format (the default), or rewrites them
# in place (--fix). The framework patches are excluded: they must match the framework's text.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=clang-format-14
if ! command -v "$formatter" >/dev/null; then
  echo "format: $formatter is missing (bash scripts/setup.sh installs it)" >&2
  exit 2
fi

# Tracked files and new ones not yet added (but not ignored ones), so a check before a commit
# covers the files it adds. Without git or outside a checkout there would be no list at all, and
# an empty list is no check.
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "format: the files to check are listed by git: it needs git and a git checkout" >&2
  exit 2
fi
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' '*.mm' | grep -v '^patches/')
if [ "${#files[@]}" -eq 0 ]; then
  echo "format: git lists no C++ files to check" >&2
  exit 2
fi

if [ "${1:-}" = "--fix" ]; then
  "$formatter" -i "${files[@]}"
  echo "format: ${#files[@]} files formatted"
  exit 0
fi

# One file per call, so that the report names the files instead of every changed column.
mapfile -t unformatted < <(printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -I{} sh -c '"$0" --dry-run --Werror "$1" >/dev/null 2>&1 || echo "$1"' "$formatter" {})
if [ "${#unformatted[@]}" -ne 0 ]; then
  printf 'format: differs from .clang-format: %s\n' "${unformatted[@]}" >&2
  echo "format: run bash scripts/format.sh --fix" >&2
  exit 1
fi
echo "format: ${#files[@]} files follow .clang-format"
