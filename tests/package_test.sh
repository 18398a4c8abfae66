#!/usr/bin/env bash
# Installs what ./dev package wrote to dist/ the way users do, and checks each package: the .deb
# through apt (run as root and as a user who is not), the tarball unpacked in a temporary folder,
# the Windows installer, its uninstaller and the zip under Wine. Needs root. Whatever happens the
# machine is left as it was found: the .deb purged, no duet line in /etc/shells, Wine stopped.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(duet VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$PWD/dist/duet_${version}_amd64.deb
tarball=$PWD/dist/duet-$version-linux-x86_64.tar.gz
setup=$PWD/dist/duet-$version-win64-setup.exe
zip=$PWD/dist/duet-$version-win64.zip
for f in "$deb" "$tarball" "$setup" "$zip"; do
    [ -f "$f" ] || { echo "package-test: no $f (run ./dev package first)" >&2; exit 1; }
done
installed() { [ -n "$(dpkg-query -W -f='${db:Status-Abbrev}' duet 2>/dev/null)" ]; }
if installed; then
    echo "package-test: duet is installed already, and this test would remove it" >&2
    exit 1
fi

tmp=$(mktemp -d /tmp/duet-package-test.XXXXXX)
chmod 755 "$tmp"  # the user who is not root runs the unpacked tarball too
export WINEPREFIX=$tmp/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    # An install cut short may leave dpkg at work a little longer: try until its lock is free.
    local tries=0
    while installed && ! dpkg --purge duet >/dev/null 2>&1; do
        if [ $((tries += 1)) -gt 60 ]; then echo "package-test: could not purge duet" >&2; break; fi
        sleep 2
    done
    if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM  # through the exit, so the clean-up runs then too

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
expect() {  # WHAT EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then echo "ok: $1"; else fail "$1: expected $(printf %q "$2"), got $(printf %q "$3")"; fi
}
title=$'\e]2;duet\a'
as_user() {
    (cd / && runuser -u nobody -- timeout 60 env -i PATH=/usr/local/bin:/usr/bin:/bin "$@" 2>&1)
}
# Wine gets a time limit, so that a hung installer fails its check instead of stalling CI.
wine_bin=$(command -v wine) wineserver_bin=$(command -v wineserver)
wine() { timeout 300 "$wine_bin" "$@"; }
wineserver() { timeout 300 "$wineserver_bin" "$@"; }

echo "== the Debian package"
lintian_report=$(lintian --fail-on error "$deb" 2>&1) || fail "lintian reports an error"
grep -v "running with root privileges" <<<"$lintian_report" || true
# Without the recommended sound libraries, so that the purge leaves the machine as it was.
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" \
    >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log"; fail "apt-get install $deb"; exit 1; }
files=$(dpkg -L duet)
expect "/etc/shells lists it" /usr/bin/duet "$(grep -x /usr/bin/duet /etc/shells || true)"
expect "a user runs duet from PATH" "${title}ok" "$(as_user LANG=C.UTF-8 duet -c 'echo ok')"
expect "a plug-in from /etc/duet/cmd" "${title}Hello from a plug-in! [x]" "$(as_user duet -c 'hello x')"
expect "--version" "duet $version" "$(as_user duet --version)"
expect "man -w duet" /usr/share/man/man1/duet.1.gz "$(man -w duet)"
expect "man duet without warnings" "" "$(man --warnings -E UTF-8 duet 2>&1 >/dev/null)"

# The packs are conffiles under /etc, reached from the installation's lang/; config.json is
# none, made from the English pack at installation.
expect "lang/ is a link to /etc/duet/lang" /etc/duet/lang "$(readlink /usr/lib/duet/lang)"
expect "the packs are conffiles, config.json is none" \
    "/etc/duet/lang/en.json /etc/duet/lang/list.txt /etc/duet/lang/ru.json" \
    "$(dpkg-query -W -f='${Conffiles}' duet | awk '$1 ~ /lang|config/ {print $1}' | sort | xargs)"
en=$(sha256sum </etc/duet/lang/en.json)
expect "config.json made from the English pack" "$en" "$(sha256sum </etc/duet/config.json)"
expect "a user under a pack's locale goes on" "${title}ok" "$(as_user LANG=ru_RU.UTF-8 duet -c 'echo ok')"
expect "a user may not rewrite config.json" "$en" "$(sha256sum </etc/duet/config.json)"
# Root's starts in two locales each write their pack over config.json, as every start does.
for code in ru en; do
    expect "root under LANG=${code}_XX.UTF-8" "${title}ok" "$(LANG=${code}_XX.UTF-8 duet -c 'echo ok')"
    expect "root's start wrote the $code pack" "$(sha256sum </etc/duet/lang/$code.json)" \
        "$(sha256sum </etc/duet/config.json)"
done
expect "config.json stays a link" /etc/duet/config.json "$(readlink /usr/lib/duet/config.json)"
# After root's Russian start a user in the C locale still reads English, and an administrator's
# edit of the English pack reaches them.
LANG=ru_RU.UTF-8 duet -c '' >/dev/null
missing() { as_user LANG=C duet -c 'cd /nonexistent'; }
expect "a user in the C locale reads the English pack" \
    "${title}/nonexistent$(sed -n 's/^ *"cd_error": "\(.*\)",\{0,1\}$/\1/p' /etc/duet/lang/en.json)" \
    "$(missing)"
