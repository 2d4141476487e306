#!/usr/bin/env bash
# Validates a desktop entry and an AppStream metainfo file; any remark fails, so
# that hints do not pile up unseen.
#   check_desktop_files.sh <file.desktop> <file.metainfo.xml>
set -euo pipefail
desktop=$1 metainfo=$2

for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps installs it)"; exit 1; }
done

remarks=$(desktop-file-validate "$desktop" 2>&1) || { echo "$remarks"; exit 1; }
[ -z "$remarks" ] || { echo "desktop-file-validate: $remarks"; exit 1; }
appstreamcli validate --no-net --pedantic "$metainfo"
echo "valid: $(basename "$desktop") $(basename "$metainfo")"
