#!/bin/sh
# Compiler launcher for the sources of a resident part (ax_add_resident_program):
# compiles as asked, then renames every section the object puts in memory
# from NAME to .resident.NAME, so that cmake/dos16.ld places all of the
# object's code and data (text, data, read-only data, BSS) in the resident
# part at the start of the image.
#
#   resident_cc.sh OBJCOPY COMPILER ARGS...
set -u
objcopy=$1
shift
"$@" || exit $?
out="" previous=""
for argument in "$@"; do
  [ "$previous" = "-o" ] && out=$argument
  previous=$argument
done
if [ -z "$out" ]; then
  echo "resident_cc.sh: the compile command names no object file (-o)" >&2
  exit 1
fi
exec "$objcopy" --prefix-alloc-sections=.resident "$out"
