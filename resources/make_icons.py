#!/usr/bin/env python3
"""Draws the tool bar glyphs (icons/IDB_*.svg), the design-time pictures of the
buttons without a glyph resource (icons/B_*.svg, icons/Button_Send.svg) and the
menu images (images/NN.svg) of the terminal. Run from anywhere; rewrites the
SVG files next to this script. All pictures use a 32 x 32 grid."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))

GREEN = "#2e9e44"
RED = "#d23a2c"
BLUE = "#2f6fd0"
ORANGE = "#e58a1f"
GREY = "#8a8f98"
GOLD = "#e8b723"
PURPLE = "#8a3fb0"
DARK = "#2b2f36"
WHITE = "#ffffff"


def svg(body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">\n'
            + body + "\n</svg>\n")


def disc(color):
    return f'<circle cx="16" cy="16" r="13" fill="{color}" stroke="{DARK}" stroke-width="1.5"/>'


def play(color=WHITE, x=12, y=9, w=11, h=14):
    return f'<path d="M{x} {y} L{x + w} {y + h / 2} L{x} {y + h} Z" fill="{color}"/>'


def square(color=WHITE):
    return f'<rect x="10.5" y="10.5" width="11" height="11" rx="1" fill="{color}"/>'


def bars(color=WHITE, x=11, y=9, h=14):
    return (f'<rect x="{x}" y="{y}" width="3.5" height="{h}" fill="{color}"/>'
            f'<rect x="{x + 6.5}" y="{y}" width="3.5" height="{h}" fill="{color}"/>')


def monitor(inner, frame=DARK):
    return (f'<rect x="3" y="4" width="26" height="19" rx="2" fill="#eef3fa" stroke="{frame}" stroke-width="2"/>'
            f'<rect x="12" y="24" width="8" height="2" fill="{frame}"/><rect x="8" y="26" width="16" height="2.5" rx="1" fill="{frame}"/>'
            + inner)


def wave(color):
    return (f'<path d="M5 14 L9 14 L11 8 L14 20 L17 10 L19 16 L22 14 L27 14" fill="none" '
            f'stroke="{color}" stroke-width="2.2" stroke-linejoin="round" stroke-linecap="round"/>')


def funnel(color, on):
    body = (f'<path d="M4 5 L28 5 L19 16 L19 26 L13 29 L13 16 Z" fill="{color}" stroke="{DARK}" '
            f'stroke-width="1.5" stroke-linejoin="round"/>')
    if on:
        body += f'<circle cx="25" cy="24" r="5" fill="{GREEN}" stroke="{WHITE}" stroke-width="1.5"/>'
        body += f'<path d="M22.5 24 L24.5 26 L27.5 22" stroke="{WHITE}" stroke-width="1.8" fill="none"/>'
    return body


def key(color, on):
    body = (f'<circle cx="10" cy="12" r="7" fill="{color}" stroke="{DARK}" stroke-width="1.5"/>'
            f'<circle cx="10" cy="12" r="2.5" fill="{WHITE}" stroke="{DARK}" stroke-width="1"/>'
            f'<path d="M15 16 L27 28 L27 31 L23 31 L23 28 L20 28 L20 25 L17 25 L13 20 Z" fill="{color}" '
            f'stroke="{DARK}" stroke-width="1.5" stroke-linejoin="round"/>')
    if on:
        body += f'<circle cx="26" cy="7" r="5" fill="{GREEN}" stroke="{WHITE}" stroke-width="1.5"/>'
    return body


def bolt(color, on):
    body = (f'<path d="M19 2 L6 18 L14 18 L11 30 L26 12 L17 12 Z" fill="{color}" stroke="{DARK}" '
            f'stroke-width="1.5" stroke-linejoin="round"/>')
    if on:
        body += f'<circle cx="25" cy="25" r="5" fill="{GREEN}" stroke="{WHITE}" stroke-width="1.5"/>'
    return body


def label(text, color, size=13, y=21, box=True):
    body = ""
    if box:
        body += f'<rect x="2.5" y="5.5" width="27" height="21" rx="3" fill="{WHITE}" stroke="{color}" stroke-width="2"/>'
    body += (f'<text x="16" y="{y}" font-family="DejaVu Sans, Arial, sans-serif" font-weight="bold" '
             f'font-size="{size}" text-anchor="middle" fill="{color}">{text}</text>')
    return body


def window_split():
    return (f'<rect x="2.5" y="4.5" width="12" height="23" rx="1.5" fill="#fff7d6" stroke="{DARK}" stroke-width="1.5"/>'
            f'<rect x="17.5" y="4.5" width="12" height="23" rx="1.5" fill="#e2f3e4" stroke="{DARK}" stroke-width="1.5"/>'
            f'<path d="M5 10 H12 M5 14 H12 M5 18 H10" stroke="{PURPLE}" stroke-width="2"/>'
            f'<path d="M20 10 H27 M20 14 H27 M20 18 H25" stroke="{GREEN}" stroke-width="2"/>')


def window_combined():
    return (f'<rect x="3.5" y="4.5" width="25" height="23" rx="1.5" fill="{WHITE}" stroke="{DARK}" stroke-width="1.5"/>'
            f'<path d="M7 10 H25" stroke="{PURPLE}" stroke-width="2.2"/><path d="M7 15 H22" stroke="{GREEN}" stroke-width="2.2"/>'
            f'<path d="M7 20 H24" stroke="{PURPLE}" stroke-width="2.2"/><path d="M7 24.5 H19" stroke="{GREEN}" stroke-width="2.2"/>')


def frame_lines():
    return (f'<rect x="3.5" y="4.5" width="25" height="23" rx="1.5" fill="{WHITE}" stroke="{DARK}" stroke-width="1.5"/>'
            f'<path d="M7 10 H25 M7 15 H21 M7 20 H24 M7 24.5 H16" stroke="{BLUE}" stroke-width="2.2"/>')


def byte_grid():
    lines = "".join(f'<path d="M{x} 5 V27" stroke="{GREY}" stroke-width="1"/>' for x in (10, 16, 22))
    lines += "".join(f'<path d="M4 {y} H28" stroke="{GREY}" stroke-width="1"/>' for y in (11, 16, 21))
    cells = (f'<rect x="4.5" y="5.5" width="5" height="5" fill="{GOLD}"/><rect x="10.5" y="5.5" width="5" height="5" fill="{GOLD}"/>'
             f'<rect x="16.5" y="5.5" width="5" height="5" fill="{GOLD}"/>')
    return (f'<rect x="3.5" y="4.5" width="25" height="23" rx="1.5" fill="{WHITE}" stroke="{DARK}" stroke-width="1.5"/>'
            + cells + lines)


def floppy(color):
    return (f'<path d="M4 4 H24 L28 8 V28 H4 Z" fill="{color}" stroke="{DARK}" stroke-width="1.5" stroke-linejoin="round"/>'
            f'<rect x="9" y="4.5" width="13" height="8" fill="{WHITE}"/><rect x="17" y="6" width="3" height="5" fill="{DARK}"/>'
            f'<rect x="8" y="17" width="16" height="10" rx="1" fill="{WHITE}"/>'
            f'<path d="M10 20 H22 M10 23.5 H20" stroke="{GREY}" stroke-width="1.5"/>')


def folder(color):
    return (f'<path d="M3 8 H12 L14 11 H29 V27 H3 Z" fill="{GOLD}" stroke="{DARK}" stroke-width="1.5" stroke-linejoin="round"/>'
            f'<path d="M16 25 V15 M11.5 19 L16 14 L20.5 19" stroke="{color}" stroke-width="2.8" fill="none" '
            f'stroke-linecap="round" stroke-linejoin="round"/>')


def gear(color=GREY):
    teeth = "".join(
        f'<rect x="14" y="1.5" width="4" height="7" rx="1" fill="{color}" stroke="{DARK}" stroke-width="1" '
        f'transform="rotate({a} 16 16)"/>' for a in range(0, 360, 45))
    return (teeth + f'<circle cx="16" cy="16" r="10" fill="{color}" stroke="{DARK}" stroke-width="1.5"/>'
            f'<circle cx="16" cy="16" r="4" fill="{WHITE}" stroke="{DARK}" stroke-width="1.2"/>')


def plane(color=BLUE):
    return (f'<path d="M2 15 L30 3 L22 29 L15 19 Z" fill="{color}" stroke="{DARK}" stroke-width="1.5" stroke-linejoin="round"/>'
            f'<path d="M15 19 L30 3" stroke="{WHITE}" stroke-width="1.5"/>')


def eraser():
    return (f'<path d="M4 21 L15 8 L27 18 L18 28 L10 28 Z" fill="#f2a0b0" stroke="{DARK}" stroke-width="1.5" stroke-linejoin="round"/>'
            f'<path d="M9.5 14.5 L21.5 24.5" stroke="{DARK}" stroke-width="1.5"/>'
            f'<path d="M18 28 H29" stroke="{GREY}" stroke-width="2"/>')


def checksum():
    return (f'<rect x="3.5" y="3.5" width="25" height="25" rx="3" fill="{WHITE}" stroke="{BLUE}" stroke-width="2"/>'
            f'<path d="M20 8 H9 L15 16 L9 24 H20" stroke="{BLUE}" stroke-width="2.4" fill="none" stroke-linejoin="round"/>'
            f'<path d="M19 19 L22 23 L28 13" stroke="{GREEN}" stroke-width="3" fill="none" stroke-linecap="round"/>')


def calculator():
    keys = "".join(
        f'<rect x="{x}" y="{y}" width="4.5" height="3.5" rx="0.8" fill="{WHITE}"/>'
        for y in (14, 19, 24) for x in (8.5, 14, 19.5))
    return (f'<rect x="5.5" y="2.5" width="21" height="28" rx="2.5" fill="{DARK}"/>'
            f'<rect x="8.5" y="5.5" width="15" height="6" rx="1" fill="#b9e4c9"/>' + keys)


def ascii_table():
    return (f'<rect x="3.5" y="3.5" width="25" height="25" rx="2" fill="{WHITE}" stroke="{DARK}" stroke-width="1.5"/>'
            f'<path d="M3.5 10 H28.5 M3.5 16.5 H28.5 M3.5 23 H28.5 M13 3.5 V28.5" stroke="{GREY}" stroke-width="1"/>'
            f'<text x="8.3" y="9" font-family="DejaVu Sans, Arial, sans-serif" font-size="6" font-weight="bold" '
            f'text-anchor="middle" fill="{BLUE}">41</text>'
            f'<text x="20.5" y="9.2" font-family="DejaVu Sans, Arial, sans-serif" font-size="7" font-weight="bold" '
            f'text-anchor="middle" fill="{RED}">A</text>')


def question():
    return (f'<circle cx="16" cy="16" r="13" fill="{BLUE}" stroke="{DARK}" stroke-width="1.5"/>'
            f'<path d="M11.5 12 C11.5 6.5 21 6.5 21 12 C21 15.5 16 15.5 16 19.5" stroke="{WHITE}" stroke-width="3" '
            f'fill="none" stroke-linecap="round"/><circle cx="16" cy="24" r="2" fill="{WHITE}"/>')


def record(color):
    return (f'<rect x="4.5" y="3.5" width="19" height="25" rx="2" fill="{WHITE}" stroke="{DARK}" stroke-width="1.5"/>'
            f'<path d="M8 9 H20 M8 13 H20 M8 17 H16" stroke="{GREY}" stroke-width="1.6"/>'
            f'<circle cx="23" cy="23" r="7" fill="{color}" stroke="{WHITE}" stroke-width="1.5"/>')


GLYPHS = {
    "IDB_GO": disc(GREEN) + play(),
    "IDB_STOP": disc(RED) + square(),
    "IDB_GOON": monitor(wave(GREEN)),
    "IDB_PAUSE": monitor(bars(ORANGE, 11.5, 8, 12)),
    "IDB_RECVASC": label("ABC", BLUE, 10.5),
    "IDB_RECVBYTE": label("0x16", RED, 9.5),
    "IDB_ALLINONE": window_combined(),
    "IDB_SEPARATE": window_split(),
    "IDB_FILTEROFF": funnel(GREY, False),
    "IDB_FILTERON": funnel(BLUE, True),
    "IDB_KEYWORDOFF": key(GREY, False),
    "IDB_KEYWORDON": key(GOLD, True),
    "IDB_TRIGGEROFF": bolt(GREY, False),
    "IDB_TRIGGERON": bolt(GOLD, True),
    # Buttons that carry a design-time picture instead of a glyph resource.
    "B_setupcom": gear(),
    "B_trigger": bolt(ORANGE, False),
    "B_RecvFrameMode": frame_lines(),
    "B_RecvBufMode": byte_grid(),
    "B_SaveRecv": record(RED),
    "B_PauseSave": record(GREY) + bars(WHITE, 19.8, 19.5, 7),
    "Button_Send": plane(),
}

IMAGES = [
    disc(GREEN) + play(),               # 0 open the link
    disc(RED) + square(),               # 1 close the link
    checksum(),                         # 2 add a check code
    eraser(),                           # 3 clear the receive pane
    floppy(BLUE),                       # 4 save the send pane
    floppy(GREEN),                      # 5 save the receive pane
    folder(BLUE),                       # 6 open a send file
    folder(GREEN),                      # 7 open a receive file
    gear(),                             # 8 settings
    key(GREY, False),                   # 9 keywords off
    key(GOLD, True),                    # 10 keywords on
    funnel(GREY, False),                # 11 filters off
    funnel(BLUE, True),                 # 12 filters on
    bolt(GREY, False),                  # 13 triggers off
    bolt(GOLD, True),                   # 14 triggers on
    plane(),                            # 15 send now
    disc(ORANGE) + bars(),              # 16 pause the display
    disc(GREEN) + play(),               # 17 resume the display
    label("A", BLUE, 16, 22),           # 18 receive as characters
    label("0x", RED, 14, 21.5),         # 19 receive as hexadecimal
    window_combined(),                  # 20 combined log
    window_split(),                     # 21 separate log
    frame_lines(),                      # 22 back to the frame view
    byte_grid(),                        # 23 to the buffer view
    record(RED),                        # 24 recording
    calculator(),                       # 25 calculator
    ascii_table(),                      # 26 ASCII table
    question(),                         # 27 help
]


def main():
    os.makedirs(os.path.join(HERE, "icons"), exist_ok=True)
    os.makedirs(os.path.join(HERE, "images"), exist_ok=True)
    for name, body in GLYPHS.items():
        with open(os.path.join(HERE, "icons", name + ".svg"), "w", encoding="utf-8") as f:
            f.write(svg(body))
    for index, body in enumerate(IMAGES):
        with open(os.path.join(HERE, "images", f"{index:02d}.svg"), "w", encoding="utf-8") as f:
            f.write(svg(body))
    files = ["sounds/IDB_NIMClick.wav"]
    files += [f"icons/{name}.svg" for name in GLYPHS]
    files += [f"images/{i:02d}.svg" for i in range(len(IMAGES))]
    with open(os.path.join(HERE, "kestrin.qrc"), "w", encoding="utf-8") as f:
        f.write('<RCC>\n  <qresource prefix="/">\n')
        for name in files:
            f.write(f"    <file>{name}</file>\n")
        f.write("  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
