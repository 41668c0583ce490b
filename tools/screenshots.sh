#!/usr/bin/env bash
# Takes the README's screenshots of the desktop program: both tabs with the demo archive open,
# a larger window sorted and filtered, and Test archive on a damaged copy of the demo archive,
# on a virtual screen, with a fresh settings store and work folder. Run after a build:
#   tools/screenshots.sh [BUILD_DIR]     (default: build)
# DRAVIK_SCREENSHOTS=editing takes only the picture of an archive being changed.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out=docs
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cat > "$scratch/session.sh" <<SESSION
#!/usr/bin/env bash
set -e
export XDG_CONFIG_HOME="$scratch/config" TMPDIR="$scratch/tmp"
mkdir -p "\$TMPDIR"
"$build/dravik" "$build/demo/demo.fs" &
pid=\$!
sleep 3
wid=\$(xdotool search --onlyvisible --name Dravik | head -1)
eval \$(xdotool getwindowgeometry --shell "\$wid")
# Tick two entries and find one, so the list and the details show something.
xdotool windowfocus "\$wid"
xdotool mousemove \$((X + 337)) \$((Y + 237)) click 1
sleep 0.6
xdotool mousemove \$((X + 337)) \$((Y + 312)) click 1
sleep 0.6
xdotool mousemove \$((X + 388)) \$((Y + 380)) click 1
xdotool type --delay 50 "bonus"
xdotool key Return
sleep 0.5
import -window root -crop 638x532+\$X+\$Y "$out/extract-tab.png"
xdotool mousemove \$((X + 200)) \$((Y + 64)) click 1
sleep 0.3
# Choose the demo tree in the folder picker, then show the files of one folder.
xdotool mousemove \$((X + 550)) \$((Y + 112)) click 1
sleep 1.5
for w in \$(xdotool search --onlyvisible --name .); do [ "\$w" != "\$wid" ] && dialog=\$w; done
xdotool windowfocus "\$dialog"
xdotool key ctrl+a
xdotool type --delay 20 "\$PWD/data/demo/tree/"
xdotool key Return
sleep 1.5
xdotool mousemove \$((X + 60)) \$((Y + 210)) click 1
xdotool mousemove \$((X + 150)) \$((Y + 167)) click 1
sleep 0.3
xdotool key Down Return
sleep 0.5
import -window root -crop 638x532+\$X+\$Y "$out/build-tab.png"
kill \$pid
sleep 0.5

# A larger window on the demo archive: sorted by the unpacked size (largest first), filtered.
"$build/dravik" "$build/demo/demo.fs" &
pid=\$!
sleep 3
wid=\$(xdotool search --onlyvisible --name Dravik | head -1)
xdotool windowmove "\$wid" 0 0
xdotool windowsize "\$wid" 900 620
sleep 1
eval \$(xdotool getwindowgeometry --shell "\$wid")
xdotool windowfocus "\$wid"
# Tick a text, then filter on the folder names: the status bar counts the hidden tick.
xdotool mousemove \$((X + 424)) \$((Y + 207)) click 1
sleep 0.6
xdotool mousemove \$((X + 424)) \$((Y + 252)) click 1
sleep 0.6
xdotool mousemove \$((X + WIDTH - 160)) \$((Y + 189)) click 1
sleep 0.6
xdotool mousemove \$((X + WIDTH - 160)) \$((Y + 189)) click 1
sleep 0.6
xdotool key ctrl+f
xdotool type --delay 50 "s\\\\"
sleep 0.6
xdotool mousemove \$((X + 500)) \$((Y + 207)) click 1
sleep 0.5
import -window "\$wid" "$out/manager.png"
kill \$pid
sleep 0.5

# Test archive on a copy of the demo archive with two entries damaged.
"$build/dravik" "$scratch/damaged.fs" &
pid=\$!
sleep 3
wid=\$(xdotool search --onlyvisible --name Dravik | head -1)
eval \$(xdotool getwindowgeometry --shell "\$wid")
xdotool windowfocus "\$wid"
xdotool key ctrl+t
sleep 2
summary=\$(xdotool search --onlyvisible --name "Test archive" | head -1)
import -window "\$summary" "$out/test-archive.png"
kill \$pid
SESSION
# Two entries of the copy get a piece table that cannot fit their data.
"$build/dravik-cli" list --json "$build/demo/demo.fs" > "$scratch/list.json"
cp "$build/demo/demo.fs" "$scratch/damaged.fs"
python3 - "$scratch/list.json" "$scratch/damaged.fs" <<'DAMAGE'
import json, struct, sys
entries = json.load(open(sys.argv[1]))
with open(sys.argv[2], "r+b") as f:
    for e in [e for e in entries if e["packed"] > 8][1:3]:
        f.seek(e["offset"])
        f.write(struct.pack("<i", -16))
DAMAGE
chmod +x "$scratch/session.sh"

# Changing an archive: a copy of the demo archive with one entry deleted and one renamed into a
# new folder, not yet saved (the changed entry marked, the count of unsaved changes in the
# status bar). The staging folder lives in the scratch state folder.
cp "$build/demo/demo.fs" "$scratch/mymod.fs"
cat > "$scratch/editing.sh" <<SESSION
#!/usr/bin/env bash
set -e
export XDG_CONFIG_HOME="$scratch/config" XDG_STATE_HOME="$scratch/state" TMPDIR="$scratch/tmp"
mkdir -p "\$TMPDIR"
"$build/dravik" "$scratch/mymod.fs" &
pid=\$!
sleep 3
wid=\$(xdotool search --onlyvisible --name Dravik | head -1)
eval \$(xdotool getwindowgeometry --shell "\$wid")
xdotool windowfocus "\$wid"
xdotool mousemove \$((X + 360)) \$((Y + 207)) click 1
xdotool key Delete
sleep 1
xdotool mousemove \$((X + 360)) \$((Y + 207)) click 1
xdotool key F2
sleep 1
xdotool key ctrl+a
xdotool type --delay 20 "MAPS/NEW/LEVEL1.MAP"
xdotool key Return
sleep 1
xdotool windowfocus "\$wid"
xdotool mousemove \$((X + 360)) \$((Y + 252)) click 1
sleep 0.5
import -window root -crop 638x532+\$X+\$Y "$out/editing.png"
kill \$pid
SESSION
chmod +x "$scratch/editing.sh"
if [ "${DRAVIK_SCREENSHOTS:-all}" = editing ]; then
  xvfb-run -a -s "-screen 0 1024x768x24" "$scratch/editing.sh"
  cp "$out/editing.png" data/man/editing.png
  echo "written: $out/editing.png (and data/man/editing.png)"
  exit 0
fi
xvfb-run -a -s "-screen 0 1024x768x24" "$scratch/session.sh"
cp "$out/manager.png" data/man/manager.png
xvfb-run -a -s "-screen 0 1024x768x24" "$scratch/editing.sh"
cp "$out/editing.png" data/man/editing.png
echo "written: $out/extract-tab.png $out/build-tab.png $out/manager.png $out/test-archive.png $out/editing.png (and data/man/manager.png, data/man/editing.png)"
