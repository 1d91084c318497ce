#!/usr/bin/env python3
"""The calls before which the recorder brings persistent mappings to the GL, as the generator derives
them from the API table: the draws, read-backs, copies, uploads, clears and pixel transfers that may
read or write a buffer are points, generated and hand-written alike; plain state calls are not; and a
hand-written recorder of a point that does not flush, or a stale line of read_points.txt, stops the
generator.
    read_points_test.py REGISTRY_DIR"""
import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing of a test run stays in the tree
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "codegen"))
import generate  # noqa: E402
from kgen import emit_recorders, read_points, tables  # noqa: E402
from kgen.errors import GenerationError  # noqa: E402

REGISTRY = sys.argv.pop(1) if len(sys.argv) > 1 else "/usr/share/khronos-api"
API = generate.load(os.path.join(ROOT, "codegen"), REGISTRY)


def entry_code(name):
    """The generated entry point and recorder of one function."""
    code = "\n".join(emit_recorders.emit_entry_points(API, 0, 1).splitlines())
    start = code.index(f"kestrel::GLBaseCapturer::{name}(")
    return code[start:code.index("\nvoid kestrel::GLBaseCapturer::", start + 1)]


class ReadPoints(unittest.TestCase):
    def test_the_calls_that_reach_buffers_are_points_and_plain_state_calls_are_not(self):
        cases = [
            # (function, a point, why)
            ("glGetNamedBufferSubDataEXT", True, "reads a buffer back"),
            ("glGetBufferSubDataARB", True, "reads a buffer back"),
            ("glMultiDrawArraysIndirectBindlessNV", True, "indirect draws"),
            ("glMultiDrawElementsIndirectBindlessNV", True, "indirect draws"),
            ("glDrawElementArrayAPPLE", True, "element-array draws"),
            ("glDrawRangeElementArrayAPPLE", True, "element-array draws"),
            ("glMultiDrawElementArrayAPPLE", True, "element-array draws"),
            ("glMultiDrawRangeElementArrayAPPLE", True, "element-array draws"),
            ("glMultiModeDrawArraysIBM", True, "multi-mode draws"),
            ("glMultiModeDrawElementsIBM", True, "multi-mode draws"),
            ("glDispatchCompute", True, "storage writes"),
            ("glCopyNamedBufferSubData", True, "copies into a buffer"),
            ("glGetQueryBufferObjectiv", True, "query results written into a buffer"),
            ("glGetQueryObjectuivARB", True, "query results into a bound query buffer"),
            ("glReadPixels", True, "a pixel pack buffer"),
            ("glGetTexImage", True, "a pixel pack buffer"),
            ("glBufferSubDataARB", True, "an upload into a buffer (hand-written)"),
            ("glNamedBufferSubData", True, "an upload into a buffer (hand-written)"),
            ("glClearNamedBufferSubData", True, "a clear of a buffer (hand-written)"),
            ("glClearBufferData", True, "a clear of a buffer (hand-written)"),
            ("glDrawArrays", True, "a draw (hand-written)"),
            ("glFlushMappedBufferRange", True, "named in read_points.txt"),
            ("glFenceSync", True, "a fence"),
            ("glMemoryBarrierEXT", True, "a barrier"),
            ("glUniform1fARB", False, "state"),
            ("glBindBufferARB", False, "a binding"),
            ("glVertexPointer", False, "a pointer kept for later draws"),
            ("glGetBufferParameterivARB", False, "a parameter query"),
            ("glBegin", False, "named in read_points.txt"),
            ("glClearTexImage", False, "named in read_points.txt"),
        ]
        for name, point, why in cases:
            with self.subTest(name):
                self.assertEqual(API.by_name[name].reads_mappings, point, why)

    def test_generated_recorders_of_points_and_of_their_aliases_flush_first(self):
        for name in ("glGetNamedBufferSubDataEXT", "glMultiModeDrawElementsIBM", "glGetBufferSubData"):
            with self.subTest(name):
                code = entry_code(name)
                self.assertIn("g_kestrel.BeforeGLReads();", code)
                self.assertLess(code.index("BeforeGLReads"), code.index("g_realEntries["), "before the real call")
        self.assertNotIn("BeforeGLReads", entry_code("glUniform1fARB"))

    def test_a_hand_written_recorder_of_a_point_that_does_not_flush_stops_the_generator(self):
        root = tempfile.mkdtemp(prefix="kestrel-read-points-")
        try:
            for function in API.functions:
                if function.overridden:
                    target = os.path.join(root, function.override_file)
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    shutil.copyfile(os.path.join(ROOT, function.override_file), target)
            read_points.check_hand_written(API.functions, root)  # as they are: no complaint
            path = os.path.join(root, "glrecord", "BufferRecorders.cpp")
            with open(path, encoding="utf-8") as source:
                text = source.read()
            start = text.index("GLKestrel::glNamedBufferSubData(")
            flush = text.index("    BeforeGLReads();\n", start)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text[:flush] + text[flush + len("    BeforeGLReads();\n"):])
            with self.assertRaisesRegex(GenerationError, r"glNamedBufferSubData \(glrecord/BufferRecorders.cpp\)"):
                read_points.check_hand_written(API.functions, root)
        finally:
            shutil.rmtree(root)

    def test_stale_lines_of_read_points_txt_stop_the_generator(self):
        cases = [
            ("reads glDrawArrays", "is a point already"),
            ("none glUniform1fARB", "is not a point by its parameters"),
            ("reads glMultiDrawArraysIndirect", "is an alias"),
            ("reads glNoSuchFunction", "not in the table"),
        ]
        for line, message in cases:
            with self.subTest(line):
                folder = tempfile.mkdtemp(prefix="kestrel-read-points-")
                try:
                    path = os.path.join(folder, "read_points.txt")
                    with open(path, "w", encoding="utf-8") as out:
                        out.write(line + "\n")
                    with self.assertRaisesRegex(GenerationError, message):
                        read_points.mark(API.functions, API.by_name, tables.read_read_points(path))
                finally:
                    shutil.rmtree(folder)


if __name__ == "__main__":
    unittest.main()
