// Screenshot gallery states of the toasts, the banners and the offline notice (tests/gallery/).

#include "gallery/Gallery.h"

#include "business_logic/business_state/exceptions/FolderMoveExceptions.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "gui/app/App.h"
#include "gui/widgets/BannerContainer.h"
#include "gui/widgets/OfflineWarning.h"
#include "gui/widgets/TessarynToasts.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <algorithm>

// Named: the gallery is built in unity batches, where registrations of another file share anonymous namespaces.
namespace notifications_gallery {
namespace {

std::unique_ptr<QWidget> appWithToasts(const std::function<void(TessarynToasts&)>& show) {
    auto app = std::make_unique<App>();
    app->resize(Gallery::kDefaultWidth, Gallery::kDefaultHeight);
    show(*shellToasts());
    return app;
}

// Sample texts are the program's own, through the catalogue: French pictures show French.
QString catalogued(const char* context, const char* text) { return QCoreApplication::translate(context, text); }

// The words of a program's text, over and over.
QStringList sampleWords() {
    return catalogued("ProDeviceListView",
                      "This device will not be able to connect to this vault anymore. You will "
                      "still be able to enroll another device. Your data will not be deleted "
                      "from the server.")
        .split(u' ', Qt::SkipEmptyParts);
}

// Whole words of the sample, from word start on, then an ellipsis: the most
// words that keep it within length characters.
QString wordsFrom(const QStringList& words, qsizetype start, int length) {
    QString text;
    for (qsizetype i = start;; ++i) {
        const QString& word = words[i % words.size()];
        const qsizetype grown = text.size() + (text.isEmpty() ? 0 : 1) + word.size();
        if (grown + 1 > length) break;
        if (!text.isEmpty()) text += u' ';
        text += word;
    }
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text + QChar(0x2026);
}

// Exactly length characters, all of them seen: whole words and an ellipsis,
// never a word cut in two (starting from a later word of the sample where the
// first ones give no such length).
QString sampleText(int length) {
    const QStringList words = sampleWords();
    for (qsizetype start = 0; start < words.size(); ++start) {
        const QString text = wordsFrom(words, start, length);
        if (text.size() == length) return text;
    }
    return wordsFrom(words, 0, length);
}

// The longest text of whole words and an ellipsis that a toast shows whole
// on its twelve lines (its own cut of a longer text may fall inside a word).
QString twelveLineText() {
    const QStringList words = sampleWords();
    QString fitting;
    for (int length = 200; length < 2000; ++length) {
        const QString text = wordsFrom(words, 0, length);
        TessarynToastWidget toast(NotificationType::error, text);
        if (toast.lines().join(u' ').simplified() != text.simplified()) break;
        fitting = text;
    }
    return fitting;
}

EmergencyMessage emergencyMessage(bool withLink) {
    EmergencyMessage message;
    message.texts = {
        {QStringLiteral("fr"),
         QStringLiteral("Nos serveurs de synchronisation rencontrent des lenteurs depuis 14 h. Vos coffres restent "
                        "disponibles hors ligne ; les modifications seront envoyées dès le retour à la normale. "
                        "<b>Pas de balise</b> : ce texte vient du serveur.")},
        {QStringLiteral("en"),
         QStringLiteral("Our synchronisation servers have been slow since 2 pm. Your vaults remain available offline; "
                        "changes will be sent as soon as things are back to normal. <b>No markup</b>: this text "
                        "comes from the server.")},
    };
    if (withLink) message.link = QStringLiteral("https://status.tessaryn.invalid/incidents/42");
    return message;
}

// An App whose banner slot holds a container over values owned by the state.
std::unique_ptr<QWidget> appWithBanners(GalleryContext& context, bool socketFailure,
                                        std::optional<EmergencyMessageBannerState> emergency,
                                        std::optional<QString> storageFailure = std::nullopt) {
    auto* socket = new ObservableValue<bool>(socketFailure);
    auto* state = new ObservableValue<EmergencyMessageBannerState>(emergency.value_or(EmergencyMessageBannerState{}));
    auto* storage = new ObservableValue<StorageWriteHealth>(StorageWriteHealth{storageFailure});
    context.after([socket, state, storage] {
        delete socket;
        delete state;
        delete storage;
    });
    auto app = std::make_unique<App>();
    BannerContainer::install(app->bannerSlot(), *socket, *state, storage);
    return app;
}

TESSARYN_GALLERY_STATE("Toast", "info", [](GalleryContext&) {
    return appWithToasts([](TessarynToasts& toasts) {
        toasts.info(catalogued("AppDialog", "Url") + catalogued("ClipboardButton", " copied to clipboard"));
    });
});
TESSARYN_GALLERY_STATE("Toast", "success", [](GalleryContext&) {
    return appWithToasts([](TessarynToasts& toasts) { toasts.success(catalogued("DefinePassword", "Password saved")); });
});
TESSARYN_GALLERY_STATE("Toast", "warning", [](GalleryContext&) {
    return appWithToasts([](TessarynToasts& toasts) {
        toasts.warning(catalogued("ClipboardButton", "Could not copy content to clipboard."));
    });
});
TESSARYN_GALLERY_STATE("Toast", "error", [](GalleryContext&) {
    return appWithToasts([](TessarynToasts&) { showErrorToast(std::make_exception_ptr(std::runtime_error("x"))); });
});
// A change that could not be saved on this device, with the system's
// reason (in the language a French desktop gives it in), and a move kept.
TESSARYN_GALLERY_STATE("Toast", "not-saved", [](GalleryContext& context) {
    const QString reason = context.sample("No space left on device", "Aucun espace disponible sur le périphérique");
    return appWithToasts([reason](TessarynToasts&) {
        showErrorToast(std::make_exception_ptr(StorageWriteException(QStringLiteral("v6-vault1.DATA.txt"), reason)));
    });
});
TESSARYN_GALLERY_STATE("Toast", "move-not-saved", [](GalleryContext& context) {
    const QString reason = context.sample("Read-only file system", "Système de fichiers accessible en lecture seulement");
    return appWithToasts([reason](TessarynToasts&) {
        showErrorToast(std::make_exception_ptr(MoveNotSavedElementKeptException(reason)));
    });
});
// An action that needs the server while it cannot be reached.
TESSARYN_GALLERY_STATE("Toast", "server-unreachable", [](GalleryContext&) {
    return appWithToasts([](TessarynToasts&) {
        showErrorToast(std::make_exception_ptr(ServerUnreachableError(ServerUnreachableError::Reason::hostNotFound)));
    });
});
TESSARYN_GALLERY_STATE("Toast", "49-characters", [](GalleryContext&) {
    return appWithToasts([](TessarynToasts& toasts) { toasts.error(sampleText(49)); });
});
TESSARYN_GALLERY_STATE("Toast", "50-characters", [](GalleryContext&) {
    return appWithToasts([](TessarynToasts& toasts) { toasts.error(sampleText(50)); });
});
TESSARYN_GALLERY_STATE("Toast", "twelve-lines", [](GalleryContext&) {
    return appWithToasts([](TessarynToasts& toasts) { toasts.error(twelveLineText()); });
});
TESSARYN_GALLERY_STATE("Toast", "markup-and-long-word", [](GalleryContext& context) {
    return appWithToasts([&context](TessarynToasts& toasts) {
        toasts.info(context.sample("<b>Not bold</b> https://a-very-long-host-name-without-any-break.tessaryn.invalid/x",
                                   "<b>Pas en gras</b> https://a-very-long-host-name-without-any-break.tessaryn.invalid/x"));
    });
});
TESSARYN_GALLERY_STATE("Toast", "three-at-once", [](GalleryContext&) {
    return appWithToasts([](TessarynToasts& toasts) {
        toasts.notifyWidgetMultiple({{catalogued("CredentialsView", "Folder created"), NotificationType::success},
                                     {catalogued("ClipboardButton", "Could not copy content to clipboard."),
                                      NotificationType::warning},
                                     {catalogued("CredentialsView", "Cannot create folder"), NotificationType::error}});
    });
});

// Stacked toasts of one, several and two lines: each the same gap above the one before it.
TESSARYN_GALLERY_STATE("Toast", "three-of-different-heights", [](GalleryContext&) {
    return appWithToasts([](TessarynToasts& toasts) {
        toasts.notifyWidgetMultiple({{catalogued("CredentialsView", "Folder created"), NotificationType::success},
                                     {sampleText(90), NotificationType::error},
                                     {sampleText(40), NotificationType::warning}});
    });
});

TESSARYN_GALLERY_STATE("BannerContainer", "emergency-collapsed", [](GalleryContext& context) {
    return appWithBanners(context, false, EmergencyMessageBannerState{false, emergencyMessage(true)});
});
TESSARYN_GALLERY_STATE("BannerContainer", "emergency-expanded-link", [](GalleryContext& context) {
    return appWithBanners(context, false, EmergencyMessageBannerState{true, emergencyMessage(true)});
});
TESSARYN_GALLERY_STATE("BannerContainer", "emergency-expanded-no-link", [](GalleryContext& context) {
    return appWithBanners(context, false, EmergencyMessageBannerState{true, emergencyMessage(false)});
});
TESSARYN_GALLERY_STATE_SIZED("BannerContainer", "emergency-expanded-narrow", QSize(480, 640), [](GalleryContext& context) {
    return appWithBanners(context, false, EmergencyMessageBannerState{true, emergencyMessage(true)});
});
TESSARYN_GALLERY_STATE("BannerContainer", "emergency-default-text", [](GalleryContext& context) {
    return appWithBanners(context, false, EmergencyMessageBannerState{true, EmergencyMessage{}});
});
TESSARYN_GALLERY_STATE("BannerContainer", "socket", [](GalleryContext& context) {
    return appWithBanners(context, true, std::nullopt);
});
TESSARYN_GALLERY_STATE("BannerContainer", "storage-full", [](GalleryContext& context) {
    // The system's reason, in the language a French desktop gives it in.
    return appWithBanners(context, false, std::nullopt,
                          context.sample("No space left on device", "Aucun espace disponible sur le périphérique"));
});
TESSARYN_GALLERY_STATE("BannerContainer", "both", [](GalleryContext& context) {
    return appWithBanners(context, true, EmergencyMessageBannerState{true, emergencyMessage(true)});
});
TESSARYN_GALLERY_STATE_SIZED("BannerContainer", "both-narrow", QSize(480, 640), [](GalleryContext& context) {
    return appWithBanners(context, true, EmergencyMessageBannerState{false, emergencyMessage(true)});
});

TESSARYN_GALLERY_STATE_SIZED("OfflineWarning", "pro-offline", QSize(960, 160), [](GalleryContext& context) {
    auto* online = new ObservableValue<bool>(false);
    auto* vault = new ObservableValue<std::optional<CurrentVault>>(CurrentVault{1, true});
    context.after([online, vault] {
        delete online;
        delete vault;
    });
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page.get());
    layout->addWidget(new OfflineWarning(*online, *vault));
    layout->addStretch(1);
    return page;
});
TESSARYN_GALLERY_STATE_SIZED("OfflineWarning", "pro-offline-narrow", QSize(360, 200), [](GalleryContext& context) {
    auto* online = new ObservableValue<bool>(false);
    auto* vault = new ObservableValue<std::optional<CurrentVault>>(CurrentVault{1, true});
    context.after([online, vault] {
        delete online;
        delete vault;
    });
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page.get());
    layout->addWidget(new OfflineWarning(*online, *vault));
    layout->addStretch(1);
    return page;
});

}  // namespace
}  // namespace notifications_gallery
