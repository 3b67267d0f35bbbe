#!/usr/bin/env bash
# Runs scripts/check_layout.sh on a small tree that breaks each of its rules once beside files
# that keep them, and checks that it names exactly the breaking files and fails, and that the
# tree without them passes.
set -uo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check_layout.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
cd "$tree" || exit 2
put() { mkdir -p "$(dirname "$1")"; cat > "$1"; }
lines() { mkdir -p "$(dirname "$1")"; for ((i = 0; i < $2; ++i)); do echo "int v$i;"; done > "$1"; }

# Kept: the frame and start-up include the frame; the core includes platform/ and core/;
# a comment or a call names a frame member without defining one; a test may be long.
put src/platform/paths.h <<< '#pragma once'
put src/platform/ribbon.h <<< 'class RibbonBar { Q_OBJECT };'
put src/core/quillmere.h <<< '#include "platform/paths.h"'
put src/core/services.cpp <<< '#include "core/quillmere.h"'
put src/app/mainfrm.h <<< '#include "core/quillmere.h"'
put src/app/mainfrm_views.cpp <<< $'#include "app/mainfrm.h"\nvoid CMainFrame::SwitchView(unsigned) {}'
put src/main.cpp <<< '#include "app/mainfrm.h"'
put src/player/playerdlg.cpp <<< $'// The frame\'s CMainFrame::SetPlayer( attaches it.\nvoid F() {\n  f->CMainFrame::Show();\n}'
put src/webengine/web_views.cpp <<< '#include "platform/web_view.h"'
lines src/subtitles/reader.cpp 1200
lines tests/app/frame_test.cpp 1500
bash "$check" "$tree" > out.txt
if [[ $? -ne 0 || -s out.txt ]]; then
  echo "a tree that keeps the rules was refused:"; cat out.txt; exit 1
fi

# Broken, one rule each.
put src/core/keystore.cpp <<< '#include "subtitles/script_db.h"'
put src/core/app_state.h <<< '#include "platform/ribbon.h"'
put src/core/frame_services.h <<< 'class CMainFrame;'
put src/player/frame_player_adapter.h <<< '#include "app/frame_player.h"'
put src/net/mainfrm_fetch.cpp <<< '#include "core/quillmere.h"'
put src/library/playlist.cpp <<< 'bool CMainFrame::OnPlaylist() { return true; }'
put src/dictionary/lookup.cpp <<< '#include <QWebEngineView>'
put src/webengine/page.cpp <<< '#include "core/quillmere.h"'
lines src/practice/speech.cpp 1201
lines tools/dictbuild/dictbuild.cpp 1501
bash "$check" "$tree" > out.txt
status=$?
expected='src/core/app_state.h
src/core/frame_services.h
src/core/keystore.cpp
src/dictionary/lookup.cpp
src/library/playlist.cpp
src/net/mainfrm_fetch.cpp
src/player/frame_player_adapter.h
src/practice/speech.cpp
src/webengine/page.cpp
tools/dictbuild/dictbuild.cpp'
named="$(cut -d: -f1 out.txt | sort -u)"
if [[ $status -eq 0 || "$named" != "$expected" ]]; then
  echo "exit $status; named:"; echo "$named"; echo "output:"; cat out.txt; exit 1
fi
echo "ok"
