# Sourced by the scripts: the pinned locale and time zone that tests and runs
# share (a zone away from UTC, with summer time, where date faults show).
export TZ=Europe/Kyiv
export LC_ALL=C.UTF-8
export LANG=C.UTF-8
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# The compiler cache is shared by every checkout of the project on a machine:
# paths are taken relative to the checkout, and the precompiled headers are
# cached too.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
