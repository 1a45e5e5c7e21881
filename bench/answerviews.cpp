// The answer list's two possible views, side by side: many lists of the same answers built in a
// scroll area, either as Brivane's AnswerListView (one widget that lays out and paints its chips)
// or as Qt's QListView in left-to-right flow with wrapping and a delegate that paints the chips.
// Both show the same AnswerList model.
//
//   bench-answerviews --view ours|qlistview [--count N] [--repeat N]
//
// Prints build_cold_ms, build_ms and their CPU times as bench-section does; --repeat 0 leaves one
// build, so that the process's peak memory is that of N lists on screen.
#include "answerlist.h"
#include "answerlistview.h"
#include "benchclock.h"
#include "fonts.h"

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

namespace {

const QStringList kLabels = {QStringLiteral("< 30 sec"), QStringLiteral("30 sec - 2 min"),
                             QStringLiteral("2-10 min"), QStringLiteral("10-30 min"),
                             QStringLiteral("> 30 min")};
constexpr int kListWidth = 447;
constexpr int kListHeight = 90;

// Paints an answer as a rounded chip, as AnswerListView does.
class ChipDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const QFontMetrics metrics(option.font);
        return {metrics.horizontalAdvance(index.data().toString()) + 21, metrics.height() + 12};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QColor(0xC0, 0xC0, 0xC0));
        painter->setBrush(QColor(0xF4, 0xF4, 0xF4));
        painter->drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(option.rect.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data().toString());
        painter->restore();
    }
};

QWidget *buildLists(bool ours, int count, QWidget *content, QList<AnswerList *> &models) {
    auto *layout = new QVBoxLayout(content);
    const QFont font = Fonts::font(QStringLiteral("Segoe UI Semibold"), 16, true);
    auto *delegate = new ChipDelegate(content);
    for (int i = 0; i < count; ++i) {
        auto *model = new AnswerList(content);
        {
            AnswerListUpdate update(*model);
            for (const QString &label : kLabels)
                model->addItem().Text = label;
        }
        models.append(model);
        if (ours) {
            auto *view = new AnswerListView(content);
            view->setItemFont(font);
            view->setSpacing(12, 8);
            view->setModel(model);
            view->setListHeight(kListHeight);
            layout->addWidget(view);
        } else {
            auto *view = new QListView(content);
            view->setFont(font);
            view->setViewMode(QListView::ListMode);
            view->setFlow(QListView::LeftToRight);
            view->setWrapping(true);
            view->setResizeMode(QListView::Adjust);
            view->setSpacing(6);
            view->setEditTriggers(QAbstractItemView::NoEditTriggers);
            view->setItemDelegate(delegate);
            view->setModel(model);
            view->setFixedHeight(kListHeight);
            layout->addWidget(view);
        }
    }
    return content;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    installFontSubstitutions();
    QStringList arguments = QCoreApplication::arguments();
    const qsizetype viewAt = arguments.indexOf(QStringLiteral("--view"));
    const QString view = viewAt > 0 && viewAt + 1 < arguments.size() ? arguments[viewAt + 1] : "";
    if (view != QLatin1String("ours") && view != QLatin1String("qlistview")) {
        std::fprintf(stderr, "bench-answerviews: --view ours|qlistview is required\n");
        return 2;
    }
    arguments.remove(viewAt, 2);
    SectionOptions options = parseSectionOptions(arguments);
    if (options.count == 0)
        options.count = 1000;

    QList<Elapsed> builds;
    for (int run = 0; run <= options.repeat; ++run) {
        QScrollArea area;
        area.resize(kListWidth + 20, 879);
        area.setWidgetResizable(true);
        area.show();
        settleAndPaint(&area);
        QList<AnswerList *> models;
        builds.append(elapsedOf([&] {
            area.setWidget(buildLists(view == QLatin1String("ours"), options.count, new QWidget,
                                      models));
            settleAndPaint(&area);
        }));
    }
    printFigures(QStringLiteral("build"), builds);
    return 0;
}
