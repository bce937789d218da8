#!/bin/sh
# Undoes the last `cmake --install` of a build folder (`cmake --build BUILD --target
# uninstall`): removes the files its install_manifest.txt lists, each only if it is still the
# file installed, then the folders that install made, if empty. It refuses, and touches
# nothing, when the install went to DESTDIR (the manifest's paths are not where the files
# went) or when the manifest and the install's record disagree. A staged install after a real
# one leaves the real one's record (noting where it staged): that real install is undone.
#
# usage: cmake/uninstall.sh BUILD_DIR
set -eu
build=${1:?usage: uninstall.sh BUILD_DIR}
manifest=$build/install_manifest.txt
record=$build/install_record.txt

refuse() {
  echo "uninstall: $*; nothing removed" >&2
  exit 1
}

[ -f "$manifest" ] || refuse "no $manifest: nothing was installed from this build folder"
[ -f "$record" ] || refuse "no $record: this build folder's install is not one it can undo"
destdir=$(sed -n 's/^destdir //p' "$record")
prefix=$(sed -n 's/^prefix //p' "$record")
[ -z "$destdir" ] ||
  refuse "the last install was staged in DESTDIR=$destdir: remove that folder instead"
[ -n "$prefix" ] || refuse "$record names no prefix"
prefix=${prefix%/}

work=$(mktemp -d "${TMPDIR:-/tmp}/pelinvort-uninstall.XXXXXX")
trap 'rm -rf "$work"' EXIT
sed -n 's/^file //p' "$record" >"$work/files"
sed -n 's/^folder //p' "$record" >"$work/folders"

# The manifest and the record list the same files, all under the prefix; after a staged
# install (the record notes it: the real install's record is kept) the manifest is the staged
# one's, every path under the prefix it was staged for.
staged=$(sed -n 's/^staged //p' "$record")
staged_prefix=$(sed -n 's/^staged-prefix //p' "$record")
grep -v '^$' "$manifest" | LC_ALL=C sort >"$work/manifest" || true
cut -d' ' -f2- "$work/files" | LC_ALL=C sort >"$work/listed"
if [ -n "$staged" ]; then
  staged_prefix=${staged_prefix%/}
  while read -r path; do
    case $path in
    "$staged_prefix"/*) ;;
    *) refuse "$manifest is not the one of the install staged in $staged, which $record notes" ;;
    esac
  done <"$work/manifest"
else
  cmp -s "$work/manifest" "$work/listed" ||
    refuse "$manifest is not the one of the install recorded in $record"
fi
while read -r path; do
  case $path in
  "$prefix"/*) ;;
  *) refuse "$path is not under the prefix $prefix" ;;
  esac
done <"$work/listed"

# Every file still there is still the one installed: all checked before any goes.
: >"$work/remove"
while read -r hash path; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    [ -f "$path" ] && [ ! -L "$path" ] &&
      [ "$(sha256sum <"$path" | cut -d' ' -f1)" = "$hash" ] ||
      refuse "$path has changed since it was installed (another package's?)"
    printf '%s\n' "$path" >>"$work/remove"
  fi
done <"$work/files"

files=0
while read -r path; do
  rm -f "$path"
  files=$((files + 1))
done <"$work/remove"
# Deepest first; a folder that holds files the install did not put there stays.
folders=0
awk '{ print length($0) "\t" $0 }' "$work/folders" | sort -rn | cut -f2- >"$work/deepest"
while read -r dir; do
  if rmdir "$dir" 2>/dev/null; then
    folders=$((folders + 1))
  elif [ -d "$dir" ]; then
    echo "uninstall: kept $dir: it holds files the install did not put there" >&2
  fi
done <"$work/deepest"
rm -f "$record"
echo "uninstall: removed $files files and $folders folders from $prefix"
[ -z "$staged" ] || echo "uninstall: the install staged in $staged is left as it is"
