"""The exception every codec failure raises, and the library's statuses."""

import enum


class Status(enum.IntEnum):
    """The library's statuses (ppmc_status); CodecError.status is one of them."""

    OK = 0
    INVALID_ARGUMENT = 1
    OUT_OF_MEMORY = 2
    OVER_LIMIT = 3  # the output would pass max_pixels or max_bytes
    IMAGE_TOO_LARGE = 4
    NOT_A_CONTAINER = 5
    TRUNCATED_INPUT = 6
    DAMAGED_INPUT = 7
    # Damage inside an FSE block of an fsecodec container.
    FSE_GENERIC = 16
    FSE_DST_SIZE_TOO_SMALL = 17
    FSE_SRC_SIZE_WRONG = 18
    FSE_CORRUPTION_DETECTED = 19
    FSE_TABLE_LOG_TOO_LARGE = 20
    FSE_MAX_SYMBOL_VALUE_TOO_LARGE = 21
    FSE_MAX_SYMBOL_VALUE_TOO_SMALL = 22
    FSE_WORKSPACE_TOO_SMALL = 23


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
