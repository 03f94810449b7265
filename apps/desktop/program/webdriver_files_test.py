#!/usr/bin/python3
"""The file screens in the real program (a build with DRIVE_WEBDRIVER): what
only the real window shows, against the contract service on the build's
API, gateway and editor ports.

- A file handed over on the command line is uploaded to the default upload
  folder after sign-in, with the content hash of the file on disk.
- A PDF renders from the embedded PDF.js resources.
- The office editor's frame loads under the window's policy and talks to
  the page.
- A one-file download and a zip of two items land in the download folder.

    webdriver_files_test.py PROGRAM FAKE_SERVICE API GATEWAY EDITOR
"""
import base64
import os
import subprocess
import sys
import urllib.parse

from webdriver_rig import (ASSET_ORIGIN, call, check, program_options, session, stage, switch_language, wait_files,
                           wait_for_frame, wait_for_page, wait_until)


def one_page_pdf(text):
    """A one-page PDF showing one line of text."""
    stream = f"BT /F1 18 Tf 20 100 Td ({text}) Tj ET"
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
               "/Resources << /Font << /F1 5 0 R >> >> >>",
               f"<< /Length {len(stream)} >>\nstream\n{stream}\nendstream",
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    out, offsets = "%PDF-1.7\n", []
    for i, o in enumerate(objects):
        offsets.append(len(out))
        out += f"{i + 1} 0 obj\n{o}\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n" + "".join(f"{o:010d} 00000 n \n" for o in offsets)
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n"
    return out.encode("latin1")


def put_file(service, name, content):
    return service.control("files", {"namespaceId": service.seed["personal drive"],
                                     "deviceId": service.seed["device"], "name": name,
                                     "base64": base64.b64encode(content).decode()})


def listing(service):
    personal = service.seed["personal drive"]
    return service.get(f"/v1/namespaces/{personal}/nodes/{personal}/children",
                       service.seed["access token"]).get("items", [])


def visit(driver, route):
    driver.execute_script("location.hash = arguments[0]", route)


def find(driver, label, selector):
    return wait_until(label, lambda: driver.execute_script("return document.querySelector(arguments[0])", selector))


def button(driver, label, text, within="body"):
    return wait_until(label, lambda: driver.execute_script("""
      const [within, text] = arguments;
      const root = document.querySelector(within);
      return root && [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === text);""",
                                                       within, text))


def upload_checks(service, handed):
    node = wait_until("the handed-over file uploaded", lambda: next(
        (n for n in listing(service) if n.get("name") == os.path.basename(handed)), None))
    on_disk = subprocess.run(["b3sum", "--no-names", handed], check=True, capture_output=True, text=True).stdout
    check("the uploaded content hash", node["revision"]["contentHash"], on_disk.strip())


def pdf_checks(driver, service, gateway):
    doc = put_file(service, "report.pdf", one_page_pdf("Quarterly numbers"))
    visit(driver, f"#/files?preview={doc['id']}")
    wait_until("the PDF's text layer", lambda: "Quarterly numbers" in driver.execute_script(
        "const t = document.querySelector('[data-testid=pdf-viewer] .textLayer'); return t ? t.textContent : ''"))
    canvas = driver.execute_script("""
      const c = document.querySelector('[data-testid=pdf-viewer] canvas');
      if (!c) return null;
      const pixels = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let dark = 0;
      for (let i = 0; i < pixels.length; i += 4) if (pixels[i] < 128 && pixels[i + 3] > 0) dark++;
      return dark;""")
    check("the page is drawn", bool(canvas), True)
    # The window's policy lets scripts and workers come from the page's own
    # origin only, so the drawn page is PDF.js from the embedded resources;
    # the document's bytes came from the API and the gateway alone.
    resources = driver.execute_script("return performance.getEntriesByType('resource').map((e) => e.name)")
    check("nothing from elsewhere", [r for r in resources if not r.startswith((ASSET_ORIGIN, service.address, gateway))],
          [])
    driver.execute_script("history.back()")


def office_checks(driver, service, editor):
    doc = put_file(service, "plan.docx", b"office bytes")
    visit(driver, f"#/files?preview={doc['id']}")
    button(driver, "the Edit button", "Edit").click()
    frame = find(driver, "the office frame", "[data-testid=office-frame]")
    check("the frame is the editor's", urllib.parse.urlsplit(frame.get_attribute("src") or editor).netloc,
          urllib.parse.urlsplit(editor).netloc)
    driver.switch_to.frame(frame)
    try:
        wait_until("the editor's page talks to the page", lambda: "Host_PostmessageReady" in driver.execute_script(
            "const r = document.querySelector('#received'); return r ? r.textContent : ''"))
    finally:
        driver.switch_to.default_content()
    button(driver, "the editor's close button", "Close editor").click()
    wait_until("the editor closed", lambda: not driver.execute_script(
        "return document.querySelector('[data-testid=office-frame]')"))


def download_checks(driver, service):
    """One file lands as itself; a file and a folder land as one zip."""
    received = os.path.join(os.environ["HOME"], "Received")
    put_file(service, "note.txt", b"hello from the note")
    service.control("second-device", {"namespaceId": service.seed["personal drive"],
                                      "deviceId": service.seed["device"], "folders": 1, "prefix": "photos"})
    visit(driver, "#/files")
    # Script clicks: the uploads panel may lie over the list.
    click = lambda element: driver.execute_script("arguments[0].click()", element)  # noqa: E731
    click(find(driver, "note.txt's checkbox", "input[type=checkbox][aria-label='note.txt']"))
    click(button(driver, "the Download button", "Download", "[data-testid=selection-bar]"))
    check("one file", wait_files(received, 1), ["note.txt"])
    check("its content", open(os.path.join(received, "note.txt")).read(), "hello from the note")
    click(find(driver, "the folder's checkbox", "input[type=checkbox][aria-label^='photos-']"))
    click(button(driver, "the zip button", "Download as zip", "[data-testid=selection-bar]"))
    check("a zip beside it", wait_files(received, 2), ["download.zip", "note.txt"])
    with open(os.path.join(received, "download.zip"), "rb") as f:
        check("a zip archive", f.read(4), b"PK\x03\x04")


def main():
    program, fake, api, gateway, editor = sys.argv[1:6]
    root = os.environ["DESKTOP_TEST_ROOT"]
    handed = os.path.join(root, "handed over.txt")
    with open(handed, "wb") as f:
        f.write(os.urandom(300_000))
    with stage(fake, api, "--gateway-port", str(urllib.parse.urlsplit(gateway).port),
               "--editor-port", str(urllib.parse.urlsplit(editor).port)) as run:
        service = run.service
        with session(program_options(program, handed), root) as driver:
            wait_for_page(driver)
            switch_language(driver, "en")
            check("signed in", wait_for_frame(driver, "AL"), True)
            # Nothing chosen to sync: the files screens, not the first-run choice.
            check("setup finished", call(driver, "sync_finish_setup"), ["ok", None])
            upload_checks(service, handed)
            pdf_checks(driver, service, gateway)
            office_checks(driver, service, editor)
            download_checks(driver, service)
    print("webdriver files: upload, PDF, office editor and downloads in the real window")

if __name__ == "__main__":
    main()
