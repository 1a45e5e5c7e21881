/*
 * Turns the JSON of a FHIR Questionnaire into the rows Brivane stores: questions, their texts,
 * answers and answer labels, comments for reader roles, headings, display conditions, and a list
 * of items left out or only partly kept. readFhirQuestionnaire checks the resource and its whole
 * item tree first, then a QuestionnaireReader walks the items in order and flattens groups into a
 * heading followed by its questions. rows() must come last: it gives every question, text, answer
 * and label an id, keeping ids written by Brivane's own export and numbering the rest after the
 * largest kept one, and only then turns enableWhen into conditions that name those ids. Problems
 * that would make the result wrong raise InputError through refuse(); smaller ones only add a line
 * to the skipped list.
 */
#include "fhirimport.h"

#include "canonicalreference.h"
#include "errors.h"
#include "fhirquestionnaire.h"
#include "fhirresourcejson.h"
#include "legacyhtml.h"
#include "printabletext.h"
#include "questionmodel.h"
#include "sourcelimits.h"
#include "xhtmlfragment.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>

namespace {

// The largest id any row may hold (2^31-1). Candidate ids are held in qint64 while they are
// checked, so a value just past this limit is caught before it is narrowed to 32 bits.
constexpr qint64 kMaxId = std::numeric_limits<qint32>::max();
// Comments of a foreign questionnaire have no reader: they go to the general reader, who is in
// the viewer's default role set.
constexpr int kForeignCommentRole = qrNone;

// The StructureDefinition url of one of Brivane's own extensions, built from its short name;
// extensions are matched against it exactly, so a near miss counts as a foreign extension.
QString ourUrl(const char *name) {
    return Fhir::structureDefinitionUrl(QString::fromLatin1(name));
}

// Every fatal problem passes through here, so each message has the same opening and the closing
// full stop. For example, refuse("the item \"7\" has no type") throws "The questionnaire cannot be
// imported: the item "7" has no type.". Because it never returns, callers need no code after it.
[[noreturn]] void refuse(const QString &why) {
    throw InputError(QStringLiteral("The questionnaire cannot be imported: %1.").arg(why));
}

// A linkId or code as a message shows it: short and on one line, with control characters written
// as escapes so that "10" and "10\n" read apart.
QString shown(const QString &text) {
    // Cutting to 80 characters first bounds the work; the escapes can make the line longer, so it
    // is cut again to 40 characters and the ellipsis marks the cut.
    QString line = printableText(text.left(80));
    if (line.size() > 40)
        line = line.left(40) + QStringLiteral("…");
    return QLatin1Char('"') + line + QLatin1Char('"');
}

// A missing "extension", or one that is not an array, gives an empty array, so every lookup simply
// finds nothing.
QJsonArray extensionsOf(const QJsonObject &object) {
    return object.value(QStringLiteral("extension")).toArray();
}

// The first extension whose url matches exactly wins; later ones with the same url are ignored.
std::optional<QJsonObject> extension(const QJsonArray &extensions, const QString &url) {
    for (const QJsonValue &e : extensions)
        if (e.toObject().value(QStringLiteral("url")).toString() == url)
            return e.toObject();
    return std::nullopt;
}

// An id of ours written as a JSON number or as decimal digits, within 1 (or `min`) to 2^31-1.
qint32 idFrom(const QJsonValue &value, const QString &what, qint64 min = 1) {
    // -1 is below every allowed minimum, so a value that is neither a number nor a string ends up
    // in the refusal below.
    qint64 id = -1;
    bool ok = false;
    if (value.isDouble()) {
        const double d = value.toDouble();
        // A number must be finite and whole, and smaller than 1e15 so that its conversion to
        // qint64 is exact. Negative numbers pass here and are refused by the range check that
        // follows.
        ok = std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e15;
        id = ok ? qint64(d) : -1;
    } else if (value.isString()) {
        // \z: "$" would also match before a final line break, taking "10\n" as 10.
        static const QRegularExpression digits(QStringLiteral("\\A[0-9]{1,18}\\z"));
        // At most 18 digits always fit in a qint64, so toLongLong cannot overflow. Signs, spaces
        // and empty strings never match: "+5" and " 5" are refused.
        ok = digits.match(value.toString()).hasMatch();
        id = ok ? value.toString().toLongLong() : -1;
    }
    // For example, "2147483648" matches the pattern but is above kMaxId, while 0 passes only when
    // the caller sets min to 0, as it does for question types and reader roles.
    if (!ok || id < min || id > kMaxId) {
        // How the bad value appears in the message: "missing", a quoted string, or any other JSON
        // value written compactly inside an array with the brackets cut off (true gives true, 3.5
        // gives 3.5), at most 40 characters.
        const QString given =
            value.isUndefined() ? QStringLiteral("missing")
            : value.isString()
                ? shown(value.toString())
                : QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
                      .mid(1)
                      .chopped(1)
                      .left(40);
        refuse(QStringLiteral("%1 is %2, not a whole number from %3 to %4")
                   .arg(what, given)
                   .arg(min)
                   .arg(kMaxId));
    }
    // The range check above makes this narrowing exact.
    return qint32(id);
}

// An answer option held until ids are handed out. ownId and ownTextId come only from answers in
// Brivane's own code system; assignIds fills QSID and txtID.
struct PendingAnswer {
    // The prefix keeps the code "5", the string "5" and the integer 5 apart, both in answersByKey
    // and in the keys enableWhen is looked up by.
    QString key;    // "c:" code, "s:" string or "i:" integer: what enableWhen names
    QString system; // codings only
    QString label;
    std::optional<qint32> ownId;
    std::optional<qint32> ownTextId;
    qint32 QSID = 0;
    qint32 txtID = 0;
};

// A text for one reader role, attached either to the whole question or to one of its answers by
// that answer's index.
struct PendingComment {
    int role = kForeignCommentRole;
    qsizetype answer = -1; // -1: on the question
    QString html;
};

// A question, or a heading taken from a group, held until ids are handed out; its index in
// m_questions is what comments, m_byLinkId and previous refer to.
struct PendingQuestion {
    QString linkId;
    std::optional<qint32> ownId;
    std::optional<qint32> ownTextId;
    qint32 QtID = 0;
    QString html;
    QString text;
    QString locale;
    QList<PendingAnswer> answers;
    QHash<QString, qsizetype> answersByKey; // enableWhen finds its answer in constant time
    QList<PendingComment> comments;
    bool heading = false;  // a group's text, heading the questions after it
    QJsonArray enableWhen; // resolved once every question has its ids
    bool enableAll = false;
    // Both are filled by assignIds, taken from ownId and ownTextId when those are present.
    qint32 QID = 0;
    qint32 txtfID = 0;
};

// "item[2].item[0]": where an item is, from the indexes leading to it. Built only for a message.
QString itemPath(const QList<qsizetype> &indexes) {
    QStringList steps;
    for (qsizetype i : indexes)
        steps << QStringLiteral("item[%1]").arg(i);
    return steps.join(QLatin1Char('.'));
}

// Every item is an object with a linkId of its own and a type; checked over the whole tree
// before anything is read.
void checkItems(const QJsonValue &items, QList<qsizetype> &indexes, QSet<QString> &linkIds) {
    // An item with no "item" key has no children.
    if (items.isUndefined())
        return;
    // The message names the list itself: "item" at the top, or "item[1].item" below an item.
    if (!items.isArray())
        refuse(QStringLiteral("%1 is not a list of items")
                   .arg(itemPath(indexes).append(indexes.isEmpty() ? u"item" : u".item")));
    const QJsonArray list = items.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // The index is pushed before the checks so every message names this item, and it is
        // removed after the recursion, so indexes always holds the path to the item being checked.
        indexes.append(i);
        if (!list.at(i).isObject())
            refuse(QStringLiteral("%1 is not an item").arg(itemPath(indexes)));
        const QJsonObject item = list.at(i).toObject();
        const QString linkId = item.value(QStringLiteral("linkId")).toString();
        if (linkId.isEmpty())
            refuse(QStringLiteral("%1 has no linkId").arg(itemPath(indexes)));
        // One set is used for the whole tree, so a linkId is unique across the questionnaire and
        // not only among its siblings; m_byLinkId in the reader depends on this.
        if (linkIds.contains(linkId))
            refuse(QStringLiteral("the linkId %1 is used twice").arg(shown(linkId)));
        linkIds.insert(linkId);
        // Only that a type is present is checked here; readItem decides later whether the value
        // can be imported.
        if (!item.value(QStringLiteral("type")).isString())
            refuse(QStringLiteral("the item %1 has no type").arg(shown(linkId)));
        checkItems(item.value(QStringLiteral("item")), indexes, linkIds);
        indexes.removeLast();
    }
}

