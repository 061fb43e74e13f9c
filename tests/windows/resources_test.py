#!/usr/bin/python3
"""The resources of okmiar.exe, read with pefile: the version block field by
field, icon group "A" with its seven images, Polish everywhere, nothing else.
The same for the 32-bit and the 64-bit program: Windows files both under
FileOS 0x10004.

Usage: resources_test.py okmiar.exe i386|x86-64
"""
import struct
import sys
import unittest

import pefile

EXE = sys.argv[1]
MACHINE = sys.argv[2]
# The machine field and the optional header's magic: PE32 or PE32+.
MACHINES = {"i386": (0x14C, 0x10B), "x86-64": (0x8664, 0x20B)}
POLISH = (0x15, 0x01)
RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
SIZES = [256, 128, 64, 48, 32, 24, 16]


class Resources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(EXE)
        cls.types = {t.id: t for t in cls.pe.DIRECTORY_ENTRY_RESOURCE.entries}

    def data(self, entry):
        language = entry.directory.entries[0]
        rva, size = language.data.struct.OffsetToData, language.data.struct.Size
        return self.pe.get_data(rva, size)

    def test_a_console_program_needing_only_windows(self):
        machine, magic = MACHINES[MACHINE]
        self.assertEqual(self.pe.FILE_HEADER.Machine, machine)
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, magic)
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, 3)
        dlls = {i.dll.decode().lower() for i in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertLessEqual(dlls, {"kernel32.dll", "msvcrt.dll"})

    def test_only_version_and_icons(self):
        self.assertEqual(set(self.types), {RT_ICON, RT_GROUP_ICON, RT_VERSION})

    def test_every_resource_is_polish(self):
        for kind in self.types.values():
            for entry in kind.directory.entries:
                for language in entry.directory.entries:
                    self.assertEqual((language.data.lang, language.data.sublang), POLISH)

    def test_fixed_version_fields(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00010001, 0))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x00010001, 0))
        self.assertEqual(fixed.FileFlagsMask, 0x3F)
        self.assertEqual(fixed.FileFlags, 0)
        self.assertEqual(fixed.FileOS, 0x10004)
        self.assertEqual(fixed.FileType, 1)
        self.assertEqual(fixed.FileSubtype, 0)
        self.assertEqual((fixed.FileDateMS, fixed.FileDateLS), (0, 0))

    def test_string_table(self):
        infos = [i for i in self.pe.FileInfo[0] if i.Key == b"StringFileInfo"]
        self.assertEqual(len(infos), 1)
        tables = infos[0].StringTable
        self.assertEqual(len(tables), 1)
        self.assertEqual(tables[0].LangID.upper(), b"040904E4")
        entries = list(tables[0].entries.items())
        self.assertEqual([key for key, _ in entries], [
            b"CompanyName", b"FileDescription", b"FileVersion", b"ProductName",
            b"InternalName", b"ProductVersion", b"LegalCopyright"])
        values = dict(entries)
        self.assertTrue(values[b"CompanyName"])
        self.assertTrue(values[b"LegalCopyright"])
        self.assertEqual(values[b"FileDescription"], b"Oblicza RWIN")
        self.assertEqual(values[b"FileVersion"], b"1,1,0,0")
        self.assertEqual(values[b"ProductName"], b"OKMIAR")
        self.assertEqual(values[b"InternalName"], b"OKMIAR")
        self.assertEqual(values[b"ProductVersion"], b"1,1,0,0")

    def test_translation(self):
        infos = [i for i in self.pe.FileInfo[0] if i.Key == b"VarFileInfo"]
        self.assertEqual(len(infos), 1)
        self.assertEqual([v.entry for v in infos[0].Var], [{b"Translation": "0x0415 0x04e2"}])

    def test_icon_group_a(self):
        groups = self.types[RT_GROUP_ICON].directory.entries
        self.assertEqual([str(g.name) for g in groups], ["A"])
        group = self.data(groups[0])
        reserved, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual((reserved, kind, count), (0, 1, 7))
        icons = {e.id: e for e in self.types[RT_ICON].directory.entries}
        self.assertEqual(len(icons), 7)
        for index, size in enumerate(SIZES):
            width, height, _, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * index)
            with self.subTest(size=size):
                self.assertEqual((width or 256, height or 256, bits), (size, size, 32))
                image = self.data(icons[icon_id])
                if size == 256:
                    self.assertEqual(image[:8], b"\x89PNG\r\n\x1a\n")
                    png_width, png_height, depth, colour = struct.unpack_from(">IIBB", image, 16)
                    self.assertEqual((png_width, png_height, depth, colour), (256, 256, 8, 6))
                else:
                    header = struct.unpack_from("<IiiHHI", image)
                    # BITMAPINFOHEADER: the height counts the AND mask too.
                    self.assertEqual(header, (40, size, 2 * size, 1, 32, 0))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
