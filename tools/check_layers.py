#!/usr/bin/env python3
"""Checks the layering of src/: no library includes a header of a library it
does not link (so no arrow runs back up), no two modules of one library
include each other, directly or round about, and only the host side touches
the host: a header of the host system (<unistd.h>, <fcntl.h>, <sys/...>,
<termios.h>, <signal.h>, <term.h> and the like: any bracketed header that is
neither the C++ standard library's nor a compiler's intrinsics) appears only
in pc/ and console/, in files whose names end in -posix.

A module is a header and the sources that implement it: x.h with x.cpp,
x-posix.cpp and the like. The libraries and what they link come from each
folder's CMakeLists.txt. Tests (*_test.cpp, *_testing.h) are left out: they
may reach into whatever they test. Prints every finding; exits 1 if any.
"""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/([A-Za-z0-9_\-]+)\.(?:h|inc)"', re.M)
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]+)>", re.M)
HOST_SIDE = ("pc", "console")


def is_host_header(header):
    """A bracketed header that is the host's: the C++ standard library's have
    no extension and no folder, a compiler's intrinsics end in intrin.h."""
    if "/" not in header and "." not in header:
        return False
    return not re.fullmatch(r"[a-z0-9]*intrin\.h", header)


def host_findings(folder, name, text):
    """Host headers where they do not belong: outside pc/ and console/, or
    in a file of theirs that does not end in -posix."""
    found = []
    path = f"src/{folder}/{name}" if folder else f"src/{name}"
    for header in SYSTEM_INCLUDE.findall(text):
        if not is_host_header(header):
            continue
        if folder not in HOST_SIDE:
            found.append(f"{path} includes the host header <{header}>: "
                         f"only pc/ and console/ touch the host")
        elif not re.search(r"-posix\.(cpp|h|inc)$", name):
            found.append(f"{path} includes the host header <{header}>: "
                         f"only files ending in -posix touch the host")
    return found


def links_of(folder):
    """The libraries a folder's library links, as its CMakeLists.txt says."""
    text = open(os.path.join(ROOT, folder, "CMakeLists.txt")).read()
    found = set()
    for match in re.finditer(r"target_link_libraries\(\s*(\w+)([^)]*)\)", text):
        if match.group(1) != folder:
            continue
        for word in match.group(2).split():
            if word not in ("PUBLIC", "PRIVATE", "INTERFACE") and not word.startswith("$"):
                found.add(word)
    return found


def module_of(name):
    stem = os.path.splitext(name)[0]
    return re.sub(r"-(posix|win32)$", "", stem)


def main():
    folders = sorted(
        f for f in os.listdir(ROOT) if os.path.exists(os.path.join(ROOT, f, "CMakeLists.txt"))
    )
    direct = {f: links_of(f) & set(folders) for f in folders}
    # What each library may include: itself and everything it links, through
    # the libraries those link in turn.
    reach = {}
    for folder in folders:
        seen, todo = {folder}, [folder]
        while todo:
            for dep in direct[todo.pop()]:
                if dep not in seen:
                    seen.add(dep)
                    todo.append(dep)
        reach[folder] = seen

    findings = []
    main_file = os.path.join(ROOT, "main.cpp")
    if os.path.exists(main_file):
        findings += host_findings("", "main.cpp", open(main_file).read())
    for folder in folders:
        graph = {}
        for name in sorted(os.listdir(os.path.join(ROOT, folder))):
            if not name.endswith((".h", ".cpp", ".inc")) or "test" in name:
                continue
            text = open(os.path.join(ROOT, folder, name)).read()
            findings += host_findings(folder, name, text)
            source = module_of(name)
            for lib, header in INCLUDE.findall(text):
                if lib not in reach[folder]:
                    findings.append(f"src/{folder}/{name} includes {lib}/{header}.h, "
                                    f"but {folder} does not link {lib}")
                elif lib == folder and module_of(header) != source:
                    graph.setdefault(source, set()).add(module_of(header))
        findings += cycles(folder, graph)
    for finding in findings:
        print(finding)
    return 1 if findings else 0


def cycles(folder, graph):
    """Every cycle among the modules of `folder`, found by an iterative walk."""
    found = []
    state = {}  # 1: on the walk's path, 2: done
    for start in sorted(graph):
        if state.get(start):
            continue
        path, stack = [start], [iter(sorted(graph.get(start, ())))]
        state[start] = 1
        while stack:
            step = next(stack[-1], None)
            if step is None:
                state[path.pop()] = 2
                stack.pop()
            elif state.get(step) == 1:
                loop = path[path.index(step):] + [step]
                found.append(f"src/{folder}: modules include each other: {' -> '.join(loop)}")
            elif not state.get(step):
                state[step] = 1
                path.append(step)
                stack.append(iter(sorted(graph.get(step, ()))))
    return found


if __name__ == "__main__":
    sys.exit(main())
