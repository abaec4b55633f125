#!/usr/bin/env bash
# The written rules, checked:
#   - every tracked C++ file is formatted as .clang-format says;
#   - every commit after the base below has a subject "Area: what changed" of at most 72 columns,
#     Area one of the bold names of the README's layout section, optionally followed by " tests".
# Exits non-zero and lists what differs when a rule is broken.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Subjects before this commit were written before the rule.
base=7f3323f
failed=0

if ! command -v clang-format > /dev/null; then
  echo "lint: clang-format is not installed (scripts/install-deps.sh)" >&2
  exit 1
fi
# clang-format names every line that differs; the files are what is worth listing.
unformatted=$(git ls-files -z -- '*.cpp' '*.h' |
  xargs -0 -r -n 50 -P 4 clang-format --dry-run --Werror 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u) || true
if [ -n "$unformatted" ]; then
  echo "lint: these files differ from .clang-format (clang-format -i <file>):" >&2
  echo "$unformatted" | sed 's/^/  /' >&2
  failed=1
fi

mapfile -t areas < <(sed -n '/^## Layout$/,/^## /p' README.md | grep -o '\*\*[^*]*\*\*' | sed 's/^\*\*//; s/\*\*$//')
if [ "${#areas[@]}" -eq 0 ]; then
  echo "lint: no area names in the README's layout section" >&2
  exit 1
fi

if git cat-file -e "$base^{commit}" 2>/dev/null; then
  while IFS= read -r line; do
    commit=${line%% *}
    subject=${line#* }
    area=${subject%%: *}
    ok=
    if [ "$area" != "$subject" ] && [ -n "${subject#*: }" ]; then
      for name in "${areas[@]}"; do
        if [ "$area" = "$name" ] || [ "$area" = "$name tests" ]; then
          ok=1
          break
        fi
      done
    fi
    if [ -z "$ok" ]; then
      echo "lint: $commit \"$subject\": not \"Area: what changed\" with an area of the README's layout" >&2
      failed=1
    elif [ "${#subject}" -gt 72 ]; then
      echo "lint: $commit \"$subject\": longer than 72 columns" >&2
      failed=1
    fi
  done < <(git log --format='%h %s' "$base..HEAD")
else
  echo "lint: commit $base is not in this clone; subjects not checked" >&2
  failed=1
fi

exit "$failed"
