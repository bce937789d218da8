# What the libraries' builds for other platforms share (sourced, not run):
# the versions of Debian's packages, their sources fetched through apt, and
# the build of one library with CMake. The caller sets `tag` (its messages'
# name) and, before fetch_sources, `work` (a scratch folder).
#
# The sources come through apt from the archive this machine already uses
# (the deb entries of /etc/apt/sources.list.d/ read as deb-src, with lists of
# their own: the machine's apt setup is left alone); apt checks them against
# the archive's signed index. Nothing is downloaded from anywhere else.

say() { echo "$tag: $*" >&2; }

# package=version of each binary package named, at apt's candidate version.
package_versions() {
  for package in "$@"; do
    version=$(apt-cache policy "$package" | sed -n 's/^  Candidate: //p')
    [ -n "$version" ] && [ "$version" != "(none)" ] || {
      echo "$tag: apt knows no version of $package" >&2
      exit 1
    }
    echo "$package=$version"
  done
}

# Fetches the source package of each package=version on standard input, at
# that version, into $work/src.
fetch_sources() {
  mkdir -p "$work/apt/parts" "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
  for sources in /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] || continue
    sed 's/^Types: *deb$/Types: deb-src/' "$sources" >"$work/apt/parts/$(basename "$sources")"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$work/apt/parts/sources.list"
  fi
  say "fetching the sources from the Debian archive"
  private_apt update >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
  mkdir "$work/src"
  wanted=$(while IFS== read -r package version; do
    source=$(apt-cache show "$package=$version" | sed -n 's/^Source: \([^ ]*\).*/\1/p' | head -n 1)
    echo "${source:-$package}=$version"
  done)
  # shellcheck disable=SC2086
  (cd "$work/src" && private_apt source $wanted) >"$work/source.log" 2>&1 ||
    { cat "$work/source.log" >&2; exit 1; }
}

private_apt() {
  apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/apt/parts" \
    -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache" \
    -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)" "$@"
}

# The unpacked source folder of a source package.
unpacked() { find "$work/src" -maxdepth 1 -type d -name "$1-[0-9]*" | head -n 1; }

# Builds and installs a configured build folder, its log kept beside it.
build() {
  cmake --build "$1" --parallel "$(nproc)" >>"$1.log" 2>&1 &&
    cmake --install "$1" >>"$1.log" 2>&1 || { tail -n 60 "$1.log" >&2; exit 1; }
}
