#!/usr/bin/env bash
# Keeps the direction of dependence and the size of files (see DEVELOPERS.md):
#  - the shared state (src/core/) includes only platform/ and core/ headers of the program,
#    names no frame and includes no header that declares a window (a Qt object);
#  - no file of src/ but those of the frame (src/app/) and src/main.cpp includes anything of
#    src/app/: a window reaches the frame through the host interface of its folder;
#  - every member file of the frame (mainfrm*.cpp, or any file defining CMainFrame members)
#    lives in src/app/;
#  - the web engine and Qt Quick are included only by the web views' library (src/webengine/),
#    which includes nothing of the program but the interface it implements
#    (platform/web_view.h): the program links neither, and loads them with its first page;
#  - no file of src/ is over 1200 lines, and no file of tests/, tools/ or bench/ over 1500.
# Usage: scripts/check_layout.sh [repository folder]. Prints each breach and how to mend it;
# fails on any.
set -uo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root" || exit 2
fail=0
breach() {
  echo "$*"
  fail=1
}

# Project headers a file includes ("folder/name.h" forms only).
included() { sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"; }

sources() { find "$@" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 2>/dev/null | sort -z; }

# The shared state.
if [[ -d src/core ]]; then
  while IFS= read -r -d '' file; do
    if grep -n '\bCMainFrame\b' "$file" >/dev/null; then
      breach "$file: names CMainFrame; the shared state reaches the frame through FrameServices (core/frame_services.h)"
    fi
    while IFS= read -r header; do
      case "$header" in
        core/* | platform/*) ;;
        *)
          breach "$file: includes $header; the shared state includes only platform/ and core/:" \
"move what it needs into core/, or let the folder of $header register a function with the core at start-up"
          continue
          ;;
      esac
      if [[ -f "src/$header" ]] && grep -q 'Q_OBJECT' "src/$header"; then
        breach "$file: includes $header, which declares a window; start-up (app/startup.cpp) or the frame does that"
      fi
    done < <(included "$file")
  done < <(sources src/core)
fi

# Nothing below the frame includes the frame's folder.
while IFS=: read -r file _ directive; do
  [[ "$file" == src/app/* || "$file" == src/main.cpp ]] && continue
  header="${directive#*\"}"
  breach "$file: includes ${header%\"*}; src/app/ is the frame and start-up: a window reaches the frame" \
"through a host interface in its own folder (subtitles/reader_host.h), shared state and interfaces" \
"belong in src/core/, and a frame member file belongs in src/app/"
done < <(grep -rnE --include='*.cpp' --include='*.h' \
           '^[[:space:]]*#[[:space:]]*include[[:space:]]*"app/' src | sort)

# The frame's member files live with the frame.
while IFS= read -r file; do
  [[ "$file" == src/app/* ]] && continue
  breach "$file: a member file of the frame; move it to src/app/ as mainfrm_<concern>.cpp"
done < <({ find src -type f -name 'mainfrm*'
           grep -rlE --include='*.cpp' --include='*.h' \
             '^[A-Za-z_][^/(]*\bCMainFrame::~?[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\(' src; } | sort -u)

while IFS=: read -r file _ directive; do
  breach "$file: includes${directive#*include}; the web engine and Qt Quick belong to src/webengine/ (platform/web_view.h)"
done < <(grep -rnE --include='*.cpp' --include='*.h' \
           '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(QtWebEngine|QWebEngine|QtQuick|QQuick)' src |
           grep -v '^src/webengine/' | sort)
if [[ -d src/webengine ]]; then
  while IFS= read -r -d '' file; do
    while IFS= read -r header; do
      [[ "$header" == platform/web_view.h ]] && continue
      breach "$file: includes $header; the web views' library knows only platform/web_view.h"
    done < <(included "$file")
  done < <(sources src/webengine)
fi

while read -r lines file; do
  [[ "$file" == total ]] && continue
  limit=1500
  [[ "$file" == src/* ]] && limit=1200
  (( lines > limit )) &&
    breach "$file: $lines lines; split it along its concerns into files named for them (at most $limit)"
done < <(sources src tests tools bench | xargs -0 -r wc -l)

exit $fail
