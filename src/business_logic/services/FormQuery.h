#pragma once

// Reading the query of a link as form data, as links from web pages and other
// applications are written: "+" is a blank, then percent escapes are decoded
// (UTF-8). Parameters are split on "&", a name on the first "=".

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>
#include <utility>

// One component decoded as form data.
QString formDecodeComponent(QByteArray raw);

// The parameters of the URL's query, in order; a parameter without "=" has an
// empty value; empty pieces between "&" are skipped.
QList<std::pair<QString, QString>> formQueryItems(const QUrl& url);

// The value of the last parameter with that name, or nothing.
std::optional<QString> formQueryValue(const QUrl& url, QStringView name);
