#!/usr/bin/python3
"""Checks scripts/lib_graph.py on a small fake build: lib_graph_test.py LIB_GRAPH

The fake project has four libraries: qorv_core <- qorv_a <-> qorv_b (a cycle), and
qorv_top, defined by the top folder, which owns none of the subfolders. It has one upward
include (core/Log.h, reached from core/Log.cpp, names b/B.h) and one source compiled
outside its folder (qorv_a compiles b/Extra.cpp). These must not count: a test program's
include (also one in a group of cases the program links as an object library), a commented-out include, an include of a folder without a library, a generated
header in the build folder, an imported library and an include through a header-only
subfolder of a linked library. The build folder's cmake is a stand-in that writes the
canned graphviz file where it is asked to."""

import json
import os
import subprocess
import sys
import tempfile

SOURCES = {
    'core/Log.h': '#pragma once\n#include "b/B.h"\n',
    'core/Log.cpp': '#include "Log.h"\n#include <vector>\n#include "Config.h"\n'
                    '// #include "a/A.h"\n#include "gen/Missing.h"\n#include "effects/Grad.h"\n',
    'effects/Grad.h': '#pragma once\n',
    'Top.cpp': '#include "core/Log.h"\n',
    'core/tests/Log_test.cpp': '#include "a/A.h"\n',
    'core/tests/LogGroup_test.cpp': '#include "a/A.h"\n',
    'a/A.h': '#pragma once\n',
    'a/detail/Util.h': '#pragma once\n',
    'a/A.cpp': '#include "a/A.h"\n#include "b/B.h"\n',
    'b/B.h': '#pragma once\n#include "a/detail/Util.h"\n',
    'b/B.cpp': '#include "b/B.h"\n',
    'b/Extra.cpp': '#include "b/B.h"\n',
}
# (target, object folder, source)
COMMANDS = [
    ('qorv_core', 'core', 'core/Log.cpp'),
    ('core_test', 'core', 'core/tests/Log_test.cpp'),
    ('core_log_test', 'core', 'core/tests/LogGroup_test.cpp'),
    ('qorv_a', 'a', 'a/A.cpp'),
    ('qorv_a', 'a', 'b/Extra.cpp'),
    ('qorv_b', 'b', 'b/B.cpp'),
    ('qorv_top', '', 'Top.cpp'),
]
GRAPHVIZ = r'''digraph "Fake" {
subgraph clusterLegend {
  legendNode1 [ label = "Static Library", shape = octagon ];
}
    "node0" [ label = "qorv_core\n(fake::core)", shape = octagon ];
    "node1" [ label = "Threads::Threads", shape = pentagon ];
    "node0" -> "node1" [ style = dotted ] // qorv_core -> Threads::Threads
    "node2" [ label = "qorv_a", shape = octagon ];
    "node3" [ label = "qorv_b", shape = octagon ];
    "node2" -> "node0"  // qorv_a -> qorv_core
    "node2" -> "node3"  // qorv_a -> qorv_b
    "node3" -> "node2" [ style = dashed ] // qorv_b -> qorv_a
    "node4" [ label = "core_test", shape = egg ];
    "node5" [ label = "GTest::gtest", shape = octagon ];
    "node4" -> "node0" [ style = dotted ] // core_test -> qorv_core
    "node4" -> "node5" [ style = dotted ] // core_test -> GTest::gtest
    "node4" -> "node4"  // core_test -> core_test
    "node7" [ label = "core_log_test", shape = hexagon ];
    "node4" -> "node7"  // core_test -> core_log_test
    "node7" -> "node0"  // core_log_test -> qorv_core
    "node0" -> "node0"  // qorv_core -> qorv_core
    "node6" [ label = "qorv_top", shape = octagon ];
    "node6" -> "node0"  // qorv_top -> qorv_core
}
'''
FAKE_CMAKE = '''#!/usr/bin/python3
import shutil, sys
args = sys.argv[1:]
if len(args) != 2 or not args[0].startswith('--graphviz=') or args[1] != %r:
    sys.exit('fake cmake: unexpected arguments %%r' %% args)
shutil.copy(%r, args[0][len('--graphviz='):])
'''


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)


def read(path):
    with open(path) as f:
        return f.read()


