#pragma once

#include <QString>
#include <QStringView>

// Judges the tags and attributes of untrusted markup (question texts and comments) for the views,
// the import and the exports alike. Character references and CSS escapes are decoded before a
// value is judged, so that "&#117;rl(" is judged as "url(": a value that is kept is the decoded
// text, to be written out escaped again.
class MarkupSanitiser {
public:
    // Why a part of the markup is removed; None for a part that may stay.
    enum class Danger { None, Loads, Script, Form, Link };

    struct Attribute {
        bool kept = false;
        Danger danger = Danger::None; // why it goes; None for a harmless part that goes anyway
        QString value;                // decoded, when kept
    };

    // The danger of an element by its lower-case name: one that loads something, runs a script
    // or takes input goes, with its text kept.
    static Danger element(const QString &tagName);
    // The verdict on an attribute, whatever its element: its lower-case name and its value as
    // written (references not yet decoded). A kept value holds only characters XML can carry
    // (others become U+FFFD), so that every export writes exactly what was judged.
    static Attribute attribute(const QString &name, const QString &writtenValue);

    // How the import names a danger: "would load something", "would run a script", ...
    static QString dangerText(Danger danger);

    // HTML character references decoded: decimal and hex (with or without ';'), named ones with
    // ';', and the legacy names HTML reads without it (&amp, &lt, &nbsp ...; in an attribute not
    // before a letter, digit or '='). A reference that names no character stays as written.
    static QString decodeReferences(QStringView text, bool inAttribute = true);
    // CSS escapes ("\75 ", "\000075", "\u") decoded and comments removed.
    static QString decodeCss(QStringView css);
    // The character a named reference stands for (the name without '&' and ';'), or 0.
    static char32_t namedReference(QStringView name);
};
