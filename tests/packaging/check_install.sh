#!/usr/bin/env bash
# Installs into a scratch DESTDIR with prefix /usr and checks the tree: the program folder,
# the relative links in bin/, the desktop files, the manual page against the program's own
# --help and --version, and that the installed program runs from its links.
source "$(dirname "$0")/common.sh"
dest=$scratch/root
DESTDIR=$dest cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install failed"; finish; }

# Nothing outside the prefix.
outside=$(cd "$dest" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "installed outside /usr: $outside"

expected=(
  "f usr/lib/dravik/dravik-cli"
  "f usr/lib/dravik/libringpack.so"
  "f usr/lib/dravik/installed.txt"
  "f usr/lib/dravik/langs/english.jazyk"
  "f usr/lib/dravik/man/manual.htm"
  "l usr/bin/dravik-cli"
  "f usr/share/man/man1/dravik-cli.1.gz"
  "f usr/share/bash-completion/completions/dravik-cli"
  "f usr/share/mime/packages/dravik.xml"
  "f usr/share/doc/dravik/changelog.gz"
  "f usr/share/doc/dravik/copyright"
)
for size in 16 32 48 64 128 256; do expected+=("f usr/share/icons/hicolor/${size}x${size}/apps/dravik.png"); done
if [ "$gui" = ON ]; then
  expected+=(
    "f usr/lib/dravik/dravik"
    "l usr/bin/dravik"
    "f usr/share/applications/dravik.desktop"
    "f usr/share/metainfo/example.morlenta.dravik.metainfo.xml"
    "f usr/share/man/man1/dravik.1.gz"
  )
fi
for entry in "${expected[@]}"; do
  kind=${entry%% *} path=$dest/${entry#* }
  case $kind in
    f) [ -f "$path" ] && [ ! -L "$path" ] || fail "missing file /${entry#* }" ;;
    l) [ -L "$path" ] || fail "missing link /${entry#* }" ;;
  esac
