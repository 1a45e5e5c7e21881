#include "strictjson.h"

#include <QList>
#include <QSet>

#include <cstring>

namespace {

// An object starts expecting a key; ',' inside an object sets expectingKey again and ':' clears
// it, so only strings in key position go into keys. Arrays never expect a key.
struct Container {
    bool isObject = false;
    bool expectingKey = false;
    QSet<QString> keys;
};

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The four hex digits after "\u" at `at`, or -1.
int escapedUnit(const QByteArray &json, qsizetype at) {
    if (at + 6 > json.size() || json.at(at) != '\\' || json.at(at + 1) != 'u')
        return -1;
    int unit = 0;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        const int digit = hexValue(json.at(i));
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

class Scanner {
public:
    explicit Scanner(const QByteArray &json)
        : m_json(json) {}

    QString run() {
        QList<Container> open;
        // The loop stops as soon as m_problem is set, so only the first problem is reported.
        for (m_at = 0; m_at < m_json.size() && m_problem.isEmpty(); ++m_at) {
            const char c = m_json.at(m_at);
            switch (c) {
            case '{':
                open.append({true, true, {}});
                break;
            case '[':
                open.append({false, false, {}});
                break;
            case '}':
            case ']':
                // Closing pops whatever is open without checking its kind; the input has parsed,
                // so they match.
                if (!open.isEmpty())
                    open.removeLast();
                break;
            case ',':
                if (!open.isEmpty() && open.last().isObject)
                    open.last().expectingKey = true;
                break;
            case ':':
                if (!open.isEmpty())
                    open.last().expectingKey = false;
                break;
            case '"': {
                const qsizetype start = m_at;
                const QString text = readString();
                if (m_problem.isEmpty() && !open.isEmpty() && open.last().expectingKey) {
                    if (open.last().keys.contains(text))
                        m_problem = QStringLiteral("the key \"%1\" stands twice in one object "
                                                   "(the second at byte %2)")
                                        .arg(text.left(40))
                                        .arg(start);
                    // Keys are compared after decoding, so two spellings that decode to the same
                    // text count as the same key.
                    open.last().keys.insert(text);
                }
                break;
            }
            default: // numbers, literals and white space
                break;
            }
        }
        return m_problem;
    }

private:
    // From the opening quote at m_at to the closing one, where m_at is left; the text decoded.
    QString readString() {
        QString text;
        qsizetype plain = m_at + 1;
        for (++m_at; m_at < m_json.size(); ++m_at) {
            const char c = m_json.at(m_at);
            if (c == '"')
                break;
            if (c != '\\')
                continue;
            // Bytes since the last escape are added as UTF-8 in one piece, so a multi-byte
            // character is never split.
            text += QString::fromUtf8(m_json.constData() + plain, m_at - plain);
            const char escaped = m_at + 1 < m_json.size() ? m_json.at(m_at + 1) : '\0';
            if (escaped == 'u') {
                text += readUnit();
            } else {
                static const char from[] = "\"\\/bfnrt";
                static const char to[] = "\"\\/\b\f\n\r\t";
                const char *found = escaped ? strchr(from, escaped) : nullptr;
                // The two tables map by position: 'n' at index 5 becomes a line feed; any other
                // letter is kept as itself.
                text += QLatin1Char(found ? to[found - from] : escaped);
                // Skips the escape letter so the loop's ++m_at lands past it.
                m_at += 1;
            }
            plain = m_at + 1;
        }
        text += QString::fromUtf8(m_json.constData() + plain, m_at - plain);
        return text;
    }

    // The \u escape at m_at (with its low half, when it starts a pair); m_at left on its last
    // digit.
    QString readUnit() {
        const int unit = escapedUnit(m_json, m_at);
        const qsizetype start = m_at;
        // m_at moves to the escape's last digit before any check, so even a malformed escape is
        // skipped whole.
        m_at += 5;
        if (unit < 0)
            return QString();
        // A low half with no high half before it is reported on its own.
        if (QChar::isLowSurrogate(char16_t(unit))) {
            loneHalf(unit, start);
            return QString();
        }
        if (!QChar::isHighSurrogate(char16_t(unit)))
            return QString(QChar(char16_t(unit)));
        const int low = escapedUnit(m_json, m_at + 1);
        if (low < 0 || !QChar::isLowSurrogate(char16_t(low))) {
            loneHalf(unit, start);
            return QString();
        }
        // Skips the second escape's six bytes, leaving m_at on its last digit.
        m_at += 6;
        const QChar pair[2] = {QChar(char16_t(unit)), QChar(char16_t(low))};
        return QString(pair, 2);
    }

    void loneHalf(int unit, qsizetype at) {
        m_problem = QStringLiteral("the text at byte %1 holds \\u%2, half of a character that "
                                   "needs two \\u escapes, alone")
                        .arg(at)
                        .arg(unit, 4, 16, QLatin1Char('0'));
    }

    const QByteArray &m_json;
    qsizetype m_at = 0;
    QString m_problem;
};

} // namespace

QString strictJsonProblem(const QByteArray &json) {
    return Scanner(json).run();
}
