/*
 * Lays out a bottom sheet with two exclusive choices and acts on the one selected when Continue is
 * pressed. Any state but a checked biometry choice just finishes the route. Otherwise an
 * asynchronous call is started, and the sheet stays open until one of its two callbacks closes it
 * and shows a toast. Those callbacks can come after the sheet is gone, so they reach it through a
 * guarded pointer.
 */
#include "gui/pages/vault/screens/OnBoardBiometryView.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/services/StoryInterface.h"
#include "gui/services/VaultEntranceStories.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/Buttons.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

OnBoardBiometryView::OnBoardBiometryView(QWidget* parent) : ModalRoute(parent) {
    setBottomSheet(true);
    setMaximumCardWidth(720);
    QVBoxLayout* layout = cardLayout();

    // The row is placed first to sit at the top, but stays without its button until the end of the
    // constructor, when the other controls exist.
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    layout->addLayout(closeRow);
    // The dialogs' title.
    QLabel* title = makeDialogTitle(tr("Biometric authentication"));
    title->setObjectName(QStringLiteral("sheetTitle"));
    layout->addWidget(title);
    layout->addSpacing(16);

    // A button group is exclusive by default, so checking one radio button unchecks the other
    // although each has its own row. Neither is checked here, which leaves the sheet without a
    // preselected answer.
    auto* group = new QButtonGroup(this);
    const auto choiceRow = [&](const QString& text, const char* iconName) {
        auto* row = new QHBoxLayout;
        auto* radio = new QRadioButton(text);
        radio->setFont(OstrelFont::bodyNormal().font);
        group->addButton(radio);
        row->addWidget(radio, 1);
        auto* icon = new QLabel;
        icon->setPixmap(Icons::pixmap(QString::fromLatin1(iconName), TessarynColors::icon, 24, devicePixelRatioF()));
        row->addWidget(icon);
        layout->addLayout(row);
        return radio;
    };
    m_biometry = choiceRow(tr("Unlock with fingerprint or facial recognition"), "fingerprint");
    m_password = choiceRow(tr("Unlock with password only"), "lock");
    layout->addSpacing(12);

    auto* infoRow = new QHBoxLayout;
    auto* infoIcon = new QLabel;
    infoIcon->setPixmap(Icons::pixmap(u"info", TessarynColors::icon, 20, devicePixelRatioF()));
    infoRow->addWidget(infoIcon);
    auto* info = new QLabel(tr("You will be able to change this setting later"));
    info->setWordWrap(true);
    info->setFont(OstrelFont::hintRegular().font);
    infoRow->addWidget(info, 1);
    layout->addLayout(infoRow);
    layout->addSpacing(16);

    auto* continueButton = new FilledPurpleButton([this] { onContinue(); }, tr("Continue"));
    m_continue = continueButton;
    layout->addWidget(continueButton, 0, Qt::AlignHCenter);
    setDefaultButton(continueButton);

    // The close button, after the controls in Tab order.
    closeRow->addWidget(new CloseButton([this] { finish(); }));
}

// Testing only the biometry button covers two cases at once: the password choice and no choice at
// all.
void OnBoardBiometryView::onContinue() {
    if (!m_biometry->isChecked()) {
        finish();
        return;
    }
    // The call may outlast the sheet, so the callbacks hold a QPointer, which turns null when the
    // sheet is destroyed, instead of this.
    QPointer<OnBoardBiometryView> self(this);
    const auto closeShown = [self] {
        if (self && self->navigator()) self->navigator()->popRoute(self);
    };
    // The first callback is the failure, the second the success. Each checks the sheet before
    // doing anything, so a sheet closed in the meantime brings neither a pop nor a toast. After
    // closeShown() they no longer touch the sheet, since the pop may end its life; tr() is static
    // and needs no object.
    fireAndForget(storyInterface<VaultEntranceStories>().enableBiometryForCurrentVault(
                      [closeShown, self] {
                          if (!self || !self->navigator()) return;
                          closeShown();
                          TessarynNotifications::error(tr("Cannot activate biometry"));
                      },
                      [closeShown, self] {
                          if (!self || !self->navigator()) return;
                          closeShown();
                          TessarynNotifications::success(tr("Biometry activated"));
                      }),
                  QStringLiteral("enableBiometryForCurrentVault"));
}