cp /etc/duet/lang/en.json "$tmp/en.json"
sed -i 's/"cd_error": "[^"]*"/"cd_error": " is not here (edited)"/' /etc/duet/lang/en.json
expect "the administrator's edit of the pack" "${title}/nonexistent is not here (edited)" "$(missing)"
cp "$tmp/en.json" /etc/duet/lang/en.json
expect "dpkg --verify after root's starts: nothing changed" "" "$(dpkg --verify duet || true)"

dpkg --purge duet >/dev/null 2>&1 || fail "dpkg --purge duet"
left=""
while IFS= read -r f; do
    # The folders it shares with other packages stay; its own go.
    [ -d "$f" ] && [ ! -L "$f" ] && [[ $f != *duet* ]] && continue
    if [ -e "$f" ] || [ -L "$f" ]; then left+="$f "; fi
done <<<"$files"
expect "dpkg --purge leaves none of its files" "" "$left"
expect "dpkg --purge removes /etc/duet" no "$([ -e /etc/duet ] && echo yes || echo no)"
expect "dpkg --purge takes it out of /etc/shells" "" "$(grep duet /etc/shells || true)"

echo "== the tarball"
mkdir -p "$tmp/opt" "$tmp/bin"
tar -xzf "$tarball" -C "$tmp/opt"
ln -s "$tmp/opt/duet-$version/duet" "$tmp/bin/duet"
expect "the unpacked folder runs through a link" "${title}Hello from a plug-in! [x]" \
    "$(as_user "$tmp/bin/duet" -c 'hello x')"

echo "== the Windows installer and zip"
wine wineboot --init >/dev/null 2>&1
win_path() { wine cmd /c echo "$1" 2>/dev/null | tr -d '\r'; }
local_app_data=$(win_path %LOCALAPPDATA%)
dir=$(winepath -u "$local_app_data\\Programs\\duet" 2>/dev/null)
start_menu=$(winepath -u "$(win_path %APPDATA%)\\Microsoft\\Windows\\Start Menu\\Programs" 2>/dev/null)
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\duet'
user_path() {  # the value of the user's Path
    wine reg query 'HKCU\Environment' /v Path 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *Path *REG_[A-Z_]*SZ *//p'
}
# A Path the user already has: the installer adds to it, the uninstaller gives it back whole.
wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d 'C:\tools;%USERPROFILE%\bin' /f \
    >/dev/null 2>&1
before_path=$(user_path)
bat_value() { grep -o '"extensions_file": "[^"]*"' "$1/config.json"; }
key() { wine reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1 && echo yes || echo no; }
display_icon() {
    wine reg query "$uninstall_key" /v DisplayIcon 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *DisplayIcon *REG_[A-Z_]*SZ *//p'
}
# Whether a shortcut names an icon of its own: HasIconLocation in the .lnk's link flags.
lnk_icon() {
    python3 -c 'import sys; print("yes" if open(sys.argv[1], "rb").read()[0x14] & 0x40 else "no")' "$1"
}

wine "$setup" /S && wineserver -w
expect "the installer put duet.exe in %LOCALAPPDATA%\\Programs\\duet" yes \
    "$([ -f "$dir/duet.exe" ] && echo yes || echo no)"
expect "the installer's config.json says bat" '"extensions_file": "bat"' "$(bat_value "$dir")"
expect "the installed duet.exe runs" "${title}ok" "$(wine "$dir/duet.exe" -c "echo ok" | tr -d '\r')"
expect "the installed sample plug-in runs" "${title}Hello from a plug-in! [x]" \
    "$(wine "$dir/duet.exe" -c "hello x" | tr -d '\r')"
expect "the user's Path gains it" "$before_path;$local_app_data\\Programs\\duet" "$(user_path)"
expect "a Start-menu entry" yes "$([ -f "$start_menu/duet.lnk" ] && echo yes || echo no)"
expect "listed among the user's installed apps" yes "$(key)"
expect "the uninstall entry shows duet.exe's icon" "$local_app_data\\Programs\\duet\\duet.exe,0" \
    "$(display_icon)"
expect "the Start-menu entry shows duet.exe's icon" yes "$(lnk_icon "$start_menu/duet.lnk")"

wine "$dir/Uninstall.exe" /S && wineserver -w
expect "the uninstaller removed the folder" no "$([ -e "$dir" ] && echo yes || echo no)"
expect "the user's Path is as it was" "$before_path" "$(user_path)"
expect "the Start-menu entry is gone" no "$([ -e "$start_menu/duet.lnk" ] && echo yes || echo no)"
expect "no longer listed" no "$(key)"

unzip -q "$zip" -d "$tmp/zip"
expect "the zip's config.json says bat" '"extensions_file": "bat"' \
    "$(bat_value "$tmp/zip/duet-$version")"
expect "the unpacked zip runs" "${title}ok" \
    "$(wine "$tmp/zip/duet-$version/duet.exe" -c "echo ok" | tr -d '\r')"

if [ "$failures" -ne 0 ]; then
    echo "package-test: $failures checks failed"
    exit 1
fi
echo "package-test: every check passed"
