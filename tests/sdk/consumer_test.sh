#!/bin/bash
# consumer_test.sh WINE_EXEC BUILD_DIR WORK ARCH: uses the SDK as a new user would, from installed
# files alone, for the build's architecture (i686 or x86_64). Installs the build into a fresh
# prefix, and beside it the builds of the other architecture named in SCORE_SDK_PEER_BUILDS
# (make test names them); checks the shipped DLLs (stripped, debug files linked, system imports
# only); checks that the CMake packages take the build of the project's width from the top of the
# SDK and refuse the other width with the reason; builds the installed examples as a CMake
# project of its own with find_package, a game and the echo pair with pkg-config, and a game the MSVC
# way (clang-cl's target, lld-link, scorelink.lib, no C runtime); then runs them under Wine: the
# echo pair, and each game logging a player in through the login window and uploading to the
# local score service of the same architecture.
set -u
WINE_EXEC=$1 build=$2 work=$3 arch=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/example_steps.sh"
SCORE_SERVICE=$build/bin/score_service.exe LOGIN_PLAYER=$build/bin/demo_player.exe
mingw=$arch-w64-mingw32
# The names of the same machine for CMake, clang's MSVC target and llvm-dlltool.
# triplet: the SDK's folder of the architecture; other: the other architecture.
case $arch in
  i686) cmake_processor=x86 msvc_target=i686-pc-windows-msvc dlltool_machine=i386
    triplet=x86-mingw-dynamic bits=32 other=x86_64 other_triplet=x64-mingw-dynamic other_bits=64 ;;
  x86_64) cmake_processor=AMD64 msvc_target=x86_64-pc-windows-msvc dlltool_machine=i386:x86-64
    triplet=x64-mingw-dynamic bits=64 other=i686 other_triplet=x86-mingw-dynamic other_bits=32 ;;
  *) echo "consumer test: unknown architecture $arch"; exit 1 ;;
esac
prefix=$work/prefix
sdk=$prefix/$triplet
rm -rf "$work" && mkdir -p "$work"
step() { echo "--- $*"; }
fail() { echo "consumer test: $*"; exit 1; }

step install
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log"; fail "install failed"; }
peers=0
for peer in ${SCORE_SDK_PEER_BUILDS:-}; do
  cmake --install "$peer" --prefix "$prefix" >> "$work/install.log" || { cat "$work/install.log"; fail "install of $peer failed"; }
  peers=$((peers + 1))
done
[ -d "$sdk/bin" ] || fail "the install made no $triplet/ folder"

step shipped DLLs
system='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comctl32|ws2_32|mswsock|wininet|msvcrt|uuid)\.dll$'
imports_only() {  # EXE_OR_DLL EXTRA_ALLOWED_REGEX
  for name in $($mingw-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z'); do
    echo "$name" | grep -Eq "$system|$2" || { echo "$(basename "$1") imports $name"; return 1; }
  done
}
for dll in scorelink wirekit; do
  file=$sdk/bin/$dll.dll
  sections=$($mingw-objdump -h "$file")
  echo "$sections" | grep -q '\.debug_info' && fail "$dll.dll is not stripped"
  echo "$sections" | grep -q '\.gnu_debuglink' || fail "$dll.dll names no debug file"
  $mingw-objcopy --dump-section .gnu_debuglink="$work/$dll.link" "$file" && grep -q "$dll.dll.debug" "$work/$dll.link" ||
    fail "$dll.dll links another debug file"
  $mingw-objdump -h "$sdk/bin/$dll.dll.debug" | grep -q '\.debug_info' || fail "$dll.dll.debug holds no debug information"
  imports_only "$file" '^$' || fail "$dll.dll imports a DLL that does not ship with Windows"
done

step "CMake packages of each width"
# A project configured only, for the other width: from this architecture's folder it is refused
# with the reason; from the top of the SDK it gets the other build when that is installed, and
# the reason otherwise.
mkdir -p "$work/probe"
cat > "$work/probe/CMakeLists.txt" <<'PROBE'
cmake_minimum_required(VERSION 3.20)
project(probe LANGUAGES C CXX)
find_package(scorelink 1.0 CONFIG REQUIRED)
find_package(wirekit 1.0 CONFIG REQUIRED)
get_target_property(scorelink_dll scorelink::scorelink IMPORTED_LOCATION)
get_target_property(wirekit_dll wirekit::wirekit IMPORTED_LOCATION)
message(STATUS "took ${scorelink_dll} ${wirekit_dll}")
PROBE
probe() {  # NAME ARCH PREFIX_PATH: configures; the log, its lines joined, in $work/probe/NAME.log
  cmake -S "$work/probe" -B "$work/probe/$1" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER=$2-w64-mingw32-gcc-posix \
    -DCMAKE_CXX_COMPILER=$2-w64-mingw32-g++-posix -DCMAKE_PREFIX_PATH="$3" > "$work/probe/$1.raw" 2>&1
  probed=$?
  tr '\n' ' ' < "$work/probe/$1.raw" | tr -s ' ' > "$work/probe/$1.log"
  return $probed
}
probe direct "$other" "$sdk" && fail "a $other_bits-bit project took $triplet/"
grep -q "this is the $bits-bit scorelink ($triplet), and the project compiles for $other_bits bits" "$work/probe/direct.log" ||
  { cat "$work/probe/direct.raw"; fail "no reason given for the wrong width"; }
if [ $peers -gt 0 ]; then
  probe top "$other" "$prefix" || { cat "$work/probe/top.raw"; fail "the top of the SDK gave a $other_bits-bit project nothing"; }
  grep -q "took $prefix/$other_triplet/bin/scorelink.dll $prefix/$other_triplet/bin/wirekit.dll" "$work/probe/top.log" ||
    { cat "$work/probe/top.raw"; fail "the $other_bits-bit project took another build"; }
else
  probe top "$other" "$prefix" && fail "a $other_bits-bit project found a package in an SDK without its build"
  grep -q "holds no $other_bits-bit build" "$work/probe/top.log" || { cat "$work/probe/top.raw"; fail "no reason given for the missing width"; }
fi

step "CMake project with find_package"
cp -r "$prefix/share/doc/scoreclient/examples" "$work/src"
cmake -S "$work/src" -B "$work/cmake" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=$cmake_processor \
  -DCMAKE_C_COMPILER=$mingw-gcc-posix -DCMAKE_CXX_COMPILER=$mingw-g++-posix -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" > "$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure failed"; }
cmake --build "$work/cmake" -j4 > "$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build failed"; }
cmake_bin=$work/cmake/bin/examples

