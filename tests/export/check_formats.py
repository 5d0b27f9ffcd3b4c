#!/usr/bin/python3
"""iomconf-cli export in each format, read back by an independent reader: the csv
module, an HTML parser, the json module, pdftotext/pdfinfo. Usage: check_formats.py CLI SAMPLES_DIR"""
import csv
import html.parser
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile

CLI, SAMPLES = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(*args, ok=True):
    r = subprocess.run([CLI, *args], capture_output=True, timeout=120)
    if ok and r.returncode != 0:
        sys.exit(f"{args}: exit {r.returncode}: {r.stderr.decode(errors='replace')}")
    return r


work = tempfile.mkdtemp()
os.chdir(work)
shutil.copy(os.path.join(SAMPLES, "windows-profile-remarks.qvl"), "base.qvl")
# The sample's program with packets of each kind, built through import-json.
run("export", "base.qvl", "--format", "json", "-o", "base.json")
doc = json.load(open("base.json", encoding="utf-8"))
doc["packets"] = [
    {"number": 1, "kind": "hex", "text": "01 a2 FF"},
    {"number": 5, "kind": "string", "text": '开机,"ok"\n第二行'},
    {"number": 32, "kind": "string", "bytes": "41 54 00 0d"},
]
# Remarks and a packet that a spreadsheet would run as formulas, and one that it would not.
FORMULAS = ['=HYPERLINK("http://example.com/?x","点击")', "+1+1", "-5V", "@SUM(A1:A9)", "\tcmd", "'=kept"]
doc["entries"] += [dict(doc["entries"][0], remark=remark) for remark in FORMULAS]
doc["packets"].append({"number": 7, "kind": "string", "text": "=1+1"})
json.dump(doc, open("in.json", "w", encoding="utf-8"), ensure_ascii=False)
run("import-json", "in.json", "-o", "proj.qvl")
show = run("show", "proj.qvl").stdout.decode()
packets = run("packets", "proj.qvl").stdout.decode()
entries = doc["entries"]

# Plain text: the head, then exactly what show and packets print.
for fmt in ("txt", "csv", "html", "json"):
    r = run("export", "proj.qvl", "--format", fmt)
    check(r.stdout.decode().strip() == "proj." + fmt, f"{fmt}: default name, got {r.stdout!r}")
text = open("proj.txt", "rb").read()
check(b"\r" not in text, "txt: LF only")
text = text.decode("utf-8")
head, body = text.split("\n\n", 1)
check("工程：proj.qvl" in head and "条目数：%d" % len(entries) in head, "txt: head names file and count")
check(body == show + "\n" + packets, "txt: rows as show and packets print them")

# CSV: a BOM, RFC 4180 quoting, one row per listing row, 32 packet rows.
raw = open("proj.csv", "rb").read()
check(raw.startswith(b"\xef\xbb\xbf"), "csv: byte-order mark")
rows = list(csv.reader(io.StringIO(raw.decode("utf-8-sig"), newline="")))
start = rows.index(["规则", "连接", "内容", "备注", "条目", "字节"])
listing = rows[start + 1:start + 1 + len(entries)]
# A cell that begins with = + - @ or a tab is quoted with a single quote in front; the
# reader of the file gets the text back by taking that quote off.
guarded = lambda text: "'" + text if text[:1] in ("=", "+", "-", "@", "\t", "\r") else text
check([r[3] for r in listing] == [guarded(e.get("remark", "")) for e in entries], "csv: remarks, formulas guarded")
check([r[3] for r in listing[-len(FORMULAS):]] == ["'" + f for f in FORMULAS[:-1]] + ["'=kept"],
      f"csv: formula remarks {[r[3] for r in listing[-len(FORMULAS):]]}")
check(b'"\'=HYPERLINK(""http://example.com/?x"",""' in raw, "csv: the guard inside the quoted cell")
check(not any(cell[:1] in ("=", "+", "-", "@", "\t", "\r") for row in rows for cell in row),
      "csv: no cell begins as a formula")
check([r[5] for r in listing] == [e["bytes"] for e in entries], "csv: bytes")
check([r[4] for r in listing] == [str(i + 1) for i in range(len(entries))], "csv: entry numbers")
check(listing[0][:3] == ["1", "输入", "第1路输入  闭合"], f"csv: first row {listing[0]}")
pstart = rows.index(["序号", "类型", "内容"])
prows = rows[pstart + 1:]
check(len(prows) == 32, f"csv: 32 packet rows, got {len(prows)}")
check(prows[4] == ["5", "字符串", '开机,"ok"↵第二行'], f"csv: quoted packet row {prows[4]}")
check(prows[6] == ["7", "字符串", "'=1+1"], f"csv: formula packet row {prows[6]}")

