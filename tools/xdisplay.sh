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
