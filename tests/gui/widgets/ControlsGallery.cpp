// Screenshot gallery states of the app-wide controls (tests/gallery/).
// Sample values (names, addresses) stand for what the screens pass, in the
// picture's language (context.sample).

#include "gallery/Gallery.h"

#include "business_logic/business_state/app_indicators/SyncState.h"
#include "gui/theme/Icons.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/MessageBoxes.h"
#include "gui/widgets/SearchFooter.h"
#include "gui/widgets/SmallControls.h"
#include "gui/widgets/SpeedDial.h"
#include "gui/widgets/SyncButton.h"
#include "gui/widgets/TabNav.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/TileCard.h"
#include "gui/widgets/ValueButtons.h"
#include "support/gui/RecordingControlFakes.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// Fills pages with sample controls to be pictured in their different states. A registered state
// makes a page with a vertical layout, fills it with controls and returns it; the layouts hand the
// controls to the page, so deleting the page deletes them. The flags and sync states that controls
// follow are static locals, because the controls go on using them after the state's function has
// returned. What a state leaves changed is put back through context.after. Work that needs the
// page on screen, like opening a menu or moving the focus, is queued to the event loop.
std::unique_ptr<QWidget> controlsPage(QLayout*& layoutOut, int margin = 24) {
    auto widget = std::make_unique<QWidget>();
    widget->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(widget.get());
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(16);
    layoutOut = layout;
    return widget;
}

TESSARYN_GALLERY_STATE("Controls", "buttons", [](GalleryContext& context) {
    QLayout* layout;
    auto widget = controlsPage(layout);
    auto* box = static_cast<QVBoxLayout*>(layout);
    // Lays the widgets side by side at their own width, with the stretch taking what is left. They
    // have no parent until addLayout joins the line to the page's layout.
    auto row = [&](std::vector<QWidget*> widgets) {
        auto* line = new QHBoxLayout;
        line->setSpacing(16);
        for (QWidget* w : widgets) line->addWidget(w);
        line->addStretch(1);
        box->addLayout(line);
    };
    const QString save = context.sample("Save", "Enregistrer");
    const QString cancel = context.sample("Cancel", "Annuler");
    const QString edit = context.sample("Edit the credential", "Modifier l'identifiant");
    // Pairs of the same button with a callback and with a null one, which shows the enabled look
    // next to the disabled one.
    row({new FilledPurpleButton([] {}, save), new FilledPurpleButton(nullptr, save), new FilledGreyButton([] {}, cancel),
         new FilledGreyButton(nullptr, cancel)});
    row({new OutlinedTightColoredButton([] {}, edit), new OutlinedTightColoredButton(nullptr, edit),
         new OutlinedTightSmallColoredButton([] {}, edit), new OutlinedTightSmallColoredButton(nullptr, edit)});
    // Two flags, so the show and the hide look of the same button can stand side by side in one
    // picture.
    static ObservableValue<bool> hidden(true);
    static ObservableValue<bool> shown(false);
    const QString password = context.sample("password", "mot de passe");
    row({new ClipboardButton(QStringLiteral("x"), password, true), new ObscureTextButton(hidden, 24, password),
         new ObscureTextButton(shown, 24, password),
         new ClipboardButton(QStringLiteral("x"), password, true, context.sample("Copy", "Copier")),
         new QRButton, new AddFieldButton({})});
    box->addStretch(1);
    return widget;
});

TESSARYN_GALLERY_STATE("Controls", "tileCards", [](GalleryContext& context) {
    QLayout* layout;
    auto widget = controlsPage(layout);
    static ObservableValue<bool> hidden(true);
    layout->addWidget(new TileCard(context.sample("Website", "Site web"),
                                   new TileCardUrlSubtitle(QStringLiteral(
                                       "https://accounts.example-bank.com/login/very/long/path/that/does/not/fit/on/"
                                       "one/line/of/the/card/at/all?session=1234567890")),
                                   [] {},
                                   {new ClipboardButton(QStringLiteral("x"), context.sample("website", "site web"), false)}));
    layout->addWidget(new TileCard(context.sample("Password", "Mot de passe"),
                                   new TileCardTextSubtitle(QStringLiteral("••••••••••••")), [] {},
                                   {new ObscureTextButton(hidden, 24, context.sample("password", "mot de passe")),
                                    new ClipboardButton(QStringLiteral("x"), context.sample("password", "mot de passe"), true)}));
    // The bold tags here must be drawn as typed characters. A subtitle that took its text for
    // markup would lose the tags and turn the word bold.
    layout->addWidget(new TileCard(context.sample("Note", "Note"),
                                   new TileCardTextSubtitle(context.sample("A <b>note</b> from a shared vault, kept as typed.",
                                                                           "Une <b>note</b> d'un coffre partagé, gardée telle que saisie.")),
                                   [] {}));
    layout->addWidget(new TileCard(context.sample("No subtitle", "Sans sous-titre"), nullptr, [] {}));
    static_cast<QVBoxLayout*>(layout)->addStretch(1);
    return widget;
});

