#!/usr/bin/env bash
# tests/package/check_package.sh BUILD_DIR: makes the Debian package from a
# built tree (cpack -G DEB) and checks what a user would get from it: the
# control fields, every file it must hold and nothing else, the desktop entry,
# the AppStream metadata, the manual pages, the completion, and the programs
# unpacked into a throw-away root, with their libraries resolved, running.
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zv-package.XXXXXX")
window_pid=
cleanup() {
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
step() { echo "-- $* ($(( $(date +%s%N) / 1000000 - t0 )) ms)"; }
t0=$(( $(date +%s%N) / 1000000 ))

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
appstream_id=io.github.zandrovelkis.zandrovelkis

# The package.
if ! (cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack -G DEB" >&2
  exit 1
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb, got: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
step "built $(basename "$deb"), $(stat -c %s "$deb") bytes"

# Control fields: dependencies computed from the binaries (libc and Qt appear
# only if dpkg-shlibdeps ran), a maintainer with an address, a section, and a
# description with a summary line and a body.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zandrovelkis ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project says $version"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
[ -n "$(field Section)" ] || fail "no Section"
depends=$(field Depends)
for dep in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
  [[ ", $depends," == *", $dep "* || ", $depends," == *", $dep,"* ]] || fail "Depends lacks $dep: $depends"
done
description=$(field Description)
[ "$(printf '%s\n' "$description" | wc -l)" -gt 1 ] || fail "Description has no body beyond its summary"
long=$(printf '%s\n' "$description" | awk 'length($0) > 80')
[ -z "$long" ] || fail "Description lines over 80 columns: $long"
[ -n "$(field Homepage)" ] || fail "no Homepage"

# The file list: each item, and nothing the package should not carry.
expected=(
  ./usr/bin/zandrovelkis
  ./usr/bin/zandrovelkis-cli
  ./usr/share/applications/zandrovelkis.desktop
  ./usr/share/icons/hicolor/scalable/apps/zandrovelkis.svg
  "./usr/share/metainfo/$appstream_id.metainfo.xml"
  ./usr/share/man/man1/zandrovelkis.1.gz
  ./usr/share/man/man1/zandrovelkis-cli.1.gz
  ./usr/share/man/zh_CN/man1/zandrovelkis.1.gz
  ./usr/share/man/zh_CN/man1/zandrovelkis-cli.1.gz
  ./usr/share/bash-completion/completions/zandrovelkis-cli
  ./usr/share/kio/servicemenus/zandrovelkis.desktop
  ./usr/share/nemo/actions/zandrovelkis.nemo_action
  ./usr/share/Thunar/sendto/zandrovelkis.desktop
  ./usr/share/nautilus-python/extensions/zandrovelkis_menu.py
  ./usr/share/caja-python/extensions/zandrovelkis_menu.py
)
# Every size drawn in res/icons goes in.
for png in "$src"/res/icons/zandrovelkis-*.png; do
  size=${png##*-}; size=${size%.png}
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/zandrovelkis.png")
done
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$work/files"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
while read -r f; do fail "missing from the package: $f"; done < <(comm -13 "$work/files" "$work/expected")
while read -r f; do fail "unexpected in the package: $f"; done < <(comm -23 "$work/files" "$work/expected")
step "control fields and file list"

# Unpacked into a throw-away root, as dpkg would install it.
root=$work/root
dpkg -x "$deb" "$root"

desktop-file-validate "$root/usr/share/applications/zandrovelkis.desktop" || fail "desktop-file-validate"
# The entry must start a program and show an icon that the package installs.
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$root/usr/share/applications/zandrovelkis.desktop")
icon_name=$(sed -n 's/^Icon=//p' "$root/usr/share/applications/zandrovelkis.desktop")
[ -x "$root/usr/bin/$exec_name" ] || fail "desktop entry's Exec '$exec_name' is not in usr/bin"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] || fail "desktop entry's Icon '$icon_name' is not installed"

# The file managers' items: Thunar's is a plain desktop entry; KIO's service
# menu has KDE's own type, whose keys the validator knows only for
# applications. Their tests (tests/e2e) run them; here, that they are sound
# as packaged.
desktop-file-validate "$root/usr/share/Thunar/sendto/zandrovelkis.desktop" || fail "desktop-file-validate Thunar/sendto"
kio_complaints=$(desktop-file-validate "$root/usr/share/kio/servicemenus/zandrovelkis.desktop" 2>&1 \
  | grep -v 'but the type is "Service" while this key is only valid for type "Application"' || true)
[ -z "$kio_complaints" ] || fail "desktop-file-validate kio/servicemenus: $kio_complaints"
python3 -m py_compile "$root/usr/share/nautilus-python/extensions/zandrovelkis_menu.py" \
  || fail "the Nautilus extension does not compile"
[[ $(field Suggests) == *python3-nautilus* && $(field Suggests) == *python3-caja* ]] \
  || fail "Suggests lacks the Python bindings of Nautilus and Caja: $(field Suggests)"

metainfo=$root/usr/share/metainfo/$appstream_id.metainfo.xml
# --no-net: the screenshot and home page are checked for form, not fetched.
appstreamcli validate --no-net --explain "$metainfo" >"$work/appstream.log" 2>&1 \
  || { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
grep -q "<launchable type=\"desktop-id\">zandrovelkis.desktop</launchable>" "$metainfo" \
  || fail "metainfo does not launch zandrovelkis.desktop"
grep -q '<summary>' "$metainfo" || fail "metainfo has no English summary"
grep -q '<summary xml:lang="zh-CN">' "$metainfo" || fail "metainfo has no Chinese summary"
grep -q '<image[^>]*>https://[^<]*screenshot\.png</image>' "$metainfo" || fail "metainfo has no screenshot URL"
step "desktop entry and AppStream metadata"

# Manual pages: no groff warnings, and the command line's synopsis is what
# its --help prints (the English page names the argument FILE).
cli=$root/usr/bin/zandrovelkis-cli
render() { LC_ALL=C.UTF-8 MANWIDTH=200 MANROFFSEQ='' man -E UTF-8 "$@" 2>&1; }
for page in "$root"/usr/share/man/man1/*.1.gz "$root"/usr/share/man/zh_CN/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANROFFSEQ='' man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) \
    || fail "man cannot render $page"
  [ -z "$warnings" ] || fail "man --warnings on ${page#$root}: $warnings"
done
synopsis() {
  render -l "$1" | sed -n "/^$2\$/,/^\$/p" | sed '1d;$d; s/^ *//; s/[‐−]/-/g'
}
usage=$("$cli" --help | sed -n '1,/^$/p' | sed '/^$/d; s/^用法: //; s/^ *//')
[ -n "$usage" ] || fail "zandrovelkis-cli --help printed no usage"
diff <(printf '%s\n' "$usage") <(synopsis "$root/usr/share/man/zh_CN/man1/zandrovelkis-cli.1.gz" 概要) \
  || fail "Chinese manual's synopsis differs from --help"
diff <(printf '%s\n' "$usage" | sed 's/文件/FILE/g') <(synopsis "$root/usr/share/man/man1/zandrovelkis-cli.1.gz" SYNOPSIS) \
  || fail "English manual's synopsis differs from --help"
step "manual pages"

# The programs: every library found, the command line runs from the root.
for bin in "$root"/usr/bin/*; do
  file -b "$bin" | grep -q 'ELF.*stripped' && ! file -b "$bin" | grep -q 'not stripped' \
    || fail "$(basename "$bin") is not a stripped ELF: $(file -b "$bin")"
  missing=$(ldd "$bin" | grep 'not found' || true)
  [ -z "$missing" ] || fail "ldd $(basename "$bin"): $missing"
done
[ "$("$cli" --version)" = "zandrovelkis-cli $version" ] || fail "zandrovelkis-cli --version printed '$("$cli" --version)'"
printf 'plain text\n' >"$work/file.txt"
printf 'pw\n' | "$cli" encrypt "$work/file.txt" >"$work/out.txt" || fail "installed zandrovelkis-cli encrypt: $(cat "$work/out.txt")"
"$cli" status "$work/file.txt" | grep -q '文件加密1层' || fail "installed zandrovelkis-cli status after encrypt"
printf 'pw\n' | "$cli" decrypt "$work/file.txt" >"$work/out.txt" || fail "installed zandrovelkis-cli decrypt: $(cat "$work/out.txt")"
[ "$(cat "$work/file.txt")" = "plain text" ] || fail "the file did not come back after encrypt and decrypt"
# The window, offscreen: it must get as far as its event loop and stay there.
QT_QPA_PLATFORM=offscreen "$root/usr/bin/zandrovelkis" "$work/file.txt" >"$work/window.log" 2>&1 &
window_pid=$!
sleep 2
if kill -0 "$window_pid" 2>/dev/null; then
  kill "$window_pid"
  wait "$window_pid" 2>/dev/null || true
else
  wait "$window_pid" && rc=0 || rc=$?
  fail "the installed window ended at once (status $rc): $(cat "$work/window.log")"
fi
window_pid=
step "programs from the unpacked root"

# Completion, with and without the bash-completion library.
complete_line() { # LIBRARY WORDS... -> the candidates, one a line
  local lib=$1; shift
  (cd "$work/comp" && bash --norc --noprofile -c '
     [ -n "$1" ] && . "$1"; shift
     . "$0"
     COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
     COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
     _zandrovelkis_cli zandrovelkis-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
     printf "%s\n" "${COMPREPLY[@]}"' "$root/usr/share/bash-completion/completions/zandrovelkis-cli" "$lib" "$@")
}
expect_completion() { # LIBRARY WANTED UNWANTED WORDS...
  local lib=$1 want=$2 unwanted=$3; shift 3
  local got
  got=$(complete_line "$lib" "$@" | sort | tr '\n' ' ')
  for w in $want; do [[ " $got" == *" $w "* ]] || fail "completing '$*' (${lib:-no library}): no $w in: $got"; done
  for w in $unwanted; do [[ " $got" != *" $w "* ]] || fail "completing '$*' (${lib:-no library}): $w in: $got"; done
}
mkdir -p "$work/comp" && touch "$work/comp/report.pdf" "$work/comp/-odd.txt"
libs=("")
[ -f /usr/share/bash-completion/bash_completion ] && libs+=(/usr/share/bash-completion/bash_completion)
for lib in "${libs[@]}"; do
  expect_completion "$lib" "status encrypt decrypt --help --version" "report.pdf" zandrovelkis-cli ""
  expect_completion "$lib" "encrypt" "decrypt status" zandrovelkis-cli enc
  expect_completion "$lib" "--full --max -r --recursive --help --version" "report.pdf" zandrovelkis-cli encrypt -
  expect_completion "$lib" "-r --recursive --help --version" "--full --max" zandrovelkis-cli status -
  expect_completion "$lib" "report.pdf" "" zandrovelkis-cli decrypt --full rep
  expect_completion "$lib" "" "report.pdf --full" zandrovelkis-cli encrypt --max ""
  expect_completion "$lib" "-odd.txt" "--full" zandrovelkis-cli encrypt -- -
done
step "bash completion (${#libs[@]} way(s))"

if [ "$failures" -gt 0 ]; then
  echo "package checks: $failures failure(s)" >&2
  exit 1
fi
echo "package checks passed"
