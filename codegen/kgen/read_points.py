"""The calls before which the GL may read or write the contents of a buffer, derived from the API
model: what the application wrote into a persistent mapping must reach the GL before such a call
reads the buffer, and before the GL writes it (or the application's older bytes would later go over
the GL's newer ones). The parameters show most of them; read_points.txt adds the points the
parameters do not show (fences, barriers, flushes of mapped ranges) and takes out those the rules
match wrongly. Every point with a hand-written recorder must call BeforeGLReads in it: the generator
stops otherwise, so no such recorder can miss its flush unnoticed."""

import os
import re

from .errors import GenerationError

# Parameters whose kind says the GL reads or writes a buffer's contents in the call.
_BUFFER_TARGET_GROUPS = {"BufferTargetARB", "BufferStorageTarget"}
_PIXEL_GROUPS = {"PixelType", "CompressedTextureARB", "PixelMap"}


def _is_pointer(param):
    return "*" in param.cpp


def _names_buffer(param):
    return param.object_class == "buffer" or param.group in _BUFFER_TARGET_GROUPS


def reasons(function):
    """Why the GL may read or write a buffer in `function`, from its parameters; empty when nothing
    says so."""
    params = function.params
    found = []
    if any(p.group == "PrimitiveType" and p.name == "mode" for p in params):
        found.append("draws from vertex, element and other buffers")
    if any(p.group == "DrawElementsType" for p in params):
        found.append("reads element arrays")
    if any(p.name == "indirect" for p in params):
        found.append("reads an indirect command buffer")
    if any(p.name == "num_groups_x" for p in params):
        found.append("dispatches shaders that read and write buffers")
    if any(p.name in ("readBuffer", "readTarget", "writeBuffer", "writeTarget") and
           (p.object_class == "buffer" or p.group == "CopyBufferSubDataTarget") for p in params):
        found.append("copies between buffers")
    if any(_names_buffer(p) for p in params):
        if any(p.cpp.replace(" ", "") == "void*" for p in params):
            found.append("reads a buffer's contents back")
        if any(p.cpp.replace(" ", "") == "constvoid*" for p in params):
            found.append("writes data into a buffer")
    pointers = [p for p in params if _is_pointer(p) and p.cpp.count("*") == 1]
    if pointers and (any(p.group in _PIXEL_GROUPS for p in params) or
                     any(p.name in ("pixels", "img") for p in pointers) or
                     any(p.name in ("bitmap", "mask", "pattern") and "GLubyte" in p.cpp for p in pointers) or
                     (any(p.name == "imageSize" for p in params))):
        found.append("transfers pixels from or into a pixel buffer")
    if (pointers or any(_names_buffer(p) for p in params)) and \
            any(p.group == "QueryObjectParameterName" for p in params):
        found.append("writes query results into a query buffer")
    if any(p.group == "MemoryBarrierMask" for p in params):
        found.append("orders the GL's accesses to buffers")
    if any(p.group in ("SyncCondition", "FenceConditionNV") for p in params):
        found.append("fences the commands before it")
    return found


def mark(functions, by_name, entries):
    """Marks every function with an id of its own at which the GL may read or write a buffer;
    `entries` (read_points.txt) add points and take out false ones. Aliases record through their
    targets."""
    derived = {f.name for f in functions if not f.is_alias and reasons(f)}
    points = set(derived)
    for entry in entries:
        function = by_name.get(entry.name)
        if function is None:
            raise GenerationError(f"{entry.context}: {entry.name} is not in the table")
        if function.is_alias:
            raise GenerationError(f"{entry.context}: {entry.name} is an alias; name its target {function.target.name}")
        if entry.reads and entry.name in derived:
            raise GenerationError(f"{entry.context}: {entry.name} is a point already "
                                  f"({'; '.join(reasons(function))}): take it out")
        if not entry.reads and entry.name not in derived:
            raise GenerationError(f"{entry.context}: {entry.name} is not a point by its parameters: take it out")
        (points.add if entry.reads else points.discard)(entry.name)
    for name in points:
        by_name[name].reads_mappings = True
    return points


_BODY_END = re.compile(r"^}\s*$", re.MULTILINE)


def check_hand_written(functions, source_root):
    """A hand-written recorder of a point calls BeforeGLReads in its own body."""
    texts, missing = {}, []
    for function in functions:
        if not function.reads_mappings or not function.overridden or source_root is None:
            continue
        if function.override_file not in texts:
            with open(os.path.join(source_root, function.override_file), encoding="utf-8") as source:
                texts[function.override_file] = source.read()
        text = texts[function.override_file]
        start = text.find(f"GLKestrel::{function.name}(")
        end = _BODY_END.search(text, start)
        if start < 0 or end is None or "BeforeGLReads(" not in text[start:end.start()]:
            missing.append(f"{function.name} ({function.override_file})")
    if missing:
        raise GenerationError("the GL may read or write buffers in these calls, but their hand-written recorders "
                              f"do not call BeforeGLReads: {', '.join(sorted(missing))}")
