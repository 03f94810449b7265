#!/usr/bin/python3
"""What the system's package puts in place, checked as installed.

    packaging_test.py install BUILD FAKE_SERVICE API
        cmake --install BUILD into a fresh prefix;
    packaging_test.py package BUILD FAKE_SERVICE API
        cpack -G DEB from BUILD, lintian on the package, dpkg-deb -x of it.

Either way the tree holds the two executables in one folder with the
command on the PATH linked to the front, the menu entry, the AppStream
record and the icon in every size; the entries validate; and the installed
command, started as the menu entry starts it, opens the window signed in
against the contract service, with the window class the entry names.
Under the desktop test launcher (a private bus, fresh folders); binds the
build's fixed API port.
"""
import configparser
import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "program"))
from webdriver_rig import check, program_options, session, stage, wait_for_frame, wait_for_page, wait_until  # noqa: E402

APP_ID = "com.brackenvolts.drive"
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]

# lintian's warnings that this package accepts, each with its reason.
ACCEPTED_WARNINGS = {
    # The program has no options of its own to document.
    "no-manual-page",
}


def run(*command, **kwargs):
    done = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    return done.stdout


def install(build, scratch):
    prefix = os.path.join(scratch, "prefix")
    run("cmake", "--install", build, "--prefix", prefix)
    return prefix


def package(build, scratch):
    out = os.path.join(scratch, "package")
    run("cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out)
    debs = glob.glob(os.path.join(out, "*.deb"))
    check("one package", len(debs), 1)
    deb = debs[0]
    fields = run("dpkg-deb", "--field", deb, "Package", "Version", "Depends")
    check("package name", "Package: ulo-drive" in fields, True)
    check("dependencies computed from the binaries", "libwebkit2gtk-4.1" in fields, True)
    report = subprocess.run(["lintian", "--no-tag-display-limit", deb], capture_output=True, text=True)
    tags = [line.split()[2] for line in report.stdout.splitlines() if line[:2] in ("E:", "W:")]
    errors = [line for line in report.stdout.splitlines() if line.startswith("E:")]
    check(f"lintian errors\n{report.stdout}", errors, [])
    check(f"lintian warnings\n{report.stdout}", sorted(set(tags) - ACCEPTED_WARNINGS), [])
    root = os.path.join(scratch, "root")
    run("dpkg-deb", "-x", deb, root)
    return os.path.join(root, "usr")


def check_tree(prefix):
    front = os.path.join(prefix, "bin", "ulo-drive")
    check("the command is a link", os.path.islink(front), True)
    folder = os.path.dirname(os.path.realpath(front))
    for name in ("ulo-drive", "ulo-drive-app"):
        check(f"{name} beside the front", os.access(os.path.join(folder, name), os.X_OK), True)
    share = os.path.join(prefix, "share")
    entry = os.path.join(share, "applications", APP_ID + ".desktop")
    metainfo = os.path.join(share, "metainfo", APP_ID + ".metainfo.xml")
    run("desktop-file-validate", entry)
    run("appstreamcli", "validate", "--no-net", metainfo)
    icons = os.path.join(share, "icons", "hicolor")
    check("scalable icon", os.path.isfile(os.path.join(icons, "scalable", "apps", APP_ID + ".svg")), True)
    for size in ICON_SIZES:
        png = os.path.join(icons, f"{size}x{size}", "apps", APP_ID + ".png")
        with open(png, "rb") as f:
            head = f.read(24)
        check(f"{size} px icon", (head[:8], int.from_bytes(head[16:20], "big")), (b"\x89PNG\r\n\x1a\n", size))
    parsed = configparser.ConfigParser(interpolation=None)
    parsed.optionxform = str
    parsed.read(entry)
    return front, parsed["Desktop Entry"]


def window_classes():
    shown = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    ids = [line.split()[0] for line in shown.splitlines() if '"Ulo Drive"' in line]
    classes = set()
    for window in ids:
        prop = subprocess.run(["xprop", "-id", window, "WM_CLASS"], capture_output=True, text=True).stdout
        if "=" in prop:
            classes.update(part.strip().strip('"') for part in prop.split("=", 1)[1].split(","))
    return classes


def check_start(front, entry, fake, api, scratch):
    """The installed command, as the entry names it, on a PATH that finds
    it, opens the signed-in window; the window's class is the entry's."""
    check("Icon", entry["Icon"], APP_ID)
    check("scheme handler", entry["MimeType"], "x-scheme-handler/ulo-drive;")
    command = entry["Exec"].split()
    check("Exec", command, ["ulo-drive", "%u"])
    os.environ["PATH"] = os.path.dirname(front) + os.pathsep + os.environ["PATH"]
    with stage(fake, api):
        with session(program_options(shutil.which(command[0])), scratch) as driver:
            wait_for_page(driver)
            check("signed-in frame", wait_for_frame(driver, "AL"), True)
            wait_until("the window with the entry's class", lambda: entry["StartupWMClass"] in window_classes())


def main():
    mode, build, fake, api = sys.argv[1:5]
    scratch = tempfile.mkdtemp(dir=os.environ.get("DESKTOP_TEST_ROOT"))
    prefix = install(build, scratch) if mode == "install" else package(build, scratch)
    front, entry = check_tree(prefix)
    check_start(front, entry, fake, api, scratch)
    print(f"packaging: the {mode} tree is complete, valid and starts signed in")


if __name__ == "__main__":
    main()
