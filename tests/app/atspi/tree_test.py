# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

"""The window's accessibility tree as Orca reads it, page by page: every control
that takes the focus or shows a state has a name, no designer's name is read
out, every caption is tied to its field, the bars tell their value and range,
every enabled control takes the focus, and Tab visits them all in the order
they are laid out.

    tree_test.py PARCELON"""
import sys
import tempfile

from desktop import (DESIGNER_NAME, OPERABLE_ROLES, STATEFUL_ROLES, Failures, Role, State, Window, describe,
                     has, in_visual_order, showing, spoken_name, targets, wait_for)
from gi.repository import Atspi


def tab_stops(frame):
    """The controls Tab should visit, in the order they are laid out: the parts
    of a combo box and the tabs of a tab bar are reached inside their control,
    a control holding others is no stop of its own, and of a group of radio
    buttons the checked one is the stop."""
    stops = [node for node in showing(frame)
             if has(node, State.FOCUSABLE) and has(node, State.SENSITIVE)
             and node.get_role() != Role.PAGE_TAB and node.get_parent().get_role() != Role.COMBO_BOX]
    stops = [node for node in stops if not any(other != node and is_inside(other, node) for other in stops)]
    stops = [node for node in stops if node.get_role() != Role.RADIO_BUTTON or has(node, State.CHECKED)]
    return in_visual_order(stops)


def is_inside(node, container):
    parent = node.get_parent()
    while parent is not None:
        if parent == container:
            return True
        parent = parent.get_parent()
    return False


def key_of(node):
    return node.get_role_name(), node.get_name()


def tab_cycle(window, start):
    """What Tab visits from start until it comes round to it again."""
    visited = [start]
    current = start
    for _ in range(60):
        current = window.press_for_focus("Tab", current)
        if key_of(current) == key_of(start):
            return visited
        visited.append(current)
    raise AssertionError("Tab never came back to " + describe(start))


def check_page(window, failures, page):
    window.fresh()
    nodes = list(showing(window.frame))
    for node in nodes:
        name = node.get_name()
        failures.check(not DESIGNER_NAME.match(name), f"{page}: a designer's name is read out: {describe(node)}")
        if has(node, State.FOCUSABLE) or node.get_role() in STATEFUL_ROLES:
            failures.check(spoken_name(node).strip(), f"{page}: {describe(node)} has no name")
        if node.get_role() in OPERABLE_ROLES and has(node, State.SENSITIVE):
            failures.check(has(node, State.FOCUSABLE), f"{page}: the keyboard cannot reach {describe(node)}")
        if node.get_role() == Role.LABEL and name.rstrip().endswith(":"):
            fields = targets(node, Atspi.RelationType.LABEL_FOR)
            failures.check(fields and all(field in nodes for field in fields),
                           f"{page}: the caption {name!r} is tied to no field on the page")
        if node.get_role() == Role.TEXT and node.get_parent().get_role() != Role.COMBO_BOX:
            failures.check(targets(node, Atspi.RelationType.LABELLED_BY),
                           f"{page}: the field {describe(node)} is announced without its caption")
        if node.get_role() == Role.PROGRESS_BAR:
            low, high = Atspi.Value.get_minimum_value(node), Atspi.Value.get_maximum_value(node)
            value = Atspi.Value.get_current_value(node)
            failures.check(low < high and low <= value <= high,
                           f"{page}: {describe(node)} tells {value} in {low}..{high}")

    expected = tab_stops(window.frame)
    start = wait_for("the focus", window.focused)
    cycle = tab_cycle(window, start)
    # The cycle read from where the expected order starts.
    first = key_of(expected[0])
    keys = [key_of(node) for node in cycle]
    if first in keys:
        at = keys.index(first)
        keys = keys[at:] + keys[:at]
    failures.check(keys == [key_of(node) for node in expected],
                   f"{page}: Tab visits {keys}, laid out {[key_of(node) for node in expected]}")


def current_page(window):
    window.fresh()
    # The tab bar is named by its current tab.
    return next(node for node in showing(window.frame) if node.get_role() == Role.PAGE_TAB_LIST).get_name()


def main():
    failures = Failures()
    with tempfile.TemporaryDirectory() as home:
        window = Window(sys.argv[1], home)
        try:
            check_page(window, failures, "Split")
            # The other mode: the arrow key checks the other radio button, and
            # the volume fields take the part count's place in the order.
            window.tab_to(Role.RADIO_BUTTON, "Split Equal Parts")
            window.press_for_focus("Up", window.focused())
            wait_for("the volume mode", lambda: window.fresh() or has(window.focused(), State.CHECKED))
            check_page(window, failures, "Split, by volume")
            for page in ["Join", "MD5 Checksum", "Split"]:
                window.key("ctrl+Next")
                wait_for(f"the page {page}", lambda: current_page(window) == page)
                if page != "Split":
                    check_page(window, failures, page)
        finally:
            window.close()
    failures.finish()


if __name__ == "__main__":
    main()
