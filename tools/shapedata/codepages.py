"""The characters of the bytes 0-255 in the DOS code pages 437 and 850 by Python's codecs, as
UTF-8 text: cp437.txt and cp850.txt.

    codepages.py FOLDER
"""
import os
import sys

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
for page in ("cp437", "cp850"):
    with open(os.path.join(folder, page + ".txt"), "wb") as f:
        f.write(bytes(range(256)).decode(page).encode("utf-8"))