// Counts every item below at every depth, for the message of a group that is skipped. For example,
// a group holding two items, one of which holds three, gives 5.
qsizetype countItems(const QJsonArray &items) {
    qsizetype n = items.size();
    for (const QJsonValue &item : items)
        n += countItems(item.toObject().value(QStringLiteral("item")).toArray());
    return n;
}

// A FHIR integer: a whole number within 32 bits, written as the import keys answers by it.
QString integerKey(const QJsonValue &value, const QString &what) {
    // Callers reach this only after isDouble(), so the double is the number as JSON wrote it.
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || d < std::numeric_limits<qint32>::min() ||
        d > std::numeric_limits<qint32>::max())
        refuse(QStringLiteral("%1 is %2, not a whole number within 32 bits")
                   .arg(what, QString::number(d, 'g', 17)));
    // Written through qint64, the number has no exponent and no fraction: 7.0 becomes "7", so an
    // answer option and an enableWhen that give the same integer produce the same key.
    return QString::number(qint64(d));
}

// Texts longer than a database text the viewer shows whole are refused.
void checkLength(const QString &text, const QString &what) {
    // The limit is compared with the QString's size, which counts UTF-16 code units.
    if (text.size() > SourceLimits::kMaxTextChars)
        refuse(QStringLiteral("%1 is %2 characters long, more than the %3 a text may hold")
                   .arg(what)
                   .arg(text.size())
                   .arg(SourceLimits::kMaxTextChars));
}

// "\r\n" is turned into "\n" first so that a Windows line break gives a single <br>. For example,
// "a < b\r\nc" becomes "a &lt; b<br>c".
QString escapedText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

// Collects the pending questions while readList walks the items, and turns them into rows when
// rows() is called. Call readList for the top-level items first and rows() once after that.
class QuestionnaireReader {
public:
    // The resource's language becomes the locale of every question that is not one of Brivane's
    // own.
    explicit QuestionnaireReader(const QJsonObject &resource)
        : m_language(resource.value(QStringLiteral("language")).toString()) {}

    // previous is the index in m_questions of the last question read (-1 before any), so a display
    // item that follows a question can attach to it; each question read moves it on.
    void readList(const QJsonArray &items, bool inGroup, qsizetype &previous) {
        for (const QJsonValue &value : items)
            readItem(value.toObject(), inGroup, -1, previous);
    }

    // Hands out ids and then resolves the conditions; returns the finished rows.
    FhirImportRows rows();

private:
    // The item is not imported at all.
    void skip(const QString &linkId, const QString &why) {
        // A whole item left out, and its children with it. Both kinds of note land in the same
        // list, in the order the items were read.
        m_rows.skipped.append(QStringLiteral("Item %1 was left out: %2.").arg(shown(linkId), why));
    }
    // The item is imported without a part of it: `what` says which part, why, and what shows.
    void note(const QString &linkId, const QString &what) {
        // The item is still imported; the note tells which part was dropped.
        m_rows.skipped.append(QStringLiteral("Item %1: %2.").arg(shown(linkId), what));
    }

