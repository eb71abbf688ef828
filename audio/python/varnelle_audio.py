"""MPEG audio (MPEG-1, 2 and 2.5, Layers I, II and III) decoded to numpy arrays.

    import varnelle_audio
    samples, rate = varnelle_audio.decode("song.mp3")   # int16, shape (frames, channels)
    for block, rate in varnelle_audio.blocks("long.mp3", frames=65536):
        ...                                               # the same, a piece at a time
    varnelle_audio.info("song.mp3")                       # a dict: rate, channels, length, tags

decode and blocks also take the bytes of a file, and float32=True for floats in +-1.0.
A thin ctypes layer over libvarnelle-audio.so.1 (the C interface, audio/varnelle_audio.h):
it looks for the library in $VARNELLE_AUDIO_LIBRARY, beside this file, one and two folders up
(the build tree; an installed prefix's lib/python3/dist-packages), and then where the system
keeps libraries. Needs only Python 3 and numpy.
"""

import ctypes
import os

import numpy

__all__ = ["decode", "blocks", "info", "Error"]

_OK, _END, _NEED_MORE, _NEW_FORMAT = 0, 1, 2, 3
_INT16, _FLOAT = 0, 1


class Error(Exception):
    """A failure of the decoder, with its text."""


class _Format(ctypes.Structure):
    _fields_ = [("rate", ctypes.c_int), ("channels", ctypes.c_int),
                ("encoding", ctypes.c_int), ("bytes_per_frame", ctypes.c_int)]


class _Info(ctypes.Structure):
    _fields_ = [("layer", ctypes.c_int), ("version", ctypes.c_int),
                ("stream_rate", ctypes.c_int), ("stream_channels", ctypes.c_int),
                ("bitrate", ctypes.c_int), ("vbr", ctypes.c_int),
                ("free_format", ctypes.c_int), ("length", ctypes.c_int64),
                ("length_estimate", ctypes.c_int64), ("delay", ctypes.c_int),
                ("padding", ctypes.c_int), ("tag_name", ctypes.c_char * 8),
                ("tag_frames", ctypes.c_int), ("encoder", ctypes.c_char * 16),
                ("data_start", ctypes.c_int64),
                ("crc_frames", ctypes.c_int), ("crc_failures", ctypes.c_int),
                ("format_changes", ctypes.c_int), ("seekable", ctypes.c_int)]


_TEXT_FIELDS = ("title", "artist", "album", "year", "track", "comment")


class _Text(ctypes.Structure):
    _fields_ = [(name, ctypes.c_char_p) for name in _TEXT_FIELDS]


class _Tags(ctypes.Structure):
    _fields_ = [("has_id3v2", ctypes.c_int), ("has_id3v1", ctypes.c_int),
                ("id3v2", _Text), ("id3v1", _Text),
                ("picture", ctypes.POINTER(ctypes.c_uint8)),
                ("picture_size", ctypes.c_size_t),
                ("picture_mime", ctypes.c_char_p), ("picture_type", ctypes.c_int),
                ("picture_description", ctypes.c_char_p)]


def _load():
    here = os.path.dirname(os.path.abspath(__file__))
    name = "libvarnelle-audio.so.1"
    candidates = [os.environ.get("VARNELLE_AUDIO_LIBRARY", "")]
    candidates += [os.path.join(here, up, name) for up in (".", "..", os.path.join("..", ".."))]
    for path in candidates:
        if path and os.path.exists(path):
            return ctypes.CDLL(path)
    return ctypes.CDLL(name)


_lib = _load()
_p = ctypes.c_void_p
for _name, _result, _args in [
        ("va_new", _p, []),
        ("va_delete", None, [_p]),
        ("va_strerror", ctypes.c_char_p, [ctypes.c_int]),
        ("va_set_output", ctypes.c_int, [_p, ctypes.c_int, ctypes.c_int, ctypes.c_int]),
        ("va_open_file", ctypes.c_int, [_p, ctypes.c_char_p]),
        ("va_open_memory", ctypes.c_int, [_p, ctypes.c_char_p, ctypes.c_size_t]),
        ("va_read", ctypes.c_int, [_p, _p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t)]),
        ("va_get_format", ctypes.c_int, [_p, ctypes.POINTER(_Format)]),
        ("va_get_info", ctypes.c_int, [_p, ctypes.POINTER(_Info)]),
        ("va_get_tags", ctypes.c_int, [_p, ctypes.POINTER(_Tags)])]:
    _function = getattr(_lib, _name)
    _function.restype = _result
    _function.argtypes = _args


