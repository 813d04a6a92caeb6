// The shared-vault access screens offscreen at 960 x 640 over the recording
// sharing stories. The project's goal is one frame, 16 ms:
// - ProInfos_Reload: the Pro information screen's rows rebuilt from a new
//   answer of 10,000 recipients (sections, rules, own row found), then the
//   visible rows painted;
// - ProInfos_Toggle: one check box toggled (last-owner rule evaluated over the
//   10,000 recipients, the row changed, the Edit button updated) and the
//   changed row repainted; goal 2 ms;
// - Addition_Rows: the addition screen's rows rebuilt from 10,000 candidates
//   against 10,000 current recipients and 100 picked addresses, then painted.

#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault/shared_vault/ProSharedVaultInfosScreen.h"
#include "gui/pages/vault/shared_vault/ProSharedVaultRecipientAdditionScreen.h"
#include "gui/pages/vault/shared_vault/RecipientRows.h"
#include "gui/theme/TessarynThemeData.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingSharingScreenStories.h"

#include "QtWidgetsBenchmarkMain.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kRecipients = 10000;

std::vector<ProSharedVaultRecipientWithEmail> benchRecipients(int generation) {
    std::vector<ProSharedVaultRecipientWithEmail> recipients;
    recipients.reserve(kRecipients);
    const std::array levels{OwnerAccess, EditorAccess, ReaderAccess, BlindAccess};
    for (int i = 0; i < kRecipients; ++i) {
        const AccessLevel level = i < 20 ? OwnerAccess : levels[size_t(i % 4)];
        recipients.push_back({i + 1, QStringLiteral("colleague%1.g%2@bank.example").arg(i).arg(generation), level});
    }
    // The user, in the middle, in another case.
    recipients[kRecipients / 2].email = QStringLiteral("ME@bank.example");
    return recipients;
}

void paintFrame(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    widget.render(&painter);
}

struct ProBench {
    ProBench() {
        stories->proEmail = QStringLiteral("me@bank.example");
        stories->setRecipientList(benchRecipients(0));
        navigator.resize(960, 640);
        screen = new ProSharedVaultInfosScreen(QStringLiteral("sv12/7"), QStringLiteral("Payroll"));
        navigator.push(screen);
        navigator.show();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    std::shared_ptr<RecordingSharingScreenStories> stories = std::make_shared<RecordingSharingScreenStories>();
    ScopedStoryInterface<SharingScreenStories> registration{stories};
    ScopedControlFakes controls;
    Navigator navigator;
    ProSharedVaultInfosScreen* screen = nullptr;
};

void ProInfos_Reload(benchmark::State& state) {
    ProBench bench;
    const std::array answers{benchRecipients(1), benchRecipients(2)};
    size_t next = 0;
    for (auto _ : state) {
        bench.stories->setRecipientList(answers[next++ % 2]);
        paintFrame(*bench.screen);
    }
    if (bench.screen->listModel()->rowCount() < kRecipients) state.SkipWithError("rows missing");
}
BENCHMARK(ProInfos_Reload)->Unit(benchmark::kMillisecond);

void ProInfos_Toggle(benchmark::State& state) {
    ProBench bench;
    // A reader row on screen.
    int64_t id = 0;
    for (const RecipientRow& row : bench.screen->listModel()->rows())
        if (row.kind == RecipientRowKind::recipient && row.checkable && row.key > 20) {
            id = row.key;
            break;
        }
    const int row = bench.screen->rowOfRecipient(id);
    RecipientRowList* list = bench.screen->list();
    bool select = true;
    for (auto _ : state) {
        bench.screen->onToggleRecipientSelect(id, select);
        select = !select;
        list->viewport()->repaint(list->visualRect(bench.screen->listModel()->index(row)));
    }
}
BENCHMARK(ProInfos_Toggle)->Unit(benchmark::kMicrosecond);

void Addition_Rows(benchmark::State& state) {
    auto stories = std::make_shared<RecordingSharingScreenStories>();
    ScopedStoryInterface<SharingScreenStories> registration{stories};
    ScopedControlFakes controls;
    QStringList current;
    for (int i = 0; i < kRecipients; ++i) current << QStringLiteral("colleague%1@bank.example").arg(i * 2);
    std::array<QStringList, 2> answers;
    for (int g = 0; g < 2; ++g)
        for (int i = 0; i < kRecipients; ++i) answers[size_t(g)] << QStringLiteral("colleague%1@bank.example").arg(i + g);
    Navigator navigator;
    navigator.resize(960, 640);
    auto* screen = new ProSharedVaultRecipientAdditionScreen(QStringLiteral("Payroll"), 12, current,
                                                             std::make_shared<ManualDebounceTimers>());
    navigator.push(screen);
    navigator.show();
    for (int i = 0; i < 100; ++i) screen->onSelectEmail(QStringLiteral("colleague%1@bank.example").arg(i * 2 + 1));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    size_t next = 0;
    for (auto _ : state) {
        stories->setCandidates(answers[next++ % 2]);
        paintFrame(*screen);
    }
    if (screen->selectedEmails().size() != 100) state.SkipWithError("selection lost");
}
BENCHMARK(Addition_Rows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarksWithWidgets(argc, argv); }
