#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <optional>
#include <thread>
#include <vector>

// Heights of the texts of a long section measured ahead, on other cores, while its views are
// built: a hidden section of thousands of questions (an export's) otherwise spends most of its
// build laying its texts out one after another, each when its view asks for its height. While an
// instance lives, HtmlText asks it before laying a text out; a height is found only for the same
// text in the same font, zoom, measure and width, measured the way HtmlText measures. What a
// question's texts are measured in is learnt from the view being built: a text of question i
// measured on the GUI thread tells the helpers how that text of every later question is measured.
class TextHeights {
public:
    // What decides a text's height.
    struct Key {
        QString text;
        QFont font;
        qreal zoom = 1;
        int measure = 0;
        int width = 0;

        bool operator==(const Key &other) const {
            return width == other.width && measure == other.measure && zoom == other.zoom &&
                   font == other.font && text == other.text;
        }
    };

    // texts[i]: the texts the view of item i shows, in the same order for every item. One
    // instance at a time measures ahead; a second one measures nothing.
    explicit TextHeights(QList<QStringList> texts);
    ~TextHeights();
    TextHeights(const TextHeights &) = delete;
    TextHeights &operator=(const TextHeights &) = delete;

    // The view of item `index` is built next: the helpers measure only the items after it.
    void reach(int index);

    // For HtmlText, on the GUI thread. Whether an instance measures ahead now.
    static bool isMeasuring();
    // The height measured ahead for key, if any.
    static std::optional<int> find(const Key &key);
    // key was measured on the GUI thread: the texts of the item being built teach the helpers.
    static void measured(const Key &key);

    // A copy of font that shares nothing with the fonts of other threads, for measuring on this
    // one: a font caches its font engine for the thread that uses it, and a copy shares that
    // cache.
    static QFont threadOwnFont(const QFont &font);

    // How many heights were found measured ahead; for tests.
    int found() const;

private:
    void learn(const Key &key);
    void work();

    const QList<QStringList> m_texts;
    mutable QMutex m_lock;
    QWaitCondition m_wake;
    // Guarded by m_lock:
    QHash<Key, int> m_heights;
    QList<std::optional<Key>> m_contexts; // per text of an item: how it was last measured
    int m_current = 0;                    // the item being built
    int m_next = 1;                       // the next item a helper takes
    bool m_learnt = false;
    bool m_stop = false;
    int m_found = 0;
    std::vector<std::thread> m_helpers;
};

size_t qHash(const TextHeights::Key &key, size_t seed = 0);
