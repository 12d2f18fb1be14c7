// The account service's endpoints over HTTP, on a SQLite file.
#include "service_cases.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    tovik::test::ServiceCases cases({}, {});
    return QTest::qExec(&cases, argc, argv);
}

#include "moc_service_cases.cpp"
