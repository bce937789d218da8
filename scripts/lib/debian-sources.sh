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

# package=version of each binary package named, at apt's candidate version:
# one reading of apt's cache for all of them.
package_versions() {
  apt-cache policy "$@" 2>/dev/null | awk -v tag="$tag" -v wanted="$*" '
    /^[^ ]/ { name = $0; sub(/:$/, "", name) }
    /^  Candidate: / { candidate[name] = $2 }
    END {
      count = split(wanted, names, " ")
      for (i = 1; i <= count; i++) {
        version = candidate[names[i]]
        if (version == "" || version == "(none)") {
          printf "%s: apt knows no version of %s\n", tag, names[i] > "/dev/stderr"
          exit 1
        }
        print names[i] "=" version
      }
    }'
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
  # Each binary package's source package (its own name when apt names none),
  # from one reading of apt's cache.
  pairs=$(cat)
  # shellcheck disable=SC2086
  wanted=$({ echo "$pairs" | sed 's/^/wanted /' && apt-cache show $pairs; } | awk '
    /^wanted / { split($2, pair, "="); order[++count] = pair[1]; version[pair[1]] = pair[2] }
    /^Package: / { package = $2 }
    /^Source: / { if (!(package in source)) source[package] = $2 }
    END {
      for (i = 1; i <= count; i++) {
        name = (order[i] in source) ? source[order[i]] : order[i]
        print name "=" version[order[i]]
      }
    }')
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
