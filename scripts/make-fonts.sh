#!/usr/bin/env bash
# Remakes the embedded fonts and licence texts in resources/ from their
# published sources. The build never runs this: it embeds the committed files.
#
# Needs: npm (the npm registry), Debian's python3-fonttools and fonts-noto-cjk.
#   apt-get install python3-fonttools fonts-noto-cjk
#
# Where each file comes from:
#   SairaCondensedSemiBold.ttf  npm @fontsource/saira-condensed 5.3.0,
#                               files/saira-condensed-latin-600-normal.woff
#                               (Latin subset: U+0000-00FF and a few more, so
#                               É Ø · × ° are in) merged with
#                               files/saira-condensed-latin-ext-600-normal.woff
#                               (Latin Extended: Ł č ő ů ...) of the same
#                               package: the Latin font with the glyphs and
#                               character map entries it lacks added from the
#                               other (both are cut from one font, so a glyph
#                               name means the same outline in both; checked),
#                               WOFF -> TrueType, family renamed "Zelvo
#                               Lettering" (the OFL reserves "Saira" for the
#                               original).
#   SairaCondensedOFL.txt       the same package's LICENSE, unchanged.
#   SyncopateBold.ttf           npm @fontsource/syncopate 5.3.0,
#                               files/syncopate-latin-700-normal.woff,
#                               WOFF -> TrueType; name kept (Apache 2.0
#                               reserves no name), a note of the change added.
#   SyncopateApache2.0.txt      the same package's LICENSE, unchanged.
#   ZelvoDescifreKana.ttf       Debian fonts-noto-cjk 1:20220127+repack1-1,
#                               NotoSansCJK-Regular.ttc font 0 (Noto Sans CJK JP),
#                               subset to the 26 katakana of the deciphering
#                               table with pyftsubset, CFF -> TrueType outlines,
#                               family renamed "Zelvo Descifre Kana".
#   ZelvoDescifreKanaOFL.txt    the font's own copyright and trademark lines and
#                               the SIL OFL 1.1 text of the package's copyright file.
#
# Usage: bash scripts/make-fonts.sh [scratch folder]   (default: a fresh /tmp folder)

set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="$ROOT/resources"
SCRATCH="${1:-$(mktemp -d /tmp/zelvo-fonts.XXXXXX)}"
PY=/usr/bin/python3 # Debian's, which has fontTools

SAIRA_PKG="@fontsource/saira-condensed@5.3.0"
SAIRA_TGZ_SHA256=0c7d9f849443ea181a61f20c5c32e95a428afbd94a811969245c8aa9a8695de6
SAIRA_WOFF_SHA256=61248b822750446efd34562ea66c811e0f2180fe8910c89436eb70e8d3068bb3
SAIRA_EXT_WOFF_SHA256=46b4951b894b5e7d43246348ce81935560dc174cddb3b2f108305a3883513089
SAIRA_LICENSE_SHA256=0defe4807af026ba4e576d25f0ec6a40a6890e4ed749e953ac53b8af479d666b

SYNCOPATE_PKG="@fontsource/syncopate@5.3.0"
SYNCOPATE_TGZ_SHA256=2a8380af9d57c5f517b6866bd8fc2856b661936b23b727d7d2f36fa9e60772f1
SYNCOPATE_WOFF_SHA256=23e06adcc89d5e9289eeac1650405ad9b74cd780307fb5e27dcdff8f7246da94
SYNCOPATE_LICENSE_SHA256=5a1e7068749da0bcb041e858a70eab9dd38b34b28ca21b3baace9b27c2f960d6

NOTO_DEB_VERSION="1:20220127+repack1-1"
NOTO_TTC=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
NOTO_TTC_SHA256=b76b0433203017ca80401b2ee0dd69350349871c4b19d504c34dbdd80541690a
NOTO_COPYRIGHT=/usr/share/doc/fonts-noto-cjk/copyright
NOTO_COPYRIGHT_SHA256=5bb218343ded506b258d86186d460fc47d9b6b28f0e642cf32676c396b7df763

# The katakana of the deciphering table (G and J share one).
KANA="U+30A2,U+30D3,U+30B7,U+30C7,U+30A8,U+30D5,U+30B8,U+30CF,U+30A4,U+30B1,U+30EB,U+30E0,U+30F3,\
U+30CB,U+30AA,U+30D4,U+30AD,U+30E9,U+30B9,U+30C8,U+30A6,U+30F4,U+30EF,U+30AF,U+30E4,U+30BC"

check() { # file sha256
    local got
    got="$(sha256sum "$1" | cut -d' ' -f1)"
    if [ "$got" != "$2" ]; then
        echo "make-fonts: $1 is not the recorded input (sha256 $got, expected $2)" >&2
        exit 1
    fi
}

