"""SyncData.cmake on a small data folder: files the tree drops leave the copy,
generated files and files still in the tree stay, changed files are updated.
usage: SyncData_test.py <cmake> <SyncData.cmake>"""
import os, subprocess, sys, tempfile

cmake, script = sys.argv[1], sys.argv[2]

def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)

def read(path):
    with open(path) as f:
        return f.read()

def sync(src, dst, manifest):
    subprocess.run([cmake, f'-DSRC={src}', f'-DDST={dst}', f'-DMANIFEST={manifest}', '-P', script], check=True)

with tempfile.TemporaryDirectory() as tmp:
    src, dst, manifest = os.path.join(tmp, 'src'), os.path.join(tmp, 'app', 'data'), os.path.join(tmp, 'app', 'copied.txt')
    write(f'{src}/shader/old/gone.comp', 'old')
    write(f'{src}/shader/kept.comp', 'v1')
    write(f'{src}/shader/moved.comp', 'here')
    write(f'{src}/top.txt', 'top')
    sync(src, dst, manifest)
    write(f'{dst}/texture/generated.tga', 'made by a tool')   # never in the tree
    write(f'{dst}/shader/old/generated.bin', 'made by a tool')

    os.remove(f'{src}/shader/old/gone.comp')
    os.remove(f'{src}/shader/moved.comp')
    write(f'{src}/shader/new/moved.comp', 'here')
    write(f'{src}/shader/kept.comp', 'v2')
    os.remove(f'{src}/top.txt')
    sync(src, dst, manifest)

    failures = []
    def check(ok, what):
        if not ok:
            failures.append(what)
    check(not os.path.exists(f'{dst}/shader/old/gone.comp'), 'a file dropped from the tree stayed')
    check(not os.path.exists(f'{dst}/shader/moved.comp'), 'a moved file stayed at its old place')
    check(not os.path.exists(f'{dst}/top.txt'), 'a dropped top-level file stayed')
    check(read(f'{dst}/shader/new/moved.comp') == 'here', 'a moved file is missing at its new place')
    check(read(f'{dst}/shader/kept.comp') == 'v2', 'a changed file was not updated')
    check(read(f'{dst}/texture/generated.tga') == 'made by a tool', 'a generated file was removed')
    check(os.path.exists(f'{dst}/shader/old/generated.bin'), 'a folder holding a generated file was removed')

    # A folder left empty goes with its last copied file.
    os.remove(f'{dst}/shader/old/generated.bin')
    write(f'{src}/lonely/only.txt', 'x')
    sync(src, dst, manifest)
    os.remove(f'{src}/lonely/only.txt')
    os.rmdir(f'{src}/lonely')
    sync(src, dst, manifest)
    check(not os.path.exists(f'{dst}/lonely'), 'an emptied folder stayed')
    check(os.path.isdir(dst), 'the data folder itself went')

    for f in failures:
        print('FAIL:', f)
    sys.exit(1 if failures else 0)
