#pragma once

#include <QString>

// Question texts leave the viewer as XHTML: the dialect translated the way the views read it,
// then made well-formed XML.

// The fragment as well-formed XHTML: tags in lower case, every element closed and properly
// nested (stray closing tags dropped, open ones closed), empty elements written as <br/>,
// attribute values quoted and escaped, character references numeric (&nbsp; becomes &#160;),
// a bare '&' escaped, and no event-handler attributes.
QString legacyHtmlToXhtml(const QString &fragment);

// The text a reader sees in the fragment, without markup: tags removed, line breaks and <br> as
// "\n", paragraphs separated by a line break, character references decoded, white space runs
// folded to one space and the ends trimmed.
QString legacyHtmlToPlainText(const QString &fragment);
