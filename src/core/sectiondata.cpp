/*
 * Builds SectionData from a QuestionSource and derives the texts shown around it. loadSection
 * walks the ids in order, and loadQuestion calls GetQ for each, then questionForm to tell a
 * heading from a question. A heading is filled from its text alone by headingContent; a question
 * is completed by loadQuestionContent with its role string, its comment and, for single choice,
 * its answers. Paper output later calls addRoleComments to split each shown comment by role, and
 * the remaining functions read a loaded section without changing it.
 */
#include "sectiondata.h"

#include "checkedint.h"
#include "questionbank.h"
#include "xhtmlfragment.h"

#include <algorithm>

namespace {
const QString kBareTitleHtml = QStringLiteral("<b>Question text</b><br>&nbsp;");
const QString kSelectCommentPrompt = QStringLiteral("Select Comment");
} // namespace

// A question not read from a source shows the fixed bare title instead of the record's HTML.
QString QuestionData::titleHtml() const {
    return fromSource ? record.txtfHTML : kBareTitleHtml;
}

// A heading has no comment line. For other questions the record's comment shows only when the
// lookup asked for it, and otherwise the shared initial sentence stands in.
QString QuestionData::commentHtml() const {
    if (heading)
        return QString();
    return commentShown ? record.htmlTextC : kInitialCommentSentence.toString();
}

QString QuestionData::selectCommentHtml() const {
    // Loading the answers clears the prompt; other questions keep it.
    return fromSource && (type == qtRadio || heading) ? QString() : kSelectCommentPrompt;
}

AnswerItem placeholderAnswer() {
    AnswerItem item;
    item.Text = QStringLiteral("item01");
    item.Value = QStringLiteral("01");
    item.DataInteger = 1;
    return item;
}

QString questionTitle(qint32 position, qint32 QID) {
    return QStringLiteral("Question %1 [%2]").arg(position).arg(QID);
}

namespace {

// A comment for one role is that role's; only one for several roles asks the source again.
QList<RoleComment> commentsByRole(QuestionSource &source, const TQ &q) {
    // A RoleSet of exactly one role needs no lookup, because its whole comment is that role's. Any
    // other set, an empty one included, goes to GetQRoleComments.
    for (int n = 0; n < kRoleCount; ++n) {
        const auto role = static_cast<TQrole>(n);
        if (q.RoleSet == TQroleSet{role})
            return {RoleComment{role, q.htmlTextC}};
    }
    return source.GetQRoleComments(q);
}

} // namespace

QuestionData loadQuestionContent(QuestionSource &source, const TQ &aQ) {
    QuestionData question;
    question.title = aQ.QTitle;
    question.record = aQ;
    question.type = questionTypeOf(aQ.QtID);
    question.fromSource = true;
    TQ &q = question.record;
    // A database filters comments by the role string, so it comes first.
    q.Role = CreateQRoleString(q.RoleSet);
    question.commentShown = source.GetQComment(q);
    if (question.type == qtRadio) {
        AnswerList answers;
        // GetQListEditorComments receives the list that SetQListEditorItems filled, so the items
        // have to be loaded first.
        source.SetQListEditorItems(q.QID, answers);
        source.GetQListEditorComments(q, answers);
        question.answers = answers.items();
    }
    return question;
}

void addRoleComments(SectionData &section, QuestionSource &source) {
    for (QuestionData &question : section.questions) {
        const TQ &q = question.record;
        // Skips questions whose comment is not shown or is empty, and those already split, so a
        // second call asks the source nothing more for them.
        if (!question.commentShown || q.htmlTextC.isEmpty() || !question.roleComments.isEmpty())
            continue;
        QList<RoleComment> byRole = commentsByRole(source, q);
        // A source changed since the section was read keeps its comment whole, as shown.
        QString joined;
        for (const RoleComment &comment : byRole)
            joined += comment.html;
        // The split is kept only when its parts join back to exactly the shown comment; for a
        // one-role set this always holds, since the single part is the comment itself.
        if (joined == q.htmlTextC)
            question.roleComments = std::move(byRole);
    }
}

// Takes the section by value, so the caller's copy gains no role paragraphs.
SectionData sectionForPaper(SectionData section, QuestionSource &source) {
    addRoleComments(section, source);
    return section;
}

namespace {

// A heading shows its text alone: no comments, answers or prompt are looked up for it.
QuestionData headingContent(const TQ &aQ) {
    QuestionData heading;
    heading.record = aQ;
    heading.record.Role = CreateQRoleString(aQ.RoleSet);
    // The plain text comes from txtfText, falling back to the HTML converted to text; simplified
    // collapses whitespace, so a multi-line heading becomes a one-line title.
    heading.record.QTitle = aQ.txtfText.simplified();
    if (heading.record.QTitle.isEmpty())
        heading.record.QTitle = legacyHtmlToPlainText(aQ.txtfHTML).simplified();
    heading.title = heading.record.QTitle;
    heading.type = qtNone;
    heading.fromSource = true;
    heading.heading = true;
    return heading;
}

} // namespace

