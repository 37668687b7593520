#!/usr/bin/python3
"""Prints how the project's libraries hang together: lib_graph.py [--build DIR] [--verbose] [--dot FILE]

Reads a configured build folder: its CMakeCache.txt (the source folder and the cmake
program), its compile_commands.json, and the target graph that `cmake --graphviz` writes
into a temporary folder. A project library is a library target whose sources appear in
compile_commands.json (imported libraries such as GTest have none), not an object
library (a test program's group of cases). Its folder is the one
whose CMakeLists.txt defines it, read from the object path DIR/CMakeFiles/TARGET.dir/.

Prints four sections:
1. the library graph: each library with the libraries it links directly, in layers
   (lowest first), and every cycle with its members and one loop through them;
2. sources a library compiles from outside its folder (counts; the files with --verbose);
3. upward includes: `#include "..."` lines, in the libraries' sources and the project
   headers they reach, naming a header of a library that the including file's library
   neither is nor links (directly or through others); counts per pair, file:line with
   --verbose;
4. one summary line: libraries, cycles, upward includes, sources outside their folder.

A file belongs to the library of the nearest folder, itself or above, that defines one
(a library the top folder defines owns only the top folder's own files). Where a folder
defines several, the file belongs to the one that compiles it or its same-named source,
else to the one compiling most of that folder. So a file is measured where it lives, not
where some CMakeLists compiles it (section 2 lists those). Members of a cycle link each
other, so includes between them never count as upward: the cycle is listed instead.

--dot FILE writes the library graph as Graphviz text, cycle edges in red:
    dot -Tsvg FILE -o libraries.svg
It is a help for people reading the structure, not a check: it always exits 0 on a
readable build.
"""

import argparse
import collections
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
OBJECT_RE = re.compile(r'^(?:(.*)/)?CMakeFiles/([^/]+)\.dir/')
# A batch of a unity build (CMAKE_UNITY_BUILD): a file in the build folder that includes
# the target's sources, compiled in their stead.
UNITY_RE = re.compile(r'/CMakeFiles/[^/]+\.dir/Unity/unity_[0-9]+_(?:c|cxx)\.(?:c|cxx)$')
UNITY_INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
NODE_RE = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]*)"\s*,\s*shape\s*=\s*(\w+)')
EDGE_RE = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"')
# Object libraries (hexagons) are not counted: the project's are the groups of test
# cases that lantrix_add_test links into a test program, parts of that program.
LIBRARY_SHAPES = {'octagon', 'doubleoctagon', 'tripleoctagon', 'pentagon'}
INCLUDE_FLAGS = ('-iquote', '-I', '-isystem', '-idirafter')


class BuildError(Exception):
    """The build folder cannot be read; the message says what to do."""


def read_cache(build):
    """Returns (source folder, cmake program) from the build's CMakeCache.txt."""
    path = os.path.join(build, 'CMakeCache.txt')
    if not os.path.isfile(path):
        raise BuildError('%s not found: configure the build first (cmake -S . -B %s -G Ninja)' % (path, build))
    values = {}
    with open(path, encoding='utf-8', errors='replace') as f:
        for line in f:
            key, sep, value = line.rstrip('\n').partition('=')
            if sep:
                values[key.partition(':')[0]] = value
    if 'CMAKE_HOME_DIRECTORY' not in values or 'CMAKE_COMMAND' not in values:
        raise BuildError('%s names no CMAKE_HOME_DIRECTORY or CMAKE_COMMAND' % path)
    return os.path.realpath(values['CMAKE_HOME_DIRECTORY']), values['CMAKE_COMMAND']


def read_graphviz(cmake, build):
    """Runs `cmake --graphviz` into a temporary folder; returns {target: [linked targets]}
    and {target: shape} (the shape tells the target's kind)."""
    with tempfile.TemporaryDirectory() as tmp:
        dot = os.path.join(tmp, 'targets.dot')
        run = subprocess.run([cmake, '--graphviz=' + dot, build], capture_output=True, text=True)
        if run.returncode != 0 or not os.path.isfile(dot):
            raise BuildError('cmake --graphviz failed:\n' + run.stdout + run.stderr)
        with open(dot, encoding='utf-8') as f:
            return parse_graphviz(f.read())


