#include "offscreensection.h"

#include "answerlistview.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "sectiondata.h"
#include "statusline.h"
#include "textheights.h"
#include "windowparts.h"

#include <QCoreApplication>
#include <QLabel>

namespace {

// What each question's view shows as rich text, for measuring ahead.
QList<QStringList> textsOf(const SectionData &section) {
    QList<QStringList> texts;
    texts.reserve(section.questions.size());
    for (const QuestionData &question : section.questions)
        texts.append({question.titleHtml(), question.commentHtml(), question.selectCommentHtml()});
    return texts;
}

} // namespace

OffscreenSection::OffscreenSection(const SectionData &section) {
    setWindowTextSize(m_window);
    SectionData empty = section;
    empty.questions.clear();
    m_view = new TQlist(&m_window, empty); // as large as in the window of the designed size
    m_view->setBuildPolicy(TQlist::BuildPolicy::EveryItem); // all of it is measured and drawn
    // The status line's strip decides, for a section about as tall as the view, whether the
    // scroll bar takes its width.
    StatusLine *statusLine = makeStatusLine(&m_window);
    statusLine->setText(sectionSummary(section));
    m_view->setBottomMargin(statusLine->sizeHint().height());
    m_window.resize(m_view->size());
    m_window.setAttribute(Qt::WA_DontShowOnScreen);
    m_window.show();
    TextHeights aheadOfBuild(textsOf(section));
    TQlist::BuildScope scope(*m_view);
    for (int i = 0; i < section.questions.size(); ++i) {
        aheadOfBuild.reach(i);
        const int index = m_view->appendQuestion(section.questions[i]);
        dropPostedEvents(m_view->item(index));
    }
}

OffscreenSection::~OffscreenSection() {
    dropPostedEvents(m_view);
}

// No event loop runs while an export builds its section, and none would deliver these events
// before the section is gone: each new widget's polish request would stay queued, and Qt searches
// the whole queue for each later event to a widget with one queued, and for each widget destroyed
// with one queued. Dropped as each question is built, the queue stays short.
void OffscreenSection::dropPostedEvents(QWidget *root) {
    QCoreApplication::removePostedEvents(root);
    for (QWidget *widget : root->findChildren<QWidget *>())
        QCoreApplication::removePostedEvents(widget);
}

void OffscreenSection::chooseAnswers(const QList<int> &chosen) {
    for (int i = 0; i < m_view->itemCount() && i < chosen.size(); ++i) {
        AnswerListView *list = m_view->item(i)->listEditor();
        if (list && chosen[i] >= 0 && chosen[i] < list->answerCount()) {
            list->activate(chosen[i]);
            dropPostedEvents(m_view->item(i));
        }
    }
}
