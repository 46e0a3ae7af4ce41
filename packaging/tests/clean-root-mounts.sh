# Sourced by the scripts clean-root.sh runs in its mount namespace, with $root the clean root and
# $archives where apt keeps its downloads: the root gets the kernel's file systems and an empty
# /run (no systemd as process 1); in_root runs a command there as an administrator's shell would.
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t sysfs sysfs "$root/sys"
mount -t tmpfs run "$root/run"
mount --bind "$archives" "$root/var/cache/apt/archives"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
