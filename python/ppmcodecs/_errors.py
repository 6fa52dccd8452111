"""The exception every codec failure raises, and the library's statuses."""

import enum

from ._ppmcodecs import _statuses


# Names (less their PPMC_ prefix) and values as the compiled module was built
# with them from the library's header.
Status = enum.IntEnum("Status", _statuses, module=__name__)
Status.__doc__ = """The library's statuses (ppmc_status in ppmcodecs.h); CodecError.status is one of them.

OVER_LIMIT: the output would pass max_pixels or max_bytes. The FSE_ statuses
name damage found inside an FSE block of an fsecodec container. NOT_PPM,
PPM_UNSUPPORTED and PPM_TRUNCATED say why ppm_info finds no image in a file."""


class CodecError(ValueError):
    """A codec call failed: damaged or truncated input, a limit passed, an
    image too large, no memory. str() is the library's message; `status` is
    the library's status (a Status, or a plain int for one this version does
    not name); `partial` holds the bytes restored before the damage when a CM
    data container is damaged midway (what cmdec writes), else None."""

    def __init__(self, message, status=None, partial=None):
        super().__init__(message)
        try:
            status = Status(status)
        except ValueError:
            pass
        self.status = status
        self.partial = partial

    def __reduce__(self):
        # Crosses process boundaries (worker pools) with its status intact.
        return type(self), (str(self), None if self.status is None else int(self.status), self.partial)