std::unique_ptr<QWidget> controlsSearchState(GalleryContext& context, bool showClear, bool open, bool trailing) {
    QLayout* layout;
    auto widget = controlsPage(layout, 16);
    // The stretch comes first so that the footer sits at the bottom of the page, with the space
    // above it free for the open menu.
    static_cast<QVBoxLayout*>(layout)->addStretch(1);
    static ObservableValue<bool> menuOpen(false);
    // The flag is shared by the states built here, so it is set back to closed before the footer
    // reads it.
    menuOpen.setValue(false);
    SearchFooterOptions options;
    options.searchText = showClear ? context.sample("bank", "banque") : QString();
    options.showClear = showClear;
    options.addMenuOpen = &menuOpen;
    options.timers = std::make_shared<ManualDebounceTimers>();
    options.addMenuEntries = {
        new TessarynSpeedDialChild(widget.get(), Icons::icon(u"lock", Qt::white),
                                   context.sample("Add a credential", "Ajouter un identifiant"), [] {}),
        new TessarynSpeedDialChild(widget.get(), Icons::icon(u"folder", Qt::white),
                                   context.sample("Add a folder", "Ajouter un dossier"), [] {}),
        new TessarynSpeedDialChild(
            widget.get(), Icons::icon(u"dialpad", Qt::white),
            context.sample("Import credentials from a file exported by another password manager, with their folders and their notes", "Importer des identifiants depuis un fichier exporté d'un autre gestionnaire de mots de passe, avec leurs dossiers et leurs notes"),
            [] {}),
    };
    if (trailing) options.trailing = {new OutlinedTightColoredButton([] {}, context.sample("Filters", "Filtres"))};
    auto* footer = new SearchFooter(std::move(options));
    layout->addWidget(footer);
    // Clears the flag once the state is over, so that a static left true cannot open the menu of a
    // later state.
    context.after([] { menuOpen.setValue(false); });
    // The queued call runs when control is back in the event loop. The footer is its context
    // object, so the call is dropped if the footer is deleted first.
    if (open) {
        // Opened once the page is shown at its size (the menu sits over the window).
        QMetaObject::invokeMethod(footer, [footer] {
            // Setting the flag is what opens the menu; the animation is then run to its end so the
            // picture does not catch it halfway.
            menuOpen.setValue(true);
            footer->addMenu()->finishAnimation();
        }, Qt::QueuedConnection);
    }
    return widget;
}

TESSARYN_GALLERY_STATE_SIZED("Controls", "searchBar", QSize(720, 200),
                             [](GalleryContext& context) { return controlsSearchState(context, false, false, false); });
TESSARYN_GALLERY_STATE_SIZED("Controls", "searchBarClear", QSize(720, 200),
                             [](GalleryContext& context) { return controlsSearchState(context, true, false, true); });
// The state with an open menu gets a height of 480 instead of 200, since the menu needs room over
// the page.
TESSARYN_GALLERY_STATE_SIZED("Controls", "searchBarMenuOpen", QSize(720, 480),
                             [](GalleryContext& context) { return controlsSearchState(context, true, true, false); });

TESSARYN_GALLERY_STATE_SIZED("Controls", "syncStates", QSize(360, 120), [](GalleryContext&) {
    QLayout* layout;
    auto widget = controlsPage(layout);
    auto* row = new QHBoxLayout;
    static ObservableValue<SyncState> syncing(SyncState::syncing), success(SyncState::success),
        failure(SyncState::failure);
    static ObservableValue<bool> online(true), offline(false);
    // The first and third buttons share the success state and differ in the connection alone,
    // which sets the offline look apart from the sync result.
    row->addWidget(new SyncButton([] {}, success, offline));
    row->addWidget(new SyncButton([] {}, syncing, online));
    row->addWidget(new SyncButton([] {}, success, online));
    row->addWidget(new SyncButton([] {}, failure, online));
    row->addStretch(1);
    static_cast<QVBoxLayout*>(layout)->addLayout(row);
    static_cast<QVBoxLayout*>(layout)->addStretch(1);
    return widget;
});

