#pragma once

// The bar the vault screen shows instead of its own in selection mode (56
// high): a close button that leaves selection mode, the count of selected
// elements, then "Unselect all", "Select all", a gap, "Move to folder" and
// "Delete selected items". The three that act on the selection are disabled
// while it is empty.
//
// - Select all takes every credential of the filtered tree, folded folders
//   included, outside shared vaults, alone in its shared vault, or in a
//   shared vault where the user is owner or editor (the level read once per
//   shared vault).
// - Move runs the move story with the folder picker over the selection and
//   toasts its outcome.
// - Delete runs the deletion story: the refusal dialog (only while the bar is
//   still shown), the confirmation by count, one warning per deletion for the
//   elements the user does not own, the all-failed error, and for a partial
//   failure one several-toasts display: "Items deleted" and one error per
//   failed element, its name and message shown as plain text.

#include "gui/app/Route.h"

#include "business_logic/business_state/search/SelectedCredentials.h"

#include <QCoroTask>

class QLabel;
class TessarynButton;

class CredentialSelectionAppBar : public Route {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    explicit CredentialSelectionAppBar(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    TessarynButton* closeButton() const { return m_close; }
    TessarynButton* unselectAllButton() const { return m_unselectAll; }
    TessarynButton* selectAllButton() const { return m_selectAll; }
    TessarynButton* moveButton() const { return m_move; }
    TessarynButton* deleteButton() const { return m_delete; }

    // "n selected".
    static QString titleFor(int64_t count);
    // The deletion's question for n elements.
    static QString deletionQuestionFor(int64_t count);

    void selectAll();
    QCoro::Task<> moveSelected();
    QCoro::Task<> deleteSelected();

private:
    void refresh(const CredentialSelection& selection);

    QLabel* m_title;
    TessarynButton* m_close;
    TessarynButton* m_unselectAll;
    TessarynButton* m_selectAll;
    TessarynButton* m_move;
    TessarynButton* m_delete;
    Subscription m_subscription;
};
