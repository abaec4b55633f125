#!/usr/bin/env bash
# The written rules, checked:
#   - every tracked C++ file is formatted as .clang-format says;
#   - every shell script passes shellcheck at warning level, every Python script compiles;
#   - no file of the libraries or the control panel includes a header of the platform layer's own
#     (OrvoPlatform/) by any path, relative ones resolved: they call the macOS-named interfaces
#     only. Their tests and fuzz harnesses, and the program's entry (controlpanel/main/), which
#     picks the back-ends, may;
#   - every commit after the base below has a subject "Area: what changed" of at most 72 columns,
#     Area one of the bold names of doc/DEVELOPING.md's layout section, optionally followed by " tests";
#   - every commit after the body base below keeps its body within 72 columns;
#   - every text of the translation catalogues (i18n/) is a text of the sources.
# Exits non-zero and lists what differs when a rule is broken.
set -euo pipefail
# ${#text} counts characters, not bytes, in the commit messages' checks.
export LC_ALL=C.UTF-8
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Subjects before this commit were written before the rule; bodies before the second one.
base=7f3323f
body_base=7aea8b0
failed=0

for tool in clang-format shellcheck python3; do
  if ! command -v "$tool" > /dev/null; then
    echo "lint: $tool is not installed (scripts/install-deps.sh --test)" >&2
    exit 1
  fi
done
# clang-format names every line that differs; the files are what is worth listing.
unformatted=$(git ls-files -z -- '*.cpp' '*.h' |
  xargs -0 -r -n 50 -P 4 clang-format --dry-run --Werror 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u) || true
if [ -n "$unformatted" ]; then
  echo "lint: these files differ from .clang-format (clang-format -i <file>):" >&2
  echo "$unformatted" | sed 's/^/  /' >&2
  failed=1
fi

# The shell scripts: by their ending, and those without one that start as bash scripts.
mapfile -t scripts < <(git ls-files -- '*.sh' && git ls-files -- .ci scripts |
  while IFS= read -r f; do
    case "${f##*/}" in *.*) ;; *) head -n 1 "$f" | grep -q '^#!.*\(ba\)\?sh' && echo "$f" ;; esac
  done)
if [ "${#scripts[@]}" -gt 0 ] && ! shellcheck -S warning "${scripts[@]}" >&2; then
  echo "lint: shellcheck finds the warnings above" >&2
  failed=1
fi
mapfile -t pythons < <(git ls-files -- '*.py')
for f in "${pythons[@]}"; do
  # Compiled into memory only: no __pycache__ is left in the checkout.
  if ! python3 -c 'import sys; compile(open(sys.argv[1], "rb").read(), sys.argv[1], "exec")' "$f" >&2; then
    echo "lint: $f does not compile" >&2
    failed=1
  fi
done

# The build fails an include of a layer header spelled through the include folders; one by a path
# of its own (relative, resolved) only this finds.
breaches=$(git ls-files -z -- vosk devices mirra vela controlpanel ':!*/tests/*' ':!*/fuzz/*' \
  ':!controlpanel/main/*' | python3 scripts/layer_includes.py)
if [ -n "$breaches" ]; then
  echo "lint: these lines include an OrvoPlatform/ header outside the layer (use the macOS-named interface):" >&2
  echo "$breaches" | sed 's/^/  /' >&2
  failed=1
fi

mapfile -t areas < <(sed -n '/^## Layout$/,/^## /p' doc/DEVELOPING.md | grep -o '\*\*[^*]*\*\*' | sed 's/^\*\*//; s/\*\*$//')
if [ "${#areas[@]}" -eq 0 ]; then
  echo "lint: no area names in the layout section of doc/DEVELOPING.md" >&2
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
      echo "lint: $commit \"$subject\": not \"Area: what changed\" with an area of the layout in doc/DEVELOPING.md" >&2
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

if git cat-file -e "$body_base^{commit}" 2>/dev/null; then
  while IFS= read -r commit; do
    # Characters, not bytes, as for the subjects: a line may hold a dash or an accent.
    wide=
    while IFS= read -r line; do
      if [ "${#line}" -gt 72 ]; then
        wide=$line
        break
      fi
    done < <(git log -1 --format=%b "$commit")
    if [ -n "$wide" ]; then
      echo "lint: $commit's body has a line over 72 columns: \"$wide\"" >&2
      failed=1
    fi
  done < <(git rev-list --no-merges "$body_base..HEAD")
else
  echo "lint: commit $body_base is not in this clone; bodies not checked" >&2
  failed=1
fi

# Every text of the translation catalogues is a text of the program: an entry whose text changed in
# the sources translates nothing.
stale=$(git ls-files -z -- 'i18n/*.po' | xargs -0 -r python3 -c '
import ast, re, subprocess, sys
for po in sys.argv[1:]:
    for text in re.findall(r"^msgid (\".*\")$", open(po, encoding="utf-8").read(), re.M):
        text = ast.literal_eval(text)
        found = text and subprocess.run(["git", "grep", "-q", "-F", "-e", text, "--", ":!i18n"]).returncode == 0
        if text and not found:
            print(f"  {po}: {text}")
') || true
if [ -n "$stale" ]; then
  echo "lint: these catalogue entries match no text of the program:" >&2
  echo "$stale" >&2
  failed=1
fi

exit "$failed"
