#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class FindBar;
class QAction;
class SectionSearch;
class TQlist;
class QWidget;

// Find in the shown section: the find bar under the top bar, the search over the section's texts,
// and the window's Escape, which closes the bar while it is open. Next and Previous with nothing
// to find open the bar instead.
class SectionFind : public QObject {
    Q_OBJECT
public:
    // The bar is made hidden, as a child of `window`, when it is first needed (the window starts
    // without it); `place` puts it in the window's layout then.
    SectionFind(QWidget *window, std::function<void(FindBar &bar)> place);
    ~SectionFind() override;

    // The bar, made now if it was not yet.
    FindBar *bar();
    SectionSearch *search() const { return m_search.get(); }
    // Enabled only while the bar is open.
    void setCloseAction(QAction *close);
    // The section searched from now on (none: nothing to search); an open bar searches it at once.
    void setSection(TQlist *section);

    void open();
    void close();
    void next();
    void previous();

private:
    void goToMatch(void (SectionSearch::*step)());
    void showPosition();

    bool isOpen() const;

    QWidget *m_window;
    std::function<void(FindBar &bar)> m_place;
    FindBar *m_bar = nullptr;
    std::unique_ptr<SectionSearch> m_search;
    QPointer<TQlist> m_section;
    QPointer<QAction> m_closeAction;
};
