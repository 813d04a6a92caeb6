// The application shell under the application style sheet, offscreen:
// pushing a page of 100 themed controls and drawing its first frame, popping
// it and drawing the frame below (each should fit in one frame, 16 ms), and
// the App root's first frame. Medians over repetitions of ten iterations
// (the untimed half of each iteration is as heavy as the timed one).

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/services/ShellServices.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/OstrelFont.h"
#include "support/gui/RecordingShellServices.h"

#include "QtWidgetsBenchmarkMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

namespace {

// 25 rows of a label, a text field, a check box and a button.
class HundredControlsPage : public Route {
public:
    HundredControlsPage() : Route(QStringLiteral("HundredControlsPage")) {
        auto* grid = new QGridLayout(this);
        for (int row = 0; row < 25; ++row) {
            auto* label = new QLabel(QStringLiteral("Field %1").arg(row), this);
            label->setFont(OstrelFont::bodySemiBold().font);
            grid->addWidget(label, row, 0);
            auto* field = new QLineEdit(this);
            field->setPlaceholderText(QStringLiteral("Value"));
            grid->addWidget(field, row, 1);
            auto* box = new QCheckBox(QStringLiteral("Option"), this);
            box->setProperty("toggleSwitch", row % 2 == 0);
            grid->addWidget(box, row, 2);
            grid->addWidget(new QPushButton(QStringLiteral("Save"), this), row, 3);
        }
    }
};

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct ShownApp {
    ShownApp() {
        app.resize(960, 1400);  // the 25 rows at their minimum height
        app.show();
        settle();
        app.repaint();
    }
    App app;
};

void BM_PushPageOf100Controls(benchmark::State& state) {
    ShownApp shown;
    for (auto _ : state) {
        shown.app.navigator().push(new HundredControlsPage);
        shown.app.repaint();
        state.PauseTiming();
        shown.app.navigator().pop();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PushPageOf100Controls)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PopPageOf100Controls(benchmark::State& state) {
    ShownApp shown;
    for (auto _ : state) {
        state.PauseTiming();
        shown.app.navigator().push(new HundredControlsPage);
        shown.app.repaint();
        state.ResumeTiming();
        shown.app.navigator().pop();
        shown.app.repaint();
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PopPageOf100Controls)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_AppFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        auto app = std::make_unique<App>();
        app->resize(960, 640);
        app->show();
        app->repaint();
        state.PauseTiming();
        app.reset();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AppFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // The recording shell services stand in for the stories; they go before the application does.
    std::optional<ScopedStoryInterface<ShellServices>> shell(std::in_place, std::make_shared<RecordingShellServices>());
    return runBenchmarksWithWidgets(argc, argv, [&shell] {
        hideLoader();
        shell.reset();
    });
}
