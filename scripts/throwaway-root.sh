#!/usr/bin/env bash
# Runs a command as root in a throwaway root: an overlay of / whose every
# change goes to a tmpfs, in a mount namespace of its own, entered by
# chroot. What the command installs, purges or writes anywhere is gone when
# it ends; the machine's files and packages are as they were. /dev, /proc
# and /sys, which are mounts apart from /, are the machine's own, bound in.
# The command starts in the folder this script was started in.
#
# usage: scripts/throwaway-root.sh COMMAND [ARG...]
# Exits with the command's status, or 3 (and a line on stderr) when no
# throwaway root can be made here: not root, no mount namespaces, no overlayfs.
set -euo pipefail

if [ "${1:-}" = --inside ]; then
  # In the new namespace: mounts made here are seen by nobody else and end
  # with it.
  top=$2 start=$3
  shift 3
  mount -t tmpfs -o mode=0700 qel-throwaway "$top"
  mkdir "$top/upper" "$top/work" "$top/root"
  mount -t overlay qel-throwaway -o lowerdir=/,upperdir="$top/upper",workdir="$top/work" "$top/root" || exit 3
  mount --rbind /dev "$top/root/dev"
  mount --rbind /sys "$top/root/sys"
  mount -t proc proc "$top/root/proc"
  exec chroot "$top/root" /bin/sh -c 'cd "$1" && shift && exec "$@"' throwaway "$start" "$@"
fi

[ $# -gt 0 ] || { echo "usage: scripts/throwaway-root.sh COMMAND [ARG...]" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "throwaway-root: needs root" >&2; exit 3; }
# The mount point is made on the real root (and removed after) so that the
# namespace needs nothing of its own there.
top=$(mktemp -d "${TMPDIR:-/tmp}/qel-throwaway.XXXXXX")
trap 'rmdir "$top" 2>/dev/null || true' EXIT
status=0
unshare --mount --propagation private "$0" --inside "$top" "$PWD" "$@" || status=$?
exit $status