    // The stored markup, else the rendering XHTML, else (unless `ours`) the escaped plain text;
    // markup the views would remove as harmful is refused.
    QString markupOf(const QJsonObject &item, bool ours) const {
        // The markup lives in extensions on the "_text" sibling of "text", which is how FHIR JSON
        // attaches extensions to a primitive value.
        const QJsonArray textExtensions = item.value(QStringLiteral("_text"))
                                              .toObject()
                                              .value(QStringLiteral("extension"))
                                              .toArray();
        QString html;
        // Stored markup comes before rendering XHTML. An item of Brivane's own that has neither
        // gets empty markup; its plain text is kept separately by readQuestion.
        if (const auto stored = extension(textExtensions, ourUrl("stored-markup")))
            html = stored->value(QStringLiteral("valueString")).toString();
        else if (const auto xhtml = extension(textExtensions, Fhir::kRenderingXhtml))
            html = xhtml->value(QStringLiteral("valueString")).toString();
        else if (!ours)
            html = escapedText(item.value(QStringLiteral("text")).toString());
        // The length is checked on the markup that is kept, so escaping a foreign plain text can
        // push it over the limit.
        checkLength(html, QStringLiteral("the text of item %1")
                              .arg(shown(item.value(QStringLiteral("linkId")).toString())));
        // The refused part comes back as a description to put in the message, or empty when
        // nothing is refused.
        const QString refused = legacyHtmlRefusedPart(html);
        if (!refused.isEmpty())
            refuse(QStringLiteral("the markup of item %1 %2")
                       .arg(shown(item.value(QStringLiteral("linkId")).toString()), refused));
        return html;
    }

    void readItem(const QJsonObject &item, bool inGroup, qsizetype parent, qsizetype &previous);
    void readQuestion(const QJsonObject &item, qint32 QtID, bool inGroup, qsizetype &previous);
    void readAnswers(const QJsonObject &item, PendingQuestion &question);
    void readComment(const QJsonObject &item, qsizetype question);
    void readAnswerComment(const QJsonObject &item, qsizetype parent);
    int roleOf(const QJsonObject &item) const;
    void assignIds();
    void readEnableWhen(const QJsonObject &item, PendingQuestion &question);
    void resolveConditions();
    QString conditionProblem(const QJsonObject &condition, EnableCondition &kept) const;

    QString m_language;
    QList<PendingQuestion> m_questions;
    QHash<QString, qsizetype> m_byLinkId;
    FhirImportRows m_rows;
};

// Maps a foreign FHIR item type to a Brivane question type: a repeating choice becomes a multiple
// choice, integer a slider, text and string free text, display a question with text only. Every
// other type gives nullopt, and the item is left out.
std::optional<qint32> foreignType(const QJsonObject &item) {
    const QString type = item.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("choice"))
        return item.value(QStringLiteral("repeats")).toBool() ? qtMulti : qtRadio;
    if (type == QLatin1String("boolean"))
        return qtBoolean;
    if (type == QLatin1String("integer"))
        return qtSliding;
    if (type == QLatin1String("text") || type == QLatin1String("string"))
        return qtFreetext;
    if (type == QLatin1String("display"))
        return qtNone;
    return std::nullopt;
}

// A display item counts as help when its itemControl extension has a coding whose code is "help".
bool isHelp(const QJsonObject &item) {
    const auto control = extension(extensionsOf(item), Fhir::kItemControl);
    if (!control)
        return false;
    const QJsonArray codings = control->value(QStringLiteral("valueCodeableConcept"))
                                   .toObject()
                                   .value(QStringLiteral("coding"))
                                   .toArray();
    for (const QJsonValue &coding : codings)
        if (coding.toObject().value(QStringLiteral("code")).toString() == QLatin1String("help"))
            return true;
    return false;
}

// A role comment of ours beside the question before it ("10.comment.3", with its reader): the
// export writes the comments of a question shown as text after it, since a display item holds
// no items. Older exports marked them as help instead, which isHelp() reads.
bool isOurCommentOf(const QJsonObject &item, const QString &questionLinkId) {
    // Only display items that carry the reader-role extension qualify.
    if (item.value(QStringLiteral("type")).toString() != QLatin1String("display") ||
        !extension(extensionsOf(item), ourUrl("reader-role")))
        return false;
    // "10.comment.3" captures "10", so it belongs only to a question whose linkId is exactly "10";
    // after question "11" it is not taken as a comment.
    static const QRegularExpression comment(QStringLiteral("\\A([0-9]+)\\.comment\\.[0-9]+\\z"));
    const QRegularExpressionMatch match =
        comment.match(item.value(QStringLiteral("linkId")).toString());
    return match.hasMatch() && match.captured(1) == questionLinkId;
}

// Any extension whose url merely contains "calculatedExpression" counts.
bool isCalculated(const QJsonObject &item) {
    for (const QJsonValue &e : extensionsOf(item))
        if (e.toObject()
                .value(QStringLiteral("url"))
                .toString()
                .contains(QLatin1String("calculatedExpression")))
            return true;
    return false;
}

