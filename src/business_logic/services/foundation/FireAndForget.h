#pragma once

// Work started without waiting for it. A QCoro task runs on its own once
// started, but an exception that nobody awaits is lost: fireAndForget awaits the
// task in the background and hands any failure to the error reporter under the
// given context name ("PersoVaultOrchestrator.lock").
//
// releaseInWorker drops one reference to an object in a worker thread: when it
// was the last one, the object is destroyed there (a vault state of 100,000
// events takes tens of milliseconds to free). The object must be safe to
// destroy on any thread.

#include <QString>

#include <QCoroTask>

#include <memory>

void fireAndForget(QCoro::Task<> task, QString contextName);

// Awaits the task; its failure is handed to the error reporter under the
// context name and goes no further.
QCoro::Task<> awaitAndReport(QCoro::Task<> task, QString contextName);

void releaseInWorker(std::shared_ptr<const void> object);
