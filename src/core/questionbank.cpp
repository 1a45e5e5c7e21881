/*
 * Answers question lookups from the four compiled-in tables by linear scans in table order, and
 * derives a content version by hashing every field of them. GetQ and GetQComment copy matching
 * rows into the caller's TQ, and SetQListEditorItems fills an AnswerList with one item per answer.
 * GetQListEditorComments then hands each joined run to SetQListEditorText, which finds the item by
 * its DataInteger, the answer id that SetQListEditorItems stored, so items must be loaded before
 * their comments. The free functions forward to the single instance.
 */
#include "questionbank.h"

#include "answertext_p.h"
#include "checkedint.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {

// The bank's content version: the start of a SHA-256 over every field of its four tables, so that
// a response names the exact questions it answered and a changed bank is another version.
QString contentVersion() {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Each field goes in as UTF-8 text or as its decimal digits, followed by a NUL byte, so the
    // fields 12, 3 and 1, 23 hash differently.
    const auto addOne = [&hash](auto value) {
        if constexpr (std::is_same_v<decltype(value), QStringView>)
            hash.addData(value.toUtf8());
        else
            hash.addData(QByteArray::number(value));
        hash.addData(QByteArrayView("\0", 1)); // fields never run into each other
    };
    // The fold adds fields in argument order, so reordering the fields changes every version.
    const auto add = [&addOne](auto... values) { (addOne(values), ...); };
    for (const TQueryQ &q : QArray)
        add(q.QID, q.txtfText, q.QtID, q.QtName, q.txtfID, q.txtfHTML, q.txtfLocale, q.catID);
    for (const TQueryQComment &c : QCommentArray)
        add(c.QID, c.QRID, c.QrName, c.txtfHTML);
    for (const TQueryQListEditorItems &i : QListEditorItemsArray)
        add(i.QSID, i.txtID, i.QID, i.QSdefault, i.QSSN, i.txtFullText, i.txtLocale, i.txtShort,
            i.catID, i.IPCC);
    for (const TQueryQListEditorComments &c : QListEditorCommentsArray)
        add(c.QID, c.QrID, c.QSID, c.txtfHTML);
    // Twelve hex digits, the first six bytes of the digest.
    return QString::fromLatin1(hash.result().toHex().left(12));
}

} // namespace

QuestionBank &QuestionBank::instance() {
    static QuestionBank bank;
    return bank;
}

CanonicalReference QuestionBank::questionnaireCanonical() const {
    // A function-local static, so the hash over the constant tables is computed on the first call
    // only and then reused.
    static const QString version = contentVersion();
    return {kBankQuestionnaireUrl, version};
}

QString QuestionBank::location() const {
    return QStringLiteral("compiled-in question bank");
}

bool QuestionBank::GetQ(TQ &aQ) {
    for (qint64 row = 0; row < qint64(QArray.size()); ++row) {
        const TQueryQ &q = Checked::at(QArray, row);
        if (q.QID == aQ.QID) {
            aQ.QtID = q.QtID;
            aQ.txtfID = q.txtfID;
            aQ.txtfHTML = q.txtfHTML.toString();
            aQ.txtfText = q.txtfText.toString();
            aQ.txtfLocale = q.txtfLocale.toString();
            return true;
        }
    }
    return false;
}

bool QuestionBank::GetQComment(TQ &aQ) {
    aQ.htmlTextC.clear();
    for (qint64 row = 0; row < qint64(QCommentArray.size()); ++row) {
        const TQueryQComment &c = Checked::at(QCommentArray, row);
        // A row whose role number lies outside 0..6 never matches.
        if (c.QID == aQ.QID && aQ.RoleSet.containsRoleNumber(c.QRID))
            aQ.htmlTextC += c.txtfHTML;
    }
    return true;
}

QList<RoleComment> QuestionBank::GetQRoleComments(const TQ &aQ) {
    QList<RoleComment> comments;
    // Roles are walked by ordinal, so comments come out in role order whatever the table order. A
    // role whose rows give no text is left out.
    for (int role = 0; role < kRoleCount; ++role) {
        if (!aQ.RoleSet.containsRoleNumber(role))
            continue;
        RoleComment comment{static_cast<TQrole>(role), QString()};
        for (const TQueryQComment &c : QCommentArray)
            if (c.QID == aQ.QID && c.QRID == role)
                comment.html += c.txtfHTML;
        if (!comment.html.isEmpty())
            comments.append(comment);
    }
    return comments;
}

bool QuestionBank::SetQListEditorItems(qint32 aQID, AnswerList &aLE) {
    aLE.clearItems();
    AnswerListUpdate update(aLE);
    for (qint64 row = 0; row < qint64(QListEditorItemsArray.size()); ++row) {
        const TQueryQListEditorItems &a = Checked::at(QListEditorItemsArray, row);
        if (a.QID != aQID)
            continue;
        // Value holds the text id and DataInteger the answer id (QSID); SetQListEditorText later
        // finds the item by DataInteger.
        AnswerItem &item = aLE.addItem();
        item.Text = a.txtFullText.toString();
        item.Value = QString::number(a.txtID);
        item.DataInteger = a.QSID;
        // Tag holds the length of the answer text, for example 12 for a 12-character answer.
        item.Tag = Checked::count(item.Text.size());
    }
    return true;
}

bool QuestionBank::GetQListEditorComments(TQ &aQ, AnswerList &aLE) {
    aQ.htmlTextCS.clear();
    const qint64 rows = qint64(QListEditorCommentsArray.size());
    qint64 row = 0;
    while (row < rows) {
        const TQueryQListEditorComments &first = Checked::at(QListEditorCommentsArray, row);
        // Rows of another question or of a role outside the set are skipped one at a time; only a
        // qualifying row starts a run.
        if (first.QID != aQ.QID || !aQ.RoleSet.containsRoleNumber(first.QrID)) {
            ++row;
            continue;
        }
        // A run: this row and the rows right after it with the same answer id, whatever their
        // question or role.
        const qint32 key = first.QSID;
        QString text;
        // The row index advances inside this loop, so the outer loop resumes right after the run
        // and each row is read once.
        while (row < rows && Checked::at(QListEditorCommentsArray, row).QSID == key) {
            text += Checked::at(QListEditorCommentsArray, row).txtfHTML;
            ++row;
        }
        // The result is not checked: a run whose answer id has no item in the list is dropped.
        SetQListEditorText(key, text, aLE);
    }
    return true;
}

QList<qint32> QuestionBank::questionIds() {
    QList<qint32> ids;
    for (const TQueryQ &q : QArray)
        ids.append(q.QID);
    // Ascending by id, whatever the table order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool GetQ(TQ &aQ) {
    return QuestionBank::instance().GetQ(aQ);
}

bool GetQComment(TQ &aQ) {
    return QuestionBank::instance().GetQComment(aQ);
}

bool SetQListEditorItems(qint32 aQID, AnswerList &aLE) {
    return QuestionBank::instance().SetQListEditorItems(aQID, aLE);
}

bool GetQListEditorComments(TQ &aQ, AnswerList &aLE) {
    return QuestionBank::instance().GetQListEditorComments(aQ, aLE);
}

bool SetQListEditorText(qint32 aQSID, const QString &aHtmlTextCS, AnswerList &aLE) {
    AnswerListUpdate update(aLE);
    for (qint32 i = 0; i < aLE.itemCount(); ++i) {
        // Only the first item with that answer id gets the text; false means no item has it.
        if (std::as_const(aLE).item(i).DataInteger == aQSID) {
            aLE.item(i).DataString = aHtmlTextCS;
            return true;
        }
    }
    return false;
}
