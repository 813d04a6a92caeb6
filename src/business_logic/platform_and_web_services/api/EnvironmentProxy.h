#pragma once

// The proxy that the environment gives for an address, as a proxy text
// ("DIRECT" or "PROXY [login:password@]host:port"). Only the variables count
// (no desktop settings, no proxy auto-configuration scripts):
//
//  - "DIRECT" when the address's host ends with an entry of no_proxy (the
//    list split on ",", entries trimmed; empty entries and "*" are ignored;
//    the comparison ignores case);
//  - else "PROXY " and the proxy named by https_proxy for an https address, by
//    http_proxy for an http address; "DIRECT" for other schemes or when the
//    variable is unset, empty or unusable.
//
// Each variable is read in lower case first, then in upper case. A proxy
// value may be written "host:port", "scheme://host:port/", with
// "login:password@" before the host and an IPv6 host in brackets; the scheme
// and anything after the host and port are dropped, the login and password
// kept, and the port is 1080 when none is given. Values are never logged:
// they may hold a password.

#include <QString>
#include <QUrl>

#include <functional>

// Reads one environment variable; an unset variable reads as empty.
using EnvironmentReader = std::function<QString(const char* name)>;

// The process environment.
EnvironmentReader systemEnvironment();

QString environmentProxyText(const QUrl& uri, const EnvironmentReader& environment);

// The proxy text for one proxy value of the environment ("PROXY …"), or empty
// when the value cannot be used.
QString proxyTextFromEnvironmentValue(const QString& value);

// A proxy answer cleaned up: split on ";", entries trimmed, an entry skipped
// when the text built so far already contains it (so empty entries are
// always skipped), kept entries joined by "; ".
QString joinProxyEntries(const QString& answer);
