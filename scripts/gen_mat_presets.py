#!/usr/bin/python3
"""Writes the material presets of the Materials window: gen_mat_presets.py OUT

  OUT/mat/<Preset>.lqmat   one material text per preset below

Each preset is the built-in default material with its own albedo colour, roughness
and metalness. Standard library only; the same bytes on every run.
"""

import os
import sys

# name: (albedo red, green, blue; roughness; metalness)
PRESETS = {
    'Ceramic': ((0.9, 0.9, 0.88), 0.15, 0.0),
    'Chrome': ((0.55, 0.56, 0.56), 0.05, 1.0),
    'Copper': ((0.95, 0.64, 0.54), 0.3, 1.0),
    'Gold': ((1.0, 0.77, 0.34), 0.25, 1.0),
    'Iron': ((0.56, 0.57, 0.58), 0.6, 1.0),
    'Plastic': ((0.8, 0.8, 0.8), 0.4, 0.0),
    'Rubber': ((0.08, 0.08, 0.08), 0.9, 0.0),
}


def number(value):
    return ('%.4f' % value).rstrip('0').rstrip('.')


def material_text(color, roughness, metalness):
    return ('@Sub SRSurface = SRSurfaceNormalMap\n@End\n\n'
            '@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n'
            '    Roughness = %s\n@End\n\n'
            '@Sub SRAlbedo = SRAlbedoMap\n'
            '    Color = %s\n@End\n\n'
            '@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n'
            '@Sub SRReflectivity = SRReflectivityMetalnessMap\n'
            '    Metalness = %s\n@End\n\n'
            '@Sub SRReflection = SRReflectionGGX\n@End\n\n'
            '@Sub SRTexture = SRTextureUv\n@End\n'
            '@Sub SRMerge = SRMerge\n@End\n') % (number(roughness), ' '.join(number(c) for c in color),
                                                number(metalness))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = os.path.join(argv[1], 'mat')
    os.makedirs(folder, exist_ok=True)
    for name, (color, roughness, metalness) in sorted(PRESETS.items()):
        path = os.path.join(folder, name + '.lqmat')
        tmp = path + '.%d.tmp' % os.getpid()
        with open(tmp, 'w', encoding='ascii', newline='\n') as out:
            out.write(material_text(color, roughness, metalness))
        os.replace(tmp, path)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
