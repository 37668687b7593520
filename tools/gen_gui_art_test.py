#!/usr/bin/python3
"""Checks the GUI art the build generated: gen_gui_art_test.py GENERATOR DATA

Regenerates into a fresh folder and compares byte for byte; reads every TGA and checks
the sizes controls rely on, premultiplied alpha, and that nine-slice frames have equal
centre texels (what the stretched middle shows), clear centres where a picture shows through,
and slider knobs that let the label under them show through."""

import os
import struct
import subprocess
import sys
import tempfile

SIZES = {
    'dockseparator': (3, 3), 'sliderknob': (10, 20), 'menubar': (8, 30), 'menuseparator': (8, 7),
    'menucheckmark': (18, 18), 'grabhandle': (8, 12), 'windowstackundock': (12, 12),
    'columnexpandleft': (12, 24), 'columnexpandright': (12, 24), 'button': (8, 8), 'framebarclose': (16, 16),
}
# Images the tool bar, workspace bar, status bar, hotkey editor and its rows ask for by
# name (case matters on Linux).
NAMED = ['toolbarbg', 'toolbarseparator', 'toolbarraster', 'toolbarhybrid', 'toolbarrt', 'toolbarselect',
         'toolbartranslate', 'toolbarrotate', 'toolbarscale', 'toolbartransform', 'toolbarselectmarquee',
         'toolbarselectcircle', 'toolbarselectlasso', 'toolbarselectpoly', 'workspacebarbg', 'tabselectorbg',
         'workspacetabselectorbutton', 'workspacetabselectorbuttonpressed', 'workspacetabselectorbuttonhover',
         'console', 'filter', 'confirm', 'cancel', 'ignore', 'reset', 'textureboxclear', 'inputrecorderframe',
         'inputrecorderhover', 'inputrecorderrecord'] + [
             'gradient' + shape + form for shape in ('linear', 'radial', 'reflected', 'diamond', 'knurled')
             for form in ('', 'inv')]
FAMILIES = {'checkbox': (14, 14), 'spinner': (12, 20), 'tabselectorbutton': (16, 22), 'sliderknob': (10, 20)}
# Viewport images drawn tinted with straight alpha: white wherever they cover anything.
STRAIGHT = {'clonestampsamplepoint': (32, 32)}
# Frames whose middle row and column are stretched.
FRAMES = ['button', 'buttonhover', 'textboxframe', 'windowframe', 'tooltip', 'menuframe', 'sliderframe',
          'scrollbar', 'framebar', 'tabselectorbutton', 'checkbox', 'drawerbg2', 'progressbarframe']


def read_tga(path):
    data = open(path, 'rb').read()
    idlen, cmap, kind = data[0], data[1], data[2]
    w, h, depth, desc = struct.unpack_from('<HHBB', data, 12)
    assert (idlen, cmap, kind, depth) == (0, 0, 2, 32), path
    assert desc & 0x20, path + ': rows run top down'
    pixels = data[18:]
    assert len(pixels) == w * h * 4, path
    return w, h, pixels


def main(generator, data):
    failures = []
    control = os.path.join(data, 'gui', 'control')
    with tempfile.TemporaryDirectory() as fresh:
        subprocess.run(['/usr/bin/python3', generator, fresh], check=True)
        for root, _, files in os.walk(fresh):
            for name in files:
                rel = os.path.relpath(os.path.join(root, name), fresh)
                if open(os.path.join(root, name), 'rb').read() != open(os.path.join(data, rel), 'rb').read():
                    failures.append(rel + ' differs between runs')
    names = sorted(n[:-4] for n in os.listdir(control) if n.endswith('.tga'))
    if len([n for n in names if not n.endswith('_2x')]) < 132:
        failures.append('fewer than 132 control images')
    sizes = {}
    for name in names:
        w, h, px = read_tga(os.path.join(control, name + '.tga'))
        sizes[name] = (w, h)
        for i in range(0, len(px), 4):
            b, g, r, a = px[i:i + 4]
            if max(r, g, b) > a:
                failures.append('%s: not premultiplied at texel %d' % (name, i // 4))
                break
        base = name[:-3] if name.endswith('_2x') else name
        if base in FRAMES:
            row = lambda y: px[y * w * 4:(y + 1) * w * 4]
            mid = h // 2
            if row(mid - 1) != row(mid) or any(row(y)[(w // 2 - 1) * 4:(w // 2) * 4] != row(y)[(w // 2) * 4:(w // 2 + 1) * 4]
                                               for y in range(h)):
                failures.append(name + ': centre texels differ')
    # Frames drawn around a picture must not hide it.
    for name in ('imageboxframe', 'colorpickerwell', 'imageboxframe_2x', 'colorpickerwell_2x'):
        w, h, px = read_tga(os.path.join(control, name + '.tga'))
        if px[((h // 2) * w + w // 2) * 4 + 3] != 0:
            failures.append(name + ': the centre is not transparent')
    # Sliders print their label under the knob: the knob lets it show through. (The
    # precise knobs of multi-handle sliders carry a marker line in their middle.)
    for name in names:
        if name.startswith('sliderknob') and 'precise' not in name:
            w, h, px = read_tga(os.path.join(control, name + '.tga'))
            if px[((h // 2) * w + w // 2) * 4 + 3] > 128:
                failures.append(name + ': the knob hides the label under it')
    for name, size in SIZES.items():
        if sizes.get(name) != size:
            failures.append('%s is %s, wants %s' % (name, sizes.get(name), size))
        if sizes.get(name + '_2x') != (size[0] * 2, size[1] * 2):
            failures.append(name + '_2x is not twice the size')
    listed = set(os.listdir(control))
    for name in NAMED:
        for suffix in ('', '_2x'):
            if name + suffix + '.tga' not in listed:
                failures.append(name + suffix + '.tga is missing')
    if not os.path.isfile(os.path.join(data, 'gui', 'title', 'aboutwindow.png')):
        failures.append('gui/title/aboutwindow.png is missing')
    for name, size in STRAIGHT.items():
        path = os.path.join(data, 'gui', 'viewport', name + '.tga')
        if not os.path.isfile(path):
            failures.append('gui/viewport/%s.tga is missing' % name)
            continue
        w, h, px = read_tga(path)
        if (w, h) != size:
            failures.append('%s is %s, wants %s' % (name, (w, h), size))
        alphas = [px[i + 3] for i in range(0, len(px), 4)]
        if not any(0 < a < 255 for a in alphas):
            failures.append(name + ': no soft edge')
        if any(px[i + 3] and px[i:i + 3] != b'\xff\xff\xff' for i in range(0, len(px), 4)):
            failures.append(name + ': not white with straight alpha')
    for family, size in FAMILIES.items():
        for name, got in sizes.items():
            if name.startswith(family) and not name.endswith('_2x') and got != size:
                failures.append('%s is %s, wants %s like its family' % (name, got, size))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2]))
