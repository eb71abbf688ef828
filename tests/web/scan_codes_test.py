#!/usr/bin/env python3
"""The page sends the same set-1 scan codes for a key as the SDL host does: compares the page's
table (web/varnelle-page.js, by KeyboardEvent.code) with the SDL host's (host_sdl_input.cpp, by
SDL scan code), through the names both give the keys' places."""
import os
import re
import sys
import unittest

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# SDL's names where KeyboardEvent.code says it otherwise; letters, digits, F keys and the keypad
# digits follow a rule (below).
SDL_TO_DOM = {
    "ESCAPE": "Escape", "MINUS": "Minus", "EQUALS": "Equal", "BACKSPACE": "Backspace",
    "TAB": "Tab", "LEFTBRACKET": "BracketLeft", "RIGHTBRACKET": "BracketRight",
    "RETURN": "Enter", "LCTRL": "ControlLeft", "RCTRL": "ControlRight",
    "SEMICOLON": "Semicolon", "APOSTROPHE": "Quote", "GRAVE": "Backquote",
    "LSHIFT": "ShiftLeft", "RSHIFT": "ShiftRight", "BACKSLASH": "Backslash",
    # The key left of Enter on ISO keyboards: the browser calls it Backslash too.
    "NONUSHASH": "Backslash", "COMMA": "Comma", "PERIOD": "Period", "SLASH": "Slash",
    "KP_MULTIPLY": "NumpadMultiply", "LALT": "AltLeft", "RALT": "AltRight", "SPACE": "Space",
    "CAPSLOCK": "CapsLock", "NUMLOCKCLEAR": "NumLock", "SCROLLLOCK": "ScrollLock",
    "KP_MINUS": "NumpadSubtract", "KP_PLUS": "NumpadAdd", "KP_PERIOD": "NumpadDecimal",
    "NONUSBACKSLASH": "IntlBackslash", "KP_EQUALS": "NumpadEqual", "KP_ENTER": "NumpadEnter",
    "KP_DIVIDE": "NumpadDivide", "PRINTSCREEN": "PrintScreen", "PAUSE": "Pause",
    "HOME": "Home", "UP": "ArrowUp", "PAGEUP": "PageUp", "LEFT": "ArrowLeft",
    "RIGHT": "ArrowRight", "END": "End", "DOWN": "ArrowDown", "PAGEDOWN": "PageDown",
    "INSERT": "Insert", "DELETE": "Delete", "LGUI": "MetaLeft", "RGUI": "MetaRight",
    "APPLICATION": "ContextMenu",
}
# Older browsers' names for the same keys.
DOM_ALIASES = {"OSLeft": "MetaLeft", "OSRight": "MetaRight"}


def dom_name(sdl):
    if re.fullmatch(r"[A-Z]", sdl):
        return "Key" + sdl
    if re.fullmatch(r"[0-9]", sdl):
        return "Digit" + sdl
    if re.fullmatch(r"F[0-9]+", sdl):
        return sdl
    if re.fullmatch(r"KP_[0-9]", sdl):
        return "Numpad" + sdl[3:]
    return SDL_TO_DOM[sdl]


def sdl_table():
    source = open(os.path.join(TOP, "platform", "host", "sdl", "host_sdl_input.cpp")).read()
    body = source[source.index("kScanCodes[] = {"):]
    body = body[:body.index("};")]
    return {name: int(code, 16) for name, code in
            re.findall(r"\{SDL_SCANCODE_(\w+), 0x([0-9A-Fa-f]+)\}", body)}


def page_table():
    source = open(os.path.join(TOP, "web", "varnelle-page.js")).read()
    body = source[source.index("const kScanCodes = {"):]
    body = body[:body.index("};")]
    return {name: int(code, 16) for name, code in re.findall(r"(\w+): 0x([0-9a-fA-F]+)", body)}


class ScanCodes(unittest.TestCase):
    def test_every_key_of_the_sdl_host_has_the_same_code_on_the_page(self):
        sdl, page = sdl_table(), page_table()
        self.assertGreater(len(sdl), 100)
        for name, code in sdl.items():
            with self.subTest(key=name):
                self.assertEqual(page.get(dom_name(name)), code)

    def test_the_page_sends_no_key_the_sdl_host_does_not(self):
        sent = {dom_name(name) for name in sdl_table()}
        for name, code in page_table().items():
            with self.subTest(key=name):
                self.assertIn(DOM_ALIASES.get(name, name), sent)
                if name in DOM_ALIASES:
                    self.assertEqual(code, page_table()[DOM_ALIASES[name]])


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    unittest.main()
