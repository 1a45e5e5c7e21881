#pragma once

#include "errors.h"

#include <QtNumeric>

#include <cstddef>

// 32-bit arithmetic for counts, positions and sizes: a result outside the range raises instead of
// wrapping.
namespace Checked {

[[noreturn]] void throwOverflow(const char *operation, qint64 a, qint64 b);

inline qint32 add(qint32 a, qint32 b) {
    qint32 r;
    if (qAddOverflow(a, b, &r))
        throwOverflow("+", a, b);
    return r;
}

inline qint32 sub(qint32 a, qint32 b) {
    qint32 r;
    if (qSubOverflow(a, b, &r))
        throwOverflow("-", a, b);
    return r;
}

inline qint32 mul(qint32 a, qint32 b) {
    qint32 r;
    if (qMulOverflow(a, b, &r))
        throwOverflow("*", a, b);
    return r;
}

// A size_t count (a container's size) as a 32-bit integer.
qint32 count(std::size_t n);

// Index into a fixed-size table; raises RangeError outside [0, size).
template<typename Table> const auto &at(const Table &table, qint64 index) {
    if (index < 0 || static_cast<std::size_t>(index) >= std::size(table))
        throw RangeError(QStringLiteral("Index %1 is outside the table of %2 rows.")
                             .arg(index)
                             .arg(std::size(table)));
    return table[static_cast<std::size_t>(index)];
}

} // namespace Checked
