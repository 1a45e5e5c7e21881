/*
 * Holds the out-of-line parts of the checked arithmetic: raising OverflowError and narrowing
 * container sizes to qint32.
 */
#include "checkedint.h"

#include <limits>

namespace Checked {

// Operands arrive as qint64 so they print as given, such as "2147483647 + 1".
void throwOverflow(const char *operation, qint64 a, qint64 b) {
    throw OverflowError(QStringLiteral("Integer overflow: %1 %2 %3 leaves the 32-bit range.")
                            .arg(a)
                            .arg(QLatin1StringView(operation))
                            .arg(b));
}

// Sizes above 2147483647 raise; smaller ones convert unchanged.
qint32 count(std::size_t n) {
    if (n > static_cast<std::size_t>(std::numeric_limits<qint32>::max()))
        throw OverflowError(
            QStringLiteral("Integer overflow: the count %1 leaves the 32-bit range.").arg(n));
    return static_cast<qint32>(n);
}

} // namespace Checked
