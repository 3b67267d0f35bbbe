#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quillmere from the built program folder.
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
qm_build default
prog="build/Quillmere"
mkdir -p "$prog/AppData/CommonData"
printf '%s' "$lang" > "$prog/AppData/CommonData/LearningLanguage.data"
cd "$prog"
exec ./Quillmere "${args[@]+"${args[@]}"}"
