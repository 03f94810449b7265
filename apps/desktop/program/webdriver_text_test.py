#!/usr/bin/python3
"""Arabic texts in the real program's window (a build with DRIVE_WEBDRIVER):
a word whose last letter carries a vowel mark, followed by a space, a colon
or an ellipsis, is drawn on its line in the page's own face, where the same
word stands before an Arabic comma. WebKit moves such a word up or down by
its mark's offset where the drawn run ends right after it: where the line
changes font there, at the end of a text or of a line. The comma, an Arabic
letter's neighbour in every file that draws Arabic, keeps the reference's
run going. The layout's boxes stay in place, so only the drawn pixels tell.

    webdriver_text_test.py PROGRAM FAKE_SERVICE API
"""
import os
import struct
import sys
import time
import zlib

from webdriver_rig import check, program_options, session, stage, switch_language, wait_for_frame, wait_for_page

# Each text with its word that ends in a mark: tanween (kasr, fath on and
# after alef, on ta marbuta, damm), kasra, fatha, damma, sukun, shadda.
CASES = [
    ("جارٍ البدء…", "جارٍ"),
    ("اختر ليس الآن لتتصفح أولًا: لا", "أولًا"),
    ("أولاً ثم", "أولاً"),
    ("كتابةً هنا", "كتابةً"),
    ("ملفٌ واحد", "ملفٌ"),
    ("جارِ البدء", "جارِ"),
    ("كتبَ الآن", "كتبَ"),
    ("يكتبُ الآن", "يكتبُ"),
    ("لمْ يصل", "لمْ"),
    ("الحقّ هنا", "الحقّ"),
]
SIZE = 24  # px: a mark's offset moves a word by several pixels
TOLERANCE = 2  # px, for antialiasing at another horizontal offset


def decode_png(data):
    """An 8-bit RGB or RGBA PNG as (width, rows of grey levels)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError("the screenshot is not a PNG")
    pos, packed = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise AssertionError(f"a PNG this reader does not know: depth {depth}, colour {colour}")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            packed += body
        pos += 12 + length
    raw, stride = zlib.decompress(packed), width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - corner), 2, corner))
                line[i] = (line[i] + near[2]) & 255
        rows.append([sum(line[x * channels:x * channels + 3]) // 3 for x in range(width)])
        previous = line
    return width, rows


def ink_rows(rows, box):
    """The first and last rows with a dark pixel inside box [left, top, right, bottom]."""
    left, top, right, bottom = box
    inked = [y for y in range(top, bottom) if any(v < 128 for v in rows[y][left:right])]
    return (inked[0] - top, inked[-1] - top) if inked else None


PROBE = """
  const [cases, size, done] = arguments;
  const box = document.createElement('div');
  box.id = 'mark-probe';
  box.setAttribute('style', `position:fixed;inset-block-start:0;inset-inline-start:0;z-index:99999;background:#fff;
    color:#000;padding:8px;font-size:${size}px;line-height:2;direction:rtl;inline-size:640px;display:grid;
    grid-template-columns:1fr 1fr`);
  for (const [text, word] of cases) {
    for (const shown of [text, word + '،']) {
      const line = document.createElement('div');
      line.textContent = shown;
      box.append(line);
    }
  }
  // A black corner, so that a screenshot tells whether the probe is drawn yet.
  const corner = document.createElement('div');
  corner.setAttribute('style', 'position:absolute;inset-block-start:0;left:0;width:8px;height:8px;background:#000');
  box.append(corner);
  document.body.append(box);
  const family = getComputedStyle(box).fontFamily;
  Promise.all(cases.map(([text]) => document.fonts.load(`${size}px ${family}`, text))).then(() => document.fonts.ready)
    .then(() => requestAnimationFrame(() => requestAnimationFrame(() => {
      const spans = [];
      const lines = [...box.children];
      cases.forEach(([text, word], i) => {
        for (const line of [lines[2 * i], lines[2 * i + 1]]) {
          const range = document.createRange(), node = line.firstChild;
          range.setStart(node, line.textContent.indexOf(word));
          range.setEnd(node, line.textContent.indexOf(word) + word.length);
          const r = range.getBoundingClientRect(), l = line.getBoundingClientRect();
          spans.push([Math.ceil(r.left) + 1, Math.round(l.top), Math.floor(r.right) - 1, Math.round(l.bottom)]);
        }
      });
      const at = box.getBoundingClientRect();
      done({family, spans, corner: [Math.round(at.left) + 4, Math.round(at.top) + 4], faces: [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family)});
    })));
"""


def main():
    program, fake, api = sys.argv[1:4]
    with stage(fake, api):
        with session(program_options(program), os.environ["DESKTOP_TEST_ROOT"]) as driver:
            wait_for_page(driver)
            switch_language(driver, "ar")
            check("signed in", wait_for_frame(driver, "AL"), True)
            probe = driver.execute_async_script(PROBE, [list(c) for c in CASES], SIZE)
            check("the page's face is loaded", "IBM Plex Sans Arabic" in probe["faces"], True)
            # The whole view: WebKit draws an element's own shot of a fixed box in part.
            # A busy machine may present the probe's frame after the script's
            # answer, so shots are taken until its corner shows.
            x, y = probe["corner"]
            deadline = time.monotonic() + 60
            while True:
                shot = driver.get_screenshot_as_png()
                _, rows = decode_png(shot)
                if rows[y][x] < 64 or time.monotonic() > deadline:
                    break
    kept = os.path.abspath("webdriver_text_marks.png")  # beside the test's run, kept for a look
    with open(kept, "wb") as f:
        f.write(shot)
    check("the probe is drawn", rows[y][x] < 64, True)
    failures = []
    for i, (text, word) in enumerate(CASES):
        in_text, reference = ink_rows(rows, probe["spans"][2 * i]), ink_rows(rows, probe["spans"][2 * i + 1])
        if in_text is None or reference is None:
            failures.append(f"{word!r} draws nothing")
        elif any(abs(a - b) > TOLERANCE for a, b in zip(in_text, reference)):
            failures.append(f"{word!r} in {text!r} is drawn at rows {in_text}, before a comma at {reference}")
    if failures:
        raise AssertionError("; ".join(failures) + f" (drawn: {kept})")
    print(f"webdriver text: {len(CASES)} words ending in a vowel mark are drawn on their line in {probe['family']}")


if __name__ == "__main__":
    main()
