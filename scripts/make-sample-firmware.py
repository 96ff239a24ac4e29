#!/usr/bin/env python3
"""Writes the sample firmware image for the controller simulator (not real firmware).

The image has the firmware file layout the utility uploads: boot loader blocks, each a
2-byte big-endian payload length L followed by L payload bytes, one after another, and one
trailer byte, the model code of the controller the image is for. The payload is a banner
and reproducible pseudo-random filler; no controller can run it. The simulator's boot
loader accepts it and records every block, so the upload can be shown and tested.

    python3 scripts/make-sample-firmware.py            # writes the default sample
    python3 scripts/make-sample-firmware.py --code 0x21 --name SIM-FOD --blocks 128 --out x.bin
"""
import argparse
import os

DEFAULT_NAME = "SIM-8CH-FODN"   # the simulator's default model name
DEFAULT_CODE = 0x38             # and its model code
BANNER = b"TAVRO CONTROLLER SIMULATOR - SAMPLE IMAGE - NOT REAL FIRMWARE\x00"


def payloads(full_blocks, last_len, seed):
    x = seed
    data = bytearray(BANNER)
    total = full_blocks * 256 + last_len
    while len(data) < total:
        # 32-bit linear congruential generator: the same bytes on every machine.
        x = (x * 1664525 + 1013904223) & 0xFFFFFFFF
        data.append(x >> 24)
    blocks = [bytes(data[i * 256:(i + 1) * 256]) for i in range(full_blocks)]
    if last_len:
        blocks.append(bytes(data[full_blocks * 256:total]))
    return blocks


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--code", type=lambda s: int(s, 0), default=DEFAULT_CODE, help="model code (trailer byte)")
    p.add_argument("--name", default=DEFAULT_NAME, help="model name used in the default file name")
    p.add_argument("--blocks", type=int, default=16, help="number of 256-byte blocks")
    p.add_argument("--last", type=int, default=64, help="payload length of a shorter last block (0: none)")
    p.add_argument("--seed", type=lambda s: int(s, 0), default=0x5EED)
    p.add_argument("--out", help="output file (default firmware/SAMPLE-for-simulator-<name>.bin)")
    a = p.parse_args()
    if not 0 <= a.code <= 255 or not 0 <= a.last <= 0xFFFF or a.blocks < 0:
        p.error("code 0..255, last 0..65535, blocks >= 0")
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = a.out or os.path.join(root, "firmware", "SAMPLE-for-simulator-%s.bin" % a.name)
    image = bytearray()
    for block in payloads(a.blocks, a.last, a.seed):
        image += len(block).to_bytes(2, "big") + block
    image.append(a.code)
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "wb") as f:
        f.write(image)
    print("%s: %d bytes, %d blocks, model code 0x%02X" % (out, len(image), a.blocks + (1 if a.last else 0), a.code))


if __name__ == "__main__":
    main()
