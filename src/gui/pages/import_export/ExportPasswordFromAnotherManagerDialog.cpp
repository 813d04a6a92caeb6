/*
 * Turns one guide into the content of a dialog: the constructor walks the steps in their order and
 * appends, for each kind, a sentence, a row with an address and its copy button, or a row with the
 * menu sentence and an icon. The order of the steps is thus the reading order, and the closing
 * action is added after them.
 */
#include "gui/pages/import_export/ExportPasswordFromAnotherManagerDialog.h"

#include "gui/app/Route.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/ValueButtons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The label has no parent yet: the layout it is added to hands it to the dialog. Plain text keeps
// a sentence or an address from being read as rich text, should it hold angle brackets.
QLabel* guideSentence(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(OstrelFont::bodyNormal().font);
    return label;
}

}  // namespace

ExportPasswordFromAnotherManagerDialog::ExportPasswordFromAnotherManagerDialog(const PasswordManagerData& data,
                                                                               QWidget* parent)
    : AppDialog({}, parent) {
    setTitle(tr("How to export my passwords?"));
    for (const GuideStep& step : data.steps) {
        switch (step.kind) {
        case GuideStep::Kind::text:
            contentLayout()->addWidget(guideSentence(step.value));
            break;
        case GuideStep::Kind::link: {
            // The address as text, and its copy button (not a secret).
            auto* row = new QHBoxLayout;
            auto* address = guideSentence(step.value);
            // The address can also be selected with the mouse, as a second way to copy it.
            address->setTextInteractionFlags(Qt::TextSelectableByMouse);
            row->addWidget(address, 1);
            auto* copy = new ClipboardButton(step.value, tr("Link"), false, tr("Link"));
            copy->setToolTip(copy->accessibleName());
            // Enter presses CLOSE, the default: the copy is pressed, never taken by Enter on opening.
            copy->setProperty(Route::kNoInitialFocus, true);
            row->addWidget(copy, 0, Qt::AlignVCenter);
            contentLayout()->addLayout(row);
            break;
        }
        case GuideStep::Kind::menuIcon: {
            auto* row = new QHBoxLayout;
            row->addWidget(
                guideSentence(tr("Export your passwords from the menu at the top of the password list with this icon:")),
                1);
            auto* icon = new QLabel;
            icon->setPixmap(Icons::pixmap(step.value, TessarynColors::icon, 24, devicePixelRatioF()));
            // Names the label after its icon, so that it can be looked up: a step holding
            // more_vert gives menuIcon_more_vert.
            icon->setObjectName(QStringLiteral("menuIcon_") + step.value);
            row->addWidget(icon, 0, Qt::AlignVCenter);
            contentLayout()->addLayout(row);
            break;
        }
        }
    }
    m_close = addClosingAction(tr("Close"));
}