std::optional<QuestionData> loadQuestion(QuestionSource &source, qint32 QID, TQroleSet roleSet,
                                         qint32 position) {
    TQ q;
    q.QID = QID;
    // An id the source does not know yields nothing. The requested roles then replace whatever
    // RoleSet the lookup left, before any role-dependent lookup runs.
    if (!source.GetQ(q))
        return std::nullopt;
    q.RoleSet = roleSet;
    const QuestionForm form = source.questionForm(QID);
    // A heading returns before numbering, so it gets no "Question n [id]" title and no enableWhen.
    if (form.heading)
        return headingContent(q);
    q.QTitle = questionTitle(position, q.QID);
    QuestionData question = loadQuestionContent(source, q);
    question.enableWhen = form.enableWhen;
    return question;
}

qsizetype questionCount(const SectionData &section) {
    return std::count_if(section.questions.cbegin(), section.questions.cend(),
                         [](const QuestionData &q) { return !q.heading; });
}

QuestionData bareQuestion(TQuestionType type, const QString &title) {
    QuestionData question;
    question.title = title;
    question.type = type;
    // A single-choice question gets the placeholder answer, so it shows one choice before anything
    // is loaded.
    if (type == qtRadio)
        question.answers = {placeholderAnswer()};
    return question;
}

SectionData loadSection(QuestionSource &source, const QString &title, const QList<qint32> &ids,
                        TQroleSet roleSet) {
    // beginSection is called once, before any question of the section is looked up.
    source.beginSection();
    SectionData section;
    section.title = title;
    section.roleSet = roleSet;
    section.sourceKind = source.kind();
    section.sourceLocation = source.location();
    // Counted as the questions come: counting the section again for each would make loading
    // quadratic in its size.
    qint32 questions = 0;
    // position is the number the next real question would take. For ids [10, H, 11] with H a
    // heading, 10 is Question 1, H takes no number and 11 is Question 2; ids the source lacks take
    // no number either.
    for (qint32 QID : ids) {
        const qint32 position = Checked::add(questions, 1);
        if (std::optional<QuestionData> question = loadQuestion(source, QID, roleSet, position)) {
            if (!question->heading)
                questions = position;
            section.questions.append(std::move(*question));
        }
    }
    return section;
}

QString askedWhenText(const EnableRule &rule, const SectionData &section) {
    if (!rule.isConditional())
        return QString();
    QStringList parts;
    for (const EnableCondition &c : rule.conditions) {
        QString question = QStringLiteral("question %1").arg(c.whenQID);
        QString answer = QStringLiteral("answer %1").arg(c.whenQSID);
        // The first section entry with the condition's id names the question by its plain text, or
        // by its title when that text is empty, and names the answer by the one whose DataInteger
        // matches. When the section lacks the question, the labels stay "question 10" and "answer
        // 13".
        for (const QuestionData &when : section.questions) {
            if (when.record.QID != c.whenQID)
                continue;
            const QString text = when.record.txtfText.simplified();
            question = QStringLiteral("“%1”").arg(text.isEmpty() ? when.title : text);
            for (const AnswerItem &offered : when.answers)
                if (offered.DataInteger == c.whenQSID)
                    answer = QStringLiteral("“%1”").arg(offered.Text);
            break;
        }
        switch (c.op) {
        case EnableCondition::Operator::Equal:
            parts << QStringLiteral("%1 is answered %2").arg(question, answer);
            break;
        case EnableCondition::Operator::NotEqual:
            parts << QStringLiteral("%1 is not answered %2").arg(question, answer);
            break;
        case EnableCondition::Operator::Exists:
            parts << (c.answered ? QStringLiteral("%1 is answered")
                                 : QStringLiteral("%1 is not answered"))
                         .arg(question);
            break;
        }
    }
    // rule.all joins the parts with "and"; otherwise they are joined with "or".
    return QStringLiteral("Asked when %1.")
        .arg(parts.join(rule.all ? QStringLiteral(" and ") : QStringLiteral(" or ")));
}

QString sourceDescription(QuestionSource::Kind kind, const QString &location) {
    switch (kind) {
    case QuestionSource::Kind::Bank:
        return QStringLiteral("Compiled-in questions");
    case QuestionSource::Kind::Questionnaire:
        return QStringLiteral("FHIR questionnaire %1").arg(location);
    case QuestionSource::Kind::Database:
        break;
    }
    // For Database, and any value not handled above, the location is shown as it is.
    return location;
}

QString sectionSummary(const SectionData &section) {
    return sectionSummary(section, questionCount(section));
}

// The count is passed in so a caller that already knows it need not walk the questions again; a
// count of 1 gives the singular "1 question".
QString sectionSummary(const SectionData &section, qsizetype count) {
    return QStringLiteral("%1 · Roles: %2 · %3")
        .arg(sourceDescription(section.sourceKind, section.sourceLocation),
             roleNames(section.roleSet),
             count == 1 ? QStringLiteral("1 question") : QStringLiteral("%1 questions").arg(count));
}