step pkg-config
export PKG_CONFIG_LIBDIR=$sdk/lib/pkgconfig PKG_CONFIG_PATH=
pc=$work/pkgconfig && mkdir -p "$pc"
$mingw-gcc-posix "$work/src/game_import/game.c" -o "$pc/game.exe" -static $(pkg-config --cflags --libs scorelink) ||
  fail "pkg-config link of the game failed"
for program in echo_client echo_server; do
  $mingw-g++-posix -std=c++17 "$work/src/$program/$program.cpp" -o "$pc/$program.exe" -static \
    $(pkg-config --cflags --libs wirekit) || fail "pkg-config link of $program failed"
done
[ "$(pkg-config --modversion scorelink)" = "$(pkg-config --modversion wirekit)" ] || fail "package versions differ"

step "MSVC-style link"
msvc=$work/msvc && mkdir -p "$msvc"
# x64 has one calling convention and no @N in its names.
if [ "$arch" = i686 ]; then cp "$here/kernel32.def" "$msvc/kernel32.def"; else sed 's/@[0-9]*$//' "$here/kernel32.def" > "$msvc/kernel32.def"; fi
llvm-dlltool -m $dlltool_machine -k -d "$msvc/kernel32.def" -l "$msvc/kernel32.lib" &&
  clang --target=$msvc_target -O2 -c "$here/msvc_game.c" -I"$sdk/include" -o "$msvc/game.obj" &&
  lld-link /nologo /subsystem:console /entry:GameMain /nodefaultlib /out:"$msvc/game.exe" "$msvc/game.obj" \
    "$sdk/lib/scorelink.lib" "$msvc/kernel32.lib" || fail "MSVC-style link failed"

for exe in "$cmake_bin"/*.exe "$pc"/*.exe "$msvc/game.exe"; do
  imports_only "$exe" '^(scorelink|wirekit)\.dll$' || fail "a program needs a DLL that nobody ships"
done

step "running them"
status=0
run_echo "$cmake_bin" "$sdk/bin/wirekit.dll" || status=1
run_game cmake_game "$cmake_bin/game_import.exe" "$sdk/bin/scorelink.dll" 1711 || status=1
run_game cmake_game_loadlibrary "$cmake_bin/game_loadlibrary.exe" "$sdk/bin/scorelink.dll" 1712 || status=1
run_game pkgconfig_game "$pc/game.exe" "$sdk/bin/scorelink.dll" 1713 || status=1
run_game msvc_game "$msvc/game.exe" "$sdk/bin/scorelink.dll" 1714 || status=1
run_echo "$pc" "$sdk/bin/wirekit.dll" || status=1
[ $status -eq 0 ] && echo "consumer test: every step passed" || echo "consumer test: a program failed"
exit $status