// The order of the tests below matters: a display item may match several of them, and the first
// match decides where it goes.
void QuestionnaireReader::readItem(const QJsonObject &item, bool inGroup, qsizetype parent,
                                   qsizetype &previous) {
    const QString linkId = item.value(QStringLiteral("linkId")).toString();
    const QString type = item.value(QStringLiteral("type")).toString();
    const QJsonArray children = item.value(QStringLiteral("item")).toArray();
    // A calculated item is dropped before anything else, together with every item inside it.
    if (isCalculated(item)) {
        skip(linkId, QStringLiteral("its value is calculated"));
        return;
    }
    // parent is 0 or more only when readQuestion reads the children of a question.
    if (parent >= 0) { // inside a question: only the texts shown with it
        if (type != QLatin1String("display")) {
            skip(linkId, QStringLiteral("it is a %1 item inside the question %2, where only "
                                        "display items are read")
                             .arg(shown(type), shown(m_questions.at(parent).linkId)));
            return;
        }
        // A display child with enableWhen is a text for one answer; any other display child is a
        // comment on the whole question.
        if (item.contains(QStringLiteral("enableWhen")))
            readAnswerComment(item, parent);
        else
            readComment(item, parent);
        return;
    }
    // Only Brivane's own export writes this extension; the question type it gives may be 0.
    const auto ourType = extension(extensionsOf(item), ourUrl("question-type"));
    if (ourType) {
        readQuestion(item,
                     idFrom(ourType->value(QStringLiteral("valueInteger")),
                            QStringLiteral("the question type of item %1").arg(shown(linkId)), 0),
                     inGroup, previous);
        // A group of Brivane's own is first read as a heading question, then its children are read
        // flattened after it with inGroup set. previous moves through them, so a later help text
        // attaches to the last of them.
        if (type == QLatin1String("group")) // a heading of ours, holding the questions it heads
            readList(children, true, previous);
        return;
    }
    // A top-level answer text finds its question by linkId among the questions read so far.
    if (type == QLatin1String("display") && item.contains(QStringLiteral("enableWhen"))) {
        readAnswerComment(item, -1);
        return;
    }
    // A role comment of Brivane's own attaches to the question right before it whether or not it
    // is marked as help.
    if (previous >= 0 && isOurCommentOf(item, m_questions.at(previous).linkId)) {
        readComment(item, previous);
        return;
    }
    // A help text attaches to the last question read, which may be the last question of a group
    // just before it.
    if (type == QLatin1String("display") && isHelp(item)) {
        if (previous < 0)
            skip(linkId, QStringLiteral("it is a help text with no question before it"));
        else
            readComment(item, previous);
        return;
    }
    // Only one level of foreign groups is flattened; a group inside a group is left out whole,
    // with a count of what it held.
    if (type == QLatin1String("group")) {
        if (inGroup) {
            const qsizetype inside = countItems(children);
            skip(linkId, QStringLiteral("it is a group inside a group (%1 in it)")
                             .arg(inside == 1 ? QStringLiteral("1 item")
                                              : QStringLiteral("%1 items").arg(inside)));
            return;
        }
        // The group's text heads its questions, which follow it flattened.
        if (item.value(QStringLiteral("text")).isString() || item.contains(QStringLiteral("_text")))
            readQuestion(item, qtNone, false, previous);
        readList(children, true, previous);
        return;
    }
    // For example, a "date" item gets no Brivane type and is left out with its type named.
    const std::optional<qint32> QtID = foreignType(item);
    if (!QtID) {
        skip(linkId,
             QStringLiteral("no question of Brivane takes answers of type %1").arg(shown(type)));
        return;
    }
    readQuestion(item, *QtID, inGroup, previous);
}

// Builds one PendingQuestion, appends it, then reads the display items inside it, which become its
// comments.
void QuestionnaireReader::readQuestion(const QJsonObject &item, qint32 QtID, bool inGroup,
                                       qsizetype &previous) {
    const QString linkId = item.value(QStringLiteral("linkId")).toString();
    const QJsonArray extensions = extensionsOf(item);
    // Whether the item is Brivane's own decides where ids, locale and plain text come from.
    const bool ours = extension(extensions, ourUrl("question-type")).has_value();
    PendingQuestion q;
    q.linkId = linkId;
    q.QtID = QtID;
    q.html = markupOf(item, ours);
    if (ours) {
        // In Brivane's own items the linkId is the question id itself, so it must be decimal
        // digits from 1 to 2^31-1.
        q.ownId = idFrom(QJsonValue(linkId), QStringLiteral("the question id (linkId)"));
        if (const auto textId = extension(extensions, ourUrl("text-id")))
            q.ownTextId = idFrom(textId->value(QStringLiteral("valueInteger")),
                                 QStringLiteral("the text id of question %1").arg(shown(linkId)));
        if (const auto locale = extension(extensions, ourUrl("locale")))
            q.locale = locale->value(QStringLiteral("valueString")).toString();
        q.text = item.value(QStringLiteral("text")).toString();
        checkLength(q.text, QStringLiteral("the plain text of item %1").arg(shown(linkId)));
    } else {
        q.locale = m_language;
        // A foreign item with no "text" gets a plain text derived from its markup.
        q.text = item.contains(QStringLiteral("text"))
                     ? item.value(QStringLiteral("text")).toString()
                     : legacyHtmlToPlainText(q.html);
    }
    // A heading takes no answers, and readEnableWhen drops its condition.
    q.heading = item.value(QStringLiteral("type")).toString() == QLatin1String("group");
    if (!q.heading)
        readAnswers(item, q);
    readEnableWhen(item, q);
    // The question is appended before its children are read, so they can reach it by index, and it
    // goes into m_byLinkId, so later answer texts and conditions can find it.
    m_questions.append(q);
    const qsizetype index = m_questions.size() - 1;
    m_byLinkId.insert(linkId, index);
    // Top-level display items that come next attach to this question.
    previous = index;
    // A group's children are not its comments: they are read by the caller as questions after the
    // heading.
    if (item.value(QStringLiteral("type")).toString() == QLatin1String("group"))
        return; // the group's children follow it, read by the caller
    // A child read with a parent never moves its previous, so a variable of its own keeps the
    // caller's previous pointing at this question.
    qsizetype inner = index;
    for (const QJsonValue &child : item.value(QStringLiteral("item")).toArray())
        readItem(child.toObject(), inGroup, index, inner);
}

