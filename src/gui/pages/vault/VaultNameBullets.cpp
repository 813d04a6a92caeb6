/*
 * Builds one row per line, in order, with a bullet before each and a badge on the first. The badge
 * depends on the number of lines alone, not on their text: one line gives the single-vault badge,
 * three lines give the other one on the first row and plain italic rows below. An empty list
 * leaves the widget without rows.
 */
#include "gui/pages/vault/VaultNameBullets.h"

#include "gui/l10n/ExternalText.h"
#include "gui/theme/OstrelFont.h"
#include "gui/widgets/SmallControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

VaultNameBullets::VaultNameBullets(const QStringList& lines, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(12, 0, 0, 0);
        row->setSpacing(0);
        auto* bullet = new QLabel(QStringLiteral("\u2022\u00A0"));
        bullet->setFont(OstrelFont::bodyNormal().font);
        row->addWidget(bullet);
        if (i == 0) {
            if (lines.size() == 1) row->addWidget(new PersoVaultLabel);
            else row->addWidget(new ProVaultLabel);
            row->addSpacing(12);
        }
        auto* text = new QLabel(externalDisplayText(lines.at(i)));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setFont(i == 0 ? OstrelFont::bodySemiBold().font : OstrelFont::bodyItalic().font);
        text->setObjectName(QStringLiteral("vaultNameLine"));
        // The stretch gives the text all the width left in the row, which it needs to wrap there.
        row->addWidget(text, 1);
        // The row has no parent until now; adding it to the column is what makes its labels
        // children of this widget.
        column->addLayout(row);
    }
}
