#!/usr/bin/env python3
"""check_runtime_deps.py DEB ROOT: does installing the package DEB pull every
package the programs need to start, show Chinese, play the prompts and print?

ROOT holds DEB unpacked. The libraries of its programs and of what they load
at run time (the Qt and GStreamer plugins, fonts, Qt's Chinese) are found with
ldd and dpkg -S on this machine; each owning package must be reached from
DEB's Depends or Recommends, following the Depends of the packages reached,
as apt would on a machine that has none of them. An alternative "a | b"
counts as its first installed choice, the one apt takes: naming a second
choice pulls nothing.
"""

import os
import re
import subprocess
import sys

MULTIARCH = subprocess.run(
    ["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], check=True, capture_output=True, text=True
).stdout.strip()
QT_PLUGINS = f"/usr/lib/{MULTIARCH}/qt6/plugins"
GST_PLUGINS = f"/usr/lib/{MULTIARCH}/gstreamer-1.0"

# What the programs load besides the libraries they link, and why.
LOADED = [
    (f"{QT_PLUGINS}/platforms/libqxcb.so", "the windows on an X11 or XWayland desktop"),
    (f"{QT_PLUGINS}/xcbglintegrations/libqxcb-glx-integration.so", "loaded by the X11 platform"),
    (f"{QT_PLUGINS}/xcbglintegrations/libqxcb-egl-integration.so", "loaded by the X11 platform"),
    (f"{QT_PLUGINS}/platforminputcontexts/libibusplatforminputcontextplugin.so", "typing Chinese names"),
    (f"{QT_PLUGINS}/platforminputcontexts/libcomposeplatforminputcontextplugin.so", "typing with dead keys"),
    (f"{QT_PLUGINS}/imageformats/libqjpeg.so", "staff photos in JPEG"),
    (f"{QT_PLUGINS}/imageformats/libqgif.so", "staff photos in GIF"),
    (f"{QT_PLUGINS}/imageformats/libqico.so", "staff photos in ICO"),
    (f"{QT_PLUGINS}/multimedia/libgstreamermediaplugin.so", "the terminal's prompts"),
    (f"{QT_PLUGINS}/printsupport/libcupsprintersupport.so", "printing to a printer"),
    # The elements Qt's GStreamer player builds its pipeline from.
    (f"{GST_PLUGINS}/libgstcoreelements.so", "prompts: queue, identity, file source"),
    (f"{GST_PLUGINS}/libgstplayback.so", "prompts: uridecodebin"),
    (f"{GST_PLUGINS}/libgsttypefindfunctions.so", "prompts: telling WAV from MP3"),
    (f"{GST_PLUGINS}/libgstwavparse.so", "prompts: the WAV sounds"),
    (f"{GST_PLUGINS}/libgstaudioparsers.so", "prompts: the MP3 sounds' frames"),
    (f"{GST_PLUGINS}/libgstmpg123.so", "prompts: decoding the MP3 sounds"),
    (f"{GST_PLUGINS}/libgstaudioconvert.so", "prompts: audioconvert"),
    (f"{GST_PLUGINS}/libgstaudioresample.so", "prompts: audioresample"),
    (f"{GST_PLUGINS}/libgstvolume.so", "prompts: volume"),
    (f"{GST_PLUGINS}/libgstautodetect.so", "prompts: autoaudiosink"),
    (f"{GST_PLUGINS}/libgstpulseaudio.so", "prompts: the sound server's sink"),
    ("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "Chinese text in the windows (黑体)"),
    ("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", "Chinese text in the windows (宋体)"),
    ("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "the printed sheets, searchable as PDF"),
    ("/usr/share/qt6/translations/qtbase_zh_CN.qm", "Qt's own dialogs and buttons in Chinese"),
]

LDD_LINE = re.compile(r"^\s*(?:(\S+) => )?(\S+|not found)(?: \(0x[0-9a-f]+\))?$")


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def libraries(path):
    """Every shared library path loads, as ldd resolves it on this machine."""
    run = subprocess.run(["ldd", path], capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"ldd {path}: {run.stderr.strip()}")
    found = []
    for row in run.stdout.splitlines():
        m = LDD_LINE.match(row)
        if not m:
            continue
        name, where = m.groups()
        if where == "not found":
            fail(f"{path} needs {name}, which is not on this machine")
        if where.startswith("/"):
            found.append(where)
    return found


def spellings(path):
    """path as dpkg may know it: /usr is merged, so /lib and /usr/lib are one."""
    names = [path, os.path.realpath(path)]
    for p in list(names):
        if p.startswith(("/usr/lib", "/usr/bin", "/usr/sbin")):
            names.append(p[len("/usr") :])
        elif p.startswith(("/lib", "/bin", "/sbin")):
            names.append("/usr" + p)
    return list(dict.fromkeys(names))


def owners(paths):
    """The packages that ship each path, asked of dpkg once: every query reads
    its whole database."""
    wanted = {name: path for path in paths for name in spellings(path)}
    run = subprocess.run(["dpkg-query", "-S", *wanted], capture_output=True, text=True)
    found = {}
    for row in run.stdout.splitlines():
        if row.startswith("diversion "):
            continue
        names, _, shipped = row.partition(": ")
        if shipped in wanted:
            found.setdefault(wanted[shipped], set()).update(n.strip().split(":")[0] for n in names.split(","))
    for path in paths:
        if path not in found:
            fail(f"no package ships {path}")
    return found


def installed_packages():
    fields = "${Package}\t${Essential}\t${Provides}\t${Pre-Depends}\t${Depends}\t${db:Status-Abbrev}\n"
    rows = subprocess.run(
        ["dpkg-query", "-W", "-f=" + fields], check=True, capture_output=True, text=True
    ).stdout.splitlines()
    packages, providers = {}, {}
    for row in rows:
        name, essential, provides, pre, depends, status = row.split("\t")
        if not status.startswith("ii"):
            continue
        packages[name] = {"essential": essential == "yes", "depends": relations(pre) + relations(depends)}
        for group in relations(provides):
            providers.setdefault(group[0], set()).add(name)
    return packages, providers


def relations(field):
    """'a (>= 1), b | c:any' as [['a'], ['b', 'c']]."""
    groups = []
    for group in field.split(","):
        names = [re.sub(r"\s*[(\[].*$", "", alt).strip().split(":")[0] for alt in group.split("|")]
        names = [n for n in names if n]
        if names:
            groups.append(names)
    return groups


def choice(group, packages, providers):
    """What apt installs for an alternative: its first choice that exists here."""
    for name in group:
        if name in packages:
            return {name}
        if name in providers:
            return set(providers[name])
    return set()


def main():
    deb, root = sys.argv[1:3]
    field = lambda name: subprocess.run(  # noqa: E731
        ["dpkg-deb", "-f", deb, name], check=True, capture_output=True, text=True
    ).stdout.replace("\n", " ")
    packages, providers = installed_packages()

    pulled, todo = set(), []
    for name in ("Pre-Depends", "Depends", "Recommends"):
        for group in relations(field(name)):
            chosen = choice(group, packages, providers)
            if not chosen:
                fail(f"{name} of the package names {' | '.join(group)}, which is not installed here")
            todo.extend(chosen)
    while todo:
        name = todo.pop()
        if name in pulled:
            continue
        pulled.add(name)
        for group in packages[name]["depends"]:
            todo.extend(choice(group, packages, providers) - pulled)
    pulled |= {n for n, p in packages.items() if p["essential"]}

    needs = {}  # file -> why

    def need(path, why):
        needs.setdefault(path, why)
        if is_elf(path):
            for library in libraries(path):
                needs.setdefault(library, f"a library of {os.path.basename(path)} ({why})")

    for program in ("kq", "kqctl"):
        need(os.path.join(root, "usr/bin", program), f"the program {program}")
    for path, why in LOADED:
        if not os.path.exists(path):
            fail(f"{path} ({why}) is not on this machine: scripts/deps.sh should install its package")
        need(path, why)

    outside = sorted(p for p in needs if not p.startswith(root))
    shipped_by = owners(outside)
    missing = []
    for path in outside:
        if not shipped_by[path] & pulled:
            missing.append(f"{', '.join(sorted(shipped_by[path]))}: {path}, {needs[path]}")
    if missing:
        fail(
            "installing the package does not pull these (add them to Depends or Recommends):\n  "
            + "\n  ".join(missing)
        )
    print(f"runtime: {len(needs)} files, their packages all pulled ({len(pulled)} packages)")


if __name__ == "__main__":
    main()
