#pragma once

#include <QString>

// Translates an HTML fragment written in the question content's legacy dialect into rich text
// that Qt's text engine reads the same way:
//  - <FONT size="N" face="F" color="C"> becomes a span: N is a size in points, F a family name,
//    C a colour; a value that is not a plain number, family name or colour is dropped.
//  - a line break (CR LF, LF or CR) in running text becomes <br>; next to a paragraph tag (or at
//    either end of the fragment) it stays layout white space.
//  - tags that would load something (img, link, style, script, object, iframe, embed, meta, base)
//    are removed; a '<' that does not open a tag is shown as text.
//  - every tag is rebuilt from its name and the attributes read from it; elements nested deeper
//    than 64 (tables: 16) are dropped, their text kept.
// &nbsp;, <b>, <br> and <p align> are HTML already and pass through unchanged.
QString translateLegacyHtml(const QString &fragment);

// The first tag or attribute of the fragment that translateLegacyHtml() removes because it would
// load something, as a reader names it ("<img>", "the src attribute of <p>"); empty when there is
// none. Markup from outside is refused rather than silently changed.
QString legacyHtmlLoadingPart(const QString &fragment);

// True for a colour keyword the dialect's colour attribute accepts (SVG names and "transparent",
// any case), as Qt's colour parser would accept it, without needing Qt Gui.
bool isHtmlColorName(const QString &name);
