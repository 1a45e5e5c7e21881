#pragma once

#include <QString>

// Translates an HTML fragment written in the question content's legacy dialect into rich text
// that Qt's text engine reads the same way:
//  - <FONT size="N" face="F" color="C"> becomes a span: N is a size in points, F a family name,
//    C a colour; a value that is not a plain number, family name or colour is dropped.
//  - a line break (CR LF, LF or CR) in running text becomes <br>; next to a paragraph tag (or at
//    either end of the fragment) it stays layout white space.
//  - tags that would load something, run a script or take input (img, link, style, script,
//    object, iframe, embed, svg, math, form, input, button, select, textarea, ...) are removed,
//    their text kept; a '<' that does not open a tag is shown as text.
//  - every tag is rebuilt from its name and the attributes MarkupSanitiser keeps (no event
//    handlers, links only to http, https and mailto, no style that names a resource), their
//    values decoded before they are judged and escaped again; elements nested deeper than 64
//    (tables: 16) are dropped, their text kept.
// &nbsp;, <b>, <br> and <p align> are HTML already and pass through unchanged.
QString translateLegacyHtml(const QString &fragment);

// The first tag or attribute of the fragment that translateLegacyHtml() removes because it would
// load something, run a script, take input or link elsewhere than a web or mail address, with why,
// as a reader names it ("would load something (<img>)", "would run a script (the href attribute
// of <a>)"); empty when there is none. Markup from outside is refused rather than silently
// changed.
QString legacyHtmlRefusedPart(const QString &fragment);

// The fragment as an export writes it where the stored markup travels: unchanged when the views
// remove nothing from it for safety, else the views' translation, so that no export hands the
// next program what the views refuse.
QString legacyHtmlForExport(const QString &fragment);

// True for a colour keyword the dialect's colour attribute accepts (SVG names and "transparent",
// any case), as Qt's colour parser would accept it, without needing Qt Gui.
bool isHtmlColorName(const QString &name);
