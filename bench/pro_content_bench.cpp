// Reading, merging and writing a Pro vault content: done at every unlock and
// every synchronisation, so it must stay linear in the number of items.
// Compare the 2000 and 20000 rows: the ratio should stay near 10. Run with
// --benchmark_min_time=2 so that the 20000 rows are not a single cold run.
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"
#include "business_logic/services/foundation/JsonOnDemand.h"
#include "business_logic/services/raw_pro_vault_content_merger/RawProVaultContentMerger.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A stored content with n accounts (one pair of duplicates to repair), n/10
// folders and codes, a history entry per account, and keys unknown to this
// version at the top and inside every account.
std::string storedText(int64_t n) {
    Json map = Json::object();
    map["sharingKeyPair"] = Json{{"public", "PUB"}, {"private", "PRIV"}};
    map["futureTopLevel"] = Json{{"v", 1}};
    map["lastElementIndex"] = n;
    map["devicePasswordBackupPublicKeyList"] = Json::array({Json{{"deviceId", "dev"}, {"publicKey", "K"}}});
    map["creditCardList"] = Json::array();
    map["ibanList"] = Json::array();
    Json folders = Json::array();
    Json codes = Json::array();
    Json accounts = Json::array();
    Json history = Json::array();
    int64_t id = 0;
    for (int64_t i = 0; i < n / 10; ++i) {
        folders.push_back(Json{{"id", std::to_string(++id)}, {"name", "Folder " + std::to_string(i)}, {"parentID", "0_0"}});
        codes.push_back(Json{{"id", std::to_string(++id)}, {"parentID", "0_0"}, {"name", "Code"}, {"code", "1234"},
                             {"note", nullptr}});
    }
    for (int64_t i = 0; i < n; ++i) {
        const std::string accountId = std::to_string(i == 1 ? id : ++id);  // one duplicate identifier
        accounts.push_back(Json{{"id", accountId},
                                {"parentID", "0_0"},
                                {"name", "Account " + std::to_string(i)},
                                {"urls", Json::array({"https://site" + std::to_string(i) + ".example"})},
                                {"login", "user" + std::to_string(i)},
                                {"password", "pw-" + std::to_string(i)},
                                {"note", nullptr},
                                {"totpV2", Json{{"s", "JBSWY3DPEHPK3PXP"}, {"d", 8}}},
                                {"addedLater", true}});
        history.push_back(Json{{"elementID", accountId}, {"password", "pw-" + std::to_string(i)},
                               {"date", "2024-03-05T14:07:09.123"}});
    }
    map["folderList"] = std::move(folders);
    map["secureCodeList"] = std::move(codes);
    map["internetAccountList"] = std::move(accounts);
    map["connectorAccountList"] = Json::array();
    map["passwordHistory"] = std::move(history);
    map["sharedVaultParentMap"] = Json::object();
    return compactJson(map);
}

void BM_ReadProContent(benchmark::State& state) {
    const std::string text = storedText(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(RawProVaultContent::fromJsonString(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadProContent)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The text to a JSON tree alone, with the parser of the read above and with the
// On-Demand walk of the personal readers (same tree, same rules).
void BM_ParseProContentText(benchmark::State& state) {
    const std::string text = storedText(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(parseJson(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseProContentText)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_BuildProContentTextOnDemand(benchmark::State& state) {
    const std::string text = storedText(state.range(0));
    for (auto _ : state) {
        JsonOnDemand json(text);
        JsonOnDemand::Object root = json.rootObject();
        Json tree = json.buildObject(root, 1);
        json.finish();
        benchmark::DoNotOptimize(tree);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildProContentTextOnDemand)->Arg(20000)->Unit(benchmark::kMillisecond);

// The walk alone, every value checked and dropped: the On-Demand walk the
// reader runs, against simdjson's DOM parser (its kernel chosen at run time).
void BM_WalkProContentTextOnDemand(benchmark::State& state) {
    const std::string text = storedText(state.range(0));
    for (auto _ : state) {
        JsonOnDemand json(text);
        JsonOnDemand::Object root = json.rootObject();
        json.forEachField(root, [&](const JsonOnDemand::Key&, JsonOnDemand::Value& value) {
            json.validate(value, 2);
            return true;
        });
        json.finish();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WalkProContentTextOnDemand)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ParseProContentTextDom(benchmark::State& state) {
    const std::string text = storedText(state.range(0));
    for (auto _ : state) {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(text).get(root) != simdjson::SUCCESS) state.SkipWithError("not parsed");
        benchmark::DoNotOptimize(root);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseProContentTextDom)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_MergeProContent(benchmark::State& state) {
    const RawProVaultContent content = RawProVaultContent::fromJson(parseJson(storedText(state.range(0))));
    const Json own = content.ownJson();
    for (auto _ : state) {
        // As the writer does it: the content's own map is consumed by the merge.
        state.PauseTiming();
        Json consumed = own;
        state.ResumeTiming();
        benchmark::DoNotOptimize(rawProVaultContentMergeMaps(content.sourceMap(), std::move(consumed)));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MergeProContent)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_WriteProContent(benchmark::State& state) {
    const RawProVaultContent content = RawProVaultContent::fromJson(parseJson(storedText(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(content.toCompactText());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WriteProContent)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The whole round: text in, repaired content, merged text out.
void BM_ReadMergeWriteProContent(benchmark::State& state) {
    const std::string text = storedText(state.range(0));
    for (auto _ : state) {
        const RawProVaultContent content = RawProVaultContent::fromJsonString(text);
        benchmark::DoNotOptimize(content.toCompactText());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadMergeWriteProContent)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