def make_fake_build(root, unity=False):
    """With unity, each target compiles one batch file of the build folder that includes
    its sources, as a unity build (CMAKE_UNITY_BUILD) does."""
    src, build = os.path.join(root, 'src'), os.path.join(root, 'build')
    for rel, text in SOURCES.items():
        write(os.path.join(src, rel), text)
    write(os.path.join(build, 'gen', 'Config.h'), '#include "a/A.h"\n')
    write(os.path.join(root, 'targets.dot'), GRAPHVIZ)
    cmake = os.path.join(root, 'cmake')
    write(cmake, FAKE_CMAKE % (build, os.path.join(root, 'targets.dot')))
    os.chmod(cmake, 0o755)
    write(os.path.join(build, 'CMakeCache.txt'),
          '# fake\nCMAKE_COMMAND:INTERNAL=%s\nCMAKE_HOME_DIRECTORY:INTERNAL=%s\n' % (cmake, src))
    entries = []
    batches = {}
    for target, objdir, rel in COMMANDS:
        if unity:
            batch = os.path.join(objdir, 'CMakeFiles', target + '.dir', 'Unity', 'unity_0_cxx.cxx')
            if batch not in batches:
                batches[batch] = ['/* generated */\n']
                entries.append({'directory': build, 'file': os.path.join(build, batch),
                                'command': '/usr/bin/c++ -I%s -I %s -O2 -o %s -c %s' % (
                                    src, os.path.join(build, 'gen'), batch + '.o', os.path.join(build, batch))})
            batches[batch].append('#include "%s"\n' % os.path.join(src, rel))
            continue
        # CMake spells a source above the target's folder with "__" for "..".
        obj_name = os.path.relpath(rel, objdir or '.').replace('..', '__') + '.o'
        obj = os.path.join(objdir, 'CMakeFiles', target + '.dir', obj_name)
        entries.append({'directory': build, 'file': os.path.join(src, rel),
                        'command': '/usr/bin/c++ -I%s -I %s -O2 -o %s -c %s' % (
                            src, os.path.join(build, 'gen'), obj, os.path.join(src, rel))})
    for batch, lines in batches.items():
        write(os.path.join(build, batch), ''.join(lines))
    write(os.path.join(build, 'compile_commands.json'), json.dumps(entries, indent=1))
    return build


def run(script, *args):
    return subprocess.run(['/usr/bin/python3', script] + list(args), capture_output=True, text=True)


def main(script):
    failures = []

    def expect(ok, what, out):
        if not ok:
            failures.append('%s\n--- output ---\n%s' % (what, out))

    with tempfile.TemporaryDirectory() as root:
        # The same report whether each source compiles alone or in a unity batch.
        build = make_fake_build(os.path.join(root, 'unity'), unity=True)
        result = run(script, '--build', build, '--verbose')
        out = result.stdout + result.stderr
        expect('Summary: 4 libraries, 1 cycles, 1 upward includes, 1 sources compiled outside their folder'
               in result.stdout.splitlines(), 'unity batches not read as their sources', out)

        build = make_fake_build(root)
        dot = os.path.join(root, 'libs.dot')
        result = run(script, '--build', build, '--verbose', '--dot', dot)
        out = result.stdout + result.stderr
        lines = [l.strip() for l in result.stdout.splitlines()]
        expect(result.returncode == 0, 'exit status %d' % result.returncode, out)
        for wanted in [
                'Summary: 4 libraries, 1 cycles, 1 upward includes, 1 sources compiled outside their folder',
                'qorv_a -> qorv_b, qorv_core',
                'qorv_b -> qorv_a',
                'cycle 1: qorv_a, qorv_b',
                'loop: qorv_a -> qorv_b -> qorv_a',
                'qorv_a (folder a/): 1 of 2 sources belong to qorv_b 1',
                'b/Extra.cpp',
                'qorv_core -> qorv_b: 1',
                'core/Log.h:2']:
            expect(wanted in lines, 'no line "%s"' % wanted, out)
        layer0 = lines.index('layer 0') if 'layer 0' in lines else -1
        expect(lines[layer0 + 1:layer0 + 3] == ['qorv_core', 'layer 1'], 'qorv_core alone in layer 0', out)
        expect('GTest' not in out and 'core_test' not in out, 'imported library or test program listed', out)
        dot_text = read(dot) if os.path.isfile(dot) else ''
        expect('qorv_top' in dot_text, 'no dot file, or one without every library', dot_text)
        for wanted in ['"qorv_a" -> "qorv_b" [color=red];', '"qorv_b" -> "qorv_a" [color=red];',
                       '"qorv_a" -> "qorv_core";']:
            expect(wanted in dot_text, 'dot file lacks ' + wanted, dot_text)

        missing = run(script, '--build', os.path.join(root, 'nothing'))
        expect(missing.returncode == 2 and 'configure the build first' in missing.stderr,
               'an unconfigured build folder is not reported', missing.stdout + missing.stderr)

    for failure in failures:
        print('FAIL: ' + failure)
    print('%d failures' % len(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
