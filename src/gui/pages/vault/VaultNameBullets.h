#pragma once

// The lines naming a vault, one row each, full width: a 12-wide indent, "•"
// and a no-break space, then on the first line the small vault badge
// ("PERSO" when there is one line, "PRO" otherwise) and a 12-wide gap; the
// first line's text in bodySemiBold, the others in bodyItalic. The lines come
// from the vault list or a Pro server: shown as plain text.

#include <QStringList>
#include <QWidget>

class VaultNameBullets : public QWidget {
    Q_OBJECT
public:
    explicit VaultNameBullets(const QStringList& lines, QWidget* parent = nullptr);
};
