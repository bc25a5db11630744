#!/usr/bin/python3
"""End-to-end roads through the installer under Wine, driven like a person.

  e2e.py template --prefix DIR          make the template prefix (once)
  e2e.py road NAME [options]            walk one road in a fresh copy of it
  e2e.py list                           each road: name, timeout, what CMake sets up
  e2e.py walk [options]                 the whole wizard once, for scripts/run.sh
"""
import argparse
import os
import shutil
import subprocess
import sys
import traceback

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import accounts  # noqa: E402
import builder_road  # noqa: E402
import codec_roads  # noqa: E402
import codepages  # noqa: E402
import fleet  # noqa: E402
import guards  # noqa: E402
import keyboard  # noqa: E402
import links  # noqa: E402
import lockandlog  # noqa: E402
import planting  # noqa: E402
import reader  # noqa: E402
import roads  # noqa: E402
import rollback  # noqa: E402
import scaling  # noqa: E402
import walk  # noqa: E402
from roads import Road  # noqa: E402
from wineenv import STAMP, Session, make_template, map_drive_d  # noqa: E402


MODULES = (roads, planting, rollback, guards, codepages, scaling, links, keyboard, reader, lockandlog, fleet,
           builder_road, accounts, codec_roads)
# What a road may need, beside its function and its timeout in seconds:
#   installed  runs in a copy of the prefix first_install left (--installed-template)
#   publishes  its prefix becomes that template (--publish); the one road all "installed" roads wait for
#   planted    the look-alike system DLLs (--planted)
#   drive_d    False: D: is not mapped
NEEDS = {"installed", "publishes", "planted", "drive_d"}
# The names tests/e2e/CMakeLists.txt reads from "e2e.py list".
LISTED_NEEDS = {"installed": "installed-template", "publishes": "publishes-installed-template",
                "planted": "planted-dlls"}


def collect(modules):
    """Every module's ROADS in one: {name: (function, timeout, needs)}; a
    name twice, a timeout that is no positive number of seconds or a need
    not known is an error that names the road."""
    found, origin = {}, {}
    for module in modules:
        for name, entry in module.ROADS.items():
            where = f"{module.__name__}.ROADS[{name!r}]"
            if name in found:
                raise ValueError(f"{where}: the road {name} is also in {origin[name]}.ROADS")
            if not (isinstance(entry, tuple) and len(entry) == 3 and callable(entry[0])):
                raise ValueError(f"{where}: not (function, timeout, needs)")
            function, timeout, needs = entry
            if isinstance(timeout, bool) or not isinstance(timeout, int) or timeout <= 0:
                raise ValueError(f"{where}: the timeout {timeout!r} is no positive number of seconds")
            if not isinstance(needs, dict) or set(needs) - NEEDS:
                raise ValueError(f"{where}: needs {needs!r}; known: {sorted(NEEDS)}")
            found[name], origin[name] = entry, module.__name__
    publishers = [name for name, (_, _, needs) in found.items() if needs.get("publishes")]
    if any(needs.get("installed") for _, _, needs in found.values()) and len(publishers) != 1:
        raise ValueError(f"roads need the installed template and {len(publishers)} roads publish it: {publishers}")
    return found


ROADS = collect(MODULES)


def listing(roads):
    """One line a road: its name, timeout and what CMake sets up for it
    (comma-separated, "-" for nothing)."""
    lines = []
    for name, (_, timeout, needs) in roads.items():
        listed = [word for need, word in LISTED_NEEDS.items() if needs.get(need)]
        lines.append(f"{name} {timeout} {','.join(listed) or '-'}")
    return "\n".join(lines)


def publish(session, target):
    """Keeps a road's prefix as the template of later roads."""
    session.stop_wine()
    shutil.rmtree(target, ignore_errors=True)
    subprocess.run(["cp", "-a", session.prefix, target], check=True)
    with open(os.path.join(target, STAMP), "w") as f:
        f.write("published by " + session.name)


def run_road(args):
    function, _, needs = ROADS[args.name]
    template = args.installed_template if needs.get("installed") else args.template
    prefix = os.path.join(args.work, "prefixes", args.name)
    with Session(prefix, template=template, keep=args.keep) as session:
        if not needs.get("drive_d", True):
            map_drive_d(session.prefix, mapped=False)
        road = Road(args, session)
        try:
            function(road)
        except BaseException:
            try:
                road.installer().shot("failure")
            except Exception:  # the picture is a help, not the verdict
                pass
            raise
        if args.publish:
            publish(session, args.publish)
    print(f"road {args.name}: passed; pictures in {args.shots}")


def print_log_tail(path, lines=40):
    """What Wine and the installer said: CI shows the harness's output only."""
    try:
        with open(path, "rb") as f:
            tail = f.read().decode("utf-8", "replace").splitlines()[-lines:]
    except OSError:
        return
    print(f"last lines of {path}:")
    for line in tail:
        print("  " + line)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    t = sub.add_parser("template")
    t.add_argument("--prefix", required=True)
    sub.add_parser("list")
    r = sub.add_parser("road")
    r.add_argument("name", choices=sorted(ROADS))
    r.add_argument("--work", required=True, help="folder for the road's prefix and log")
    r.add_argument("--template", required=True)
    r.add_argument("--installed-template", help="prefix left by the first_install road")
    r.add_argument("--publish", help="keep this road's prefix here as a template")
    r.add_argument("--exe", required=True)
    r.add_argument("--system-exe", help="the setup's test build that runs as the local system account")
    r.add_argument("--zstd-exe", help="the sample product's setup built with --codec zstd")
    r.add_argument("--probe", required=True, help="window_probe.exe")
    r.add_argument("--stage", required=True, help="the product's files (.../stage/Obelin)")
    r.add_argument("--manifest", required=True)
    r.add_argument("--pictures", required=True, help="the skin's PNG folder")
    r.add_argument("--url", required=True, help="the product web site's address")
    r.add_argument("--shots", required=True)
    r.add_argument("--planted", help="folder of the look-alike system DLLs")
    r.add_argument("--keep", action="store_true", help="keep the prefix after a pass")
    r.add_argument("--builder", help="kelvo-build, for roads that make a setup of their own")
    r.add_argument("--setup-stub")
    r.add_argument("--uninstall-stub")
    w = sub.add_parser("walk")
    w.add_argument("--exe", required=True)
    w.add_argument("--probe", required=True)
    w.add_argument("--prefix", required=True, help="made afresh for the walk")
    w.add_argument("--pictures", required=True)
    w.add_argument("--shots", required=True)
    args = parser.parse_args()

    if args.command == "template":
        make_template(args.prefix, os.path.abspath(args.prefix) + ".log")
    elif args.command == "list":
        print(listing(ROADS))
    elif args.command == "walk":
        walk.walk(args.exe, args.probe, args.prefix, args.pictures, args.shots)
    else:
        try:
            run_road(args)
        except Exception:
            traceback.print_exc()
            print_log_tail(os.path.join(args.work, "prefixes", args.name) + ".log")
            print(f"road {args.name}: FAILED; pictures in {args.shots}, "
                  f"prefix kept in {os.path.join(args.work, 'prefixes', args.name)}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
