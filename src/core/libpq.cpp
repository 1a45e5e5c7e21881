/*
 * Loads libpq at run time and looks up the five functions Libpq holds, once, on the first call to
 * Libpq::functions(). Callers check loadError before calling through any pointer.
 */
#include "libpq.h"

#include <QLibrary>

namespace {
template<typename Function> void resolve(QLibrary &library, const char *name, Function &function) {
    function = reinterpret_cast<Function>(library.resolve(name));
}
} // namespace

const Libpq &Libpq::functions() {
    static const Libpq loaded = [] {
        Libpq f;
        // The 5 asks for major version 5 of the library. QLibrary's destructor does not unload it,
        // so the pointers found here stay valid after library goes out of scope.
        QLibrary library(QStringLiteral("pq"), 5);
        if (library.load()) {
            resolve(library, "PQconninfoParse", f.conninfoParse);
            resolve(library, "PQconninfoFree", f.conninfoFree);
            resolve(library, "PQencryptPasswordConn", f.encryptPasswordConn);
            resolve(library, "PQerrorMessage", f.errorMessage);
            resolve(library, "PQfreemem", f.freemem);
        }
        if (!f.conninfoParse || !f.conninfoFree || !f.encryptPasswordConn || !f.errorMessage ||
            !f.freemem)
            f.loadError = QStringLiteral("libpq, PostgreSQL's client library (Debian package "
                                         "libpq5), cannot be loaded: %1")
                              .arg(library.errorString());
        return f;
    }();
    return loaded;
}
