#!/usr/bin/env bash
# Runs shellcheck -S warning over every shell script in the given folders, each known by its first
# line, so that a new script is checked from its first commit.
set -euo pipefail
scripts=()
while IFS= read -r -d '' file; do
  first=
  IFS= read -r first <"$file" || true
  [[ $first =~ ^#!.*[/\ ](ba|da)?sh([[:space:]]|$) ]] && scripts+=("$file")
done < <(find "$@" -type f ! -path '*/__pycache__/*' -print0 | sort -z)
((${#scripts[@]})) || { echo "check_shell: no shell script in $*" >&2; exit 1; }
echo "shellcheck -S warning over ${#scripts[@]} scripts"
exec shellcheck -S warning "${scripts[@]}"