def parse_graphviz(text):
    """Parses the main file cmake --graphviz writes (the legend's nodes are not targets)."""
    names, shapes, links = {}, {}, collections.defaultdict(list)
    for line in text.splitlines():
        node = NODE_RE.match(line)
        if node:
            # A label reads "qorv_core\n(lantrix::core)" when the target has an alias.
            name = node.group(2).split('\\n')[0]
            names[node.group(1)] = name
            shapes[name] = node.group(3)
            continue
        edge = EDGE_RE.match(line)
        if edge and edge.group(1) in names and edge.group(2) in names:
            src, dst = names[edge.group(1)], names[edge.group(2)]
            if src != dst and dst not in links[src]:
                links[src].append(dst)
    return links, shapes


def read_compile_commands(build, source):
    """Returns [(target, object folder relative to the build, source file, include dirs)]
    for every compile command of a file in the source folder."""
    path = os.path.join(build, 'compile_commands.json')
    if not os.path.isfile(path):
        raise BuildError('%s not found: configure with CMAKE_EXPORT_COMPILE_COMMANDS=ON' % path)
    with open(path, encoding='utf-8') as f:
        entries = json.load(f)
    build_real = os.path.realpath(build)
    commands = []
    for entry in entries:
        directory = entry['directory']
        args = entry['arguments'] if 'arguments' in entry else shlex.split(entry['command'])
        file = os.path.realpath(os.path.join(directory, entry['file']))
        if in_folder(file, build_real) and UNITY_RE.search(file):
            files = [f for f in unity_sources(file) if in_folder(f, source) and not in_folder(f, build_real)]
        elif not in_folder(file, source) or in_folder(file, build_real):
            continue
        else:
            files = [file]
        output = entry.get('output') or option_value(args, '-o')
        if not output:
            continue
        obj = os.path.relpath(os.path.realpath(os.path.join(directory, output)), build_real)
        match = OBJECT_RE.match(obj)
        if match:
            dirs = include_dirs(args, directory)
            commands.extend((match.group(2), match.group(1) or '', f, dirs) for f in files)
    return commands


def unity_sources(path):
    """The sources a unity build's batch includes, in its order."""
    with open(path, encoding='utf-8') as f:
        names = UNITY_INCLUDE_RE.findall(f.read())
    return [os.path.realpath(os.path.join(os.path.dirname(path), name)) for name in names]


def option_value(args, flag):
    """The value of `flag X` or `flagX` in a command line, or None."""
    for i, arg in enumerate(args):
        if arg == flag and i + 1 < len(args):
            return args[i + 1]
        if arg.startswith(flag) and len(arg) > len(flag):
            return arg[len(flag):]
    return None


def include_dirs(args, directory):
    """The include folders of a command line, in the order a quoted include searches them."""
    found = {flag: [] for flag in INCLUDE_FLAGS}
    i = 0
    while i < len(args):
        arg = args[i]
        for flag in INCLUDE_FLAGS:
            if arg == flag and i + 1 < len(args):
                found[flag].append(args[i + 1])
                i += 1
                break
            if arg.startswith(flag) and len(arg) > len(flag) and not arg[len(flag)].isalpha():
                found[flag].append(arg[len(flag):])
                break
        i += 1
    return [os.path.realpath(os.path.join(directory, d)) for flag in INCLUDE_FLAGS for d in found[flag]]


def in_folder(path, folder):
    """Whether path is folder or lies under it."""
    return path == folder or path.startswith(folder.rstrip('/') + '/')


