// The account service's endpoints over HTTP, on the PostgreSQL server that scripts/test starts.
#include "service_cases.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString db = qEnvironmentVariable("TOVIK_TEST_PG");
    tovik::test::ServiceCases cases(db, db.isEmpty() ? QStringLiteral("TOVIK_TEST_PG is not set: no PostgreSQL server "
                                                                      "to test against (scripts/test starts one)")
                                                     : QString());
    return QTest::qExec(&cases, argc, argv);
}

#include "moc_service_cases.cpp"
