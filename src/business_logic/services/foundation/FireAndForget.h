#pragma once

// Work started without waiting for it. A QCoro task runs on its own once
// started, but an exception that nobody awaits is lost: fireAndForget awaits the
// task in the background and hands any failure to the error reporter under the
// given context name ("PersoVaultOrchestrator.lock").

#include <QString>

#include <QCoroTask>

void fireAndForget(QCoro::Task<> task, QString contextName);
