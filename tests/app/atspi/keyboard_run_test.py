# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright 2026 The Parcelon developers

"""One split, one join and one digest done with the keyboard alone, as a screen
reader user does them: Tab to a control, Enter to press it, the file dialogs
typed into, the completion boxes closed with Enter, Escape to leave a dialog,
Ctrl+Tab and Ctrl+PgDn to turn the page. The files are checked afterwards.

    keyboard_run_test.py PARCELON"""
import hashlib
import os
import pathlib
import sys
import tempfile

from desktop import Failures, Role, State, Window, has, showing, text_of, wait_for

MORE = "\u2026"


def field(window, name):
    window.fresh()
    return next(node for node in showing(window.frame) if node.get_role() == Role.TEXT and node.get_name() == name)


def type_into(window, name, text):
    """Replaces the field's text by typing, and waits until it shows it."""
    window.tab_to(Role.TEXT, name)
    window.key("ctrl+a")
    window.type(text)
    wait_for(f"{name!r} to read {text!r}", lambda: text_of(field(window, name)) == text)


def choose_in_dialog(window, button, title, path):
    window.tab_to(Role.PUSH_BUTTON, button)
    window.key("Return")
    dialog = window.wait_for_dialog(title)
    window.type(path)
    window.key("Return")
    window.wait_until_closed(dialog)


def box_text(box):
    return " ".join(node.get_name() for node in showing(box) if node.get_role() == Role.LABEL)


def press_and_close_box(window, button, title):
    """Presses the button, and closes the box it ends with by Enter; the box's text."""
    window.tab_to(Role.PUSH_BUTTON, button)
    window.key("Return")
    box = window.wait_for_dialog(title)
    text = box_text(box)
    window.key("Return")
    window.wait_until_closed(box)
    return text


def turn_page(window, keys, page):
    window.key(keys)
    wait_for(f"the page {page}", lambda: window.fresh() or any(
        node.get_role() == Role.PAGE_TAB_LIST and node.get_name() == page for node in showing(window.frame)))


def read(path):
    with open(path, "rb") as file:
        return file.read()


def main():
    failures = Failures()
    with tempfile.TemporaryDirectory() as home:
        source = os.path.join(home, "in", "source.bin")
        parts = os.path.join(home, "parts")
        joined = os.path.join(home, "joined.bin")
        os.makedirs(os.path.dirname(source))
        os.makedirs(parts)
        # Three parts of 1 MiB and a bit, the last one shorter.
        content = os.urandom(3 * 1048576 + 12345)
        with open(source, "wb") as file:
            file.write(content)

        window = Window(sys.argv[1], home)
        try:
            # Split: the source chosen in the open dialog, the folder dialog
            # left with Escape, the folder and the count typed.
            choose_in_dialog(window, "Choose the file to split" + MORE, "Open", source)
            wait_for("the source in its field", lambda: text_of(field(window, "Input file")) == source)
            window.tab_to(Role.PUSH_BUTTON, "Choose the output folder" + MORE)
            window.key("Return")
            folder_dialog = window.wait_for_dialog("Select Directory")
            window.key("Escape")
            window.wait_until_closed(folder_dialog)
            type_into(window, "Output folder", parts)
            window.tab_to(Role.SPIN_BUTTON, "Number of parts")
            window.key("ctrl+a")
            window.type("3")
            text = press_and_close_box(window, "Split", "Information")
            failures.check(text == "Split Completed", f"the split ended with {text!r}")
            names = sorted(name for name in os.listdir(parts) if not name.endswith(".parcelon"))
            failures.check(names == ["source.bin.001", "source.bin.002", "source.bin.003"], f"the split wrote {names}")
            written = b"".join(read(os.path.join(parts, name)) for name in names)
            failures.check(written == content, "the parts do not make up the source")
            failures.check(window.opened() == [pathlib.Path(parts).as_uri()], f"the split revealed {window.opened()}")

            # Join, into a file named by typing.
            turn_page(window, "ctrl+Tab", "Join")
            choose_in_dialog(window, "Choose the first part" + MORE, "Open", os.path.join(parts, "source.bin.001"))
            type_into(window, "Output file name", joined)
            text = press_and_close_box(window, "Join", "Information")
            failures.check(text == "Join Completed", f"the join ended with {text!r}")
            failures.check(os.path.exists(joined) and read(joined) == content, "the joined file is not the source")

            # The MD5 checksum of the source, as the page shows it.
            turn_page(window, "ctrl+Next", "MD5 Checksum")
            choose_in_dialog(window, "Choose the file to digest" + MORE, "Open", source)
            expected = hashlib.md5(content).hexdigest().upper()
            digest = wait_for("the digest", lambda: text_of(field(window, "MD5 signature")))
            failures.check(digest == expected, f"the page shows the digest {digest}, not {expected}")

            # Back to the first page, the other way round.
            turn_page(window, "ctrl+Prior", "Join")
            turn_page(window, "ctrl+shift+Tab", "Split")
            failures.check(has(window.frame, State.ACTIVE), "the window lost the keyboard")
        finally:
            window.close()
    failures.finish()


if __name__ == "__main__":
    main()
