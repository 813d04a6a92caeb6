#include "business_logic/stories/import/ImportDataHelper.h"

#include "business_logic/business_state/exceptions/ImportExceptions.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"
#include "business_logic/external_models/totp_url_descriptor/TotpUrlDescriptor.h"
#include "business_logic/platform_and_web_services/file_formats/ParseXlsx.h"
#include "business_logic/services/SafeUri.h"
#include "business_logic/services/export/ExportStructure.h"
#include "business_logic/services/import/ImportLimits.h"
#include "business_logic/services/import/ImportProgressThrottle.h"
#include "business_logic/services/import/ImportTextDecoding.h"
#include "business_logic/services/import/ParseCSV.h"
#include "business_logic/services/import/ParseKeepassXML.h"
#include "business_logic/services/remove_duplicates_in_list/FindExactSameAccount.h"
#include "business_logic/services/totp/TotpStories.h"

#include <QHash>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace {

const QString kRoot = QStringLiteral("0_0");

using NamePair = std::pair<QString, QString>;

struct NamePairHash {
    std::size_t operator()(const NamePair& key) const noexcept { return qHash(key.first) ^ (qHash(key.second) * 31); }
};

// What the worker gives back.
struct ParseOutcome {
    std::vector<CSVParseResult> rows;
    std::exception_ptr failure;
};

std::optional<TotpUrlDescriptor> totpOf(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const QUrl uri(text, QUrl::StrictMode);
    if (uri.isValid() && TotpStories::validateTotpUri(uri)) return TotpUrlDescriptor::fromValidatedUri(uri);
    return TotpUrlDescriptor::fromSecret(text);
}

std::optional<QString> noteOf(const QString& note) {
    if (note.isEmpty()) return std::nullopt;
    return note;
}

// A folder to create: its piece, and the planned folder (or existing id) above it.
struct PlannedFolder {
    QString name;
    // Index in the plan of the parent to create, or -1 with parentId set.
    int64_t parentPlan = -1;
    QString parentId;
};

// Where a row goes: an existing folder's id, or the index of a planned folder.
struct Placement {
    int64_t plan = -1;
    QString id;
};

// What the vault holds that an import's plan depends on.
struct ImportPlanBasis {
    std::vector<FolderStatePtr> folders;
    std::vector<InternetAccountStatePtr> internetAccounts;
    std::vector<SecureCodeStatePtr> secureCodes;

    static ImportPlanBasis of(const ImportDataRequest& request) {
        return {request.folders ? request.folders() : std::vector<FolderStatePtr>(), request.internetAccounts,
                request.secureCodes};
    }
    // The same elements (the models are immutable: same objects, same values).
    bool operator==(const ImportPlanBasis&) const = default;
};

struct ImportPlannedAccount {
    CandidateInternetAccountState candidate;
    std::size_t row;
};
struct ImportPlannedCode {
    QString name;
    QString code;
    std::optional<QString> note;
    std::size_t row;
};

// Everything an import queues, worked out before anything is: the folders to
// create, where each row goes, and the elements that are not duplicates. Takes
// no id and reads nothing but its inputs, so it may be made in a worker.
struct ImportRowsPlan {
    int64_t rowCount = 0;
    std::vector<PlannedFolder> folders;
    std::vector<Placement> placements;
    std::vector<std::variant<ImportPlannedAccount, ImportPlannedCode>> elements;
};

// A plan made in a worker, or its failure.
struct ImportPlanOutcome {
    ImportRowsPlan plan;
    std::exception_ptr failure;
};

// The plan of the rows against what the vault holds (raises an import limit passed).
ImportRowsPlan planImportRows(const std::vector<CSVParseResult>& rows, const ImportPlanBasis& basis);
// The ids of the plan's folders, then of its elements, taken through the request.
std::vector<QString> takeImportIds(const ImportRowsPlan& plan, const ImportDataRequest& request);
// The plan's events in queue order, each with its id of `ids`, the accounts
// dated by the clock; onElement (optional) is told each element's row. Reads
// nothing but its inputs, so it may run in a worker.
std::vector<TessarynEvent> importPlanEvents(ImportRowsPlan& plan, const std::vector<QString>& ids,
                                            const std::function<DateTimeValue()>& clock,
                                            const std::function<void(std::size_t)>& onElement);
// Hands the events over through the request (addEvents when it has it).
void handOverImportEvents(std::vector<TessarynEvent> events, const ImportDataRequest& request);
// Queues the plan through the request (new ids, the accounts dated by the
// clock) and gives the number of accounts and codes queued.
int64_t queueImportPlan(ImportRowsPlan plan, const ImportDataRequest& request,
                        const std::function<DateTimeValue()>& clock, const std::function<int64_t()>& progressClock);

}  // namespace

