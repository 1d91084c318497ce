#!/usr/bin/env python3
"""Zips a folder so that the same files always give the same archive: entries in sorted order, every
time stamp the one given, fixed permissions, no extra fields.
   usage: reproducible_zip.py STAGE TOP_FOLDER EPOCH_SECONDS OUT.zip"""
import os
import sys
import time
import zipfile


def main():
    stage, top, epoch, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    # Zip time stamps start in 1980 and have two-second steps.
    when = time.gmtime(max(epoch, 315532800))[:6]
    when = when[:5] + (when[5] - when[5] % 2,)
    paths = []
    for folder, dirs, files in os.walk(os.path.join(stage, top)):
        dirs.sort()
        rel = os.path.relpath(folder, stage).replace(os.sep, '/')
        paths.append(rel + '/')
        paths.extend(rel + '/' + f for f in sorted(files))
    tmp = out + '.tmp'
    with zipfile.ZipFile(tmp, 'w') as z:
        for path in sorted(paths):
            info = zipfile.ZipInfo(path, date_time=when)
            info.create_system = 0  # as if made on Windows: no Unix owner or mode bits
            if path.endswith('/'):
                info.external_attr = 0x10  # a folder
                z.writestr(info, b'')
                continue
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0x20  # an archive-bit file
            with open(os.path.join(stage, path), 'rb') as f:
                z.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, out)


if __name__ == '__main__':
    main()
