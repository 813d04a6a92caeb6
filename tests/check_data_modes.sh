#!/bin/sh
# Walks the data homes a whole test run left (support/TestDataHome.h): every
# file must be 0600 and every directory 0700, whoever wrote it (the code under
# test, a child program it started, a logger after its test ended). Links are
# not followed (tests plant some on purpose). Lists what differs and fails; when
# all is well, removes the homes.
# Usage: check_data_modes.sh <data root>
root=$1
if [ ! -d "$root" ]; then
  echo "no data homes under $root: no test of this run made one"
  exit 0
fi
homes=$(find "$root" -mindepth 1 -maxdepth 1 -type d | wc -l)
entries=$(find "$root" -mindepth 1 | wc -l)
wrong=$(find "$root" -mindepth 1 \
  \( -type d ! -perm 0700 -printf 'directory %m %p\n' \) -o \
  \( -type f ! -perm 0600 -printf 'file %m %p\n' \) -o \
  \( ! -type d ! -type f ! -type l -printf 'other (%y) %p\n' \))
if [ -n "$wrong" ]; then
  count=$(printf '%s\n' "$wrong" | wc -l)
  printf '%s\n' "$wrong" | head -n 100
  echo "$count of the $entries entries of $homes data homes have other rights than 0600 (files) and 0700 (directories); kept in $root"
  exit 1
fi
echo "$entries entries of $homes data homes: files 0600, directories 0700"
rm -rf "$root"
