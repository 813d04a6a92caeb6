#pragma once

// The suggestion rows of the internet account form: one horizontally
// scrolling list of filled pills (4 apart, with a scroll bar), painted by a
// delegate from a list model, so that thousands of candidates cost one model
// reset and no widget each. Names come from outside (a Pro server's website
// list, logins of shared or imported accounts) and are painted as plain text
// after externalDisplayText. Tab reaches the row, the arrows move between
// pills, a click or Enter chooses one.
//
// WebsiteSuggestions: the websites of websiteListState() whose lower-cased
// name contains the lower-cased typed title, in list order (an empty title
// offers all).
// LoginSuggestions: UseLoginSuggestions for the typed login.
//
// A row takes room only while it shows pills: 48 and the gap to its field
// (setGap, inside the row) while some candidates match the typed text,
// nothing otherwise. The room opens and closes over kRevealMs rather than at
// once, so that what lies below slides instead of jumping under the pointer.
// A row without any candidate at all (no website list, no known login) is
// hidden.

#include "business_logic/external_models/website_config/WebsiteConfig.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStringList>

#include <functional>
#include <vector>

class QVariantAnimation;
class UseLoginSuggestions;

class SuggestionPillModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    // Replaces every pill at once (one model reset).
    void setTexts(QStringList texts);
    const QStringList& texts() const { return m_texts; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QStringList m_texts;
};

class SuggestionPills : public QListView {
    Q_OBJECT
public:
    static constexpr int rowHeight = 48;

    explicit SuggestionPills(const QString& accessibleName, QWidget* parent = nullptr);
    SuggestionPillModel* pillModel() const { return m_model; }
    // The rectangle of that pill in the viewport (tests click it).
    QRect pillRect(int row) const;

signals:
    void chosen(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    SuggestionPillModel* m_model;
};

// A row of pills that takes room only while it shows some (see above).
class SuggestionRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRevealMs = 150;

    SuggestionPills* pills() const { return m_pills; }
    // The room between the pills and their field, on that side of the row
    // (Qt::TopEdge: the field is above), part of the row's own height.
    void setGap(int gap, Qt::Edge side);
    // The room the row takes while its pills show.
    int openHeight() const { return SuggestionPills::rowHeight + m_gap; }
    bool isAnimating() const;
    // Ends an opening or closing at once (tests, screenshots).
    void finishAnimation();

protected:
    SuggestionRow(const QString& accessibleName, QWidget* parent);
    // Shown while there are candidates at all; its room open while some match.
    void showMatches(bool hasCandidates, bool hasMatches);

private:
    SuggestionPills* m_pills;
    QVariantAnimation* m_reveal;
    int m_gap = 0;
    bool m_open = false;
};

class WebsiteSuggestions : public SuggestionRow {
    Q_OBJECT
public:
    WebsiteSuggestions(QString typedTitle, std::function<void(const WebsiteConfig&)> onSelected,
                       QWidget* parent = nullptr);
    void setTyped(const QString& typedTitle);
    const std::vector<WebsiteConfig>& shown() const { return m_shown; }

private:
    void refresh();

    QString m_typed;
    std::function<void(const WebsiteConfig&)> m_onSelected;
    std::vector<WebsiteConfig> m_shown;
    Subscription m_subscription;
};

class LoginSuggestions : public SuggestionRow {
    Q_OBJECT
public:
    LoginSuggestions(QString typedLogin, std::function<void(const QString&)> onSelected, QWidget* parent = nullptr);
    void setTyped(const QString& typedLogin);

private:
    void refresh();

    std::function<void(const QString&)> m_onSelected;
    UseLoginSuggestions* m_use;
};
