// The screenshot gallery (tests/gallery/CMakeLists.txt):
//   tessaryn_gallery <output directory> [<screen or screen-state prefix>...]
//   tessaryn_gallery --check [<screen or screen-state prefix>...]
// Writes <screen>-<state>-<lang>.png for every registered state in English and
// French, and prints one line per file. The screens are those the program
// registers at start (registerAppScreens), so each state shows what the
// program would. --check builds every state (in English) without writing
// anything and fails when one of them shows a placeholder page (a screen the
// program does not register) or builds no widget.
//
// A state is photographed once its animations have ended, with the pop-up
// menus it opened drawn where they opened.

#include "gallery/Gallery.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/services/AppScreens.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/ShellServices.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/TessarynThemeData.h"
#include "support/gui/RecordingShellServices.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// Ends every animation of a finite length that is running under root (fades,
// slides, a menu opening), as if its time had passed: a state is photographed
// as it looks once it has settled. Endless ones (spinners) go on.
void finishAnimations(QObject* root) {
    for (QAbstractAnimation* animation : root->findChildren<QAbstractAnimation*>()) {
        if (animation->state() == QAbstractAnimation::Running && animation->totalDuration() > 0)
            animation->setCurrentTime(animation->totalDuration());
    }
}

// A state's pop-ups (menus, a drop-down's list) are windows of their own:
// drawn into the picture where they opened, over the screen they opened on.
void paintPopups(QPixmap& picture, QWidget* widget) {
    QPainter painter(&picture);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == widget || !top->isVisible() || top->windowType() != Qt::Popup) continue;
        painter.drawPixmap(top->geometry().topLeft() - widget->mapToGlobal(QPoint(0, 0)), top->grab());
    }
}

bool selected(const GalleryState& state, const QStringList& filters) {
    if (filters.isEmpty()) return true;
    const QString name = state.screen + u'-' + state.state;
    for (const QString& filter : filters) {
        if (name.startsWith(filter)) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen, on a screen larger than any state: pop-ups (menus, a
    // drop-down's list) open where they would in the window, never pushed
    // back by the edge of the platform's default 800 x 600 screen.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QString screenConfig = QDir::temp().filePath(QStringLiteral("tessaryn-gallery-screen-%1.json").arg(getpid()));
    if (platform.isEmpty() || platform == "offscreen") {
        QFile config(screenConfig);
        if (config.open(QIODevice::WriteOnly)) {
            config.write(R"({"screens": [{"name": "gallery", "x": 0, "y": 0, "width": 2560, "height": 1600,
                             "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            config.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screenConfig.toLocal8Bit());
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    QApplication app(argc, argv);
    QFile::remove(screenConfig);
    TessarynCryptographyV2::initSync();
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: tessaryn_gallery <output directory> [<screen>[-<state>]...]\n");
        return 2;
    }
    const bool check = arguments.first() == QLatin1String("--check");
    const QString output = check ? QString() : arguments.first();
    const QStringList filters = arguments.mid(1);
    if (!check && !QDir().mkpath(output)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(output));
        return 1;
    }
    TessarynThemeData::install();
    registerAppScreens();
    ScopedStoryInterface<ShellServices> shell(std::make_shared<RecordingShellServices>());

    int written = 0;
    int failed = 0;
    // The check needs one language: which screens a state shows does not depend on it.
    const std::vector<AppLanguage> languages =
        check ? std::vector<AppLanguage>{AppLanguage::english} : std::vector<AppLanguage>{AppLanguage::english, AppLanguage::french};
    for (const AppLanguage language : languages) {
        AppLocalizations::install(language);
        const QString languageName = AppLocalizations::current().localeName();
        for (const GalleryState& state : Gallery::states()) {
            if (!selected(state, filters)) continue;
            GalleryContext context{languageName, {}};
            std::unique_ptr<QWidget> widget = state.build(context);
            const QString name = state.screen + u'-' + state.state + u'-' + languageName;
            if (!widget) {
                std::fprintf(stderr, "%s: no widget\n", qPrintable(name));
                ++failed;
                continue;
            }
            widget->resize(state.size.isValid() ? state.size : widget->sizeHint());
            widget->show();
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            for (int round = 0; round < 3; ++round) {
                finishAnimations(widget.get());
                for (QWidget* top : QApplication::topLevelWidgets()) finishAnimations(top);
                QApplication::processEvents();
            }
            const QString file = output + u'/' + name + QStringLiteral(".png");
            if (check) {
                // The placeholder's own state shows one on purpose.
                const QList<PlaceholderPage*> placeholders = widget->findChildren<PlaceholderPage*>();
                if (state.screen != QLatin1String("PlaceholderPage") &&
                    (!placeholders.isEmpty() || qobject_cast<PlaceholderPage*>(widget.get()))) {
                    std::fprintf(stderr, "%s shows the placeholder of %s\n", qPrintable(name),
                                 qPrintable(placeholders.isEmpty() ? state.screen : placeholders.first()->routeName()));
                    ++failed;
                } else {
                    ++written;
                }
            } else {
                QPixmap picture = widget->grab();
                paintPopups(picture, widget.get());
                if (picture.save(file)) {
                    std::printf("%s\n", qPrintable(file));
                    ++written;
                } else {
                    std::fprintf(stderr, "could not write %s\n", qPrintable(file));
                    ++failed;
                }
            }
            widget.reset();
            // Last set up, first undone: a fake registered over another gives it back.
            for (auto cleanUp = context.cleanUps.rbegin(); cleanUp != context.cleanUps.rend(); ++cleanUp) (*cleanUp)();
            hideLoader();
            QApplication::processEvents();
        }
    }
    AppLocalizations::install(AppLanguage::english);
    std::printf(check ? "%d states checked\n" : "%d screenshots written\n", written);
    return failed == 0 && written > 0 ? 0 : 1;
}
