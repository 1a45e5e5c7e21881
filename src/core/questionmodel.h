#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <initializer_list>

// The kind of a question; a record carries it as the number QtID, the views read its low byte.
enum TQuestionType : quint8 {
    qtNone = 0,
    qtRadio = 1, // single choice: the item view shows an answer list
    qtMulti = 2, // the item view adds a check group
    qtBoolean = 3,
    qtSliding = 4,
    qtLikert = 5,
    qtFreetext = 6,
    qtHotSpot = 7,
    qtRadioImage = 8,
    qtMultiImage = 9,
};

// A kind of reader; comments in the sources are tagged with the role's ordinal.
enum TQrole : quint8 {
    qrUndefined = 0,
    qrNone = 1,
    qrPatient = 2,
    qrWitness = 3,
    qrMedical = 4,
    qrDiagnostic = 5,
    qrInternalUse = 6,
};

inline constexpr int kRoleCount = 7;

// The type a record's QtID stands for: its low eight bits, without a range check.
constexpr TQuestionType questionTypeOf(qint32 QtID) {
    return static_cast<TQuestionType>(static_cast<quint8>(QtID & 0xFF));
}

// A set of reader roles held in one byte: bit n stands for the role with ordinal n, bit 7 is
// always clear.
class TQroleSet {
public:
    constexpr TQroleSet() = default;
    constexpr TQroleSet(std::initializer_list<TQrole> roles) {
        for (TQrole r : roles)
            insert(r);
    }

    // Raises RangeError for a value outside 0..127.
    static TQroleSet fromByte(int value);
    constexpr quint8 toByte() const { return m_bits; }

    constexpr bool contains(TQrole role) const { return (m_bits >> role) & 1U; }
    // Membership of a source row's role number: numbers outside 0..6 belong to no set.
    constexpr bool containsRoleNumber(qint64 roleNumber) const {
        return roleNumber >= 0 && roleNumber < kRoleCount && ((m_bits >> roleNumber) & 1U);
    }
    constexpr void insert(TQrole role) { m_bits = static_cast<quint8>(m_bits | (1U << role)); }
    constexpr void remove(TQrole role) { m_bits = static_cast<quint8>(m_bits & ~(1U << role)); }
    constexpr bool isEmpty() const { return m_bits == 0; }

    constexpr bool operator==(const TQroleSet &) const = default;

private:
    quint8 m_bits = 0;
};

static_assert(sizeof(TQuestionType) == 1 && sizeof(TQrole) == 1 && sizeof(TQroleSet) == 1);

// The role set the main window asks for: {qrNone, qrWitness, qrMedical, qrDiagnostic}, byte 58.
inline constexpr TQroleSet kDefaultRoleSet{qrNone, qrWitness, qrMedical, qrDiagnostic};

// The question record that travels from a source to the views. A default-constructed record is
// the fresh record: zeros, empty texts, empty role set.
struct TQ {
    QString QTitle;
    qint32 QID = 0;
    qint32 txtfID = 0;
    qint32 QtID = 0;
    QString txtfHTML;
    QString txtfText;
    QString txtfLocale;
    QString Role;
    TQroleSet RoleSet;
    QString htmlTextCS;
    QString htmlTextC;

    bool operator==(const TQ &) const = default;
};

// One reader role's comment on a question, as its source delivered it.
struct RoleComment {
    TQrole role = qrUndefined;
    QString html;

    bool operator==(const RoleComment &) const = default;
};

// The role string of a role set: role numbers ascending, joined by commas, no spaces
// ("1,3,4,5" for the default set, "" for the empty set).
QString CreateQRoleString(TQroleSet aQRoleSet);

// A role as a reader knows it: "Undefined", "General", "Patient", "Witness", "Medical",
// "Diagnostic", "Internal use".
QString roleName(TQrole role);
// The names of the roles in a set, in role order, joined by ", "; "no roles" for the empty set.
QString roleNames(TQroleSet roleSet);

// Reads a role string back into its role numbers. Only what CreateQRoleString produces is
// accepted (distinct numbers 0..6, ascending, comma-separated, or the empty text); anything else
// raises InputError and names what was wrong.
QList<int> parseRoleString(const QString &roleString);

// Reads a role list as a user types it ("1,3,4,5", "4", " 5, 1 "): role numbers 0..6 in any order,
// separated by commas, spaces allowed around them. Raises InputError on anything else.
TQroleSet parseRoleList(const QString &list);
