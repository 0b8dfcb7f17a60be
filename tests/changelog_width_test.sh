#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The packages' changelogs are made from CHANGELOG.md with every line indented two
# columns more (cmake/package_documents.cmake), and lintian refuses a Debian
# changelog line over 80 columns: no line of CHANGELOG.md may pass 78.
#
#   changelog_width_test.sh SOURCE_DIR
set -euo pipefail
LC_ALL=C.UTF-8 awk 'length > 78 { printf "CHANGELOG.md:%d has %d characters, more than 78\n", FNR, length; wide = 1 }
    END { exit wide }' "$1/CHANGELOG.md"
