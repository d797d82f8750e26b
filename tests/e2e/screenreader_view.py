#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What a screen reader reads of lumivex-config, through AT-SPI, as Orca does.

    screenreader_view.py DEVICES NAME

With the window listing DEVICES devices: the icon view is a list of one item
per device, not one per column of the details table; View > Details shows a
table whose column headers and cells are read; View > Find... opens a field
with a name; typing NAME into it (through the field's editable text, as a
screen reader's user's keys reach it) leaves one row, and the status bar
reads "1 of DEVICES".
Prints what it read; exits 1 on the first check that fails.
"""

import sys
import time

import pyatspi

APP = "lumivex-config"
HEADERS = ["Name", "Address", "Interface", "Reachability", "Last Answer"]
# Qt's tree view with columns is a tree that answers as a table.
TABLES = (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE)


def fail(message):
    print(f"screenreader_view: FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def wait_for(what, check, seconds=30):
    """The first true answer of check() within the time; fails with what."""
    end = time.monotonic() + seconds
    while True:
        try:
            answer = check()
        except Exception:  # an object that went away while looked at; look again
            answer = None
        if answer:
            return answer
        if time.monotonic() > end:
            fail(f"no {what} within {seconds} s")
        time.sleep(0.2)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == APP:
            return app
    return None


def find(root, predicate, limit=20000):
    """The first object under root, breadth first, that predicate takes."""
    queue = [root]
    seen = 0
    while queue and seen < limit:
        node = queue.pop(0)
        seen += 1
        if node is None:
            continue
        if predicate(node):
            return node
        role = node.getRole()
        # A list or table holds a row per device: its cells are read below, not searched.
        if role in TABLES + (pyatspi.ROLE_LIST,):
            continue
        queue.extend(node[i] for i in range(node.childCount))
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def menu_item(app, name):
    return find(app, lambda n: n.name == name and n.getRole() in (
        pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM))


def activate(item):
    action = item.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in ("press", "click", "Press", "Toggle", "toggle"):
        if wanted in names:
            action.doAction(names.index(wanted))
            return
    action.doAction(0)


def main():
    devices = int(sys.argv[1])
    name = sys.argv[2]
    app = wait_for(f"application {APP} on the accessibility bus", application)
    print(f"application: {app.name}")

    icons = wait_for("icon view shown", lambda: find(app, lambda n: n.getRole() == pyatspi.ROLE_LIST
                                                     and n.name == "Devices" and showing(n)))
    wait_for(f"{devices} devices in the icon view", lambda: icons.childCount >= devices, seconds=60)
    print(f"icon view: {icons.name!r}, {icons.childCount} items")
    if icons.childCount != devices:
        fail(f"the icon view has {icons.childCount} items for {devices} devices, not one per device")

    details = wait_for("View > Details menu item", lambda: menu_item(app, "Details"))
    activate(details)
    table = wait_for("table of devices shown", lambda: find(app, lambda n: n.getRole() in TABLES and showing(n)))
    print(f"table: {table.name!r}, role {table.getRoleName()}")
    if table.name != "Devices":
        fail(f"the table is named {table.name!r}, not 'Devices'")
    cells = table.queryTable()
    wait_for(f"{devices} rows in the table", lambda: cells.nRows == devices, seconds=60)
    headers = [cells.getColumnHeader(c).name for c in range(cells.nColumns)]
    print(f"headers: {headers}")
    if headers != HEADERS:
        fail(f"the column headers read {headers}, not {HEADERS}")
    first = [cells.getAccessibleAt(0, c).name for c in range(cells.nColumns)]
    print(f"first row: {first}")
    if not first[0] or not first[1].count(".") == 3:
        fail(f"the first row's cells read {first}")

    find_item = wait_for("View > Find... menu item", lambda: menu_item(app, "Find..."))
    activate(find_item)
    field = wait_for("Find field shown", lambda: find(app, lambda n: n.getRole() in (
        pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and n.name == "Find" and showing(n)))
    print(f"find field: {field.name!r}, described {field.description!r}")
    field.queryEditableText().setTextContents(name)
    wait_for("one row left by Find", lambda: cells.nRows == 1)
    row = [cells.getAccessibleAt(0, c).name for c in range(cells.nColumns)]
    print(f"found: {row}")
    if not row[0].startswith(name + " "):
        fail(f"the row left reads {row}, not {name}")
    count = wait_for("the number shown in the status bar", lambda: find(app, lambda n: n.getRole() in (
        pyatspi.ROLE_LABEL, pyatspi.ROLE_STATUS_BAR) and n.name == f"1 of {devices}" and showing(n)))
    print(f"status: {count.name!r}, described {count.description!r}")


if __name__ == "__main__":
    main()
