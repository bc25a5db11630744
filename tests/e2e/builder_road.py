"""A product folder that is not the sample, made into an installer by
kelvo-build at the road's start, installed silently and uninstalled: every
file arrives byte for byte where its list says, the entry carries the
release's version, and the uninstaller leaves the machine as it was."""
import os
import subprocess
import sys

import checks
from checks import EXIT, UNINSTALL_EXIT, silent

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "builder"))
from other_product import URL, VERSION, other_product  # noqa: E402

INSTALL_DIR = "C:\\Other Apps"


def build(road):
    work = os.path.join(road.args.work, "other-product")
    product = os.path.join(work, "product")
    manifest = other_product(product, os.path.join(road.args.stage, "Tarnix.exe"))
    setup = os.path.join(work, "other_setup.exe")
    subprocess.run([road.args.builder, "build", "--setup-stub", road.args.setup_stub,
                    "--uninstall-stub", road.args.uninstall_stub, "--product", product,
                    "--manifest", manifest, "--version", VERSION, "--url", URL, "--out", setup],
                   check=True)
    return product, setup


def other_product_road(road):
    session = road.session
    product, setup = build(road)
    before = checks.machine_state(session)
    code = silent(road, "the other product's setup", "/NOAUTOSTART", "/D=" + INSTALL_DIR, exe=setup)
    assert code == EXIT["Installed"], f"the other product's setup exited with {code}"

    installed = session.unix_path(INSTALL_DIR)
    for folder, _, names in os.walk(os.path.join(product, "Obelin")):
        for name in names:
            source = os.path.join(folder, name)
            relative = os.path.relpath(source, product)
            with open(source, "rb") as a, open(os.path.join(installed, relative), "rb") as b:
                assert a.read() == b.read(), f"{relative} differs from the product folder"
    assert os.path.isfile(os.path.join(installed, "Obelin", "Uninstall.exe")), "no uninstaller"
    entry = session.reg_values(checks.UNINSTALL_KEY)
    assert entry and entry.get("DisplayVersion") == VERSION, f"the entry: {entry}"
    print(f"installed {INSTALL_DIR}\\Obelin: every file as in the product folder, version {VERSION}")

    uninstaller = INSTALL_DIR + "\\Obelin\\Uninstall.exe"
    code = session.start("the other product's uninstaller", uninstaller, "/S").wait_exit(120)
    assert code == UNINSTALL_EXIT["Ok"], f"the uninstaller exited with {code}"
    checks.unchanged(before, checks.machine_state(session), "install and uninstall of the other product")
    print("uninstalled: the machine is as it was")


ROADS = {
    "other_product": (other_product_road, 180, {}),
}
