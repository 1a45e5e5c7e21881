/*
 * Converts reader-role sets between their byte, name and comma-separated forms, and checks role
 * strings and typed role lists, raising RangeError or InputError with a message that names the bad
 * input. parseRoleString accepts only the strict form CreateQRoleString writes, while
 * parseRoleList reads the looser form a user types.
 */
#include "questionmodel.h"

#include "errors.h"

#include <QStringList>

TQroleSet TQroleSet::fromByte(int value) {
    // Bit 7 has no role, so 128 and up are refused; 58, binary 0111010, gives roles 1, 3, 4 and 5.
    if (value < 0 || value > 127)
        throw RangeError(
            QStringLiteral("The role set %1 is outside the range 0 to 127.").arg(value));
    TQroleSet set;
    for (int n = 0; n < kRoleCount; ++n)
        if (value & (1 << n))
            set.insert(static_cast<TQrole>(n));
    return set;
}

QString roleName(TQrole role) {
    switch (role) {
    case qrUndefined:
        return QStringLiteral("Undefined");
    case qrNone:
        return QStringLiteral("General");
    case qrPatient:
        return QStringLiteral("Patient");
    case qrWitness:
        return QStringLiteral("Witness");
    case qrMedical:
        return QStringLiteral("Medical");
    case qrDiagnostic:
        return QStringLiteral("Diagnostic");
    case qrInternalUse:
        return QStringLiteral("Internal use");
    }
    // Reached only for an ordinal outside the seven enum values, giving for example "Role 9".
    return QStringLiteral("Role %1").arg(int(role));
}

QString roleNames(TQroleSet roleSet) {
    QStringList names;
    for (int n = 0; n < kRoleCount; ++n) {
        if (roleSet.contains(static_cast<TQrole>(n)))
            names.append(roleName(static_cast<TQrole>(n)));
    }
    return names.isEmpty() ? QStringLiteral("no roles") : names.join(QStringLiteral(", "));
}

QString CreateQRoleString(TQroleSet aQRoleSet) {
    QString text;
    // Role 0 is written without a comma and each later role gets a leading comma, which is cut
    // when role 0 is absent: {1, 3} builds ",1,3" and returns "1,3".
    if (aQRoleSet.contains(qrUndefined))
        text = QStringLiteral("0");
    for (int n = 1; n < kRoleCount; ++n) {
        if (aQRoleSet.contains(static_cast<TQrole>(n))) {
            text += QLatin1Char(',');
            text += QString::number(n);
        }
    }
    if (text.startsWith(QLatin1Char(',')))
        return text.mid(1, 100);
    return text;
}

QList<int> parseRoleString(const QString &roleString) {
    QList<int> roles;
    if (roleString.isEmpty())
        return roles;
    // The message shows at most 40 characters of the input, with "…" when it was cut.
    const auto reject = [&roleString](const QString &why) {
        return InputError(QStringLiteral("The role string \"%1\" is not valid: %2.")
                              .arg(roleString.left(40) +
                                       (roleString.size() > 40 ? QStringLiteral("…") : QString()),
                                   why));
    };
    // Anything longer than the full set's 13 characters cannot be valid, so it is refused before
    // splitting.
    if (roleString.size() > 13)
        throw reject(QStringLiteral("it is longer than the 13 characters of \"0,1,2,3,4,5,6\""));
    const QStringList parts = roleString.split(QLatin1Char(','));
    for (const QString &part : parts) {
        // Each part must be exactly one digit from 0 to 6; the empty part in "1,,2" or after a
        // trailing comma fails here.
        if (part.size() != 1 || part[0] < QLatin1Char('0') || part[0] > QLatin1Char('6'))
            throw reject(QStringLiteral("\"%1\" is not a role number from 0 to 6").arg(part));
        const int n = part[0].unicode() - '0';
        // Comparing with the previous number catches both repeats and descending order: "3,3" and
        // "4,2" both fail.
        if (!roles.isEmpty() && n <= roles.last())
            throw reject(QStringLiteral("role numbers must be distinct and ascending"));
        roles.append(n);
    }
    return roles;
}

TQroleSet parseRoleList(const QString &list) {
    TQroleSet set;
    // Whitespace-only input counts as empty here, unlike parseRoleString, which accepts the empty
    // text.
    if (list.trimmed().isEmpty())
        throw InputError(QStringLiteral("The role list is empty: give role numbers from 0 to 6, "
                                        "separated by commas, such as \"1,3,4,5\"."));
    for (const QString &raw : list.split(QLatin1Char(','))) {
        const QString part = raw.trimmed();
        bool ok = false;
        const int n = part.toInt(&ok);
        // The one-character check refuses forms toInt accepts, such as "+3" or "03". Repeated
        // numbers are allowed and merge in the set.
        if (!ok || n < 0 || n >= kRoleCount || part.size() != 1)
            throw InputError(
                QStringLiteral("The role list \"%1\" is not valid: \"%2\" is not a role number "
                               "from 0 to 6.")
                    .arg(list.left(40), part.left(20)));
        set.insert(static_cast<TQrole>(n));
    }
    return set;
}
