# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

"""The real window on a private desktop (with-desktop.sh), read over AT-SPI as
a screen reader reads it, and driven with keys typed as a person types them
(xdotool).

There is no window manager: where one would give the window back the focus
(when it is shown, and when a dialog over it closes), Window.focus() does."""
import os
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Loaded CI machines are slow to start a program and to answer over the bus.
TIMEOUT = 90
State = Atspi.StateType
Role = Atspi.Role

# Controls that show a state, whether or not they take the focus.
STATEFUL_ROLES = {Role.PUSH_BUTTON, Role.RADIO_BUTTON, Role.CHECK_BOX, Role.COMBO_BOX, Role.SPIN_BUTTON,
                  Role.PROGRESS_BAR, Role.TEXT, Role.STATUS_BAR, Role.PAGE_TAB_LIST}
# Controls a person works with: the keyboard must reach them when they are enabled.
OPERABLE_ROLES = {Role.PUSH_BUTTON, Role.RADIO_BUTTON, Role.CHECK_BOX, Role.COMBO_BOX, Role.SPIN_BUTTON, Role.TEXT,
                  Role.PAGE_TAB_LIST}
# Names a form designer gives (Panel2, Label1); they mean nothing to a listener.
DESIGNER_NAME = re.compile(r"^(Panel|Label|Button|Edit|Form|Tab|GroupBox|ProgressBar|SpinEdit|ComboBox)\d+$")


class Failures:
    """Checks that go on after a failure, so that one run tells all."""

    def __init__(self):
        self.messages = []
        self.passed = 0

    def check(self, condition, message):
        if condition:
            self.passed += 1
        else:
            self.messages.append(message)
            print("FAIL: " + message, flush=True)

    def finish(self):
        print(f"{self.passed} passed, {len(self.messages)} failed", flush=True)
        sys.exit(1 if self.messages else 0)


def wait_for(what, probe, timeout=TIMEOUT):
    """probe's first true answer; the bus's events are handled meanwhile."""
    deadline = time.monotonic() + timeout
    context = GLib.MainContext.default()
    while True:
        while context.pending():
            context.iteration(False)
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def has(node, state):
    return node.get_state_set().contains(state)


