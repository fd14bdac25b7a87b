# Sourced by the scripts: the pinned locale and time zone that tests and runs
# share (a zone away from UTC, with summer time, where date faults show).
export TZ=Europe/Kyiv
export LC_ALL=C.UTF-8
export LANG=C.UTF-8
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
