#pragma once

// The screenshot gallery's registry. One registration line per screen state,
// in a *Gallery.cpp file beside the screen group's tests:
//
//     TESSARYN_GALLERY_STATE("VaultListScreen", "empty", [](GalleryContext& context) {
//         return std::make_unique<VaultListScreen>();
//     });
//     TESSARYN_GALLERY_STATE_SIZED("Loader", "small", QSize(200, 200), ...);
//     TESSARYN_GALLERY_STATE_OWN_SIZE("PaymentActionMenu", "menu", ...);  // a menu: at its own size
//
// The builder runs once per language, with that language installed and the
// fake stories of tests/support/gui/ registered; the widget it gives is shown
// offscreen at the state's size (960 x 640 unless given; its own size hint
// for an _OWN_SIZE state, as a menu pops up) and photographed to
// <screen>-<state>-<lang>.png. context.after() runs once the photo is taken
// (to hide a loader the state showed, say), the last given first.
//
// A state is named after what it shows. It is photographed once its
// animations have ended, with the pop-ups it opened (menus, a drop-down's
// list) drawn where they opened; a menu or a dialog is shown over the screen
// it opens on. Sample data (names of vaults, accounts, folders) is in the
// picture's language: context.sample("Banks", "Banques").

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

struct GalleryContext {
    QString language;  // "en" or "fr"
    std::vector<std::function<void()>> cleanUps;
    void after(std::function<void()> cleanUp) { cleanUps.push_back(std::move(cleanUp)); }
    bool french() const { return language == QLatin1String("fr"); }
    // Sample data (names a user would type) in the picture's language.
    QString sample(const char* english, const char* french) const {
        return QString::fromUtf8(this->french() ? french : english);
    }
};

// A click of the mouse at point of widget, as the user gives it (press, then
// release): a state opens its menus and dialogs the program's own way.
void galleryClick(QWidget* widget, QPoint point);

struct GalleryState {
    QString screen;
    QString state;
    QSize size;
    std::function<std::unique_ptr<QWidget>(GalleryContext&)> build;
};

class Gallery {
public:
    static constexpr int kDefaultWidth = 960;
    static constexpr int kDefaultHeight = 640;

    static bool add(GalleryState state);
    static const std::vector<GalleryState>& states();
};

#define TESSARYN_GALLERY_CONCAT_(a, b) a##b
#define TESSARYN_GALLERY_CONCAT(a, b) TESSARYN_GALLERY_CONCAT_(a, b)
#define TESSARYN_GALLERY_STATE_SIZED(screen, state, size, ...)                                    \
    static const bool TESSARYN_GALLERY_CONCAT(galleryState_, __COUNTER__) =                          \
        Gallery::add(GalleryState{QStringLiteral(screen), QStringLiteral(state), size, __VA_ARGS__})
#define TESSARYN_GALLERY_STATE_OWN_SIZE(screen, state, ...) TESSARYN_GALLERY_STATE_SIZED(screen, state, QSize(), __VA_ARGS__)
#define TESSARYN_GALLERY_STATE(screen, state, ...)                                                \
    TESSARYN_GALLERY_STATE_SIZED(screen, state, QSize(Gallery::kDefaultWidth, Gallery::kDefaultHeight), __VA_ARGS__)
