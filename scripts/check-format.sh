#!/usr/bin/env bash
# Checks that the C and C++ sources of platform/, record/, tests/, tools/ and
# bench/ are laid out as .clang-format says (shell/ and slideshow/ keep their
# own plain form). With --fix it rewrites them instead.
#
#   scripts/check-format.sh [--fix]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

fix=0
[ "${1:-}" = --fix ] && fix=1

command -v clang-format >/dev/null || { echo "check-format.sh: clang-format is not installed (scripts/install-deps.sh test)" >&2; exit 2; }

# The tracked files where this is a clone, else every such file in the tree.
files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  while IFS= read -r -d '' f; do files+=("$f"); done < <(git ls-files -z -- platform record tests tools bench |
    grep -zE '\.(c|cpp|h)$')
else
  while IFS= read -r -d '' f; do files+=("$f"); done < <(find platform record tests tools bench -type f \
    \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0)
fi
[ ${#files[@]} -gt 0 ] || { echo "check-format.sh: no sources found under $here" >&2; exit 2; }

if [ $fix = 1 ]; then
  clang-format -i -- "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  clang-format --dry-run --Werror -- "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-format.sh: ${#bad[@]} of ${#files[@]} files are not formatted (run scripts/check-format.sh --fix):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check-format.sh: ${#files[@]} files formatted"
