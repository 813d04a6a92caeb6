#pragma once

// Start-up of the Pro vaults: one orchestrator per Pro vault of the stored
// vault list, each initialised in the background, and the daily refresh of
// their configuration.

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

class ProVaultEngine;
class VaultListOrchestrator;

// Work on one Pro vault, started without waiting (its failures are reported).
using ProVaultStartupStep = std::function<QCoro::Task<>(std::shared_ptr<ProVaultEngine>)>;

// The background initialisation of one Pro vault: its configuration and
// browser set-up preference refreshed, then this device's metadata sent when
// it changed, then the Shamir recovery status fetched (and its periodic
// refresh started when a recovery waits). Each step reports its own failures.
QCoro::Task<> initProVault(std::shared_ptr<ProVaultEngine> orchestrator);

// For each Pro vault description of the list, in list order: a new locked
// orchestrator, init(orchestrator) started without waiting (initProVault by
// default), and the orchestrator stored under its index in the Pro map.
void createStoredProVaultOrchestrators(VaultListOrchestrator& vaultList, const ProVaultStartupStep& init = {});

// Arms a periodic timer: tick runs every period (the first one period from
// now) for the rest of the run.
using PeriodicTimerArm = std::function<void(std::chrono::seconds period, std::function<void()> tick)>;
// A QTimer owned by the application object.
void armApplicationTimer(std::chrono::seconds period, std::function<void()> tick);

// Every 24 hours (the first one day after start-up, which already refreshed
// each vault), refresh(orchestrator) started without waiting for every Pro
// vault of the map at that moment, side by side (the configuration refresh
// by default).
inline constexpr std::chrono::seconds kProVaultConfigRefreshPeriod{86400};
void startPeriodicTasks(const PeriodicTimerArm& arm = armApplicationTimer, ProVaultStartupStep refresh = {});