done
# And nothing else: no test or benchmark programs, no headers, no static libraries.
while IFS= read -r path; do
  case $path in
    usr/lib/dravik/langs/*.jazyk | usr/lib/dravik/man/*) continue ;;
  esac
  known=no
  for entry in "${expected[@]}"; do [ "${entry#* }" = "$path" ] && known=yes && break; done
  [ $known = yes ] || fail "unexpected file installed: /$path"
done < <(cd "$dest" && find . ! -type d | sed 's|^\./||')
# Only what the programs read goes into the program folder.
stray=$(cd "$dest/usr/lib/dravik" && find . -name '*.py' -o -name '*.sh' -o -name '*.in')
[ -z "$stray" ] || fail "tool scripts installed into the program folder: $stray"

# Links must be relative so that the tree works under any DESTDIR and inside the package.
while IFS= read -r link; do
  target=$(readlink "$link")
  case $target in /*) fail "absolute link ${link#"$dest"} -> $target" ;; esac
  [ -e "$link" ] || fail "dangling link ${link#"$dest"} -> $target"
done < <(find "$dest" -type l)

# The programs are started through their links: the codec library must be found through
# RPATH and the program folder through the link.
cli=$dest/usr/bin/dravik-cli
got=$("$cli" --version 2>&1) || fail "installed dravik-cli --version failed: $got"
[ "$got" = "dravik-cli $version" ] || fail "dravik-cli --version says '$got', expected 'dravik-cli $version'"

# Every library the installed programs need is found, the codec library through RPATH.
for program in dravik-cli dravik; do
  [ -f "$dest/usr/lib/dravik/$program" ] || continue
  missing=$(ldd "$dest/usr/lib/dravik/$program" | grep 'not found')
  [ -z "$missing" ] || fail "$program does not find: $missing"
done

# The manual page matches the program: version, every command and every option of --help.
man=$scratch/dravik-cli.1
gzip -dc "$dest/usr/share/man/man1/dravik-cli.1.gz" >"$man" || fail "dravik-cli.1.gz is not a gzip file"
grep -q "^\.TH DRAVIK-CLI 1 .*\"dravik-cli $version\"" "$man" || fail "dravik-cli.1 does not name version $version"
if command -v groff >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$man" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about dravik-cli.1: $warnings"
fi
commands=$("$cli" --help | awk '/^[A-Za-z]+:$/ {section=tolower($0)} section=="subcommands:" && /^  [a-z]/ {print $1}')
[ -n "$commands" ] || fail "found no commands in dravik-cli --help"
completion=$dest/usr/share/bash-completion/completions/dravik-cli
bash -n "$completion" || fail "the bash completion has a syntax error"
for command in $commands; do
  grep -q "^\.B dravik-cli $command\$" "$man" || fail "dravik-cli.1 lacks the command '$command' in its synopsis"
  grep -q "^\.BI $command " "$man" || fail "dravik-cli.1 does not describe the command '$command'"
  grep -qw -- "$command" "$completion" || fail "the bash completion does not know the command '$command'"
  for option in $("$cli" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "${option//-/\\\\-}" "$man" || fail "dravik-cli.1 lacks the option $option of '$command'"
    grep -q -- "$option" "$completion" || fail "the bash completion lacks the option $option of '$command'"
  done
done

# The completion offers the right words at each place, where bash-completion is installed.
if [ -f /usr/share/bash-completion/bash_completion ]; then
  mkdir -p "$scratch/cwd/sub" && touch "$scratch/cwd/a.fs" "$scratch/cwd/b.addon" "$scratch/cwd/c.txt"
  cases=(
    "dravik-cli |--help --version build diff extract info list mount unmount verify"
    "dravik-cli ex|extract"
    "dravik-cli extract |a.fs b.addon sub"
    "dravik-cli extract a.fs |sub"
    "dravik-cli extract a.fs out --|--help --jobs --match"
    "dravik-cli info --json |a.fs b.addon sub"
    "dravik-cli build --game |bi chaser"
    "dravik-cli build --game bi |sub"
    "dravik-cli build --jobs 2 --game bi sub |a.fs b.addon sub"
    "dravik-cli diff a.fs |a.fs b.addon sub"
    "dravik-cli diff a.fs b.addon --|--help --json"
    "dravik-cli mount |a.fs b.addon sub"
    "dravik-cli mount a.fs |sub"
    "dravik-cli mount a.fs sub --|--discard-changes --foreground --help --read-only"
    "dravik-cli unmount sub --|--discard --help"
    "dravik-cli unmount |sub"
  )
  for case in "${cases[@]}"; do
    line=${case%%|*} want=${case#*|}
    got=$(cd "$scratch/cwd" && bash "$(dirname "$0")/complete.sh" "$completion" "$line" 2>&1)
    [ "$got" = "$want" ] || fail "completing '$line' offers '$got', expected '$want'"
  done
fi

# The file types: the package must compile into a mime database that maps both extensions.
mime=$scratch/mime
mkdir -p "$mime/packages" && cp "$dest/usr/share/mime/packages/dravik.xml" "$mime/packages/"
if command -v update-mime-database >/dev/null; then
  update-mime-database "$mime" 2>&1 || fail "update-mime-database refused dravik.xml"
  for pair in "fs:application/x-dravik-filesystemfile" "addon:application/x-dravik-battleisleaddon"; do
    grep -q "^[0-9]*:${pair#*:}:\*\.${pair%%:*}\$" "$mime/globs2" ||
      fail "*.${pair%%:*} is not mapped to ${pair#*:}"
  done
fi
# The desktop program's own per-user association must name the same types, or the desktop
# would show two kinds of file for one extension.
association=$source/program/integration/xdg_association.cpp
if [ -f "$association" ]; then
  theirs=$(grep -o 'application/x-dravik-[a-z0-9-]*' "$association" | sort -u | tr '\n' ' ')
  ours=$(grep -o 'type="application/x-dravik-[a-z0-9-]*"' "$mime/packages/dravik.xml" |
         sed 's/type="//; s/"$//' | sort -u | tr '\n' ' ')
  [ "$theirs" = "$ours" ] || fail "the program associates '$theirs' but the package declares '$ours'"
fi
grep -q '<comment>File System File</comment>' "$mime/packages/dravik.xml" || fail "wrong comment for .fs"
grep -q '<comment>Battle Isle: The Andosia War Addon File</comment>' "$mime/packages/dravik.xml" ||
  fail "wrong comment for .addon"

if [ "$gui" = ON ]; then
  desktop=$dest/usr/share/applications/dravik.desktop
  if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  fi
  exec_line=$(sed -n 's/^Exec=//p' "$desktop")
  [ -L "$dest/usr/bin/${exec_line%% *}" ] || fail "Exec=$exec_line does not start an installed program"
  for type in application/x-dravik-filesystemfile application/x-dravik-battleisleaddon; do
    grep -q "^MimeType=.*$type;" "$desktop" || fail "dravik.desktop does not open $type"
  done
  if command -v appstreamcli >/dev/null; then
    out=$(appstreamcli validate --no-net "$dest/usr/share/metainfo/example.morlenta.dravik.metainfo.xml" 2>&1) ||
      fail "appstreamcli validate: $out"
  fi
fi
finish
