// Writes the question database that holds one case of each kind the questionnaire export maps,
// for the validator test:  write_fhir_fixture PATH
#include "databasefixture.h"
#include "errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: write_fhir_fixture PATH\n";
        return 2;
    }
    try {
        QFile::remove(args[1]);
        Fixtures::writeFhirMappingDatabase(args[1]);
    } catch (const BrivaneError &e) {
        QTextStream(stderr) << "write_fhir_fixture: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
