"""python3 -m ppmcodecs compress|decompress|verify ...: see the batch subpackage or --help."""

import sys

from .batch import EXIT_INTERRUPTED, main

if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:  # before any file was started: nothing to tidy up
        sys.exit(EXIT_INTERRUPTED)