noto_version="$(dpkg-query -W -f='${Version}' fonts-noto-cjk 2>/dev/null || true)"
if [ "$noto_version" != "$NOTO_DEB_VERSION" ]; then
    echo "make-fonts: fonts-noto-cjk $NOTO_DEB_VERSION is needed (found '${noto_version}')" >&2
    exit 1
fi
"$PY" -c 'import fontTools' || { echo "make-fonts: install python3-fonttools" >&2; exit 1; }

mkdir -p "$SCRATCH"
cd "$SCRATCH"
echo "make-fonts: working in $SCRATCH"

npm pack --silent "$SAIRA_PKG" "$SYNCOPATE_PKG" >/dev/null
check fontsource-saira-condensed-5.3.0.tgz "$SAIRA_TGZ_SHA256"
check fontsource-syncopate-5.3.0.tgz "$SYNCOPATE_TGZ_SHA256"
mkdir -p saira syncopate
tar xzf fontsource-saira-condensed-5.3.0.tgz -C saira
tar xzf fontsource-syncopate-5.3.0.tgz -C syncopate

SAIRA_WOFF=saira/package/files/saira-condensed-latin-600-normal.woff
SAIRA_EXT_WOFF=saira/package/files/saira-condensed-latin-ext-600-normal.woff
SYNCOPATE_WOFF=syncopate/package/files/syncopate-latin-700-normal.woff
check "$SAIRA_WOFF" "$SAIRA_WOFF_SHA256"
check "$SAIRA_EXT_WOFF" "$SAIRA_EXT_WOFF_SHA256"
check "$SYNCOPATE_WOFF" "$SYNCOPATE_WOFF_SHA256"
check saira/package/LICENSE "$SAIRA_LICENSE_SHA256"
check syncopate/package/LICENSE "$SYNCOPATE_LICENSE_SHA256"
check "$NOTO_TTC" "$NOTO_TTC_SHA256"
check "$NOTO_COPYRIGHT" "$NOTO_COPYRIGHT_SHA256"

# pyftsubset: only the kana (plus .notdef), no layout tables, no hinting; names kept.
"$PY" -m fontTools.subset "$NOTO_TTC" --font-number=0 --unicodes="$KANA" \
    --layout-features='' --no-hinting --desubroutinize --name-IDs='*' --name-languages='*' \
    --notdef-outline --drop-tables+=VORG,vhea,vmtx,BASE --output-file=kana-subset.otf

"$PY" - "$SAIRA_WOFF" "$SAIRA_EXT_WOFF" "$SYNCOPATE_WOFF" kana-subset.otf "$NOTO_COPYRIGHT" "$OUT" <<'PYTHON'
import sys
from fontTools.ttLib import TTFont, newTable
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.recordingPen import RecordingPen

saira_woff, saira_ext_woff, syncopate_woff, kana_otf, noto_copyright, out = sys.argv[1:7]

def rename(font, family, style, postscript, note):
    """Family and style names replaced on every platform; copyright (0),
    trademark (7) and licence (13, 14) kept; a note of the change in 10."""
    name = font["name"]
    version = name.getDebugName(5) or ""
    for name_id in (1, 2, 3, 4, 6, 10, 16, 17, 18, 21, 22):
        name.removeNames(nameID=name_id)
    ribbi = style in ("Regular", "Bold")
    full = family + " " + style
    entries = {
        1: family if ribbi else full,
        2: style if ribbi else "Regular",
        3: version.replace("Version ", "").split(";")[0] + ";ZELVO;" + postscript,
        4: full,
        6: postscript,
        10: note,
    }
    if not ribbi:
        entries[16] = family
        entries[17] = style
    for name_id, text in entries.items():
        name.setName(text, name_id, 3, 1, 0x409)
        name.setName(text, name_id, 1, 0, 0)

def save_ttf(font, path):
    font.flavor = None
    font.save(path)

def add_glyphs_from(font, other):
    """Glyphs of other that font lacks (by name), with their advances and
    character map entries, appended after font's own, so every glyph id that
    font's layout tables name stays as it is. Both fonts are subsets of one
    font: a name both hold must be the same outline."""
    glyf, other_glyf = font["glyf"], other["glyf"]
    glyphs, other_glyphs = font.getGlyphSet(), other.getGlyphSet()

    def drawn(glyph_set, glyph_name):
        pen = RecordingPen()
        glyph_set[glyph_name].draw(pen)
        return pen.value, glyph_set[glyph_name].width

    order = list(font.getGlyphOrder())
    known = set(order)
    for glyph_name in other.getGlyphOrder():
        if glyph_name in known:
            if drawn(glyphs, glyph_name) != drawn(other_glyphs, glyph_name):
                sys.exit("make-fonts: glyph %s differs between the subsets" % glyph_name)
            continue
        order.append(glyph_name)
        known.add(glyph_name)
        glyf.glyphs[glyph_name] = other_glyf[glyph_name]
        font["hmtx"][glyph_name] = other["hmtx"][glyph_name]
    font.setGlyphOrder(order)
    glyf.glyphOrder = order
    post = font["post"]
    post.extraNames = []
    post.mapping = {}
    added = {code: name for code, name in other.getBestCmap().items()}
    for table in font["cmap"].tables:
        if table.isUnicode():
            for code, glyph_name in added.items():
                if code not in table.cmap and (table.format != 4 or code <= 0xFFFF):
                    table.cmap[code] = glyph_name
    font["OS/2"].recalcUnicodeRanges(font)