void QuestionnaireReader::readAnswers(const QJsonObject &item, PendingQuestion &q) {
    const QJsonValue options = item.value(QStringLiteral("answerOption"));
    // Without answerOption only a value set is noted; free-text, boolean and other questions
    // rightly have no options.
    if (options.isUndefined()) {
        if (item.contains(QStringLiteral("answerValueSet")))
            note(q.linkId, QStringLiteral("its answers were left out because they are in a value "
                                          "set, which is not read; the question is shown without "
                                          "answers"));
        return;
    }
    // Codes in this system are Brivane's own answer ids, and their codings may carry label ids.
    const QString ourSystem = Fhir::codeSystemUrl(QStringLiteral("answer-id"));
    const QJsonArray list = options.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject option = list.at(i).toObject();
        PendingAnswer a;
        if (option.value(QStringLiteral("valueCoding")).isObject()) {
            const QJsonObject coding = option.value(QStringLiteral("valueCoding")).toObject();
            const QString code = coding.value(QStringLiteral("code")).toString();
            a.system = coding.value(QStringLiteral("system")).toString();
            a.key = QStringLiteral("c:") + code;
            // The code must then be a valid answer id, or the import is refused; the label is the
            // coding's display, empty when there is none.
            if (a.system == ourSystem) {
                a.ownId =
                    idFrom(coding.value(QStringLiteral("code")),
                           QStringLiteral("the answer id in question %1").arg(shown(q.linkId)));
                // The label id is read from valueString; idFrom accepts both digits and a JSON
                // number there.
                if (const auto textId = extension(extensionsOf(coding), ourUrl("answer-text-id")))
                    a.ownTextId =
                        idFrom(textId->value(QStringLiteral("valueString")),
                               QStringLiteral("the label id of answer %1").arg(shown(code)));
                a.label = coding.value(QStringLiteral("display")).toString();
            } else {
                // A foreign coding without a code could not be named by enableWhen, so it is
                // dropped with a note. For one with a code, the label falls back to the code
                // itself.
                if (code.isEmpty()) {
                    note(q.linkId,
                         QStringLiteral("its answer %1 was left out because it has no code")
                             .arg(i + 1));
                    continue;
                }
                a.label = coding.value(QStringLiteral("display")).toString(code);
            }
        } else if (option.value(QStringLiteral("valueString")).isString()) {
            a.label = option.value(QStringLiteral("valueString")).toString();
            a.key = QStringLiteral("s:") + a.label;
        } else if (option.value(QStringLiteral("valueInteger")).isDouble()) {
            // An integer answer's label is the integer as written by integerKey, such as "3".
            a.label = integerKey(
                option.value(QStringLiteral("valueInteger")),
                QStringLiteral("answer %1 of question %2").arg(i + 1).arg(shown(q.linkId)));
            a.key = QStringLiteral("i:") + a.label;
        } else {
            note(q.linkId, QStringLiteral("its answer %1 was left out because it is not a coding, "
                                          "a text or an integer")
                               .arg(i + 1));
            continue;
        }
        checkLength(a.label, QStringLiteral("the label of answer %1 of question %2")
                                 .arg(i + 1)
                                 .arg(shown(q.linkId)));
        // The key ignores the system, so two codings with the code "a" from different systems
        // count as the same answer and the import is refused.
        if (q.answersByKey.contains(a.key))
            refuse(QStringLiteral("question %1 has the answer %2 twice")
                       .arg(shown(q.linkId), shown(a.key.mid(2))));
        // The index is taken before appending, so it is the new answer's position.
        q.answersByKey.insert(a.key, q.answers.size());
        q.answers.append(a);
    }
}

// A comment without the reader-role extension goes to the general reader. A given code must be a
// whole number from 0 up to qrInternalUse.
int QuestionnaireReader::roleOf(const QJsonObject &item) const {
    const auto role = extension(extensionsOf(item), ourUrl("reader-role"));
    if (!role)
        return kForeignCommentRole;
    const QString what = QStringLiteral("the reader role of item %1")
                             .arg(shown(item.value(QStringLiteral("linkId")).toString()));
    const qint32 number =
        idFrom(role->value(QStringLiteral("valueCoding")).toObject().value(QStringLiteral("code")),
               what, 0);
    if (number > qrInternalUse)
        refuse(QStringLiteral("%1 is %2, not a role from 0 to 6").arg(what).arg(number));
    return number;
}

// A comment that holds items is left out whole; otherwise it is added to the question (answer -1)
// with its reader's role.
void QuestionnaireReader::readComment(const QJsonObject &item, qsizetype question) {
    const QString linkId = item.value(QStringLiteral("linkId")).toString();
    if (item.contains(QStringLiteral("item"))) {
        skip(linkId, QStringLiteral("it is a display item holding items"));
        return;
    }
    // ours is false, so a comment without markup still shows its plain text, escaped.
    m_questions[question].comments.append(PendingComment{roleOf(item), -1, markupOf(item, false)});
}

