// A crash child with the scenarios of the platform layer (see CrashChildRunner.h).
//
//   upload-events <count> <vault id> <auth code>
//       prints "uploading", sends <count> queued events ("event-<n>") as
//       device 1 with "update-perso-vault-events", then prints
//       "uploaded <number of indexes answered>".
//
//   open-browser <ready FIFO>
//       opens a link with Firefox (a fake of the test's PATH), reads one line
//       of the FIFO (which the fake browser writes once it runs), prints
//       "browser running" and ends normally while the launch still waits for
//       the browser's end.

#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/browsers/BrowserDetector.h"

#include "support/CrashChildRunner.h"

#include <QFile>

namespace {

QCoro::Task<int> crashChildUploadEvents(crashchild::Context context) {
    if (context.arguments.size() != 3) co_return 2;
    const int count = context.arguments.at(0).toInt();
    std::vector<EncryptedEventQueueItem> queue;
    for (int n = 0; n < count; ++n) queue.push_back({n, QStringLiteral("event-") + QString::number(n)});
    const TessarynApi api(QStringLiteral("7.3.1"), context.serverOrigin);
    crashchild::marker(QStringLiteral("uploading"));
    auto upload = api.updatePersoVaultEvents(context.arguments.at(1), context.arguments.at(2), 1, std::move(queue), {});
    const std::map<int64_t, int64_t> inserted = co_await std::move(upload);
    crashchild::marker(QStringLiteral("uploaded ") + QString::number(inserted.size()));
    co_return 0;
}

QCoro::Task<int> crashChildOpenBrowser(crashchild::Context context) {
    if (context.arguments.size() != 1) co_return 2;
    QCoro::Task<> opening = BrowserDetector::desktopOpenOrThrow(BrowserApp::firefox, QStringLiteral("https://x.invalid/"));
    // Blocking reads: this program does nothing else meanwhile.
    QFile ready(context.arguments.at(0));
    if (!ready.open(QIODevice::ReadOnly) || ready.readLine().isEmpty()) co_return 3;
    crashchild::marker(QStringLiteral("browser running"));
    co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return crashchild::runCrashChild(argc, argv, {{QStringLiteral("upload-events"), &crashChildUploadEvents},
                                                {QStringLiteral("open-browser"), &crashChildOpenBrowser}});
}