# HTML: well formed, self-contained, a table per section.
class Reader(html.parser.HTMLParser):
    VOID = {"meta", "br", "link", "img", "hr"}

    def __init__(self):
        super().__init__()
        self.stack, self.tags, self.cells, self.outside = [], [], [], []
        self.balanced = True

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        self.outside += [v for k, v in attrs if k in ("src", "href")]
        if tag not in self.VOID:
            self.stack.append(tag)
        if tag == "td":
            self.cells.append("")

    def handle_endtag(self, tag):
        if not self.stack or self.stack.pop() != tag:
            self.balanced = False

    def handle_data(self, data):
        if self.stack and self.stack[-1] == "td":
            self.cells[-1] += data


page = Reader()
page.feed(open("proj.html", encoding="utf-8").read())
page.close()
check(page.balanced and not page.stack, "html: tags balanced")
check("script" not in page.tags and not page.outside, "html: no scripts, no outside resources")
check(page.tags.count("table") == 2 and page.tags.count("tr") == 2 + len(entries) + 32, "html: two tables and their rows")
check(entries[0]["remark"] in page.cells and '开机,"ok"↵第二行' in page.cells, "html: cells unescaped by the parser")

# JSON: the program read back; import of the export gives the same project.
exported = json.load(open("proj.json", encoding="utf-8"))
check([e["bytes"] for e in exported["entries"]] == [e["bytes"] for e in entries], "json: entries")
check([p["number"] for p in exported["packets"]] == [1, 5, 7, 32], "json: packets")
run("import-json", "proj.json", "-o", "again.qvl")
check(run("show", "--for-diff", "again.qvl").stdout == run("show", "--for-diff", "proj.qvl").stdout, "json: round trip")

# PDF, where this build writes one and poppler-utils is at hand.
r = run("export", "proj.qvl", "--format", "pdf", "-o", "proj.pdf", ok=False)
if r.returncode == 0 and shutil.which("pdftotext"):
    info = subprocess.run(["pdfinfo", "proj.pdf"], capture_output=True, text=True).stdout
    pages = int(next(l.split()[-1] for l in info.splitlines() if l.startswith("Pages:")))
    check("Title:" in info and "proj" in info, "pdf: title in the document information")
    pdf = subprocess.run(["pdftotext", "-layout", "proj.pdf", "-"], capture_output=True, text=True).stdout
    check("第1路输入" in pdf and "中文备注" in pdf, "pdf: Chinese rows searchable")
    flat = "".join(pdf.split())
    check(all(f"第{n}页/共{pages}页" in flat for n in range(1, pages + 1)), "pdf: page numbers")
    check(flat.count("规则连接内容备注") == pages - 1 or flat.count("规则连接内容备注") == pages, "pdf: headings on every page")
    check("工程" in pdf and "proj.qvl" in pdf, "pdf: head")
else:
    print("pdf: not checked:", r.stderr.decode(errors="replace").strip() or "no pdftotext")

# Failures: a name that is a directory, a folder that cannot be written; nothing left.
os.mkdir("folder.txt")
r = run("export", "proj.qvl", "--format", "txt", "-o", "folder.txt", ok=False)
check(r.returncode == 1 and b"folder.txt" in r.stderr, f"directory target: {r.stderr!r}")
os.mkdir("locked")
os.chmod("locked", 0o555)
if not os.access("locked", os.W_OK):  # root writes anywhere
    r = run("export", "proj.qvl", "--format", "csv", "-o", "locked/out.csv", ok=False)
    check(r.returncode == 1 and b"locked" in r.stderr and not os.listdir("locked"), f"locked folder: {r.stderr!r}")
bad = dict(doc, entries=doc["entries"] + [{"action": {"kind": 1, "param1": 99, "param2": 1}}])
json.dump(bad, open("bad.json", "w"))
r = run("import-json", "bad.json", "-o", "bad.qvl", ok=False)
check(r.returncode == 2 and f"entries[{len(entries)}].action.param1".encode() in r.stderr, f"bad json: {r.stderr!r}")
check(not os.path.exists("bad.qvl"), "bad json: no output file")

os.chmod("locked", 0o755)
shutil.rmtree(work)
sys.exit(1 if failures else 0)
