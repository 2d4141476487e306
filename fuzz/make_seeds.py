#!/usr/bin/env python3
"""Writes the seed corpora in fuzz/corpus/<target>/ from realistic samples.

Run from anywhere: python3 fuzz/make_seeds.py. Seeds are small on purpose; the
fuzzer grows its own working corpus under build/fuzz/corpus. Files named
regression-* are inputs that once broke something and are kept as they are.
"""
import gzip
import json
import os
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent
SEP = b"\x1e"  # field separator of multi-argument targets (fuzz_support.h)


def cp936(text):
    return text.encode("gbk")


def write(target, name, data):
    folder = ROOT / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))


TITLE = "【4K】测试视频：第1集 — 标题 🎬"
COVER = r"http:\u002F\u002Fi0.hdslb.com\u002Fbfs\u002Farchive\u002Fa.jpg"


def code_pages():
    write("code_pages_fuzzer", "utf8-title", TITLE.encode("utf-8"))
    write("code_pages_fuzzer", "cp936-title", cp936("测试视频：第1集 标题") + b"\x80")
    write("code_pages_fuzzer", "utf16-title", TITLE.encode("utf-16-le"))
    write("code_pages_fuzzer", "broken-utf8", b"ok \xe4\xb8 \xed\xa0\x80 \xf4\x90\x80\x80 \xc0\xaf end\xe6")
    write("code_pages_fuzzer", "nul-inside", "前\x00后".encode("utf-8"))


def text_search():
    page = cp936("<title>测试视频_哔哩哔哩</title>window.a=1;window.b=2")
    write("text_search_fuzzer", "markers", page + SEP + b"window." + SEP + b"0")
    write("text_search_fuzzer", "case", page + SEP + b"WINDOW.B" + SEP + b"5" + SEP + b"i")
    # "=" as the second byte of a double-byte character must not match.
    write("text_search_fuzzer", "trail-byte", b"\x81=\x82==" + SEP + b"=" + SEP + b"0")
    write("text_search_fuzzer", "cookies", b"a=1; b=2; ; c=3; " + SEP + b"; ")


def main():
    code_pages()
    text_search()


if __name__ == "__main__":
    main()
