#!/usr/bin/env bash
# The Debian package as an administrator gets it:  installed-package.sh PACKAGE.deb
#  - lintian finds no error and no warning;
#  - its control fields name the dependencies a user needs, and every file lies below /usr;
#  - unpacked into a scratch root (dpkg -x), its programs export a section as PDF and create and
#    check an SQLite question database, and its desktop file and metainfo validate;
#  - under CI=true it is also installed on the machine with apt, its programs run from /usr/bin,
#    and it is purged again, leaving none of its files behind.
# A missing tool skips the test (exit 77), except under CI=true, where it fails.
set -euo pipefail

deb=$(realpath "$1")
ci=${CI:-}
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for tool in lintian dpkg-deb pdftotext desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    if [[ $ci == true ]]; then
      echo "$tool is not installed (scripts/deps installs it); CI=true: this must not be skipped" >&2
      exit 1
    fi
    echo "$tool is not installed (scripts/deps installs it): skipped" >&2
    exit 77
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
upstream_version=$(dpkg-deb -f "$deb" Version)
upstream_version=${upstream_version%-*}

echo "== lintian"
lintian --fail-on error,warning --tag-display-limit 0 "$deb" || fail "lintian reports the package"

echo "== control fields"
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
# libqt6widgets6 and libc6 come from the binaries themselves (dpkg-shlibdeps), the SQL drivers
# are plugins that no binary links.
for package in libc6 libqt6widgets6 libqt6sql6 libqt6sql6-sqlite; do
  grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
for package in libqt6sql6-psql libqt6sql6-odbc; do
  grep -qE "(^|, )$package( |,|$)" <<<"$recommends" || fail "Recommends lacks $package: $recommends"
done

echo "== paths"
# dpkg-deb -c lists ./usr/... ; the root itself (./) is the only entry allowed outside /usr.
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -vE '^\./(usr/.*)?$' || true)
[[ -z $outside ]] || fail "files outside /usr: $outside"

# Runs the programs below ROOT (a scratch root or /) as an administrator would after installing.
check_programs() {
  local root=$1 work=$2
  mkdir -p "$work"
  local version
  version=$("$root/usr/bin/brivane" --version)
  [[ $version == "brivane $upstream_version" ]] || fail "$root/usr/bin/brivane --version says '$version'"

  (cd "$work" && QT_QPA_PLATFORM=offscreen "$root/usr/bin/brivane" --export section.pdf) ||
    fail "$root/usr/bin/brivane --export section.pdf failed"
  if [[ -s $work/section.pdf ]]; then
    local text
    text=$(pdftotext "$work/section.pdf" - 2>&1)
    grep -q "Section 01 - 4 Questions" <<<"$text" ||
      fail "the exported PDF lacks the section's title; pdftotext read: ${text:0:300}"
  else
    fail "brivane --export section.pdf wrote no PDF"
  fi

  local db=sqlite:$work/questions.db output
  output=$("$root/usr/bin/brivane-db" init "$db" 2>&1) || fail "brivane-db init: $output"
  grep -q "Created the question tables" <<<"$output" || fail "brivane-db init said: $output"
  output=$("$root/usr/bin/brivane-db" check "$db" 2>&1) || fail "brivane-db check: $output"
  [[ $output == "The question database is complete." ]] || fail "brivane-db check said: $output"
  # The viewer reads what the tool wrote.
  (cd "$work" && "$root/usr/bin/brivane" --database "$db" --export from-db.json) ||
    fail "brivane --database on the new database failed"
}

echo "== unpacked into a scratch root"
root=$scratch/root
dpkg-deb -x "$deb" "$root"
check_programs "$root" "$scratch/unpacked"
# desktop-file-validate prints hints but exits 0 for them: any output fails too.
if ! output=$(desktop-file-validate "$root/usr/share/applications/org.brivane.Brivane.desktop" 2>&1) ||
  [[ -n $output ]]; then
  fail "desktop-file-validate: $output"
fi
# The metainfo as installed, with the desktop file and icon it names where software centres look.
appstreamcli validate-tree --no-net --strict "$root" || fail "appstreamcli validate-tree"
for page in brivane brivane-db; do
  if ! output=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null) || [[ -n $output ]]; then
    fail "man $page: $output"
  fi
done

if [[ $ci == true ]]; then
  echo "== installed on this machine with apt (CI=true)"
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  if dpkg-query -W -f='${Status}' brivane 2>/dev/null | grep -q "install ok installed"; then
    fail "brivane is installed already; the test would remove it"
  else
    apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=120)
    "${apt[@]}" install "$deb" >/dev/null || fail "apt-get install $deb"
    files=$(dpkg-query -L brivane)
    check_programs / "$scratch/installed"
    [[ $(command -v brivane) == /usr/bin/brivane ]] || fail "brivane is not on PATH once installed"
    "${apt[@]}" purge brivane >/dev/null || fail "apt-get purge brivane"
    if dpkg-query -W -f='${Status}' brivane 2>/dev/null | grep -q installed; then
      fail "brivane is still known to dpkg after purge: $(dpkg-query -W -f='${Status}' brivane)"
    fi
    # Directories shared with other packages (/usr/bin, /usr/share/applications) stay.
    while read -r path; do
      if [[ -e $path && ! -d $path ]] || [[ -d $path && $path == */brivane ]]; then
        fail "$path is left after purge"
      fi
    done <<<"$files"
  fi
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures check(s) failed for $deb" >&2
  exit 1
fi
echo "$deb: all checks passed"
