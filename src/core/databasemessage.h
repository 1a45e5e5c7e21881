#pragma once

#include <QString>

class QSqlError;

// The messages of failed database steps, built in one place so that all of them read alike: our
// sentence saying what was being done, then what the server said, once and on lines of its own,
// then, when that says a table or a column is missing, the brivane-db command that helps.
namespace DatabaseMessage {

// What the server said: the database's own text, or the driver's when the database gave none
// (QSqlError::text() would join the two). Made printable, the password of PGPASSWORD masked.
QString serverText(const QSqlError &error);

// A text from a server or a database made fit for a message: line breaks (CR LF, CR, LF, and
// the other breaks of Unicode) become "\n", tabs and every other control character spaces; each
// line is trimmed and blank lines are dropped.
QString printable(const QString &text);

// As printable(), on one line: line breaks become spaces too. For values quoted in a sentence.
QString printableLine(const QString &text);

// The table ("table dbo.Q") or column ("column txtfHTML") that a server's message, or our own
// "has no column" text, says is missing, named as the statements spell it; empty when it names
// none.
QString missingObject(const QString &text);

// The line that tells what to do about a missing table or column, naming it: run
// "brivane-db check URL" to list all that the database lacks, or "brivane-db init URL" when the
// database holds no tables at all. Empty when text names nothing missing. displayUrl is the URL
// as it may be shown, never with a password.
QString missingObjectAdvice(const QString &text, const QString &displayUrl, bool holdsNoTables);

// Our sentence for a connection that libpq refused over TLS (a certificate that does not match
// the host or is not signed by the given authority, a client certificate that cannot be read or
// was not accepted, a server without TLS); empty for any other failure.
QString tlsProblem(const QString &serverText);

// sentence, followed by ": " and tlsProblem(serverText) when that names one.
QString withTlsProblem(const QString &sentence, const QString &serverText);

// True when libpq found no server of the kind target_session_attrs asks for: every one it
// reached was a standby (or, for read-write, read-only).
bool isReadOnlyServer(const QString &serverText);

// sentence + ":", then serverText on lines of its own, then the advice, if any, on a last line.
QString withServerText(const QString &sentence, const QString &serverText,
                       const QString &displayUrl, bool holdsNoTables = false);

} // namespace DatabaseMessage
