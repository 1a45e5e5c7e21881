// Role strings come from records that a database fills; role lists from the command line. Both
// parsers must either accept or raise InputError, and what they accept must be consistent.
#include "errors.h"
#include "questionmodel.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const QList<int> roles = parseRoleString(text);
        TQroleSet set;
        for (int n : roles) {
            if (n < 0 || n >= kRoleCount)
                std::abort();
            set.insert(TQrole(n));
        }
        // An accepted role string is exactly the string of its own set.
        if (CreateQRoleString(set) != text)
            std::abort();
    } catch (const InputError &) {
    }
    try {
        const TQroleSet set = parseRoleList(text);
        if (set.toByte() > 127 || set.isEmpty())
            std::abort();
    } catch (const InputError &) {
    }
    return 0;
}
