#pragma once

// Addresses chosen by a server (a Pro server's new address, a single sign-on
// configuration document) are followed only over https; plain http is allowed
// for loopback hosts only (local test servers).

#include <QString>

// True for a URL with the scheme https and a host, or the scheme http and a
// loopback host ("localhost", 127.0.0.0/8, ::1). Schemes compare without case.
bool isAcceptableServerAddress(const QString& url);
