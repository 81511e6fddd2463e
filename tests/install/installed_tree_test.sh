#!/usr/bin/env bash
# installed_tree_test.sh BUILD_DIR: `cmake --install` into a scratch prefix,
# the files it must hold, the menu entry and the metainfo validated, and the
# installed program started: the user's own folder made on first start, the
# program folder rule kept, a newer installation told about without touching
# the user's changed files.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
build=$1
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }

id=ru.velmora.silvar
for f in bin/silvar share/silvar/system/phones.db share/silvar/system/pars.db \
         share/silvar/main/template.htm share/silvar/main/index.htm share/silvar/main/phone.inc \
         share/silvar/main/report.htm share/silvar/main/silvar.css share/silvar/Drivers/BDE.exe \
         share/applications/$id.desktop share/metainfo/$id.metainfo.xml; do
  check "installed: $f" test -s "$prefix/$f"
done
check "executable: bin/silvar" test -x "$prefix/bin/silvar"
if [ -f "$build/bin/silvar_office.so" ]; then
  check "office module installed where the program looks" test -s "$prefix/lib/silvar/silvar_office.so"
fi
check "executable: Drivers/BDE.exe" test -x "$prefix/share/silvar/Drivers/BDE.exe"
check "search profiles shipped" test "$(ls "$prefix/share/silvar/userprofile"/*.fpf | wc -l)" -ge 1
check "photo folder shipped" test -d "$prefix/share/silvar/main/img"
check "nothing a run leaves behind is shipped" \
  test -z "$(cd "$prefix/share/silvar" && ls main/temp.htm main/userreport.htm system/phones.cfg system/search.idx 2>/dev/null; ls -A main/img)"
for n in 16 22 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${n}x${n}/apps/$id.png
  check "icon ${n}x${n}" test "$(identify -format '%m %wx%h' "$icon" 2>/dev/null)" = "PNG ${n}x${n}"
done
check "icon is not blank" test "$(identify -format '%k' "$prefix/share/icons/hicolor/48x48/apps/$id.png")" -gt 50

desktop=$prefix/share/applications/$id.desktop
check "desktop-file-validate" desktop-file-validate "$desktop"
check "Russian name" grep -qx 'Name\[ru\]=БД Силвар 3.0' "$desktop"
check "Russian comment" grep -q '^Comment\[ru\]=Каталог' "$desktop"
check "menu categories" grep -qx 'Categories=Office;Database;Qt;' "$desktop"
check "icon named" grep -qx "Icon=$id" "$desktop"
check "starts the program" grep -qx 'Exec=silvar' "$desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"

exe=$prefix/bin/silvar
makers=$(sqlite3 "$prefix/share/silvar/system/phones.db" 'SELECT COUNT(DISTINCT FIRM) FROM phones')

# First start from the menu: no folder given, a current directory without a catalog.
home=$scratch/home1
start_installed "$exe" "$scratch/empty" "$home"
check "first start ends cleanly" test $? -eq 0
user=$home/.local/share/silvar
check "user's folder made" test -f "$user/system/phones.db" -a -f "$user/main/template.htm" -a -f "$user/.installed-files"
check "the start used it (its tree cache written there)" test -f "$user/system/phones.cfg"
check "the start showed the installed catalog" test "$(tree_makers "$home")" = "$makers"
check "first start says nothing" test ! -s "$home/dialogs"
check "nothing written into the installed folder" test ! -e "$prefix/share/silvar/system/phones.cfg"

# A newer installation: the template and the start page changed; the user
# edited the template. The next start tells, and the user's template stays.
printf 'my own template phonename\n' >"$user/main/template.htm"
echo '<!-- newer -->' >>"$prefix/share/silvar/main/template.htm"
echo '<!-- newer -->' >>"$prefix/share/silvar/main/index.htm"
start_installed "$exe" "$scratch/empty" "$home"
check "start after upgrade ends cleanly" test $? -eq 0
check "user's template kept" grep -qx 'my own template phonename' "$user/main/template.htm"
check "unchanged start page updated" grep -q 'newer' "$user/main/index.htm"
check "upgrade told" grep -q 'Ваши изменённые файлы оставлены как есть:' "$home/dialogs"
check "upgrade names the template" grep -q 'main/template.htm' "$home/dialogs"
: >"$home/dialogs"
start_installed "$exe" "$scratch/empty" "$home"
check "told only once" test ! -s "$home/dialogs"

# The rule stays: a current directory holding a catalog is the program folder.
home=$scratch/home2
cp -r "$prefix/share/silvar" "$scratch/here"
start_installed "$exe" "$scratch/here" "$home"
check "start in a catalog folder ends cleanly" test $? -eq 0
check "the current directory used" test -f "$scratch/here/system/phones.cfg"
check "no user's folder made" test ! -e "$home/.local/share/silvar"

# A folder on the command line wins over both.
home=$scratch/home3
cp -r "$prefix/share/silvar" "$scratch/named"
start_installed "$exe" "$scratch/here" "$home" "$scratch/named"
check "start with a folder ends cleanly" test $? -eq 0
check "the named folder used" test -f "$scratch/named/system/phones.cfg"
check "no user's folder made for a named one" test ! -e "$home/.local/share/silvar"
finish