// Keeps a display item as a comment on one answer, but only when its single condition is "=" on an
// answer the question offers.
void QuestionnaireReader::readAnswerComment(const QJsonObject &item, qsizetype parent) {
    const QString linkId = item.value(QStringLiteral("linkId")).toString();
    const QJsonArray conditions = item.value(QStringLiteral("enableWhen")).toArray();
    const QJsonObject condition =
        conditions.isEmpty() ? QJsonObject() : conditions.first().toObject();
    const QString operation = condition.value(QStringLiteral("operator")).toString();
    // Anything but exactly one "=" condition, such as "!=" or two conditions, cannot be tied to
    // one answer.
    if (conditions.size() != 1 || operation != QLatin1String("=")) {
        skip(linkId, QStringLiteral("it is a text shown on a condition other than one answer "
                                    "chosen"));
        return;
    }
    const QString target = condition.value(QStringLiteral("question")).toString();
    // Inside a question the target is its parent; at top level it is looked up among the questions
    // read so far, so a text placed before its question is left out.
    const qsizetype question = parent >= 0 ? parent : m_byLinkId.value(target, -1);
    // A child's condition must name its own parent; a child pointing at another question is left
    // out.
    if (question < 0 || m_questions.at(question).linkId != target) {
        skip(linkId, parent >= 0
                         ? QStringLiteral("it is a text shown for an answer of another question")
                         : QStringLiteral("it is a text shown for an answer of no question "
                                          "before it"));
        return;
    }
    QString key;
    QString system;
    // The key is built the same way as in readAnswers, so the same answer gives the same key; any
    // other kind of answer leaves the key empty and the item is left out below.
    if (condition.value(QStringLiteral("answerCoding")).isObject()) {
        const QJsonObject coding = condition.value(QStringLiteral("answerCoding")).toObject();
        key = QStringLiteral("c:") + coding.value(QStringLiteral("code")).toString();
        system = coding.value(QStringLiteral("system")).toString();
    } else if (condition.value(QStringLiteral("answerString")).isString()) {
        key = QStringLiteral("s:") + condition.value(QStringLiteral("answerString")).toString();
    } else if (condition.value(QStringLiteral("answerInteger")).isDouble()) {
        key = QStringLiteral("i:") +
              integerKey(condition.value(QStringLiteral("answerInteger")),
                         QStringLiteral("the answer item %1 is shown for").arg(shown(linkId)));
    }
    const PendingQuestion &owner = m_questions.at(question);
    const qsizetype i = key.isEmpty() ? -1 : owner.answersByKey.value(key, -1);
    if (i >= 0) {
        const PendingAnswer &a = owner.answers.at(i);
        // Systems are compared only when both are given: a condition coding without a system
        // matches an answer with the same code from any system.
        if (system.isEmpty() || a.system.isEmpty() || system == a.system) {
            // The children are checked only after the answer is found, so a text for an answer
            // that is not offered is reported as such even when it holds items.
            if (item.contains(QStringLiteral("item"))) {
                skip(linkId, QStringLiteral("it is a display item holding items"));
                return;
            }
            m_questions[question].comments.append(
                PendingComment{roleOf(item), i, markupOf(item, false)});
            return;
        }
    }
    skip(linkId, QStringLiteral("it is a text shown for an answer that question %1 does not offer")
                     .arg(shown(target)));
}

// Next free number after the largest id kept.
class IdCounter {
public:
    // keep raises the next number past every id kept. m_next is 64-bit, so keeping 2^31-1 gives
    // 2^31 without overflow. For example, keep(5) and then keep(3) leave 6, and two takes give 6
    // and 7.
    void keep(qint32 id) { m_next = qMax(m_next, qint64(id) + 1); }
    // Refuses the import once the numbers below 2^31 are used up, instead of wrapping around.
    qint32 take(const QString &what) {
        if (m_next > kMaxId)
            refuse(QStringLiteral("no %1 is left below 2^31 for the rest").arg(what));
        return qint32(m_next++);
    }

private:
    qint64 m_next = 1;
};

