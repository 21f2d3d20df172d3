# arch.sh - sourced: the per-architecture names every script of the build uses.
# The product is built for ARCHS (default both); i686 is the first and its tree stays where the
# build has always been, so that paths to build/bin and build/wineprefix keep working.
#   arch_triplet ARCH     the MinGW-w64 target triplet (i686-w64-mingw32, x86_64-w64-mingw32)
#   arch_toolchain ARCH   the CMake toolchain file for it
#   arch_build ARCH       its build tree: $build for i686, $build/ARCH for the others
#   arch_winearch ARCH    WINEARCH of its prefix (win32, win64)
#   arch_prefix ARCH      its Wine prefix, inside its build tree
# The caller sets root (the source tree) and build (the i686 build tree).
ARCHS=${ARCHS:-"i686 x86_64"}

arch_check() {
  case $1 in
    i686 | x86_64) ;;
    *) echo "unknown architecture '$1' (i686 or x86_64)" >&2; return 1 ;;
  esac
}
arch_triplet() { echo "$1-w64-mingw32"; }
arch_toolchain() { echo "$root/cmake/mingw-$1.cmake"; }
arch_build() { if [ "$1" = i686 ]; then echo "$build"; else echo "$build/$1"; fi; }
arch_winearch() { if [ "$1" = i686 ]; then echo win32; else echo win64; fi; }
arch_prefix() { echo "$(arch_build "$1")/wineprefix"; }
