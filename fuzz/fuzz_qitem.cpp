// An item view built from an arbitrary question record: texts, ids and the type byte come from
// the fuzzer, the rest of the content from the compiled-in bank.
#include "errors.h"
#include "fonts.h"
#include "questionitemview.h"

#include <QApplication>
#include <QByteArrayList>

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    installFontSubstitutions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Layout: 4 bytes QID, 4 bytes QtID, 1 byte role set, then QTitle, txtfHTML, txtfText and
    // txtfLocale separated by NUL bytes.
    if (size < 9)
        return 0;
    TQ q;
    std::memcpy(&q.QID, data, 4);
    std::memcpy(&q.QtID, data + 4, 4);
    q.RoleSet = TQroleSet::fromByte(data[8] & 0x7F);
    const QByteArrayList texts =
        QByteArray(reinterpret_cast<const char *>(data + 9), qsizetype(size - 9)).split('\0');
    QString *fields[] = {&q.QTitle, &q.txtfHTML, &q.txtfText, &q.txtfLocale};
    for (qsizetype i = 0; i < texts.size() && i < 4; ++i)
        *fields[i] = QString::fromUtf8(texts.at(i));
    try {
        TQitem item(nullptr, q);
        item.resize(464, item.height());
        item.AdjustPanelHeight();
        if (item.question().QID != q.QID || item.Title() != q.QTitle)
            std::abort();
    } catch (const BrivaneError &) {
        // A record the views refuse is reported, never a crash.
    }
    return 0;
}