std::unique_ptr<QWidget> controlsTabState(GalleryContext& context, bool focus) {
    QLayout* layout;
    // No margin, so the tab bar is as wide as the page: with the default 24 on both sides, a page
    // of 650 would leave it 602.
    auto widget = controlsPage(layout, 0);
    const bool fr = context.french();
    std::vector<NavItemDescriptor> items;
    items.push_back({fr ? "Identifiants" : "Credentials", Icons::icon(u"lock", QColor(0x32, 0x32, 0x32)), std::nullopt, true, [] {}, false});
    items.push_back({fr ? "Moyens de paiement" : "Payment methods", Icons::icon(u"dialpad", QColor(0x32, 0x32, 0x32)), std::nullopt, false, [] {}, false});
    items.push_back({fr ? "Appareils" : "Devices", Icons::icon(u"devices", QColor(0x32, 0x32, 0x32)), std::nullopt, false, [] {}, true});
    items.push_back({fr ? "Contacts de confiance" : "Trusted contacts", QIcon(), context.sample("Contacts", "Contacts"), false, [] {}, true});
    // The pictures take the bar above this width (720), exactly at it (650) and below it (400).
    auto* nav = new TabNav(std::move(items), 650);
    layout->addWidget(nav);
    static_cast<QVBoxLayout*>(layout)->addStretch(1);
    // The focus moved by the keyboard, as a user does: Tab from the first tab to the second.
    if (focus) {
        // Focus can be moved once the window is shown, hence the queued call. Both steps are
        // needed: the first puts the focus on a tab without counting as a key, the second sends
        // the Tab key that moves it on.
        QMetaObject::invokeMethod(nav, [nav] {
            nav->items()[0]->setFocus(Qt::OtherFocusReason);
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(nav->items()[0], &tab);
        }, Qt::QueuedConnection);
        // The next states start as after a click: no ring until a key moves the focus.
        context.after([] {
            QWidget somewhere;
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            // sendEvent delivers before it returns, so the widget and the event can live on the
            // stack; the widget is there just to receive the press and is not shown.
            QApplication::sendEvent(&somewhere, &press);
        });
    }
    return widget;
}

TESSARYN_GALLERY_STATE_SIZED("Controls", "tabsFull", QSize(720, 120),
                             [](GalleryContext& context) { return controlsTabState(context, false); });
TESSARYN_GALLERY_STATE_SIZED("Controls", "tabsFullFocus", QSize(650, 120),
                             [](GalleryContext& context) { return controlsTabState(context, true); });
TESSARYN_GALLERY_STATE_SIZED("Controls", "tabsCompact", QSize(400, 120),
                             [](GalleryContext& context) { return controlsTabState(context, true); });

TESSARYN_GALLERY_STATE("Controls", "boxes", [](GalleryContext& context) {
    QLayout* layout;
    auto widget = controlsPage(layout);
    // The bold and opacity08 tags style the text, while the plain b tags, as in a vault name typed
    // by a user, must come out as characters.
    layout->addWidget(new RoundedColoredBox(
        context.sample("The vault <bold>Bank</bold> is shared with <opacity08>ann@example.org</opacity08>. A name with <b>tags</b> stays as typed.", "Le coffre <bold>Banque</bold> est partagé avec <opacity08>ann@example.org</opacity08>. Un nom avec <b>balise</b> reste tel quel."),
        RoundedColoredBoxVariant::blue));
    layout->addWidget(new RoundedColoredBox(
        context.sample("<bold>Warning:</bold> this cannot be undone.", "<bold>Attention :</bold> cette action est définitive."),
        RoundedColoredBoxVariant::red));
    auto* container = new WarningContainer(80);
    auto* inside = new QLabel(context.sample("Keep your backup codes in a safe place: they are the only way to recover your vault.", "Gardez vos codes de secours en lieu sûr : ils sont le seul moyen de récupérer votre coffre-fort."));
    inside->setWordWrap(true);
    container->column()->addWidget(inside);
    layout->addWidget(container);
    layout->addWidget(new AdviceTile(context.sample("This password is reused in 3 credentials.", "Ce mot de passe est réutilisé dans 3 identifiants.")));
    static_cast<QVBoxLayout*>(layout)->addStretch(1);
    return widget;
});

