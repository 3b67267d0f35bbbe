#!/usr/bin/env bash
# Installs what is missing, builds the program folder (program, data, downloader), and starts
# Quillmere from it.
#   ./run.sh             English material (language code 0000)
#   ./run.sh --japanese  Japanese material (language code 0100)
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
lang="0000"
args=()
for a in "$@"; do
  case "$a" in
    --japanese) lang="0100" ;;
    --english) lang="0000" ;;
    *) args+=("$a") ;;
  esac
done
qm_install_packages
# The program, its data and the downloader only; ./test.sh builds the tests and benchmarks.
qm_build default quillmere_program
prog="build/Quillmere"
mkdir -p "$prog/AppData/CommonData"
printf '%s' "$lang" > "$prog/AppData/CommonData/LearningLanguage.data"
cd "$prog"
exec ./Quillmere "${args[@]+"${args[@]}"}"
