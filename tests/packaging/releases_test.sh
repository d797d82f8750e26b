#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The releases are written once, in debian/changelog: its newest is the
# project's version, and the metainfo lists every release with its date and
# its entries, word for word, as dpkg reads them.
#   releases_test.sh SOURCE_DIR METAINFO PROJECT_VERSION
set -uo pipefail
source_dir="$1" metainfo="$2" project_version="$3"
changelog="$(dpkg-parsechangelog -l "$source_dir/debian/changelog" --format rfc822 --all)" || exit 1
CHANGELOG="$changelog" exec python3 - "$metainfo" "$project_version" <<'PY'
import datetime
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

metainfo, project_version = sys.argv[1], sys.argv[2]
changelog = os.environ["CHANGELOG"]
failures = []

# dpkg's reading: one paragraph per release, its entries "  * " with their
# continuation lines.
releases = []
for paragraph in changelog.strip().split("\n\n"):
    fields = dict(re.findall(r"^([A-Za-z-]+): ?(.*)$", paragraph, re.MULTILINE))
    changes = paragraph.split("\nChanges:\n", 1)[1]
    entries = []
    for line in changes.splitlines():
        if line.startswith("   * "):
            entries.append(line[5:].strip())
        elif line.startswith("     ") and entries:
            entries[-1] += " " + line.strip()
    date = datetime.datetime.fromtimestamp(int(fields["Timestamp"]), datetime.timezone.utc).date().isoformat()
    releases.append((fields["Version"], date, entries))

listed = [(release.get("version"), release.get("date"), [item.text for item in release.iter("li")])
          for release in ElementTree.parse(metainfo).getroot().iter("release")]

if releases[0][0] != project_version:
    failures.append(f"debian/changelog's newest release is {releases[0][0]}, project(VERSION) {project_version}")
if [r[:2] for r in listed] != [r[:2] for r in releases]:
    failures.append(f"the metainfo's releases {[r[:2] for r in listed]}, debian/changelog's {[r[:2] for r in releases]}")
for (version, _, entries), (_, _, items) in zip(releases, listed):
    for entry, item in zip(entries, items):
        if entry != item:
            failures.append(f"{version}: the metainfo says '{item}', debian/changelog '{entry}'")
    if len(entries) != len(items):
        failures.append(f"{version}: {len(items)} entries in the metainfo, {len(entries)} in debian/changelog")

for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print(f"releases_test: passed ({', '.join(r[0] for r in releases)})")
PY
