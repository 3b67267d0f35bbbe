#!/usr/bin/env bash
# Keeps the direction of dependence and the size of files (see DEVELOPERS.md):
#  - no file of a subsystem folder includes the frame's header (app/mainfrm.h) or the
#    frame's host factories (app/frame_hosts.h), except the frame's own members there
#    (mainfrm_*.cpp): a window reaches the frame through the host interface of its folder;
#  - the shared state (quillmere.h/.cpp, app_state.h, services.cpp, keystore.cpp) names no
#    frame and includes no header that declares a window (a Qt object);
#  - the web engine and Qt Quick are included only by the web views' library (src/webengine/),
#    which includes nothing of the program but the interface it implements
#    (platform/web_view.h): the program links neither, and loads them with its first page;
#  - no source file is over 1500 lines.
# Usage: scripts/check_layout.sh [repository folder]. Prints each breach; fails on any.
set -uo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root" || exit 2
fail=0
breach() {
  echo "$1"
  fail=1
}

# Project headers a file includes ("folder/name.h" forms only).
included() { sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"; }

folders=()
for folder in platform controls player subtitles dictionary library practice net; do
  [[ -d "src/$folder" ]] && folders+=("src/$folder")
done
if (( ${#folders[@]} )); then
  while IFS=: read -r file directive; do
    case "$(basename "$file")" in mainfrm_*.cpp) continue ;; esac
    header="${directive#*\"}"
    breach "$file: includes ${header%\"*}; a window reaches the frame through its folder's host"
  done < <(grep -rE --include='*.cpp' --include='*.h' \
             '^[[:space:]]*#[[:space:]]*include[[:space:]]*"app/(mainfrm|frame_hosts)\.h"' "${folders[@]}" | sort)
fi

for file in src/core/*.h src/core/*.cpp; do
  [[ -f "$file" ]] || continue
  if grep -n '\bCMainFrame\b' "$file" >/dev/null; then
    breach "$file: names CMainFrame; the shared state reaches the frame through FrameServices"
  fi
  while IFS= read -r header; do
    [[ -f "src/$header" ]] || continue
    if grep -q 'Q_OBJECT' "src/$header"; then
      breach "$file: includes $header, which declares a window; start-up (app/startup.cpp) or the frame does that"
    fi
  done < <(included "$file")
done

while IFS=: read -r file _ directive; do
  breach "$file: includes${directive#*include}; the web engine and Qt Quick belong to src/webengine/ (platform/web_view.h)"
done < <(grep -rnE --include='*.cpp' --include='*.h' \
           '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(QtWebEngine|QWebEngine|QtQuick|QQuick)' src |
           grep -v '^src/webengine/' | sort)
if [[ -d src/webengine ]]; then
  while IFS= read -r file; do
    while IFS= read -r header; do
      [[ "$header" == platform/web_view.h ]] && continue
      breach "$file: includes $header; the web views' library knows only platform/web_view.h"
    done < <(included "$file")
  done < <(find src/webengine -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
fi

while read -r lines file; do
  [[ "$file" == total ]] && continue
  (( lines > 1500 )) && breach "$file: $lines lines; split it along its concerns (at most 1500)"
done < <(find src tests tools bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 2>/dev/null | sort -z |
           xargs -0 -r wc -l)

exit $fail
