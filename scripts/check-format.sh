#!/usr/bin/env bash
# Fails when a C++ source is not laid out as .clang-format says, naming each place;
# `bash scripts/check-format.sh --fix` rewrites them in place.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(find . -path ./build -prune -o -path ./.git -prune -o \
                          \( -name '*.cpp' -o -name '*.h' \) -print | sort)
if [[ ${1:-} == --fix ]]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run --Werror "${files[@]}"
fi
