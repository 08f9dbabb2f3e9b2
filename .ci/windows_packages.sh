# The Windows build's own needs: the cross compiler, Wine and the libmpg123 source from Debian.
# Sourced after .ci/packages.sh, whose ensure_packages does the installing.

# The -posix compiler: the -win32 thread model has no std::mutex or std::recursive_mutex.
SONVALTRIX_WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix
  wine64 wine
  bzip2 xz-utils patch
)

ensure_windows_packages() {
  local linux=("${SONVALTRIX_PACKAGES[@]}") rc=0
  SONVALTRIX_PACKAGES=("${SONVALTRIX_WINDOWS_PACKAGES[@]}")
  ensure_packages || rc=$?
  SONVALTRIX_PACKAGES=("${linux[@]}")
  return $rc
}

# True when apt knows a source stanza, in either the one-line or the deb822 form.
has_deb_src() {
  grep -qsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
    grep -qsE '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources
}

# Adds deb-src stanzas that copy the machine's own deb stanzas, so the sources come from the
# same archive (and snapshot) as the installed libmpg123.
add_deb_src() {
  local f out=/etc/apt/sources.list.d/sonvaltrix-deb-src
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[ \t]*deb([ \t]|\n|$)/ { sub(/Types:[ \t]*deb/, "Types: deb-src"); print }' "$f"
  done >"$out.sources"
  [ -s "$out.sources" ] || rm -f "$out.sources"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$f"
  done >"$out.list"
  [ -s "$out.list" ] || rm -f "$out.list"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null >&2
}

# Checks every file the .dsc lists (SHA-256) but the detached signature, which the archive lacks.
verify_dsc() {
  local dir=$1 dsc=$2 sum size name n=0
  while read -r sum size name; do
    case "$name" in *.asc) continue ;; esac
    [ -f "$dir/$name" ] || { echo "missing $name" >&2; return 1; }
    [ "$(stat -c %s "$dir/$name")" = "$size" ] || { echo "wrong size: $name" >&2; return 1; }
    echo "$sum  $dir/$name" | sha256sum --quiet -c - || return 1
    n=$((n + 1))
  done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dsc")
  [ $n -ge 2 ]
}

# The .dsc in $1, if one is there (an empty answer, not a failure, when none is).
first_dsc() {
  local f
  for f in "$1"/mpg123_*.dsc; do [ -e "$f" ] && { echo "$f"; return 0; }; done
  return 0
}

# Leaves the patched libmpg123 source of the installed Debian version in $1/mpg123-src.
fetch_mpg123_source() {
  local dir=$1 version dsc
  [ -f "$dir/mpg123-src/.patched" ] && return 0
  version=$(dpkg-query -W -f='${source:Version}' libmpg123-dev)
  mkdir -p "$dir/download" || return 1
  dsc=$(first_dsc "$dir/download")
  if [ -z "$dsc" ] || ! verify_dsc "$dir/download" "$dsc" 2>/dev/null; then
    if ! has_deb_src; then
      if [ "$(id -u)" -ne 0 ]; then
        echo "apt has no deb-src stanza for the libmpg123 source: run as root once" >&2
        return 1
      fi
      add_deb_src
    fi
    # Exits 100 because the archive has no orig.tar.bz2.asc; the files that matter arrive.
    (cd "$dir/download" && apt-get source --download-only -qq "mpg123=$version" </dev/null >&2) || true
    dsc=$(first_dsc "$dir/download")
    [ -n "$dsc" ] || { echo "apt-get source mpg123 gave no .dsc" >&2; return 1; }
    verify_dsc "$dir/download" "$dsc" || { echo "libmpg123 source does not match its .dsc" >&2; return 1; }
  fi
  # Runs as a logged step, where a failure must be returned by hand.
  rm -rf "$dir/mpg123-src" && mkdir -p "$dir/mpg123-src" || return 1
  tar -xjf "$dir"/download/mpg123_*.orig.tar.bz2 -C "$dir/mpg123-src" --strip-components=1 || return 1
  tar -xJf "$dir"/download/mpg123_*.debian.tar.xz -C "$dir/mpg123-src" || return 1
  local p
  if [ -f "$dir/mpg123-src/debian/patches/series" ]; then
    while read -r p _; do
      case "$p" in '' | '#'*) continue ;; esac
      patch -s -p1 -d "$dir/mpg123-src" <"$dir/mpg123-src/debian/patches/$p" || return 1
    done <"$dir/mpg123-src/debian/patches/series"
  fi
  touch "$dir/mpg123-src/.patched"
}