std::vector<CSVParseResult> parseImportFile(QByteArray bytes, ImportType type) {
    if (bytes.size() > importlimits::kMaxFileBytes) importlimits::throwLimitPassed(importlimits::kFileBytesName);
    switch (type) {
        case ImportType::csv: {
            const QString text = decodeStrictUtf8(bytes, LeadingByteOrderMark::keep);
            bytes = QByteArray();
            return parseCSV(text);
        }
        case ImportType::keepass: return parseKeepassXMLUtf8(checkedUtf8WithoutByteOrderMark(bytes));
        case ImportType::json: return ExportStructure::fromJson(checkedUtf8WithoutByteOrderMark(bytes));
        case ImportType::xlsx: return parseXlsx(bytes);
    }
    return {};
}

ImportDataHelper::ImportDataHelper(std::function<DateTimeValue()> clock, std::function<int64_t()> progressClock)
    : m_clock(std::move(clock)), m_progressClock(std::move(progressClock)) {}

int64_t ImportDataHelper::importData(const ImportDataRequest& request) {
    if (request.progress) request.progress(ImportProgress{ImportPhase::reading, 0, 0});
    const std::vector<CSVParseResult> rows = parseImportFile(request.bytes, request.importType);
    return queueRows(rows, request);
}

QCoro::Task<int64_t> ImportDataHelper::importDataInWorker(ImportDataRequest request) {
    ImportProgressThrottle progress(request.progress, m_progressClock);
    progress.report(ImportProgress{ImportPhase::reading, 0, 0});
    auto reading = QtConcurrent::run([bytes = std::move(request.bytes), type = request.importType]() mutable {
        ParseOutcome outcome;
        try {
            outcome.rows = parseImportFile(std::move(bytes), type);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return std::make_shared<ParseOutcome>(std::move(outcome));
    });
    const std::shared_ptr<ParseOutcome> outcome = co_await reading;
    if (outcome->failure) std::rethrow_exception(outcome->failure);
    if (request.beforeQueuing) request.beforeQueuing(request);

    // The plan (folders, placements, duplicates) is made in a worker too,
    // against the vault of this moment; the ids are taken and the events queued
    // here. Should the vault have changed meanwhile, the plan is made again,
    // here, against the vault as it then stands.
    auto rows = std::make_shared<const std::vector<CSVParseResult>>(std::move(outcome->rows));
    auto basis = std::make_shared<const ImportPlanBasis>(ImportPlanBasis::of(request));
    auto planning = QtConcurrent::run([rows, basis]() {
        auto planned = std::make_shared<ImportPlanOutcome>();
        try {
            planned->plan = planImportRows(*rows, *basis);
        } catch (...) {
            planned->failure = std::current_exception();
        }
        return planned;
    });
    const std::shared_ptr<ImportPlanOutcome> planned = co_await planning;
    if (request.beforeQueuing) request.beforeQueuing(request);

    // The sink keeps its pace across both phases.
    ImportDataRequest queuing = request;
    queuing.progress = [&progress](const ImportProgress& p) { progress.report(p); };
    if (!(ImportPlanBasis::of(request) == *basis)) co_return queueRows(*rows, queuing);
    if (planned->failure) std::rethrow_exception(planned->failure);

    // The ids are taken here, in queue order; the events (a large import's
    // megabytes) are made in a worker and handed over as one list.
    const int64_t rowCount = planned->plan.rowCount;
    const int64_t count = static_cast<int64_t>(planned->plan.elements.size());
    const std::size_t lastRow = planned->plan.elements.empty() ? 0 : std::visit(
        [](const auto& element) { return element.row + 1; }, planned->plan.elements.back());
    queuing.progress(ImportProgress{ImportPhase::creating, 0, rowCount});
    auto ids = std::make_shared<const std::vector<QString>>(takeImportIds(planned->plan, queuing));
    // The worker notes the rows it has made; the window's thread reads them on
    // a timer, so the progress shown keeps moving while the worker runs.
    auto rowsMade = std::make_shared<std::atomic<int64_t>>(0);
    auto making = QtConcurrent::run([planned, ids, clock = m_clock, rowsMade]() {
        return std::make_shared<std::vector<TessarynEvent>>(
            importPlanEvents(planned->plan, *ids, clock, [&rowsMade](std::size_t row) {
                rowsMade->store(static_cast<int64_t>(row) + 1, std::memory_order_relaxed);
            }));
    });
    QTimer progressTicker;
    progressTicker.setInterval(ImportProgressThrottle::kIntervalMs);
    QObject::connect(&progressTicker, &QTimer::timeout, [&queuing, &rowsMade, rowCount] {
        queuing.progress(ImportProgress{ImportPhase::creating, rowsMade->load(std::memory_order_relaxed), rowCount});
    });
    progressTicker.start();
    const std::shared_ptr<std::vector<TessarynEvent>> events = co_await making;
    progressTicker.stop();
    handOverImportEvents(std::move(*events), queuing);
    if (count != 0) queuing.progress(ImportProgress{ImportPhase::creating, static_cast<int64_t>(lastRow), rowCount});
    co_return count;
}

int64_t ImportDataHelper::queueRows(const std::vector<CSVParseResult>& rows, const ImportDataRequest& request) {
    return queueImportPlan(planImportRows(rows, ImportPlanBasis::of(request)), request, m_clock, m_progressClock);
}

namespace {

ImportRowsPlan planImportRows(const std::vector<CSVParseResult>& rows, const ImportPlanBasis& basis) {
    const int64_t rowCount = int64_t(rows.size());

    // Existing folders by (parent, name), the last one listed winning; folders
    // inside shared vaults are never reused.
    std::unordered_map<NamePair, QString, NamePairHash> existingFolders;
    for (const FolderStatePtr& folder : basis.folders) {
        if (!folder || folder->id().contains(u'/')) continue;
        existingFolders[NamePair(folder->parentID(), folder->name())] = folder->id();
    }
    // Levels met in this import, by (parent, piece): the same answers as a map
    // of whole path texts, since a level's parent stands for the path above it.
    std::unordered_map<NamePair, Placement, NamePairHash> levels;
    std::vector<PlannedFolder> planned;
    std::vector<Placement> placements(rows.size());
    const auto parentKey = [](const Placement& p) {
        return p.plan >= 0 ? QStringLiteral("#") + QString::number(p.plan) : p.id;
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const QString& folder = csvResultFolder(rows[r]);
        Placement current{-1, kRoot};
        if (folder.isEmpty()) {
            placements[r] = current;
            continue;
        }
        for (const QString& piece : folder.split(u'/')) {
            const NamePair key(parentKey(current), piece);
            const auto met = levels.find(key);
            if (met != levels.end()) {
                current = met->second;
                continue;
            }
            Placement next;
            if (current.plan < 0) {
                const auto existing = existingFolders.find(NamePair(current.id, piece));
                if (existing != existingFolders.end()) next.id = existing->second;
            }
            if (next.id.isEmpty()) {
                if (int64_t(planned.size()) >= importlimits::kMaxCreatedFolders) {
                    importlimits::throwLimitPassed(importlimits::kCreatedFoldersName);
                }
                planned.push_back(PlannedFolder{piece, current.plan, current.plan < 0 ? current.id : QString()});
                next.plan = int64_t(planned.size()) - 1;
            }
            levels.emplace(key, next);
            current = next;
        }
        placements[r] = current;
    }

    // The elements: names, keys and duplicates.
    std::unordered_map<NamePair, std::vector<InternetAccountStatePtr>, NamePairHash> accountsByNameAndLogin;
    for (const InternetAccountStatePtr& account : basis.internetAccounts) {
        if (account) accountsByNameAndLogin[NamePair(account->name(), account->login())].push_back(account);
    }
    std::unordered_map<NamePair, std::vector<SecureCodeStatePtr>, NamePairHash> codesByNameAndCode;
    for (const SecureCodeStatePtr& code : basis.secureCodes) {
        if (code) codesByNameAndCode[NamePair(code->name(), code->code())].push_back(code);
    }
    std::unordered_map<CSVParseResult, std::size_t> firstEqualRow;
    firstEqualRow.reserve(rows.size());

    std::vector<std::variant<ImportPlannedAccount, ImportPlannedCode>> elements;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::size_t k = firstEqualRow.try_emplace(rows[r], r).first->second + 1;
        if (const auto* account = std::get_if<CSVParseResultInternetAccount>(&rows[r])) {
            CandidateInternetAccountState candidate;
            candidate.name = getNonEmptyName(
                account->name, account->urls.isEmpty() ? std::nullopt : std::optional<QString>(account->urls.front()),
                QStringLiteral("Compte Internet ") + QString::number(k));
            candidate.urls = account->urls;
            candidate.login = account->username;
            candidate.password = account->password;
            candidate.note = noteOf(account->note);
            candidate.totp = totpOf(account->totp);
            const auto bucket = accountsByNameAndLogin.find(NamePair(candidate.name, candidate.login));
            if (bucket != accountsByNameAndLogin.end() && findExactSameAccount(bucket->second, candidate)) continue;
            elements.emplace_back(ImportPlannedAccount{std::move(candidate), r});
        } else {
            const auto& code = std::get<CSVParseResultSecureCode>(rows[r]);
            const QString name = code.name.isEmpty() ? QStringLiteral("Code ") + QString::number(k) : code.name;
            const auto bucket = codesByNameAndCode.find(NamePair(name, code.code));
            if (bucket != codesByNameAndCode.end()) {
                const std::optional<QString> noteAsRead = code.note;
                bool same = false;
                for (const SecureCodeStatePtr& existing : bucket->second) same = same || existing->note() == noteAsRead;
                if (same) continue;
            }
            elements.emplace_back(ImportPlannedCode{name, code.code, noteOf(code.note), r});
        }
    }

    return ImportRowsPlan{rowCount, std::move(planned), std::move(placements), std::move(elements)};
}

std::vector<QString> takeImportIds(const ImportRowsPlan& plan, const ImportDataRequest& request) {
    std::vector<QString> ids;
    ids.reserve(plan.folders.size() + plan.elements.size());
    for (std::size_t i = 0; i < plan.folders.size() + plan.elements.size(); ++i) ids.push_back(request.newId());
    return ids;
}

std::vector<TessarynEvent> importPlanEvents(ImportRowsPlan& plan, const std::vector<QString>& ids,
                                            const std::function<DateTimeValue()>& clock,
                                            const std::function<void(std::size_t)>& onElement) {
    const std::vector<PlannedFolder>& planned = plan.folders;
    const std::vector<Placement>& placements = plan.placements;
    std::vector<TessarynEvent> events;
    events.reserve(planned.size() + plan.elements.size());
    for (std::size_t f = 0; f < planned.size(); ++f) {
        const PlannedFolder& folder = planned[f];
        const QString parent = folder.parentPlan >= 0 ? ids[std::size_t(folder.parentPlan)] : folder.parentId;
        events.emplace_back(FolderCreationEvent{ids[f], folder.name, parent});
    }
    const auto parentOf = [&](std::size_t row) {
        const Placement& p = placements[row];
        return p.plan >= 0 ? ids[std::size_t(p.plan)] : p.id;
    };
    std::size_t next = planned.size();
    for (auto& element : plan.elements) {
        std::size_t row = 0;
        if (auto* account = std::get_if<ImportPlannedAccount>(&element)) {
            row = account->row;
            CandidateInternetAccountState& c = account->candidate;
            events.emplace_back(InternetAccountCreationEvent{ids[next++], std::move(c.name), std::move(c.urls),
                                                             std::move(c.login), std::move(c.password),
                                                             std::move(c.note), std::move(c.totp), parentOf(row),
                                                             clock()});
        } else {
            auto& code = std::get<ImportPlannedCode>(element);
            row = code.row;
            events.emplace_back(SecureCodeCreationEvent{ids[next++], std::move(code.name), std::move(code.code),
                                                        parentOf(row), std::move(code.note)});
        }
        if (onElement) onElement(row);
    }
    return events;
}

void handOverImportEvents(std::vector<TessarynEvent> events, const ImportDataRequest& request) {
    if (request.addEvents) {
        request.addEvents(std::move(events));
        return;
    }
    if (request.expectEvents) request.expectEvents(events.size());
    for (TessarynEvent& event : events) request.addEvent(std::move(event));
}

int64_t queueImportPlan(ImportRowsPlan plan, const ImportDataRequest& request,
                        const std::function<DateTimeValue()>& clock, const std::function<int64_t()>& progressClock) {
    const int64_t rowCount = plan.rowCount;
    ImportProgressThrottle progress(request.progress, progressClock);
    progress.report(ImportProgress{ImportPhase::creating, 0, rowCount});
    const std::vector<QString> ids = takeImportIds(plan, request);
    std::vector<TessarynEvent> events = importPlanEvents(plan, ids, clock, [&](std::size_t row) {
        progress.report(ImportProgress{ImportPhase::creating, int64_t(row) + 1, rowCount});
    });
    const int64_t count = static_cast<int64_t>(plan.elements.size());
    handOverImportEvents(std::move(events), request);
    return count;
}

}  // namespace
