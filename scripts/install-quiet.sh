#!/bin/sh
# Installs Debian packages that bring services without starting any of them, now or at boot:
# a policy-rc.d refuses every start while apt-get runs, and the systemd units of the packages
# that were not installed before (dependencies included) are disabled afterwards. Services
# that were already installed keep their state.
#   ./scripts/install-quiet.sh <package>...
set -eu
export DEBIAN_FRONTEND=noninteractive
installed() {
    dpkg-query -W -f '${Status} ${Package}\n' 2>/dev/null | sed -n 's/^install ok installed //p' |
        sort
}
before=$(mktemp)
trap 'rm -f "$before"' EXIT
installed > "$before"

policy=/usr/sbin/policy-rc.d
own_policy=no
if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\n# no service starts while packages install\nexit 101\n' > "$policy"
    chmod 755 "$policy"
    own_policy=yes
fi
status=0
apt-get install -y -q --no-install-recommends "$@" || status=$?
[ "$own_policy" = no ] || rm -f "$policy"

if command -v systemctl > /dev/null; then
    for package in $(installed | comm -13 "$before" -); do
        for unit in $(dpkg-query -L "$package" |
                      grep -E '^/(usr/)?lib/systemd/system/[^/@]+\.(service|socket)$'); do
            systemctl disable "$(basename "$unit")" > /dev/null 2>&1 || true
        done
    done
fi
exit "$status"
