# What the libraries' builds for other platforms share (sourced, not run):
# the versions of Debian's packages, their sources fetched through apt, and
# the build of one library with CMake, and the builds of the libraries the
# page and Windows make alike. The caller sets `tag` (its messages' name),
# before fetch_sources `work` (a scratch folder), and before the builds
# `staging` (the prefix) and `configure` (its own CMake call: source folder,
# build folder, options...).
#
# The sources come through apt from the archive this machine already uses
# (the deb entries of /etc/apt/sources.list.d/ read as deb-src, with lists of
# their own: the machine's apt setup is left alone); apt checks them against
# the archive's signed index. Nothing is downloaded from anywhere else.

say() { echo "$tag: $*" >&2; }

# package=version of each binary package named, at apt's candidate version:
# one reading of apt's cache for all of them.
package_versions() {
  # Read in C: apt translates "Candidate:".
  LC_ALL=C LANGUAGE= apt-cache policy "$@" 2>/dev/null | awk -v tag="$tag" -v wanted="$*" '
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

# SDL2_image with stb_image for PNG and JPEG and no other format, then any
# options of the caller's own.
build_sdl2_image() {
  say "building SDL2_image (stb_image for PNG and JPEG)"
  image=$(unpacked libsdl2-image)
  configure "$image" "$work/image" -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_VENDORED=OFF \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JXL=OFF \
    -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF \
    -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
    -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF \
    -DSDL2IMAGE_JPG=ON -DSDL2IMAGE_PNG=ON -DSDL2_DIR="$staging/lib/cmake/SDL2" "$@"
  build "$work/image"
  cp "$image/LICENSE.txt" "$staging/licences/SDL2_image.txt"
}

# freetype for TrueType alone, with the caller's choice of zlib (the option
# that disables or requires it).
build_freetype() {
  freetype=$(unpacked freetype)
  configure "$freetype" "$work/freetype" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_BROTLI=ON "$@"
  build "$work/freetype"
  cp "$freetype/LICENSE.TXT" "$staging/licences/freetype.txt"
  cp "$freetype/docs/FTL.TXT" "$staging/licences/freetype-FTL.txt"
}

# SDL2_ttf on the SDL2 and freetype built before it.
build_sdl2_ttf() {
  say "building SDL2_ttf"
  ttf=$(unpacked libsdl2-ttf)
  configure "$ttf" "$work/ttf" -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_VENDORED=OFF \
    -DSDL2TTF_SAMPLES=OFF -DSDL2_DIR="$staging/lib/cmake/SDL2" \
    -DFREETYPE_INCLUDE_DIRS="$staging/include/freetype2" \
    -DFREETYPE_LIBRARY="$staging/lib/libfreetype.a"
  build "$work/ttf"
  cp "$ttf/LICENSE.txt" "$staging/licences/SDL2_ttf.txt"
}
