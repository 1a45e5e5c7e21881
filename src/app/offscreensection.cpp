#include "offscreensection.h"

#include "answerlistview.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "sectiondata.h"
#include "statusline.h"
#include "windowparts.h"

#include <QLabel>

OffscreenSection::OffscreenSection(const SectionData &section) {
    setWindowTextSize(m_window);
    SectionData empty = section;
    empty.questions.clear();
    m_view = new TQlist(&m_window, empty); // as large as in the window of the designed size
    // The status line's strip decides, for a section about as tall as the view, whether the
    // scroll bar takes its width.
    StatusLine *statusLine = makeStatusLine(&m_window);
    statusLine->setText(sectionSummary(section));
    m_view->setBottomMargin(statusLine->sizeHint().height());
    m_window.resize(m_view->size());
    m_window.setAttribute(Qt::WA_DontShowOnScreen);
    m_window.show();
    for (const QuestionData &question : section.questions)
        m_view->appendQuestion(question);
}

void OffscreenSection::chooseAnswers(const QList<int> &chosen) {
    for (int i = 0; i < m_view->itemCount() && i < chosen.size(); ++i) {
        AnswerListView *list = m_view->item(i)->listEditor();
        if (list && chosen[i] >= 0 && chosen[i] < list->answerCount())
            list->activate(chosen[i]);
    }
}