def _check(result, what):
    if result < 0:
        raise Error("%s: %s" % (what, _lib.va_strerror(result).decode()))
    return result


class _Decoder:
    """One open decoder; the bytes of a file given as bytes are kept while it lives."""

    def __init__(self, source, float32=False):
        self.handle = _lib.va_new()
        if not self.handle:
            raise MemoryError("va_new")
        self.source = source
        _lib.va_set_output(self.handle, _FLOAT if float32 else _INT16, 0, 0)
        if isinstance(source, (bytes, bytearray, memoryview)):
            self.source = bytes(source)
            name = "bytes"
            result = _lib.va_open_memory(self.handle, self.source, len(self.source))
        else:
            name = os.fspath(source)
            result = _lib.va_open_file(self.handle, os.fsencode(name))
        if result < 0:
            self.close()
            _check(result, name)
        self.name = name
        self.dtype = numpy.float32 if float32 else numpy.int16

    def close(self):
        if self.handle:
            _lib.va_delete(self.handle)
            self.handle = None

    def format(self):
        f = _Format()
        _check(_lib.va_get_format(self.handle, ctypes.byref(f)), self.name)
        return f.rate, f.channels

    def read(self, frames):
        """Up to frames sample frames as an array, or None at the end of the stream."""
        while True:
            rate, channels = self.format()
            out = numpy.empty((frames, channels), dtype=self.dtype)
            done = ctypes.c_size_t(0)
            result = _check(_lib.va_read(self.handle, out.ctypes.data, frames,
                                         ctypes.byref(done)), self.name)
            if result == _OK:
                return out[:done.value], rate
            if result != _NEW_FORMAT:
                return None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def blocks(source, frames=65536, float32=False):
    """Yields (samples, rate) pieces of up to frames sample frames each; the rate and the
    channel count can change from one piece to the next where the stream changes them."""
    with _Decoder(source, float32) as d:
        while True:
            piece = d.read(frames)
            if piece is None:
                return
            yield piece


def decode(source, float32=False):
    """The whole stream as (samples, rate): samples of shape (frames, channels), int16 or
    float32. A stream that changes its format decodes up to the change."""
    with _Decoder(source, float32) as d:
        rate, channels = d.format()
        pieces = []
        while True:
            piece = d.read(1 << 16)
            if piece is None or piece[1] != rate or piece[0].shape[1] != channels:
                break
            pieces.append(piece[0])
        if not pieces:
            return numpy.zeros((0, channels), dtype=d.dtype), rate
        return numpy.concatenate(pieces), rate


def info(source):
    """What the stream and its tags say, as a dict."""
    with _Decoder(source) as d:
        i = _Info()
        _check(_lib.va_get_info(d.handle, ctypes.byref(i)), d.name)
        t = _Tags()
        _check(_lib.va_get_tags(d.handle, ctypes.byref(t)), d.name)
        rate, channels = d.format()

        def text(fields):
            return {k: getattr(fields, k).decode("utf-8") for k in _TEXT_FIELDS
                    if getattr(fields, k) is not None}

        result = {
            "layer": i.layer, "version": ("MPEG-1", "MPEG-2", "MPEG-2.5")[i.version],
            "rate": i.stream_rate, "channels": i.stream_channels, "bitrate": i.bitrate,
            "vbr": bool(i.vbr), "free_format": bool(i.free_format),
            "length": i.length if i.length >= 0 else None,
            "length_estimate": i.length_estimate if i.length_estimate >= 0 else None,
            "delay": i.delay if i.delay >= 0 else None,
            "padding": i.padding if i.padding >= 0 else None,
            "tag": i.tag_name.decode() or None, "encoder": i.encoder.decode() or None,
            "output_rate": rate, "output_channels": channels,
            "id3v2": text(t.id3v2) if t.has_id3v2 else None,
            "id3v1": text(t.id3v1) if t.has_id3v1 else None,
            "picture": None,
        }
        if t.picture:
            result["picture"] = {
                "mime": t.picture_mime.decode(), "type": t.picture_type,
                "description": (t.picture_description or b"").decode("utf-8"),
                "data": ctypes.string_at(t.picture, t.picture_size)}
        return result