class Project:
    """The project's libraries: their folders, sources, links and which library owns a file."""

    def __init__(self, source, links, shapes, commands):
        self.source = source
        compiled = collections.defaultdict(list)
        self.folder = {}
        self.dirs = {}
        for target, objdir, file, dirs in commands:
            if shapes.get(target) in LIBRARY_SHAPES:
                compiled[target].append(file)
                self.folder[target] = objdir
                self.dirs[file] = dirs
        self.libraries = sorted(compiled)
        self.sources = {lib: sorted(set(files)) for lib, files in compiled.items()}
        self.links = {lib: sorted(d for d in links.get(lib, []) if d in compiled) for lib in self.libraries}
        self.folder_libs = collections.defaultdict(list)
        for lib in self.libraries:
            self.folder_libs[self.folder[lib]].append(lib)
        self.compiled_by = collections.defaultdict(set)
        for lib, files in self.sources.items():
            for file in files:
                self.compiled_by[file].add(lib)

    def rel(self, path):
        return os.path.relpath(path, self.source)

    def owner(self, path):
        """The library a file belongs to (see the module text), or None outside every
        library's folder."""
        folder = os.path.dirname(self.rel(path))
        while folder not in self.folder_libs:
            if not folder:
                return None
            folder = os.path.dirname(folder)
        if not folder and os.path.dirname(self.rel(path)):
            return None  # a library the top CMakeLists defines owns no subfolder
        candidates = self.folder_libs[folder]
        if len(candidates) == 1:
            return candidates[0]
        for lib in candidates:
            if lib in self.compiled_by[path]:
                return lib
        stem = os.path.splitext(path)[0]
        for lib in candidates:
            if any(os.path.splitext(f)[0] == stem for f in self.sources[lib]):
                return lib
        return self.main_library(folder, candidates)

    def main_library(self, folder, candidates):
        """Of several libraries defined in one folder, the one compiling most files of it."""
        base = os.path.join(self.source, folder)
        return max(candidates, key=lambda lib: (sum(in_folder(f, base) for f in self.sources[lib]), lib))

    def reachable(self, lib):
        """The libraries lib links, directly or through others."""
        seen, todo = set(), list(self.links[lib])
        while todo:
            dep = todo.pop()
            if dep not in seen:
                seen.add(dep)
                todo.extend(self.links[dep])
        return seen


def strongly_connected(graph):
    """Tarjan's components of {node: [successors]}, each a sorted list."""
    index, low, stack, on_stack, result = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for succ in graph[node]:
            if succ not in index:
                visit(succ)
                low[node] = min(low[node], low[succ])
            elif succ in on_stack:
                low[node] = min(low[node], index[succ])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            result.append(sorted(component))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return result


def loop_through(graph, members):
    """The shortest loop from the first member back to itself, staying inside members."""
    start, inside = members[0], set(members)
    came_from, queue = {start: None}, collections.deque([start])
    while queue:
        node = queue.popleft()
        for succ in graph[node]:
            if succ == start:
                path = [start]
                while node is not None:
                    path.append(node)
                    node = came_from[node]
                return list(reversed(path))
            if succ in inside and succ not in came_from:
                came_from[succ] = node
                queue.append(succ)
    return [start]


def layers(graph, components):
    """{library: layer}: 0 for a library linking none, else one above its highest link;
    the members of a cycle share a layer."""
    component_of = {lib: i for i, members in enumerate(components) for lib in members}
    layer = {}

    def component_layer(i):
        if i not in layer:
            deps = {component_of[d] for lib in components[i] for d in graph[lib]} - {i}
            layer[i] = 1 + max(map(component_layer, deps)) if deps else 0
        return layer[i]

    return {lib: component_layer(component_of[lib]) for lib in graph}


def outside_sources(project):
    """{library: [source files it compiles that belong to another library's folder]}."""
    result = {}
    for lib in project.libraries:
        outside = [f for f in project.sources[lib] if project.owner(f) != lib]
        if outside:
            result[lib] = outside
    return result


def resolve_include(name, including, dirs):
    """The file a quoted include names: beside the including file, then the include folders."""
    for folder in [os.path.dirname(including)] + dirs:
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            return os.path.realpath(path)
    return None


def read_includes(path):
    """[(line number, quoted name)] of a file's #include "..." lines."""
    with open(path, encoding='utf-8', errors='replace') as f:
        return [(n, m.group(1)) for n, line in enumerate(f, 1) for m in [INCLUDE_RE.match(line)] if m]


def upward_includes(project, build):
    """[(from library, to library, file, line)] for every include of a header whose library
    the including file's library neither is nor links. Scans the libraries' sources and,
    with the same include folders, every project header they reach."""
    build_real = os.path.realpath(build)
    reach = {lib: project.reachable(lib) for lib in project.libraries}
    todo = [(f, project.dirs[f]) for lib in project.libraries for f in project.sources[lib]]
    seen, found = set(), []
    while todo:
        path, dirs = todo.pop()
        if path in seen:
            continue
        seen.add(path)
        from_lib = project.owner(path)
        for line, name in read_includes(path):
            header = resolve_include(name, path, dirs)
            if not header or not in_folder(header, project.source) or in_folder(header, build_real):
                continue
            todo.append((header, dirs))
            to_lib = project.owner(header)
            if from_lib and to_lib and to_lib != from_lib and to_lib not in reach[from_lib]:
                found.append((from_lib, to_lib, project.rel(path), line))
    return sorted(found)


