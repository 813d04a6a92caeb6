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
// Both rows keep the form still while the user types: a row is 48 high as
// long as its source has candidates at all (a website list, known logins),
// showing its pills while some match the typed text and nothing otherwise; a
// row without any candidate is hidden and takes no room.

#include "business_logic/external_models/website_config/WebsiteConfig.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStringList>

#include <functional>
#include <vector>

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

class WebsiteSuggestions : public QWidget {
    Q_OBJECT
public:
    WebsiteSuggestions(QString typedTitle, std::function<void(const WebsiteConfig&)> onSelected,
                       QWidget* parent = nullptr);
    void setTyped(const QString& typedTitle);
    SuggestionPills* pills() const { return m_pills; }
    const std::vector<WebsiteConfig>& shown() const { return m_shown; }

private:
    void refresh();

    QString m_typed;
    std::function<void(const WebsiteConfig&)> m_onSelected;
    std::vector<WebsiteConfig> m_shown;
    SuggestionPills* m_pills;
    Subscription m_subscription;
};

class LoginSuggestions : public QWidget {
    Q_OBJECT
public:
    LoginSuggestions(QString typedLogin, std::function<void(const QString&)> onSelected, QWidget* parent = nullptr);
    void setTyped(const QString& typedLogin);
    SuggestionPills* pills() const { return m_pills; }

private:
    void refresh();

    std::function<void(const QString&)> m_onSelected;
    UseLoginSuggestions* m_use;
    SuggestionPills* m_pills;
};
