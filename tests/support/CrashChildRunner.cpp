/*
 * Turns a command line into one scenario run under a Qt event loop. The arguments are checked
 * first, then a timer starts a coroutine that sets up the HTTP layer, awaits the scenario and ends
 * the loop with its code. The HTTP layer is torn down after the loop has returned, on success and
 * failure alike.
 */
#include "support/CrashChildRunner.h"
#include "support/LoopbackHttpSettings.h"
#include "support/TestArgon2Costs.h"

#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"

#include <QCoreApplication>
#include <QTimer>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <typeinfo>

namespace crashchild {

namespace {

// Rethrows the error to reach its dynamic type; the message is left out of the result.
QString crashChildErrorClass(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        int status = 0;
        char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        const QString result = QString::fromLatin1(status == 0 && name ? name : typeid(e).name());
        // The demangler allocates with malloc, so the caller frees; after a failure the pointer is
        // null, which free accepts.
        std::free(name);
        return result;
    } catch (...) {
        return QStringLiteral("non-standard error");
    }
}

QCoro::Task<> crashChildRun(Scenario scenario, Context context) {
    int code = 3;
    try {
        auto setup = ProxiedRequest::setupProxy(testsupport::loopbackHttpSettings(context.serverOrigin),
                                                [](const char*) { return QString(); });
        co_await std::move(setup);
        marker(QStringLiteral("started"));
        auto run = scenario(std::move(context));
        code = co_await std::move(run);
        marker(QStringLiteral("done ") + QString::number(code));
    } catch (...) {
        marker(QStringLiteral("failed ") + crashChildErrorClass(std::current_exception()));
        code = 3;
    }
    // Outside the try block, so that both paths end the loop; otherwise exec would go on waiting.
    QCoreApplication::exit(code);
}

}  // namespace

void marker(const QString& text) {
    const QByteArray line = "MARK " + text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    // Output to a pipe is buffered in blocks, so without the flush a killed child would lose its
    // marker.
    std::fflush(stdout);
}

int runCrashChild(int argc, char** argv, std::map<QString, Scenario> scenarios) {
    QCoreApplication app(argc, argv);
    testsupport::followParentArgon2Costs();
    const QStringList arguments = QCoreApplication::arguments();
    // Entry 0 is the program, so a scenario without arguments has four entries. The size is tested
    // first because at(3) needs it.
    if (arguments.size() < 4 || !scenarios.count(arguments.at(3))) {
        std::fputs("usage: <program> <application name> <server origin> <scenario> [arguments...]\n", stderr);
        return 2;
    }
    QCoreApplication::setApplicationName(arguments.at(1));
    Context context{arguments.at(2), arguments.mid(4)};
    Scenario scenario = scenarios.at(arguments.at(3));
    std::optional<QCoro::Task<>> running;
    // Deferred until exec runs, since an exit requested before the loop starts has no effect. The
    // captured locals outlive the callback because exec blocks here, and the optional keeps the
    // task alive meanwhile.
    QTimer::singleShot(0, &app, [&running, &scenario, &context] {
        running.emplace(crashChildRun(std::move(scenario), std::move(context)));
    });
    const int code = QCoreApplication::exec();
    ProxiedRequest::tearDownProxy();
    return code;
}

}  // namespace crashchild