// Hands out ids in two passes, then builds the rows. Rows for texts and labels are gathered in
// maps keyed by id, so each id gives one row.
void QuestionnaireReader::assignIds() {
    IdCounter questionIds;
    IdCounter textIds;
    IdCounter answerIds;
    IdCounter labelIds;
    QHash<qint32, QString> questionOwner;
    QHash<qint32, QString> answerOwner;
    QMap<qint32, FhirImportRows::Text> texts;
    QMap<qint32, FhirImportRows::Label> labels;

    // The first pass records every id written in the file before any number is taken, so a number
    // given out later cannot collide with an id kept by a question further down.
    for (PendingQuestion &q : m_questions) {
        if (q.ownId) {
            if (questionOwner.contains(*q.ownId))
                refuse(QStringLiteral("items %1 and %2 are both question %3")
                           .arg(shown(questionOwner.value(*q.ownId)), shown(q.linkId))
                           .arg(*q.ownId));
            questionOwner.insert(*q.ownId, q.linkId);
            questionIds.keep(*q.ownId);
        }
        if (q.ownTextId) {
            const FhirImportRows::Text text{*q.ownTextId, q.html, q.text, q.locale};
            // Two questions may share a text id only when html, plain text and locale are all
            // equal; the shared text then gives one row.
            if (texts.contains(*q.ownTextId) && texts.value(*q.ownTextId) != text)
                refuse(QStringLiteral("question %1 gives the text id %2 to another text than an "
                                      "earlier question")
                           .arg(shown(q.linkId))
                           .arg(*q.ownTextId));
            texts.insert(*q.ownTextId, text);
            textIds.keep(*q.ownTextId);
        }
        // Answer ids must be unique across the whole questionnaire, not only within one question.
        for (const PendingAnswer &a : q.answers) {
            if (a.ownId) {
                if (answerOwner.contains(*a.ownId))
                    refuse(QStringLiteral("the answer id %1 is in question %2 and in question %3")
                               .arg(*a.ownId)
                               .arg(shown(answerOwner.value(*a.ownId)), shown(q.linkId)));
                answerOwner.insert(*a.ownId, q.linkId);
                answerIds.keep(*a.ownId);
            }
            if (a.ownTextId) {
                const FhirImportRows::Label label{*a.ownTextId, a.label, q.locale};
                // Like text ids, a label id may be shared only by the same label in the same
                // locale.
                if (labels.contains(*a.ownTextId) && labels.value(*a.ownTextId) != label)
                    refuse(QStringLiteral("the label id %1 stands for two different labels")
                               .arg(*a.ownTextId));
                labels.insert(*a.ownTextId, label);
                labelIds.keep(*a.ownTextId);
            }
        }
    }

    // The second pass keeps the ids from the file and gives every other item the next free number
    // of its kind, in reading order.
    for (PendingQuestion &q : m_questions) {
        q.QID = q.ownId ? *q.ownId : questionIds.take(QStringLiteral("question id"));
        if (q.ownTextId) {
            q.txtfID = *q.ownTextId;
        } else {
            q.txtfID = textIds.take(QStringLiteral("text id"));
            texts.insert(q.txtfID, {q.txtfID, q.html, q.text, q.locale});
        }
        for (PendingAnswer &a : q.answers) {
            a.QSID = a.ownId ? *a.ownId : answerIds.take(QStringLiteral("answer id"));
            if (a.ownTextId) {
                a.txtID = *a.ownTextId;
            } else {
                a.txtID = labelIds.take(QStringLiteral("label id"));
                labels.insert(a.txtID, {a.txtID, a.label, q.locale});
            }
        }
    }

    // Comment ids start at 1 and run across all questions.
    qint32 commentId = 0;
    for (const PendingQuestion &q : m_questions) {
        // Answers get their position from the option order, starting at 1.
        m_rows.questions.append({q.QID, q.txtfID, q.QtID});
        if (q.heading)
            m_rows.headings.append(q.QID);
        for (qsizetype i = 0; i < q.answers.size(); ++i)
            m_rows.answers.append(
                {q.answers.at(i).QSID, q.QID, qint32(i + 1), q.answers.at(i).txtID});
        // One row for each answer (or the question) and role: several texts for one reader are
        // joined, so that their order does not rest on the order the server returns rows in.
        QMap<std::pair<qsizetype, int>, QString> joined;
        // The map is sorted, so the comments on the question (answer -1) come before those on its
        // answers, and roles come in ascending order.
        for (const PendingComment &c : q.comments) {
            QString &html = joined[{c.answer, c.role}];
            // <br> goes only between two texts that are not empty, so an empty comment adds no
            // stray break.
            if (!html.isEmpty() && !c.html.isEmpty())
                html += QStringLiteral("<br>");
            html += c.html;
        }
        for (auto it = joined.cbegin(); it != joined.cend(); ++it) {
            // A reader whose joined texts are all empty gets no comment row.
            if (it.value().isEmpty())
                continue;
            // Comment texts take their ids after the second pass has numbered every question text,
            // so their ids come after those ids.
            const qint32 textId = textIds.take(QStringLiteral("text id"));
            texts.insert(textId, {textId, it.value(), QString(), q.locale});
            std::optional<qint32> QSID;
            if (it.key().first >= 0)
                QSID = q.answers.at(it.key().first).QSID;
            m_rows.comments.append({++commentId, q.QID, it.key().second, QSID, textId});
        }
    }
    // QMap values come out in ascending id order.
    m_rows.texts = texts.values();
    m_rows.labels = labels.values();
}

// Only stores the conditions: they may name questions that come later, and the ids they must name
// do not exist yet.
void QuestionnaireReader::readEnableWhen(const QJsonObject &item, PendingQuestion &question) {
    if (!item.contains(QStringLiteral("enableWhen")))
        return;
    // A heading loses its condition with a note; its questions keep their own conditions.
    if (question.heading) {
        note(question.linkId, QStringLiteral("its condition was not kept because a heading shows "
                                             "on no condition; the heading and its items always "
                                             "show"));
        return;
    }
    question.enableWhen = item.value(QStringLiteral("enableWhen")).toArray();
    // Any other enableBehavior, or none at all, is kept as "any".
    question.enableAll =
        item.value(QStringLiteral("enableBehavior")).toString() == QLatin1String("all");
    // An empty list is kept as it is; resolveConditions then adds no row for it, as the note says.
    if (question.enableWhen.isEmpty())
        note(question.linkId, QStringLiteral("its condition was not kept because it is empty; the "
                                             "question always shows"));
}

// Why a condition cannot be kept, or empty with `kept` filled: the view follows the chosen answer
// of a single-choice question, so only what that answer decides is kept.
QString QuestionnaireReader::conditionProblem(const QJsonObject &condition,
                                              EnableCondition &kept) const {
    // m_byLinkId holds only the questions that were kept, so a condition on a skipped item fails
    // here.
    const QString target = condition.value(QStringLiteral("question")).toString();
    const qsizetype index = m_byLinkId.value(target, -1);
    if (index < 0)
        return QStringLiteral("it looks at the item %1, which is not a question that is shown")
            .arg(shown(target));
    const PendingQuestion &whenQuestion = m_questions.at(index);
    // questionTypeOf must map the question's QtID to radio; a heading never qualifies.
    if (whenQuestion.heading || questionTypeOf(whenQuestion.QtID) != qtRadio)
        return QStringLiteral("it looks at the question %1, which is not a single choice")
            .arg(shown(target));
    const QString operation = condition.value(QStringLiteral("operator")).toString();
    const std::optional<EnableCondition::Operator> op = enableOperatorFrom(operation);
    if (!op)
        return QStringLiteral("its operator %1 is not one of =, != and exists")
            .arg(shown(operation));
    // kept is filled while the checks go on; when a later check fails, the caller drops kept.
    kept.whenQID = whenQuestion.QID;
    kept.op = *op;
    // "exists" must give a true or false answerBoolean, stored as whether the question must be
    // answered.
    if (*op == EnableCondition::Operator::Exists) {
        if (!condition.value(QStringLiteral("answerBoolean")).isBool())
            return QStringLiteral("its \"exists\" takes no true or false");
        kept.answered = condition.value(QStringLiteral("answerBoolean")).toBool();
        return QString();
    }
    // "=" and "!=" must compare with a coding, so string and integer answers are refused here.
    if (!condition.value(QStringLiteral("answerCoding")).isObject())
        return QStringLiteral("it compares with an answer that is not a coding");
    const QJsonObject coding = condition.value(QStringLiteral("answerCoding")).toObject();
    const QString code = coding.value(QStringLiteral("code")).toString();
    const QString system = coding.value(QStringLiteral("system")).toString();
    // The same system rule as for answer texts: systems are compared only when both are given.
    const qsizetype i = whenQuestion.answersByKey.value(QStringLiteral("c:") + code, -1);
    if (i < 0 || (!system.isEmpty() && !whenQuestion.answers.at(i).system.isEmpty() &&
                  system != whenQuestion.answers.at(i).system))
        return QStringLiteral("the question %1 does not offer the answer %2")
            .arg(shown(target), shown(code));
    kept.whenQSID = whenQuestion.answers.at(i).QSID;
    return QString();
}