TESSARYN_GALLERY_STATE("Controls", "securityAlerts", [](GalleryContext&) {
    QLayout* layout;
    auto widget = controlsPage(layout);
    // The alert types are listed by hand, so a new one is not pictured until it is added here. The
    // widget finds its text from the type, so no sample is passed.
    for (SecurityAlertType type : {SecurityAlertType::shamirConfigChainIntegrityBroken,
                                   SecurityAlertType::sharingPublicKeyChanged, SecurityAlertType::signingPublicKeyChanged})
        layout->addWidget(new SecurityAlertText(type));
    static_cast<QVBoxLayout*>(layout)->addStretch(1);
    return widget;
});

TESSARYN_GALLERY_STATE_SIZED("Controls", "badgesAndFolders", QSize(520, 200), [](GalleryContext&) {
    QLayout* layout;
    auto widget = controlsPage(layout);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    // Columns are the two kinds of label, rows the flag set and clear; the left alignment stops a
    // label from stretching to its cell's width.
    grid->addWidget(new ProVaultLabel(true), 0, 0, Qt::AlignLeft);
    grid->addWidget(new PersoVaultLabel(true), 0, 1, Qt::AlignLeft);
    grid->addWidget(new ProVaultLabel(false), 1, 0, Qt::AlignLeft);
    grid->addWidget(new PersoVaultLabel(false), 1, 1, Qt::AlignLeft);
    auto* folders = new QHBoxLayout;
    folders->addWidget(new FolderIcon(false, false));
    folders->addWidget(new FolderIcon(false, true));
    folders->addWidget(new FolderIcon(true, false));
    folders->addWidget(new FolderIcon(true, true));
    folders->addStretch(1);
    grid->addLayout(folders, 2, 0, 1, 2);
    static_cast<QVBoxLayout*>(layout)->addLayout(grid);
    static_cast<QVBoxLayout*>(layout)->addStretch(1);
    return widget;
});

TESSARYN_GALLERY_STATE("Controls", "formFields", [](GalleryContext& context) {
    QLayout* layout;
    auto widget = controlsPage(layout);
    // The form is not a child of the page, so the page does not delete it; it has to live as long
    // as the fields may use it and is deleted by hand in context.after.
    Form* form = new Form;
    context.after([form] { delete form; });
    TextFieldOptions name;
    name.decoration = {context.sample("Name", "Nom"),
                       context.sample("My bank", "Ma banque"), QIcon()};
    const QString required = context.sample("This field is required", "Ce champ est obligatoire");
    // Gives the message to show, or nullopt when the text is accepted. The message is captured by
    // value, as the validator is kept by the field and may outlive the local string.
    name.validator = [required](const QString& text) -> std::optional<QString> {
        if (text.isEmpty()) return required;
        return std::nullopt;
    };
    // Made here but placed at index 0 after the loop, so the name ends up above the other fields.
    auto* nameField = new FreezeSafeTextFormField(name);
    TextFieldOptions login;
    login.text = QStringLiteral("ann@example.org");
    login.decoration = {context.sample("Login", "Identifiant"), QString(), QIcon()};
    TextFieldOptions password;
    password.text = QStringLiteral("correct horse battery staple");
    password.obscureText = true;
    password.decoration = {context.sample("Password", "Mot de passe"), QString(), QIcon()};
    TextFieldOptions note;
    note.maxLines = 3;
    note.decoration = {QStringLiteral("Note"), context.sample("Add a note", "Ajouter une note"), QIcon()};
    for (const TextFieldOptions* options : {&login, &password, &note}) {
        auto* field = new FreezeSafeTextFormField(*options);
        layout->addWidget(field);
        form->add(field);
    }
    static_cast<QVBoxLayout*>(layout)->insertWidget(0, nameField);
    form->add(nameField);
    // Runs once the fields are all in the form. The name has no text, so its validator returns the
    // required message and the picture shows the error state.
    form->validate();
    static_cast<QVBoxLayout*>(layout)->addStretch(1);
    return widget;
});

}  // namespace
