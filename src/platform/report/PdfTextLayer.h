#pragma once

#include <QByteArray>

namespace Report {

// The CJK fonts draw a radical (U+2F29 "⼩") and the ideograph it looks like (U+5C0F "小") with one
// glyph, and the PDF writer names each glyph in the text layer by the lowest code point that uses
// it: the radical. The page looks right, but searching or copying the text finds radicals.
//
// Rewrites the text-layer maps (the uncompressed ToUnicode streams) of `pdf` so that such glyphs
// read as the unified ideographs. Entries keep their length, so no offset in the file moves;
// anything the function does not recognise is left exactly as it was.
QByteArray UnifyIdeographsInTextLayer(QByteArray pdf);

// The unified ideograph a radical or stroke stands for; `codePoint` itself when there is none.
char16_t EquivalentUnifiedIdeograph(char16_t codePoint);

} // namespace Report
