#pragma once

// Looks up colleagues by e-mail on the company's Pro server, lets the user
// pick several and gives them access to the Pro shared vault. The search
// field sits in the app bar; each change waits 200 ms (at most one pending
// change) before it becomes the search text, which searches from 3
// characters. The list: the notice, the candidates (current recipients greyed
// and not selectable), then the picked addresses in the order picked. The
// extended floating button "Add N users" asks a confirmation and runs the
// addition; the answers for every address are shown together when it ends.
// The screen closes with true, after the next frame, once every address was
// added; after a partial failure the added addresses count as recipients and
// the refused ones stay picked.

#include "gui/app/Route.h"
#include "gui/services/SharingScreenStories.h"

#include <QCoroTask>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class DebounceTimers;
class FloatingActionButton;
class FreezeSafeTextField;
class IconButton;
class Loader;
class QLabel;
class QPushButton;
class QStackedWidget;
class RecipientRowList;
class RecipientRowModel;

class ProSharedVaultRecipientAdditionScreen : public Route {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{200};

    ProSharedVaultRecipientAdditionScreen(QString name, int64_t sharedVaultId, QStringList currentEmails,
                                          std::shared_ptr<DebounceTimers> timers = {}, QWidget* parent = nullptr);
    ~ProSharedVaultRecipientAdditionScreen() override;

    FreezeSafeTextField* searchField() const { return m_field; }
    QPushButton* clearButton() const;
    RecipientRowList* list() const { return m_list; }
    RecipientRowModel* listModel() const { return m_model; }
    FloatingActionButton* addButton() const { return m_add; }
    // The candidate part's message ("No result.", "Please type…"), the error text and its Retry.
    QLabel* messageLabel() const { return m_message; }
    QPushButton* retryButton() const { return m_retry; }
    // What the candidate part shows.
    enum class CandidatePart { loading, error, message, rows };
    CandidatePart candidatePart() const { return m_part; }

    const QString& searchText() const { return m_searchText; }
    const QStringList& selectedEmails() const { return m_selected; }
    bool isCurrentRecipient(const QString& email) const;

    // The handlers (also the widgets' own).
    void onChanged(const QString& text);
    void onSelectEmail(const QString& email);
    QCoro::Task<> onSubmit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void setSearchText(const QString& text);

    QString m_name;
    int64_t m_sharedVaultId;
    QSet<QString> m_current;  // lower-cased, trimmed
    std::shared_ptr<DebounceTimers> m_timers;
    std::optional<uint64_t> m_pending;
    QString m_searchText;
    QStringList m_selected;
    QStringList m_candidates;  // the rows shown, in the server's order
    std::unique_ptr<RecipientCandidateListHook> m_hook;
    CandidatePart m_part = CandidatePart::message;
    FreezeSafeTextField* m_field = nullptr;
    IconButton* m_clear = nullptr;
    QWidget* m_header = nullptr;
    QStackedWidget* m_status = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_retry = nullptr;
    Loader* m_loader = nullptr;
    RecipientRowModel* m_model = nullptr;
    RecipientRowList* m_list = nullptr;
    FloatingActionButton* m_add = nullptr;
    bool m_submitting = false;
    bool m_focusedOnce = false;
};
