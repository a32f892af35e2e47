#!/usr/bin/env python3
"""What memory costs on this machine the first time it is touched, beside a copy into memory
already touched: the floor under whatever a browser does with a result it must hold (a Blob's
bytes land in fresh memory, once in the page's process and once in the browser's).

Usage: bench/fresh_memory.py [MB]   (200 by default)
"""

import mmap
import sys
import time

PAGE = mmap.PAGESIZE


def main():
    size = int(float(sys.argv[1]) if len(sys.argv) > 1 else 200) << 20
    source = bytes(range(256)) * (size // 256)

    fresh = mmap.mmap(-1, size)
    start = time.perf_counter()
    for offset in range(0, size, PAGE):  # one byte a page: the cost is the page, not the byte
        fresh[offset] = 1
    faulted = time.perf_counter() - start

    start = time.perf_counter()
    fresh[:] = source  # the same memory, now touched
    copied = time.perf_counter() - start

    mb = size >> 20
    print(f"{mb} MB: first touch {faulted * 1000:.0f} ms ({faulted * 1e6 / (size // PAGE):.1f} us "
          f"a page, {mb / faulted:.0f} MB/s); a copy into it afterwards {copied * 1000:.0f} ms "
          f"({mb / copied:.0f} MB/s)")


if __name__ == "__main__":
    main()