def children(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def showing(node):
    """The node's descendants that are on screen, depth first."""
    for child in children(node):
        if has(child, State.SHOWING):
            yield child
            yield from showing(child)


def targets(node, relation_type):
    found = []
    for relation in node.get_relation_set():
        if relation.get_relation_type() == relation_type:
            found += [relation.get_target(i) for i in range(relation.get_n_targets())]
    return found


def spoken_name(node):
    """What a screen reader calls the control. Qt gives a combo box its value
    as name on Linux and names it by the label tied to it."""
    if node.get_role() == Role.COMBO_BOX:
        return " ".join(label.get_name() for label in targets(node, Atspi.RelationType.LABELLED_BY))
    return node.get_name()


def describe(node):
    return f"{node.get_role_name()} {node.get_name()!r}"


def text_of(node):
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def center(node):
    box = node.get_extents(Atspi.CoordType.SCREEN)
    return box.x + box.width / 2, box.y + box.height / 2


def in_visual_order(nodes):
    """Row by row, top to bottom, each row left to right: controls whose
    middles are within a few pixels of each other share a row."""
    placed = sorted(((center(node), node) for node in nodes), key=lambda item: item[0][1])
    rows = []
    for (x, y), node in placed:
        if rows and abs(rows[-1][0] - y) <= 8:
            rows[-1][1].append((x, node))
        else:
            rows.append((y, [(x, node)]))
    return [node for _, row in rows for _, node in sorted(row, key=lambda item: item[0])]


class Window:
    """parcelon started on the private desktop, with HOME and the XDG folders
    in home, and xdg-open answered by a stand-in that writes down what it was
    asked to open."""

    def __init__(self, executable, home):
        self.home = home
        self.opened_log = os.path.join(home, "opened")
        stand_ins = os.path.join(home, "bin")
        os.makedirs(stand_ins, exist_ok=True)
        with open(os.path.join(stand_ins, "xdg-open"), "w") as script:
            script.write(f'#!/bin/sh\necho "$1" >> "{self.opened_log}"\n')
        os.chmod(os.path.join(stand_ins, "xdg-open"), 0o755)
        environment = dict(os.environ, HOME=home, PATH=stand_ins + os.pathsep + os.environ["PATH"],
                           XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".data"),
                           XDG_CACHE_HOME=os.path.join(home, ".cache"))
        self.process = subprocess.Popen([executable], env=environment, cwd=home)
        self.app = wait_for("the program on the accessibility bus", self._application)
        self.frame = wait_for("the window", lambda: next(
            (node for node in children(self.app) if node.get_role() == Role.FRAME and has(node, State.SHOWING)), None))
        self.xid = wait_for("the window on the X server", self._x_window)
        self.focus()

    def _application(self):
        if self.process.poll() is not None:
            raise AssertionError(f"parcelon ended with status {self.process.returncode}")
        desktop = Atspi.get_desktop(0)
        desktop.clear_cache()
        return next((app for app in children(desktop) if app.get_process_id() == self.process.pid), None)

    def _x_window(self):
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                                "--name", "Parcelon"], capture_output=True, text=True)
        return found.stdout.split()[0] if found.stdout.split() else None

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def fresh(self):
        """Forgets what the bus told before: states and names are read anew."""
        self.app.clear_cache()

    def focus(self):
        subprocess.run(["xdotool", "windowfocus", self.xid], check=True)
        wait_for("the window to be active", lambda: self.fresh() or has(self.frame, State.ACTIVE))

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "20", *keys], check=True)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "10", text], check=True)

    def focused(self):
        """The control that has the keyboard, in the active window. The current
        tab of a tab bar is always marked focused: the bar itself is meant."""
        self.fresh()
        window = next((node for node in children(self.app) if has(node, State.ACTIVE)), None)
        if window is None:
            return None
        found = None
        for node in showing(window):
            if has(node, State.FOCUSED) and node.get_role() != Role.PAGE_TAB:
                found = node
        if found is not None and found.get_parent().get_role() == Role.COMBO_BOX:
            return found.get_parent()  # a combo box's editor is the combo box
        return found

    def press_for_focus(self, key, before):
        """Presses the key and waits until the focus has moved off before."""
        self.key(key)
        return wait_for(f"{key} to move the focus from {describe(before) if before else 'nowhere'}",
                        lambda: self._moved(before))

    def _moved(self, before):
        now = self.focused()
        if now is None:
            return None
        if before is not None and (now.get_role(), now.get_name()) == (before.get_role(), before.get_name()):
            return None
        return now

    def tab_to(self, role, name, presses=40):
        """Presses Tab until the control has the focus."""
        current = wait_for("the focus", self.focused)
        for _ in range(presses):
            if current.get_role() == role and current.get_name() == name:
                return current
            current = self.press_for_focus("Tab", current)
        raise AssertionError(f"Tab never reached {name!r}")

    def wait_for_dialog(self, name):
        """The dialog or box of that title, once it has the keyboard."""
        def ready():
            self.fresh()
            for node in children(self.app):
                if node.get_name() == name and has(node, State.ACTIVE) and any(
                        has(inner, State.FOCUSED) for inner in showing(node)):
                    return node
            return None
        return wait_for(f"the dialog {name!r}", ready)

    def wait_until_closed(self, dialog):
        def closed():
            try:
                self.fresh()
                return all(node != dialog for node in children(self.app)) or not has(dialog, State.SHOWING)
            except GLib.Error:
                return True
        wait_for(f"the dialog {dialog.get_name()!r} to close", closed)
        self.focus()

    def opened(self):
        if not os.path.exists(self.opened_log):
            return []
        with open(self.opened_log) as log:
            return log.read().split()
