# Sourced by the scripts that run the programs on a virtual display.
# wait_for_display: returns once the display of DISPLAY answers, or fails after 10 s.
wait_for_display() {
  local _
  for _ in $(seq 1 100); do
    xdotool getdisplaygeometry > /dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
# settings_page_top PNG: the y of the settings page's top in a shot of the world clock with its
# "Settings" tab chosen (the places tree's button starts 21 pixels below it, at x 624), or -1.
settings_page_top() {
  /usr/bin/python3 - "$1" <<'PY'
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
for y in range(30, 200):
    if sum(a.getpixel((700, y))) > 700:
        print(y - 21); break
else:
    print(-1)
PY
}
