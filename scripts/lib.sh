# Sourced by the scripts: what they share.
#
#   die WHAT-FAILED [WHAT-TO-DO]
#       says on stderr what failed and, where given, what to do about it,
#       each line named for the script that runs, and ends it with status 1.

die() {
    local me=${0##*/}
    echo "$me: $1" >&2
    [ -z "${2:-}" ] || echo "$me: $2" >&2
    exit 1
}
