#!/bin/bash
# examples_test.sh WINE_EXEC BIN_DIR EXAMPLES_DIR WORK: runs the examples of the build: the echo
# server with its client, and both games, each logging a player in and uploading two scores.
set -u
WINE_EXEC=$1 bin=$2 examples=$3 work=$4
SCORE_SERVICE=$bin/score_service.exe LOGIN_PLAYER=$bin/demo_player.exe
. "$(dirname "$0")/example_steps.sh"
rm -rf "$work" && mkdir -p "$work"
status=0
run_echo "$examples" "$bin/wirekit.dll" || status=1
run_game game_import "$examples/game_import.exe" "$bin/scorelink.dll" 1701 || status=1
run_game game_loadlibrary "$examples/game_loadlibrary.exe" "$bin/scorelink.dll" 1702 || status=1
[ $status -eq 0 ] && echo "examples: all ran" || echo "examples: a step failed"
exit $status
