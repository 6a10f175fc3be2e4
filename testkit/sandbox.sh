#!/usr/bin/env bash
# Runs a command with the programs' fixed folders replaced by private ones.
#
#   sandbox.sh [--net] [--pid] [--root DIR] [--cups DIR] [--] command [args...]
#
# The command runs in a private mount namespace (private propagation) where
# /opt/vemo/vemo-printer-t580 is bind-mounted from DIR (default: a fresh
# temporary folder with the install layout, removed afterwards) and, with
# --cups, /etc/cups from that folder. With --net it also gets a private network
# namespace with only the loopback interface up; every 127.x.y.z address is
# usable there. With --pid it also gets a PID namespace of its own with its
# own /proc: the command is its first process, `ps` lists only the command and
# what it starts (so the programs' single-instance checks see no copies from
# outside), and whatever is left there ends with the command, or when the
# sandbox is killed. It then also gets a /tmp of its own without the X
# servers' files (X servers lock their display numbers there by process id,
# which means nothing across PID namespaces); the folders of the shared /tmp
# that the command reaches (its working folder, the command, the install
# root's and /etc/cups's folders) are bound back under their own names, and
# TMPDIR exists. Nothing outside the namespaces is changed.
# Inside, VEMO_SANDBOX_ROOT names the host folder behind the install root.
set -euo pipefail

INSTALL_ROOT=/opt/vemo/vemo-printer-t580

if [ -z "${VEMO_SANDBOX_INNER:-}" ]; then
  net=0; pid=0; root=""; cups=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --net) net=1; shift ;;
      --pid) pid=1; shift ;;
      --root) root="$2"; shift 2 ;;
      --cups) cups="$2"; shift 2 ;;
      --) shift; break ;;
      *) break ;;
    esac
  done
  [ $# -gt 0 ] || { echo "sandbox.sh: no command" >&2; exit 2; }
  own_root=0
  if [ -z "$root" ]; then
    root="$(mktemp -d "${TMPDIR:-/tmp}/vemo-root.XXXXXX")"
    own_root=1
    for d in bin cfg data log scan scan/tmp tool temp; do mkdir -p "$root/$d"; done
  fi
  flags=(-m --propagation private)
  [ "$net" = 1 ] && flags+=(-n)
  # --kill-child: killing unshare kills the namespace's first process, and
  # with it every process of the namespace.
  [ "$pid" = 1 ] && flags+=(-p --mount-proc --kill-child)
  set +e
  VEMO_SANDBOX_INNER=1 VEMO_SANDBOX_ROOT="$root" VEMO_SANDBOX_CUPS="$cups" \
    VEMO_SANDBOX_NET="$net" VEMO_SANDBOX_PID="$pid" unshare "${flags[@]}" "$0" "$@"
  rc=$?
  set -e
  if [ "$own_root" = 1 ]; then rm -rf --one-file-system "$root"; fi
  exit $rc
fi

# Inside the namespaces.
unset VEMO_SANDBOX_INNER
mount --make-rprivate /
# A tmpfs over /opt hides whatever the machine has there and lets the mount
# point exist without touching the real file system.
mount -t tmpfs -o mode=0755 vemo-opt /opt
mkdir -p "$INSTALL_ROOT"
mount --bind "$VEMO_SANDBOX_ROOT" "$INSTALL_ROOT"
if [ -n "${VEMO_SANDBOX_CUPS:-}" ]; then
  if [ ! -d /etc/cups ]; then
    echo "sandbox.sh: /etc/cups does not exist to be replaced" >&2; exit 2
  fi
  mount --bind "$VEMO_SANDBOX_CUPS" /etc/cups
fi
if [ "${VEMO_SANDBOX_NET:-0}" = 1 ]; then
  ip link set lo up
fi
if [ "${VEMO_SANDBOX_PID:-0}" = 1 ]; then
  # What the command reaches under the shared /tmp (its working folder, the
  # command and this script, the install root's and /etc/cups's folders,
  # TMPDIR) is bound back into the new /tmp under its own name.
  keep=()
  for path in "$PWD" "$0" "$1" "$VEMO_SANDBOX_ROOT" "${VEMO_SANDBOX_CUPS:-}" "${TMPDIR:-}"; do
    case "$path" in
      /tmp/?*) top="${path#/tmp/}"; keep+=("${top%%/*}") ;;
    esac
  done
  host_tmp=/opt/.vemo-host-tmp
  mkdir -p "$host_tmp"
  mount --bind /tmp "$host_tmp"
  mount -t tmpfs -o mode=1777 vemo-tmp /tmp
  for name in "${keep[@]}"; do
    entry="$host_tmp/$name"
    case "$name" in .X*-lock|.X11-unix) continue ;; esac
    if [ -e "/tmp/$name" ] || [ -L "$entry" ]; then
      continue
    elif [ -d "$entry" ]; then
      mkdir "/tmp/$name"
    elif [ -f "$entry" ]; then
      : > "/tmp/$name"
    else
      continue
    fi
    mount --bind "$entry" "/tmp/$name"
  done
  umount -l "$host_tmp"
  case "${TMPDIR:-}" in
    /tmp/*) mkdir -p "$TMPDIR" ;;
  esac
  # The working folder may be under /tmp: enter it again in the new tree.
  cd "$PWD" 2>/dev/null || true
fi
exec "$@"
