#!/usr/bin/env bash
# deb_test.sh BUILD_DIR: packs the .deb with CPack, checks its fields against
# the libraries the program links, unpacks it into a scratch root (dpkg -x)
# and starts the program there offscreen, so a file missing from the package
# fails here.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
build=$1
(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pack" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$scratch"/pack/silvar_*.deb 2>/dev/null | head -1)
check "package made" test -f "$deb"

depends=$(dpkg-deb -f "$deb" Depends)
check "Recommends the office's Writer" test "$(dpkg-deb -f "$deb" Recommends)" = "libreoffice-writer"
for p in libqt6widgets6 libqt6webenginewidgets6 libqt6webenginecore6-bin libsqlite3-0 libcurl4 libqt6keychain1; do
  check "depends on $p" grep -qw "$p" <<<"$depends"
done
# Every library the program links itself comes from a package the .deb names.
declare -A where
while read -r soname path; do where[$soname]=$path; done < <(ldd "$build/bin/silvar" | awk '/=> \//{print $1, $3}')
needed=$(objdump -p "$build/bin/silvar" | awk '/NEEDED/{print $2}')
check "the program links libraries" test -n "$needed"
for soname in $needed; do
  # By its path (also under a merged /usr), else by its name alone (the loader).
  pkg=""
  path=${where[$soname]:-}
  for p in ${path:+"$path" "$(realpath "$path")" "/usr$path"}; do
    pkg=$(dpkg -S "$p" 2>/dev/null | head -1 | cut -d: -f1)
    [ -n "$pkg" ] && break
  done
  [ -n "$pkg" ] || pkg=$(dpkg -S "*/$soname" 2>/dev/null | grep -m1 "/$soname\$" | cut -d: -f1)
  check "depends on ${pkg:-?} (for $soname)" grep -qw "${pkg:-no package found}" <<<"$depends"
done

root=$scratch/root
dpkg -x "$deb" "$root"
for f in usr/bin/silvar usr/share/silvar/system/phones.db usr/share/silvar/main/template.htm \
         usr/share/silvar/Drivers/BDE.exe usr/share/applications/ru.velmora.silvar.desktop \
         usr/share/metainfo/ru.velmora.silvar.metainfo.xml \
         usr/share/icons/hicolor/48x48/apps/ru.velmora.silvar.png; do
  check "packed: $f" test -s "$root/$f"
done

home=$scratch/home
start_installed "$root/usr/bin/silvar" "$scratch/empty" "$home"
code=$?
check "the unpacked program starts and ends cleanly (exit $code)" test $code -eq 0
((code == 0)) || cat "$home/output"
check "its user's folder made from the package" test -f "$home/.local/share/silvar/system/phones.cfg"
check "the catalog shown" test "$(tree_makers "$home")" -gt 0
check "no message at start" test ! -s "$home/dialogs"
finish
