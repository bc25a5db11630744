"""A walk through the whole wizard on a virtual display, for scripts/run.sh:
welcome, licence, options, install, finish, with a picture of every page,
then what the install left on the machine."""
import os
import types

import checks
from checks import INSTALL_TIMEOUT, START_TIMEOUT
from roads import Road
from shellfiles import read_link
from wineenv import Session, make_template, registry_view


def walk(exe, probe, prefix, pictures, shots):
    print(f"Making a fresh Wine prefix in {prefix} ...", flush=True)
    make_template(prefix, os.path.abspath(prefix) + ".log", fresh=True)
    args = types.SimpleNamespace(exe=exe, probe=probe, pictures=pictures, shots=shots)
    with Session(prefix) as session:
        road = Road(args, session)
        inst = road.installer()
        inst.start()
        inst.main(timeout=START_TIMEOUT)
        inst.wait_page("welcome", shot="welcome")
        inst.click("licence link")
        inst.wait_page("licence", shot="licence")
        install_dir = road.to_options(inst, via_licence=True)
        inst.click("install")
        inst.wait_page("progress", shot="progress")
        inst.wait_page("finish", timeout=INSTALL_TIMEOUT, shot="finish")
        report(session, install_dir)
        inst.click("finish")
        inst.wait_exit()
        session.wait_process("Tarnix.exe", timeout=30)
        session.display.wait_window("Tarnix.exe's window", 30, name="Kelvo", cls="tarnix.exe")
        inst.shot("product-started")
    print(f"\nPictures of every page: {os.path.abspath(shots)}")
    for name in sorted(os.listdir(shots)):
        print(f"  {name}")


def where(key):
    """A key as regedit on 64-bit Windows shows it: the installer's keys
    below HKLM\\Software are in the 32-bit view, under WOW6432Node."""
    if not registry_view(key):
        return key
    root, software, rest = key.split("\\", 2)
    return f"{root}\\{software}\\WOW6432Node\\{rest} (the 32-bit view)"


def report(session, install_dir):
    product = checks.product_dir(install_dir)
    root = session.unix_path(product)
    count = sum(len(files) for _, _, files in os.walk(root))
    print(f"\nInstalled into {product} ({count} files; on Linux {root})")
    print(f"Uninstall entry {where(checks.UNINSTALL_KEY)}:")
    for name, value in sorted((session.reg_values(checks.UNINSTALL_KEY) or {}).items()):
        print(f"  {name} = {value}")
    run = (session.reg_values(checks.RUN_KEY) or {}).get(checks.RUN_VALUE)
    print(f"Auto-start {where(checks.RUN_KEY)}: {checks.RUN_VALUE} = {run}")
    print("Shortcuts and web links:")
    for name, path in checks.shell_entries(session).items():
        if not os.path.isfile(path):
            print(f"  {name}: missing ({path})")
            continue
        link = read_link(path)
        target = link if isinstance(link, str) else link["target"]
        print(f"  {name} -> {target}")
