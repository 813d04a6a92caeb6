#pragma once

// Cards shared by the bodies of credential rows:
//
// - NoAccessContentCard: stands in for a secret the user may not see: a white
//   card without elevation, the field's title and "Forbidden access." in
//   italics. The secret never reaches it.
// - NoteCard: without the right to see secrets, a NoAccessContentCard "Note";
//   otherwise a card "Note" without subtitle and a see button (eye, "See the
//   note"); a tap anywhere opens NoteDialog. The card never shows the note.
// - NoteDialog: "Note" over the note in a read-only, selectable, scrolling
//   plain-text view, and one "CLOSE" button.

#include "gui/widgets/AppDialogs.h"

#include <QFrame>
#include <QString>

class QPlainTextEdit;
class TessarynButton;
class TileCard;

class NoAccessContentCard : public QFrame {
    Q_OBJECT
public:
    explicit NoAccessContentCard(const QString& title, QWidget* parent = nullptr);
};

class NoteCard : public QWidget {
    Q_OBJECT
public:
    NoteCard(QString note, bool maySee, QWidget* parent = nullptr);

    // Null without the right to see the note.
    TileCard* card() const { return m_card; }
    TessarynButton* seeButton() const { return m_see; }
    void openNote();

private:
    QString m_note;
    TileCard* m_card = nullptr;
    TessarynButton* m_see = nullptr;
};

class NoteDialog : public AppDialog {
    Q_OBJECT
public:
    explicit NoteDialog(const QString& note, QWidget* parent = nullptr);
    QPlainTextEdit* view() const { return m_view; }

private:
    QPlainTextEdit* m_view;
};
