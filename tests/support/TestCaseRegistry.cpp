#include "support/TestCaseRegistry.h"

#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<std::string, TestCaseRegistry::Runner> &runners()
{
    static std::map<std::string, TestCaseRegistry::Runner> registered;
    return registered;
}

} // namespace

bool TestCaseRegistry::add(const char *sourcePath, Runner runner)
{
    QString name = QFileInfo(QString::fromUtf8(sourcePath)).completeBaseName();
    if (name.startsWith(QLatin1String("tst_")))
        name.remove(0, 4);
    const bool added = runners().emplace(name.toStdString(), runner).second;
    if (!added) {
        std::fprintf(stderr, "Two test files are named %s in one folder\n", qPrintable(name));
        std::abort();
    }
    return added;
}

// `<executable> <Name> [QtTest options]` runs one test file's class; without a name it lists them.
int main(int argc, char *argv[])
{
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s <test> [QtTest options]\ntests:\n", argc > 0 ? argv[0] : "tst");
        for (const auto &[name, runner] : runners())
            std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    const auto found = runners().find(argv[1]);
    if (found == runners().end()) {
        std::fprintf(stderr, "No test named %s in %s\n", argv[1], argv[0]);
        return 2;
    }
    // The runner sees the executable and the QtTest options, as a test's own main() would.
    std::vector<char *> arguments{argv[0]};
    for (int i = 2; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    return found->second(int(arguments.size()) - 1, arguments.data());
}