// After assignIds: the conditions name questions and answers by the ids they were given.
void QuestionnaireReader::resolveConditions() {
    // Condition ids start at 1 and run across all questions.
    qint32 conditionId = 0;
    for (const PendingQuestion &q : std::as_const(m_questions)) {
        QList<EnableCondition> conditions;
        QString problem;
        // The first problem stops the loop, and one bad condition drops all of the question's
        // conditions, so an "all" or "any" set is never kept in part.
        for (const QJsonValue &value : q.enableWhen) {
            EnableCondition kept;
            problem = conditionProblem(value.toObject(), kept);
            if (!problem.isEmpty())
                break;
            conditions.append(kept);
        }
        if (!problem.isEmpty()) {
            note(q.linkId, QStringLiteral("its condition was not kept because %1; the question "
                                          "always shows")
                               .arg(problem));
            continue;
        }
        // Each condition gets its own row, carrying the question's "all" flag.
        for (const EnableCondition &c : std::as_const(conditions))
            m_rows.conditions.append({++conditionId, q.QID, q.enableAll, c});
    }
}

// The order matters: resolveConditions reads the QID and QSID values that assignIds sets.
FhirImportRows QuestionnaireReader::rows() {
    assignIds();
    resolveConditions();
    return m_rows;
}

// The questionnaire's url and version, which answers to it will name; none without a url.
CanonicalReference questionnaireCanonicalOf(const QJsonObject &resource) {
    // Without a url the result is the empty reference, and the version is then ignored.
    const QString url = resource.value(QStringLiteral("url")).toString();
    const QString version = resource.value(QStringLiteral("version")).toString();
    if (url.isEmpty())
        return {};
    // A canonical reference writes url|version, so a "|" inside either part would split it in the
    // wrong place.
    if (url.contains(QLatin1Char('|')) || version.contains(QLatin1Char('|')))
        refuse(QStringLiteral("its url or version holds a \"|\", which a reference to it could "
                              "not tell apart"));
    try {
        // Any error from parseCanonical becomes an import refusal; its last character is dropped
        // before refuse adds its own full stop.
        return parseCanonical(version.isEmpty() ? url : url + QLatin1Char('|') + version);
    } catch (const InputError &e) {
        refuse(e.message().chopped(1));
    }
}

// The title a reader sees; a long one is refused as any long text.
QString questionnaireTitleOf(const QJsonObject &resource) {
    // simplified() collapses runs of white space, so "  A\n  B " becomes "A B".
    const QString title = resource.value(QStringLiteral("title")).toString().simplified();
    checkLength(title, QStringLiteral("the title"));
    return title;
}

} // namespace

// Checks the bytes are a Questionnaire resource within the size limit, then validates, reads and
// converts its items, and adds the title and canonical.
FhirImportRows readFhirQuestionnaire(const QByteArray &json) {
    const QJsonObject resource = readFhirResource(
        json, kMaxFhirImportBytes, QStringLiteral("Questionnaire"), QStringLiteral("questionnaire"),
        QStringLiteral("The questionnaire cannot be imported"));
    QSet<QString> linkIds;
    QList<qsizetype> indexes;
    // Checking the whole tree first lets the reader take every item as an object with a unique
    // linkId and a type.
    checkItems(resource.value(QStringLiteral("item")), indexes, linkIds);

    QuestionnaireReader reader(resource);
    qsizetype previous = -1;
    reader.readList(resource.value(QStringLiteral("item")).toArray(), false, previous);
    FhirImportRows rows = reader.rows();
    // The title and canonical are checked only after the items, so a problem with the items is the
    // one reported first.
    rows.title = questionnaireTitleOf(resource);
    const CanonicalReference canonical = questionnaireCanonicalOf(resource);
    rows.url = canonical.url;
    rows.version = canonical.version;
    // With no question kept, the error lists every skipped note so the user can see why.
    if (rows.questions.isEmpty())
        throw InputError(QStringLiteral("The questionnaire holds no question Brivane can show.") +
                         (rows.skipped.isEmpty()
                              ? QString()
                              : QLatin1Char('\n') + rows.skipped.join(QLatin1Char('\n'))));
    return rows;
}

// Returns the raw bytes; readFhirQuestionnaire applies the size limit and judges the content.
QByteArray readFhirQuestionnaireFile(const QString &path) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw InputError(
            QStringLiteral("Cannot read \"%1\": %2.").arg(printableText(path), in.errorString()));
    // One byte more than allowed is enough to know that the file is too large.
    const QByteArray json = in.read(kMaxFhirImportBytes + 1);
    // A read error after a successful open is reported the same way as a failed open.
    if (in.error() != QFileDevice::NoError)
        throw InputError(
            QStringLiteral("Cannot read \"%1\": %2.").arg(printableText(path), in.errorString()));
    return json;
}