def print_graph(project, layer, cycles):
    print('Library graph (%d libraries, lowest layer first; "->" lists direct links)' % len(project.libraries))
    for level in range(max(layer.values(), default=-1) + 1):
        print('  layer %d' % level)
        for lib in sorted(l for l in project.libraries if layer[l] == level):
            links = project.links[lib]
            print('    %s%s' % (lib, ' -> ' + ', '.join(links) if links else ''))
    print()
    print('Cycles: %d' % len(cycles))
    for i, members in enumerate(cycles, 1):
        print('  cycle %d: %s' % (i, ', '.join(members)))
        print('    loop: %s' % ' -> '.join(loop_through(project.links, members)))


def top_folder(rel):
    return rel.split('/')[0] if '/' in rel else '.'


def print_outside(project, outside, verbose):
    total = sum(map(len, outside.values()))
    print('Sources compiled outside their folder: %d' % total)
    for lib in sorted(outside, key=lambda l: (-len(outside[l]), l)):
        by_owner = collections.Counter(project.owner(f) or top_folder(project.rel(f)) + '/ (no library)'
                                       for f in outside[lib])
        detail = ', '.join('%s %d' % (owner, n) for owner, n in sorted(by_owner.items(), key=lambda i: (-i[1], i[0])))
        print('  %s (folder %s/): %d of %d sources belong to %s' % (
            lib, project.folder[lib] or '.', len(outside[lib]), len(project.sources[lib]), detail))
        if verbose:
            for f in outside[lib]:
                print('      ' + project.rel(f))


def print_upward(upward, verbose):
    print('Upward includes: %d' % len(upward))
    pairs = collections.Counter((a, b) for a, b, _, _ in upward)
    for (a, b), n in sorted(pairs.items(), key=lambda i: (-i[1], i[0])):
        print('  %s -> %s: %d' % (a, b, n))
        if verbose:
            for f, line in [(f, line) for x, y, f, line in upward if (x, y) == (a, b)]:
                print('      %s:%d' % (f, line))


def write_dot(path, project, cycles):
    """The library graph as Graphviz text; edges inside a cycle are red."""
    in_cycle = {lib: i for i, members in enumerate(cycles) for lib in members}
    lines = ['digraph libraries {', '  node [shape=box, fontsize=12];']
    for lib in project.libraries:
        lines.append('  "%s";' % lib)
    for lib in project.libraries:
        for dep in project.links[lib]:
            red = lib in in_cycle and in_cycle.get(dep) == in_cycle[lib]
            lines.append('  "%s" -> "%s"%s;' % (lib, dep, ' [color=red]' if red else ''))
    lines.append('}')
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')


def main(argv):
    parser = argparse.ArgumentParser(description='Prints the library graph, its cycles, sources compiled '
                                     'outside their folder and upward includes of a configured build.')
    parser.add_argument('--build', default='build', help='the configured build folder (default build/)')
    parser.add_argument('--verbose', action='store_true', help='list every file and include line')
    parser.add_argument('--dot', metavar='FILE', help='write the library graph as Graphviz text')
    args = parser.parse_args(argv)
    try:
        source, cmake = read_cache(args.build)
        links, shapes = read_graphviz(cmake, args.build)
        project = Project(source, links, shapes, read_compile_commands(args.build, source))
    except (BuildError, OSError, ValueError, KeyError) as e:
        print('lib_graph: %s' % e, file=sys.stderr)
        return 2
    cycles = [c for c in strongly_connected(project.links) if len(c) > 1]
    layer = layers(project.links, strongly_connected(project.links))
    outside = outside_sources(project)
    upward = upward_includes(project, args.build)
    print_graph(project, layer, cycles)
    print()
    print_outside(project, outside, args.verbose)
    print()
    print_upward(upward, args.verbose)
    print()
    print('Summary: %d libraries, %d cycles, %d upward includes, %d sources compiled outside their folder' % (
        len(project.libraries), len(cycles), len(upward), sum(map(len, outside.values()))))
    if args.dot:
        write_dot(args.dot, project, cycles)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