# Body face: the Latin and Latin Extended WOFFs as one plain .ttf, renamed.
saira = TTFont(saira_woff, recalcTimestamp=False)
saira_ext = TTFont(saira_ext_woff, recalcTimestamp=False)
add_glyphs_from(saira, saira_ext)
rename(saira, "Zelvo Lettering", "SemiBold", "ZelvoLettering-SemiBold",
       "Modified for ZELVO MORDAVEL from Saira Condensed SemiBold (Latin and "
       "Latin Extended subsets merged): WOFF unpacked to TrueType, renamed.")
save_ttf(saira, out + "/SairaCondensedSemiBold.ttf")

# Heading face: Apache 2.0 asks for a notice of the change, no new name.
syncopate = TTFont(syncopate_woff, recalcTimestamp=False)
syncopate["name"].removeNames(nameID=10)
for args in ((3, 1, 0x409), (1, 0, 0)):
    syncopate["name"].setName(
        "Modified for ZELVO MORDAVEL: the Latin subset, WOFF unpacked to TrueType.", 10, *args)
save_ttf(syncopate, out + "/SyncopateBold.ttf")

# Kana face: cubic CFF outlines to quadratic TrueType ones (FreeType reads
# both; TrueType keeps every embedded face the same kind).
kana = TTFont(kana_otf, recalcTimestamp=False)
order = kana.getGlyphOrder()
glyph_set = kana.getGlyphSet()
glyf = newTable("glyf")
glyf.glyphOrder = order
glyf.glyphs = {}
for glyph_name in order:
    pen = TTGlyphPen(glyph_set)
    glyph_set[glyph_name].draw(Cu2QuPen(pen, 1.0, reverse_direction=True))
    glyf.glyphs[glyph_name] = pen.glyph()
kana["loca"] = newTable("loca")
kana["glyf"] = glyf
del kana["CFF "]
glyf.compile(kana)
for glyph_name, glyph in glyf.glyphs.items():
    if hasattr(glyph, "xMin"):
        kana["hmtx"][glyph_name] = (kana["hmtx"][glyph_name][0], glyph.xMin)
maxp = newTable("maxp")
maxp.tableVersion = 0x00010000
maxp.maxZones = 1
for field in ("maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
              "maxStackElements", "maxSizeOfInstructions", "maxComponentElements"):
    setattr(maxp, field, 0)
kana["maxp"] = maxp
kana["head"].glyphDataFormat = 0
post = kana["post"]
post.formatType = 2.0
post.extraNames = []
post.mapping = {}
post.glyphOrder = order
kana.sfntVersion = "\x00\x01\x00\x00"
rename(kana, "Zelvo Descifre Kana", "Regular", "ZelvoDescifreKana-Regular",
       "Modified for ZELVO MORDAVEL from Noto Sans CJK JP Regular: the 26 katakana of "
       "the deciphering table only, TrueType outlines, renamed.")
copyright_line = kana["name"].getDebugName(0)
trademark_line = kana["name"].getDebugName(7)
save_ttf(kana, out + "/ZelvoDescifreKana.ttf")

# The kana font's licence: its own notices, then the OFL text of the
# package's copyright file (Debian indents it and writes blank lines as " .").
lines = open(noto_copyright, encoding="utf-8").read().split("\n")
# The stand-alone licence paragraph, not the "License:" field of a Files stanza.
start = next(i for i, line in enumerate(lines)
             if line == "License: SIL-1.1" and i + 1 < len(lines) and lines[i + 1].startswith(" ")) + 1
ofl = []
for line in lines[start:]:
    if not line.startswith(" "):
        break
    ofl.append("" if line == " ." else line[1:])
while ofl and ofl[-1] == "":
    ofl.pop()
text = (copyright_line + "\n" + trademark_line + "\n\n"
        + "This Font Software is licensed under the SIL Open Font License, Version 1.1.\n\n"
        + "\n".join(ofl) + "\n")
open(out + "/ZelvoDescifreKanaOFL.txt", "w", encoding="utf-8").write(text)
PYTHON

cp saira/package/LICENSE "$OUT/SairaCondensedOFL.txt"
cp syncopate/package/LICENSE "$OUT/SyncopateApache2.0.txt"

echo "make-fonts: wrote"
(cd "$OUT" && sha256sum SairaCondensedSemiBold.ttf SyncopateBold.ttf ZelvoDescifreKana.ttf \
    SairaCondensedOFL.txt SyncopateApache2.0.txt ZelvoDescifreKanaOFL.txt)
