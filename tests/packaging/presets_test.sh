#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What CI runs is what the presets select: every test of this build carries
# labels that the test presets of CMakePresets.json name, and one selects it; scripts/test.sh
# (with the scripts it calls) runs every test preset, or one on the same
# build that selects all its tests, and builds the Debian packages.
#   presets_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir="$1" build_dir="$2"
ctest --test-dir "$build_dir" --show-only=json-v1 >"$build_dir/presets_test_tests.json" || exit 1
exec python3 - "$source_dir" "$build_dir/presets_test_tests.json" <<'PY'
import json
import re
import sys

source_dir, tests_file = sys.argv[1], sys.argv[2]
presets = json.load(open(f"{source_dir}/CMakePresets.json"))
test_presets = {p["name"]: p for p in presets.get("testPresets", [])}
failures = []


def resolved(preset, field):
    """A field of a test preset, inherited when it does not set it."""
    while preset is not None:
        if field in preset:
            return preset[field]
        parent = preset.get("inherits")
        parent = parent[0] if isinstance(parent, list) else parent
        preset = test_presets.get(parent)
    return None


def label_filter(preset):
    """(include, exclude) label expressions; None where the preset sets none."""
    selection = resolved(preset, "filter") or {}
    include = selection.get("include", {}).get("label")
    exclude = selection.get("exclude", {}).get("label")
    return include, exclude


def selects(preset, labels):
    """As ctest reads a label filter: a test is in when one of its labels
    matches the include expression, out when one matches the exclude one."""
    include, exclude = label_filter(preset)
    if include is not None and not any(re.search(include, label) for label in labels):
        return False
    if exclude is not None and any(re.search(exclude, label) for label in labels):
        return False
    return True


# The labels are those the presets' filters name: one misspelt would be run
# only by the presets that take every test.
named_labels = set()
for preset in test_presets.values():
    for expression in label_filter(preset):
        named_labels |= set(re.findall(r"[a-z0-9]+", expression or ""))

# Every test carries a label that a preset selects.
for test in json.load(open(tests_file))["tests"]:
    name = test["name"]
    if name.endswith("_NOT_BUILT"):  # GoogleTest's stand-in for a test program not built yet
        continue
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    labels = properties.get("LABELS", [])
    if not labels:
        failures.append(f"test {name} carries no label")
    elif not set(labels) <= named_labels:
        failures.append(f"test {name}: labels {labels}, of which no preset names {sorted(set(labels) - named_labels)}")
    elif not any(selects(p, labels) for p in test_presets.values()):
        failures.append(f"test {name}: no test preset selects its labels {labels}")

# What scripts/test.sh runs, following the scripts it calls.
scripts, pending = set(), ["scripts/test.sh"]
text = ""
while pending:
    script = pending.pop()
    if script in scripts:
        continue
    scripts.add(script)
    body = "\n".join(line for line in open(f"{source_dir}/{script}") if not line.lstrip().startswith("#"))
    text += body + "\n"
    pending += re.findall(r"\b(scripts/[a-z-]+\.sh)\b", body)
run_tests = set(re.findall(r"\bctest\s+--preset\s+([A-Za-z0-9_-]+)", text))

for name, preset in test_presets.items():
    if name in run_tests:
        continue
    # Run by a preset of the same build that selects everything it selects.
    covered = any(
        resolved(test_presets[other], "configurePreset") == resolved(preset, "configurePreset")
        and label_filter(test_presets[other]) == (None, None)
        for other in run_tests if other in test_presets)
    if not covered:
        failures.append(f"scripts/test.sh runs no 'ctest --preset {name}' nor a preset that covers it")
if not re.search(r"\bdpkg-buildpackage\b", text):
    failures.append("scripts/test.sh builds no Debian package (dpkg-buildpackage)")
for stray in sorted((run_tests - test_presets.keys())):
    failures.append(f"scripts/test.sh runs 'ctest --preset {stray}', which CMakePresets.json lacks")

for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print(f"presets_test: passed ({', '.join(sorted(run_tests))} run by {', '.join(sorted(scripts))})")
PY
