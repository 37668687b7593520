"""Writers and readers for the look-up table files the material shaders sample.

DDS files use the plain 124-byte header with a FourCC or RGB-mask pixel format (no DX10
extension), one mip level, and rows stored first row first: row j of a table array is
the j-th row in the file. Our DDS reader flips rows on load, so a loader that asks for
the vertical flip (load flag 8) sees row j at image row j again.

Every file is written to a unique temporary name in its folder and renamed over the
target, so parallel builds and interrupted runs never leave half a table behind.
"""

import os
import struct
import tempfile

import numpy as np

# name -> (pixel-format flags, FourCC or 0, bits per texel, channels, numpy dtype)
DDS_FORMATS = {
    'R32F': (0x4, 114, 32, 1, '<f4'),
    'RG32F': (0x4, 115, 64, 2, '<f4'),
    'RGBA32F': (0x4, 116, 128, 4, '<f4'),
    'RGBA16F': (0x4, 113, 64, 4, '<f2'),
    'BGRA8': (0x41, 0, 32, 4, 'u1'),
}
BGRA8_MASKS = (0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)


def write_atomic(path, data):
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(prefix='.' + os.path.basename(path) + '.', dir=folder)
    try:
        with os.fdopen(fd, 'wb') as f:
            f.write(data)
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise


def dds_bytes(array, fmt):
    """array: (height, width, channels) or (depth, height, width, channels).

    BGRA8 arrays are given in R, G, B, A channel order and stored as B, G, R, A."""
    flags, fourcc, bits, channels, dtype = DDS_FORMATS[fmt]
    a = np.asarray(array)
    if a.ndim == 2:
        a = a[:, :, None]
    volume = a.ndim == 4
    if not volume:
        a = a[None]
    depth, height, width, ch = a.shape
    if ch != channels:
        raise ValueError('%s needs %d channels, got %d' % (fmt, channels, ch))
    if fmt == 'BGRA8':
        a = a[..., [2, 1, 0, 3]]
        masks = BGRA8_MASKS
    else:
        masks = (0, 0, 0, 0)
    body = np.ascontiguousarray(a.astype(dtype)).tobytes()
    hflags = 0x1007 | 0x8 | (0x800000 if volume else 0)
    pitch = width * bits // 8
    header = struct.pack('<4s7I44x', b'DDS ', 124, hflags, height, width, pitch, depth if volume else 0, 1)
    header += struct.pack('<8I', 32, flags, fourcc, bits if fmt == 'BGRA8' else 0, *masks)
    caps = 0x1000 | (0x8 if volume else 0)
    header += struct.pack('<5I', caps, 0x200000 if volume else 0, 0, 0, 0)
    assert len(header) == 128
    return header + body


def write_dds(path, array, fmt):
    write_atomic(path, dds_bytes(array, fmt))


def read_dds(path):
    """Returns (format name, array shaped as given to dds_bytes) or raises ValueError."""
    with open(path, 'rb') as f:
        data = f.read()
    if len(data) < 128 or data[:4] != b'DDS ':
        raise ValueError('not a DDS file')
    size, hflags, height, width, _pitch, depth, _mips = struct.unpack_from('<7I', data, 4)
    pf_size, pf_flags, fourcc, bits = struct.unpack_from('<4I', data, 76)
    masks = struct.unpack_from('<4I', data, 92)
    if size != 124 or pf_size != 32:
        raise ValueError('bad DDS header sizes')
    fmt = None
    for name, (flags, code, nbits, _ch, _dt) in DDS_FORMATS.items():
        if pf_flags == flags and code == fourcc and (name != 'BGRA8' or (bits == nbits and masks == BGRA8_MASKS)):
            fmt = name
    if fmt is None:
        raise ValueError('unknown DDS pixel format')
    _flags, _code, _bits, channels, dtype = DDS_FORMATS[fmt]
    volume = bool(hflags & 0x800000)
    d = depth if volume else 1
    count = d * height * width * channels
    a = np.frombuffer(data, dtype=dtype, count=count, offset=128)
    if len(data) != 128 + a.nbytes:
        raise ValueError('DDS file size does not match its header')
    a = a.reshape(d, height, width, channels)
    if fmt == 'BGRA8':
        a = a[..., [2, 1, 0, 3]]
    return fmt, (a if volume else a[0])


def tga_bytes(rgba8):
    """rgba8: (height, width, 4) uint8, R G B A; stored uncompressed, top row first."""
    a = np.asarray(rgba8, dtype=np.uint8)
    h, w, _ = a.shape
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, w, h, 32, 0x28)
    return header + np.ascontiguousarray(a[..., [2, 1, 0, 3]]).tobytes()


def read_tga(path):
    with open(path, 'rb') as f:
        data = f.read()
    if len(data) < 18:
        raise ValueError('truncated TGA')
    idlen, cmap, kind, _a, _b, _c, _x, _y, w, h, bpp, desc = struct.unpack_from('<BBBHHBHHHHBB', data, 0)
    if kind != 2 or bpp != 32 or cmap != 0 or idlen != 0:
        raise ValueError('unexpected TGA layout')
    if len(data) != 18 + w * h * 4:
        raise ValueError('TGA size does not match its header')
    a = np.frombuffer(data, dtype=np.uint8, offset=18).reshape(h, w, 4)[..., [2, 1, 0, 3]]
    return a if desc & 0x20 else a[::-1]


def srgb_encode(linear):
    c = np.clip(linear, 0.0, 1.0)
    return np.where(c <= 0.0031308, 12.92 * c, 1.055 * np.power(c, 1 / 2.4) - 0.055)


def to_u8(v):
    return np.clip(np.floor(np.asarray(v) * 255.0 + 0.5), 0, 255).astype(np.uint8)


def gauss_legendre01(n):
    """Nodes and weights of n-point Gauss-Legendre quadrature on [0, 1]."""
    x, w = np.polynomial.legendre.leggauss(n)
    return 0.5 * (x + 1.0), 0.5 * w


def texel_centres(n):
    return (np.arange(n) + 0.5) / n
