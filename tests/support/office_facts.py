#!/usr/bin/env python3
"""Prints what independent readers see in an office file, one fact a line.

.xlsx through openpyxl, .docx through python-docx (the double strike-through and the proofing mark
through the run's XML), .ini through configparser, .eml through the email package.
"""
import sys


def color_of(c):
    if c is None or c.rgb is None or not isinstance(c.rgb, str):
        return ""
    return c.rgb[-6:]


def xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    ws = book.worksheets[0]
    print(f"sheets={len(book.worksheets)}")
    print(f"sheet={ws.title}")
    for row in ws.iter_rows():
        for c in row:
            if c.value is None:
                continue
            fill = c.fill.fgColor.rgb[-6:] if c.fill is not None and c.fill.fill_type == "solid" else ""
            f = c.font
            value = str(c.value).replace("\n", "\\n")
            print(f"cell:{c.coordinate}={value}|font={f.name}|size={f.sz:g}|color={color_of(f.color)}"
                  f"|bold={int(bool(f.b))}|italic={int(bool(f.i))}|fill={fill}"
                  f"|h={c.alignment.horizontal}|v={c.alignment.vertical}")
            # What kind of value the cell holds (str, float, int, datetime) and its number format.
            print(f"type:{c.coordinate}={type(c.value).__name__}")
            if c.number_format != "General":
                print(f"format:{c.coordinate}={c.number_format}")
    for letter, dim in sorted(ws.column_dimensions.items()):
        if dim.width is not None and dim.customWidth:
            print(f"width:{letter}={dim.width:g}")
    for number, dim in sorted(ws.row_dimensions.items()):
        if dim.height is not None:
            print(f"height:{number}={dim.height:g}")


def docx(path):
    import docx as pydocx
    from docx.oxml.ns import qn
    d = pydocx.Document(path)
    s = d.sections[0]
    print(f"page={s.page_width.pt:g},{s.page_height.pt:g},{int(s.orientation)}")
    print(f"margins={s.left_margin.pt:g},{s.right_margin.pt:g},{s.top_margin.pt:g},{s.bottom_margin.pt:g}")
    for i, p in enumerate(d.paragraphs):
        run = p.runs[0] if p.runs else None
        tabs = ",".join(f"{t.position.pt:g}" for t in p.paragraph_format.tab_stops)
        facts = [p.text.replace("\t", "\\t").replace("\n", "\\n"),
                 f"align={p.alignment if p.alignment is None else int(p.alignment)}", f"tabs={tabs}"]
        if run is not None:
            f = run.font
            rpr = run._r.rPr
            facts += [f"font={f.name}", f"size={f.size.pt:g}" if f.size else "size=",
                      f"color={f.color.rgb}" if f.color and f.color.rgb is not None else "color=",
                      f"bold={int(bool(f.bold))}", f"italic={int(bool(f.italic))}",
                      f"dstrike={int(rpr is not None and rpr.find(qn('w:dstrike')) is not None)}",
                      f"noproof={int(rpr is not None and rpr.find(qn('w:noProof')) is not None)}"]
        print(f"para:{i}=" + "|".join(facts))
    # The document settings' checking entries, after the paragraphs.
    for child in d.settings.element:
        tag = child.tag.split('}')[-1]
        if tag in ("hideSpellingErrors", "hideGrammaticalErrors", "proofState"):
            attrs = ",".join(f"{k.split('}')[-1]}={v}" for k, v in sorted(child.attrib.items()))
            print(f"setting:{tag}={attrs}")


def ini(path):
    import configparser
    cp = configparser.ConfigParser(interpolation=None, strict=False)
    cp.optionxform = str
    cp.read(path, encoding="cp1252")
    for section in cp.sections():
        print(f"section={section}")
        for key, value in cp.items(section):
            print(f"key:{section}:{key}={value}")


def eml(path):
    import email
    from email import policy
    with open(path, "rb") as f:
        msg = email.message_from_binary_file(f, policy=policy.default)
    for key in ("To", "From", "Subject"):
        print(f"{key}={msg.get(key, '')}")
    body = msg.get_body(preferencelist=("html", "plain"))
    if body is not None:
        print("body=" + body.get_content().replace("\r", "").replace("\n", "\\n"))
    for part in msg.iter_attachments():
        print(f"attachment={part.get_filename()}")


path = sys.argv[1]
kind = path.rsplit(".", 1)[-1].lower()
{"xlsx": xlsx, "docx": docx, "ini": ini, "eml": eml}[kind](path)
