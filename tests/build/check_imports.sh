#!/bin/sh
# check_imports.sh OBJDUMP DLL...: every DLL a shipped DLL imports must be a system DLL, so
# nothing of the compiler's runtime (libgcc, libstdc++, winpthread) has to ship beside it.
objdump=$1; shift
system='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comctl32|comdlg32|ws2_32|mswsock|wininet|msvcrt|shlwapi|uuid|rpcrt4|version|winmm|imm32|ntdll)\.dll$'
status=0
for dll in "$@"; do
  imports=$("$objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
  [ -n "$imports" ] || { echo "$dll: no import table read"; status=1; }
  for name in $imports; do
    if ! echo "$name" | grep -Eq "$system"; then
      echo "$dll imports $name, which is not a system DLL"
      status=1
    fi
  done
  echo "$(basename "$dll"): $(echo $imports)"
done
exit $status
