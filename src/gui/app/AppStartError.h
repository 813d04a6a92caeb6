#pragma once

// The root shown instead of App when the start failed: the same theme, and a
// page whose body is AppStartErrorTranslatedMessage. Nothing on it can be
// acted on; the process must be restarted.
//
// AppStartErrorTranslatedMessage: a scrollable column with 8 of margin, holding
// the three paragraphs (one centred text, blank lines between) in the
// language in force:
//   "The app could not initialize." / "L'application n'a pas pu s'initialiser."
//   "Do not uninstall the app because that would remove your data." /
//   "Ne désinstallez pas l'application pour ne pas perdre vos données."
//   "Write to <support e-mail>." / "Écrivez à <support e-mail>."
// then, 64 below, the error's text and under it the stack, in #E53E3E, plain
// text that can be selected and copied (no stack for an error told in words,
// a user error such as a full disk). Neither carries decrypted data.
// Every text wraps to the window's width, within a word when a word (a long
// address, a templated frame of the stack) is wider than a line.

#include <QString>
#include <QTextEdit>
#include <QWidget>

#include <exception>

class QWheelEvent;

// Plain text, selectable and copyable, wrapped at word boundaries or anywhere
// within a word longer than a line, as high as its text for the width given.
class SelectableText : public QTextEdit {
    Q_OBJECT

public:
    SelectableText(const QString& text, Qt::Alignment alignment, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    Qt::Alignment alignment() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Never scrolls itself (it is as high as its text): the page around it does.
    void wheelEvent(QWheelEvent* event) override;
};

class AppStartErrorTranslatedMessage : public QWidget {
    Q_OBJECT

public:
    AppStartErrorTranslatedMessage(const QString& errorText, const QString& stackTrace, const QString& supportEmail,
                                   QWidget* parent = nullptr);

    SelectableText* messageText() const { return m_message; }
    SelectableText* errorText() const { return m_error; }
    SelectableText* stackText() const { return m_stack; }

private:
    SelectableText* m_message;
    SelectableText* m_error;
    SelectableText* m_stack;
};

class AppStartError : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMargin = 8;
    static constexpr int kErrorGap = 64;

    // supportEmail: the build's support address (DeploymentSettings).
    AppStartError(const QString& errorText, const QString& stackTrace, const QString& supportEmail,
                  QWidget* parent = nullptr);

    // The error's text: its sentence in the installed language when its kind
    // has one (TessarynCoreExceptionTranslations), then its technical form
    // (describeException) for the support; and its stack: none for a user
    // error (UserException), else the exception's own when it carries one,
    // else catchSiteStack.
    static QString errorTextOf(const std::exception_ptr& error);
    static QString stackOf(const std::exception_ptr& error, const QString& catchSiteStack);

    AppStartErrorTranslatedMessage* message() const { return m_message; }

private:
    AppStartErrorTranslatedMessage* m_message;
};
