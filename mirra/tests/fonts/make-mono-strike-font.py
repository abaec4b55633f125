#!/usr/bin/python3
# Writes mono-strike.ttf: a tiny font whose "H" is an outline square of 6 by 7 pixels at 10 pixels
# per em (1000 units per em, every edge on a pixel boundary, so its coverage is 0 or 255), with a
# 1-bit embedded bitmap strike at 10 pixels per em whose "H" is an 11 by 9 checkerboard: a renderer
# that takes the strike, or reads its 2-byte rows as 11 grey bytes, draws something else.
# Needs python3-fonttools (Debian). Run from anywhere: the font is written beside this script.
import io
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont


def square(left, bottom, right, top):
    pen = TTGlyphPen(None)
    pen.moveTo((left, bottom))
    pen.lineTo((left, top))
    pen.lineTo((right, top))
    pen.lineTo((right, bottom))
    pen.closePath()
    return pen.glyph()


builder = FontBuilder(1000, isTTF=True)
builder.setupGlyphOrder([".notdef", "H"])
builder.setupCharacterMap({ord("H"): "H"})
builder.setupGlyf({".notdef": square(100, 0, 500, 700), "H": square(100, 0, 700, 700)})
builder.setupHorizontalMetrics({".notdef": (600, 100), "H": (800, 100)})
builder.setupHorizontalHeader(ascent=800, descent=-200)
builder.setupNameTable({"familyName": "MonoStrike", "styleName": "Regular"})
builder.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
builder.setupPost()
builder.setupHead(unitsPerEm=1000)

# Byte-aligned rows, 2 bytes each, the leftmost pixel in the top bit.
rows = "".join(
    "%04x" % sum(1 << (15 - x) for x in range(11) if (x + y) % 2 == 0) for y in range(9))
line = "".join('<%s value="%d"/>' % (name, value) for name, value in [
    ("ascender", 8), ("descender", -2), ("widthMax", 12), ("caretSlopeNumerator", 0),
    ("caretSlopeDenominator", 0), ("caretOffset", 0), ("minOriginSB", 0), ("minAdvanceSB", 0),
    ("maxBeforeBL", 9), ("minAfterBL", 0), ("pad1", 0), ("pad2", 0)])
strike = f"""<?xml version="1.0" encoding="UTF-8"?>
<ttFont>
<EBDT><header version="2.0"/><strikedata index="0">
<ebdt_bitmap_format_1 name="H">
<SmallGlyphMetrics><height value="9"/><width value="11"/><BearingX value="0"/><BearingY value="9"/>
<Advance value="12"/></SmallGlyphMetrics>
<rawimagedata>{rows}</rawimagedata>
</ebdt_bitmap_format_1>
</strikedata></EBDT>
<EBLC><header version="2.0"/><strike index="0"><bitmapSizeTable>
<sbitLineMetrics direction="hori">{line}</sbitLineMetrics>
<sbitLineMetrics direction="vert">{line}</sbitLineMetrics>
<colorRef value="0"/><startGlyphIndex value="1"/><endGlyphIndex value="1"/>
<ppemX value="10"/><ppemY value="10"/><bitDepth value="1"/><flags value="1"/>
</bitmapSizeTable>
<eblc_index_sub_table_1 imageFormat="1" firstGlyphIndex="1" lastGlyphIndex="1"><glyphLoc name="H"/>
</eblc_index_sub_table_1>
</strike></EBLC>
</ttFont>
"""
font = builder.font
font.importXML(io.StringIO(strike))
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "mono-strike.ttf")
font.save(out)
# Read back: the strike must be there.
assert "EBDT" in TTFont(out) and "EBLC" in TTFont(out)
