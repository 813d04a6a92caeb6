// Reading and writing a personal vault content: done at every unlock and after
// every change, so it must stay linear in the number of events of the log.
#include "business_logic/external_models/raw_perso_vault_content/PersoContentReader.h"
#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"
#include "business_logic/services/foundation/JsonOnDemand.h"  // simdjson too, with the options the readers use

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

// A log of `count` events mixing the common kinds, and a small queue.
std::string contentText(int64_t count) {
    const DateTimeValue date = *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9, 123456);
    EventList log;
    std::vector<TessarynEvent> queue;
    for (int64_t i = 0; i < count; ++i) {
        const QString id = QStringLiteral("1_%1").arg(i);
        switch (i % 5) {
            case 0:
                log.emplace_hint(log.end(), i,
                                 InternetAccountCreationEvent{id, "Mail", {"https://a.example", "https://b.example"},
                                                              "me@example.org", "correct horse battery staple",
                                                              std::nullopt, TotpUrlDescriptor{"JBSWY3DPEHPK3PXP", std::nullopt, 8, std::nullopt},
                                                              "0_0", date});
                break;
            case 1: log.emplace_hint(log.end(), i, InternetAccountPasswordEditionEvent{id, "Tr0ub4dor&3", date}); break;
            case 2: log.emplace_hint(log.end(), i, FolderMoveEvent{id, "1_2", date}); break;
            case 3:
                log.emplace_hint(log.end(), i,
                                 CreditCardCreationEvent{id, "Visa", "4970101234567890", "ANN B",
                                                         *DateTimeValue::fromLocalFields(2027, 3, 1), "75001", QString("123")});
                break;
            default: log.emplace_hint(log.end(), i, MasterPasswordUpdate{1, "new master password", date}); break;
        }
    }
    for (int i = 0; i < 10; ++i) queue.push_back(FolderCreationEvent{QStringLiteral("1_%1").arg(count + i), "F", "0_0"});
    const PersoVaultMetadata metadata{1, QString("vault-1"), "c3luY2F1dGhjb2RlMTIzNA", "a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2V5a2U=", count + 9};
    return RawPersoVaultContent(std::move(log), std::move(queue), metadata).toJsonString();
}

void BM_ReadPersoContent(benchmark::State& state) {
    const std::string text = contentText(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(RawPersoVaultContent::fromJsonString(text));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadPersoContent)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// contentText followed by the readable bytes an in-place read needs.
std::string paddedContentText(int64_t count) {
    std::string text = contentText(count);
    text.append(JsonOnDemand::kPadding, ' ');
    return text;
}

// The read as the unlock runs it: the clear text is parsed where it lies (the
// decryption leaves readable bytes after it), without a copy of the whole text.
void BM_ReadPersoContentInPlace(benchmark::State& state) {
    const std::string text = paddedContentText(state.range(0));
    const std::string_view clear(text.data(), text.size() - JsonOnDemand::kPadding);
    for (auto _ : state) {
        JsonOnDemand json(clear, JsonOnDemand::InPlace{});
        benchmark::DoNotOptimize(PersoContentReader::readVault(json));
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(clear.size()));
}
BENCHMARK(BM_ReadPersoContentInPlace)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The read alone: the content of the previous round is freed outside the timing.
void BM_ReadPersoContentInPlaceNoFree(benchmark::State& state) {
    const std::string text = paddedContentText(state.range(0));
    const std::string_view clear(text.data(), text.size() - JsonOnDemand::kPadding);
    for (auto _ : state) {
        std::optional<RawPersoVaultContent> content;
        {
            JsonOnDemand json(clear, JsonOnDemand::InPlace{});
            content.emplace(PersoContentReader::readVault(json));
        }
        benchmark::DoNotOptimize(content);
        state.PauseTiming();
        content.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadPersoContentInPlaceNoFree)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The anchors of the reads above, on the same bytes in the same run:
// simdjson's document parse alone (its kernel chosen at run time by the
// library, its parser kept from one round to the next as the reader keeps the
// thread's), and the On-Demand walk alone with every value checked and dropped
// (the path of the texts the document reader does not take).
void BM_AnchorParsePersoContentDom(benchmark::State& state) {
    const std::string text = paddedContentText(state.range(0));
    const std::size_t length = text.size() - simdjson::SIMDJSON_PADDING;
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(text.data(), length, false).get(root) != simdjson::SUCCESS) state.SkipWithError("not parsed");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}
BENCHMARK(BM_AnchorParsePersoContentDom)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_AnchorWalkPersoContentOnDemand(benchmark::State& state) {
    const std::string text = paddedContentText(state.range(0));
    const std::string_view clear(text.data(), text.size() - JsonOnDemand::kPadding);
    for (auto _ : state) {
        JsonOnDemand json(clear, JsonOnDemand::InPlace{});
        JsonOnDemand::Object root = json.rootObject();
        json.forEachField(root, [&](const JsonOnDemand::Key&, JsonOnDemand::Value& value) {
            json.validate(value, 2);
            return true;
        });
        json.finish();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(clear.size()));
}
BENCHMARK(BM_AnchorWalkPersoContentOnDemand)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_WritePersoContent(benchmark::State& state) {
    const RawPersoVaultContent content = RawPersoVaultContent::fromJsonString(contentText(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(content.toJsonString());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WritePersoContent)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The whole cycle of an unlock followed by a store.
void BM_ReadThenWritePersoContent(benchmark::State& state) {
    const std::string text = contentText(state.range(0));
    for (auto _ : state) {
        RawPersoVaultContent content = RawPersoVaultContent::fromJsonString(text);
        content.raiseElementCounterToOwnIdentifiers();
        benchmark::DoNotOptimize(content.toJsonString());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadThenWritePersoContent)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
